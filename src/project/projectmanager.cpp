/*
 * Creates or reuses project folders and carries each change to a project file from reading to
 * writing. An update waits for queued background writes, takes the document from the last known
 * write or from disk, lets the caller edit it, fills in the geometry section and writes the
 * result. A status change can instead be queued: arrays and history makers are gathered on the
 * calling thread, while sealing and writing happen in a background job. The job passes its result
 * back through a mutex-guarded record, which flushWrites collects, so code that touches the file
 * must flush first. An exception while making the history abandons the write.
 */
#include "project/projectmanager.h"

#include "base/logger.h"
#include "platform/backgroundwrites.h"
#include "platform/jsonwriter.h"
#include "platform/locations.h"
#include "platform/prompt.h"
#include "project/fileread.h"
#include "project/projectfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <mutex>

namespace {
void makeStageFolders(const QString& folder)
{
    for (const QString& stage : projectStageFolders())
        QDir().mkpath(folder + QLatin1Char('/') + stage);
}

// Missing or non-text values fall back to "geometry" and "idle", so an empty status object counts
// as untouched, while "mesh" with "idle" does not.
bool isUntouchedStatus(const QJsonObject& status)
{
    return status.value(QStringLiteral("current")).toString(QStringLiteral("geometry")) ==
               QLatin1String("geometry") &&
           status.value(QStringLiteral("state")).toString(QStringLiteral("idle")) ==
               QLatin1String("idle");
}

// Any entry at all under the name, a link to nothing or a pipe included.
bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and gives false when the target is gone; isSymLink() catches that
    // case.
    return info.exists() || info.isSymLink();
}

void logUnreadableProject(const QString& folder, const QString& error)
{
    Logger::instance().log(1, QString(),
                           QStringLiteral("Skipped the project in %1: its project file cannot be "
                                          "read. %2")
                               .arg(QDir::toNativeSeparators(folder), error));
}

// An untouched project: its file is still at the Geometry stage in the "idle" state. The status
// alone rules out every project that has been worked on, so their files are not read further;
// only a file whose status says untouched is read whole, to be sure it is a JSON object. A
// project file that is there but cannot be read is named in the log, as it is passed over.
bool isUntouchedProject(const QString& folder)
{
    const QString file = projectFilePath(folder);
    // A folder without a project file is passed over silently; only a file that is there but fails
    // to read reaches the log.
    if (!entryExists(file))
        return false;
    QJsonObject status;
    QJsonObject whole;
    QString error;
    if (!readProjectStatus(file, status, &error) ||
        (isUntouchedStatus(status) && !readJsonObjectFile(file, whole, &error))) {
        logUnreadableProject(folder, error);
        return false;
    }
    return isUntouchedStatus(status);
}

bool hasVisibleEntries(const QString& folder)
{
    // Hidden entries are not listed, so a folder holding only those counts as empty. Pipes and
    // links to nothing are not listed either without QDir::System, which is why nextProjectFolder
    // checks the project file separately.
    return !QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}
}  // namespace

// Result of the newest finished background job, shared by the job and the manager under the mutex.
// `saved` can be true while `written` is empty: the file was written but its identity could not be
// taken.
struct projectManager::BackgroundOutcome {
    std::mutex mutex;
    std::optional<KnownFile> written;
    bool saved = false;
};

projectManager::projectManager(QObject* parent)
    : QObject(parent), backgroundOutcome(std::make_shared<BackgroundOutcome>())
{
}

projectManager::~projectManager()
{
    // The queued job uses this object, so the wait has to end before the members and the QObject
    // base are destroyed.
    flushWrites();
}

bool projectManager::readJsonFile(const QString& path, QJsonObject& object)
{
    return readJsonObjectFile(path, object);
}

