/*
 * Checks the readers that take patch names, face ranges, cell zones and area normals out of
 * OpenFOAM mesh files. Small hand-written files in a temporary folder cover the layouts and the
 * fallbacks, and the last test reads a mesh made by the OpenFOAM tools themselves. Missing or
 * unsuitable data shows up as an empty list or a zero vector, and a boundary file without any
 * fallback is also logged and shown to the user.
 */
#include "setup/model/foamcases.h"
#include "setup/model/meshreaders.h"

#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vrix::test;

namespace {
const char* const kSampleBoundary = R"(FoamFile
{
    class polyBoundaryMesh;
}
6
(
    inlet
    {
        type            patch;
        nFaces          4;
        startFace       10;
    }
    wall1_master
    {
        type            wall;
        inGroups        List<word> 1(wall);
        nFaces          2;
        startFace       14;
    }
    wall1_slave
    {
        type            wall;
        nFaces          2;
        startFace       16;
    }
    ifc_a
    {
        type            patch;
        nFaces          1;
        startFace       18;
    }
    minX
    {
        type            patch;
        nFaces          1;
        startFace       19;
    }
    fan1_master
    {
        type            cyclic;
        coupleGroup     fan1;
        nFaces          1;
        startFace       20;
    }
    fan1_slave
    {
        type            cyclic;
        coupleGroup     fan1;
        nFaces          1;
        startFace       21;
    }
)
)";
}  // namespace

TEST(MeshReaders, BoundaryGivesTheUserPatchNames)
{
    QTemporaryDir dir;
    const QString boundary = dir.filePath("Mesh/constant/polyMesh/boundary");
    ASSERT_TRUE(writeCaseFile(boundary, kSampleBoundary));
    // The _master and _slave halves of a wall or cyclic pair become one name, and ifc_a and minX
    // are left out. The raw readers below still see the halves separately.
    EXPECT_EQ(readBoundaryPatchNames(boundary), QStringList({"inlet", "wall1", "fan1"}));
    EXPECT_EQ(readPatchFaceRanges(boundary).size(), 7);
    // The order is name, nFaces, startFace: two faces beginning at face 14.
    EXPECT_EQ(readPatchFaceRanges(boundary).at(1), (PatchFaceRange{"wall1_master", 2, 14}));
    EXPECT_EQ(readMeshPatchTypes(dir.path()).value("fan1_slave"), "cyclic");

    // Names that share their line with the brace are not read; the surfaces stand in.
    ASSERT_TRUE(writeCaseFile(boundary, "1\n(\ninlet {\ntype patch;\n}\n)\n"));
    ASSERT_TRUE(writeCaseFile(dir.filePath("Mesh/constant/triSurface/outlet.stl"), ""));
    EXPECT_EQ(readBoundaryPatchNames(boundary), QStringList({"outlet"}));
}

TEST(MeshReaders, MissingBoundaryFallsBackOrIsReported)
{
    QTemporaryDir dir;
    ScopedPrompt prompt;
    LogCapture log;
    const QString triSurface = dir.filePath("Mesh/constant/triSurface/");
    // The two usable surfaces come back sorted, without their extension and whatever its letter
    // case; closed_geometry and files that are not STL are left out.
    for (const char* name : {"outlet.stl", "closed_geometry.stl", "inlet.STL", "notes.txt"})
        ASSERT_TRUE(writeCaseFile(triSurface + name, ""));
    EXPECT_EQ(readBoundaryPatchNames(dir.filePath("Mesh/constant/polyMesh/boundary")),
              QStringList({"inlet", "outlet"}));
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_TRUE(prompt->messages.isEmpty());

    // There are no surfaces under Solution to stand in, so the failure is logged and prompted
    // once, and the list is empty.
    EXPECT_TRUE(readBoundaryPatchNames(dir.filePath("Solution/constant/polyMesh/boundary"))
                    .isEmpty());
    EXPECT_EQ(log.lines,
              QStringList{"[\u274C Error][ERR041] Error opening boundary file."});
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "\u274C Error opening boundary file.");
    EXPECT_EQ(prompt->messages[0].text, "Please check file.");
}

