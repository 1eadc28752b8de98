// Cell zones and internal baffles with stand-in topoSet, splitMeshRegions and createBaffles
// that print the dictionary they were given, so each tool's log holds what it was asked to do.
#include "base/logger.h"
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"

#include "project/projectfiles.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Runs the mesh workflow's zone and baffle steps by name against a temporary case, with shell
// scripts in place of the OpenFOAM tools. The Zones fixture sets up the project, the case folders
// and the scripts; each test then writes surfaces, settings or mesh files, runs a step, and judges
// it by the tool logs in the case, the captured log lines and the prompted messages. The scripts
// make no real mesh, so what is tested is which tool runs, with which dictionary, and what the
// user is told. Captured log lines add up over a whole test, so a count of one covers every step
// run so far. One test needs no case and checks the lookup of surface settings alone.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes the parent folder first, because QFile does not create folders. A failed ASSERT returns
// from this helper only: the test is marked failed, but its body goes on.
void writeText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Reads the first point in the outsidePoints list. Text without one gives (-1, -1, -1), which
// fails a "greater than" check on x but would pass a "less than" one, so the latter needs a lower
// bound beside it.
QVector3D outsidePointOf(const QString& dictionary)
{
    const QRegularExpressionMatch m =
        QRegularExpression("outsidePoints\\s*\\(\\s*\\(([^ ]+) ([^ ]+) ([^ )]+)\\)")
            .match(dictionary);
    return m.hasMatch() ? QVector3D(m.captured(1).toFloat(), m.captured(2).toFloat(),
                                    m.captured(3).toFloat())
                        : QVector3D(-1, -1, -1);
}

class Zones : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first: the folders and the project file below are placed by the paths held in
        // the mesh object.
        m.setPath(dir.path() + "/project");
        m.meshSize = 0.002;
        QDir().mkpath(m.caseDir + "/system");
        QDir().mkpath(m.caseDir + "/constant/polyMesh");
        setSimulationType(1);
        // Each script prints the dictionary of the case folder it is passed. That folder is the
        // second argument for topoSet but the third for createBaffles, which is called with
        // -overwrite ahead of -case.
        bin.addTool("topoSet", "cat \"$2/system/topoSetDict\"");
        bin.addTool("createBaffles", "echo \"$*\"; cat \"$3/system/createBafflesDict\"");
    }
    // Rewrites the project file, not a member of the mesh object, so a test can change the type
    // between two steps and the next step picks it up from disk.
    void setSimulationType(int type)
    {
        ASSERT_TRUE(
            writeJsonObjectFile(projectFilePath(m.projectPath),
                                QJsonObject{{"00", QJsonObject{{"simulation_type", type}}}}));
    }
    // Two regions side by side: fluid x 0..0.05, solid x 0.05..0.1.
    void writeRegions()
    {
        const QString regions = m.caseDir + "/constant/triSurface/regions";
        QDir().mkpath(regions);
        ASSERT_TRUE(vrix::test::writeStlFile(
            regions + "/fluid.stl", vrix::test::boxSurface({0, 0, 0}, {0.05, 0.05, 0.05})));
        ASSERT_TRUE(vrix::test::writeStlFile(
            regions + "/solid.stl", vrix::test::boxSurface({0.05, 0, 0}, {0.1, 0.05, 0.05})));
    }
    // Keeps two outcomes apart: a step that cannot be invoked fails the test here, while the
    // step's own result is returned so that a test may expect false. Since ok starts as false, a
    // step that reports nothing counts as failed.
    bool step(const char* name)
    {
        bool ok = false;
        EXPECT_TRUE(vrix::test::invokeMeshStep(m, name, &ok)) << name;
        return ok;
    }
    // Takes any path relative to the case, not only logs. A missing file reads as empty text, so
    // an EXPECT_FALSE on its contents also passes when nothing was written; such checks need a
    // positive one on the same text.
    QString caseLog(const QString& name) const { return readText(m.caseDir + "/" + name); }

    // Declared first and so destroyed last: the folder outlives the mesh object and the helpers
    // that follow it.
    QTemporaryDir dir;
    Mesh m;
    vrix::test::FakeFoamBin bin;
    vrix::test::LogCapture log;
    vrix::test::ScopedPrompt prompt;
};

}  // namespace

