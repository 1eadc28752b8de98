/*
 * Loads small generated OpenFOAM cases into Post and checks the grid, the derived fields, the
 * saved times, the log lines and the signals. SteadyLoad and TransientLoad each build one case for
 * their whole suite and share it on disk, while the Post is new in every test. Tests that change a
 * case for good make their own in a temporary folder. Where a case must be generated, the test is
 * skipped if OpenFOAM is not installed.
 */
#include "post/model/post.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkUnstructuredGrid.h>

#include <memory>

namespace {

using vrix::test::LogCapture;
using vrix::test::ScopedPrompt;

// Matches part of a line, whereas log.lines.contains elsewhere needs the entire line. It serves
// messages whose remaining text is not fixed.
bool anyLine(const QStringList& lines, const QString& part)
{
    for (const QString& line : lines)
        if (line.contains(part))
            return true;
    return false;
}

// Reads one component of cell 0. A null grid or a missing array gives -1.0, which differs from the
// velocities and pressures of 1 to 3 that the transient tests expect.
double firstCellValue(vtkUnstructuredGrid* grid, const char* name, int component = 0)
{
    vtkDataArray* array = grid ? grid->GetCellData()->GetArray(name) : nullptr;
    return array ? array->GetComponent(0, component) : -1.0;
}

// One project per suite: <project>/Solution holds the case the suite's maker writes.
class ResultProject {
public:
    // Failure is kept in ok because a constructor cannot use fatal assertions; the fixtures assert
    // it in SetUp. The Result folder is made first, which also creates the project folder the
    // maker writes into, and a failure there skips the maker.
    explicit ResultProject(bool (*make)(const QString&))
    {
        project = dir.path() + "/Demo";
        ok = QDir().mkpath(project + "/Result") && make(project + "/Solution");
    }
    QString solution() const { return project + "/Solution"; }

    // The folder is deleted with this object, so the case exists only as long as the ResultProject
    // does.
    QTemporaryDir dir;
    QString project;
    bool ok = false;
};

TEST(PostLoad, MissingCaseFileReportsAndKeepsNothingNew)
{
    QTemporaryDir dir;
    LogCapture log;
    ScopedPrompt prompt;
    Post post;
    QSignalSpy transient(&post, &Post::transientResultChanged);
    QSignalSpy grid(&post, &Post::volumeGridToPostWin);
    post.loadResults(dir.path());
    const QString path = QDir(dir.path()).filePath("case.foam");
    EXPECT_TRUE(log.lines.contains("[❌ Error][ERR047] case.foam not found in Post: " + path))
        << log.lines.join('\n').toStdString();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "❌ Mesh is not available");
    EXPECT_EQ(prompt->messages[0].text, "case.foam not found.\nPlease check the case folder.");
    // The transient state is still announced once although the load fails, but no grid is sent.
    EXPECT_EQ(transient.size(), 1);
    EXPECT_EQ(grid.size(), 0);
}

// The shared pointer has two failure states that must stay apart: null means OpenFOAM is absent
// and the test is skipped, while a case whose ok is false could not be written and the test fails.
class SteadyLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (vrix::test::openFoamAvailable())
            laminar = std::make_unique<ResultProject>(vrix::test::makeLaminarCase);
    }
    // Releasing the project here deletes its temporary folder as soon as the suite ends instead of
    // at program exit.
    static void TearDownTestSuite() { laminar.reset(); }
    void SetUp() override
    {
        // The skip returns from SetUp, so the null pointer is not dereferenced below and the test
        // body does not run.
        if (!laminar)
            GTEST_SKIP() << "OpenFOAM is not installed";
        ASSERT_TRUE(laminar->ok);
    }
    static std::unique_ptr<ResultProject> laminar;
};
std::unique_ptr<ResultProject> SteadyLoad::laminar;

