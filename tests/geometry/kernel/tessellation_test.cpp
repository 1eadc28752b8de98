/*
 * Checks that surfaces turn into triangle meshes that cover them once and face the right way. Flat
 * plates go through tessellateSurface, and where they have holes the mesh is judged by signed
 * triangle areas, whose sum must equal the outline's area less the holes. Whole shells go through
 * tessellateFaces, whose face-numbered triangles then feed orientShellFaces. Input that cannot be
 * meshed must give an empty mesh, and a shell that cannot be oriented must give false.
 */
#include "geometry/kernel/tessellation.h"

#include "kerneltestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Half the z component of the cross product of two sides: positive when t runs counter-clockwise
// seen from +z, so (0,0), (1,0), (0,1) gives 0.5 and the opposite order -0.5. This is the full
// area only for meshes parallel to the xy plane.
double signedTriangleArea(const SurfaceMesh& m, const Triangle& t)
{
    const Point3 a = m.vertices[t[0]], b = m.vertices[t[1]], c = m.vertices[t[2]];
    return cross(subtract(b, a), subtract(c, a)).z / 2;
}

Surface squareWithHoles(const std::vector<std::vector<Point3>>& holes)
{
    std::vector<BoundaryLoop> loops{polygonLoop(square(0, 0, 1))};
    for (const auto& h : holes) {
        // Callers give holes in the same winding as the outer square, so each is reversed to run
        // against it.
        std::vector<Point3> cw = h;
        std::reverse(cw.begin(), cw.end());
        loops.push_back(polygonLoop(cw));
    }
    return planarSurface(loops);
}

}  // namespace

TEST(TessellateSurface, UnitSquare)
{
    Surface s = planarSurface({polygonLoop(square(0, 0, 1))});
    const SurfaceMesh m = tessellateSurface(s, 2e-4);
    ASSERT_EQ(m.vertices.size(), 4u);
    ASSERT_EQ(m.triangles.size(), 2u);
    // The exact indices are pinned, down to the corner each triangle starts with. Reversing the
    // surface keeps that first corner and swaps the other two: {3, 0, 1} becomes {3, 1, 0}.
    EXPECT_EQ(m.triangles[0], (Triangle{3, 0, 1}));
    EXPECT_EQ(m.triangles[1], (Triangle{1, 2, 3}));
    s.reversed = true;
    const SurfaceMesh r = tessellateSurface(s, 2e-4);
    EXPECT_EQ(r.triangles[0], (Triangle{3, 1, 0}));
    EXPECT_EQ(r.triangles[1], (Triangle{1, 3, 2}));
}

TEST(TessellateSurface, SquareWithCentredHole)
{
    const SurfaceMesh m = tessellateSurface(squareWithHoles({square(0.25, 0.25, 0.5)}), 2e-4);
    EXPECT_EQ(m.vertices.size(), 8u);
    // Joining one hole to the outline gives a single polygon of 4 + 4 + 2 corners, since both ends
    // of the bridge are passed twice, and 10 corners make 8 triangles. The repeated ends must not
    // add vertices, so those stay at 8.
    ASSERT_EQ(m.triangles.size(), 8u);
    double total = 0.0;
    for (const Triangle& t : m.triangles) {
        const double a = signedTriangleArea(m, t);
        // Tested per triangle because in a signed sum an overlap and a flipped triangle could
        // cancel out.
        EXPECT_GT(a, 0.0);
        total += a;
    }
    EXPECT_NEAR(total, 0.75, 1e-15);
}

TEST(TessellateSurface, TwoHolesAndCurvedLoops)
{
    const Surface s = squareWithHoles({square(0.1, 0.1, 0.3), square(0.6, 0.2, 0.3)});
    const SurfaceMesh m = tessellateSurface(s, 2e-4);
    EXPECT_EQ(m.vertices.size(), 12u);
    double total = 0.0;
    for (const Triangle& t : m.triangles)
        total += signedTriangleArea(m, t);
    EXPECT_NEAR(total, 1 - 2 * 0.09, 1e-14);

    // A disc with a circular hole: every triangle counter-clockwise, area close to the annulus.
    const Surface annulus =
        planarSurface({{{circle({0, 0, 0}, 2), false}}, {{circle({0.3, 0, 0}, 1), true}}});
    const SurfaceMesh a = tessellateSurface(annulus, 2e-4);
    ASSERT_FALSE(a.triangles.empty());
    total = 0.0;
    for (const Triangle& t : a.triangles) {
        EXPECT_GT(signedTriangleArea(a, t), 0.0);
        total += signedTriangleArea(a, t);
    }
    // The exact ring measures pi * (4 - 1). Chords replace both circles, so the sum may be off by
    // 0.2 percent.
    EXPECT_NEAR(total, 3 * kPi, 3 * kPi * 2e-3);
}

TEST(TessellateSurface, HolesBridgedToTheSameOuterCorner)
{
    // Both holes of this plate bridge to the corner (4, 0); the second bridge must leave the
    // corner inside the sector between the first bridge and the right side.
    const Surface plate = planarSurface({polygonLoop({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}}),
                                         {{circle({1, 1, 0}, 0.5), true}},
                                         {{circle({3, 1, 0}, 0.5), true}}});
    const SurfaceMesh m = tessellateSurface(plate, 2e-4);
    ASSERT_FALSE(m.triangles.empty());
    double total = 0.0;
    for (const Triangle& t : m.triangles) {
        EXPECT_GT(signedTriangleArea(m, t), 0.0);
        total += signedTriangleArea(m, t);
    }
    EXPECT_NEAR(total, 8 - 2 * kPi * 0.25, 1e-3);
}

