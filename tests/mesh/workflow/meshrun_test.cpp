// Whole meshing runs through setAndRunMesh: the real OpenFOAM tools on the fixture cases, and
// stand-ins for the tools whose failure must end the run.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"

#include "platform/openfoam.h"
#include "project/projectfiles.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using vrix::test::boundaryPatches;
using vrix::test::meshCellCount;
using Patch = vrix::test::FixturePatch;

QString readText(const QString& path)
{
    // A file that cannot be opened reads as an empty text, so a `contains` check on it simply
    // fails.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QList<int> values(const QSignalSpy& spy)
{
    // Collects the first argument of every emission in the order they came, which turns a spy into
    // a list of progress values.
    QList<int> list;
    for (const QList<QVariant>& args : spy)
        list.append(args[0].toInt());
    return list;
}

bool processAlive(qint64 pid)
{
    // Linux keeps /proc/<pid> until an ended process has been collected by its parent, so false
    // means it is fully gone. The guard covers a pid that was never set.
    return pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Drives whole runs and observes them from outside: `finished` and `progress` record the signals,
// `log` and `prompt` what the user would see. The spies are declared after `m` because they
// connect to it while the fixture is being built.
class MeshRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vrix::test::openFoamToolsAvailable())
            GTEST_SKIP() << "OpenFOAM tools not installed";
    }
    // One run to its end: true when it finished, with meshFinished once.
    bool run(int cores)
    {
        // Both spies are emptied so that `finished[0][0]` and the progress values belong to the
        // run started here.
        finished.clear();
        progress.clear();
        m.setAndRunMesh(vrix::test::fixtureCellSize, cores);
        // A run that fails early has already sent its signal when setAndRunMesh returns. Waiting
        // then would sit out the full five minutes for a second one, so the list is looked at
        // first.
        if (finished.isEmpty() && !finished.wait(300000))
            return false;
        // Gives a wrongly repeated signal the chance to arrive before the count is taken.
        QCoreApplication::processEvents();
        return finished.size() == 1;
    }
    QString allLog() const { return log.lines.join('\n'); }

    QTemporaryDir dir;
    Mesh m;
    vrix::test::LogCapture log;
    vrix::test::ScopedPrompt prompt;
    QSignalSpy finished{&m, &Mesh::meshFinished};
    QSignalSpy progress{&m, &Mesh::updProgressToMainWin};
};

}  // namespace

TEST_F(MeshRun, BoxInABoxSerialAndOnTwoCores)
{
    const QString project = dir.path() + "/boxinbox";
    ASSERT_TRUE(vrix::test::writeBoxInBoxProject(project));
    vrix::test::useFixtureProject(m, project);

    // Started directly and not through `run()`, because the test has to step in while checkMesh is
    // still working.
    m.setAndRunMesh(vrix::test::fixtureCellSize, 1);
    // setAndRunMesh returns once checkMesh runs; a second start meanwhile is ignored.
    ASSERT_TRUE(m.generationRunning && m.isRunning()) << allLog().toStdString();
    const QList<int> before = values(progress);
    // Asks for another cell size and four cores. Neither the progress nor `numCore` may move, or
    // the running job would be disturbed.
    m.setAndRunMesh(0.01, 4);
    EXPECT_EQ(values(progress), before);
    EXPECT_EQ(m.numCore, 1);
    ASSERT_TRUE(finished.wait(120000));
    QCoreApplication::processEvents();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool()) << allLog().toStdString();
    // The full sequence of a run without boundary layers; the test with layers expects a 75 as
    // well.
    EXPECT_EQ(values(progress), QList<int>({2, 5, 10, 20, 45, 90, 100}));
    EXPECT_TRUE(prompt->messages.isEmpty());

    EXPECT_EQ(vrix::test::boxInBoxPatchMismatch(m.caseDir), "");
    const long long cells = meshCellCount(m.caseDir);
    EXPECT_GE(cells, 4000);
    EXPECT_LE(cells, 5000);
    EXPECT_TRUE(readText(m.caseDir + "/log.checkMesh").contains("Mesh OK."));
    EXPECT_TRUE(QFile::exists(m.caseDir + "/case.foam"));
    // The mesh statistics have been saved to the project file by the time the run is reported as
    // finished.
    EXPECT_TRUE(readText(projectFilePath(project)).contains("\"mesh_stat\""));
    EXPECT_EQ(log.lines.filter("(completed).").size(), 1);

    // Two processes give the serial mesh; the stage tools' output joins the snappyHexMesh log.
    ASSERT_TRUE(run(2));
    EXPECT_TRUE(finished[0][0].toBool()) << allLog().toStdString();
    EXPECT_EQ(meshCellCount(m.caseDir), cells);
    EXPECT_EQ(boundaryPatches(m.caseDir).keys(), QStringList({"inlet", "outlet", "wall"}));
    const QString snappyLog = readText(m.caseDir + "/log.snappyHexMesh");
    const qsizetype decomposed = snappyLog.indexOf("Processor 1");
    const qsizetype meshed = snappyLog.indexOf("Finished meshing");
    const qsizetype reconstructed = snappyLog.indexOf("reconstructParMesh");
    // `indexOf` gives -1 for a text that is not found. Starting with >= 0 and comparing upwards
    // proves that all three are there and in this order.
    EXPECT_GE(decomposed, 0);
    EXPECT_GT(meshed, decomposed);
    EXPECT_GT(reconstructed, meshed);
}

