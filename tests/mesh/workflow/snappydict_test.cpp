// system/snappyHexMeshDict and its layer stage.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"

#include "project/projectfiles.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

using vrix::test::boxSurface;
using vrix::test::cylinderSurface;

namespace {

// Runs the snappyHexMeshDict step of Mesh on surfaces placed in a temporary case and checks the
// text it writes. A test first puts STL files below constant/triSurface and changes the settings,
// then calls write(), which runs the step and loads the dictionary into text. entry() and
// seedNear() read that copy, so they mean nothing before write(). One test compares a whole
// dictionary with a reference, the others look for the parts their settings change. Failures are
// checked through the captured log and, in one test, the recorded prompt.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class SnappyDict : public ::testing::Test {
protected:
    void SetUp() override
    {
        mesh.setPath(dir.path() + QStringLiteral("/case"));
        // caseDir is read here, so setPath must come first. The string isn't updated if a test
        // moves the mesh to another project later.
        triSurface = mesh.caseDir + QStringLiteral("/constant/triSurface");
        QDir().mkpath(triSurface);
        mesh.meshSize = 0.05;
        mesh.maxGlobalCells = 1000000;
        mesh.maxLocalCells = 1000000;
        // Turns gap and curvature refinement off, so their lines appear only in tests that ask for
        // them.
        mesh.setAutomaticRefinement(0, 0.0);
    }
    // A small capped cylinder: curved, with caps too small to split off at 0.05 m.
    void curved(const QString& file, double x = 0.0)
    {
        ASSERT_TRUE(vrix::test::writeStlFile(triSurface + "/" + file,
                                             cylinderSurface(x, 0, 0.05, 0, 0.2, 24)));
    }
    // faces has one bit per side of the box, and 0x3f is the closed box. Bit 0 is the side at low
    // x: in the layer test a surface with mask 0x01 owns the grid patch vrixGrid_0_min. The folder
    // is created first because names such as internal/plate.stl lie in a subfolder.
    void box(const QString& file, const std::array<double, 3>& lo, const std::array<double, 3>& hi,
             unsigned faces = 0x3f)
    {
        QDir().mkpath(QFileInfo(triSurface + "/" + file).absolutePath());
        ASSERT_TRUE(
            vrix::test::writeStlFile(triSurface + "/" + file, boxSurface(lo, hi, false, faces)));
    }
    // The expectation checks that the step could be invoked, while the returned flag is the step's
    // own result. text is reloaded after a failure too, and is empty if there is no file.
    bool write()
    {
        bool ok = false;
        EXPECT_TRUE(vrix::test::invokeMeshStep(mesh, "snappyHexMeshDict", &ok));
        text = readText(mesh.caseDir + "/system/snappyHexMeshDict");
        return ok;
    }
    // The refinementSurfaces entry of one surface.
    QString entry(const QString& name) const
    {
        // Entries of refinementSurfaces have their name indented by eight spaces but their braces
        // in the first column. Searching for both keeps geometry and refinementRegions entries of
        // the same name out. The result runs to the first closing brace in the first column, and
        // is empty if there is no entry.
        const qsizetype at = text.indexOf("        " + name + "\n{\n");
        if (at < 0)
            return {};
        return text.mid(at, text.indexOf("\n}\n", at) + 3 - at);
    }
    // The seed the dictionary gives snappyHexMesh, checked to lie within a cell of the finest
    // level from `near` and half such a cell away from every plane of the background grid
    // blockMesh is given, at every level of refinement.
    std::array<double, 3> seedNear(const std::array<double, 3>& near) const
    {
        static const QRegularExpression location(
            QStringLiteral("\\n    locationInMesh \\((\\S+) (\\S+) (\\S+)\\);\\n"));
        const QRegularExpressionMatch m = location.match(text);
        EXPECT_TRUE(m.hasMatch()) << text.toStdString();
        const std::optional<Mesh::BackgroundGrid> grid = mesh.backgroundGrid();
        EXPECT_TRUE(grid.has_value());
        std::array<double, 3> seed{};
        // EXPECT doesn't stop the function, so the loop itself must guard against a missing match
        // or grid before it uses them.
        for (int a = 0; a < 3 && m.hasMatch() && grid; ++a) {
            seed[a] = m.captured(a + 1).toDouble();
            const double finest =
                (grid->hi[a] - grid->lo[a]) / grid->cells[a] / (1 << Mesh::kMaxRefinementLevel);
            EXPECT_LE(std::abs(seed[a] - near[a]), finest) << a;
            // Position counted in finest cells from the low corner of the grid. A fraction of 0.5,
            // as in 12.5, is the middle of a finest cell. Planes of coarser levels are also planes
            // of the finest one, so this keeps the seed off them as well.
            const double cells = (seed[a] - grid->lo[a]) / finest;
            EXPECT_NEAR(cells - std::floor(cells), 0.5, 1e-3) << a;
        }
        return seed;
    }
    mshSurface settings(const QString& name) const
    {
        mshSurface s;
        s.name = name;
        return s;
    }

