#pragma once

#include <QByteArray>
#include <QString>

#include <QtGlobal>

namespace vrix::test {

// A tmpfs of its own, mounted on a fresh folder while the object lives, to fill up as a real
// disk does. Mounting needs root and a system that lets the process mount (a container may
// not); `error` says why not, and a test then skips.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Shrinks the disk to what it holds now and `spare` bytes more.
    bool shrinkTo(qint64 spare);

    QString error;

private:
    QByteArray path_;
    bool mounted_ = false;
};

}  // namespace vrix::test