TEST_F(MeshRun, LayersOnTheWall)
{
    const QString project = dir.path() + "/layers";
    ASSERT_TRUE(vrix::test::writeBoxInBoxProject(project));
    vrix::test::useFixtureProject(m, project);
    mshSurface wall;
    // The name has to be that of the patch the layers grow on.
    wall.name = "wall";
    wall.layers = true;
    wall.layer_count = 3;
    m.setSurfaceRefinements({wall});

    ASSERT_TRUE(run(1));
    EXPECT_TRUE(finished[0][0].toBool()) << allLog().toStdString();
    EXPECT_TRUE(values(progress).contains(75));
    EXPECT_EQ(boundaryPatches(m.caseDir).keys(), QStringList({"inlet", "outlet", "wall"}));
    const QStringList layerLine = log.lines.filter("Boundary layers: ");
    ASSERT_EQ(layerLine.size(), 1) << allLog().toStdString();
    // The log sums up the layers in one line, and on this plain geometry the wall must be covered
    // completely.
    EXPECT_TRUE(layerLine[0].contains("(100.0%)")) << layerLine[0].toStdString();
    EXPECT_TRUE(
        readText(m.caseDir + "/log.snappyHexMesh").contains("Vrix: native OpenFOAM layer stage"));
}

TEST_F(MeshRun, VolumeZonesAndAThinWallPlate)
{
    const QString project = dir.path() + "/zones";
    ASSERT_TRUE(vrix::test::writeBoxInBoxProject(project));
    vrix::test::useFixtureProject(m, project);
    // A square plate across the flow behind the cube, meshed as a thin wall.
    vrix::geometry::SurfaceMesh plate =
        vrix::test::boxSurface({0.75, 0.1, 0.1}, {0.75, 0.4, 0.4}, false, 0x1);
    // Surfaces for thin walls lie in triSurface/internal. The plate has the same x for both
    // corners and one side of the box, so it is a single flat rectangle without thickness.
    QDir().mkpath(m.caseDir + "/constant/triSurface/internal");
    ASSERT_TRUE(vrix::test::writeStlFile(m.caseDir + "/constant/triSurface/internal/plate.stl",
                                         plate, "plate"));
    // Tied to plate.stl by its name; `wall` is what turns the surface into an internal wall.
    mshSurface thin;
    thin.name = "plate";
    thin.wall = true;
    m.setSurfaceRefinements({thin});
    mshZone porous;
    porous.name = "filter";
    // Neither zone refines the mesh; they are there to become cell zones.
    porous.refinement = false;
    porous.porous = true;
    // The zone stores its box twice, as two corner points and as minimum and maximum, and both
    // must describe the same box: 0.1 long and 0.4 wide and high.
    porous.px1 = porous.xmin = 0.6f, porous.py1 = porous.ymin = 0.05f,
    porous.pz1 = porous.zmin = 0.05f;
    porous.px2 = porous.xmax = 0.7f, porous.py2 = porous.ymax = 0.45f,
    porous.pz2 = porous.zmax = 0.45f;
    // Left without a name on purpose of the check below, which expects a generated one.
    mshZone rotor;
    rotor.refinement = false;
    rotor.rotating = true;
    rotor.zone_type = "cylinder";
    // The second point lies 0.1 from the first along x and the third 0.4 from it along z, so the
    // two directions are at right angles.
    rotor.px1 = 0.15f, rotor.py1 = 0.25f, rotor.pz1 = 0.05f;
    rotor.px2 = 0.25f, rotor.py2 = 0.25f, rotor.pz2 = 0.05f;
    rotor.px3 = 0.15f, rotor.py3 = 0.25f, rotor.pz3 = 0.45f;
    m.setRefinementBoxes({porous, rotor});

    ASSERT_TRUE(run(1));
    EXPECT_TRUE(finished[0][0].toBool()) << allLog().toStdString();
    const QMap<QString, Patch> patches = boundaryPatches(m.caseDir);
    // The thin wall appears as two patches, one for each side of the plate.
    EXPECT_EQ(patches.keys(),
              QStringList({"inlet", "outlet", "plate_master", "plate_slave", "wall"}));
    EXPECT_EQ(patches["plate_master"].type, "wall");
    EXPECT_EQ(patches["plate_slave"].type, "wall");
    EXPECT_GT(patches["plate_master"].faces, 0);
    // Both sides are made from the same mesh faces, so their counts must agree.
    EXPECT_EQ(patches["plate_master"].faces, patches["plate_slave"].faces);
    EXPECT_EQ(log.lines.filter("Internal wall built: plate").size(), 1);
    // No intermediate surface of the wall may be left in the case folder.
    EXPECT_FALSE(QFile::exists(m.caseDir + "/constant/triSurface/ifc_plate.stl"));

    // The unnamed rotating zone is numbered after both zones of the list.
    const QString zones = readText(m.caseDir + "/constant/polyMesh/cellZones");
    // In cellZones each zone is a name followed by a brace. The pattern asks for both, so a longer
    // name that merely contains "filter" does not match.
    EXPECT_TRUE(zones.contains(QRegularExpression("\\bfilter\\s*\\{"))) << zones.toStdString();
    // The list has two zones, so the generated number is 3.
    EXPECT_TRUE(zones.contains(QRegularExpression("\\bcyl3\\s*\\{")));
    EXPECT_EQ(log.lines.filter("Porous cellZone built: filter").size(), 1);
    EXPECT_EQ(log.lines.filter("Rotating cellZone built: cyl3").size(), 1);
    EXPECT_TRUE(readText(m.caseDir + "/log.checkMesh").contains("Mesh OK."));
}

