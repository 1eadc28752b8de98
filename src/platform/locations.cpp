/*
 * Works out where projects, the program's data and the material libraries are on disk. For the
 * projects and data roots, an environment variable wins over a setting and a setting over the
 * built-in default, looked up afresh at each call. The only state kept here is the open project's
 * file, stored absolute and clean behind a mutex, so that projectFilePath can compare folders as
 * plain strings.
 */
#include "platform/locations.h"

#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>

namespace vrix::platform {
namespace {
QString fromEnvOrSetting(const char* env, const char* key)
{
    const QString fromEnv = qEnvironmentVariable(env);
    // A variable that is set but empty counts as unset and falls through to the setting.
    if (!fromEnv.isEmpty())
        return fromEnv;
    return setting(QString::fromLatin1(key)).toString();
}

QMutex openFileMutex;
QString openFile;

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool hasLibrary(const QString& dir)
{
    // QDir takes an empty path as the working directory, so without the first test an unset folder
    // could match there.
    return !dir.isEmpty() && QFileInfo(QDir(dir).filePath(QStringLiteral("Library"))).isDir();
}
}  // namespace

QString projectsRoot()
{
    const QString configured = fromEnvOrSetting("VRIX_PROJECTS_ROOT", kProjectsRootKey);
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/Vrix/Projects"));
}

QString projectBaseName(const QString& folder)
{
    // Cleaning drops a trailing slash, after which fileName() would be empty.
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void setOpenedProjectFile(const QString& file)
{
    const QString clean = file.isEmpty() ? QString() : absoluteClean(file);
    const QMutexLocker lock(&openFileMutex);
    openFile = clean;
}

QString openedProjectFile()
{
    const QMutexLocker lock(&openFileMutex);
    return openFile;
}

QString projectFilePath(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    // The rule's name would be a second file beside the one the project was opened from.
    if (const QString open = openedProjectFile();
        !open.isEmpty() && !folder.isEmpty() && QFileInfo(open).path() == absoluteClean(clean))
        return open;
    // "/work/Rotor.v2" gives "rotor.vrix".
    const QString fileName = projectBaseName(clean).toLower() + QStringLiteral(".vrix");
    const QString rulePath = clean + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(rulePath))
        return rulePath;
    // On a case-sensitive file system a project made elsewhere may spell the name otherwise.
    QStringList candidates = QDir(clean).entryList(QDir::Files);
    // Sorted by code unit, so capitals come first: of "Rotor.vrix" and "ROTOR.vrix" the second is
    // taken, whatever order the folder lists them in.
    std::sort(candidates.begin(), candidates.end());
    for (const QString& candidate : candidates)
        if (candidate.compare(fileName, Qt::CaseInsensitive) == 0)
            return clean + QLatin1Char('/') + candidate;
    return rulePath;
}

QString dataDir()
{
    const QString configured = fromEnvOrSetting("VRIX_DATA_DIR", kDataDirKey);
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    QStringList candidates;
    // applicationDirPath() needs the application object; before it exists only the source folder
    // is tried.
    if (QCoreApplication::instance()) {
        const QString bin = QCoreApplication::applicationDirPath();
        candidates << bin + QStringLiteral("/../share/vrix") << bin + QStringLiteral("/resources");
    }
    candidates << QStringLiteral(VRIX_SOURCE_RESOURCE_DIR);
    for (const QString& c : candidates)
        if (hasLibrary(c))
            return QDir::cleanPath(c);
    // No candidate holds a Library folder: the source folder is returned unchecked, so the result
    // may not exist.
    return QDir::cleanPath(candidates.last());
}

QString helpDir()
{
    return dataDir() + QStringLiteral("/Library/Help");
}

QString materialsFile()
{
    return dataDir() + QStringLiteral("/Library/materials.json");
}

QString userMaterialsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Vrix/Library/materials.json");
}

}  // namespace vrix::platform
