#include "platform/openfoam.h"

#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vrix::platform {
namespace {
QString pick(const char* env, const char* key, const QString& fallback)
{
    const QString fromEnv = qEnvironmentVariable(env);
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString fromSetting = setting(QString::fromLatin1(key)).toString();
    if (!fromSetting.isEmpty())
        return QDir::cleanPath(fromSetting);
    return fallback;
}

QString prependPath(const QString& dir, const QString& current)
{
    if (current.isEmpty())
        return dir;
    const QStringList parts = current.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.contains(dir))
        return current;
    return dir + QLatin1Char(':') + current;
}
}  // namespace

bool OpenFoamInstall::isValid() const
{
    return QFileInfo(etcDir).isDir() && QFileInfo(binDir).isDir();
}

namespace {
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}
}  // namespace

const QStringList& fluxReconstructingSolvers()
{
    static const QStringList names{
        QStringLiteral("buoyantBoussinesqSimpleFoam"), QStringLiteral("buoyantBoussinesqPimpleFoam"),
        QStringLiteral("chtMultiRegionSimpleFoam"), QStringLiteral("chtMultiRegionFoam"),
        QStringLiteral("interFoam")};
    return names;
}

bool reconstructsVelocityFromFluxes(const QString& tool)
{
    return fluxReconstructingSolvers().contains(tool);
}

bool OpenFoamInstall::isRebuilt(const QString& tool) const
{
    return !solversDir.isEmpty() && reconstructsVelocityFromFluxes(tool) &&
           isExecutableFile(QDir(solversDir).filePath(tool));
}

QString OpenFoamInstall::pluginLibrary(const QString& name) const
{
    return QDir(libDir).filePath(name + QStringLiteral(".so"));
}

QString OpenFoamInstall::executable(const QString& tool) const
{
    return isRebuilt(tool) ? QDir(solversDir).filePath(tool) : QDir(binDir).filePath(tool);
}

bool OpenFoamInstall::hasExecutable(const QString& tool) const
{
    return isExecutableFile(executable(tool));
}

QProcessEnvironment OpenFoamInstall::environment(const QProcessEnvironment& base) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("WM_PROJECT_DIR"), projectDir);
    env.insert(QStringLiteral("FOAM_ETC"), etcDir);
    env.insert(QStringLiteral("PATH"), prependPath(binDir, env.value(QStringLiteral("PATH"))));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"),
               prependPath(libDir, env.value(QStringLiteral("LD_LIBRARY_PATH"))));
    // The solvers free and take back large blocks every iteration; with glibc's defaults each
    // round trip goes to the kernel (brk), which costs more time than the arithmetic. Whatever
    // the user set for the allocator is left as it is.
    if (!env.contains(QStringLiteral("GLIBC_TUNABLES")))
        env.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(kFoamMallocTunables));
    return env;
}

OpenFoamInstall openFoamInstall()
{
    OpenFoamInstall install;
    install.projectDir =
        pick("VRIX_OPENFOAM_DIR", kOpenFoamDirKey, QStringLiteral("/usr/share/openfoam"));
    QString detectedBin = QStringLiteral("/usr/bin");
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("blockMesh"));
    if (!onPath.isEmpty())
        detectedBin = QFileInfo(onPath).absolutePath();
    install.binDir = pick("VRIX_OPENFOAM_BIN", kOpenFoamBinKey, detectedBin);
    install.etcDir = install.projectDir + QStringLiteral("/etc");
    // The rebuilt solvers are linked against Debian's package: they serve its tools in /usr/bin,
    // not another installation a setting or PATH points at, unless their folder is named too.
    install.solversDir =
        pick("VRIX_OPENFOAM_SOLVERS", kOpenFoamSolversKey,
             install.binDir == QLatin1String("/usr/bin") ? QString::fromLatin1(kDefaultRebuiltSolversDir)
                                                         : QString());
    // The plug-in libraries are built with the solvers, against the same package, into the
    // solvers' folder "lib". OpenFOAM's own libraries are where the loader finds them anyway.
    install.libDir =
        pick("VRIX_OPENFOAM_LIB", kOpenFoamLibKey,
             install.solversDir.isEmpty() ? QStringLiteral("/usr/lib")
                                          : install.solversDir + QStringLiteral("/lib"));
    return install;
}

}  // namespace vrix::platform
