#include "mesh/workflow/boundaryfile.h"

#include <gtest/gtest.h>

TEST(BoundaryFile, PatchBlocksOfAStandardFile)
{
    const QStringList lines = QString(R"(FoamFile
{
    class       polyBoundaryMesh;
}
// * * * //

3
(
    inlet
    {
        type            patch;
        nFaces          100;
        startFace       4000;
    }

    // a comment between blocks

    wall

    {
        type            wall;
        inGroups        List<word> 1(wall);
        nFaces          2500;
        startFace       4100;
        nFaces          7;
    }
    outlet { type patch; }
    closed_geometry
    {
        nested
        {
            nFaces 5;
        }
        type wall;
        startFace       6600;  }
)
)")
                                  .split('\n');
    int countLine = 0;
    QList<BoundaryPatchBlock> blocks;
    ASSERT_TRUE(parseBoundaryPatchBlocks(lines, countLine, blocks));
    EXPECT_EQ(countLine, 6);
    ASSERT_EQ(blocks.size(), 3);  // "outlet {" on one line is no block

    EXPECT_EQ(blocks[0].name, "inlet");
    EXPECT_EQ(blocks[0].type, "patch");
    EXPECT_EQ(blocks[0].nameLine, 8);
    EXPECT_EQ(blocks[0].nFacesLine, 11);
    EXPECT_EQ(blocks[0].nFaces, 100);
    EXPECT_EQ(blocks[0].startFace, 4000);
    EXPECT_EQ(blocks[0].endLine, 13);

    EXPECT_EQ(blocks[1].name, "wall");
    EXPECT_EQ(blocks[1].nameLine, 17);
    EXPECT_EQ(blocks[1].nFacesLine, 22);  // the first nFaces line counts
    EXPECT_EQ(blocks[1].nFaces, 2500);
    EXPECT_EQ(blocks[1].startFaceLine, 23);
    EXPECT_EQ(blocks[1].endLine, 25);

    // A nested dictionary's entry counts when it comes first; a line with more than its entry
    // is no entry, but its brace closes the block.
    EXPECT_EQ(blocks[2].name, "closed_geometry");
    EXPECT_EQ(blocks[2].type, "wall");
    EXPECT_EQ(blocks[2].nFaces, 5);
    EXPECT_EQ(blocks[2].nFacesLine, 31);
    EXPECT_EQ(blocks[2].startFaceLine, -1);
    EXPECT_EQ(blocks[2].startFace, -1);
    EXPECT_EQ(blocks[2].endLine, 34);
    EXPECT_EQ(nextNonBlankLine(lines, 14), 15);
    EXPECT_EQ(nextNonBlankLine(lines, 36), -1);
}

TEST(BoundaryFile, ListsWithoutPatches)
{
    int countLine = 5;
    QList<BoundaryPatchBlock> blocks{BoundaryPatchBlock()};
    EXPECT_FALSE(parseBoundaryPatchBlocks({"FoamFile", "0", "(", ")"}, countLine, blocks));
    EXPECT_EQ(countLine, 1);
    EXPECT_TRUE(blocks.isEmpty());

    EXPECT_FALSE(parseBoundaryPatchBlocks({"no list here", "(", ")"}, countLine, blocks));
    EXPECT_EQ(countLine, -1);

    // A block that never closes is left out.
    EXPECT_FALSE(parseBoundaryPatchBlocks({"1", "(", "open", "{", "nFaces 3;"}, countLine, blocks));
    EXPECT_EQ(countLine, 0);
    // Counts that do not fit 32 bits read as 0.
    ASSERT_TRUE(parseBoundaryPatchBlocks({"1", "(", "big", "{", "nFaces 99999999999;", "}", ")"},
                                         countLine, blocks));
    EXPECT_EQ(blocks[0].nFaces, 0);
    EXPECT_EQ(blocks[0].nFacesLine, 4);
}
