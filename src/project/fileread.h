#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// Guarded reading of the files a project folder holds: the project file, bodies, and the
// solver's output. A project folder can hold anything (a link to a device, a named pipe, a file
// larger than memory), so these readers take the checks of platform/regularfile.h, and first
// wait for the background writes, so that nothing older than the last write asked for is read.

// Largest project file that is read, in bytes (setting "limits/projectFileMB", 256 MB).
qint64 projectFileLimit();
// Largest data file that is read (bodies, probe, average and residual files): setting
// "limits/dataFileMB", 2048 MB.
qint64 dataFileLimit();

// Reads the whole file. False, with the reason in `error`, when the file cannot be opened, is no
// regular file, or holds more than `maxBytes`.
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes,
                     QString* error = nullptr);
// Opens the file for reading on the same conditions, for readers that take it piece by piece;
// they read no more than the size it had when it was opened (`file.size()` then).
bool openRegularFile(const QString& path, qint64 maxBytes, QFile& file, QString* error = nullptr);

// One state of a regular file as the file system tells it, without reading it: device, inode,
// size and modification and change times. A file replaced, renamed over or written since has
// another identity; only a rewrite of the same size within one tick of the file system's clock,
// in place, would go unnoticed.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds
    qint64 changed = 0;   // nanoseconds
    bool operator==(const FileIdentity&) const = default;
};
// The identity of a regular file; nothing when it is missing or no regular file. Waits only for
// background writes to a file of that name.
std::optional<FileIdentity> regularFileIdentity(const QString& path);