// Takes one step through its routes in turn: a single region, zones cut by topoSet, zones already
// in the mesh, zones that miss a cell, volumes that do not match, and a mesh size of zero.
TEST_F(Zones, RegionZonesCutByTopoSetLeaveOutEarlierZones)
{
    // One region: nothing to do.
    const QString regions = m.caseDir + "/constant/triSurface/regions";
    QDir().mkpath(regions);
    ASSERT_TRUE(vrix::test::writeStlFile(regions + "/fluid.stl",
                                         vrix::test::boxSurface({0, 0, 0}, {0.05, 0.05, 0.05})));
    EXPECT_TRUE(step("buildRegionCellZones"));
    // The step succeeds without running the tool; the missing log is the proof.
    EXPECT_FALSE(QFile::exists(m.caseDir + "/log.topoSet_fluid"));

    writeRegions();
    ASSERT_TRUE(step("buildRegionCellZones")) << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.lines.filter("falling back to region STL topoSet").size(), 1);
    const QString fluid = caseLog("log.topoSet_fluid");
    const QString solid = caseLog("log.topoSet_solid");
    // Each zone is cut with the other region's interior point as the outside point.
    EXPECT_GT(outsidePointOf(fluid).x(), 0.05f) << fluid.toStdString();
    EXPECT_LT(outsidePointOf(solid).x(), 0.05f) << solid.toStdString();
    // Rules out the -1 that outsidePointOf gives when no point is found, which would have passed
    // the check above.
    EXPECT_GT(outsidePointOf(solid).x(), 0.0f);
    for (const QString& text : {fluid, solid}) {
        // A quarter of the mesh size: 0.002 / 4 = 0.0005.
        EXPECT_TRUE(text.contains("            nearDistance 0.0005;\n"));
        EXPECT_TRUE(text.contains("        source  surfaceToCell;\n"));
    }
    EXPECT_TRUE(fluid.contains("file \"constant/triSurface/regions/fluid.stl\";"));
    EXPECT_TRUE(fluid.contains("name    fluidCells;"));
    EXPECT_TRUE(fluid.contains("        name    fluid;\n        type    cellZoneSet;"));
    // The first zone has no earlier zone to subtract, so its dictionary goes straight from the
    // cell set to the zone.
    EXPECT_FALSE(fluid.contains("action  delete;"));
    // The second zone drops the cells the first already holds.
    EXPECT_TRUE(solid.contains("        name    solidCells;\n        type    cellSet;\n"
                               "        action  delete;\n        source  zoneToCell;\n"
                               "        sourceInfo\n        {\n            zone fluid;\n"));
    // The order matters because topoSet carries out its actions in sequence: fill the cell set,
    // take out the fluid cells, then make the zone from what is left. A delete after the zone was
    // made would leave shared cells in both zones.
    EXPECT_LT(solid.indexOf("action  new;"), solid.indexOf("action  delete;"));
    EXPECT_LT(solid.indexOf("action  delete;"), solid.indexOf("cellZoneSet"));
    EXPECT_TRUE(solid.startsWith("FoamFile\n{\n    version 2.0;\n    format ascii;\n"));
    EXPECT_TRUE(solid.endsWith("    }\n);\n"));
    EXPECT_EQ(log.lines.filter("Region cellZone built from STL: solid").size(), 1);

    // Zones snappyHexMesh already made are used as they are when every cell is in one; each
    // region's cells are weighed against its body.
    QFile::remove(m.caseDir + "/log.topoSet_fluid");
    const QString polyMesh = m.caseDir + "/constant/polyMesh";
    // Two cells in a row along x, split at 0.05 like the region boxes. Each holds 0.05 x 0.05 x
    // 0.05 = 0.000125 m3, the same as its body, so the deviation is 0 % and no message appears.
    ASSERT_TRUE(vrix::test::writeCellRowMesh(polyMesh, {0, 0.05, 0.1}, 0.05, 0.05,
                                             {{"fluid", {0}}, {"solid", {1}}}));
    EXPECT_TRUE(step("buildRegionCellZones"));
    EXPECT_FALSE(QFile::exists(m.caseDir + "/log.topoSet_fluid"));
    EXPECT_EQ(log.lines.filter("using snappy-generated multi-region zones").size(), 1);
    EXPECT_EQ(log.lines
                  .filter("Region fluid: 0.000125 m3 of cells for a body of 0.000125 m3 "
                          "(0.00 %).")
                  .size(),
              1);
    EXPECT_TRUE(prompt->messages.isEmpty());
    // Zones that leave a cell out are not the regions: topoSet cuts them.
    ASSERT_TRUE(vrix::test::writeCellRowMesh(polyMesh, {0, 0.05, 0.1}, 0.05, 0.05,
                                             {{"fluid", {0}}, {"solid", {}}}));
    EXPECT_TRUE(step("buildRegionCellZones"));
    EXPECT_TRUE(QFile::exists(m.caseDir + "/log.topoSet_fluid"));
    // Cleared so that the count below covers the next step alone.
    prompt->messages.clear();
    // Regions whose cells hold more than a few per cent less or more than their bodies are
    // told, with their figures.
    ASSERT_TRUE(vrix::test::writeCellRowMesh(polyMesh, {0, 0.046, 0.1}, 0.05, 0.05,
                                             {{"fluid", {0}}, {"solid", {1}}}));
    EXPECT_TRUE(step("buildRegionCellZones"));
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Region zones");
    EXPECT_TRUE(prompt->messages[0].text.startsWith(
        "Region fluid: its cells hold 0.000115 m³, 8.0 % less than its body's 0.000125 m³.\n"
        "Region solid: its cells hold 0.000135 m³, 8.0 % more than its body's 0.000125 m³.\n\n"))
        << prompt->messages[0].text.toStdString();
    prompt->messages.clear();
    // Without the mesh there are no ready zones to use, so topoSet must run and its dictionary
    // shows the near distance for a mesh size of zero.
    QDir(polyMesh).removeRecursively();
    QDir().mkpath(polyMesh);
    m.meshSize = 0.0;
    QFile::remove(m.caseDir + "/constant/polyMesh/cellZones");
    EXPECT_TRUE(step("buildRegionCellZones"));
    // A quarter of zero would be zero; the dictionary gets a small positive distance instead.
    EXPECT_TRUE(caseLog("log.topoSet_fluid").contains("nearDistance 1e-06;"));
}

