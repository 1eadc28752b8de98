// The checkMesh step: the report's verdict and statistics, the end of the run, case.foam and
// the project file's record, with stand-in tools.
#include "mesh/workflow/checkmeshreport.h"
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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The four statistics are points, cells, orthogonality and skewness, the last two as percentages
// where 100 is best. A value the report does not give stays at -1.
TEST(CheckMeshReport, VerdictAndStatistics)
{
    struct Case {
        const char* log;
        bool failed;
        std::array<int, 4> stat;
    };
    // The percentages are cut off, not rounded. An average non-orthogonality of 32.5 gives 100 *
    // (1 - 32.5 / 65) = 50, and 52 gives 19 because the result falls just short of 20 in floating
    // point. Skewness is measured against 20: 2 gives 90, a tiny value such as 1.5e-14 gives 99,
    // and 25 stops at 0. A failure line with the count 0 is no failure.
    const Case cases[] = {
        {"Failed 0 mesh checks.\n", false, {-1, -1, -1, -1}},
        {"  ***failed 2 mesh checks\n", true, {-1, -1, -1, -1}},
        {"Failed 1 mesh check.\n", true, {-1, -1, -1, -1}},
        {"    points:           1000\n    cells:            729\n"
         "    Mesh non-orthogonality Max: 0 average: 0\n    Max skewness = 2 OK.\n",
         false,
         {1000, 729, 100, 90}},
        {"Points = 1000\nMesh non-orthogonality Max: 40.1 average: 32.5\n"
         "Max skewness = 1.5027490746030659e-14 OK.\n",
         false,
         {1000, -1, 50, 99}},
        {"Mesh non-orthogonality Max: 1.2e+02 average: 52\nMax skewness = 20 OK.\n",
         false,
         {-1, -1, 19, 0}},
        {"Mesh non-orthogonality Max: 70 average: 65\nMax skewness = 25\n", false, {-1, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        const MeshReport report = parseCheckMeshReport(QString::fromLatin1(c.log));
        EXPECT_EQ(report.failedChecks, c.failed) << c.log;
        EXPECT_EQ(report.stat, c.stat) << c.log;
    }
}

namespace {

class CheckMesh : public ::testing::Test {
protected:
    void SetUp() override
    {
        mesh.setPath(dir.path() + "/Box");
        QDir().mkpath(mesh.caseDir + "/system");
        QDir().mkpath(mesh.caseDir + "/constant/polyMesh");
        QDir().mkpath(mesh.caseDir + "/constant/triSurface");
        for (const char* file :
             {"constant/polyMesh/points", "constant/polyMesh/owner", "system/controlDict",
              "constant/triSurface/wall.stl", "constant/triSurface/closed_geometry.eMesh"})
            touch(mesh.caseDir + "/" + file);
        // The project file starts with one entry that must survive, mesh_set, and one of the wrong
        // type, the 7, which the file listing must replace.
        ASSERT_TRUE(writeJsonObjectFile(
            mesh.projectFile(), QJsonObject{{"02_Mesh", QJsonObject{{"mesh_set", 1}}},
                                            {"Files output", QJsonObject{{"Mesh/system", 7}}}}));
    }
    // Writes one byte, so the file is not empty.
    static void touch(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    // A stand-in checkMesh that prints `report` and exits with `code`.
    void checkMeshPrints(const QByteArray& report, int code = 0)
    {
        // The report reaches the shell only as a file to print, so its asterisks and line breaks
        // need no quoting.
        QFile text(bin.folder() + "/report.txt");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(report);
        text.close();
        bin.addTool("checkMesh",
                    QString("cat '%1'; exit %2").arg(bin.folder() + "/report.txt").arg(code));
    }
    // Starts a run's checkMesh step and waits for the run to end.
    void check()
    {
        // The run has to be begun before the step, and the spy has to be connected before the step
        // starts, or the end of the run could be missed.
        mesh.beginGeneration(false);
        QSignalSpy finished(&mesh, &Mesh::meshFinished);
        ASSERT_TRUE(vrix::test::invokeMeshStep(mesh, "runCheckMesh"));
        // The wait runs the event loop and counts only signals that arrive during it, so the step
        // has to end the run asynchronously.
        ASSERT_TRUE(finished.wait(10000));
        // A run must announce its end exactly once; the signal's first argument is its success.
        ASSERT_EQ(finished.size(), 1);
        ok = finished[0][0].toBool();
    }
    // Reads the file afresh from disk on each call, so it shows what was really saved.
    QJsonObject project()
    {
        QJsonObject root;
        EXPECT_TRUE(readJsonObjectFile(mesh.projectFile(), root));
        return root;
    }

    QTemporaryDir dir;
    Mesh mesh;
    vrix::test::FakeFoamBin bin;
    vrix::test::LogCapture logs;
    vrix::test::ScopedPrompt prompt;
    bool ok = false;
};

}  // namespace

TEST_F(CheckMesh, AcceptedMeshIsRecorded)
{
    checkMeshPrints("Mesh stats\n    points:           1331\n    cells:            1000\n"
                    "    Mesh non-orthogonality Max: 0 average: 0\n"
                    "    Max skewness = 1.5027490746030659e-14 OK.\n\nMesh OK.\n");
    // Both spies must be connected before check(), which returns only after the run has ended.
    QSignalSpy shown(&mesh, &Mesh::meshToMeshWin);
    QSignalSpy stats(&mesh, &Mesh::meshStatToMainWin);
    check();
    EXPECT_TRUE(ok);
    // An average of 0 gives 100 %, while the tiny skewness is cut off to 99.
    EXPECT_EQ(mesh.meshStat, (std::array<int, 4>{1331, 1000, 100, 99}));
    EXPECT_EQ(stats.size(), 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0][0].toString(), mesh.caseDir);
    EXPECT_EQ(mesh.checkMeshProcess, nullptr);
    EXPECT_TRUE(QFile::exists(mesh.caseDir + "/case.foam"));
    EXPECT_TRUE(prompt->messages.isEmpty());

    const QJsonObject root = project();
    // The statistics are added beside mesh_set, not written over the whole section.
    EXPECT_EQ(root["02_Mesh"].toObject()["mesh_set"].toInt(), 1);
    EXPECT_EQ(root["02_Mesh"].toObject()["mesh_stat"].toObject(),
              (QJsonObject{{"node_count", 1331},
                           {"cell_count", 1000},
                           {"ortho_avg_pct", 100},
                           {"skewness_pct", 99}}));
    // Array comparison heeds the order, so the order of the file names is checked as well.
    const QJsonObject files = root["Files output"].toObject();
    EXPECT_EQ(files["Mesh/constant/triSurface"].toArray(),
              QJsonArray({"wall.stl", "closed_geometry.eMesh"}));
    EXPECT_EQ(files["Mesh/constant/polyMesh"].toArray(), QJsonArray({"owner", "points"}));
    EXPECT_EQ(files["Mesh"].toArray(), QJsonArray({"case.foam", "log.checkMesh"}));
    EXPECT_EQ(files["Mesh/system"].toArray(), QJsonArray({"controlDict"}));
    EXPECT_EQ(logs.lines.filter("Project file updated with mesh statistics.").size(), 1);
}

TEST_F(CheckMesh, ReportsThatConfirmNoMesh)
{
    struct Case {
        QByteArray report;
        int code;
        const char* error;
    };
    // Three ways to fail: a check that failed, a report without a verdict, and a good verdict
    // spoilt by the exit code 3.
    const Case cases[] = {
        {"    cells: 10\n    ***Failed 2 mesh checks.\n", 0,
         "checkMesh did not confirm a valid mesh. See log.checkMesh."},
        {"nothing checked\n", 0, "checkMesh did not confirm a valid mesh. See log.checkMesh."},
        {"    cells: 10\nMesh OK.\n", 3, "checkMesh failed with exit code 3"},
    };
    // The bytes are kept so that the comparison after the loop proves that none of the failed
    // checks touched the project file.
    QFile projectFile(mesh.projectFile());
    ASSERT_TRUE(projectFile.open(QIODevice::ReadOnly));
    const QByteArray before = projectFile.readAll();
    projectFile.close();
    for (const Case& c : cases) {
        // The counts below are per case, so the log and the messages have to start empty each
        // time.
        logs.lines.clear();
        prompt->messages.clear();
        checkMeshPrints(c.report, c.code);
        check();
        EXPECT_FALSE(ok) << c.report.data();
        EXPECT_EQ(logs.lines.filter("ERR022").filter(c.error).size(), 1) << c.report.data();
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "\u274C checkMesh failed");
        EXPECT_EQ(logs.lines.filter("(failed).").size(), 1);
    }
    // The case.foam file belongs to accepted meshes only, so three failures must leave none.
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/case.foam"));
    ASSERT_TRUE(projectFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(projectFile.readAll(), before);
    projectFile.close();

    // A passed check without mesh files has checked nothing.
    QFile::remove(mesh.caseDir + "/constant/polyMesh/points");
    checkMeshPrints("    cells: 10\nMesh OK.\n");
    check();
    EXPECT_FALSE(ok);
    EXPECT_EQ(logs.lines.filter("ERR025").size(), 1);
}

TEST_F(CheckMesh, AnUnreadableProjectFileIsLeftAlone)
{
    // Broken off in the middle, and an array where an object is needed.
    QFile file(mesh.projectFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[1, 2");
    file.close();
    checkMeshPrints("    cells: 10\nMesh OK.\n");
    check();
    // The mesh itself passed, so the run still succeeds. Only the record is skipped, with a logged
    // error, and the file keeps its bytes.
    EXPECT_TRUE(ok);
    EXPECT_EQ(logs.lines.filter("ERR026").size(), 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[1, 2");
}

TEST_F(CheckMesh, ARestartOrAnAbortEndsTheCheck)
{
    // On TERM the script exits with 0, so a stopped check looks like a clean run without a verdict
    // and would count as a failure if the stop were not taken into account. A shell runs its trap
    // only after the current command ends, hence the short sleeps. Left alone, the loop lasts at
    // least five seconds.
    bin.addTool("checkMesh", "trap 'exit 0' TERM; i=0; while [ $i -lt 100 ]; do sleep 0.05; "
                             "i=$((i+1)); done; echo 'cells: 1'; echo 'Mesh OK.'");
    mesh.beginGeneration(false);
    QSignalSpy finished(&mesh, &Mesh::meshFinished);
    ASSERT_TRUE(vrix::test::invokeMeshStep(mesh, "runCheckMesh"));
    // Kept only for its address, to tell the second process from the first.
    QProcess* first = mesh.checkMeshProcess;
    // Starting the step again replaces the running check. The end of the first process must not
    // end the run, which is why the mesh still counts as running.
    ASSERT_TRUE(vrix::test::invokeMeshStep(mesh, "runCheckMesh"));
    EXPECT_NE(mesh.checkMeshProcess, first);
    EXPECT_TRUE(mesh.isRunning());
    QTimer::singleShot(200, &mesh, [&] { mesh.abortMeshGeneration(); });
    ASSERT_TRUE(finished.wait(10000));
    // Gives a late signal from either process time to arrive, so that the count of one below means
    // something.
    QTest::qWait(200);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_EQ(logs.lines.filter("(cancelled).").size(), 1);
    EXPECT_TRUE(logs.lines.filter("ERR022").isEmpty());
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/case.foam"));
}

// A grid-plane patch on a surface with layers has to become a wall under a new name before layers
// can be inserted. The step writes a dictionary for createPatch, runs it and renames its own
// records.
TEST(LayerPatches, GridPlanesOfLayeredSurfacesBecomeWalls)
{
    QTemporaryDir dir;
    Mesh mesh;
    mesh.setPath(dir.path());
    QDir().mkpath(mesh.caseDir + "/system");
    vrix::test::FakeFoamBin bin;
    vrix::test::LogCapture logs;
    // The second argument is the case folder after -case, so the tool leaves its whole command
    // line there for the test to read.
    bin.addTool("createPatch", "echo \"$*\" > \"$2/args\"");

    PlanarPatch wallMax;
    wallMax.name = "vrixGrid_1_max";
    // The capital is deliberate: this must match the surface named wall below, so case is ignored.
    wallMax.surfaceName = "Wall";
    wallMax.gridAxis = 1;
    // On a grid plane too, but its surface has no layers, so it must keep its name.
    PlanarPatch inlet = wallMax;
    inlet.name = "vrixGrid_0_min";
    inlet.surfaceName = "inlet";
    inlet.gridAxis = 0;
    inlet.gridAtMin = true;
    // Belongs to the layered wall but lies on no grid plane, as the axis -1 says, so it must not
    // appear in the dictionary.
    PlanarPatch notGrid = wallMax;
    notGrid.name = "wall_vrixPlane_0";
    notGrid.gridAxis = -1;
    mshSurface wall;
    wall.name = "wall";
    wall.layers = true;
    mesh.planarPatches = {inlet, wallMax, notGrid};

    // Layers only where no grid plane lies: nothing to do.
    mshSurface other = wall;
    // No planar patch belongs to this surface, so the step succeeds without writing a dictionary.
    other.name = "fin";
    mesh.surfaceRefinements = {other};
    bool ok = false;
    ASSERT_TRUE(vrix::test::invokeMeshStep(mesh, "prepareNativeLayers", &ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/system/createLayerPatchesDict"));

    // Two entries for the wall, one line; the record takes the layer name.
    mesh.surfaceRefinements = {wall, wall};
    ASSERT_TRUE(vrix::test::invokeMeshStep(mesh, "prepareNativeLayers", &ok));
    EXPECT_TRUE(ok);
    QFile dict(mesh.caseDir + "/system/createLayerPatchesDict");
    ASSERT_TRUE(dict.open(QIODevice::ReadOnly));
    EXPECT_EQ(dict.readAll(),
              "FoamFile\n{ version 2.0; format ascii; class dictionary; object createPatchDict; "
              "}\npointSync false;\npatches\n(\n { name vrixLayerGrid_1_max; patchInfo { type "
              "wall; } constructFrom patches; patches (vrixGrid_1_max); }\n);\n");
    // The record has to follow the patch's new name in the mesh; the inlet's stays.
    EXPECT_EQ(mesh.planarPatches[1].name, "vrixLayerGrid_1_max");
    EXPECT_EQ(mesh.planarPatches[0].name, "vrixGrid_0_min");
    QFile args(mesh.caseDir + "/args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        args.readAll().trimmed(),
        ("-case " + mesh.caseDir + " -overwrite -dict system/createLayerPatchesDict").toUtf8());

    // A failed createPatch keeps the names and says so, unless the run was aborted.
    bin.addTool("createPatch", "exit 1");
    // The success above renamed the wall's record, so the patches are set again with their first
    // names.
    mesh.planarPatches = {inlet, wallMax};
    ASSERT_TRUE(vrix::test::invokeMeshStep(mesh, "prepareNativeLayers", &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(mesh.planarPatches[1].name, "vrixGrid_1_max");
    const QString error = "OpenFOAM could not prepare the wall patches for layer insertion. See "
                          "log.createLayerPatches.";
    EXPECT_EQ(logs.lines.filter(error).size(), 1);
    // The log is not cleared in between, so a count that stays at one shows that the aborted run
    // added no error, though the step still reports failure.
    mesh.abortRequested = true;
    ASSERT_TRUE(vrix::test::invokeMeshStep(mesh, "prepareNativeLayers", &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(logs.lines.filter(error).size(), 1);
}
