#include "platform/atomicfile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <atomic>

namespace vrix::platform {

namespace {
std::atomic<quint64> fullDiskFailures{0};

// Writes the piece whole. A write that runs out of room part way comes back short without an
// error; the rest is written again, and that write fails with the system's reason (no space
// left on device, file too large), which the file then reports instead of "Unknown error".
bool writeWhole(QSaveFile& file, QByteArrayView piece)
{
    qsizetype done = 0;
    while (done < piece.size()) {
        const qint64 written = file.write(piece.data() + done, piece.size() - done);
        if (written <= 0)
            return false;
        done += qsizetype(written);
    }
    return true;
}
}  // namespace

quint64 fullDiskWriteFailures()
{
    return fullDiskFailures.load();
}

bool writeFileAtomically(const QString& path, const QByteArray& content, QString* error,
                         WriteFailure* failure)
{
    return writeFileAtomically(
        path, [&content](const PieceWriter& write) { return write(content); }, error, failure);
}

bool writeFileAtomically(const QString& path,
                         const std::function<bool(const PieceWriter&)>& produce, QString* error,
                         WriteFailure* failure)
{
    const auto failed = [&](WriteFailure step, const QString& reason) {
        if (error)
            *error = reason;
        if (failure)
            *failure = step;
        return false;
    };
    if (failure)
        *failure = WriteFailure::None;
    // The save file follows a symbolic link and renames its new file over whatever the link
    // names, a device or a pipe included, and creates the target of a dangling link. Only a
    // regular file, named directly or through a link, is ever replaced.
    const QFileInfo existing(path);
    if ((existing.exists() || existing.isSymLink()) && !existing.isFile())
        return failed(WriteFailure::Open, QStringLiteral("%1 is not a regular file.").arg(path));
    QSaveFile file(path);
    // Unbuffered, so a short write (full disk, size limit) shows in write()'s result: a buffered
    // save file flushes on commit and can report success for a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(WriteFailure::Open, file.errorString());
    const PieceWriter write = [&file](QByteArrayView piece) { return writeWhole(file, piece); };
    if (!produce(write)) {
        const QString reason = file.errorString();
        // Qt reports a full file system (ENOSPC) as a resource error.
        if (file.error() == QFileDevice::ResourceError)
            ++fullDiskFailures;
        file.cancelWriting();
        return failed(WriteFailure::Commit, reason);
    }
    if (!file.commit())
        return failed(WriteFailure::Commit, file.errorString());
    return true;
}

}  // namespace vrix::platform