TEST_F(Zones, RegionZoneFailures)
{
    writeRegions();
    // Replaces the fixture's script. It prints before it fails, so the check on the log shows that
    // a failing tool's output is kept too.
    bin.addTool("topoSet", "echo 'outsidePoint is not inside any cell'; exit 1");
    EXPECT_FALSE(step("buildRegionCellZones"));
    // A single message, about fluid: the step stops at the first region that fails and does not go
    // on to solid.
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Region zones");
    EXPECT_EQ(prompt->messages[0].text, "topoSet failed while building the fluid cellZone.");
    EXPECT_TRUE(caseLog("log.topoSet_fluid").contains("not inside any cell"));

    // An open region surface has no inside, even in a conjugate heat transfer case.
    setSimulationType(2);
    // The mask 0x1f has five bits set for the six sides of the box, which leaves one side open.
    ASSERT_TRUE(vrix::test::writeStlFile(
        m.caseDir + "/constant/triSurface/regions/solid.stl",
        vrix::test::boxSurface({0.05, 0, 0}, {0.1, 0.05, 0.05}, false, 0x1f)));
    EXPECT_FALSE(step("buildRegionCellZones"));
    // The topoSet script still exits with 1, so the false result alone would not tell the cause.
    // This line shows that it was the search for an interior point that failed.
    EXPECT_EQ(
        log.lines.filter("No interior mesh seed could be found for region STL: solid.stl").size(),
        1);

    // The solid surface is still open, yet the message is about the tool: a missing topoSet is
    // reported ahead of the surface's fault.
    QFile::remove(bin.path("topoSet"));
    EXPECT_FALSE(step("buildRegionCellZones"));
    EXPECT_EQ(prompt->messages.last().text,
              "Required OpenFOAM tool topoSet was not found.\nMissing in:\n" +
                  QDir::toNativeSeparators(bin.folder()));
}

