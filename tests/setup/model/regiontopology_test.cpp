/*
 * Checks the reading of label lists and cell zones from mesh files, and the search for touching
 * zones that share a role. The search combines three files: owner and neighbour tell which cells
 * meet at a face, and cellZones tells which zone a cell is in. Hand-written meshes of six cells
 * make the results easy to trace by eye; the last test repeats the search on a mesh built by
 * OpenFOAM.
 */
#include "setup/model/foamcases.h"
#include "setup/model/regiontopology.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vrix::test;

namespace {
// A hand-written mesh of cells 0..5 in a row; internal face i joins cell i and cell i + 1.
void writeRowMesh(const QString& project, const QString& zones)
{
    const QString mesh = project + "/Mesh/constant/polyMesh/";
    // Seven owners face five neighbours: the first five faces are internal, and the last two are
    // boundary faces of cell 5 that join nothing.
    ASSERT_TRUE(writeCaseFile(mesh + "owner",
                              "FoamFile { note \"nCells:6\"; }\n7\n(\n0\n1\n2\n3\n4\n5\n5\n)\n"));
    ASSERT_TRUE(writeCaseFile(mesh + "neighbour", "5\n(\n1\n2\n3\n4\n5\n)\n"));
    ASSERT_TRUE(writeCaseFile(mesh + "cellZones", zones));
}
}  // namespace

TEST(RegionTopology, LabelListsAndZoneCells)
{
    QTemporaryDir dir;
    // Only numbers inside the parentheses count. "4e5" and "_7" are skipped because digits there
    // are part of a word, while "-8" yields 8 since the sign is not read.
    ASSERT_TRUE(writeCaseFile(dir.filePath("l"), "header x1 2y (1 22\n333 4e5 _7 -8 9)"));
    EXPECT_EQ(readLabelList(dir.filePath("l")), (QList<int32_t>{1, 22, 333, 8, 9}));
    ASSERT_TRUE(writeCaseFile(dir.filePath("none"), ") 1 2 ("));
    EXPECT_TRUE(readLabelList(dir.filePath("none")).isEmpty());

    // The first block of the name that holds a cell list counts; a name inside another word
    // does not.
    writeRowMesh(dir.path(), "2\n(\nzone\n{\n    type cellZone;\n}\nzone\n{\n"
                             "    cellLabels List<label> 2(4 5);\n}\nmyzone\n{\n"
                             "    cellLabels List<label> 1(0);\n}\n)\n");
    EXPECT_EQ(readCellZoneCells(dir.path()),
              (QList<ZoneCells>{{"zone", {4, 5}}, {"myzone", {0}}}));
}

TEST(RegionTopology, SameRoleNeighboursAreReportedOncePerPair)
{
    QTemporaryDir dir;
    // Cell 2 lies in both zones and belongs to the smaller, B.
    writeRowMesh(dir.path(), "2\n(\nb\n{\ncellLabels List<label> 3(2 3 4);\n}\n"
                             "A\n{\ncellLabels List<label> 4(0 1 2 5);\n}\nc\n{\n"
                             "cellLabels List<label> 0();\n}\n)\n");
    // Along the row the cells belong to A A b b b A, so two faces join the zones, between cells 1
    // and 2 and between 4 and 5, yet one pair is reported. Roles are compared without case and
    // blanks but shown as spelled, only trimmed.
    const QMap<QString, QString> fluids{{"A", "fluid"}, {"b", " Fluid "}};
    EXPECT_EQ(touchingSameRoleRegionPairs(dir.path(), fluids),
              QStringList{"A (fluid) <-> b (Fluid)"});
    EXPECT_TRUE(touchingSameRoleRegionPairs(dir.path(), {{"A", "fluid"}, {"b", "solid"}})
                    .isEmpty());
    // A zone without a role forms no pair, and a project without mesh files gives an empty list.
    EXPECT_TRUE(touchingSameRoleRegionPairs(dir.path(), {{"A", "fluid"}}).isEmpty());
    EXPECT_TRUE(touchingSameRoleRegionPairs(dir.filePath("nothing"), fluids).isEmpty());
}

TEST(RegionTopology, TopoSetZonesOfAChannel)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString mesh = dir.filePath("Mesh");
    ASSERT_TRUE(makeChannelMesh(mesh));
    ASSERT_TRUE(addCellZones(mesh, {{"b", {-1, -1, -1}, {0.4f, 1, 1}},
                                    {"a", {0.4f, -1, -1}, {1, 1, 1}}}));
    const QList<ZoneCells> zones = readCellZoneCells(dir.path());
    ASSERT_EQ(zones.size(), 2);
    EXPECT_EQ(zones[0].cellLabels.size(), 32);
    // The names in a pair are put in order, so "a" comes first although zone "b" was added first.
    EXPECT_EQ(touchingSameRoleRegionPairs(dir.path(), {{"a", "fluid"}, {"b", "fluid"}}),
              QStringList{"a (fluid) <-> b (fluid)"});
    EXPECT_TRUE(touchingSameRoleRegionPairs(dir.path(), {{"a", "fluid"}, {"b", "solid"}})
                    .isEmpty());
}
