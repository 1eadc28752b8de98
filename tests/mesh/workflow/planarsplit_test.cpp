// The planar split of the boundary surfaces and its feature-edge file.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/planarsplit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>

using vrix::geometry::Point3;
using vrix::geometry::SurfaceMesh;
using vrix::test::boxSurface;
using vrix::test::writeStlFile;

namespace {

// The quad gets four vertices of its own, even where a neighbour has the same corners, and is cut
// along the diagonal from a to c. The corner order sets the winding of both triangles.
void addQuad(SurfaceMesh& s, const Point3& a, const Point3& b, const Point3& c, const Point3& d)
{
    const std::uint64_t i = s.vertices.size();
    s.vertices.insert(s.vertices.end(), {a, b, c, d});
    s.triangles.push_back({i, i + 1, i + 2});
    s.triangles.push_back({i, i + 2, i + 3});
}

// An L-shaped prism: the squares [0,1]x[0,1], [1,2]x[0,1] and [0,1]x[1,2], z 0..1.
SurfaceMesh lShape()
{
    SurfaceMesh s;
    for (double z : {0.0, 1.0})
        for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0}})
            addQuad(s, {x, y, z}, {x + 1, y, z}, {x + 1, y + 1, z}, {x, y + 1, z});
    // Builds an upright wall over the segment from (x0, y0) to (x1, y1). The calls below walk the
    // outline counterclockwise seen from above, which turns the computed normals outward. The
    // straight walls y = 0 and x = 0 take two calls, so eight quads make six wall planes.
    auto side = [&](double x0, double y0, double x1, double y1) {
        addQuad(s, {x0, y0, 0}, {x1, y1, 0}, {x1, y1, 1}, {x0, y0, 1});
    };
    side(0, 0, 1, 0);
    side(1, 0, 2, 0);
    side(2, 0, 2, 1);
    side(2, 1, 1, 1);  // inner
    side(1, 1, 1, 2);  // inner
    side(1, 2, 0, 2);
    side(0, 2, 0, 1);
    side(0, 1, 0, 0);
    return s;
}

// Holds a temporary case directory and the two outputs of the split. patches and error are shared
// by the calls within a test, so a second split replaces the patches of the first.
class PlanarSplit : public ::testing::Test {
protected:
    // Returns the name relative to the directory, since split passes that directory as the root
    // for the paths in the map. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    QString write(const QString& name, const SurfaceMesh& surface)
    {
        const QString file = name + QStringLiteral(".stl");
        EXPECT_TRUE(writeStlFile(dir.path() + QLatin1Char('/') + file, surface, name));
        return file;
    }
    // The empty last argument is the cancel callback; the Failures test passes one that returns
    // true.
    bool split(QMap<QString, QString>& files, double cellSize)
    {
        return splitPlanarSurfaces(files, dir.path(), cellSize, patches, error, {});
    }
    QStringList names() const
    {
        QStringList list;
        for (const PlanarPatch& p : patches)
            list.append(p.name);
        return list;
    }
    // Counts solids by the word at the start of a line: the newline in the pattern keeps "endsolid
    // " out, and the first solid, which has no newline before it, is counted on its own. An
    // unreadable file gives -1, which matches no expected count.
    int solids(const QString& file)
    {
        QFile f(dir.path() + QLatin1Char('/') + file);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = f.readAll();
        return int(text.count("\nsolid ")) + (text.startsWith("solid ") ? 1 : 0);
    }

    QTemporaryDir dir;
    QList<PlanarPatch> patches;
    QString error;
};

}  // namespace

