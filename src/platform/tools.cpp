#include "platform/tools.h"

#include "platform/settings.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace vrix::platform {

QString mpiLauncher()
{
    return QStandardPaths::findExecutable(QStringLiteral("mpirun"));
}

QString ffmpegExecutable()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString ffplayExecutable()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffplay"));
}

QString maintenanceTool()
{
    const QString configured = setting(QString::fromLatin1(kMaintenanceToolKey)).toString();
    if (configured.isEmpty())
        return {};
    const QFileInfo info(configured);
    if (info.isFile() && info.isExecutable())
        return info.absoluteFilePath();
    return QStandardPaths::findExecutable(configured);
}

QStringList mpiLauncherOptions()
{
    QStringList options;
    if (::geteuid() == 0)
        options << QStringLiteral("--allow-run-as-root");
    options << QStringLiteral("--oversubscribe");
    // Every rank loads the plug-in libraries a case names from the library folder that
    // OpenFoamInstall::environment puts first on the launcher's library path.
    options << QStringLiteral("-x") << QStringLiteral("LD_LIBRARY_PATH");
    return options;
}

}  // namespace vrix::platform
