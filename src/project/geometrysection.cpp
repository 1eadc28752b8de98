/*
 * Stores the geometry stage of a project: the bodies as BRep files, and the section, status and
 * file list that describe them in the project document. Saving at once and saving later share
 * applyGeometryStage, which writes the body files immediately but changes the document only in
 * memory. The first save runs it inside updateProjectFile; the second hands the document to
 * writeLater and returns a function that waits for the outcome. Finishing a stage goes the other
 * way: it empties the sections after that stage first and their folders second.
 */
#include "project/projectmanager.h"

#include "base/logger.h"
#include "platform/atomicfile.h"
#include "project/projectfiles.h"

#include <BRepTools.hxx>
#include <TopAbs_ShapeEnum.hxx>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScopedValueRollback>

#include <sstream>

namespace {
// BRep text, version 3, with triangulations and without normals, committed atomically. A file
// that already holds that very text is left as it is.
bool writeBrepFile(const TopoDS_Shape& shape, const QString& path)
{
    std::ostringstream stream;
    try {
        BRepTools::Write(shape, stream, Standard_True, Standard_False,
                         TopTools_FormatVersion_VERSION_3);
    } catch (...) {
        return false;
    }
    if (!stream)
        return false;
    const QByteArray text = QByteArray::fromStdString(stream.str());
    QFile existing(path);
    // The sizes are compared first, so a body whose text has another length is not read back. A
    // missing file has size 0 and cannot be opened, so it goes on to the write.
    if (existing.size() == text.size() && existing.open(QIODevice::ReadOnly) &&
        existing.readAll() == text)
        return true;
    return vrix::platform::writeFileAtomically(path, text);
}

// Trimmed entries with both sides non-empty, optionally only for keys that still exist. Face
// names become patch and file names, so a name that cannot be one is left out and clears
// `usable`.
QJsonObject keptFaceNames(const QMap<QString, QString>& names, const QSet<QString>* existingKeys,
                          bool& usable)
{
    QJsonObject kept;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QString key = it.key().trimmed();
        const QString name = it.value().trimmed();
        if (key.isEmpty() || name.isEmpty())
            continue;
        // Stands before the name check, so an unusable name on a face that no longer exists is
        // dropped without failing the save.
        if (existingKeys && !existingKeys->contains(key))
            continue;
        if (!acceptFileName(name, QStringLiteral("face name"))) {
            usable = false;
            continue;
        }
        // Keys that differ only in outer spaces fall together, and the later one in map order
        // wins: of " F1" and "F1" it is the name of "F1".
        kept.insert(key, name);
    }
    return kept;
}

void storeFaceNames(QJsonObject& section, const QJsonObject& kept, const QString& mapKey,
                    const QString& namesKey)
{
    if (kept.isEmpty()) {
        // An older map stays with its names; without one, stray names go.
        if (!section.contains(mapKey))
            section.remove(namesKey);
        return;
    }
    // The names list holds each name once, in sorted order: f1 = wall, f2 = inlet, f3 = wall gives
    // [inlet, wall].
    QStringList distinct;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (!distinct.contains(it.value().toString()))
            distinct.append(it.value().toString());
    distinct.sort();
    section.insert(mapKey, kept);
    section.insert(namesKey, QJsonArray::fromStringList(distinct));
}

void removeFilesOutputOf(QJsonObject& filesOutput, const QString& folder)
{
    // The keys are a list of their own, so entries can be removed while it is walked. The slash in
    // the prefix keeps a sibling apart: for folder "A", the keys "A" and "A/x" go and "AB" stays.
    const QStringList keys = filesOutput.keys();
    for (const QString& key : keys)
        if (key == folder || key.startsWith(folder + QLatin1Char('/')))
            filesOutput.remove(key);
}
}  // namespace

