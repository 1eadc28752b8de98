#include "platform/regularfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrix::platform {
namespace {
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'g', 3);
}

// Opens without blocking (a named pipe without a writer would otherwise wait for ever) and
// checks the opened file itself, so nothing can be swapped in between the check and the read.
// Returns the descriptor, back in blocking mode, and the size; -1 after setting the error.
int openChecked(const QString& path, qint64 maxBytes, qint64& size, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        setError(error,
                 QStringLiteral("%1 could not be opened: %2.").arg(path, systemError(errno)));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        setError(error, QStringLiteral("%1 could not be read: %2.").arg(path, systemError(code)));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("%1 is not a regular file.").arg(path));
        return -1;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        setError(
            error,
            QStringLiteral("%1 is larger than the limit of %2 MB.").arg(path, megabytes(maxBytes)));
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = qint64(st.st_size);
    return fd;
}
}  // namespace

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* error)
{
    qint64 size = 0;
    const int fd = openChecked(path, maxBytes, size, error);
    if (fd < 0)
        return false;
    // The size read is what the file held when it was opened; one byte more tells that it has
    // grown past the limit since.
    QByteArray content;
    content.resize(qsizetype(std::min(size, maxBytes) + 1));
    qint64 filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled > maxBytes) {
                ::close(fd);
                setError(error, QStringLiteral("%1 is larger than the limit of %2 MB.")
                                    .arg(path, megabytes(maxBytes)));
                return false;
            }
            content.resize(qsizetype(std::min(maxBytes + 1, 2 * filled + 4096)));
        }
        const ssize_t got = ::read(fd, content.data() + filled, size_t(content.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            setError(error,
                     QStringLiteral("%1 could not be read: %2.").arg(path, systemError(code)));
            return false;
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    content.resize(qsizetype(filled));
    bytes = std::move(content);
    return true;
}

bool openRegularFile(const QString& path, qint64 maxBytes, QFile& file, QString* error)
{
    qint64 size = 0;
    const int fd = openChecked(path, maxBytes, size, error);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error,
                 QStringLiteral("%1 could not be opened: %2.").arg(path, file.errorString()));
        return false;
    }
    return true;
}

}  // namespace vrix::platform
