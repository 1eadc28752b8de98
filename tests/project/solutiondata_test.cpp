/*
 * Checks that projectManager::reloadSolutionData rebuilds monitor and residual series from the
 * files a solver run leaves on disk, and that the helpers around it order time folders and read
 * the net mass flow. A typical test writes small solver files into a scratch project, lists
 * monitors in a projectContents and reloads it. The result lands in c.solutionData, where namesOf
 * shows which series exist and pointsOf fetches one by name. A probe point finds its column by its
 * position in monitoringPoints, so the order of that list is part of the input.
 */
#include "projecttest.h"

#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "support/logcapture.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vrix::test;

namespace {
// Returns the points of the first series with this name. A missing series records a failure
// without stopping the test, so the later checks still run.
QList<QPointF> pointsOf(const QList<solProbeSeries>& series, const QString& name)
{
    for (const solProbeSeries& s : series)
        if (s.name == name)
            return s.points;
    ADD_FAILURE() << "no series " << name.toStdString();
    return {};
}

QStringList namesOf(const QList<solProbeSeries>& series)
{
    QStringList names;
    for (const solProbeSeries& s : series)
        names << s.name;
    return names;
}

// Simulation type 1 is the default for these tests; the two-region test overrides it with 2, which
// changes where the probe files are looked up.
projectContents contentsFor(const QString& folder)
{
    projectContents c;
    c.folder = folder;
    c.simulationType = 1;
    return c;
}
}  // namespace

TEST(TimeFolderOrder, NumbersByValueThenOtherNamesByText)
{
    QStringList names{"10", "b", "0.5", "2",   "nan",        "1e-05",
                      "A",  "0", "1",   "1.0", "processor0", "-1"};
    std::sort(names.begin(), names.end(), timeFolderLess);
    // Numbers come first by value, so 1e-05 sits between 0 and 0.5. "1" and "1.0" have the same
    // value yet a fixed order, which std::sort would not guarantee without a tie-break. "nan"
    // sorts among the names, although QString can parse it as a double.
    EXPECT_EQ(names, (QStringList{"-1", "0", "1e-05", "0.5", "1", "1.0", "2", "10", "A", "b", "nan",
                                  "processor0"}));

    // A strict weak order: irreflexive, asymmetric and transitive over every triple.
    for (const QString& a : names) {
        EXPECT_FALSE(timeFolderLess(a, a));
        for (const QString& b : names) {
            if (timeFolderLess(a, b)) {
                EXPECT_FALSE(timeFolderLess(b, a));
            }
            for (const QString& c : names) {
                if (timeFolderLess(a, b) && timeFolderLess(b, c)) {
                    EXPECT_TRUE(timeFolderLess(a, c));
                }
            }
        }
    }
    // The fixed seed makes a failing shuffle repeatable. Whatever the starting order, the smallest
    // number and the last name must end up at the two ends.
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        std::shuffle(names.begin(), names.end(), random);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), timeFolderLess);
        EXPECT_EQ(sorted.first(), "-1");
        EXPECT_EQ(sorted.last(), "processor0");
    }
}

TEST_F(ProjectTest, TimeFoldersListOnlySubfolders)
{
    const QString folder = scratch("TF");
    for (const char* t : {"0.5", "1", "10", "2"})
        QDir().mkpath(folder + "/" + t);
    // A plain file with a numeric name must not be taken for a time folder. In the result 10
    // follows 2, where a text sort would put it first but for 0.5 and 1.
    writeBytes(folder + "/3", "a file");
    EXPECT_EQ(projectManager::timeFolders(folder), (QStringList{"0.5", "1", "2", "10"}));
    EXPECT_EQ(projectManager::timeFolders(folder + "/missing"), QStringList());
}

