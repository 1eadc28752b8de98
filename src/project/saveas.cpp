// Save As: a new project folder beside the chosen file name, the stage folders of the open
// project copied into it, the CAD bodies written as BRep files, and a project file that
// carries the open project's document on.
#include "project/projectmanager.h"

#include "base/logger.h"
#include "project/projectfiles.h"

#include <BRepTools.hxx>
#include <TopAbs_ShapeEnum.hxx>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSet>

namespace {

void logLine(int level, const char* code, const QString& message)
{
    Logger::instance().log(level, QLatin1String(code), message);
}

// The absolute path with every existing part resolved (links followed), so that two spellings
// of one folder compare equal even when its last parts do not exist yet.
QString resolvedPath(const QString& path)
{
    // Climbs from the wanted path to its nearest existing ancestor, resolves that part and puts
    // the missing names back. With /data/link pointing to /data/real and no "new" in it,
    // /data/link/new gives /data/real/new.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        // A root is its own parent, so without this exit a path whose root does not exist would
        // loop forever.
        if (info.dir().absolutePath() == existing)
            break;
        // Prepended because the climb meets the last part first; the parts are joined again in
        // their original order.
        rest.prepend(info.fileName());
        existing = info.dir().absolutePath();
    }
    // Gives an empty string for a path that does not exist, which happens after the exit at the
    // root; the unresolved path then serves.
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = existing;
    for (const QString& part : rest)
        resolved += QLatin1Char('/') + part;
    // Joining a part to a root such as "/" leaves a doubled slash, which would spoil the
    // comparison of the result as text.
    return QDir::cleanPath(resolved);
}

// A comparison of plain text, so both paths must come from resolvedPath. The added slash keeps
// siblings apart: /p/case2 is not below /p/case, while /p/case/a is.
bool isSameOrBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Whether the folder already holds a project file of any name.
bool holdsProjectFile(const QString& folder)
{
    // A default listing leaves hidden files out, and a project file among them would go unnoticed;
    // hence the extra filters.
    return !QDir(folder).entryList({QStringLiteral("*.vrix")}, QDir::Files | QDir::Hidden |
                                                                   QDir::System)
                .isEmpty() ||
           QFileInfo::exists(projectFilePath(folder));
}

// Writes the shape with its triangulation but without normals. An exception from the library
// becomes false, so that one body that cannot be written does not end the whole save.
bool writeBrep(const TopoDS_Shape& shape, const QString& path)
{
    try {
        return BRepTools::Write(shape, path.toUtf8().constData(), Standard_True, Standard_False,
                                TopTools_FormatVersion_VERSION_3);
    } catch (...) {
        return false;
    }
}

}  // namespace

// Merges the source into the target, folder by folder: files of the same name are replaced, others
// in the target stay. A missing source counts as success, since a stage may have no folder yet.
// The first failure stops the copy and leaves what was already copied.
bool copyFolderReplacing(const QString& source, const QString& target)
{
    const QDir from(source);
    if (!from.exists())
        return true;
    if (!QDir().mkpath(target))
        return false;
    // Links to files are left out, and so are hidden files, which the filter does not ask for.
    const QFileInfoList files = from.entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        const QString to = target + QLatin1Char('/') + file.fileName();
        // QFile::copy never overwrites, so an older file of that name has to go first.
        if (QFileInfo::exists(to))
            QFile::remove(to);
        if (!QFile::copy(file.absoluteFilePath(), to))
            return false;
    }
    // Without NoDotAndDotDot the recursion would enter "." and never end.
    const QStringList folders = from.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders)
        if (!copyFolderReplacing(from.filePath(folder), target + QLatin1Char('/') + folder))
            return false;
    return true;
}

