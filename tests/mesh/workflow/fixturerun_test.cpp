// The two fixture cases written through Mesh and meshed by the real OpenFOAM tools.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"

#include "platform/openfoam.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using vrix::test::boundaryPatches;
using vrix::test::meshCellCount;
using Patch = vrix::test::FixturePatch;

// `mesh()` drives the steps one by one instead of starting a whole run, so a test can look at the
// mesh between two steps. The log and the prompt are captured to show that nothing failed or asked
// a question on the way.
class FixtureRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running at all on a machine without the
        // tools.
        if (!vrix::test::openFoamToolsAvailable())
            GTEST_SKIP() << "OpenFOAM tools not installed";
    }

    // The steps of a meshing run up to the background grid and the feature edges, in the
    // run's order; then snappyHexMesh on the written dictionary.
    void mesh(const QString& project)
    {
        vrix::test::useFixtureProject(m, project);
        for (const char* step :
             {"memory", "directoryOperation", "controlDict", "surfaceFeatureExtractDict",
              "ensureSnappyDicts", "decomposeParDict"})
            ASSERT_TRUE(vrix::test::invokeMeshStep(m, step)) << step;
        // The steps from here on are checked twice: that the call could be made, and that the
        // result it hands back through `ok` is true.
        bool ok = false;
        ASSERT_TRUE(vrix::test::invokeMeshStep(m, "snappyHexMeshDict", &ok));
        ASSERT_TRUE(ok);
        ASSERT_TRUE(vrix::test::invokeMeshStep(m, "blockMeshDict", &ok));
        ASSERT_TRUE(ok);
        // This step and runBlockMesh report through members of Mesh, so the flag is read after the
        // call.
        ASSERT_TRUE(vrix::test::invokeMeshStep(m, "runSurfaceFeature"));
        ASSERT_TRUE(m.featuresOk) << log.lines.join('\n').toStdString();
        ASSERT_TRUE(vrix::test::invokeMeshStep(m, "runBlockMesh"));
        ASSERT_TRUE(m.blockMeshOk) << log.lines.join('\n').toStdString();
        EXPECT_EQ(log.lines.filter("surfaceFeauture finished.").size(), 1);
        EXPECT_EQ(log.lines.filter("blockMesh finished.").size(), 1);
        EXPECT_TRUE(prompt->messages.isEmpty());
        // The tool is started directly and not through `runSnappyHexMesh`. The patches therefore
        // still carry the names from the written dictionary when the tests read them.
        const QString snappy =
            vrix::platform::openFoamInstall().executable(QStringLiteral("snappyHexMesh"));
        // With -overwrite the result replaces constant/polyMesh instead of going into new time
        // folders, so the patches and the cell count can be read from there.
        ASSERT_TRUE(m.runFoamTool(snappy, {"-overwrite", "-noFunctionObjects", "-case", m.caseDir},
                                  "log.snappyHexMesh"))
            << "see " << m.caseDir.toStdString() << "/log.snappyHexMesh";
    }

    QTemporaryDir dir;
    Mesh m;
    vrix::test::LogCapture log;
    vrix::test::ScopedPrompt prompt;
};

}  // namespace