TEST_F(MeshRun, CylinderInADuct)
{
    const QString project = dir.path() + "/duct";
    ASSERT_TRUE(vrix::test::writeCylinderInDuctProject(project));
    vrix::test::useFixtureProject(m, project);
    ASSERT_TRUE(run(1));
    EXPECT_TRUE(finished[0][0].toBool()) << allLog().toStdString();
    EXPECT_EQ(boundaryPatches(m.caseDir).keys(),
              QStringList({"cylinder", "inlet", "outlet", "wall"}));
    const long long cells = meshCellCount(m.caseDir);
    // The bounds are wide enough for small differences in refinement but catch a cylinder that was
    // not refined or a mesh that ran away.
    EXPECT_GE(cells, 4500);
    EXPECT_LE(cells, 6500);
}

TEST_F(MeshRun, BreakDuringSnappyHexMesh)
{
    const QString project = dir.path() + "/break";
    ASSERT_TRUE(vrix::test::writeBoxInBoxProject(project));
    vrix::test::useFixtureProject(m, project);
    // Stays 0 if the timer finds no running snappyHexMesh, which the check after the run reports
    // as a Break that came too late.
    qint64 pid = 0;
    QObject::connect(&m, &Mesh::updProgressToMainWin, &m, [&](int value) {
        // Progress 10 comes before the meshing step has finished. The delay of 300 ms lets
        // snappyHexMesh start, and the timer can fire because events are still handled while the
        // tool runs.
        if (value == 10)
            QTimer::singleShot(300, &m, [&] {
                // The id has to be read before the abort, after which the process object may no
                // longer be there.
                if (m.snappyProcess)
                    pid = m.snappyProcess->processId();
                m.abortMeshGeneration();
            });
    });
    // True means that the run came to its end and said so once; that it was cancelled shows in the
    // signal's argument.
    ASSERT_TRUE(run(1));
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_GT(pid, 0) << "the Break came after snappyHexMesh";
    // A Break must end the tool itself and not just stop waiting for it.
    EXPECT_FALSE(processAlive(pid));
    EXPECT_FALSE(m.isRunning());
    EXPECT_EQ(log.lines.filter("(cancelled).").size(), 1) << allLog().toStdString();
    EXPECT_EQ(values(progress).last(), 0);
    // checkMesh is the last tool, so its log would show that the run went on after the Break.
    EXPECT_FALSE(QFile::exists(m.caseDir + "/log.checkMesh"));
}