// Every input is one plane on the common bounding box, so the surface is renamed as a whole to its
// axis and side instead of being cut into regions.
TEST_F(PlanarSplit, SixSingleFaceSurfacesBecomeGridPlanes)
{
    QMap<QString, QString> files;
    const char* faceNames[] = {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"};
    // Bit number face of the mask selects one side of the box, in the order of faceNames: 1u << 4
    // is zmin.
    for (int face = 0; face < 6; ++face)
        files.insert(faceNames[face],
                     write(faceNames[face], boxSurface({0, 0, 0}, {1, 2, 3}, false, 1u << face)));
    const QMap<QString, QString> before = files;
    // The cell size of 10 is larger than the longest side of the box, 3, and still no plane is
    // turned down.
    ASSERT_TRUE(split(files, 10.0)) << error.toStdString();  // no size test for whole surfaces
    // QMap goes through its keys in sorted order, so xmax comes before xmin. That is why
    // patches[5] below is zmin and patches[4] is zmax at z = 3.
    EXPECT_EQ(names(), QStringList({"vrixGrid_0_max", "vrixGrid_0_min", "vrixGrid_1_max",
                                    "vrixGrid_1_min", "vrixGrid_2_max", "vrixGrid_2_min"}));
    EXPECT_EQ(files.keys(), QStringList({"vrixGrid_0_max", "vrixGrid_0_min", "vrixGrid_1_max",
                                         "vrixGrid_1_min", "vrixGrid_2_max", "vrixGrid_2_min"}));
    // Just the key changes; the entry still points at the source file.
    EXPECT_EQ(files["vrixGrid_1_min"], before["ymin"]);
    for (const PlanarPatch& p : patches) {
        EXPECT_TRUE(p.regionName.isEmpty());
        EXPECT_TRUE(p.curvedPatches.isEmpty());
        EXPECT_EQ(p.outline.size(), 4u);
    }
    EXPECT_EQ(patches[5].surfaceName, "zmin");
    EXPECT_EQ(patches[5].gridCoordinate, 0.0);
    EXPECT_EQ(patches[4].gridCoordinate, 3.0);

    // The outlines share their corners: 8 points, 12 edges.
    QFile features(dir.path() + "/planar/vrixPlanar.eMesh");
    ASSERT_TRUE(features.open(QIODevice::ReadOnly));
    const QByteArray text = features.readAll();
    EXPECT_TRUE(text.startsWith("FoamFile\n{ version 2.0; format ascii; class featureEdgeMesh; "
                                "object vrixPlanar.eMesh; }\n8\n(\n("));
    // Six outlines of four edges give 24 segments; every box edge belongs to two of them, which
    // leaves 12.
    EXPECT_TRUE(text.contains(")\n12\n(\n(0 "));
    EXPECT_TRUE(text.endsWith(")\n)\n"));
    // A surface that is one plane needs no rewritten copy.
    EXPECT_FALSE(QFile::exists(dir.path() + "/planar/xmin.stl"));
}

TEST_F(PlanarSplit, OneSurfaceOverAWholeBoxSplitsIntoSixSolids)
{
    SurfaceMesh box = boxSurface({0, 0, 0}, {1, 1, 1});
    std::swap(box.triangles[0][1], box.triangles[0][2]);  // a reversed triangle joins its plane
    // No file exists at the path of "inner", so a split that tried to read it would fail.
    QMap<QString, QString> files{{"box", write("box", box)}, {"inner", "internal/not-there.stl"}};
    // A region's patch is named after its surface and region, so the key box_vrixPlane_0 blocks
    // number 0 for the surface "box".
    QMap<QString, QString> taken{{"box", files["box"]}, {"box_vrixPlane_0", "internal/x.stl"}};
    ASSERT_TRUE(split(taken, 0.1)) << error.toStdString();
    ASSERT_EQ(patches.size(), 6);
    // Number 0 is taken by another surface: the regions take 1 to 6 and 0 stays unused.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(patches[i].regionName, QString("vrixPlane_%1").arg(i + 1));
        EXPECT_TRUE(patches[i].curvedPatches.isEmpty());
        EXPECT_GE(patches[i].gridAxis, 0);
        EXPECT_TRUE(patches[i].name.startsWith("vrixGrid_"));
    }
    EXPECT_EQ(taken["box"], "planar/box.stl");
    // The six planes use up all triangles of the box, so there is no curved rest to write.
    EXPECT_FALSE(QFile::exists(dir.path() + "/planar/box_curved.stl"));
    EXPECT_EQ(solids("planar/box.stl"), 6);

    // Internal surfaces are not read at all.
    ASSERT_TRUE(split(files, 0.1)) << error.toStdString();
    // With no other surface holding the name, the numbering starts at 0.
    EXPECT_EQ(patches[0].regionName, "vrixPlane_0");
    EXPECT_EQ(files["inner"], "internal/not-there.stl");
}

TEST_F(PlanarSplit, OnlyLargeFacesWithTheSurfaceOnOneSideAreSplit)
{
    // The planes of the two inner walls, x = 1 and y = 1, cut through the shape: it reaches from 0
    // to 2 on both axes, so surface lies on either side of them.
    QMap<QString, QString> files{{"l", write("l", lShape())}};
    ASSERT_TRUE(split(files, 0.1)) << error.toStdString();
    // Both inner faces stay in the curved rest; six outer planes are split off.
    ASSERT_EQ(patches.size(), 6);
    for (const PlanarPatch& p : patches) {
        EXPECT_EQ(p.curvedPatches, QStringList({"l_vrixCurved"}));
        EXPECT_GE(p.gridAxis, 0) << p.name.toStdString();
    }
    // Six planes plus one solid for the rest.
    EXPECT_EQ(solids("planar/l.stl"), 7);
    EXPECT_EQ(solids("planar/l_curved.stl"), 1);

    // A slab thinner than two cells: its narrow sides lie on the bounding box and are grid
    // planes too, so that the background grid ends on every side and its single layer is never
    // snapped across.
    QMap<QString, QString> slab{{"slab", write("slab", boxSurface({0, 0, 0}, {1, 1, 0.05}))}};
    ASSERT_TRUE(split(slab, 0.1)) << error.toStdString();
    // Sorted here so that the check does not depend on the order in which the planes were found.
    QStringList grid = names();
    grid.sort();
    EXPECT_EQ(grid, QStringList({"vrixGrid_0_max", "vrixGrid_0_min", "vrixGrid_1_max",
                                 "vrixGrid_1_min", "vrixGrid_2_max", "vrixGrid_2_min"}));
    EXPECT_EQ(slab["slab"], "planar/slab.stl");

}

