// The background grid dictionary and the blockMesh run.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"

#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using vrix::test::readFile;

namespace {

// Each test gets its own temporary case, with the prompt's messages collected for checking. The
// folder is declared before the mesh, so it is removed only after the mesh is destroyed.
class BlockMesh : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path has to be set first, because the surface folder is built from mesh.caseDir.
        mesh.setPath(dir.path());
        triSurface = mesh.caseDir + QStringLiteral("/constant/triSurface");
        QDir().mkpath(triSurface);
        // The refusal test relies on this budget: at size 0.1 its box needs about 1500 cells, at
        // 0.001 far more than a million.
        mesh.meshSize = 0.1;
        mesh.maxGlobalCells = 1000000;
    }
    void writeSurface(const QString& name, const std::array<double, 3>& lo,
                      const std::array<double, 3>& hi)
    {
        // A failed ASSERT leaves only this helper. The failure is recorded, but the test body goes
        // on.
        ASSERT_TRUE(
            vrix::test::writeStlFile(triSurface + "/" + name, vrix::test::boxSurface(lo, hi)));
    }
    bool writeDictionary()
    {
        // Two results are kept apart: the EXPECT covers the call itself, while ok carries the
        // step's own answer and stays false if the call never happens.
        bool ok = false;
        EXPECT_TRUE(vrix::test::invokeMeshStep(mesh, "blockMeshDict", &ok));
        return ok;
    }
    QString dictionaryPath() const { return mesh.caseDir + "/system/blockMeshDict"; }

    QTemporaryDir dir;
    Mesh mesh;
    QString triSurface;
    vrix::test::ScopedPrompt prompt;
};

}  // namespace

TEST_F(BlockMesh, DictionaryAroundThePatchSurfaces)
{
    // Each side is padded by 5 % of the box's length on that axis, so x runs from -0.05 to 1.05, y
    // from -0.1 to 2.1 and z from -0.025 to 0.525. At size 0.1 that makes 11, 22 and 5.5 cells,
    // the last rounded up to 6. The long decimals below are these corners in single precision.
    writeSurface("wall.stl", {0, 0, 0}, {1, 2, 0.5});
    writeSurface("Closed_Geometry.stl", {-5, -5, -5}, {5, 5, 5});  // left out in any case
    // The temporary QFile closes at the end of the statement and leaves a file of zero bytes,
    // which must neither raise a message nor change the bounds.
    QFile(triSurface + "/empty.stl").open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeDictionary());
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_EQ(readFile(dictionaryPath()),
              "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       "
              "dictionary;\n    object      blockMeshDict;\n}\n\nscale 1;\n\nvertices\n(\n"
              "    (-5.00000007450580597e-02 -1.00000001490116119e-01 -2.50000003725290298e-02)\n"
              "    (1.04999995231628418e+00 -1.00000001490116119e-01 -2.50000003725290298e-02)\n"
              "    (1.04999995231628418e+00 2.09999990463256836e+00 -2.50000003725290298e-02)\n"
              "    (-5.00000007450580597e-02 2.09999990463256836e+00 -2.50000003725290298e-02)\n"
              "    (-5.00000007450580597e-02 -1.00000001490116119e-01 5.24999976158142090e-01)\n"
              "    (1.04999995231628418e+00 -1.00000001490116119e-01 5.24999976158142090e-01)\n"
              "    (1.04999995231628418e+00 2.09999990463256836e+00 5.24999976158142090e-01)\n"
              "    (-5.00000007450580597e-02 2.09999990463256836e+00 5.24999976158142090e-01)\n"
              ");\n\nblocks\n(\n    hex (0 1 2 3 4 5 6 7) (11 22 6) simpleGrading (1 1 1)\n"
              ");\n\nboundary\n(\n"
              "    minZ\n    {\n        type patch;\n        faces ((0 1 2 3));\n    }\n"
              "    maxZ\n    {\n        type patch;\n        faces ((4 5 6 7));\n    }\n"
              "    minY\n    {\n        type patch;\n        faces ((0 1 5 4));\n    }\n"
              "    maxX\n    {\n        type patch;\n        faces ((1 2 6 5));\n    }\n"
              "    maxY\n    {\n        type patch;\n        faces ((2 3 7 6));\n    }\n"
              "    minX\n    {\n        type patch;\n        faces ((3 0 4 7));\n    }\n"
              ");\n\nmergePatchPairs\n(\n);\n");

    // Between the single-precision corners the height is 0.54999998, or 5.4999998 cells. That lies
    // just under the half, so rounding gives 5 where the dictionary has 6.
    const StlBlock block = Mesh::stlBoundingBlock({triSurface + "/wall.stl"}, 0.05, 0.1);
    // The block's own counts round where the dictionary's round up.
    EXPECT_EQ(block.cells, (std::array<std::int64_t, 3>{11, 22, 5}));
    // The padding is the same at both ends, so the centre stays that of the box: (-0.1 + 2.1) / 2
    // = 1.
    EXPECT_FLOAT_EQ(block.centre.y(), 1.0f);
}

