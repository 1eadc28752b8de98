#pragma once

#include "platform/atomicfile.h"
#include "post/postrecords.h"
#include "project/fileread.h"
#include "project/projectcontents.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <TopoDS_Shape.hxx>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// What reopening the Result stage needs of a project: its Solution case and its entities.
struct projectResultRecord {
    QString solutionFolder;
    QList<postPoint> points;
    QList<postLine> lines;
    QList<postPlane> planes;
    QList<postPatch> patches;
};

// Writer of the project file: makes and reuses project folders under the projects root, keeps
// the latest geometry arrays and the naming-history provider that go into every write, records
// each stage's results and status, and reads the whole file back for opening.
//
// Every write goes through an atomic save: a failed write returns false and leaves the previous
// file byte for byte as it was. Nothing here throws to the caller.
class projectManager : public QObject {
    Q_OBJECT
public:
    explicit projectManager(QObject* parent = nullptr);
    // Waits for the project file's writes still running in the background.
    ~projectManager() override;

    // The naming-history provider, set once by the Geometry stage. Its object becomes the
    // "history" of the geometry section. It may throw; the write is then abandoned.
    std::function<QJsonObject()> historyProvider;
    // The same history for a write on the background thread: called now, it takes what the
    // history is made of and returns the maker, which runs on that thread and may throw too.
    // Unset, such writes take historyProvider's object.
    std::function<std::function<QJsonObject()>()> historyLater;
    // What a write makes of the geometry section the file holds. The main window answers, at
    // every write that completes the section, whether the write saves the geometry (Save, the
    // Geometry stage's saves, Save As) or only carries the section on (a stage's record, a
    // status). Unset, every write completes the section.
    enum class GeometrySection {
        Complete,     // the arrays and the history as the geometry stands
        KeepHistory,  // the arrays as the geometry stands, the file's "history" as it is
        Keep,         // the whole section as the file holds it
    };
    std::function<GeometrySection(bool geometrySave)> geometrySection;
    // The latest geometry arrays of the geometry store and the sketch view, assigned by the
    // main window. A flag never goes back to false: once delivered, an array goes into every
    // later write of any project file.
    QJsonArray solidsJson;
    bool hasSolids = false;
    // Where set, the solids array is made when a write needs it instead of taken from
    // solidsJson: by solidsProvider for a write made now, and for a write on the background
    // thread by the maker solidsLater returns, which runs on that thread (what the array is
    // made of is taken when solidsLater is called). A large body's JSON takes about as long to
    // make as the edit that made the body.
    std::function<QJsonArray()> solidsProvider;
    std::function<std::function<QJsonArray()>()> solidsLater;
    QJsonArray surfacesJson;
    bool hasSurfaces = false;
    QJsonArray edgesJson;
    bool hasEdges = false;
    QJsonArray pointsJson;
    bool hasPoints = false;
    QJsonArray sketchDimensionsJson;
    bool hasSketchDimensions = false;
    // Folder of the last successful Save As.
    QString lastSaveAsFolder;
    // Names the region whose surfaces enclose a point of a two-region case (empty when none);
    // supplied by the meshing workflow, which owns the region surfaces.
    std::function<QString(const QString& projectFolder, float x, float y, float z)> regionLocator;

    // Makes a new project folder under the projects root, or reuses the last untouched one;
    // `reused` (when given) tells which.
    bool createProject(QString& folder, bool* reused = nullptr);
    // First folder root/prefix<n> (n = 1, 2, ...) that is missing, empty or holds an untouched
    // project.
    static QString nextProjectFolder(const QString& root, const QString& prefix);
    // Sets "00" of the project in `folder` to the stage and state given.
    bool setStageState(const QString& folder, const QString& current, const QString& state);
    // The same change, written on a background thread: the document, the status, the time and
    // the geometry section's arrays and history are taken now and the call returns at once.
    // Requests that follow before the write starts make one write, of the newest document;
    // the file's bytes are those setStageState would write. An unreadable file is left as it
    // is and logged, as there; a failed write leaves the previous file.
    void setStageStateLater(const QString& folder, const QString& current, const QString& state);
    // Waits for the writes setStageStateLater has started. Every other operation on a project
    // file does this first, so nothing reads or writes a file older than the last change.
    void flushWrites();
    // Completes the geometry section (arrays, history and its digest) and writes the document.
    // A failed write tells its step in `failure` (when given).
    bool writeProjectFile(const QString& path, const QJsonObject& document,
                          vrix::platform::WriteFailure* failure = nullptr);

