#include "platform/atomicfile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace vrix::platform {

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
    const PieceWriter write = [&file](QByteArrayView piece) {
        return file.write(piece.data(), piece.size()) == piece.size();
    };
    if (!produce(write)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(WriteFailure::Commit, reason);
    }
    if (!file.commit())
        return failed(WriteFailure::Commit, file.errorString());
    return true;
}

}  // namespace vrix::platform
