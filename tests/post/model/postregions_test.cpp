/*
 * Loads conjugate heat transfer cases, whose regions have separate meshes and different fields,
 * and checks how Post joins them. The merged grid serves the cell count and the common fields,
 * while points and lines are sampled in the regions themselves, since velocity is missing from the
 * solid. RegionLoad writes its case once and loads it into a new Post for each test; HeaterLoad
 * uses an OpenFOAM example.
 */
#include "post/model/post.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <vtkCellData.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkUnstructuredGrid.h>

namespace {

// A conjugate case of three regions: "fluid" (turbulent, U (1 0 0)), "solid" and "water"
// (laminar, U (2 0 0)), with the undivided mesh still in constant/polyMesh.
class RegionLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Returning before the folder is created leaves dir null, and SetUp takes that as the sign
        // to skip. A case that fails to be written sets ok to false instead, which is a failure.
        if (!vrix::test::openFoamAvailable())
            return;
        dir = new QTemporaryDir;
        project = dir->path() + "/Cht";
        ok = vrix::test::makeConjugateCase(project + "/Solution");
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also holds when the suite was skipped.
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        if (!dir)
            GTEST_SKIP() << "OpenFOAM is not installed";
        ASSERT_TRUE(ok);
        post.setPath(project);
        post.setSolverName("chtMultiRegionSimpleFoam");
        post.loadResults(project + "/Solution");
        ASSERT_NE(post.volumeGrid(), nullptr);
    }

    static QTemporaryDir* dir;
    static QString project;
    static bool ok;
    // As a fixture member it exists before SetUp runs, so the lines of the load itself are
    // captured too.
    vrix::test::LogCapture log;
    Post post;
};
QTemporaryDir* RegionLoad::dir = nullptr;
QString RegionLoad::project;
bool RegionLoad::ok = false;

TEST_F(RegionLoad, OnlyTheRegionMeshesAreMerged)
{
    // The count is the sum of the three region meshes. Reading the undivided mesh as well would
    // count the same space twice.
    EXPECT_EQ(post.volumeGrid()->GetNumberOfCells(), 360);
    // The merge keeps the fields that all regions have: T is in each of them and stays, while U is
    // lost.
    EXPECT_NE(post.volumeGrid()->GetCellData()->GetArray("T"), nullptr);
    EXPECT_EQ(post.volumeGrid()->GetCellData()->GetArray("U"), nullptr);  // not in the solid
    const QStringList names = post.resultPatchNameList();
    EXPECT_TRUE(names.contains("fluid_to_solid")) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains("outlet"));
    // A patch name is listed once, even if several regions have a patch so called.
    EXPECT_EQ(names.count("walls"), 1);
}

TEST_F(RegionLoad, WallYPlusRunsInTheTurbulentRegion)
{
    // In a case with regions the log name ends in the region and the field lies in a region folder
    // below the time. The plain log name must not appear.
    EXPECT_TRUE(QFileInfo::exists(project + "/Solution/log.vrixYPlus_fluid"));
    EXPECT_TRUE(QFileInfo::exists(project + "/Solution/1/fluid/yPlus"));
    EXPECT_FALSE(QFileInfo::exists(project + "/Solution/log.vrixYPlus"));
    // The laminar and solid regions have no y⁺ to compute, and that must not be reported as a
    // problem.
    for (const QString& line : log.lines)
        EXPECT_FALSE(line.contains("y⁺")) << line.toStdString();
}

TEST_F(RegionLoad, PointIsProbedInTheRegionThatHoldsIt)
{
    struct Case {
        double x;
        double y;
        const char* field;
        const char* shown;
    };
    // U exists only in the fluid regions, so the merged grid lacks it. The values are kept at
    // full precision (the panel and the report round them as they show them).
    for (const Case& c : {Case{0.7, 0.21, "U", "(2, 0, 0)"},
                          Case{0.1, 0.21, "U", "(1, 0, 0)"},
                          Case{0.4, 0.21, "T", "320"},
                          Case{0.7, 0.11, "Umag", "2"}}) {
        // The four positions differ, so none is refused as a duplicate and the last point is the
        // one just added.
        post.setGeoPost(c.x, c.y, 0.11, 1);
        const QString label = post.points().last().label;
        post.onPostPointSelected(c.field, label, false);
        // A vector is shown as its components in brackets and a scalar as a plain number. The
        // position decides the region: x = 0.7 gives the velocity of the water, x = 0.1 that of
        // the fluid.
        EXPECT_EQ(post.points().last().value, c.shown) << c.x << " " << c.field;
    }
}

TEST_F(RegionLoad, LineSamplesTheRegionsThatCarryTheField)
{
    QSignalSpy chart(&post, &Post::setChart);
    post.setGeoPost(0.0, 0.2, 0.1, 2);
    post.setGeoPost(0.8, 0.2, 0.1, 2);
    post.onPostLineSelected("Ux", "Ln1");
    ASSERT_EQ(chart.size(), 1);
    const auto samples = chart[0][0].value<QList<std::pair<double, double>>>();
    // The 100 samples are spaced 0.8 / 99 ≈ 0.00808 apart. Samples without a value stay in the
    // list as NaN, so the index still gives the position: sample 50 lies at about 0.404, in the
    // solid.
    ASSERT_EQ(samples.size(), 100);
    EXPECT_EQ(chart[0][1].toString(), "Ln1_Ux");
    EXPECT_EQ(chart[0][2].toString(), project + "/Result");
    EXPECT_NEAR(samples[10].second, 1.0, 1e-9);   // x = 0.08, fluid
    EXPECT_TRUE(std::isnan(samples[50].second));  // x = 0.40, solid: no velocity
    EXPECT_NEAR(samples[90].second, 2.0, 1e-9);   // x = 0.73, water
    EXPECT_EQ(post.lines()[0].variable, "Ux");
}

}  // namespace

namespace {

// Repeats the merge on an OpenFOAM example, with two saved times and pressure in every region, so
// that p and the derived pGauge survive in the merged grid.
TEST(HeaterLoad, RegionMeshesAloneWithTheirFields)
{
    if (!vrix::test::openFoamAvailable() || vrix::test::openfoamExamplesDir().isEmpty())
        GTEST_SKIP() << "OpenFOAM or its examples are not installed";
    QTemporaryDir dir;
    const QString c = dir.path() + "/Solution";
    ASSERT_TRUE(vrix::test::makeHeaterCase(vrix::test::openfoamExamplesDir(), c));
    vrix::test::LogCapture log;
    Post post;
    post.setSolverName("chtMultiRegionFoam");
    post.loadResults(c);
    ASSERT_NE(post.volumeGrid(), nullptr);
    // The total covers the region meshes alone; an undivided mesh loaded beside them would raise
    // it.
    EXPECT_EQ(post.volumeGrid()->GetNumberOfCells(), 3000);
    EXPECT_NE(post.volumeGrid()->GetCellData()->GetArray("T"), nullptr);
    EXPECT_NE(post.volumeGrid()->GetCellData()->GetArray("p"), nullptr);
    EXPECT_NE(post.volumeGrid()->GetCellData()->GetArray("pGauge"), nullptr);
    EXPECT_EQ(post.savedTimes(), (QStringList{"0.001", "0.002"}));
    EXPECT_TRUE(log.lines.contains(
        "[ℹ️ Info] Volume mesh loaded in Result, cells: 3000 (last time = 0.002)"))
        << log.lines.join('\n').toStdString();
    const QStringList names = post.resultPatchNameList();
    EXPECT_EQ(names.count("maxX"), 1) << names.join(',').toStdString();
}

}  // namespace