TEST_F(ProjectTest, ProbeMonitorsAreRebuiltFromEveryTimeFolder)
{
    const QString folder = scratch("Probe.Case");
    const QString probes = folder + "/Solution/postProcessing/myProbes";
    // Pnt1 reads column 0, where (1 2 2) gives sqrt(1 + 4 + 4) = 3. The other rows add no point:
    // (bad) is no vector, 1e300 is dropped although a double can hold it, and x is no time.
    writeBytes(probes + "/0/U", "# Probe 0 (0 0 0)\n# Time\n0.1 (1 2 2) (0 0 9)\n"
                                "0.2 (bad)\n0.3 (1e300 0 0) (1 1 1)\nx (1 1 1)\n");
    // Pnt3 is third in the list and so reads column 2: 103 at 0.1. The row at 0.2 is too short
    // here, but the 0.2 folder supplies 202 for that time and 152 for 0.15.
    writeBytes(probes + "/0/p", "# Time p\n0.1 101 102 103\n0.2 104\n");
    writeBytes(probes + "/0.2/p", "0.2 200 201 202\n0.15 150 151 152\n");
    writeBytes(probes + "/0.2/T", "0.2 nan 300 300\n");
    projectContents c = contentsFor(folder);
    // Points without a series: Pnt2 has a blank variable, Pnt4 would need a fourth vector in U,
    // Pnt5 a fifth value in T, and k has no file. Pnt2 still takes up column 1.
    c.monitoringPoints = {{" Pnt1 ", 0, 0, 0, "Umag", true}, {"Pnt2", 0, 0, 0, " ", true},
                          {"Pnt3", 0, 0, 0, "p", true},      {"Pnt4", 0, 0, 0, "Uz", true},
                          {"Pnt5", 0, 0, 0, "T", true},      {"Pnt6", 0, 0, 0, "k", true}};
    // The stored text is trimmed on reload, and the convergence that is missing here falls back to
    // "Default".
    c.solutionSection = QJsonObject{{"stability", " Stable "}};

    projectManager pm;
    pm.reloadSolutionData(c);
    ASSERT_TRUE(c.solutionData.has_value());
    const projectSolutionData& d = *c.solutionData;
    EXPECT_EQ(d.stability, "Stable");
    EXPECT_EQ(d.convergence, "Default");
    EXPECT_EQ(d.massFlowImbalance, 0.0);
    EXPECT_EQ(namesOf(d.monitorSeries), (QStringList{"Pnt1 [Umag]", "Pnt3 [p]"}));
    EXPECT_EQ(pointsOf(d.monitorSeries, "Pnt1 [Umag]"), (QList<QPointF>{{0.1, 3.0}}));
    // Column 2 even though the point before it has no variable; all time folders, by time.
    EXPECT_EQ(pointsOf(d.monitorSeries, "Pnt3 [p]"),
              (QList<QPointF>{{0.1, 103}, {0.15, 152}, {0.2, 202}}));

    // The components pick 1 and 2 out of (1 2 2), while plain U means the magnitude, just as Umag
    // does above.
    for (const auto& [variable, value] : {std::pair{"Ux", 1.0}, {"Uy", 2.0}, {"U", 3.0}}) {
        c.monitoringPoints = {{"Pnt1", 0, 0, 0, variable, true}};
        pm.reloadSolutionData(c);
        // Only the first line holds a usable vector for column 0.
        EXPECT_EQ(pointsOf(c.solutionData->monitorSeries, QString("Pnt1 [%1]").arg(variable)),
                  (QList<QPointF>{{0.1, value}}))
            << variable;
    }
}

TEST_F(ProjectTest, TwoRegionProbesFollowTheRegionOfThePoint)
{
    const QString folder = scratch("Cht");
    const QString post = folder + "/Solution/postProcessing";
    // Times differ between the two heater files, so the expected series shows that both folder
    // layouts are read and merged: 400 at 1 and 410 at 2.
    writeBytes(post + "/myProbes_heater/heater/0/T", "1 400\n");
    writeBytes(post + "/myProbes/heater/0/T", "2 410\n");
    writeBytes(post + "/myProbes_air/air/0/T", "1 300\n");
    writeBytes(post + "/myProbes/fluid/0/T", "1 290\n");
    projectContents c = contentsFor(folder);
    c.simulationType = 2;
    c.monitoringPoints = {{"Pnt1", 1, 0, 0, "T", true}, {"Pnt2", -1, 0, 0, "T", true}};
    projectManager pm;
    // An empty name from the locator means the point lies in no solid region, so its values come
    // from the fluid files.
    pm.regionLocator = [](const QString&, float x, float, float) {
        return x > 0 ? QString("heater") : QString();
    };

    c.fluidDomain = "air";
    pm.reloadSolutionData(c);
    EXPECT_EQ(pointsOf(c.solutionData->monitorSeries, "Pnt1 [T]"),
              (QList<QPointF>{{1, 400}, {2, 410}}));
    // Column 1 of a file that has one value only: nothing.
    EXPECT_EQ(namesOf(c.solutionData->monitorSeries), QStringList{"Pnt1 [T]"});

    // Alone in the list, Pnt2 moves from column 1 to column 0 and now finds the value 300. The
    // column counts the whole list, not just the points of one region.
    c.monitoringPoints = {{"Pnt2", -1, 0, 0, "T", true}};
    pm.reloadSolutionData(c);
    EXPECT_EQ(pointsOf(c.solutionData->monitorSeries, "Pnt2 [T]"), (QList<QPointF>{{1, 300}}));
    // Without a name for the fluid domain the folder called fluid is used, which holds 290.
    c.fluidDomain.clear();
    pm.reloadSolutionData(c);
    EXPECT_EQ(pointsOf(c.solutionData->monitorSeries, "Pnt2 [T]"), (QList<QPointF>{{1, 290}}));
}