// The flat facets of a faceted cylinder pass the size and one-side tests, but the surface goes
// on smoothly across their long sides: they are a curved face, and only the caps are planes.
TEST_F(PlanarSplit, FacetsOfACurvedFaceAreNoPlanes)
{
    QMap<QString, QString> files{
        {"can", write("can", vrix::test::cylinderSurface(0, 0, 1, 0, 4, 24))}};
    ASSERT_TRUE(split(files, 0.1)) << error.toStdString();
    QStringList planes = names();
    planes.sort();
    EXPECT_EQ(planes, QStringList({"vrixGrid_2_max", "vrixGrid_2_min"}));
    // The two caps and one solid that holds all side facets.
    EXPECT_EQ(solids("planar/can.stl"), 3);
}

// The side x = 0 is made of two surfaces that meet at y = 0.5, so neither covers the whole box
// face. Both then keep their own names and get -1 as the grid axis.
TEST_F(PlanarSplit, TwoRegionsOnOneBoxFaceAreNoGridPlanes)
{
    // Mask 0x01 is the x min side alone and 0x3e, binary 111110, is the other five, so the three
    // surfaces together close the unit box.
    QMap<QString, QString> files{{"a", write("a", boxSurface({0, 0, 0}, {1, 0.5, 1}, false, 0x01))},
                                 {"b", write("b", boxSurface({0, 0.5, 0}, {1, 1, 1}, false, 0x01))},
                                 {"c", write("c", boxSurface({0, 0, 0}, {1, 1, 1}, false, 0x3e))}};
    ASSERT_TRUE(split(files, 0.1)) << error.toStdString();
    EXPECT_EQ(patches[0].name, "a");
    EXPECT_EQ(patches[0].gridAxis, -1);
    EXPECT_EQ(patches[1].name, "b");
    EXPECT_EQ(patches[1].gridAxis, -1);
    EXPECT_TRUE(files.contains("a"));
    EXPECT_TRUE(files.contains("b"));
}

TEST_F(PlanarSplit, Failures)
{
    // The first facet is valid; the second has its corners at x = 0, 1 and 2 on one line and so
    // has no area.
    QFile bad(dir.path() + "/bad.stl");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("solid bad\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
              "vertex 0 1 0\nendloop\nendfacet\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
              "vertex 1 0 0\nvertex 2 0 0\nendloop\nendfacet\nendsolid bad\n");
    bad.close();
    QMap<QString, QString> files{{"bad", "bad.stl"}};
    const QMap<QString, QString> before = files;
    EXPECT_FALSE(split(files, 0.1));
    EXPECT_EQ(error, "Degenerate surface triangle.");
    // A failed split leaves the caller's map as it was.
    EXPECT_EQ(files, before);

    // The map still holds the degenerate surface, so getting this message shows that the size is
    // tested first. NaN needs care in such a test because every ordered comparison with it is
    // false.
    for (double size : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        // A leftover entry from an earlier run must be gone even when the split fails.
        patches.append(PlanarPatch());
        EXPECT_FALSE(split(files, size));
        EXPECT_EQ(error, "Invalid planar mesh cell size.");
        EXPECT_TRUE(patches.isEmpty());
    }

    QMap<QString, QString> missing{{"gone", "gone.stl"}};
    EXPECT_FALSE(split(missing, 0.1));
    EXPECT_EQ(error, "Cannot read planar source surface.");

    QMap<QString, QString> box{{"box", write("box", boxSurface({0, 0, 0}, {1, 1, 1}))}};
    // The callback asks to stop at its first call; cancelling is reported like a failure, by false
    // and a message.
    EXPECT_FALSE(splitPlanarSurfaces(box, dir.path(), 0.1, patches, error, [] { return true; }));
    EXPECT_EQ(error, "Mesh generation cancelled.");
}