// Stand-ins for one tool each, the other tools being the real ones: the run must end failed,
// once, and say why.
TEST_F(MeshRun, AFailingToolEndsTheRun)
{
    const struct {
        const char* tool;
        const char* body;
        const char* logged;
        const char* toolLog;
    } rows[] = {
        {"blockMesh", "echo 'FOAM FATAL ERROR: bad block'; exit 1", "[ERR017] blockMesh failed",
         "log.blockMesh"},
        {"snappyHexMesh", "echo 'FOAM FATAL ERROR: no surface'; exit 1",
         "[ERR021] snappyHexMesh failed", "log.snappyHexMesh"},
    };
    // Looked up before any FakeFoamBin exists, so the paths are those of the real tools.
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tool);
        // Created anew for each row, so the broken tool of one row does not carry over to the
        // next.
        vrix::test::FakeFoamBin bin;
        // Each script passes its arguments on unchanged, and `exec` puts the real tool in the
        // shell's place, so exit code and output are the tool's own.
        for (const char* tool : {"surfaceCheck", "surfaceFeatureExtract", "blockMesh",
                                 "snappyHexMesh", "createPatch", "checkMesh"})
            bin.addTool(tool, "exec \"" + install.executable(tool) + "\" \"$@\"");
        // Overwrites the pass-through of the same name and has to come after the loop for that
        // reason.
        bin.addTool(row.tool, row.body);
        // A project for each tool keeps logs of one row from being found in the other.
        const QString project = dir.path() + "/" + row.tool;
        ASSERT_TRUE(vrix::test::writeBoxInBoxProject(project));
        vrix::test::useFixtureProject(m, project);
        log.lines.clear();
        ASSERT_TRUE(run(1));
        EXPECT_FALSE(finished[0][0].toBool());
        EXPECT_EQ(log.lines.filter(row.logged).size(), 1) << allLog().toStdString();
        EXPECT_EQ(log.lines.filter("(failed).").size(), 1);
        // Takes the text between the first two single quotes of the script, for example "FOAM
        // FATAL ERROR: bad block", and expects it in the tool's log.
        EXPECT_TRUE(readText(m.caseDir + "/" + row.toolLog)
                        .contains(QString::fromLatin1(row.body).section('\'', 1, 1)));
        EXPECT_FALSE(QFile::exists(m.caseDir + "/log.checkMesh"));
        EXPECT_EQ(values(progress).last(), 0);
    }
}