TEST_F(BlockMesh, APlanarPatchMovesItsFaceOntoThePlane)
{
    writeSurface("wall.stl", {0, 0, 0}, {1, 2, 0.5});
    // The patch lies on the box's lower z face. It is given no name, so the one expected below
    // comes from its axis and side.
    PlanarPatch floor;
    floor.gridAxis = 2;
    floor.gridAtMin = true;
    floor.gridCoordinate = 0.0;
    mesh.planarPatches = {floor};
    ASSERT_TRUE(writeDictionary());
    const QList<QByteArray> lines = readFile(dictionaryPath()).split('\n');
    for (int corner = 0; corner < 8; ++corner)
        EXPECT_EQ(lines[12 + corner].endsWith(" 0.00000000000000000e+00)"), corner < 4) << corner;
    // The height is now 0.525, or 5.25 cells, which still rounds up to 6.
    EXPECT_EQ(lines[24], "    hex (0 1 2 3 4 5 6 7) (11 22 6) simpleGrading (1 1 1)");
    // The patch takes the place of minZ in the list, and the opposite face keeps its plain name
    // and entry.
    EXPECT_EQ(lines[29], "    vrixGrid_2_min");
    EXPECT_EQ(lines[31], "        type symmetryPlane;");
    EXPECT_EQ(lines[34], "    maxZ");
}

// A size that divides the length a whole number of times within rounding gives that number of
// cells: 4 mm typed in inches to nine decimals (0.157480315 in is 4.000000001 mm, 0.15748031 in
// 3.99999987 mm) meshes as 4 mm does, while a size a thousandth off still rounds up.
TEST_F(BlockMesh, ASizeDividingTheLengthWithinRoundingGivesWholeCells)
{
    // In numbers: 0.1 / 0.004000000001 is a hair under 25 and rounds up to it, while 0.1 /
    // 0.003999999874 is about 25.0000008 and must not become 26. With 0.0039996 the quotient is
    // 25.0025, a real excess, so 26. The last two rows show that the tolerance stays below half a
    // cell even at three million cells.
    const struct {
        double length, size, cells;
    } cases[] = {
        {0.1, 0.004, 25},
        {0.1, 0.157480315 * 0.0254, 25},
        {0.1, 0.15748031 * 0.0254, 25},
        {0.02, 0.15748031 * 0.0254, 5},
        {double(0.1f), 0.004, 25},  // a single-precision surface corner
        {0.1, 0.004 * (1 - 1e-4), 26},
        {0.1, 0.0041, 25},
        {0.1, 0.3, 1},
        {3000.0, 0.001, 3000000},
        {3000.0 + 0.0005, 0.001, 3000001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mesh::backgroundCellCount(c.length, c.size), c.cells)
            << c.length << " / " << c.size;

    // Through the dictionary: a duct whose six faces are planar patches, the size in inches.
    writeSurface("wall.stl", {0, 0, 0}, {0.1, 0.02, 0.02});
    // With a plane at both ends of every axis no padding is left, so the lengths are exactly 0.1,
    // 0.02 and 0.02 and give 25, 5 and 5 cells.
    QList<PlanarPatch> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (bool atMin : {true, false}) {
            PlanarPatch face;
            face.gridAxis = axis;
            face.gridAtMin = atMin;
            // The upper planes must match the box written above: 0.1 along x and 0.02 along y and
            // z.
            face.gridCoordinate = atMin ? 0.0 : (axis == 0 ? 0.1 : 0.02);
            faces.append(face);
        }
    mesh.planarPatches = faces;
    mesh.meshSize = 0.157480315 * 0.0254;
    ASSERT_TRUE(writeDictionary());
    const QList<QByteArray> lines = readFile(dictionaryPath()).split('\n');
    EXPECT_EQ(lines[24], "    hex (0 1 2 3 4 5 6 7) (25 5 5) simpleGrading (1 1 1)");
}

TEST_F(BlockMesh, RefusalsWriteNothing)
{
    // The cases run in order on one mesh and one folder, and each builds on what the one before
    // left behind. A null text means that only the start of the message is compared.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* text;
    };
    const Case cases[] = {
        {"only binary surfaces",
         [&] {
             // A binary STL starts with an 80-byte header and a four-byte triangle count. Here the
             // count is zero, so the file holds no triangles.
             QByteArray binary(84, '\0');
             QFile f(triSurface + "/wall.stl");
             f.open(QIODevice::WriteOnly);
             f.write(binary);
         },
         "No valid (non-empty) per-patch STL files found in constant/triSurface.\n"
         "Aborting blockMeshDict generation."},
        {"too many cells",
         [&] {
             // This replaces the binary file of the case before. The padded box then needs 1100 x
             // 2200 x 550 = 1331000000 cells.
             writeSurface("wall.stl", {0, 0, 0}, {1, 2, 0.5});
             mesh.meshSize = 0.001;
         },
         "The background mesh would need 1331000000 cells, more than the cell budget of 1000000. "
         "Increase the cell size."},
        {"a count beyond 64 bits", [&] { mesh.meshSize = 1e-9; }, nullptr},
        {"no surface folder", [&] { QDir(triSurface).removeRecursively(); },
         "Folder constant/triSurface does not exist.\nAborting blockMeshDict generation."},
    };
    // The third case keeps this box, and at 1e-9 it needs about 1.3e27 cells, where a signed
    // 64-bit count ends near 9.2e18.
    for (const Case& c : cases) {
        prompt->messages.clear();
        c.arrange();
        EXPECT_FALSE(writeDictionary()) << c.what;
        EXPECT_FALSE(QFile::exists(dictionaryPath())) << c.what;
        // This has to be an ASSERT, since the next lines read the first message.
        ASSERT_EQ(prompt->messages.size(), 1) << c.what;
        EXPECT_EQ(prompt->messages[0].title, "blockMesh");
        if (c.text)
            EXPECT_EQ(prompt->messages[0].text, c.text) << c.what;
        else
            EXPECT_TRUE(prompt->messages[0].text.startsWith("The background mesh would need "));
    }
}