QString projectManager::nextProjectFolder(const QString& root, const QString& prefix)
{
    // The loop ends only by finding a folder. If Project1 has been worked on, Project2 is a plain
    // file and Project3 does not exist, the result is Project3.
    for (qint64 n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        const QString path = root + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (!info.exists())
            return path;
        // A file of that name is no usable folder; only folders are taken over.
        if (!info.isDir())
            continue;
        // The project file counts as an entry whatever it is: a folder whose file is a pipe or
        // a link is not empty, and its file is not written over.
        const QString file = projectFilePath(path);
        if (!hasVisibleEntries(path) && !entryExists(file))
            return path;
        QJsonObject status;
        QJsonObject whole;
        // Here the state must be present: a missing one reads as empty text, which is not "idle",
        // and the folder is skipped. The whole file is parsed last, only for a status that already
        // qualifies.
        if (readProjectStatus(file, status) &&
            status.value(QStringLiteral("state")).toString() == QLatin1String("idle") &&
            readJsonObjectFile(file, whole))
            return path;
    }
}

bool projectManager::createProject(QString& folder, bool* reused)
{
    if (reused)
        *reused = false;
    const QString root = vrix::platform::projectsRoot();
    QDir().mkpath(root);

    QStringList names = QDir(root).entryList(QStringList{QStringLiteral("Project*")},
                                             QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end());
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        const QString candidate = root + QLatin1Char('/') + *it;
        if (isUntouchedProject(candidate)) {
            // The project file of a reused folder is left as it is; mkpath only adds stage folders
            // that are missing and succeeds on those already there.
            makeStageFolders(candidate);
            folder = candidate;
            if (reused)
                *reused = true;
            return true;
        }
    }

    // The path may be an existing empty folder, on which mkpath also succeeds.
    const QString path = nextProjectFolder(root, QStringLiteral("Project"));
    if (!QDir().mkpath(path))
        return false;
    makeStageFolders(path);

    const QString now = projectTimestamp();
    QJsonObject doc = newProjectDocument(now);
    doc.insert(QStringLiteral("# Project name"), projectBaseName(path));
    doc.insert(QStringLiteral("# Updated at"), now);

    const QString file = projectFilePath(path);
    if (!writeProjectFile(file, doc)) {
        vrix::Prompt::warning(nullptr, tr("Write Error"),
                              tr("Failed to write project file:\n%1").arg(file));
        return false;
    }
    // Assigned only once the file is written, so after a failure the caller's `folder` still has
    // its earlier value.
    folder = path;
    return true;
}

namespace {
void stampStageState(QJsonObject& doc, const QString& current, const QString& state)
{
    // toObject() gives a copy, empty when "00" is missing, so the edited status has to be inserted
    // back into the document.
    QJsonObject status = doc.value(QStringLiteral("00")).toObject();
    setStageStatus(status, current, state);
    doc.insert(QStringLiteral("00"), status);
    doc.insert(QStringLiteral("# Updated at"), projectTimestamp());
}

void logGeometryHistoryFailure()
{
    Logger::instance().log(
        2, QStringLiteral("GEO_HISTORY_SAVE"),
        projectManager::tr(
            "Could not serialize geometry history; the previous project file was retained."));
}
}  // namespace

bool projectManager::setStageState(const QString& folder, const QString& current,
                                   const QString& state)
{
    // A missing file is started from an empty document. The edit itself never gives up, so a false
    // result comes from reading, completing or writing the file.
    return updateProjectFile(folder, MissingFile::StartEmpty, [&](QJsonObject& doc) {
        stampStageState(doc, current, state);
        return true;
    });
}