    QTemporaryDir dir;
    Mesh mesh;
    QString triSurface;
    QString text;
    vrix::test::ScopedPrompt prompt;
    vrix::test::LogCapture log;
};

// Compared character by character, so the odd indentation of the braces is part of the expected
// output. The seed is a placeholder that the test puts into the written text before comparing.
const char* const minimalDictionary = R"(FoamFile
{
    version     2.0;
    format      ascii;
    class       dictionary;
    object      snappyHexMeshDict;
}

castellatedMesh true;
snap            true;
addLayers       false;

geometry
{
    body
    {
        type triSurfaceMesh;
        file "body.stl";
    }
}

castellatedMeshControls
{
    maxLocalCells 1000000;
    maxGlobalCells 1000000;
    minRefinementCells 10;
    nCellsBetweenLevels 1;
    resolveFeatureAngle 30;
    allowFreeStandingZoneFaces true;
    features
    (
        {
            file "closed_geometry.eMesh";
            level 0;
        }
    );
    refinementSurfaces
    {
        body
{
            level (0 0);
            patchInfo { type wall; }
}
    };
    refinementRegions
    {
    }
    locationInMesh (0 0 0);
}

snapControls
{
    nSmoothPatch 4;
    tolerance    2;
    nSolveIter   30;
    nRelaxIter   5;
    nFeatureSnapIter 12;
    explicitFeatureSnap true;
    implicitFeatureSnap false;
    multiRegionFeatureSnap false;
    strictRegionSnap true;
}

addLayersControls
{
    relativeSizes true;
    layers {}
}

meshQualityControls
{
    maxNonOrtho               65;
    maxBoundarySkewness       4;
    maxInternalSkewness       4;
    maxConcave                80;
    minVol                    -1e30;
    minArea                   -1;
    minTetQuality             1e-30;
    minFaceWeight             0.02;
    minVolRatio               0.01;
    minTwist                  0.02;
    minTriangleTwist          0.02;
    minDeterminant            0.001;
    minFlatness               0.5;
    nSmoothScale              4;
    errorReduction            0.75;
}

mergeTolerance 1e-6;
)";

}  // namespace

TEST_F(SnappyDict, MinimalCase)
{
    curved("body.stl");
    ASSERT_TRUE(write());
    // Without a closed domain the seed is the origin, moved off the grid's planes.
    seedNear({0, 0, 0});
    // The real seed depends on the grid, so it is checked first and then overwritten. In the other
    // order seedNear would see the placeholder.
    text.replace(QRegularExpression(QStringLiteral("\\n    locationInMesh \\([^)]*\\);")),
                 QStringLiteral("\n    locationInMesh (0 0 0);"));
    EXPECT_EQ(text, minimalDictionary);
    EXPECT_TRUE(mesh.planarPatches.isEmpty());
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/system/snappyHexMeshLayersDict"));
}

TEST_F(SnappyDict, SurfaceNamesAndPatchTypes)
{
    curved("Closed_Geometry.stl");
    curved("IFC_a.stl");
    curved("a.b.stl");
    // A keyword must stand as a word of its own: inlet-1 and my-outlet become patches, inlet_1 and
    // outlets stay walls, because a hyphen ends a word and an underscore or another letter
    // doesn't. The surface "a" comes from a.b.stl, as the name stops at the first dot.
    const std::pair<const char*, const char*> types[] = {
        {"inlet_1", "wall"},        {"inlet-1", "patch"},  {"my-outlet", "patch"},
        {"symmetryPlane", "patch"}, {"freeSlip", "patch"}, {"a", "wall"},
        {"in-symmetry-x", "patch"}, {"outlets", "wall"}};
    for (const auto& [name, type] : types)
        if (QString(name) != "a")
            curved(QString(name) + ".stl");
    ASSERT_TRUE(write());
    for (const auto& [name, type] : types)
        EXPECT_EQ(entry(name), QString("        %1\n{\n            level (0 0);\n            "
                                       "patchInfo { type %2; }\n}\n")
                                   .arg(name, type))
            << name;
    // The names are matched without regard to case: these two files get no refinementSurfaces
    // entry although they lie in the folder.
    EXPECT_TRUE(entry("Closed_Geometry").isEmpty());
    EXPECT_TRUE(entry("IFC_a").isEmpty());
    // The geometry section still needs the full file name, even though the surface is called just
    // "a".
    EXPECT_TRUE(text.contains("        file \"a.b.stl\";"));
    EXPECT_TRUE(text.contains("    multiRegionFeatureSnap true;"));
}