TEST_F(BlockMesh, FailedRunsAreReportedWithTheToolOutput)
{
    // The folder has no blockMesh yet, so the first run takes the path of the missing executable.
    vrix::test::FakeFoamBin bin;
    vrix::test::LogCapture log;
    // Clearing both lists first makes index 0 below mean the first entry of this run. The outcome
    // is read from blockMeshOk, not from the call.
    auto run = [&] {
        prompt->messages.clear();
        log.lines.clear();
        QMetaObject::invokeMethod(&mesh, "runBlockMesh");
        return mesh.blockMeshOk;
    };

    EXPECT_FALSE(run());
    EXPECT_TRUE(log.lines[0].contains("[ERR015] blockMesh executable not found at: " +
                                      bin.path("blockMesh")));
    EXPECT_EQ(prompt->messages[0].title, "\u274C blockMesh");

    // The script echoes its first two arguments, so the log file also shows how the tool was
    // called.
    bin.addTool("blockMesh", "echo \"meshing $1 $2\"; echo 'FOAM FATAL ERROR'; exit 1");
    EXPECT_FALSE(run());
    EXPECT_TRUE(log.lines[0].contains("[ERR017] blockMesh failed (exit=1). Check "
                                      "system/blockMeshDict."));
    EXPECT_TRUE(log.lines[1].endsWith("See log.blockMesh."));
    EXPECT_EQ(prompt->messages[0].text,
              "blockMesh failed. Check console output and system/blockMeshDict.");
    // What the tool prints has to end up in the case's log file, even when the run fails.
    const QByteArray output = readFile(mesh.caseDir + "/log.blockMesh");
    EXPECT_TRUE(output.contains("meshing -case " + mesh.caseDir.toUtf8()));
    EXPECT_TRUE(output.contains("FOAM FATAL ERROR"));

    bin.addTool("blockMesh", "exit 0");  // a clean exit without a mesh is no success
    EXPECT_FALSE(run());
    EXPECT_TRUE(log.lines[0].contains("ERR017"));

    // The path is relative, so the points file lands in the case only if the tool runs with the
    // case as its working directory.
    bin.addTool("blockMesh", "mkdir -p constant/polyMesh; touch constant/polyMesh/points");
    EXPECT_TRUE(run());
    EXPECT_TRUE(log.lines.last().endsWith("blockMesh finished."));

    // With exec the sleep takes over the shell's process, so ending that process leaves no
    // orphaned sleep behind.
    bin.addTool("blockMesh", "exec sleep 5");
    // The timer has to be armed before run(), which returns only once the step has ended. The
    // abort therefore fires while the step is still waiting for the tool.
    QTimer::singleShot(200, &mesh, &Mesh::abortMeshGeneration);
    EXPECT_FALSE(run());
    // An abort is logged once as such and must not also count as a tool failure, so there is
    // neither an error code nor a message.
    EXPECT_TRUE(log.lines.filter("blockMesh aborted by user.").size() == 1);
    EXPECT_TRUE(log.lines.filter("ERR017").isEmpty());
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_EQ(mesh.blockMeshProcess, nullptr);
}