void projectManager::setStageStateLater(const QString& folder, const QString& current,
                                        const QString& state)
{
    const QString file = projectFilePath(folder);
    QJsonObject doc;
    // Building on the queued document keeps the changes of earlier requests and avoids waiting for
    // their write. For another file, documentForUpdate first waits for the queue to finish.
    if (queued && queued->path == file)
        doc = queued->document;
    else if (!documentForUpdate(file, MissingFile::StartEmpty, doc))
        return;
    stampStageState(doc, current, state);
    const GeometrySection how = geometrySectionWrite();
    // The section goes on as the document holds it, so there is no array to make and no history to
    // seal.
    if (how == GeometrySection::Keep) {
        writeLater(file, doc, nullptr, nullptr);
        return;
    }
    QJsonObject section = doc.value(QStringLiteral("01_Geometry")).toObject();
    const std::function<QJsonArray()> solids = fillGeometrySectionLater(section);
    std::function<QJsonObject()> history;
    // historyLater is preferred because it moves the work to the other thread; otherwise the
    // provider's object is made now and merely held by the lambda. If either throws, nothing new
    // is queued and an earlier queued document stays in place.
    try {
        if (how == GeometrySection::Complete && historyLater)
            history = historyLater();
        else if (how == GeometrySection::Complete && historyProvider)
            history = [object = historyProvider()] { return object; };
    } catch (...) {
        logGeometryHistoryFailure();
        return;
    }
    // The old history must be gone before sealing, as the digest covers whatever the section holds
    // at that moment. Without a new maker the existing history stays.
    if (history)
        section.remove(QStringLiteral("history"));
    doc.insert(QStringLiteral("01_Geometry"), section);
    writeLater(file, doc, history, solids);
}

void projectManager::writeLater(const QString& file, const QJsonObject& doc,
                                const std::function<QJsonObject()>& history,
                                const std::function<QJsonArray()>& solids)
{
    // From here on the queued document is the newest state, and the last known one must no longer
    // answer for the file.
    queued = QueuedFile{file, doc};
    lastWritten.reset();
    // The job runs while this manager lives (its destructor waits for it); the failure of the
    // history is reported back on this manager's thread.
    vrix::platform::writeInBackground(file, [this, file, doc, history, solids,
                                             outcome = backgroundOutcome] {
        // Values captured by a lambda that is not mutable are const, so the edits need a copy.
        QJsonObject sealed = doc;
        QJsonObject geometry = sealed.value(QStringLiteral("01_Geometry")).toObject();
        std::optional<KnownFile> written;
        bool saved = false;
        try {
            // The solids go in before the history is sealed, otherwise the digest would not cover
            // them. The format value has to match the one fillGeometrySection writes, so that both
            // routes produce the same section.
            if (solids) {
                geometry.insert(QStringLiteral("solids"), solids());
                geometry.insert(QStringLiteral("solid_format"), 1);
            }
            if (history)
                sealGeometrySection(geometry, history());
            sealed.insert(QStringLiteral("01_Geometry"), geometry);
            saved = writeJsonObjectFile(file, sealed);
            // Without an identity the save still counts, but no known document is recorded and the
            // next update reads the file from disk.
            if (saved)
                if (const std::optional<FileIdentity> identity = regularFileIdentity(file))
                    written = KnownFile{file, *identity, sealed};
        } catch (...) {
            QMetaObject::invokeMethod(this, &logGeometryHistoryFailure, Qt::QueuedConnection);
        }
        // Stored after failures too, so a failed job replaces the outcome of an earlier successful
        // one.
        const std::lock_guard lock(outcome->mutex);
        outcome->written = std::move(written);
        outcome->saved = saved;
    });
}

void projectManager::flushWrites()
{
    // With nothing queued, lastWritten still describes the latest direct write and must not be
    // overwritten by an old outcome.
    if (!queued)
        return;
    vrix::platform::waitForBackgroundWrites();
    queued.reset();
    const std::lock_guard lock(backgroundOutcome->mutex);
    lastWritten = std::move(backgroundOutcome->written);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    backgroundOutcome->written.reset();
    lastBackgroundSaved = backgroundOutcome->saved;
}

