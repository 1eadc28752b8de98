// A refinement zone read back by name from the project file.
#include "project/meshzone.h"
#include "project/projectfiles.h"
#include "projecttest.h"

#include <QJsonArray>

using vrix::test::ProjectTest;

namespace {

class MeshZoneTest : public ProjectTest {
protected:
    // The list name is a parameter because current files use "zones" and older ones
    // "refinement_regions". Returns the folder, which is what readMeshZone takes.
    QString writeZones(const QString& key, const QJsonArray& zones)
    {
        const QString folder = scratch("Duct.case");
        EXPECT_TRUE(writeJsonObjectFile(projectFilePath(folder),
                                        {{"02_Mesh", QJsonObject{{key, zones}}}}));
        return folder;
    }
};

}  // namespace

TEST_F(MeshZoneTest, ZonesAreFoundByTrimmedNameWithoutRegardToCase)
{
    // The leading string is no zone and must be passed over without ending the search. Fan stores
    // corners and px3, box stores points.
    const QJsonArray zones{
        "not an object",
        QJsonObject{{"name", " Fan "}, {"zone_type", " Cylinder "}, {"refinement", false},
                    {"porous", true}, {"rotating", true}, {"x1", 1}, {"y1", 2}, {"z1", 3},
                    {"x2", 4}, {"y2", 5}, {"z2", 6}, {"px3", 7}, {"target_cell_size", 0.002},
                    {"level", 3}},
        QJsonObject{{"name", "box"}, {"px1", 0.5}, {"py1", -1}, {"pz1", 2},
                    {"px2", -0.5}, {"py2", 1}, {"pz2", 1}}};
    const QString folder = writeZones("zones", zones);

    // The folder, the wanted name and the stored name all carry blanks, and none of them may
    // prevent the match.
    const std::optional<mshZone> fan = readMeshZone(" " + folder + " ", "  fan ");
    ASSERT_TRUE(fan);
    EXPECT_EQ(fan->name, "Fan");
    EXPECT_EQ(fan->zone_type, "cylinder");
    EXPECT_FALSE(fan->refinement);
    EXPECT_TRUE(fan->porous);
    // Both flags are stored as true; porous wins and rotating reads as false.
    EXPECT_FALSE(fan->rotating);
    // Corners only: they are the two points as well.
    EXPECT_EQ(std::tuple(fan->px1, fan->py1, fan->pz1), std::tuple(1.f, 2.f, 3.f));
    EXPECT_EQ(std::tuple(fan->px2, fan->py2, fan->pz2), std::tuple(4.f, 5.f, 6.f));
    EXPECT_EQ(std::tuple(fan->xmin, fan->ymin, fan->zmin), std::tuple(1.f, 2.f, 3.f));
    EXPECT_EQ(std::tuple(fan->xmax, fan->ymax, fan->zmax), std::tuple(4.f, 5.f, 6.f));
    EXPECT_EQ(fan->px3, 7.f);
    EXPECT_DOUBLE_EQ(fan->target_cell_size, 0.002);
    EXPECT_EQ(fan->level, 3);

    // Points only: the corners are their box.
    const std::optional<mshZone> box = readMeshZone(folder, "BOX");
    ASSERT_TRUE(box);
    // Neither key is stored for this zone, so these are the defaults.
    EXPECT_TRUE(box->refinement);
    EXPECT_EQ(box->zone_type, "box");
    // Each axis is sorted by itself: x comes from 0.5 and -0.5, z from 2 and 1.
    EXPECT_EQ(std::tuple(box->xmin, box->ymin, box->zmin), std::tuple(-0.5f, -1.f, 1.f));
    EXPECT_EQ(std::tuple(box->xmax, box->ymax, box->zmax), std::tuple(0.5f, 1.f, 2.f));

    EXPECT_FALSE(readMeshZone(folder, "other"));
    EXPECT_FALSE(readMeshZone(folder, "  "));
    // A folder without a project file gives an empty result, just like an unknown name.
    EXPECT_FALSE(readMeshZone(scratch("Empty"), "box"));
}

TEST_F(MeshZoneTest, OlderFilesListRefinementRegions)
{
    const QString folder =
        writeZones("refinement_regions", {QJsonObject{{"name", "Old"}, {"x1", 1}}});
    const std::optional<mshZone> zone = readMeshZone(folder, "old");
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->xmin, 1.f);
    EXPECT_EQ(zone->px1, 1.f);
    // The missing x2 reads as 0 and the corners are not sorted, so xmax ends up below xmin.
    EXPECT_EQ(zone->xmax, 0.f);
}