TEST(PlanarSourceSurface, RegionFilesReadBackExactly)
{
    QTemporaryDir dir;
    // 0.1 and 1/3 have no exact binary form, and the extents run from 1e-7 to 2.5e8, so a writer
    // with fewer than 17 significant digits would lose bits here.
    SurfaceMesh box = boxSurface({0.1, -0.2, 1.0 / 3.0}, {0.7, 1e-7, 2.5e8});
    const QString path = dir.path() + "/box.stl";
    ASSERT_TRUE(writeStlFile(path, box));
    const PlanarSourceSurface source = readPlanarSourceSurface(path, {});
    // Taking the odd triangles first puts the copy in another order than the source, which shows
    // that the writer follows the region lists.
    const std::vector<StlRegion> regions{{"odd", {1, 3, 5, 7, 9, 11}},
                                         {"even", {0, 2, 4, 6, 8, 10}}};
    writeRegionStl(dir.path() + "/regions.stl", source, regions);
    const PlanarSourceSurface copy = readPlanarSourceSurface(dir.path() + "/regions.stl", {});
    ASSERT_EQ(copy.triangles.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        // Maps the position in the copy back to the source triangle: i = 7 gives region 1, entry
        // 1, which is triangle 2.
        const std::uint64_t t = regions[i / 6].triangles[i % 6];
        EXPECT_EQ(copy.triangleNormals[i], source.triangleNormals[t]);
        // Corners are compared by coordinates, not by index, because the reordered triangles may
        // number the points differently.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(copy.points[copy.triangles[i][k]], source.points[source.triangles[t][k]]);
    }
    QFile written(dir.path() + "/regions.stl");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The expected opening is 109 characters long, so 140 bytes are enough.
    const QByteArray head = written.read(140);
    EXPECT_TRUE(head.startsWith("solid odd\nfacet normal -1 0 0\nouter loop\nvertex "
                                "0.10000000000000001 -0.20000000000000001 "
                                "0.33333333333333331\n"))
        << head.data();
}

TEST(PlanarSourceSurface, ReaderMessages)
{
    QTemporaryDir dir;
    // Turns either outcome into one string, the point count with the format or the text of the
    // exception, so that a case fits on one line. The file has to be closed before the reader
    // opens it, or buffered bytes could be missing.
    auto read = [&](const QByteArray& content) -> std::string {
        const QString path = dir.path() + "/s.stl";
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        f.close();
        try {
            const PlanarSourceSurface s = readPlanarSourceSurface(path, {});
            return "points " + std::to_string(s.points.size()) + (s.binaryStl ? " binary" : "");
        } catch (const std::exception& e) {
            return e.what();
        }
    };
    const QByteArray facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                             "vertex 0 1 0\nendloop\nendfacet\n";
    // The words in the solid's name are not taken for vertices, and the equal corners of the two
    // facets merge into three points.
    EXPECT_EQ(read("solid vertex vertex\n" + facet + facet + "endsolid x\n"), "points 3");
    // Tokens, not lines: a vertex may follow other words and its numbers may wrap.
    EXPECT_EQ(read("solid a\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0\n+0 vertex 0 "
                   "1 0 endloop endfacet\nendsolid a vertex 5 5 5"),
              "points 3");
    // Two vertices do not fill a triangle.
    EXPECT_EQ(read("solid a\nvertex 0 0 0\nvertex 1 0 0\nendsolid a\n"),
              "Incomplete ASCII surface.");
    EXPECT_EQ(read("solid a\nvertex 0 zero 0\n"), "Invalid ASCII surface vertex.");
    EXPECT_EQ(read("solid a\nendsolid a\n"), "Empty planar source surface.");
    // 1e999 is too large for a double and already fails as a number, whereas nan in the next case
    // parses and is turned down for not being finite.
    EXPECT_EQ(read("vertex 0 0 0 vertex 1e999 0 0 vertex 0 1 0"), "Invalid ASCII surface vertex.");
    EXPECT_EQ(read("vertex 0 0 0 vertex nan 0 0 vertex 0 1 0"), "Non-finite surface vertex.");

    // Binary STL starts with an 80-byte header and a 4-byte little-endian triangle count, so
    // setting byte 80 to 1 announces one triangle.
    QByteArray binary(84, '\0');
    binary[80] = 1;
    QByteArray record(50, '\0');
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // A record of 50 bytes holds the normal in bytes 0 to 11, the nine corner floats in 12 to 47
    // and two attribute bytes.
    std::memcpy(record.data() + 12, corners, sizeof corners);
    EXPECT_EQ(read(binary + record), "points 3 binary");
    // With a count of 0 the 84 bytes are a complete binary file without triangles.
    binary[80] = 0;
    EXPECT_EQ(read(binary), "Empty planar source surface.");
}