TEST_F(Zones, SplitMeshRegionsNamesTheRegionsAfterTheSurfaces)
{
    setSimulationType(2);
    writeRegions();
    const QString zones = "FoamFile\n{\n    class regIOobject;\n}\n2\n(\nregion0\n{\n"
                          "    type cellZone;\n}\nregion1\n{\n    type cellZone;\n}\n)\n";
    // The line breaks are escaped so that the text fits in one printf command, which turns them
    // back and writes the cellZones file of the case. The echoed arguments land in the tool's log,
    // where the options are checked below.
    bin.addTool("splitMeshRegions", "echo \"$*\"; printf '" + QString(zones).replace("\n", "\\n") +
                                        "' > \"$2/constant/polyMesh/cellZones\"");
    ASSERT_TRUE(step("buildRegionCellZones")) << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.lines.filter("Region cellZones built with splitMeshRegions.").size(), 1);
    const QString renamed = caseLog("constant/polyMesh/cellZones");
    // region0 has to become fluid and region1 solid, while the list around the names stays as it
    // was.
    EXPECT_TRUE(renamed.contains("(\nfluid\n{")) << renamed.toStdString();
    EXPECT_TRUE(renamed.contains("}\nsolid\n{"));
    EXPECT_FALSE(renamed.contains("region"));
    EXPECT_TRUE(caseLog("log.splitMeshRegions").contains("-makeCellZones -overwrite"));
    EXPECT_FALSE(QFile::exists(m.caseDir + "/log.topoSet_fluid"));

    // A connected mesh gives a single region: the topoSet route takes over.
    QFile::remove(m.caseDir + "/constant/polyMesh/cellZones");
    // One zone for two region surfaces cannot be matched by name, so the step must not accept it
    // although the tool succeeded.
    bin.addTool("splitMeshRegions", "printf '1\\n(\\nregion0\\n{\\n}\\n)\\n' > "
                                    "\"$2/constant/polyMesh/cellZones\"");
    ASSERT_TRUE(step("buildRegionCellZones"));
    EXPECT_EQ(log.lines.filter("falling back to region STL topoSet").size(), 1);
    EXPECT_TRUE(QFile::exists(m.caseDir + "/log.topoSet_fluid"));
    EXPECT_TRUE(QFile::exists(m.caseDir + "/log.topoSet_solid"));
}