bool projectManager::finishGeometryStage(const QString& folder, const QString& stage)
{
    // An unknown stage is refused here, before the document or a folder is touched.
    const qsizetype position = projectStageWords().indexOf(stage);
    if (position < 0)
        return false;

    // The same index is used for the stage words, the stage folders and this list, so the three
    // must keep one order, and a new stage word needs an entry here as well.
    static const char* const sections[] = {"01_Geometry", "02_Mesh", "03_Setup", "04_Solution",
                                           "05_Result"};
    // A file that already describes nothing after the stage, with the stage pending, is left
    // as it is: rewriting a large project only for its time stamp is no use.
    bool alreadyFinished = false;
    // The callback returns false when there is nothing to change, and `written` is then false just
    // as after a failure. `alreadyFinished` tells the two apart.
    const bool written = updateProjectFile(folder, MissingFile::StartEmpty, [&](QJsonObject& doc) {
        bool changed = false;
        QJsonObject filesOutput = doc.value(QStringLiteral("Files output")).toObject();
        for (qsizetype i = position + 1; i < projectStageWords().size(); ++i) {
            const QJsonValue before = doc.value(QLatin1String(sections[i]));
            // A section that is missing or no object counts as a change, because the empty object
            // put in its place makes the document differ. One that is already an empty object does
            // not.
            changed = changed || !before.isObject() || !before.toObject().isEmpty();
            doc.insert(QLatin1String(sections[i]), QJsonObject());
            const qsizetype outputs = filesOutput.size();
            removeFilesOutputOf(filesOutput, projectStageFolders().at(i));
            changed = changed || filesOutput.size() != outputs;
        }
        if (doc.contains(QStringLiteral("Files output")))
            doc.insert(QStringLiteral("Files output"), filesOutput);
        QJsonObject status = doc.value(QStringLiteral("00")).toObject();
        // Compared before setStageStatus overwrites the old values. The time stamp set below is
        // left out of the comparison, or every call would count as a change.
        changed = changed || status.value(QStringLiteral("current")) != QJsonValue(stage) ||
                  status.value(QStringLiteral("state")) != QJsonValue(QStringLiteral("pending"));
        setStageStatus(status, stage, QStringLiteral("pending"));
        doc.insert(QStringLiteral("00"), status);
        doc.insert(QStringLiteral("# Updated at"), projectTimestamp());
        // This happens before the callback answers, so missing stage folders are made again even
        // when the document stays as it is.
        for (const QString& stageFolder : projectStageFolders())
            QDir().mkpath(folder + QLatin1Char('/') + stageFolder);
        alreadyFinished = !changed;
        return changed;
    });
    // The later stages' folders go only once the file no longer describes them, so a failed
    // write loses nothing.
    if (!written && !alreadyFinished)
        return false;
    // Starts after the finished stage, whose own folder and those before it keep their contents.
    // For the last stage there is nothing to clear.
    for (qsizetype i = position + 1; i < projectStageFolders().size(); ++i) {
        const QString stageFolder = folder + QLatin1Char('/') + projectStageFolders().at(i);
        QDir(stageFolder).removeRecursively();
        // The folder at index 1 is reached only when the first stage is finished. It gets its
        // nested subfolders back in one call, since mkpath makes the missing parents too; the
        // others come back empty.
        QDir().mkpath(i == 1 ? stageFolder + QStringLiteral("/constant/triSurface/add")
                             : stageFolder);
    }
    return true;
}

namespace {
// Both saves log this before applyGeometryStage has run, and only that order makes the words about
// retained files hold.
void logHistoryNotSaved()
{
    Logger::instance().log(2, QStringLiteral("GEO_HISTORY_SAVE"),
                           projectManager::tr("Could not serialize geometry history; existing "
                                              "geometry files were retained."));
}
}  // namespace

bool projectManager::saveGeometryStage(const QString& folder,
                                       const QMap<QString, TopoDS_Shape>& shapes,
                                       const QMap<QString, QString>& faceNames,
                                       const QMap<QString, QString>& internalFaceNames,
                                       const QSet<QString>& solidFaceKeys, bool advance,
                                       const std::array<double, 3>& seedPoint, int simulationType,
                                       bool unchangedStays)
{
    // Set for the whole save and put back on each way out, exceptions included.
    const QScopedValueRollback<bool> saving(savingGeometry, true);
    // A trial run: the result is dropped and only an exception matters. It ends the save before a
    // body file or the document has been changed.
    if (historyProvider && geometrySectionWrite() == GeometrySection::Complete) {
        try {
            historyProvider();
        } catch (...) {
            logHistoryNotSaved();
            return false;
        }
    }
    bool everyNameUsable = true;
    const bool written = updateProjectFile(
        folder, MissingFile::StartEmpty,
        [&](QJsonObject& doc) {
            // The answer is kept aside and the callback still asks for the write, so one refused
            // name does not lose the rest of the geometry. The caller learns of it from the result
            // of the save.
            everyNameUsable = applyGeometryStage(doc, folder, shapes, faceNames,
                                                 internalFaceNames, solidFaceKeys, advance,
                                                 seedPoint, simulationType);
            return true;
        },
        true, nullptr, unchangedStays);
    return written && everyNameUsable;
}

