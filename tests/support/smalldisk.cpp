/*
 * Mounts a 64 MB tmpfs on a folder and later remounts it with a smaller limit, so that a test can
 * run out of space.
 */
#include "support/smalldisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace vrix::test {

SmallDisk::SmallDisk(const QString& folder) : path_(QFile::encodeName(folder))
{
    QDir().mkpath(folder);
    mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", 0, "size=64m") == 0;
    if (!mounted_)
        error = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    if (mounted_)
        ::umount2(path_.constData(), MNT_DETACH);
}

bool SmallDisk::shrinkTo(qint64 spare)
{
    struct statvfs s {};
    if (::statvfs(path_.constData(), &s) != 0)
        return false;
    // Blocks are counted in units of f_frsize: 10 used blocks of 4096 bytes with 1000 spare give
    // size=41960.
    const qint64 used = qint64(s.f_blocks - s.f_bfree) * qint64(s.f_frsize);
    const QByteArray size = "size=" + QByteArray::number(used + spare);
    return ::mount("tmpfs", path_.constData(), "tmpfs", MS_REMOUNT, size.constData()) == 0;
}

}  // namespace vrix::test
