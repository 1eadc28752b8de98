// The Mesh object's settings, cell budget, run end, abort and reset.
#include "mesh/workflow/mesh.h"

#include "project/projectfiles.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

// The fixed name "wall" ties these entries to the warning text that the surface test counts in the
// log.
mshSurface layerSurface(int count, double first, double growth)
{
    mshSurface s;
    s.name = QStringLiteral("wall");
    s.layers = true;
    s.layer_count = count;
    s.first_layer_thickness = first;
    s.layer_growth_ratio = growth;
    return s;
}

// Fills both descriptions of the box, the corner points p1 and p2 and the min/max ranges. The
// lower y and z values keep their defaults, so tests that need a flat box or a cylinder overwrite
// single coordinates afterwards.
mshZone boxZone(const QString& name, float x0, float x1)
{
    mshZone z;
    z.name = name;
    z.refinement = true;
    z.target_cell_size = 0.02;
    z.px1 = z.xmin = x0;
    z.px2 = z.xmax = x1;
    z.ymax = z.zmax = 1.0f;
    z.py2 = z.pz2 = 1.0f;
    return z;
}

}  // namespace

TEST(MeshSettings, AutomaticRefinementAndSharpFractionAreClamped)
{
    Mesh mesh;
    EXPECT_EQ(mesh.cellsPerGap, 4);
    EXPECT_EQ(mesh.curvatureAngleDeg, 16.0);
    struct Case {
        int gap;
        double angle;
        int storedGap;
        double storedAngle;
    };
    // The two values follow different rules. The gap count moves to the nearest limit, so 150
    // becomes 100 and -5 becomes 0. The angle is kept from 0.5 to 60 inclusive and otherwise
    // becomes 0 instead of the nearest limit: 0.3 and 60.1 both store 0. NaN must end as 0 too,
    // although it compares false with both limits.
    const Case cases[] = {{150, 0.3, 100, 0.0},     {-5, 60.0, 0, 60.0}, {4, 0.5, 4, 0.5},
                          {4, 60.0, 4, 60.0},       {4, 60.1, 4, 0.0},   {4, 0.0, 4, 0.0},
                          {4, std::nan(""), 4, 0.0}};
    for (const Case& c : cases) {
        mesh.setAutomaticRefinement(c.gap, c.angle);
        EXPECT_EQ(mesh.cellsPerGap, c.storedGap) << c.gap;
        EXPECT_EQ(mesh.curvatureAngleDeg, c.storedAngle) << c.angle;
    }
    // Unlike the angle, an out-of-range fraction goes to the nearer end of 0 to 1.
    mesh.setSharpFraction(1.7);
    EXPECT_EQ(mesh.sharpFraction, 1.0);
    mesh.setSharpFraction(-0.2);
    EXPECT_EQ(mesh.sharpFraction, 0.0);
}

TEST(MeshSettings, SurfaceEntriesAreFilteredAndBadLayersSwitchedOff)
{
    vrix::test::LogCapture log;
    Mesh mesh;
    mshSurface blank;
    blank.name = QStringLiteral("   ");
    mshSurface flagless;
    flagless.name = QStringLiteral("inlet");
    flagless.refinement = false;
    // Zero thickness with growth 1.0 is the lowest accepted pair, and the padded name checks that
    // names are trimmed before they are stored.
    mshSurface padded = layerSurface(3, 0.0, 1.0);
    padded.name = QStringLiteral("  wall ");
    // Eight entries go in. The blank name and the one without the refinement flag are dropped,
    // which leaves six in their original order. Growth 0.9 and 11.0 and counts 0 and 101 lie
    // outside the accepted ranges, while a count of 100 is still inside.
    mesh.setSurfaceRefinements({blank, flagless, padded, layerSurface(3, 0.001, 0.9),
                                layerSurface(3, 0.001, 11.0), layerSurface(0, 0.001, 1.2),
                                layerSurface(101, 0.001, 1.2), layerSurface(100, 0.001, 1.2)});
    ASSERT_EQ(mesh.surfaceRefinements.size(), 6);
    EXPECT_EQ(mesh.surfaceRefinements[0].name, "wall");
    EXPECT_TRUE(mesh.surfaceRefinements[0].layers);  // first layer 0, growth 1: fine
    // Bad layer values do not remove the surface: the entry stays in the list and loses its layers
    // flag alone.
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(mesh.surfaceRefinements[i].layers) << i;
    EXPECT_TRUE(mesh.surfaceRefinements[5].layers);
    EXPECT_EQ(log.lines.filter("Invalid boundary-layer settings for surface: wall").size(), 4);
    EXPECT_TRUE(log.lines.last().endsWith("Loaded 6 surface refinement setting(s)."));
}