std::function<bool()> projectManager::saveGeometryStageLater(
    const QString& folder, const QMap<QString, TopoDS_Shape>& shapes,
    const QMap<QString, QString>& faceNames, const QMap<QString, QString>& internalFaceNames,
    const QSet<QString>& solidFaceKeys, bool advance, const std::array<double, 3>& seedPoint,
    int simulationType)
{
    // The caller gets a function to call in every case; after an early failure it is this one,
    // which answers false without waiting.
    const auto failed = [] { return false; };
    const QScopedValueRollback<bool> saving(savingGeometry, true);
    const GeometrySection how = geometrySectionWrite();
    std::function<QJsonObject()> history;
    if (historyProvider && how == GeometrySection::Complete) {
        try {
            // The history is built now and the lambda only hands back the finished object. A
            // provider that throws is therefore noticed here, and later changes to the model do
            // not alter what is written.
            history = [object = historyProvider()] { return object; };
        } catch (...) {
            logHistoryNotSaved();
            return failed;
        }
    }
    const QString file = projectFilePath(folder);
    QJsonObject doc;
    if (!documentForUpdate(file, MissingFile::StartEmpty, doc))
        return failed;
    const bool everyNameUsable =
        applyGeometryStage(doc, folder, shapes, faceNames, internalFaceNames, solidFaceKeys,
                           advance, seedPoint, simulationType);
    // This is a copy of the section as applyGeometryStage left it, so what is changed below counts
    // only once it is inserted into `doc` again.
    QJsonObject section = doc.value(QStringLiteral("01_Geometry")).toObject();
    const std::function<QJsonArray()> solids =
        how == GeometrySection::Keep ? nullptr : fillGeometrySectionLater(section);
    // The new history travels beside the document to writeLater, so the old one must not stay in
    // the section. Without a new one nothing is removed here.
    if (history)
        section.remove(QStringLiteral("history"));
    doc.insert(QStringLiteral("01_Geometry"), section);
    writeLater(file, doc, history, solids);
    // The flush has to come before `lastBackgroundSaved` is read, since the flag tells of this
    // save only when its write is through. The function holds `this`, so it must not be called
    // once the manager is gone.
    return [this, everyNameUsable] {
        flushWrites();
        return lastBackgroundSaved && everyNameUsable;
    };
}