// Covers what becomes of surfaces in the internal folder: a porous one gets no entry, even if it
// is also marked as a wall, a staged ifc file is left out altogether, and an interface becomes an
// internal face zone.
TEST_F(SnappyDict, InternalSurfaces)
{
    curved("wall.stl");
    mesh.meshSize = 0.01;
    box("internal/plate.stl", {0.2, 0, 0}, {0.21, 0.1, 0.1});
    box("internal/interface_2.stl", {0.3, 0, 0}, {0.31, 0.1, 0.1});
    box("internal/screen.stl", {0.4, 0, 0}, {0.41, 0.1, 0.1});
    box("internal/ifc_staged.stl", {0.5, 0, 0}, {0.51, 0.1, 0.1});
    mshSurface plate = settings("plate");
    plate.wall = plate.porous = true;
    // Written with a capital on purpose: the settings must still find screen.stl.
    mshSurface screen = settings("Screen");
    screen.porous = true;
    screen.size = 0.002;
    mesh.surfaceRefinements = {plate, screen};
    ASSERT_TRUE(write());
    EXPECT_TRUE(entry("plate").isEmpty());
    EXPECT_TRUE(entry("screen").isEmpty());
    EXPECT_FALSE(text.contains("ifc_staged"));
    // No size is set for the interface, and it is refined one level below the cell size.
    EXPECT_EQ(entry("interface_2"),
              "        interface_2\n{\n            level (1 1);\n            faceZone "
              "interface_2Faces;\n            faceType internal;\n}\n");
    // The porous screen is refined through a box around it, 0.0015 larger on each side: 0.4 -
    // 0.0015 = 0.3985 and 0.41 + 0.0015 = 0.4115. Level 3 is the first that reaches the wanted
    // 0.002, since 0.01 / 4 = 0.0025 is too coarse and 0.01 / 8 = 0.00125 is fine enough.
    EXPECT_TRUE(text.contains("    screen_refBand\n    {\n        type searchableBox;\n"
                              "        min (0.3985 -0.0015 -0.0015);\n"
                              "        max (0.4115 0.1015 0.1015);\n    }\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("        screen_refBand\n        {\n            mode inside;\n"
                              "            levels ((1E15 3));\n        }\n"));
    EXPECT_TRUE(text.contains("allowFreeStandingZoneFaces true;"));
}

// Two regions share the plane x = 1. With regions present the interface surface there gets no
// entry, because the region surfaces define the zones and the faces between them.
TEST_F(SnappyDict, RegionSurfaces)
{
    curved("wall.stl");
    box("closed_geometry.stl", {0, 0, 0}, {2, 1, 1});
    box("regions/fluid.stl", {0, 0, 0}, {1, 1, 1});
    box("regions/solid.stl", {1, 0, 0}, {2, 1, 1});
    box("internal/interface.stl", {1, 0, 0}, {1.01, 1, 1});
    ASSERT_TRUE(write());
    EXPECT_TRUE(entry("interface").isEmpty());
    EXPECT_TRUE(text.contains("    closed_geometry\n    {\n        type triSurfaceMesh;\n"
                              "        file \"closed_geometry.stl\";\n    }\n"));
    EXPECT_TRUE(text.contains("    fluid_region\n    {\n        type triSurfaceMesh;\n"
                              "        file \"regions/fluid.stl\";\n    }\n    solid_region\n"));
    EXPECT_TRUE(text.contains("allowFreeStandingZoneFaces false;"));
    EXPECT_TRUE(text.contains("explicitFeatureSnap false;\n    implicitFeatureSnap true;"));
    // Each region's surface bounds a cell zone of its name, and the faces between the zones are
    // snapped onto it.
    for (const char* region : {"fluid", "solid"})
        EXPECT_EQ(
            entry(QString(region) + "_region"),
            QString("        %1_region\n{\n            level (0 0);\n            faceZone %1;\n"
                    "            cellZone %1;\n            cellZoneInside inside;\n}\n")
                .arg(region));
    EXPECT_EQ(log.lines.filter("Regular meshing region seed: (").size(), 1);

    // A region that encloses nothing stops the writer before the file is touched.
    QFile::remove(mesh.caseDir + "/system/snappyHexMeshDict");
    // Replaces the closed solid with one that lacks a side. The dictionary of the first run was
    // removed just before, so finding no file afterwards shows that the failed run didn't create
    // one.
    box("regions/solid.stl", {1, 0, 0}, {2, 1, 1}, 0x1f);
    EXPECT_FALSE(write());
    EXPECT_TRUE(
        log.lines.last().endsWith("No interior mesh seed could be found for region solid."));
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/system/snappyHexMeshDict"));
}

TEST_F(SnappyDict, AutomaticRefinementAndSnapping)
{
    curved("body.stl");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QStringList lines;
    };
    mshZone zone;
    zone.target_cell_size = 0.01;
    zone.xmax = zone.ymax = zone.zmax = 1.0f;
    // At a cell size of 0.05 a size of 0.01 needs level 3: 0.05 / 4 = 0.0125 is too coarse, 0.05 /
    // 8 = 0.00625 is enough. The last case expects that level.
    mshSurface fine = settings("body");
    fine.size = 0.01;
    // Each case lists just the lines that its settings should produce. Angle 45 leaves
    // resolveFeatureAngle at 30, as with no angle at all, while 16 lowers it to 16. A finer
    // surface beside two zones raises nSmoothPatch from 6 to 8, the value three zones give.
    const Case cases[] = {
        {"angle 45",
         [&] { mesh.setAutomaticRefinement(4, 45); },
         {"    resolveFeatureAngle 30;", "            curvatureLevel (2 0 6 -1);",
          "            gapLevel (4 0 6);", "    planarAngle 1;"}},
        {"angle 16",
         [&] { mesh.setAutomaticRefinement(0, 16); },
         {"    resolveFeatureAngle 16;", "            curvatureLevel (4 0 6 -1);"}},
        {"sharp fraction",
         [&] { mesh.setSharpFraction(0.1); },
         {"    nSmoothPatch 8;", "    tolerance    1.2;", "    nFeatureSnapIter 28;"}},
        {"three zones",
         [&] {
             mesh.setRefinementBoxes({zone, zone, zone});
         },
         {"    nSmoothPatch 8;", "    nSolveIter   36;"}},
        {"two zones",
         [&] {
             mesh.setRefinementBoxes({zone, zone});
         },
         {"    nSmoothPatch 6;", "    tolerance    1.6;", "    nSolveIter   40;",
          "    nFeatureSnapIter 20;", "    box2\n    {\n        type searchableBox;",
          "            levels ((1E15 0));"}},
        {"two zones and a finer surface",
         [&] {
             mesh.setRefinementBoxes({zone, zone});
             mesh.surfaceRefinements = {fine};
         },
         {"    nSmoothPatch 8;", "            level (3 3);"}},
    };
    for (const Case& c : cases) {
        // The cases share one mesh, so what the previous case set must be cleared before arrange()
        // runs.
        mesh.setAutomaticRefinement(0, 0);
        mesh.setSharpFraction(0);
        mesh.refinementZones.clear();
        mesh.surfaceRefinements.clear();
        c.arrange();
        ASSERT_TRUE(write()) << c.what;
        for (const QString& line : c.lines)
            EXPECT_TRUE(text.contains(line + "\n")) << c.what << ": " << line.toStdString();
    }
}

