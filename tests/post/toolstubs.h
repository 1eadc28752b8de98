#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vrix::test {

// Puts a folder in front of PATH, or in its place, while it lives: stub programs there stand
// in for the real ones, or nothing is found at all.
class PathGuard {
public:
    PathGuard(const QString& folder, bool only) : saved_(qgetenv("PATH"))
    {
        qputenv("PATH", only ? folder.toUtf8() : folder.toUtf8() + ':' + saved_);
    }
    ~PathGuard() { qputenv("PATH", saved_); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

private:
    QByteArray saved_;
};

// Writes a shell script (its first line is given) that the owner may run.
inline bool writeScript(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

}  // namespace vrix::test
