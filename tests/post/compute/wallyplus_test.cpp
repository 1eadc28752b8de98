/*
 * Checks when updateWallYPlus starts a solver process, judging by the files it leaves: a log shows
 * that a process ran, and a yPlus file in the time folder shows its result. The tests that run it
 * work on small cases made in temporary folders and are skipped where OpenFOAM is not installed,
 * while the time folder lookup needs only empty folders. The fixture makes a new turbulent case
 * for each test, so a test may age, delete or overwrite its files freely.
 */
#include "post/compute/wallyplus.h"
#include "platform/openfoam.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using vrix::platform::openFoamInstall;

// Qt sets a file time only on an open file. ReadWrite keeps the content, where WriteOnly would
// empty it.
bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

TEST(FindTimeFolder, ByNameOrByValue)
{
    QTemporaryDir dir;
    for (const char* folder : {"0", "0.100000", "2", "constant"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
    // The answer is the folder's name as it stands on disk, not the text asked for: 0.1 finds
    // 0.100000 by value.
    EXPECT_EQ(findTimeFolder(dir.path(), " 0.1 "), "0.100000");
    EXPECT_EQ(findTimeFolder(dir.path(), "2"), "2");
    // The match by value allows for rounding, here a difference of 1e-13; a time without a folder,
    // or text that is no number, gives an empty string.
    EXPECT_EQ(findTimeFolder(dir.path(), "2.0000000000001"), "2");
    EXPECT_EQ(findTimeFolder(dir.path(), "0.3"), "");
    EXPECT_EQ(findTimeFolder(dir.path(), "abc"), "");
}

TEST(WallYPlus, LaminarCaseStartsNoProcess)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(vrix::test::makeLaminarCase(dir.path()));
    // The old text shows that a successful call also clears the error.
    QString error = "old";
    EXPECT_TRUE(updateWallYPlus(dir.path(), "3", openFoamInstall(), &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/log.vrixYPlus"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/3/yPlus"));
}

// A fresh turbulent case solved to time 3, without y+ yet.
class TurbulentCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vrix::test::openFoamAvailable())
            GTEST_SKIP() << "OpenFOAM is not installed";
        ASSERT_TRUE(vrix::test::makeKEpsilonCase(c));
    }
    // Must stay above c, which is initialised from it; members are set up in order of declaration.
    QTemporaryDir dir;
    const QString c = dir.path();
    QString error;
};

TEST_F(TurbulentCase, RunsOnceAndAgainWhenAnInputIsNewer)
{
    ASSERT_TRUE(updateWallYPlus(c, "3", openFoamInstall(), &error)) << error.toStdString();
    ASSERT_TRUE(QFileInfo(c + "/3/yPlus").size() > 0);
    ASSERT_TRUE(QFileInfo::exists(c + "/log.vrixYPlus"));
    // The temporary post-processing dictionaries in system must be gone after the run.
    EXPECT_TRUE(QDir(c + "/system").entryList({"vrixYPlusPost-*"}).isEmpty());

    // Up to date: no run, so no new log, also when fields derived after the solve are newer.
    ASSERT_TRUE(QFile::remove(c + "/log.vrixYPlus"));
    for (const char* derived : {"proudmanAcousticPower:P_A", "vrixGradT"}) {
        QFile file(c + "/3/" + derived);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // The files are dated a minute after yPlus, so a check that took every file in the time
        // folder as an input would run the solver again.
        ASSERT_TRUE(setModified(c + "/3/" + derived,
                                QFileInfo(c + "/3/yPlus").lastModified().addSecs(60)));
    }
    ASSERT_TRUE(updateWallYPlus(c, "3", openFoamInstall(), &error));
    EXPECT_FALSE(QFileInfo::exists(c + "/log.vrixYPlus"));

    // A newer fvSchemes makes it stale.
    ASSERT_TRUE(setModified(c + "/3/yPlus",
                            QFileInfo(c + "/system/fvSchemes").lastModified().addSecs(-10)));
    // yPlus is now ten seconds older than fvSchemes, so this call must run the solver and write
    // both the log and a newer yPlus.
    ASSERT_TRUE(updateWallYPlus(c, "3", openFoamInstall(), &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(c + "/log.vrixYPlus"));
    EXPECT_GE(QFileInfo(c + "/3/yPlus").lastModified(),
              QFileInfo(c + "/system/fvSchemes").lastModified());
}

TEST(WallYPlus, ConjugateCaseRunsTheTurbulentRegionOnly)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString c = dir.path();
    ASSERT_TRUE(vrix::test::makeConjugateCase(c));
    EXPECT_EQ(turbulentRegions(c), QStringList{"fluid"});
    QString error;
    ASSERT_TRUE(updateWallYPlus(c, "1", openFoamInstall(), &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(c + "/1/fluid/yPlus"));
    EXPECT_FALSE(QFileInfo::exists(c + "/1/water/yPlus"));
    QFile log(c + "/log.vrixYPlus_fluid");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("rhoSimpleFoam")) << text.left(400).toStdString();
    // Each region that runs has its own log, named with the region as suffix; no other log may
    // appear, neither for water nor one without a suffix.
    EXPECT_EQ(QDir(c).entryList({"log.vrixYPlus*"}), QStringList{"log.vrixYPlus_fluid"});
}

TEST_F(TurbulentCase, FailuresGiveTheirTexts)
{
    EXPECT_FALSE(updateWallYPlus(c, "0.5", openFoamInstall(), &error));
    EXPECT_EQ(error, "The selected time has no solved velocity field for y⁺.");

    QTemporaryDir emptyBin;
    // Points the solver lookup at an empty folder. The variable is unset again before the checks,
    // so nothing later in this process sees it.
    qputenv("VRIX_OPENFOAM_BIN", emptyBin.path().toUtf8());
    const bool ran = updateWallYPlus(c, "3", openFoamInstall(), &error);
    qunsetenv("VRIX_OPENFOAM_BIN");
    EXPECT_FALSE(ran);
    EXPECT_EQ(error, "The OpenFOAM solver needed to calculate y⁺ is unavailable.");

    // The only application entry is in a comment, so it must not be read as the solver's name.
    ASSERT_TRUE(vrix::test::writeCaseFile(c + "/system/controlDict",
                                          vrix::test::foamDictionary("controlDict",
                                                                     "// application simpleFoam;\n")));
    EXPECT_FALSE(updateWallYPlus(c, "3", openFoamInstall(), &error));
    EXPECT_EQ(error, "Cannot determine the solver for y⁺.");
}

}  // namespace
