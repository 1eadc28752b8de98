/*
 * Checks the functions that edit patch entries in a mesh boundary file, comparing the results byte
 * for byte. Small handwritten files fix the layout of the output: which lines are replaced,
 * dropped or added, and with what indentation. A refused edit returns false, and running the
 * cyclic or wall group edit again must give the same text. The last test applies the functions to
 * a generated mesh with a baffle and lets the OpenFOAM mesh checks judge the result.
 */
#include "setup/model/boundaryrewriters.h"
#include "setup/model/foamcases.h"

#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vrix::test;

namespace {
// Built to catch loose matching: "inlet2" comes before "inlet" and begins with the same letters,
// "inlet" has its brace on the name line, and one patch is named "wall" like the type and the
// group.
const char* const kBoundary = R"(3
(
    inlet2
    {
        type            patch;
        nFaces          1;
        startFace       0;
    }
    inlet {
      type wall;
      inGroups        List<word> 1(wall);
        nFaces          1;
        startFace       1;
    }
    wall
    {
        type            wall;
        inGroups        List<word> 1(wall);
        nFaces          1;
        startFace       2;
    }
))";
}  // namespace

TEST(BoundaryRewriters, PatchTypeChangesOnlyTheNamedPatch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("boundary");
    ASSERT_TRUE(writeCaseFile(path, kBoundary));
    // The name is given with spaces around it and must still match.
    EXPECT_TRUE(setBoundaryPatchType(path, " inlet ", "patch"));
    QString expected = kBoundary;
    // The inGroups line goes together with the old type; otherwise the patch would stay a member
    // of the wall group.
    expected.replace("      type wall;\n      inGroups        List<word> 1(wall);\n",
                     "      type            patch;\n");
    // The literal ends at the closing parenthesis, but the file on disk ends with a newline.
    EXPECT_EQ(fileBytes(path), (expected + "\n").toUtf8());

    // Nothing to change, or no such patch: false and the file stays as it is.
    const QByteArray before = fileBytes(path);
    EXPECT_FALSE(setBoundaryPatchType(path, "outlet", "patch"));
    // This patch has no type line to replace, and the function returns false instead of adding
    // one.
    ASSERT_TRUE(writeCaseFile(dir.filePath("bare"), "1\n(\np\n{\nnFaces 1;\n}\n)\n"));
    EXPECT_FALSE(setBoundaryPatchType(dir.filePath("bare"), "p", "wall"));
    EXPECT_EQ(fileBytes(path), before);
}

TEST(BoundaryRewriters, UnreadableBoundaryIsReported)
{
    QTemporaryDir dir;
    ScopedPrompt prompt;
    LogCapture log;
    EXPECT_FALSE(setBoundaryPatchType(dir.filePath("missing"), "inlet", "patch"));
    EXPECT_EQ(log.lines, QStringList{"[\u274C Error][ERR042] Error opening boundary file."});
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text, "Please check file.");
    EXPECT_FALSE(makeInterfacePatchesCyclic(dir.filePath("missing"), "a", "b"));
    EXPECT_FALSE(addWallGroups(dir.filePath("missing"), "viewFactorWall"));
    // The count is still one: the cyclic and wall group functions also return false for a missing
    // file, but without a box of their own.
    EXPECT_EQ(prompt->messages.size(), 1);
}

TEST(BoundaryRewriters, CyclicPairRewritesInPlaceAndAddsWhatIsMissing)
{
    QStringList lines{"fan_master", "{", "    type wall;", "    inGroups 1(wall);",
                      "    neighbourPatch x;", "    transform unknown;", "    nFaces 4;", "}"};
    // Existing type, neighbourPatch and transform lines are rewritten where they stand, inGroups
    // is dropped, and the absent matchTolerance goes in just before the closing brace.
    ASSERT_TRUE(rewritePatchAsCyclic(lines, "fan_master", "fan_slave"));
    const QStringList once{"fan_master",
                           "{",
                           "    type            cyclic;",
                           "    neighbourPatch  fan_slave;",
                           "    transform       noOrdering;",
                           "    nFaces 4;",
                           "        matchTolerance  0.0001;",
                           "}"};
    EXPECT_EQ(lines, once);
    // A second pass must find the matchTolerance line added by the first and not add another.
    ASSERT_TRUE(rewritePatchAsCyclic(lines, "fan_master", "fan_slave"));
    EXPECT_EQ(lines, once);
    // Without a closing brace the end of the entry is unknown, so the rewrite is refused.
    QStringList open{"fan_master", "{", "type wall;"};
    EXPECT_FALSE(rewritePatchAsCyclic(open, "fan_master", "fan_slave"));
    EXPECT_FALSE(rewritePatchAsCyclic(open, "fan", "fan_slave"));
}

