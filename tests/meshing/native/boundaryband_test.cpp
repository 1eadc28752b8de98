// Band cleanup on the six-tetrahedron unit cube with one flat cell laid on its top: the cap goes,
// whether the face table handed in lists every face or the boundary faces alone.

#include "fixtures.h"

#include "meshing/native/boundaryband.h"
#include "meshing/native/delaunay.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/predicates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vrix::meshing {
namespace {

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

    // A boundary face of the cells on the top of the cube, and a cell on it whose fourth
    // vertex lies a hair above its centre: inside the matching tolerance.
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
    Cell raw{top[0], top[1], top[2], 8}, cap{};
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
