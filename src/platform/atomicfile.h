#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace vrix::platform {

// The step at which an atomic write failed: Open when nothing was written (the target was
// refused or its temporary file could not be made), Commit when the content could not be
// written in full or put in the target's place.
enum class WriteFailure { None, Open, Commit };

// Writes the whole content to a temporary file beside the target and renames it over the
// target. On any failure the target is left exactly as it was and the reason is returned in
// `error` (when given) and the failed step in `failure` (when given). The parent folder must
// exist. Only a regular file, named directly or through a symbolic link, is replaced: anything
// else under the path is refused.
bool writeFileAtomically(const QString& path, const QByteArray& content, QString* error = nullptr,
                         WriteFailure* failure = nullptr);

// The same write with the content made while it is written: `produce` hands each piece in order
// to the writer it is given, which returns false once a piece could not be written; `produce`
// then stops and returns false, and the target is left as it was.
using PieceWriter = std::function<bool(QByteArrayView)>;
bool writeFileAtomically(const QString& path,
                         const std::function<bool(const PieceWriter&)>& produce,
                         QString* error = nullptr, WriteFailure* failure = nullptr);

// How many atomic writes of this process have failed because their file system had no room
// left. A caller that notes the count before a chain of writes and compares it after a failure
// tells a full disk from other causes without every writer in between handing the reason up.
quint64 fullDiskWriteFailures();

}  // namespace vrix::platform