// What the driver does before the first tool: zone levels for the new cell size, the recovered
// closed surface, and a run that ends when no background grid can be written.
TEST(MeshRunStart, AGridOverTheBudgetEndsTheRunBeforeAnyTool)
{
    // No tool is started in this test, so it needs no OpenFOAM and does not use the fixture that
    // skips without it.
    QTemporaryDir dir;
    const QString project = dir.path() + "/budget";
    ASSERT_TRUE(vrix::test::writeBoxInBoxProject(project));
    Mesh m;
    vrix::test::useFixtureProject(m, project);
    vrix::test::LogCapture log;
    vrix::test::ScopedPrompt prompt;
    mshZone fine;
    fine.name = "fine";
    // From the 1e-4 cell of this run to 2e-5 is a factor of 5. Two halvings give 4 and three give
    // 8, so the level must be 3.
    fine.target_cell_size = 2e-5;
    fine.xmax = fine.ymax = fine.zmax = 0.1f;
    // A copy with the same target size. Since it does not refine, its level must come out as 0 and
    // not 3.
    mshZone filter = fine;
    filter.name = "filter";
    filter.refinement = false;
    filter.porous = true;
    m.setRefinementBoxes({fine, filter});
    const QString closed = m.caseDir + "/constant/triSurface/closed_geometry.stl";
    // Takes away the working copy so that the run has to bring it back from add/.
    ASSERT_TRUE(QFile::remove(closed));
    QSignalSpy finished(&m, &Mesh::meshFinished);
    QSignalSpy progress(&m, &Mesh::updProgressToMainWin);

    // Zero cores is not a usable number and is raised to 1.
    m.setAndRunMesh(1e-4, 0);
    EXPECT_EQ(m.numCore, 1);
    EXPECT_EQ(m.refinementZones[0].level, 3);
    EXPECT_EQ(m.refinementZones[1].level, 0);
    EXPECT_TRUE(QFile::exists(closed));
    EXPECT_EQ(log.lines.filter("Recovered closed_geometry.stl from triSurface/add.").size(), 1);
    // Checked without waiting: the run fails before anything is started in the background, so the
    // signal has come by the time the call returns.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_FALSE(m.generationRunning);
    // The sole value is the reset to 0, so not even the first step was reported.
    EXPECT_EQ(values(progress), QList<int>({0}));
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "blockMesh");
    EXPECT_TRUE(prompt->messages[0].text.startsWith("The background mesh would need "));
    // The budget is checked before the dictionary is written, and so nothing is left for blockMesh
    // to run on.
    EXPECT_FALSE(QFile::exists(m.caseDir + "/system/blockMeshDict"));
    EXPECT_FALSE(QFile::exists(m.caseDir + "/log.blockMesh"));
    EXPECT_EQ(log.lines.filter("(failed).").size(), 1);
}

TEST_F(MeshRun, AConjugateHeatTransferCaseBuildsNoBaffles)
{
    const QString project = dir.path() + "/cht";
    ASSERT_TRUE(vrix::test::writeBoxInBoxProject(project));
    // Sets the simulation type that the run reads as conjugate heat transfer. It is the one
    // difference in the project that keeps the plate below from being built.
    ASSERT_TRUE(writeJsonObjectFile(projectFilePath(project),
                                    QJsonObject{{"00", QJsonObject{{"simulation_type", 2}}}}));
    vrix::test::useFixtureProject(m, project);
    QDir().mkpath(m.caseDir + "/constant/triSurface/internal");
    ASSERT_TRUE(vrix::test::writeStlFile(
        m.caseDir + "/constant/triSurface/internal/plate.stl",
        vrix::test::boxSurface({0.75, 0.1, 0.1}, {0.75, 0.4, 0.4}, false, 0x1), "plate"));
    // The same plate and settings give plate_master and plate_slave in an ordinary case.
    mshSurface thin;
    thin.name = "plate";
    thin.wall = true;
    m.setSurfaceRefinements({thin});

    ASSERT_TRUE(run(1));
    EXPECT_TRUE(finished[0][0].toBool()) << allLog().toStdString();
    EXPECT_TRUE(log.lines.filter("Building internal").isEmpty());
    EXPECT_FALSE(QFile::exists(m.caseDir + "/log.createBaffles_plate"));
    // The plate leaves no patches behind, and the run still counts as a success.
    EXPECT_EQ(boundaryPatches(m.caseDir).keys(), QStringList({"inlet", "outlet", "wall"}));
    EXPECT_EQ(log.lines.filter("Skipping porous cellZone build for CHT mesh workflow.").size(), 1);
}