// The domain lacks one side, so no seed exists. Unlike a failing region, this failure leaves a
// file behind that has the header and the stage switches but no castellatedMeshControls.
TEST_F(SnappyDict, NoSeedInTheClosedDomain)
{
    box("wall.stl", {0, 0, 0}, {1, 1, 1}, 0x3c);
    box("closed_geometry.stl", {0, 0, 0}, {1, 1, 1}, 0x3e);  // open
    mshSurface layered = settings("wall");
    layered.layers = true;
    mesh.surfaceRefinements = {layered};
    EXPECT_FALSE(write());
    EXPECT_TRUE(log.lines.last().endsWith("No interior mesh seed could be found in the closed "
                                          "domain."));
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Mesh domain");
    EXPECT_TRUE(text.startsWith("FoamFile"));
    // Layers are still switched on in this dictionary. After a successful write the switch is
    // false here and true in the separate layer dictionary, which doesn't exist in this case.
    EXPECT_TRUE(text.contains("addLayers       true;"));
    EXPECT_FALSE(text.contains("castellatedMeshControls"));
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/system/snappyHexMeshLayersDict"));
}

TEST_F(SnappyDict, ProjectSeedIsTheHint)
{
    box("wall.stl", {0, 0, 0}, {1, 1, 1}, 0x3f);
    box("closed_geometry.stl", {0, 0, 0}, {1, 1, 1});
    // The hint is read from the project file, so it must be there before the step runs. It differs
    // from the cube's centre, the point a free search would find, so the check fails if the hint
    // is ignored.
    ASSERT_TRUE(writeJsonObjectFile(
        projectFilePath(mesh.projectPath),
        QJsonObject{{"01_Geometry", QJsonObject{{"locationInMesh", QJsonArray{0.3, 0.4, 0.6}}}}}));
    ASSERT_TRUE(write());
    seedNear({0.3, 0.4, 0.6});
}