TEST(MeshReaders, CellZoneNamesFromTheListOrTheBlocks)
{
    QTemporaryDir dir;
    const QString zones = dir.filePath("Mesh/constant/polyMesh/cellZones");
    EXPECT_TRUE(readCellZoneNames(dir.path()).isEmpty());
    ASSERT_TRUE(writeCaseFile(zones, "NAMES 2 ( fluid\n solid )\n"));
    EXPECT_EQ(readCellZoneNames(dir.path()), QStringList({"fluid", "solid"}));
    // Without a names list the block headings are used; the entries inside a block, such as type
    // and cellLabels, must not be taken for zones.
    ASSERT_TRUE(writeCaseFile(zones, "FoamFile\n{\n}\n2\n(\nheater\n{\n    type cellZone;\n"
                                     "cellLabels List<label> 2(0 1);\n}\nair\n{\n}\n)\n"));
    EXPECT_EQ(readCellZoneNames(dir.path()), QStringList({"heater", "air"}));
}

TEST(MeshReaders, PatchNormalOfTwoQuadrilaterals)
{
    QTemporaryDir dir;
    const QString mesh = dir.filePath("constant/fluid/polyMesh/");
    ASSERT_TRUE(writeCaseFile(mesh + "points",
                              "6\n(\n(0 0 0)\n(1 0 0)\n(1 1 0)\n(0 1 0)\n(2 0 0)\n(2 1 0)\n)\n"));
    // The patch starts at face 1, so the triangle at index 0 is skipped. Both quadrilaterals run
    // counter-clockwise seen from +z, and the right-hand rule gives (0, 0, 1).
    ASSERT_TRUE(writeCaseFile(mesh + "faces", "3\n(\n3(0 1 2)\n4(0 1 2 3)\n4(1 4 5 2)\n)\n"));
    ASSERT_TRUE(writeCaseFile(mesh + "boundary", "2\n(\ntop\n{\n type patch;\n nFaces 2;\n"
                                                 " startFace 1;\n}\nnone\n{\n type patch;\n"
                                                 " nFaces 0;\n startFace 3;\n}\n)\n"));
    EXPECT_EQ(readPolyMeshFaces(mesh + "faces").size(), 3);
    EXPECT_EQ(patchAreaNormal(dir.path(), "fluid", "top"), QVector3D(0, 0, 1));
    // The region name is trimmed and the patch name is matched without regard to case.
    EXPECT_EQ(patchAreaNormal(dir.path(), " fluid ", "TOP"), QVector3D(0, 0, 1));
    EXPECT_EQ(patchAreaNormal(dir.path(), "fluid", "none"), QVector3D());
    EXPECT_EQ(patchAreaNormal(dir.path(), "", "top"), QVector3D());
    // Faces beyond the list give no normal rather than a partial one.
    ASSERT_TRUE(writeCaseFile(mesh + "boundary", "1\n(\ntop\n{\n nFaces 4;\n startFace 1;\n}\n)\n"));
    // With startFace 1 and nFaces 4 the patch needs faces 1 to 4, but the list ends at index 2.
    EXPECT_EQ(patchAreaNormal(dir.path(), "fluid", "top"), QVector3D());
}

TEST(MeshReaders, ReadTheMeshOfTheRealTools)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString mesh = dir.filePath("Mesh");
    ASSERT_TRUE(makeChannelMesh(mesh));
    // The zones meet at x = 0.4, so the cyclic baffle at 0.2 lies within a and the wall baffle at
    // 0.6 within b.
    ASSERT_TRUE(addCellZones(mesh, {{"a", {-1, -1, -1}, {0.4f, 1, 1}},
                                    {"b", {0.4f, -1, -1}, {1, 1, 1}}}));
    ASSERT_TRUE(addBaffle(mesh, "baf", 0.6, "wall"));
    ASSERT_TRUE(addBaffle(mesh, "fan", 0.2, "cyclic"));
    EXPECT_TRUE(meshChecksOk(mesh));
    const QString boundary = mesh + "/constant/polyMesh/boundary";
    EXPECT_EQ(readBoundaryPatchNames(boundary),
              QStringList({"inlet", "outlet", "walls", "front", "back", "baf", "fan"}));
    EXPECT_EQ(readCellZoneNames(dir.path()), QStringList({"a", "b"}));
    EXPECT_EQ(readMeshPatchTypes(dir.path()).value("baf_slave"), "wall");
    // A grid of 8 x 4 x 2 cells has 9 x 5 x 3 = 135 points. The baffles double faces but add no
    // points.
    EXPECT_EQ(readPolyMeshPoints(mesh + "/constant/polyMesh/points").size(), 9 * 5 * 3);

    ASSERT_TRUE(splitRegions(mesh));
    // The inlet borders region a, and boundary faces point out of the mesh, hence -x against the
    // flow.
    const QVector3D inflow = patchAreaNormal(mesh, "a", "inlet");
    EXPECT_NEAR(inflow.x(), -1.0f, 1e-6f);
    EXPECT_NEAR(inflow.y(), 0.0f, 1e-6f);
}