TEST_F(ProjectTest, FaceMonitorsAndResidualsAreRebuilt)
{
    const QString folder = scratch("Faces");
    const QString post = folder + "/Solution/postProcessing";
    // A vector average is reduced to its magnitude, so (3 4 0) becomes 5. The rows are out of
    // order on purpose, and the one at 0.3 has no value, which leaves that time to the 0.3 folder.
    writeBytes(post + "/faceAvg_outlet/0/surfaceFieldValue.dat",
               "# Time areaAverage(p)\n0.2 101325\n0.1 (3 4 0)\n0.3\n");
    writeBytes(post + "/faceAvg_outlet/0.3/surfaceFieldValue.dat", "0.3 7\n");
    // Bare components work like a bracketed vector: sqrt(9 + 16 + 144) = 13. A single number is no
    // velocity, so 0.2 gives no point.
    writeBytes(post + "/faceAvg_inlet/0/surfaceFieldValue.dat", "0.1 3 4 12\n0.2 5\n");
    // Ux, Uy and Uz of one iteration merge into U with the largest value, 0.02. Commas, tabs and
    // spaces all separate fields. The row with a fourth field and the one with iteration x are
    // skipped, while the residual "bad" counts as 0.
    writeBytes(folder + "/Solution/residuals.csv",
               "iteration,variable,residual\n5,Ux,0.01\n5,Uy,0.02\n5,Uz,0.005\n"
               "4\tp\t0.5\n6 p 0.25 extra\n7,p,bad\nx,p,1\n");
    projectContents c = contentsFor(folder);
    c.monitoringFaces = {
        {"outlet", " p ", true}, {"inlet", "U", true}, {"wall", "", true}, {"missing", "T", true}};
    projectManager pm;
    pm.reloadSolutionData(c);
    const projectSolutionData& d = *c.solutionData;
    EXPECT_EQ(namesOf(d.monitorSeries), (QStringList{"outlet [p]", "inlet [U]"}));
    EXPECT_EQ(pointsOf(d.monitorSeries, "outlet [p]"),
              (QList<QPointF>{{0.1, 5}, {0.2, 101325}, {0.3, 7}}));
    EXPECT_EQ(pointsOf(d.monitorSeries, "inlet [U]"), (QList<QPointF>{{0.1, 13}}));
    EXPECT_EQ(namesOf(d.residualSeries), (QStringList{"U", "p"}));
    EXPECT_EQ(pointsOf(d.residualSeries, "U"), (QList<QPointF>{{5, 0.02}}));
    EXPECT_EQ(pointsOf(d.residualSeries, "p"), (QList<QPointF>{{4, 0.5}, {7, 0}}));
    EXPECT_EQ(d.stability, "Default");
}

TEST_F(ProjectTest, MonitorNamesCannotReachOutsideTheCase)
{
    const QString folder = scratch("Escape/Project");
    writeBytes(scratch("Escape") + "/secret/0/surfaceFieldValue.dat", "0.1 42\n");
    writeBytes(folder + "/Solution/postProcessing/myProbes/0/p", "0.1 1\n");
    projectContents c = contentsFor(folder);
    // Both names lead to files that exist: the four steps up end at the secret folder beside the
    // project, and ../0/p resolves to the probe file itself. An empty result therefore means the
    // names were refused, with one log line for each.
    c.monitoringFaces = {{"x/../../../../secret", "p", true}};
    c.monitoringPoints = {{"Pnt1", 0, 0, 0, "../0/p", true}};
    LogCapture log;
    projectManager pm;
    pm.reloadSolutionData(c);
    EXPECT_TRUE(c.solutionData->monitorSeries.isEmpty());
    EXPECT_EQ(log.lines.size(), 2);
}