// Two boxes touching at z = 6 mm, 60 x 20 x 26 mm in all, meshed at 1 mm: the middle of the
// upper box lies on planes of the grid, whose faces the planar split lays on the outer
// boundary. The seed is moved off them.
TEST_F(SnappyDict, SeedOffTheGridPlanes)
{
    // The masks 0x3c, 0x01 and 0x02 add up to 0x3f: the three surfaces cover each side of the box
    // exactly once.
    box("wall.stl", {0, 0, 0}, {0.06, 0.02, 0.026}, 0x3c);
    box("inlet.stl", {0, 0, 0}, {0.06, 0.02, 0.026}, 0x01);
    box("outlet.stl", {0, 0, 0}, {0.06, 0.02, 0.026}, 0x02);
    box("closed_geometry.stl", {0, 0, 0}, {0.06, 0.02, 0.026});
    ASSERT_TRUE(writeJsonObjectFile(
        projectFilePath(mesh.projectPath),
        QJsonObject{
            {"01_Geometry", QJsonObject{{"locationInMesh", QJsonArray{0.03, 0.01, 0.016}}}}}));
    for (const double cell : {0.002, 0.0015, 0.001}) {
        SCOPED_TRACE(cell);
        mesh.meshSize = cell;
        ASSERT_TRUE(write());
        // Makes sure that the planar split took place; without it the seed check wouldn't cover
        // the case described above.
        ASSERT_FALSE(mesh.planarPatches.isEmpty());
        seedNear({0.03, 0.01, 0.016});
    }
}

