// The volumes of a polyMesh's cells and cell zones, and of a closed STL surface.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/zonevolumes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using vrix::mesh::CellZoneVolumes;

namespace {

void overwrite(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

}  // namespace

// Three box cells of 0.3, 0.5 and 0.2 m along x, 2 m high and 0.5 m deep: the volumes are exact,
// and the zones tell whether every cell is in exactly one of them.
TEST(ZoneVolumes, CellsAndZonesOfARowOfBoxes)
{
    QTemporaryDir dir;
    const QString polyMesh = dir.path() + "/constant/polyMesh";
    const std::vector<double> xs{0.0, 0.3, 0.8, 1.0};
    ASSERT_TRUE(
        vrix::test::writeCellRowMesh(polyMesh, xs, 2.0, 0.5, {{"fluid", {0, 1}}, {"solid", {2}}}));
    const std::vector<double> volumes = vrix::mesh::polyMeshCellVolumes(polyMesh);
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_NEAR(volumes[0], 0.3, 1e-14);
    EXPECT_NEAR(volumes[1], 0.5, 1e-14);
    EXPECT_NEAR(volumes[2], 0.2, 1e-14);

    CellZoneVolumes zones = vrix::mesh::cellZoneVolumes(polyMesh);
    EXPECT_EQ(zones.cells, 3u);
    EXPECT_NEAR(zones.total, 1.0, 1e-14);
    EXPECT_NEAR(zones.volume.value("fluid"), 0.8, 1e-14);
    EXPECT_NEAR(zones.volume.value("solid"), 0.2, 1e-14);
    EXPECT_TRUE(zones.partitionsMesh());

    // A cell in no zone, a cell in two, and a zone without cells.
    const struct {
        const char* name;
        QMap<QString, QList<int>> zones;
        std::uint64_t unzoned, shared;
    } splits[] = {
        {"a cell left out", {{"fluid", {0}}, {"solid", {2}}}, 1, 0},
        {"a cell in two zones", {{"fluid", {0, 1}}, {"solid", {1, 2}}}, 0, 1},
        {"an empty zone", {{"fluid", {0, 1, 2}}, {"solid", {}}}, 0, 0},
    };
    for (const auto& s : splits) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(vrix::test::writeCellRowMesh(polyMesh, xs, 2.0, 0.5, s.zones));
        zones = vrix::mesh::cellZoneVolumes(polyMesh);
        EXPECT_EQ(zones.unzoned, s.unzoned);
        EXPECT_EQ(zones.shared, s.shared);
        EXPECT_EQ(zones.partitionsMesh(), s.unzoned == 0 && s.shared == 0);
        EXPECT_TRUE(zones.volume.contains("solid"));
    }

    // A zone naming a cell the mesh does not have, and a mesh file that is not there.
    ASSERT_TRUE(vrix::test::writeCellRowMesh(polyMesh, xs, 2.0, 0.5, {{"fluid", {0, 7}}}));
    EXPECT_THROW(vrix::mesh::cellZoneVolumes(polyMesh), std::runtime_error);
    overwrite(polyMesh + "/faces", "FoamFile { format ascii; }\n2\n(\n4(0 1 2 3)\n2(0 1)\n)\n");
    EXPECT_THROW(vrix::mesh::polyMeshCellVolumes(polyMesh), std::runtime_error);
    QFile::remove(polyMesh + "/owner");
    EXPECT_THROW(vrix::mesh::polyMeshCellVolumes(polyMesh), std::runtime_error);
}

// The volume a closed surface encloses, whichever way its triangles face.
TEST(ZoneVolumes, EnclosedVolumeOfAClosedSurface)
{
    QTemporaryDir dir;
    for (const bool inward : {false, true}) {
        const QString path = dir.filePath(inward ? "inward.stl" : "outward.stl");
        ASSERT_TRUE(vrix::test::writeStlFile(
            path, vrix::test::boxSurface({0, 0, 0.006}, {0.06, 0.02, 0.026}, inward)));
        EXPECT_NEAR(vrix::mesh::enclosedStlVolume(path), 2.4e-5, 1e-17);
    }
    EXPECT_THROW(vrix::mesh::enclosedStlVolume(dir.filePath("missing.stl")), std::runtime_error);
}
