#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>

namespace vrix::test {
namespace {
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

void setBeforeApplication(BeforeApplication hook)
{
    hookSlot() = hook;
}

BeforeApplication beforeApplication()
{
    return hookSlot();
}

}  // namespace vrix::test