TEST_F(SnappyDict, LayerEntriesAndTheLayerStage)
{
    mesh.meshSize = 0.01;
    box("inlet.stl", {0, 0, 0}, {1, 1, 1}, 0x01);
    box("wall.stl", {0, 0, 0}, {1, 1, 1}, 0x3e);
    box("internal/fin.stl", {0.5, 0.2, 0.2}, {0.51, 0.4, 0.4});
    mshSurface wall = settings("wall");
    wall.layers = true;
    mshSurface again = wall;
    again.layer_count = 7;  // the same name once more: no second entry
    mshSurface fin = settings("fin");
    fin.wall = true;
    fin.layers = true;
    mesh.surfaceRefinements = {wall, again, fin};
    // The repeated name is listed once, in the order of first appearance.
    EXPECT_EQ(mesh.layerSurfaceNames(), QStringList({"wall", "fin"}));

    // Relative sizes: no thickness per surface.
    ASSERT_TRUE(write());
    EXPECT_TRUE(text.contains("    relativeSizes true;\n"));
    // The 7 comes from the second "wall" settings, so the later ones win. The wall covers five
    // sides of the box and its layers therefore extend to five grid patches; vrixGrid_0_min is
    // absent because that side belongs to the inlet.
    EXPECT_TRUE(text.contains("        \"wall|vrixGrid_0_max|vrixGrid_1_min|vrixGrid_1_max|"
                              "vrixGrid_2_min|vrixGrid_2_max\"\n        {\n"
                              "            nSurfaceLayers 7;\n            expansionRatio 1.2;\n"
                              "        }\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("        \"fin.*\"\n"));
    EXPECT_FALSE(text.contains("            firstLayerThickness"));
    // The value equals 0.5 / 1.2^2, the first of three layers that grow by 1.2 up to half a cell.
    EXPECT_TRUE(text.contains("    firstLayerThickness        0.3472222222222222;\n"
                              "    minThickness               0.05;\n"));
    EXPECT_TRUE(text.contains("addLayers       false;"));
    EXPECT_TRUE(text.contains("castellatedMesh true;"));
    const QString layers = readText(mesh.caseDir + "/system/snappyHexMeshLayersDict");
    EXPECT_TRUE(layers.contains("castellatedMesh false;\nsnap            false;\n"
                                "addLayers       true;"));
    // In the layer stage the grid patches that carry layers go by a different name, so the names
    // of the two dictionaries can't be mixed.
    EXPECT_TRUE(layers.contains("\"wall|vrixLayerGrid_0_max|vrixLayerGrid_1_min|"));
    EXPECT_FALSE(layers.contains("vrixGrid_0_max"));
    EXPECT_TRUE(layers.contains("vrixGrid_0_min"));  // the inlet has no layers

    // Absolute sizes once any layer surface has a thickness.
    fin.first_layer_thickness = 0.001;
    // Back to three layers, so that the converted thickness below can be compared with the
    // relative value above.
    wall.layer_count = 3;
    mesh.surfaceRefinements = {wall, fin};
    ASSERT_TRUE(write());
    EXPECT_TRUE(text.contains("    relativeSizes false;\n"));
    // relativeSizes applies to the whole dictionary, so the wall, which has no thickness of its
    // own, must be converted as well: 0.01 * 0.5 / 1.2^2 = 0.00347, with a tenth of it as the
    // minimum.
    EXPECT_TRUE(text.contains("            firstLayerThickness 0.003472222222222222;\n"
                              "            minThickness 0.0003472222222222223;\n"));
    EXPECT_TRUE(text.contains("            firstLayerThickness 0.001;\n"));
    EXPECT_TRUE(text.contains("    firstLayerThickness        0.003472222222222222;\n"
                              "    minThickness               0.0005;\n"));
    EXPECT_EQ(log.lines
                  .filter("Converted legacy relative layers to estimated absolute thickness "
                          "for: wall")
                  .size(),
              1);

    // An internal surface converts from at least one level below the cell size.
    fin.first_layer_thickness = 0.0;
    wall.first_layer_thickness = 0.002;
    mesh.surfaceRefinements = {wall, fin};
    ASSERT_TRUE(write());
    // Half the value of the wall: one level below 0.01 the cell is 0.005, and 0.005 * 0.5 / 1.2^2
    // = 0.001736.
    EXPECT_TRUE(text.contains("        \"fin.*\"\n        {\n            nSurfaceLayers 3;\n"
                              "            expansionRatio 1.2;\n"
                              "            firstLayerThickness 0.001736111111111111;\n"));

    // Two spellings are two surfaces.
    mshSurface upper = wall;
    upper.name = "Wall";
    mesh.surfaceRefinements = {upper, wall};
    EXPECT_EQ(mesh.layerSurfaceNames(), QStringList({"Wall", "wall"}));
}

TEST_F(SnappyDict, CurvatureSurfacesOfTheDuct)
{
    const QString project = dir.path() + "/duct";
    QString error;
    ASSERT_TRUE(vrix::test::writeCylinderInDuctProject(project, &error)) << error.toStdString();
    // Moves the mesh away from the case that SetUp prepared, so the paths below start from
    // mesh.caseDir and not from triSurface.
    vrix::test::useFixtureProject(mesh, project);
    ASSERT_TRUE(write());
    EXPECT_TRUE(
        QFile::exists(mesh.caseDir + "/constant/triSurface/curvature/cylinder_level_2.stl"));
    EXPECT_TRUE(text.contains("    vrixCurvature_0\n    {\n        type triSurfaceMesh;\n"
                              "        file \"curvature/cylinder_level_2.stl\";\n    }\n"));
    // Distances must rise while levels fall. 0.0433013 is the diagonal of a cube of 0.025 and
    // 0.0866025 that of one of 0.05, so the coarser level reaches twice as far from the surface.
    EXPECT_TRUE(text.contains("        vrixCurvature_0\n        {\n            mode distance;\n"
                              "            levels ((0.0433013 2)(0.0866025 1));\n        }\n"));
    // Level 0 adds no refinement by itself; the entry is there to carry gapLevel for the inside of
    // the domain.
    EXPECT_TRUE(text.contains("        closed_geometry\n        {\n            mode inside;\n"
                              "            levels ((1E15 0));\n            gapLevel (4 0 6);\n"));
    EXPECT_TRUE(text.contains("        { file \"planar/vrixPlanar.eMesh\"; level 0; }\n"));
    EXPECT_TRUE(text.contains("    nFeatureSnapIter 30;\n"));
}