    // How an update treats a project file that does not exist yet.
    enum class MissingFile { StartEmpty, Refuse };
    // Why an update left the file as it was: it could not be read (or was missing under
    // Refuse), it held no JSON object, the change gave up (or the history could not be made),
    // the new file could not be started, or it could not be written in full and put in place.
    enum class UpdateFailure {
        None,
        CannotRead,
        NotAnObject,
        Abandoned,
        CannotWrite,
        CommitFailed
    };
    // Read, change, write: the one way a writer updates the project file of `folder`. Reads the
    // whole document, lets `change` edit it and writes it back atomically, through
    // writeProjectFile unless `complete` is false. A file that exists but cannot be read as a
    // JSON object is never replaced: the update logs the reader's error and returns false with
    // the file left byte for byte as it was; so does a missing file under Refuse. `change`
    // returns false to give up without writing. On false `failure` (when given) tells why.
    // With `unchangedStays` a document completed to what the file already holds, apart from
    // its time stamp, is not written: the file stays byte for byte, and the update succeeds.
    bool updateProjectFile(const QString& folder, MissingFile missing,
                           const std::function<bool(QJsonObject&)>& change, bool complete = true,
                           UpdateFailure* failure = nullptr, bool unchangedStays = false);

    // Empties every stage after `stage` (folders and sections) and makes `stage` current.
    bool finishGeometryStage(const QString& folder, const QString& stage);
    // Writes one ".brep" file per body and the geometry section with its status. With
    // `unchangedStays` a project file whose geometry, history and status the save would leave
    // as they are is not rewritten for its time stamp: the save made when a project is closed
    // keeps the file of a project that was only looked at byte for byte.
    bool saveGeometryStage(const QString& folder, const QMap<QString, TopoDS_Shape>& shapes,
                           const QMap<QString, QString>& faceNames,
                           const QMap<QString, QString>& internalFaceNames,
                           const QSet<QString>& solidFaceKeys, bool advance,
                           const std::array<double, 3>& seedPoint, int simulationType,
                           bool unchangedStays = false);
    // The same save with the project file sealed and written on the background writer: the
    // bodies' files, the document and the history are made before it returns. The check it
    // returns waits for the file and gives what saveGeometryStage would have returned; until
    // then the caller can do work that needs neither the file nor this manager.
    std::function<bool()> saveGeometryStageLater(const QString& folder,
                                                 const QMap<QString, TopoDS_Shape>& shapes,
                                                 const QMap<QString, QString>& faceNames,
                                                 const QMap<QString, QString>& internalFaceNames,
                                                 const QSet<QString>& solidFaceKeys, bool advance,
                                                 const std::array<double, 3>& seedPoint,
                                                 int simulationType);
    bool saveMeshStage(const QString& folder, int nodeCount, int cellCount, int orthoAveragePercent,
                       int skewnessPercent, bool advance);
    bool saveSetupStage(const QString& folder, const QJsonObject& setupSettings, bool advance);
    bool saveSolutionStage(const QString& folder, double imbalance, const QString& stability,
                           const QString& convergence, bool advance);
    // With `reportGenerated` the stage is recorded as reported now. Without it a recorded report
    // stays recorded only while the entries equal those the file holds; `reported`, when given,
    // tells whether it is recorded after the save.
    bool saveResultStage(const QString& folder, const QJsonObject& entries, bool reportGenerated,
                         bool* reported = nullptr);
    // Restart from the beginning: keeps only the monitors of the solution section.
    bool resetSolutionStage(const QString& folder);
    // Makes the project folder named by `fileName` (its folder, then its name up to the first
    // dot), copies the stage folders of `currentFolder` into it, writes the bodies as BRep files
    // and the project file carrying the open project's document on. Refuses (false, logged)
    // a folder that is the open project's or lies below it, and a folder that holds another
    // project. On success `lastSaveAsFolder` is the new folder.
    bool saveProjectAs(const QString& fileName, const QMap<QString, TopoDS_Shape>& shapes,
                       const QString& currentFolder);

    // Reads a whole project file into `contents`, parsing it once; on false `error` holds the
    // message (the reason goes to the log) and `contents` only the path and folder. Changes
    // nothing else. Opening hands the record on: reloadSolutionData and readResultEntities take
    // what they need from it.
    bool readProjectFile(const QString& path, projectContents& contents, QString& error) const;
    static bool readJsonFile(const QString& path, QJsonObject& object);

