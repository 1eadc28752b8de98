/*
 * Finds the STEP shared library at run time and hands out its two entry points. stepModule() is
 * the way in: its first call runs load(), which tries the candidate paths in order until one
 * yields both functions. The outcome, good or bad, stays in one static object that later calls
 * read.
 */
#include "geometry/model/stepmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <mutex>

namespace vrix::geometry {
namespace {

const char* const kModuleName = "vrix_stepio.so";

// Beside an installed program ("<prefix>/bin" and "<prefix>/lib/vrix"), then where this build
// put it.
QStringList candidates()
{
    QStringList paths;
    // Resolves the link to the real executable, so a program started through a symbolic link still
    // looks beside its own installation.
    const QString bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (!bin.isEmpty())
        paths << QDir(bin).filePath(QStringLiteral("../lib/vrix/") + QLatin1String(kModuleName));
    paths << QStringLiteral(VRIX_STEPIO_BUILT);
    return paths;
}

struct Loaded {
    StepModule module;
    QString error;
};

Loaded load()
{
    Loaded loaded;
    QStringList failures;
    for (const QString& path : candidates()) {
        if (!QFileInfo::exists(path))
            continue;
        // RTLD_NOW makes unresolved symbols fail here, where the next path can still be tried, and
        // not at the first STEP call.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failures << QString::fromLocal8Bit(dlerror());
            continue;
        }
        loaded.module.read = reinterpret_cast<decltype(&vrixStepRead)>(dlsym(handle, "vrixStepRead"));
        loaded.module.write =
            reinterpret_cast<decltype(&vrixStepWrite)>(dlsym(handle, "vrixStepWrite"));
        if (loaded.module.read && loaded.module.write)
            return loaded;
        failures << QStringLiteral("%1 lacks the STEP entry points").arg(path);
        // Drops a half-filled pair, since stepModule() takes a non-null read as success.
        loaded.module = StepModule();
    }
    loaded.error = failures.isEmpty()
                       ? QStringLiteral("%1 was not found").arg(QLatin1String(kModuleName))
                       : failures.join(QLatin1Char('\n'));
    return loaded;
}

}  // namespace

const StepModule* stepModule(QString* error)
{
    static std::once_flag once;
    static Loaded loaded;
    // Concurrent first callers wait for one load; a failure is kept as well and not retried.
    std::call_once(once, [] { loaded = load(); });
    if (loaded.module.read)
        return &loaded.module;
    if (error)
        *error = loaded.error;
    return nullptr;
}

}  // namespace vrix::geometry