TEST(MeshSettings, ZonesNeedAPurposeAndAShape)
{
    vrix::test::LogCapture log;
    Mesh mesh;
    // Asks for refinement but gives no cell size, so the zone has no effect to apply and is
    // dropped.
    mshZone unsized = boxZone("a", 0.0f, 1.0f);
    unsized.target_cell_size = 0.0;
    // Refinement is off, so being porous is what keeps this zone. Its 0.02 cell size is stored as
    // 0, so it cannot act as a refinement size later.
    mshZone porous = boxZone(" porous ", 0.0f, 1.0f);
    porous.refinement = false;
    porous.porous = true;
    mshZone flat = boxZone("flat", 0.5f, 0.5f);
    flat.ymax = flat.zmax = 0.0f;
    // The type is written with a space and in capitals to check that it is normalised to
    // "cylinder". The third point, at z = 2, gives the cylinder its axis.
    mshZone cylinder = boxZone("cyl", 0.0f, 1.0f);
    cylinder.zone_type = QStringLiteral(" CYL");
    cylinder.px3 = 0.0f;
    cylinder.py3 = 0.0f;
    cylinder.pz3 = 2.0f;
    // Two degenerate cylinders follow. With p3 equal to p1 the axis has no length, and with p2
    // equal to p1 there is no radius.
    mshZone noAxis = cylinder;
    noAxis.px3 = cylinder.px1, noAxis.py3 = cylinder.py1, noAxis.pz3 = cylinder.pz1;
    mshZone noRim = cylinder;
    noRim.px2 = cylinder.px1, noRim.py2 = cylinder.py1, noRim.pz2 = cylinder.pz1;
    mesh.setRefinementBoxes({unsized, porous, flat, cylinder, noAxis, noRim});
    ASSERT_EQ(mesh.refinementZones.size(), 2);
    EXPECT_EQ(mesh.refinementZones[0].name, "porous");
    EXPECT_EQ(mesh.refinementZones[0].target_cell_size, 0.0);
    EXPECT_EQ(mesh.refinementZones[1].zone_type, "cylinder");
    EXPECT_TRUE(log.lines.last().endsWith("Loaded 2 refinement region(s) from project settings."));

    // The new box replaces the two zones stored above instead of joining them, and gets the name
    // made from its position in the list.
    mesh.setRefinement(0, 0, 0, 1, 0, 1, 0.05);
    ASSERT_EQ(mesh.refinementZones.size(), 1);
    EXPECT_EQ(mesh.refinementZones[0].name, "box1");
    // Six equal coordinates give a single point. The call is logged and ignored, and the box from
    // the call before stays in place.
    mesh.setRefinement(1, 1, 1, 1, 1, 1, 0.05);
    EXPECT_TRUE(log.lines.last().endsWith("Ignoring refinement region: zero-volume box."));
    EXPECT_EQ(mesh.refinementZones.size(), 1);
}

TEST(MeshSettings, RefinementLevelsAndNames)
{
    Mesh mesh;
    EXPECT_EQ(mesh.refinementLevelForSize(0.05), 0);  // no cell size yet
    mesh.meshSize = 0.1;
    // The level is the number of times the 0.1 base size must be halved to be no larger than the
    // requested size. For 0.03 the halvings give 0.05, then 0.025, so the level is 2. A size of
    // 0.001 would need seven and is capped at 6. Sizes at or above the base, zero and negative
    // sizes give level 0.
    const std::pair<double, int> levels[] = {{0.1, 0},  {0.2, 0},   {0.05, 1}, {0.03, 2},
                                             {0.02, 3}, {0.001, 6}, {0.0, 0},  {-1.0, 0}};
    for (const auto& [size, level] : levels)
        EXPECT_EQ(mesh.refinementLevelForSize(size), level) << size;

    mshZone unnamed;
    unnamed.name = QStringLiteral("  ");
    // The index counts from zero and the name from one, so index 4 gives "box5".
    EXPECT_EQ(Mesh::zoneDisplayName(unnamed, 4), "box5");
    unnamed.zone_type = QStringLiteral("Cyl");
    EXPECT_EQ(Mesh::zoneDisplayName(unnamed, 0), "cyl1");
    EXPECT_TRUE(isInterfaceSurfaceName(" Interface "));
    EXPECT_TRUE(isInterfaceSurfaceName("inter_2"));
    EXPECT_FALSE(isInterfaceSurfaceName("inlet"));
}

TEST(MeshSettings, CellBudgetFollowsAvailableMemory)
{
    // The budget is one cell per 1000 bytes, rounded down: 16 GiB is 17179869184 bytes, hence
    // 17179869 cells. 512 MiB would give 536870 and is raised to the floor of one million. 2^50
    // bytes is cut to the ceiling of 100 million, which also applies when the memory is unknown.
    EXPECT_EQ(Mesh::cellBudget(std::uint64_t(16) << 30), 17179869u);
    EXPECT_EQ(Mesh::cellBudget(std::uint64_t(512) << 20), 1000000u);
    EXPECT_EQ(Mesh::cellBudget(std::uint64_t(1) << 50), 100000000u);
    EXPECT_EQ(Mesh::cellBudget(std::nullopt), 100000000u);
}