TEST_F(FixtureRun, BoxInABox)
{
    const QString project = dir.path() + "/boxinbox";
    ASSERT_TRUE(vrix::test::writeBoxInBoxProject(project));
    mesh(project);
    const QMap<QString, Patch> patches = boundaryPatches(m.caseDir);
    // The six flat sides come from the background grid, a min and a max for each of the three
    // axes, and the remaining surface is one wall patch. The map returns its keys sorted, so the
    // list has to be in that order.
    EXPECT_EQ(patches.keys(),
              QStringList({"vrixGrid_0_max", "vrixGrid_0_min", "vrixGrid_1_max", "vrixGrid_1_min",
                           "vrixGrid_2_max", "vrixGrid_2_min", "wall_vrixCurved"}));
    for (auto it = patches.cbegin(); it != patches.cend(); ++it) {
        EXPECT_EQ(it->type, it.key() == "wall_vrixCurved" ? "wall" : "symmetryPlane")
            << it.key().toStdString();
        EXPECT_GT(it->faces, 0) << it.key().toStdString();
    }
    // A range is accepted for the first mesh, while the parallel run below must reproduce this
    // count exactly.
    const long long cells = meshCellCount(m.caseDir);
    EXPECT_GE(cells, 4000);
    EXPECT_LE(cells, 5000);

    // On two processes the same mesh comes out, and checkMesh accepts it.
    m.numCore = 2;
    ASSERT_TRUE(vrix::test::invokeMeshStep(m, "decomposeParDict"));
    // The earlier -overwrite run replaced the background grid with the finished mesh, so the grid
    // has to be built again.
    ASSERT_TRUE(vrix::test::invokeMeshStep(m, "runBlockMesh"));
    m.runSnappyHexMesh();
    ASSERT_TRUE(m.snappyOk) << log.lines.join('\n').toStdString();
    EXPECT_EQ(meshCellCount(m.caseDir), cells);
    QFile snappyLog(m.caseDir + "/log.snappyHexMesh");
    ASSERT_TRUE(snappyLog.open(QIODevice::ReadOnly));
    const QByteArray text = snappyLog.readAll();
    // One log collects splitting, meshing and joining. `indexOf` gives -1 for a text that is not
    // there, so the three comparisons prove both presence and order.
    const qsizetype decomposed = text.indexOf("Processor 1");
    const qsizetype meshed = text.indexOf("Finished meshing");
    const qsizetype reconstructed = text.indexOf("reconstructParMesh");
    EXPECT_GE(decomposed, 0);
    EXPECT_GT(meshed, decomposed);
    EXPECT_GT(reconstructed, meshed);

    // The flat regions held, and the physical patches come back under the surfaces' names.
    bool constrained = false;
    // Has to follow the meshing, as it works on the finished patches; from here on they are
    // compared under their physical names.
    ASSERT_TRUE(vrix::test::invokeMeshStep(m, "constrainPlanarMesh", &constrained));
    ASSERT_TRUE(constrained) << log.lines.join('\n').toStdString();
    EXPECT_EQ(vrix::test::boxInBoxPatchMismatch(m.caseDir), "");

    m.beginGeneration(false);
    // The spy must be connected before checkMesh starts, because the result arrives later through
    // `meshFinished` and `wait` needs the event loop to deliver it.
    QSignalSpy finished(&m, &Mesh::meshFinished);
    ASSERT_TRUE(vrix::test::invokeMeshStep(m, "runCheckMesh"));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished[0][0].toBool());
    // The second entry of `meshStat` is the number of cells, here compared with the count read
    // from the mesh itself.
    EXPECT_EQ(m.meshStat[1], cells);
    QFile checkLog(m.caseDir + "/log.checkMesh");
    ASSERT_TRUE(checkLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(checkLog.readAll().contains("Mesh OK."));
    EXPECT_TRUE(QFile::exists(m.caseDir + "/case.foam"));
}

TEST_F(FixtureRun, CylinderInADuct)
{
    const QString project = dir.path() + "/duct";
    ASSERT_TRUE(vrix::test::writeCylinderInDuctProject(project));
    mesh(project);
    // Shows that the curvature refinement ran as part of the dictionary steps: the cylinder got a
    // surface file of its own at level 2.
    EXPECT_TRUE(QFile::exists(m.caseDir + "/constant/triSurface/curvature/cylinder_level_2.stl"));
    const QMap<QString, Patch> patches = boundaryPatches(m.caseDir);
    // Makes sure the patch exists before it is looked up; a lookup on the const map would quietly
    // return a default-made patch.
    ASSERT_TRUE(patches.contains("cylinder"));
    EXPECT_EQ(patches["cylinder"].type, "wall");
    EXPECT_GT(patches["cylinder"].faces, 0);
    EXPECT_EQ(patches["vrixGrid_2_min"].type, "symmetryPlane");
    EXPECT_GT(meshCellCount(m.caseDir), 1000);
}