TEST(BoundaryRewriters, WallGroupsAreAddedOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("boundary");
    // Patch "a" already has a group list, "b" has none and "c" is not a wall. The FoamFile header
    // also has braces but must not be taken for a patch.
    ASSERT_TRUE(writeCaseFile(path, "FoamFile\n{\n    object boundary;\n}\n2\n(\n"
                                    "a\n{\n    type wall;\n    inGroups List<word> 2(wall top);\n}\n"
                                    "b\n{\n    type wall;\n    nFaces 1;\n}\n"
                                    "c\n{\n    type patch;\n}\n)\n"));
    EXPECT_TRUE(addWallGroups(path, " viewFactorWall "));
    const QByteArray once = fileBytes(path);
    // The group list is written anew as wall plus the given group, so "top" is not kept. For "b"
    // the line is inserted right after the type, and "c" stays as it was.
    EXPECT_EQ(once, "FoamFile\n{\n    object boundary;\n}\n2\n(\n"
                    "a\n{\n    type wall;\n        inGroups       2(wall viewFactorWall);\n}\n"
                    "b\n{\n    type wall;\n        inGroups       2(wall viewFactorWall);\n"
                    "    nFaces 1;\n}\nc\n{\n    type patch;\n}\n)\n");
    // Returns true although nothing is left to change, unlike setBoundaryPatchType, which returns
    // false when it finds nothing to edit.
    EXPECT_TRUE(addWallGroups(path, "viewFactorWall"));
    EXPECT_EQ(fileBytes(path), once);
    EXPECT_FALSE(addWallGroups(path, " "));

    // A named patch takes the group whatever its type: a region's mapped wall to its neighbour.
    ASSERT_TRUE(writeCaseFile(path, "2\n(\nwall\n{\n    type wall;\n}\n"
                                    "air_to_steel\n{\n    type mappedWall;\n"
                                    "    inGroups 1(wall);\n}\n)\n"));
    EXPECT_TRUE(addWallGroups(path, "viewFactorWall"));
    // Rewritten group lines are indented by eight spaces and the original by four, so this text
    // would appear only if the mapped wall had been touched.
    EXPECT_FALSE(fileBytes(path).contains("air_to_steel\n{\n    type mappedWall;\n        inGroups"));
    EXPECT_TRUE(addWallGroups(path, "viewFactorWall", {"air_to_steel"}));
    EXPECT_EQ(fileBytes(path), "2\n(\nwall\n{\n    type wall;\n"
                               "        inGroups       2(wall viewFactorWall);\n}\n"
                               "air_to_steel\n{\n    type mappedWall;\n"
                               "        inGroups       2(wall viewFactorWall);\n}\n)\n");
}

TEST(BoundaryRewriters, RealBafflesBecomeAValidCyclicPair)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString mesh = dir.filePath("Mesh");
    ASSERT_TRUE(makeChannelMesh(mesh));
    ASSERT_TRUE(addBaffle(mesh, "fan", 0.4, "wall"));
    const QString boundary = mesh + "/constant/polyMesh/boundary";

    const QByteArray before = fileBytes(boundary);
    // A cyclic patch needs its partner, so when one of the two names is missing neither patch may
    // be changed.
    EXPECT_FALSE(makeInterfacePatchesCyclic(boundary, "fan_master", "fan_other"));
    EXPECT_EQ(fileBytes(boundary), before);

    ASSERT_TRUE(makeInterfacePatchesCyclic(boundary, "fan_master", "fan_slave"));
    QString log;
    EXPECT_TRUE(meshChecksOk(mesh, &log)) << log.toStdString();
    const QByteArray cyclic = fileBytes(boundary);
    ASSERT_TRUE(makeInterfacePatchesCyclic(boundary, "fan_master", "fan_slave"));
    EXPECT_EQ(fileBytes(boundary), cyclic);

    EXPECT_TRUE(setBoundaryPatchType(mesh + "/constant/polyMesh/boundary", "walls", "patch"));
    EXPECT_TRUE(addWallGroups(boundary, "viewFactorWall"));
    // Checked again because a plain type change and a group edit now sit in the same file as the
    // cyclic pair.
    EXPECT_TRUE(meshChecksOk(mesh, &log)) << log.toStdString();
}
