#include "platform/locations.h"

#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vrix::platform {
namespace {
QString fromEnvOrSetting(const char* env, const char* key)
{
    const QString fromEnv = qEnvironmentVariable(env);
    if (!fromEnv.isEmpty())
        return fromEnv;
    return setting(QString::fromLatin1(key)).toString();
}

bool hasLibrary(const QString& dir)
{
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

QString dataDir()
{
    const QString configured = fromEnvOrSetting("VRIX_DATA_DIR", kDataDirKey);
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString bin = QCoreApplication::applicationDirPath();
        candidates << bin + QStringLiteral("/../share/vrix") << bin + QStringLiteral("/resources");
    }
    candidates << QStringLiteral(VRIX_SOURCE_RESOURCE_DIR);
    for (const QString& c : candidates)
        if (hasLibrary(c))
            return QDir::cleanPath(c);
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