TEST_F(ProjectTest, NetMassFlowIsNaNUnlessTheSolverLeftANumber)
{
    const QString solution = scratch("Solution");
    const QString file = solution + "/netMassFlow.json";
    EXPECT_TRUE(std::isnan(readNetMassFlow(solution)));  // no file
    // NaN stands for "no value", which keeps it apart from a real net flow of 0. A number inside a
    // string does not count as one.
    for (const char* text : {"{ not json", "[1.5]", "{\"net_mass_flow_kg_s\": \"1.5\"}", "{}"}) {
        writeBytes(file, text);
        EXPECT_TRUE(std::isnan(readNetMassFlow(solution))) << text;
    }
    writeBytes(file, "{\"net_mass_flow_kg_s\": -0.25, \"time\": 2}");
    EXPECT_EQ(readNetMassFlow(solution), -0.25);
}

// Values that are no finite number never reach a series on reopen: a residual row holding one
// is skipped with one warning for the file, an average like a probe value, and a velocity
// whose squares overflow still has its finite magnitude.
TEST_F(ProjectTest, NonFiniteValuesAreSkippedOnReopen)
{
    const QString folder = scratch("Diverged");
    const QString post = folder + "/Solution/postProcessing";
    // The four skipped rows are inf, 1e999, nan and -inf. U keeps 0.5 at iteration 1 from Ux, and
    // k gets no series because its one row is skipped.
    writeBytes(folder + "/Solution/residuals.csv",
               "1,Ux,0.5\n1,p,0.9\n1,U,inf\n2,U,1e999\n2,p,0.3\n3,p,nan\n3,k,-inf\n4,p,0.2\n");
    writeBytes(post + "/faceAvg_inlet/0/surfaceFieldValue.dat",
               "# Time areaAverage(p)\n1 nan\n2 0.5\n3 inf\n4 1e300\n");
    writeBytes(post + "/faceAvg_outlet/0/surfaceFieldValue.dat",
               "1 (nan 0 0)\n2 (3 4 0)\n3 (1e999 0 0)\n");
    // The square of 1e200 would be 1e400, beyond the double limit of about 1.8e308, so the
    // magnitude cannot come from a plain sum of squares.
    writeBytes(post + "/myProbes/0/U", "# Time U\n1 (1e200 0 0)\n2 (nan 0 0)\n");
    projectContents c = contentsFor(folder);
    c.monitoringFaces = {{"inlet", "p", true}, {"outlet", "U", true}};
    c.monitoringPoints = {{"Pnt1", 0, 0, 0, "Umag", true}};
    LogCapture log;
    projectManager pm;
    pm.reloadSolutionData(c);
    const projectSolutionData& d = *c.solutionData;
    EXPECT_EQ(pointsOf(d.residualSeries, "U"), (QList<QPointF>{{1, 0.5}}));
    EXPECT_EQ(pointsOf(d.residualSeries, "p"), (QList<QPointF>{{1, 0.9}, {2, 0.3}, {4, 0.2}}));
    EXPECT_EQ(namesOf(d.residualSeries), (QStringList{"U", "p"}));
    // An assertion that stops the test, since the next lines index the first log entry. Exactly
    // one line also means that the skipped monitor values are not logged.
    ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.lines[0].contains("skipped 4 rows whose residual is not a finite number"))
        << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].contains("residuals.csv"));

    EXPECT_EQ(pointsOf(d.monitorSeries, "inlet [p]"), (QList<QPointF>{{2, 0.5}}));
    EXPECT_EQ(pointsOf(d.monitorSeries, "outlet [U]"), (QList<QPointF>{{2, 5}}));
    EXPECT_EQ(pointsOf(d.monitorSeries, "Pnt1 [Umag]"), (QList<QPointF>{{1, 1e200}}));
}
