/*
 * Puts a wait for background writes in front of the platform's checked file readers, and turns two
 * megabyte settings into byte limits. The two readers wait without naming a path, while the
 * identity query names its own and asks the file system directly.
 */
#include "project/fileread.h"

#include "platform/backgroundwrites.h"
#include "platform/regularfile.h"
#include "platform/settings.h"

#include <sys/stat.h>

namespace {
qint64 limitFromSetting(const char* key, double fallbackMegabytes)
{
    bool ok = false;
    const double megabytes =
        vrix::platform::setting(QLatin1String(key), fallbackMegabytes).toDouble(&ok);
    // Text that is no number, or a negative one, gives way to the fallback; 0 is kept and means a
    // limit of 0 bytes. 256 becomes 268435456.
    const double chosen = ok && megabytes >= 0.0 ? megabytes : fallbackMegabytes;
    return qRound64(chosen * 1024.0 * 1024.0);
}
}  // namespace

qint64 projectFileLimit()
{
    return limitFromSetting(vrix::platform::kProjectFileLimitKey, 256.0);
}

qint64 dataFileLimit()
{
    return limitFromSetting(vrix::platform::kDataFileLimitKey, 2048.0);
}

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* error)
{
    vrix::platform::waitForBackgroundWrites();
    return vrix::platform::readRegularFile(path, maxBytes, bytes, error);
}

bool openRegularFile(const QString& path, qint64 maxBytes, QFile& file, QString* error)
{
    vrix::platform::waitForBackgroundWrites();
    return vrix::platform::openRegularFile(path, maxBytes, file, error);
}

std::optional<FileIdentity> regularFileIdentity(const QString& path)
{
    vrix::platform::waitForBackgroundWritesTo(path);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto nanoseconds = [](const timespec& t) {
        // 2 s and 5 ns become 2000000005.
        return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_nsec);
    };
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                        nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}