TEST_F(Zones, PorousAndRotatingVolumeZones)
{
    // Gives every zone both a box and a cylinder, so the type text alone decides which of the two
    // shapes reaches the dictionary.
    auto zone = [](const QString& name, const QString& type, bool porous, bool rotating) {
        mshZone z;
        z.name = name;
        z.zone_type = type;
        z.refinement = false;
        z.porous = porous;
        z.rotating = rotating;
        z.xmin = 0.1f, z.ymin = 0.1f, z.zmin = 0.1f;
        z.xmax = 0.2f, z.ymax = 0.25f, z.zmax = 0.3f;
        z.px1 = 0.3f, z.py1 = 0.2f, z.pz1 = 0.1f;
        // This point lies on the rim: its offset from the first is (0.03, 0.04, 0), and
        // sqrt(0.0009 + 0.0016) = 0.05. The third point is the other end of the axis and comes out
        // as p2 in the dictionary.
        z.px2 = 0.33f, z.py2 = 0.24f, z.pz2 = 0.1f;  // radius 0.05
        z.px3 = 0.3f, z.py3 = 0.2f, z.pz3 = 0.3f;
        return z;
    };
    // The types are written unevenly on purpose: padded capitals and the short "Cyl" must both
    // read as a cylinder, and "sphere" falls back to a box.
    m.refinementZones = {zone("filter", "box", true, false), zone("", " CYLINDER ", true, false),
                         zone("bad", "box", true, false), zone("", "sphere", false, true),
                         zone("rotor", "Cyl", false, true)};
    m.refinementZones[2].xmax = 0.1f, m.refinementZones[2].ymax = 0.1f,
    m.refinementZones[2].zmax = 0.1f;  // no volume: left out

    ASSERT_TRUE(step("buildPorousCellZones"));
    const QString filter = caseLog("log.topoSet_filter");
    EXPECT_TRUE(filter.contains("        source  boxToCell;\n        sourceInfo\n        {\n"
                                "            box (0.1 0.1 0.1) (0.2 0.25 0.3);\n        }\n"))
        << filter.toStdString();
    EXPECT_TRUE(filter.contains("name    filterCells;"));
    // A zone without a name is called after its shape and its place in the count from one, so the
    // second zone becomes cyl2.
    const QString cyl = caseLog("log.topoSet_cyl2");
    EXPECT_TRUE(cyl.contains("            p1 (0.3 0.2 0.1);\n            p2 (0.3 0.2 0.3);\n"
                             "            radius 0.05;\n"))
        << cyl.toStdString();
    EXPECT_FALSE(QFile::exists(m.caseDir + "/log.topoSet_bad"));
    // Two of the three porous zones: the one without volume is passed over and does not fail the
    // step.
    EXPECT_EQ(log.lines.filter("Porous cellZone built: ").size(), 2);

    // Rotating zones count after all five zones: the first unnamed one is box6.
    ASSERT_TRUE(step("buildRotatingCellZones"));
    EXPECT_TRUE(caseLog("log.topoSet_box6").contains("boxToCell"));
    EXPECT_TRUE(caseLog("log.topoSet_rotor").contains("cylinderToCell"));
    EXPECT_EQ(log.lines.filter("Rotating cellZone built: box6").size(), 1);

    bin.addTool("topoSet", "exit 1");
    // box6 comes before rotor, so it is the zone named in the failure message.
    EXPECT_FALSE(step("buildRotatingCellZones"));
    EXPECT_EQ(prompt->messages.last().title, "Rotating zones");
    EXPECT_EQ(prompt->messages.last().text,
              "topoSet failed while building the box6 rotating cellZone.");

    setSimulationType(2);
    // topoSet still exits with 1 here, so success shows that the step returned without calling it.
    EXPECT_TRUE(step("buildPorousCellZones"));
    EXPECT_EQ(log.lines.filter("Skipping porous cellZone build for CHT mesh workflow.").size(), 1);
}

TEST(SurfaceSettings, LookupIsTrimmedAndCaseBlind)
{
    mshSurface baffle;
    baffle.name = " Baffle ";
    baffle.porous = true;
    Mesh m;
    m.surfaceRefinements = {baffle};
    const QHash<QString, mshSurface> settings = m.surfaceSettingsByName();
    EXPECT_TRUE(lookupSurfaceSettings(settings, "baffle").porous);
    // An unknown name gives default settings, not an error, so callers get a usable value such as
    // three layers but cannot tell from it that the surface was listed. The empty name is what
    // marks it.
    const mshSurface none = lookupSurfaceSettings(settings, "fan_blade");
    EXPECT_EQ(none, mshSurface{});
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_EQ(none.layer_count, 3);
}

