#pragma once

#include "platform/atomicfile.h"
#include "platform/locations.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <initializer_list>

// File-level helpers shared by every reader and writer of project files.

// The five stage words in workflow order: "geometry", "mesh", "setup", "solution", "result".
const QStringList& projectStageWords();
// The five stage folders in the same order: "Geometry", "Mesh", "Setup", "Solution", "Result".
const QStringList& projectStageFolders();
// The five stage sections of the project file in the same order: "01_Geometry" ... "05_Result".
const QStringList& projectSectionKeys();

// The project file's name and its folder's base name (platform/locations.h): the one rule every
// reader and writer of a project file takes.
using vrix::platform::projectBaseName;
using vrix::platform::projectFilePath;

// True when the name can be used as one file or folder name inside a project folder: not empty,
// not "." or "..", and without "/" or "\". A refused name is logged with the purpose given.
bool isSafeFileName(const QString& name);
bool acceptFileName(const QString& name, const QString& purpose);
// The same for a name that may be left empty: an empty name is accepted.
bool acceptOptionalFileName(const QString& name, const QString& purpose);

// Names of the folder's files (no folders) matching each filter in turn, each group in name
// order, without repeats. Empty when the folder does not exist. Symbolic links are listed
// only when asked for.
QStringList listFolderFiles(const QString& folder, const QStringList& filters,
                            bool withSymLinks = true);

// Local date and time in the project file's form "yyyy-MM-dd, HH:mm:ss".
QString projectTimestamp();

// The document a new project starts with: the idle Geometry status, the five empty stage
// sections and "# Created at" set to `createdAt`.
QJsonObject newProjectDocument(const QString& createdAt);

// Where an offset lies in a text, as JSON parsers tell it: "line 3, column 17", both counted
// from 1, columns in characters.
QString jsonErrorPosition(const QByteArray& text, qsizetype offset);
// Parses the text of the file at `path`; true only when its root is an object. On false
// `error` (when given) tells why, and where: "<path> is not valid JSON: illegal number 1e400 at
// line 3, column 17."
bool parseJsonObject(const QByteArray& text, const QString& path, QJsonObject& object,
                     QString* error = nullptr);
// Reads a whole JSON file of at most the project-file limit; true only when it is a regular file
// whose root is an object. On false `error` (when given) tells why.
bool readJsonObjectFile(const QString& path, QJsonObject& object, QString* error = nullptr);
// Whether the solver has run in a Solution folder: it holds what a run leaves (a log,
// "residuals.csv", the pieces of a parallel run, or a time folder after the first). A case
// only written by To Solution has none of them.
bool solutionCaseHasRun(const QString& solutionFolder);
// The two-phase run's net mass flow (kg/s) that the solver left in the Solution folder's
// "netMassFlow.json"; NaN when the file is missing, garbled or holds no such number.
double readNetMassFlow(const QString& solutionFolder);
// Reads only the status "00" of a project file (an empty object when the file has none), so that
// scanning many large projects stays quick. Reading stops at the end of that member; only a
// file without it is read whole. False, with the reason, when the file cannot be read or holds
// no JSON object.
bool readProjectStatus(const QString& path, QJsonObject& status, QString* error = nullptr);
// Writes the indented document through an atomic save; false leaves the old file unchanged and
// tells the failed step in `failure` (when given).
bool writeJsonObjectFile(const QString& path, const QJsonObject& object,
                         vrix::platform::WriteFailure* failure = nullptr);

// The object a writer made, with every member of the stored one it does not write itself kept
// as stored: keys the program does not know survive a save. `dropped` names keys of older
// files that the writer means to leave out.
QJsonObject withUnknownKeysOf(const QJsonObject& stored, QJsonObject written,
                              std::initializer_list<const char*> dropped = {});
// The document's "00" with a missing "current" filled with "geometry" and a missing "state"
// with `defaultState`.
QJsonObject stageStatus(const QJsonObject& document, const QString& defaultState);
// Sets "current" and "state" of a status object; its other keys stay.
void setStageStatus(QJsonObject& status, const QString& current, const QString& state);
// Sets "# Project name" to the folder's base name and "# Updated at" to now.
void stampProjectHeader(QJsonObject& document, const QString& folder);

// True when the text equals one of the words exactly.
bool textIsOneOf(const QString& text, std::initializer_list<const char*> words);