// Works in the order body files, section, status, file list, because the later parts count and
// name what the earlier ones wrote. On false the document still holds everything that had a usable
// name.
bool projectManager::applyGeometryStage(QJsonObject& doc, const QString& folder,
                                        const QMap<QString, TopoDS_Shape>& shapes,
                                        const QMap<QString, QString>& faceNames,
                                        const QMap<QString, QString>& internalFaceNames,
                                        const QSet<QString>& solidFaceKeys, bool advance,
                                        const std::array<double, 3>& seedPoint, int simulationType)
{
    // A body whose name cannot be a file name is neither written nor listed, and the save as a
    // whole reports failure.
    bool everyNameUsable = true;
    const QString geometryFolder = folder + QStringLiteral("/Geometry");
    QDir().mkpath(geometryFolder);
    QStringList writtenFiles;
    QStringList writtenBodies;
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
        // A null shape has nothing to write, and asking it for its ShapeType further down would
        // throw.
        if (it.value().IsNull())
            continue;
        if (!acceptFileName(it.key(), QStringLiteral("geometry body"))) {
            everyNameUsable = false;
            continue;
        }
        const QString name = it.key() + QStringLiteral(".brep");
        if (writeBrepFile(it.value(), geometryFolder + QLatin1Char('/') + name)) {
            writtenFiles.append(name);
            writtenBodies.append(it.key());
        }
    }

    QJsonObject section = doc.value(QStringLiteral("01_Geometry")).toObject();
    section.insert(QStringLiteral("brep_count"), int(writtenFiles.size()));
    // Domains are the written bodies that are solids, followed by the current solids not yet among
    // them. Written bodies box (a solid) and plate (a face) with current solids box and pipe give
    // [box, pipe].
    QStringList domains;
    for (const QString& body : writtenBodies)
        if (shapes.value(body).ShapeType() == TopAbs_SOLID)
            domains.append(body);
    const QJsonArray solids = currentSolids();
    for (const QJsonValue& solid : solids) {
        const QString name = solid.toObject().value(QStringLiteral("name")).toString();
        // Passed over before the name check, so a solid without a name does not make the save
        // report failure.
        if (name.isEmpty() || domains.contains(name))
            continue;
        // Domains become region folders of the cases.
        if (!acceptFileName(name, QStringLiteral("solid"))) {
            everyNameUsable = false;
            continue;
        }
        domains.append(name);
    }
    section.insert(QStringLiteral("domain_count"), int(domains.size()));
    if (domains.isEmpty())
        section.remove(QStringLiteral("domains"));
    else
        section.insert(QStringLiteral("domains"), QJsonArray::fromStringList(domains));
    // Face names can be checked only against known keys. Without names or keys an empty object
    // goes on, and storeFaceNames then leaves a stored map alone instead of wiping it.
    const bool checkFaces = !faceNames.isEmpty() && !solidFaceKeys.isEmpty();
    storeFaceNames(section,
                   checkFaces ? keptFaceNames(faceNames, &solidFaceKeys, everyNameUsable)
                              : QJsonObject(),
                   QStringLiteral("face_map"), QStringLiteral("face_names"));
    storeFaceNames(section, keptFaceNames(internalFaceNames, nullptr, everyNameUsable),
                   QStringLiteral("internal_face_map"), QStringLiteral("internal_face_names"));

    QJsonObject status = doc.value(QStringLiteral("00")).toObject();
    // Only gaps are filled. A new project starts at geometry, so the choice between pending and
    // idle below applies to it, while one at a later stage keeps its place.
    if (!status.contains(QStringLiteral("current")))
        status.insert(QStringLiteral("current"), QStringLiteral("geometry"));
    if (!status.contains(QStringLiteral("state")))
        status.insert(QStringLiteral("state"), QStringLiteral("idle"));
    const bool holdsGeometry = !writtenFiles.isEmpty() || !pointsJson.isEmpty() ||
                               !edgesJson.isEmpty() || !surfacesJson.isEmpty() ||
                               !solids.isEmpty();
    // A save that could not keep every name does not move the project on.
    const bool advancing = advance && everyNameUsable;
    // Advancing sets mesh to pending. Otherwise the state follows the geometry only while the
    // project is still at that stage: a plain save of a project at mesh changes neither `current`
    // nor `state`.
    if (advancing) {
        setStageStatus(status, QStringLiteral("mesh"), QStringLiteral("pending"));
    } else if (status.value(QStringLiteral("current")).toString() == QLatin1String("geometry")) {
        status.insert(QStringLiteral("state"),
                      holdsGeometry ? QStringLiteral("pending") : QStringLiteral("idle"));
    }
    status.insert(QStringLiteral("simulation_type"), simulationType);
    doc.insert(QStringLiteral("00"), status);

    // The seed point is stored only on the way to the mesh stage; other saves leave the point
    // already in the section.
    if (advancing)
        section.insert(QStringLiteral("locationInMesh"),
                       QJsonArray{seedPoint[0], seedPoint[1], seedPoint[2]});
    doc.insert(QStringLiteral("01_Geometry"), section);

    QJsonObject filesOutput = doc.value(QStringLiteral("Files output")).toObject();
    // The list is replaced as a whole, so a body no longer among the shapes drops out of it;
    // entries of other folders stay.
    filesOutput.insert(QStringLiteral("Geometry"), QJsonArray::fromStringList(writtenFiles));
    doc.insert(QStringLiteral("Files output"), filesOutput);
    doc.insert(QStringLiteral("# Project name"), projectBaseName(folder));
    doc.insert(QStringLiteral("# Updated at"), projectTimestamp());
    return everyNameUsable;
}