TEST(TessellateSurface, HolesWalledInByLaterHoles)
{
    // A plate perforated by a 3 x 3 grid of round holes, listed column by column from the left:
    // the first hole sees no corner of the plate past its neighbours, so bridging in loop order
    // stalls; the plate must still tessellate, every triangle counter-clockwise, with the plate's
    // area less the sampled holes.
    std::vector<BoundaryLoop> loops{polygonLoop(square(0, 0, 0.04))};
    // Centres are 0.01 apart and radii 0.004, which leaves gaps of only 0.002 between neighbouring
    // holes.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            loops.push_back({{circle({0.01 * i, 0.01 * j, 0}, 0.004), true}});
    const Surface plate = planarSurface(loops);
    ASSERT_TRUE(isValidSurface(plate));
    const SurfaceMesh m = tessellateSurface(plate, 2e-4);
    ASSERT_FALSE(m.triangles.empty());
    double total = 0.0;
    for (const Triangle& t : m.triangles) {
        EXPECT_GT(signedTriangleArea(m, t), 0.0);
        total += signedTriangleArea(m, t);
    }
    double holes = 0.0;
    const std::vector<Polygon2d> polygons = projectLoops(plate, 2e-4);
    // Polygon 0 is the outline, so holes start at 1. They are sampled with the same 2e-4 as the
    // mesh, which is why the areas can agree to 1e-15; true circle areas would differ by the chord
    // error.
    for (std::size_t k = 1; k < polygons.size(); ++k)
        holes += std::abs(signedArea(polygons[k]));
    EXPECT_NEAR(total, 0.04 * 0.04 - holes, 1e-15);
    EXPECT_NEAR(holes, 9 * kPi * 0.004 * 0.004, 9 * kPi * 0.004 * 0.004 * 1e-3);
}

TEST(TessellateSurface, MeshSurfacesAndInvalidInput)
{
    SurfaceMesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    m.triangles = {{0, 1, 2}, {1, 3, 2}};
    Surface s;
    ASSERT_TRUE(surfaceFromMesh(m, 0.0, s));
    const SurfaceMesh out = tessellateSurface(s, 2e-4);
    // A surface that already carries a mesh keeps its triangles as they are. Reversing it turns
    // {1, 3, 2} into {1, 2, 3}, again with the first corner kept.
    EXPECT_EQ(out.triangles, s.mesh->triangles);
    EXPECT_EQ(out.vertices.size(), 4u);
    s.reversed = true;
    EXPECT_EQ(tessellateSurface(s, 2e-4).triangles[1], (Triangle{1, 2, 3}));
    EXPECT_TRUE(tessellateSurface(Surface{}, 2e-4).triangles.empty());
}

TEST(TessellateFaces, CubeWeldsCornersAndNumbersFaces)
{
    const SolidMesh m = tessellateFaces(cubeFaces({0, 0, 0}, 1));
    // Six separate squares have 24 corners; welding shared ones leaves 8. Each face keeps its own
    // number on its two triangles.
    EXPECT_EQ(m.vertices.size(), 8u);
    ASSERT_EQ(m.triangles.size(), 12u);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(std::count(m.face_index.begin(), m.face_index.end(), f), 2) << f;
    EXPECT_TRUE(tessellateFaces({}).vertices.empty());
    std::vector<Surface> withInvalid = cubeFaces({0, 0, 0}, 1);
    // Taking one edge out of a single face's loop must empty the whole result, not just drop that
    // face.
    withInvalid[3].loops[0].pop_back();
    const SolidMesh bad = tessellateFaces(withInvalid);
    EXPECT_TRUE(bad.vertices.empty() && bad.triangles.empty() && bad.face_index.empty());
}

TEST(OrientShellFaces, FindsTheFacesToFlip)
{
    std::vector<Surface> faces = cubeFaces({0, 0, 0}, 1);
    faces[2].reversed = true;
    std::vector<int> flips;
    ASSERT_TRUE(orientShellFaces(tessellateFaces(faces), 6, flips));
    // One entry per face, with 1 for the face to turn.
    EXPECT_EQ(flips, (std::vector<int>{0, 0, 1, 0, 0, 0}));
    faces.pop_back();
    EXPECT_FALSE(orientShellFaces(tessellateFaces(faces), 6, flips));
}

TEST(OrientShellFaces, FaceNumbersPastTheCountAreRefused)
{
    const SolidMesh cube = tessellateFaces(cubeFaces({0, 0, 0}, 1));
    // The preset 7 shows that a refused call leaves the caller's list untouched. The cube's faces
    // are numbered 0 to 5, so a count of 5 already puts face 5 out of range.
    std::vector<int> flips{7};
    EXPECT_FALSE(orientShellFaces(cube, 5, flips));
    EXPECT_FALSE(orientShellFaces(cube, 0, flips));
    SolidMesh negative = cube;
    negative.face_index[4] = -1;
    EXPECT_FALSE(orientShellFaces(negative, 6, flips));
    EXPECT_EQ(flips, std::vector<int>{7});
}

TEST(SurfaceCentroid, AreaWeightedAndFallsBackToTheOrigin)
{
    // An L shape: 2x1 bar plus 1x1 square on top of its left end; centroid by parts.
    const Surface l = planarSurface(
        {polygonLoop({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}})});
    // The bar has area 2 and centre (1, 0.5), the square area 1 and centre (0.5, 1.5), so both
    // coordinates come to 2.5 / 3.
    expectNear(surfaceCentroid(l), {(2 * 1.0 + 1 * 0.5) / 3, (2 * 0.5 + 1 * 1.5) / 3, 0}, 1e-15);
    Surface invalid;
    // With no loops there is no area to weight by; the surface's own origin is returned, not (0,
    // 0, 0).
    invalid.origin = {4, 5, 6};
    expectSame(surfaceCentroid(invalid), {4, 5, 6});
}