bool projectManager::documentForUpdate(const QString& file, MissingFile missing, QJsonObject& doc,
                                       UpdateFailure* failure)
{
    // Comes before the knownDocument check because flushing also updates lastWritten, which that
    // check relies on.
    flushWrites();
    // Under StartEmpty a missing file leaves `doc` as the caller passed it. Under Refuse the read
    // is attempted anyway, and its failure supplies both the log message and CannotRead.
    if ((missing == MissingFile::Refuse || entryExists(file)) && !knownDocument(file, doc)) {
        QString error;
        QByteArray bytes;
        const bool read = readRegularFile(file, projectFileLimit(), bytes, &error);
        if (!read || !parseJsonObject(bytes, file, doc, &error)) {
            if (failure)
                *failure = read ? UpdateFailure::NotAnObject : UpdateFailure::CannotRead;
            Logger::instance().log(
                2, QString(),
                QStringLiteral("The project file was not updated and stays as it was: %1")
                    .arg(error));
            return false;
        }
    }
    return true;
}

namespace {
// Whether two documents differ in nothing but the time of their last update.
bool sameApartFromTimeStamp(QJsonObject a, QJsonObject b)
{
    // Both parameters are copies, so the callers' documents keep their time stamps.
    a.remove(QStringLiteral("# Updated at"));
    b.remove(QStringLiteral("# Updated at"));
    return a == b;
}
}  // namespace

bool projectManager::updateProjectFile(const QString& folder, MissingFile missing,
                                       const std::function<bool(QJsonObject&)>& change,
                                       bool complete, UpdateFailure* failure, bool unchangedStays)
{
    UpdateFailure ignored = UpdateFailure::None;
    // Binding to a local when no pointer is given lets every exit below set the reason without a
    // null check.
    UpdateFailure& why = failure ? *failure : ignored;
    why = UpdateFailure::None;
    const QString file = projectFilePath(folder);
    QJsonObject doc;
    if (!documentForUpdate(file, missing, doc, &why))
        return false;
    const QJsonObject before = doc;
    if (!change(doc)) {
        why = UpdateFailure::Abandoned;
        return false;
    }
    if (complete) {
        try {
            doc = completedDocument(doc);
        } catch (...) {
            logGeometryHistoryFailure();
            why = UpdateFailure::Abandoned;
            return false;
        }
    }
    // Compared after completion, so new arrays or a new history count as changes even if `change`
    // edited nothing. A missing file is written regardless.
    if (unchangedStays && entryExists(file) && sameApartFromTimeStamp(doc, before))
        return true;
    vrix::platform::WriteFailure step = vrix::platform::WriteFailure::None;
    if (writeKnownFile(file, doc, &step))
        return true;
    // Any step other than Open or Commit, None included, is reported as Abandoned.
    why = step == vrix::platform::WriteFailure::Open     ? UpdateFailure::CannotWrite
          : step == vrix::platform::WriteFailure::Commit ? UpdateFailure::CommitFailed
                                                         : UpdateFailure::Abandoned;
    return false;
}

bool projectManager::writeKnownFile(const QString& path, const QJsonObject& document,
                                    vrix::platform::WriteFailure* failure)
{
    // Forgotten before the attempt: after a failed write, or one whose identity cannot be taken,
    // the next update reads the file instead of relying on an old record.
    lastWritten.reset();
    if (!writeJsonObjectFile(path, document, failure))
        return false;
    if (const std::optional<FileIdentity> identity = regularFileIdentity(path))
        lastWritten = KnownFile{path, *identity, document};
    return true;
}

bool projectManager::knownDocument(const QString& path, QJsonObject& document) const
{
    if (!lastWritten || lastWritten->path != path)
        return false;
    // A file grown past the reading limit since is read, and refused, as any other.
    const std::optional<FileIdentity> identity = regularFileIdentity(path);
    // A file that is gone, or whose identity differs from the recorded one, is not answered from
    // memory, so a replacement made elsewhere gets read.
    if (!identity || !(*identity == lastWritten->identity) || identity->size > projectFileLimit())
        return false;
    document = lastWritten->document;
    return true;
}

QJsonArray projectManager::currentSolids() const
{
    return solidsProvider ? solidsProvider() : solidsJson;
}

