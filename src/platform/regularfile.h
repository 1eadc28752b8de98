#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vrix::platform {

// Guarded reading of a file that may be anything a user can put under its name: a link to a
// device, a named pipe, a folder, a file larger than memory. A file is read only when it is a
// regular file of at most a given size, and that is checked on the opened file before a byte
// is read: opening never blocks and reading never runs past the size.

// Reads the whole file. False, with the reason in `error` (naming the file), when the file
// cannot be opened, is no regular file, or holds more than `maxBytes`.
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes,
                     QString* error = nullptr);
// Opens the file for reading on the same conditions, for readers that take it piece by piece;
// they read no more than the size it had when it was opened (`file.size()` then).
bool openRegularFile(const QString& path, qint64 maxBytes, QFile& file, QString* error = nullptr);

}  // namespace vrix::platform
