// Shared main of every test executable: a private temporary home, the application object and
// GoogleTest.
#include "platform/system.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace vrix::test {
void setTempHome(const QString& home);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing needs no application, so no display (InitGoogleTest has taken the flag out of
    // argv by now).
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vrix-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("VRIX_PROJECTS_ROOT", root + "/Vrix/Projects");
    QDir().mkpath(home.path() + QStringLiteral("/Vrix/Projects"));
    vrix::test::setTempHome(home.path());

    if (auto hook = vrix::test::beforeApplication())
        hook();
    QApplication app(argc, argv);
    vrix::platform::useCNumericLocale();
    return RUN_ALL_TESTS();
}