TEST_F(SteadyLoad, LoadsTheLastTimeWithDerivedFieldsAndLogsIt)
{
    LogCapture log;
    ScopedPrompt prompt;
    Post post;
    post.setPath(laminar->project);
    QSignalSpy times(&post, &Post::resultTimesToMainWin);
    QSignalSpy names(&post, &Post::patchNamesToWin);
    int data = 0;
    QObject::connect(&post, &Post::postDataToWin,
                     [&data](QList<postPoint>, QList<postLine>, QList<postPlane>,
                             QList<postPatch>&) { ++data; });
    post.loadResults(laminar->solution());
    EXPECT_TRUE(prompt->messages.isEmpty());
    ASSERT_NE(post.volumeGrid(), nullptr);
    EXPECT_EQ(post.volumeGrid()->GetNumberOfCells(), 64);
    EXPECT_TRUE(log.lines.contains("[ℹ️ Info] Volume mesh loaded in Result, cells: 64 (last time = 3)"))
        << log.lines.join('\n').toStdString();
    EXPECT_TRUE(anyLine(log.lines, "Post block 'internalMesh' point arrays=["));
    EXPECT_FALSE(QFileInfo::exists(laminar->solution() + "/log.vrixYPlus"));  // laminar
    ASSERT_EQ(times.size(), 1);
    // Only times written by the solver count: the list holds the 3 alone, and not the start time
    // 0.
    EXPECT_EQ(times[0][0].toStringList(), QStringList{"3"});
    EXPECT_EQ(post.currentTime(), "3");
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0][0].toStringList(),
              (QStringList{"back", "front", "inlet", "outlet", "walls"}));
    EXPECT_EQ(data, 1);

    // Kinematic pressure times the default density, velocity components beside U.
    vtkUnstructuredGrid* grid = post.volumeGrid();
    // For a kinematic p of 2 the gauge pressure would be 2 × 1.225 = 2.45 Pa and the absolute one
    // 2.45 + 101325 = 101327.45 Pa. The second tolerance is wider because the numbers compared are
    // much larger.
    EXPECT_NEAR(firstCellValue(grid, "pGauge"), 1.225 * firstCellValue(grid, "p"), 1e-9);
    EXPECT_NEAR(firstCellValue(grid, "pAbs"), firstCellValue(grid, "pGauge") + 101325.0, 1e-6);
    EXPECT_DOUBLE_EQ(firstCellValue(grid, "Ux"), firstCellValue(grid, "U", 0));
    EXPECT_NE(grid->GetPointData()->GetArray("Umag"), nullptr);
}

TEST_F(SteadyLoad, PointsWithAVariableAreProbedAgainOnLoad)
{
    Post post;
    post.setPath(laminar->project);
    // The point is placed before any result is loaded; it gets its value once a variable is chosen
    // for it.
    post.setGeoPost(0.4, 0.2, 0.1, 1);
    post.loadResults(laminar->solution());
    post.onPostPointSelected("Ux", "Pnt1", false);
    const QString first = post.points()[0].value;
    // A zero would hide a probe that found nothing, so the first value must be a real one before
    // the reload is compared with it.
    EXPECT_NE(first.toDouble(), 0.0);
    // The spy starts after the variable was chosen, so the one value it sees comes from the second
    // load alone.
    QSignalSpy value(&post, &Post::setResultValue);
    post.loadResults(laminar->solution());
    ASSERT_EQ(value.size(), 1);
    EXPECT_EQ(value[0][0].toString(), first);
}

// Every test starts from its own Post showing 0.3, but the case folder is shared. A test that
// alters the folder has to restore it before it ends.
class TransientLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (vrix::test::openFoamAvailable())
            transient = std::make_unique<ResultProject>(vrix::test::makeTransientCase);
    }
    static void TearDownTestSuite() { transient.reset(); }
    void SetUp() override
    {
        if (!transient)
            GTEST_SKIP() << "OpenFOAM is not installed";
        ASSERT_TRUE(transient->ok);
        post.setPath(transient->project);
        post.loadResults(transient->solution());
        ASSERT_NE(post.volumeGrid(), nullptr);
    }
    static std::unique_ptr<ResultProject> transient;
    Post post;
};
std::unique_ptr<ResultProject> TransientLoad::transient;

TEST_F(TransientLoad, EveryTimeShowsItsOwnFields)
{
    EXPECT_EQ(post.savedTimes(), (QStringList{"0.1", "0.2", "0.3"}));
    EXPECT_EQ(post.currentTime(), "0.3");
    // The case is written so that U in x and p are ten times the time: 1, 2 and 3 at 0.1, 0.2 and
    // 0.3. A field left over from another time is therefore noticed.
    EXPECT_DOUBLE_EQ(firstCellValue(post.volumeGrid(), "U"), 3.0);
    QSignalSpy times(&post, &Post::resultTimesToMainWin);
    for (const auto& [text, shown, u] : {std::tuple{" 0.2 ", "0.2", 2.0},
                                        std::tuple{"0.1", "0.1", 1.0},
                                        std::tuple{"0.30000000000000004", "0.3", 3.0}}) {
        // Text is trimmed and matched as a number, not as a string: 0.30000000000000004, the
        // double nearest to 0.1 + 0.2, selects the folder 0.3. Each step moves to a time other
        // than the one shown, so the fields really have to be read again.
        post.setResultTime(text);
        EXPECT_EQ(post.currentTime(), shown);
        EXPECT_DOUBLE_EQ(firstCellValue(post.volumeGrid(), "U"), u) << text;
        EXPECT_DOUBLE_EQ(firstCellValue(post.volumeGrid(), "p"), u) << text;
    }
    EXPECT_EQ(times.size(), 3);
    EXPECT_EQ(times.last()[0].toStringList(), post.savedTimes());
}

TEST_F(TransientLoad, TextsThatNameNoSavedTimeDoNothing)
{
    QSignalSpy grid(&post, &Post::volumeGridToPostWin);
    // No nearest time is chosen: 0.25 lies between two saved times and selects neither. The start
    // time "0" is not among the saved ones.
    for (const char* text : {"abc", "0.25", "", "0"})
        post.setResultTime(text);
    EXPECT_EQ(grid.size(), 0);
    EXPECT_EQ(post.currentTime(), "0.3");
}