TEST(MeshSettings, GenerationTimeLine)
{
    EXPECT_EQ(Mesh::generationTimeLine(125400, true, false),
              "Mesh generation time: 125 s [2 min 5 s] (completed).");
    // Milliseconds are rounded to whole seconds before they are split into minutes. 59600 ms
    // becomes 60 s and so 1 min 0 s, not 0 min 60 s.
    EXPECT_EQ(Mesh::generationTimeLine(59600, true, false),
              "Mesh generation time: 60 s [1 min 0 s] (completed).");
    EXPECT_EQ(Mesh::generationTimeLine(59400, false, true),
              "Mesh generation time: 59 s [0 min 59 s] (cancelled).");
    EXPECT_EQ(Mesh::generationTimeLine(0, false, false),
              "Mesh generation time: 0 s [0 min 0 s] (failed).");
}

TEST(MeshSettings, ARunEndsOnce)
{
    vrix::test::LogCapture log;
    Mesh mesh;
    QSignalSpy finished(&mesh, &Mesh::meshFinished);
    QSignalSpy progress(&mesh, &Mesh::updProgressToMainWin);
    mesh.beginGeneration(false);
    mesh.finishGeneration(true);
    // The run is already closed, so this late failure must neither emit a second signal nor
    // replace the reported success.
    mesh.finishGeneration(false);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_EQ(progress.last()[0].toInt(), 100);
    EXPECT_EQ(log.lines.filter("Mesh generation time:").size(), 1);

    // An abort with no process running ends the flagged run at once, as cancelled.
    mesh.beginGeneration(false);
    mesh.abortMeshGeneration();
    ASSERT_EQ(finished.size(), 2);
    EXPECT_FALSE(finished[1][0].toBool());
    EXPECT_TRUE(log.lines.filter("Mesh generation time:").last().endsWith("(cancelled)."));

    // With nothing flagged it only reports progress 0.
    const qsizetype before = progress.size();
    mesh.abortMeshGeneration();
    EXPECT_EQ(finished.size(), 2);
    EXPECT_EQ(progress.size(), before + 1);
    EXPECT_EQ(progress.last()[0].toInt(), 0);
    EXPECT_TRUE(log.lines.last().endsWith("Mesh generation abort requested."));
}

TEST(MeshSettings, ResetKeepsOnlyThePlanarPatches)
{
    Mesh mesh;
    mesh.setPath("/tmp/p");
    // The values set here differ from the defaults, so a field that the reset forgets shows up in
    // the checks below.
    mesh.meshSize = 0.1;
    mesh.numCore = 4;
    mesh.setAutomaticRefinement(9, 30);
    mesh.setRefinementBoxes({boxZone("a", 0, 1)});
    mesh.planarPatches.append(PlanarPatch());
    mesh.maxGlobalCells = 5;
    mesh.resetState();
    EXPECT_TRUE(mesh.projectPath.isEmpty());
    EXPECT_TRUE(mesh.caseDir.isEmpty());
    EXPECT_EQ(mesh.meshSize, 0.0);
    EXPECT_EQ(mesh.numCore, 1);
    EXPECT_EQ(mesh.cellsPerGap, 4);
    EXPECT_EQ(mesh.curvatureAngleDeg, 16.0);
    EXPECT_TRUE(mesh.refinementZones.isEmpty());
    EXPECT_EQ(mesh.maxGlobalCells, 0u);
    EXPECT_EQ(mesh.planarPatches.size(), 1);
}

TEST(MeshSettings, ConjugateHeatTransferCase)
{
    QTemporaryDir dir;
    const QString project = dir.path() + QStringLiteral("/cht");
    QDir().mkpath(project + QStringLiteral("/Mesh/constant/triSurface/regions"));
    QDir().mkpath(project + QStringLiteral("/Mesh/constant/triSurface/internal"));
    Mesh mesh;
    mesh.setPath(project);
    EXPECT_FALSE(mesh.isChtMeshCase());  // no project file, no regions

    // Empty files are enough, because without a project file the answer rests on which files
    // exist, not on their contents.
    for (const char* region : {"fluid.stl", "solid.stl"})
        QFile(project + "/Mesh/constant/triSurface/regions/" + region).open(QIODevice::WriteOnly);
    EXPECT_FALSE(mesh.isChtMeshCase());  // two regions but no interface surface
    QFile(project + "/Mesh/constant/triSurface/internal/interface.stl").open(QIODevice::WriteOnly);
    EXPECT_TRUE(mesh.isChtMeshCase());

    ASSERT_TRUE(writeJsonObjectFile(projectFilePath(project),
                                    QJsonObject{{"00", QJsonObject{{"simulation_type", 1}}}}));
    EXPECT_FALSE(mesh.isChtMeshCase());  // the project file decides
    ASSERT_TRUE(writeJsonObjectFile(projectFilePath(project),
                                    QJsonObject{{"00", QJsonObject{{"simulation_type", 2}}}}));
    // With the region files gone, simulation type 2 in the project file must give the answer by
    // itself.
    QDir(project + "/Mesh/constant/triSurface/regions").removeRecursively();
    EXPECT_TRUE(mesh.isChtMeshCase());
}