// Checks the target first, then makes the folders, copies the stages, writes the bodies and last
// the project file that lists them. A body that cannot be written is logged and left out of the
// list; it does not fail the save.
bool projectManager::saveProjectAs(const QString& fileName,
                                   const QMap<QString, TopoDS_Shape>& shapes,
                                   const QString& currentFolder)
{
    // Comes before the project file is read and the stage folders are copied, as both steps take
    // what is on disk.
    flushWrites();
    const QFileInfo chosen(fileName);
    // Only the text before the first dot names the project: "wing.v2.vrix" in /p gives the folder
    // /p/wing. A name that starts with a dot gives an empty base and is refused, as the folder
    // would be the parent itself.
    const QString base = chosen.fileName().section(QLatin1Char('.'), 0, 0);
    const QString folder = chosen.absolutePath() + QLatin1Char('/') + base;
    if (base.isEmpty()) {
        logLine(2, "SAVE_AS_DIR", QStringLiteral("Failed to create project directory: ") + folder);
        return false;
    }

    // Copying a project into itself deletes as it copies, and another project's folder would
    // end up with two projects' files mixed: neither is a new project.
    const bool hasCurrent = !currentFolder.isEmpty() && QFileInfo(currentFolder).isDir();
    if (hasCurrent && isSameOrBelow(resolvedPath(folder), resolvedPath(currentFolder))) {
        logLine(2, "SAVE_AS_DIR",
                QStringLiteral("Refused to save the project into its own folder: ") + folder);
        return false;
    }
    // A folder that exists without a project file is accepted and filled; its other files stay
    // unless a copied one has the same name.
    if (QFileInfo(folder).isDir() && holdsProjectFile(folder)) {
        logLine(2, "SAVE_AS_DIR",
                QStringLiteral("Refused to save over the project in: ") + folder);
        return false;
    }

    if (!QDir().mkpath(folder)) {
        logLine(2, "SAVE_AS_DIR", QStringLiteral("Failed to create project directory: ") + folder);
        return false;
    }
    // Made for every stage, so that the new project has them all even where the source lacks some
    // or there is no source.
    for (const QString& stage : projectStageFolders())
        if (!QDir().mkpath(folder + QLatin1Char('/') + stage)) {
            logLine(2, "SAVE_AS_DIR",
                    QStringLiteral("Failed to create subdir: ") + folder + QLatin1Char('/') + stage);
            return false;
        }

    // The open project's document goes on with the copy; one that cannot be read is not
    // carried on, and a copy without its later sections would reopen at Geometry.
    QJsonObject doc;
    if (hasCurrent) {
        const QString currentFile = projectFilePath(currentFolder);
        QString error;
        // A missing project file is no error: the document stays empty and a new one is made
        // below. Only a file that exists but cannot be read ends the save.
        if (QFileInfo::exists(currentFile) && !readJsonObjectFile(currentFile, doc, &error)) {
            logLine(2, "SAVE_AS_JSON", QStringLiteral("Failed to read vrix: ") + error);
            return false;
        }
        logLine(0, "SAVE_AS_COPY_SRC", QStringLiteral("Copying from: ") + currentFolder);
        for (const QString& stage : projectStageFolders())
            copyFolderReplacing(currentFolder + QLatin1Char('/') + stage,
                                folder + QLatin1Char('/') + stage);
    } else {
        logLine(1, "SAVE_AS_COPY_SRC",
                QStringLiteral("Source project dir not set or missing; skipping copy."));
    }
    if (doc.isEmpty())
        doc = newProjectDocument(projectTimestamp());

    const QString geometryFolder = folder + QStringLiteral("/Geometry");
    QStringList files;
    QSet<QString> bodyFiles;
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
        // Noted before the skip below, so the clean-up keeps the copied file of a body that is in
        // `shapes` but cannot be written now. Lower case makes that comparison ignore the case of
        // file names.
        bodyFiles.insert((it.key() + QStringLiteral(".brep")).toLower());
        if (it.value().IsNull() || !acceptFileName(it.key(), QStringLiteral("geometry body")))
            continue;
        const QString name = it.key() + QStringLiteral(".brep");
        const QString path = geometryFolder + QLatin1Char('/') + name;
        // Removes the copied file first, so that a write failing at the start does not leave the
        // source's older shape under this name.
        QFile::remove(path);
        if (writeBrep(it.value(), path))
            files.append(name);
        else
            logLine(2, "SAVE_AS_BREP", QStringLiteral("Failed to write ") + path);
    }
    // Copied files of bodies that no longer exist would come back as bodies on opening.
    const QStringList present =
        QDir(geometryFolder).entryList({QStringLiteral("*.brep")}, QDir::Files);
    // With no shapes at all, every copied .brep directly in the folder is removed here.
    for (const QString& file : present)
        if (!bodyFiles.contains(file.toLower()))
            QFile::remove(geometryFolder + QLatin1Char('/') + file);

    // Domains are the bodies that are single solids, followed by the named entries of
    // currentSolids() not yet listed. The count can therefore differ from brep_count, which counts
    // the files written.
    QStringList domains;
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it)
        if (!it.value().IsNull() && it.value().ShapeType() == TopAbs_SOLID)
            domains.append(it.key());
    const QJsonArray solids = currentSolids();
    for (const QJsonValue& solid : solids) {
        const QString name = solid.toObject().value(QStringLiteral("name")).toString();
        if (!name.isEmpty() && !domains.contains(name))
            domains.append(name);
    }

    const QJsonArray fileList = QJsonArray::fromStringList(files);
    // This is a copy of the carried-on section: its other keys are kept, and the changes reach the
    // document only through the insert further down.
    QJsonObject section = doc.value(QStringLiteral("01_Geometry")).toObject();
    section.insert(QStringLiteral("files"), fileList);
    section.insert(QStringLiteral("brep_count"), int(files.size()));
    if (!section.contains(QStringLiteral("face_map")))
        section.insert(QStringLiteral("face_names"), QJsonArray());
    section.insert(QStringLiteral("domain_count"), int(domains.size()));
    section.insert(QStringLiteral("domains"), QJsonArray::fromStringList(domains));
    doc.insert(QStringLiteral("01_Geometry"), section);

    QJsonObject filesOutput = doc.value(QStringLiteral("Files output")).toObject();
    filesOutput.insert(QStringLiteral("Geometry"), fileList);
    doc.insert(QStringLiteral("Files output"), filesOutput);
    doc.insert(QStringLiteral("project_name"), base);
    doc.insert(QStringLiteral("created_at"),
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd, HH:mm:ss")));
    doc.insert(QStringLiteral("00_Status"), QStringLiteral("05_Geometry"));
    // A project that holds geometry is no longer an untouched one that New may take over.
    QJsonObject status = doc.value(QStringLiteral("00")).toObject();
    // Points, edges, surfaces or solids count as geometry even when no body file was written. Only
    // the state "idle" is moved on; a project already further along keeps its state.
    const bool holdsGeometry = !files.isEmpty() || !pointsJson.isEmpty() || !edgesJson.isEmpty() ||
                               !surfacesJson.isEmpty() || !solids.isEmpty();
    if (holdsGeometry && status.value(QStringLiteral("state")).toString() == QLatin1String("idle")) {
        status.insert(QStringLiteral("state"), QStringLiteral("pending"));
        doc.insert(QStringLiteral("00"), status);
    }
    // Unlike "created_at", which each Save As sets anew, this key keeps the value carried on from
    // the open project.
    if (!doc.contains(QStringLiteral("# Created at")))
        doc.insert(QStringLiteral("# Created at"), projectTimestamp());
    stampProjectHeader(doc, folder);

    const QString file = projectFilePath(folder);
    // Holds the flag true during the write and restores its former value on either return, the
    // failed one included.
    const QScopedValueRollback<bool> saving(savingGeometry, true);
    if (!writeProjectFile(file, doc)) {
        logLine(2, "SAVE_AS_JSON", QStringLiteral("Failed to write vrix: ") + file);
        return false;
    }
    // Set only once the project file is written, so a refused or failed save leaves the former
    // folder in place.
    lastSaveAsFolder = folder;
    return true;
}