TEST_F(TransientLoad, RemovedTimeFolderIsReportedAndChangesNothing)
{
    LogCapture log;
    const QString folder = transient->solution() + "/0.2";
    // Renaming after the load leaves 0.2 in the list Post holds while the folder is gone.
    ASSERT_TRUE(QDir().rename(folder, folder + ".away"));
    QSignalSpy grid(&post, &Post::volumeGridToPostWin);
    post.setResultTime("0.2");
    EXPECT_TRUE(log.lines.contains("[⚠️ Warning] Saved result time 0.2 is no longer in the "
                                   "Solution folder."))
        << log.lines.join('\n').toStdString();
    EXPECT_EQ(grid.size(), 0);
    EXPECT_EQ(post.currentTime(), "0.3");
    EXPECT_DOUBLE_EQ(firstCellValue(post.volumeGrid(), "U"), 3.0);
    // The other tests of the suite need this folder. The checks above use EXPECT, so a failing one
    // still lets the test reach this line.
    ASSERT_TRUE(QDir().rename(folder + ".away", folder));
}

TEST(PostLoad, CaseWithoutSavedTimesShowsItsMesh)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString c = dir.path() + "/Solution";
    ASSERT_TRUE(vrix::test::makeKEpsilonCase(c));
    // Takes away the saved time, which leaves a case with a mesh but no results.
    ASSERT_TRUE(QDir(c + "/3").removeRecursively());
    LogCapture log;
    Post post;
    QSignalSpy times(&post, &Post::resultTimesToMainWin);
    post.loadResults(c);
    ASSERT_NE(post.volumeGrid(), nullptr);
    EXPECT_TRUE(log.lines.contains(
        "[ℹ️ Info] Volume mesh loaded in Result, cells: 64 (no time values)"))
        << log.lines.join('\n').toStdString();
    ASSERT_EQ(times.size(), 1);
    // The times are still sent, with an empty list and an empty current time, so a window can drop
    // what it showed before.
    EXPECT_TRUE(times[0][0].toStringList().isEmpty());
    EXPECT_TRUE(times[0][1].toString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(c + "/log.vrixYPlus"));  // turbulent, but nothing to run on
}

TEST(PostLoad, TurbulentCaseGetsWallYPlus)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString c = dir.path() + "/Solution";
    ASSERT_TRUE(vrix::test::makeKEpsilonCase(c));
    Post post;
    post.loadResults(c);
    ASSERT_NE(post.boundarySet(), nullptr);
    // Loading itself writes the file into the folder of the last time, and the field must then
    // also arrive in the grid.
    EXPECT_TRUE(QFileInfo::exists(c + "/3/yPlus"));
    EXPECT_NE(post.volumeGrid()->GetCellData()->GetArray("yPlus"), nullptr);
}

TEST(PostLoad, ParallelTimesLeftInProcessorFoldersAreReported)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString c = dir.path() + "/Solution";
    ASSERT_TRUE(vrix::test::makeLaminarCase(c));
    // An empty processor folder with a time is enough for the warning. It is added to a case of
    // this test's own, since in a shared one it would remain for the tests that follow.
    ASSERT_TRUE(QDir().mkpath(c + "/processor0/5"));
    LogCapture log;
    Post post;
    post.loadResults(c);
    EXPECT_TRUE(log.lines.contains("[⚠️ Warning] Results of the parallel run are still in "
                                   "processor* folders; only reconstructed times are shown."));
}

}  // namespace

namespace {

TEST(PostLoad, SavedPatchPlotsGoToTheInterfaceSidesTheResultShows)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString c = dir.path() + "/Solution";
    ASSERT_TRUE(vrix::test::makeBaffleCase(c));
    Post post;
    post.loadResults(c);
    // The interface A appears in the result as two sides, A_1 and A_2.
    EXPECT_EQ(post.resultPatchNameList(),
              (QStringList{"A_1", "A_2", "back", "front", "inlet", "outlet", "walls"}));
    postPatch a;
    a.name = "A";
    a.contourVars = {"T"};
    postPatch master;
    master.name = "A_master";
    master.contourVars = {"p"};
    master.hasVector = true;
    postPatch gone;
    gone.name = "gone";
    // This has to follow loadResults, because the names are matched against the patches of the
    // loaded result. "A" goes to both sides and "A_master" to A_2 alone, where it joins the
    // existing entry: T from the first, then p and the vector plot. "gone" matches nothing and is
    // dropped.
    post.loadPostData({}, {}, {}, {a, master, gone});
    ASSERT_EQ(post.patches().size(), 2);
    EXPECT_EQ(post.patches()[0].name, "A_1");
    EXPECT_EQ(post.patches()[0].contourVars, QStringList{"T"});
    EXPECT_EQ(post.patches()[1].name, "A_2");
    EXPECT_EQ(post.patches()[1].contourVars, (QStringList{"T", "p"}));
    EXPECT_TRUE(post.patches()[1].hasVector);
}

}  // namespace
