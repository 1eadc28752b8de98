/*
 * Keeps the temporary home and the early hook for the whole process, finds installed sample
 * folders and takes snapshots of a folder's contents.
 */
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace vrix::test {
namespace {
// A local static is built on first use, so a setter called while another file's globals are being
// initialised already finds its slot ready.
QString& homeSlot()
{
    static QString home;
    return home;
}
BeforeApplication& hookSlot()
{
    static BeforeApplication hook = nullptr;
    return hook;
}
QString existingDir(const char* path)
{
    const QString p = QString::fromLatin1(path);
    return QFileInfo(p).isDir() ? p : QString();
}
}  // namespace

// The header leaves this setter out; testmain.cpp repeats the declaration, so both must change
// together.
void setTempHome(const QString& home);
void setTempHome(const QString& home)
{
    homeSlot() = home;
}

QString tempHome()
{
    return homeSlot();
}

QString occtDataDir()
{
    return existingDir("/usr/share/opencascade/data");
}

QString openfoamExamplesDir()
{
    return existingDir("/usr/share/doc/openfoam-examples/examples");
}

QMap<QString, QByteArray> folderFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened still gets an entry, with empty bytes.
        files.insert(QDir(folder).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

void setBeforeApplication(BeforeApplication hook)
{
    hookSlot() = hook;
}

BeforeApplication beforeApplication()
{
    return hookSlot();
}

}  // namespace vrix::test
