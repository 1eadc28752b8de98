#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Probes of OpenFOAM case text. They only read: each call opens its file again, and a missing or
// unreadable file answers false or an empty list, without a message.

// The whole file, or false when it cannot be opened.
bool readCaseFile(const QString& path, QByteArray* content);
bool readCaseText(const QString& path, QString* text);
// A whole file's bytes without copying them: mapped into memory where the system allows it,
// read otherwise. For the mesh files of millions of cells.
class CaseFileView {
public:
    explicit CaseFileView(const QString& path);
    ~CaseFileView();
    CaseFileView(const CaseFileView&) = delete;
    CaseFileView& operator=(const CaseFileView&) = delete;

    bool isOpen() const { return open_; }
    // The bytes; valid while the view exists.
    const QByteArray& bytes() const { return bytes_; }

private:
    QFile file_;
    uchar* mapped_ = nullptr;
    QByteArray bytes_;
    bool open_ = false;
};

// The text without block and line comments. Quotes are not respected.
QString stripDictionaryComments(const QString& text);
// The file read as UTF-8 without its comments; empty when it cannot be read.
QString readFileWithoutComments(const QString& path);

// Whether the dictionary holds a block of that exact name: the name alone on its line, the
// opening brace on a later line. Nested blocks count; comments are not stripped.
bool dictionaryHasBlock(const QString& path, const QString& name);
// Every block name in file order, nested ones included, each once, without "FoamFile".
QStringList dictionaryBlockNames(const QString& path);
// The same over text already read.
QStringList dictionaryBlockNamesOf(const QByteArray& text);

// What the written case switches on: combustion in constant/combustionProperties, a reacting
// mixture in constant/thermophysicalProperties, and kOmegaSSTSAS in the case's or a region's
// turbulenceProperties.
bool isCombustionActive(const QString& caseDir);
bool isReactingMixtureCase(const QString& caseDir);
bool usesKOmegaSSTSAS(const QString& caseDir);