std::function<QJsonArray()> projectManager::fillGeometrySectionLater(QJsonObject& section)
{
    // A null maker means the array goes in now. With hasSolids set and solidsLater unset, `solids`
    // is null, fillGeometrySection gets true and calls currentSolids.
    std::function<QJsonArray()> solids = hasSolids && solidsLater ? solidsLater() : nullptr;
    fillGeometrySection(section, !solids);
    return solids;
}

void projectManager::fillGeometrySection(QJsonObject& section, bool withSolids)
{
    // Made only when it will be inserted, since a provider may have to build it. It is a named
    // local because the table below keeps references to the arrays.
    const QJsonArray solids = hasSolids && withSolids ? currentSolids() : QJsonArray();
    struct Array {
        bool has;
        const QJsonArray& values;
        const char* key;
        const char* formatKey;
    };
    const Array arrays[] = {
        {hasPoints, pointsJson, "points", "point_format"},
        {hasEdges, edgesJson, "edges", "edge_format"},
        {hasSurfaces, surfacesJson, "surfaces", "surface_format"},
        {hasSolids && withSolids, solids, "solids", "solid_format"},
        {hasSketchDimensions, sketchDimensionsJson, "sketch_dimensions", nullptr}};
    for (const Array& a : arrays) {
        // An array that was never delivered leaves the section's existing key untouched instead of
        // replacing it with an empty one.
        if (!a.has)
            continue;
        section.insert(QLatin1String(a.key), a.values);
        if (a.formatKey)
            section.insert(QLatin1String(a.formatKey), 1);
    }
}

void projectManager::sealGeometrySection(QJsonObject& section, const QJsonObject& history)
{
    // The digest ties the history to exactly this model: every other key of the section.
    QJsonObject sealed = history;
    // The section must not contain "history" at this point; callers remove it first, so the digest
    // covers exactly the keys that stand beside the history.
    sealed.insert(QStringLiteral("model_sha256"), compactJsonSha256(section));
    section.insert(QStringLiteral("history"), sealed);
}

projectManager::GeometrySection projectManager::geometrySectionWrite() const
{
    return geometrySection ? geometrySection(savingGeometry) : GeometrySection::Complete;
}

void projectManager::completeGeometrySection(QJsonObject& section)
{
    const GeometrySection how = geometrySectionWrite();
    if (how == GeometrySection::Keep)
        return;
    fillGeometrySection(section);
    // Without a provider, or under KeepHistory, the arrays are refreshed and the existing history
    // stays in the section.
    if (!historyProvider || how == GeometrySection::KeepHistory)
        return;
    section.remove(QStringLiteral("history"));
    sealGeometrySection(section, historyProvider());
}

QJsonObject projectManager::completedDocument(const QJsonObject& document)
{
    // The work is done on copies, so if the provider throws, the caller's document is unchanged.
    QJsonObject doc = document;
    QJsonObject section = doc.value(QStringLiteral("01_Geometry")).toObject();
    completeGeometrySection(section);
    doc.insert(QStringLiteral("01_Geometry"), section);
    return doc;
}

bool projectManager::writeProjectFile(const QString& path, const QJsonObject& document,
                                      vrix::platform::WriteFailure* failure)
{
    if (failure)
        *failure = vrix::platform::WriteFailure::None;
    // A background write still pending could otherwise land after this one and put an older
    // document back.
    flushWrites();
    try {
        // The document is completed before writeKnownFile starts, so an exception from the history
        // leaves the file and lastWritten alone; `failure` then stays None although the result is
        // false.
        return writeKnownFile(path, completedDocument(document), failure);
    } catch (...) {
        logGeometryHistoryFailure();
        return false;
    }
}

QStringList stringListFromJson(const QJsonValue& value)
{
    // "a" gives one entry, and ["a", 3, "b"] gives "a" and "b". A number, an object or null is no
    // array and yields an empty list.
    if (value.isString())
        return {value.toString()};
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& v : array)
        if (v.isString())
            list.append(v.toString());
    return list;
}