TEST_F(Zones, FaceZoneWithFaces)
{
    EXPECT_FALSE(faceZoneHasFaces(m, "plateFaces"));  // no file
    // The two zones use both layouts of a face list, the count on the same line and on a line of
    // its own. The empty zone comes first, so a search that ran past its block would find the 24
    // of plateFaces and call it filled.
    writeText(
        m.caseDir + "/constant/polyMesh/faceZones",
        "2\n(\nemptyFaces\n{\n    type faceZone;\nfaceLabels      List<label> 0();\n}\n"
        "plateFaces\n{\n    type faceZone;\nfaceLabels      List<label> \n24\n(\n1\n)\n}\n)\n");
    EXPECT_TRUE(faceZoneHasFaces(m, "plateFaces"));
    EXPECT_FALSE(faceZoneHasFaces(m, "emptyFaces"));
    EXPECT_FALSE(faceZoneHasFaces(m, "otherFaces"));
}

TEST_F(Zones, InternalSurfacesBecomeBaffles)
{
    const QString internal = m.caseDir + "/constant/triSurface/internal";
    QDir().mkpath(internal);
    // A box without thickness in x, with a single side kept, is a flat open sheet at x = 0.1. All
    // five files hold this same sheet, so only names and ticks can make their treatment differ.
    const auto plate = vrix::test::boxSurface({0.1, 0, 0}, {0.1, 0.05, 0.05}, false, 0x1);
    for (const char* name : {"fan_blade", "Interface1", "plate", "screen", "interWall"})
        ASSERT_TRUE(vrix::test::writeStlFile(internal + "/" + name + ".stl", plate));
    mshSurface thin;
    thin.name = "plate";
    thin.wall = true;
    // A thin wall whose name reads as an interface is a wall pair all the same.
    mshSurface namedThin = thin;
    namedThin.name = "interWall";
    mshSurface porous;
    // The capital and the trailing space must not keep these settings from reaching screen.stl.
    porous.name = "Screen ";
    porous.porous = true;
    // Ticked as a wall as well: the cyclic pair expected further down shows that porous wins over
    // wall outside conjugate heat transfer.
    porous.wall = true;
    m.surfaceRefinements = {thin, porous, namedThin};
    // snappyHexMesh made the plate's zone; the screen's is listed without faces.
    writeText(m.caseDir + "/constant/polyMesh/faceZones",
              "2\n(\nplateFaces\n{\nfaceLabels List<label> 4(1 2 3 4);\n}\n"
              "screenFaces\n{\nfaceLabels List<label> 0();\n}\n)\n");
    // A helper file left by an earlier run, recognised by its ifc_ prefix.
    writeText(m.caseDir + "/constant/triSurface/ifc_left.stl", "solid\nendsolid\n");

    vrix::test::invokeMeshStep(m, "cleanupInterfaceStaging");
    EXPECT_EQ(log.lines
                  .filter("Removed staged interface helper: " + m.caseDir +
                          "/constant/triSurface/ifc_left.stl")
                  .size(),
              1);
    ASSERT_TRUE(step("buildInterfaces")) << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.lines
                  .filter("Skipping internal surface baffle for refinement-only STL: "
                          "fan_blade")
                  .size(),
              1);
    // The surface left out is told, box and warning, with the ticks that would include it.
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Interface");
    EXPECT_TRUE(prompt->messages[0].text.startsWith(
        "The internal surface fan_blade is not in the mesh: it is ticked neither Thin wall nor "
        "Porous / Fan in Mesh > Surface"))
        << prompt->messages[0].text.toStdString();
    EXPECT_EQ(log.lines.filter(Logger::formatLine(1, {}, prompt->messages[0].text)).size(), 1);
    EXPECT_FALSE(QFile::exists(m.caseDir + "/log.createBaffles_fan_blade"));

    // The mesh already has plateFaces with four faces, so the step goes straight to createBaffles.
    EXPECT_FALSE(QFile::exists(m.caseDir + "/log.topoSet_plate"));
    const QString plateBaffles = caseLog("log.createBaffles_plate");
    EXPECT_TRUE(plateBaffles.startsWith("-overwrite -case " + m.caseDir + "\n"));
    EXPECT_TRUE(plateBaffles.contains(
        "internalFacesOnly true;\n\nbaffles\n{\n    plate\n    {\n        type     faceZone;\n"
        "        zoneName plateFaces;\n        patchPairs { type wall; }\n    }\n}\n"))
        << plateBaffles.toStdString();
    EXPECT_EQ(log.lines.filter("Internal wall built: plate").size(), 1);

    // A zone that is listed but has no faces counts as missing, so topoSet has to make it from the
    // surface.
    const QString screenSet = caseLog("log.topoSet_screen");
    EXPECT_TRUE(screenSet.contains("        name    screenFaces;\n        type    faceZoneSet;\n"
                                   "        action  new;\n"
                                   "        source  searchableSurfaceToFaceZone;\n"))
        << screenSet.toStdString();
    // topoSet reads a staged copy with the ifc_ prefix, not the file in the internal folder.
    EXPECT_TRUE(screenSet.contains("surface triSurfaceMesh;\n            surfaceName "
                                   "ifc_screen.stl;\n"));
    EXPECT_TRUE(caseLog("log.createBaffles_screen").contains("patchPairs { type cyclic; }"));
    EXPECT_EQ(
        log.lines.filter("Building internal porous baffle from STL: " + internal + "/screen.stl")
            .size(),
        1);
    // Interface1 has no settings at all; its name alone makes it an interface with a cyclic pair.
    EXPECT_TRUE(caseLog("log.createBaffles_Interface1").contains("patchPairs { type cyclic; }"));
    EXPECT_EQ(log.lines.filter("Internal interface built: Interface1").size(), 1);
    EXPECT_TRUE(caseLog("log.createBaffles_interWall").contains("patchPairs { type wall; }"));
    EXPECT_EQ(log.lines.filter("Internal wall built: interWall").size(), 1);
    // After a successful run no staged copy may remain.
    EXPECT_TRUE(QDir(m.caseDir + "/constant/triSurface").entryList({"ifc_*"}).isEmpty());

    // In a conjugate heat transfer case interfaces and porous sheets are walls.
    setSimulationType(2);
    ASSERT_TRUE(step("buildInterfaces"));
    EXPECT_TRUE(caseLog("log.createBaffles_screen").contains("patchPairs { type wall; }"));
    EXPECT_TRUE(caseLog("log.createBaffles_Interface1").contains("patchPairs { type wall; }"));
    // Still one line in total, because the first run reported Interface1 as an interface and not
    // as a wall.
    EXPECT_EQ(log.lines.filter("Internal wall built: Interface1").size(), 1);

    // A failing tool stops at that surface and leaves its staged copy for the next clean-up.
    setSimulationType(1);
    bin.addTool("topoSet", "exit 1");
    EXPECT_FALSE(step("buildInterfaces"));
    EXPECT_EQ(prompt->messages.last().title, "Interface");
    EXPECT_TRUE(prompt->messages.last().text.startsWith("topoSet failed for "));
    // One staged copy means that the step stopped at the first surface that needed topoSet; going
    // on would have staged more.
    EXPECT_EQ(QDir(m.caseDir + "/constant/triSurface").entryList({"ifc_*"}).size(), 1);
    // topoSet now succeeds without doing anything, so the step gets as far as the failing
    // createBaffles.
    bin.addTool("topoSet", "true");
    bin.addTool("createBaffles", "exit 1");
    EXPECT_FALSE(step("buildInterfaces"));
    EXPECT_TRUE(prompt->messages.last().text.startsWith("createBaffles failed for "));

    QFile::remove(bin.path("createBaffles"));
    EXPECT_FALSE(step("buildInterfaces"));
    // The message names both tools even though only createBaffles was removed.
    EXPECT_EQ(prompt->messages.last().text,
              "Required OpenFOAM tools for internal interfaces were not found.\nMissing topoSet "
              "and/or createBaffles in:\n" +
                  QDir::toNativeSeparators(bin.folder()));
}