    // Rebuilds the Solution stage's chart data from the solver's output files into
    // `contents.solutionData`, with the presets of the solution section that readProjectFile
    // kept in `contents` (the project file is not read again). Reads files only, each once.
    void reloadSolutionData(projectContents& contents) const;
    // The series of every monitor of `contents` (folder, simulation type, fluid domain and the
    // two monitor lists) from the solver's output files: the monitoring part of
    // reloadSolutionData.
    QList<solProbeSeries> readMonitorHistory(const projectContents& contents) const;
    // The result entities of the project in `folder`, and its Solution folder, for reopening
    // the Result stage. A standard exception that escapes the reader is caught: its message
    // goes to `error` (when given) and the lists keep what was read before it.
    projectResultRecord readResultSection(const QString& folder, QString* error = nullptr) const;
    // Subfolders of a folder in time order (numbers by value first, then other names by text).
    static QStringList timeFolders(const QString& folder);

private:
    // The answer of geometrySection for the write under way.
    GeometrySection geometrySectionWrite() const;
    void completeGeometrySection(QJsonObject& section);
    // The document as writeProjectFile writes it: its geometry section completed. Throws what
    // the history provider throws.
    QJsonObject completedDocument(const QJsonObject& document);
    // The first half of completing the section, which needs this manager: the arrays go in.
    void fillGeometrySection(QJsonObject& section, bool withSolids = true);
    // The same for a write on the background thread, but for a solids array made there: its
    // maker is returned (null when the array went in now).
    std::function<QJsonArray()> fillGeometrySectionLater(QJsonObject& section);
    QJsonArray currentSolids() const;
    // The second half, which needs only the values: the history, without the section's own,
    // goes in with the digest of the rest.
    static void sealGeometrySection(QJsonObject& section, const QJsonObject& history);
    // The document of the file for an update; false (logged) when the file is there but cannot
    // be read.
    bool documentForUpdate(const QString& file, MissingFile missing, QJsonObject& doc,
                           UpdateFailure* failure = nullptr);
    // The geometry stage's bodies and section written into the document; false when a name
    // could not be kept.
    bool applyGeometryStage(QJsonObject& doc, const QString& folder,
                            const QMap<QString, TopoDS_Shape>& shapes,
                            const QMap<QString, QString>& faceNames,
                            const QMap<QString, QString>& internalFaceNames,
                            const QSet<QString>& solidFaceKeys, bool advance,
                            const std::array<double, 3>& seedPoint, int simulationType);
    // Hands the document, its geometry section filled, to the background writer, which puts
    // the solids array in (when `solids` makes it), seals it with the history and writes it.
    void writeLater(const QString& file, const QJsonObject& doc,
                    const std::function<QJsonObject()>& history,
                    const std::function<QJsonArray()>& solids);
    // Writes the document as it stands and keeps it as the file's known content.
    bool writeKnownFile(const QString& path, const QJsonObject& document,
                        vrix::platform::WriteFailure* failure = nullptr);
    // The document of the project file as this manager last wrote it, when the file is still
    // exactly that file; large projects are then not read and parsed again for each update.
    bool knownDocument(const QString& path, QJsonObject& document) const;

    struct KnownFile {
        QString path;
        FileIdentity identity;
        QJsonObject document;
    };
    std::optional<KnownFile> lastWritten;
    // The newest document handed to the background writer, before its digest, for the
    // requests that follow it; and what the writer made of it.
    struct QueuedFile {
        QString path;
        QJsonObject document;
    };
    std::optional<QueuedFile> queued;
    // Whether the last background write that flushWrites waited for was written.
    bool lastBackgroundSaved = false;
    // Set while a save of the geometry writes the file.
    bool savingGeometry = false;
    struct BackgroundOutcome;
    std::shared_ptr<BackgroundOutcome> backgroundOutcome;
};

// Strict weak order of time folder names: names that read as numbers (C locale) come first in
// the order of their values, then every other name in text order.
bool timeFolderLess(const QString& a, const QString& b);

// Copies the visible files and subfolders of `source` into `target` (made when missing),
// replacing files of the same name. True when everything was copied or `source` is missing.
bool copyFolderReplacing(const QString& source, const QString& target);

// Reads a JSON value as a list of texts: the strings of an array, or one string.
QStringList stringListFromJson(const QJsonValue& value);
