// The numerical band cleanup: its report on the cells it was given, and a flat cap on the
// six-tetrahedron unit cube that goes whether the face table handed in lists every face or the
// boundary faces alone.

#include "fixtures.h"

#include "meshing/native/boundaryband.h"
#include "meshing/native/delaunay.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/matching.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vrix::meshing {
namespace {

// The volume stage skips its source-bounded cleanup on this report, so it must be false whenever
// a cell is inverted, flat or above quality 1000. The input surface lies far from the cells:
// nothing is removed and only the report is in question.
TEST(NativeBoundaryBand, ReportsWhetherEveryCellClearsTheQualityBound)
{
    std::vector<Point> points = {{0, 0, 0},    {1, 0, 0},       {0, 1, 0},
                                 {0, 0, 1},    {0.3, 0.3, 1e-4}, {0.3, 0.3, 0}};
    const std::int32_t surface = std::int32_t(points.size());
    points.insert(points.end(), {{50, 50, 50}, {51, 50, 50}, {50, 51, 50}});
    const std::vector<Triangle> triangles = {{{surface, surface + 1, surface + 2}, 0, -1}};
    const std::vector<Plane> planes = {{points[std::size_t(surface)], {0, 0, 1}}};
    const SurfaceIndex index{points, triangles};
    const Cell good{0, 1, 2, 3}, inverted{0, 2, 1, 3}, thin{0, 1, 2, 4}, flat{0, 1, 2, 5};
    ASSERT_GT(tetQuality(thin, points), 1000.0);
    ASSERT_LT(tetQuality(good, points), 1000.0);

    struct Case {
        std::string name;
        std::vector<Cell> cells;
        bool clear;
    };
    const Case cases[] = {
        {"good", {good}, true},
        {"inverted", {inverted}, false},
        {"thin", {thin}, false},
        {"flat", {flat}, false},
        {"a thin cell after a good one", {{1, 2, 3, 4}, {0, 4, 2, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Cell> cells = c.cells;
        OutputFaceMap faces;
        collectOutputBoundaryFaces(cells, faces);
        bool clear = !c.clear;
        EXPECT_EQ(removeBoundaryBandCells(cells, points, triangles, planes, index, 1e-6, surface,
                                          faces, {}, points, nullptr, &clear),
                  0u);
        EXPECT_EQ(clear, c.clear);
        EXPECT_EQ(cells, c.cells);
    }
}

TEST(NativeBoundaryBand, FlatCapGoesWithEitherFaceTable)
{
    const Surface cube = test::cubeSurface(1);
    std::vector<Point> points = cube.points;
    const std::vector<Cell> tetrahedra = test::cubeTetrahedra(points);
    std::vector<Plane> planes;
    for (const Triangle& t : cube.triangles) {
        const Point& a = points[std::size_t(t.v[0])];
        const Point n = geometry::cross(geometry::subtract(points[std::size_t(t.v[1])], a),
                                        geometry::subtract(points[std::size_t(t.v[2])], a));
        const double length = std::sqrt(geometry::dot(n, n));
        planes.push_back({a, {n.x / length, n.y / length, n.z / length}});
    }
    const SurfaceIndex index{cube.points, cube.triangles};

    // A boundary face of the cells on the top of the cube, and a cell on it whose apex lies a
    // hair above its centre: inside the matching tolerance. The apex comes first, so that the
    // face the cell is seeded by is the one it shares, which a table of the boundary faces
    // alone does not hold; its outer faces alone do not lead to its removal.
    const LargeVector<std::int32_t> pairing = matchFaceSlots(tetrahedra, "unused");
    std::array<std::int32_t, 3> top{-1, -1, -1};
    for (std::size_t s = 0; s < pairing.size() && top[0] < 0; ++s) {
        const auto face = tetFace(tetrahedra[s / 4], int(s % 4));
        bool high = pairing[s] < 0;
        for (const std::int32_t v : face)
            high = high && points[std::size_t(v)].z == 1.0;
        if (high)
            top = face;
    }
    ASSERT_GE(top[0], 0);
    Point centre{0, 0, 0};
    for (const std::int32_t v : top)
        centre = geometry::add(centre, geometry::scale(points[std::size_t(v)], 1.0 / 3.0));
    points.push_back({centre.x, centre.y, 1.0 + 1e-12});
    Cell raw{8, top[0], top[1], top[2]}, cap{};
    ASSERT_TRUE(positiveCell(raw, points, cap));
    std::vector<Cell> withCap = tetrahedra;
    withCap.push_back(cap);

    struct Outcome {
        std::uint64_t removed;
        std::vector<Cell> cells;
        std::vector<OutputFaceMap::Entry> faces;
    };
    auto clean = [&](bool boundaryOnly) {
        Outcome out{0, withCap, {}};
        OutputFaceMap faces;
        if (boundaryOnly)
            collectBoundaryFacesOnly(out.cells, matchFaceSlots(out.cells, "unused"), faces);
        else
            collectOutputBoundaryFaces(out.cells, faces);
        out.removed = removeBoundaryBandCells(out.cells, points, cube.triangles, planes, index,
                                              3e-10, 8, faces, {}, points);
        EXPECT_FALSE(faces.boundaryOnly());
        for (const auto& entry : faces)
            out.faces.push_back(entry);
        return out;
    };
    const Outcome full = clean(false);
    EXPECT_EQ(full.removed, 1u);
    EXPECT_EQ(full.cells, tetrahedra);
    const Outcome boundary = clean(true);
    EXPECT_EQ(boundary.removed, full.removed);
    EXPECT_EQ(boundary.cells, full.cells);
    ASSERT_EQ(boundary.faces.size(), full.faces.size());
    for (std::size_t i = 0; i < full.faces.size(); ++i) {
        EXPECT_EQ(boundary.faces[i].first, full.faces[i].first) << i;
        EXPECT_EQ(boundary.faces[i].second.v, full.faces[i].second.v) << i;
        EXPECT_EQ(boundary.faces[i].second.owner, full.faces[i].second.owner) << i;
        EXPECT_EQ(boundary.faces[i].second.neighbour, full.faces[i].second.neighbour) << i;
    }
    // The faces are those of the cube's cells again.
    OutputFaceMap expected;
    collectOutputBoundaryFaces(tetrahedra, expected);
    EXPECT_EQ(full.faces.size(), expected.size());
}

}  // namespace
}  // namespace vrix::meshing
