/*
 * Checks the ways a single face is taken out of a solid: as a planar surface, as a flat region of
 * a mesh, as an area and as an analytic face. Solids from the fixtures are asked for faces by
 * index, and curved, bent or out-of-range ones must be refused. Mesh regions are made by
 * tessellating face lists and renumbering face_index, so that several faces fall into one region.
 * Finally the analytic faces of primitives are built into bodies again, whose volume must match
 * that of the solid they came from.
 */
#include "geometry/kernel/solid.h"
#include "geometry/kernel/tessellation.h"

#include "solidfixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// A refused mesh is recorded as a failure and comes back as null. EXPECT is used because gtest's
// ASSERT macros cannot return from a function that has a result.
std::shared_ptr<const MeshBody> meshBody(SolidMesh m)
{
    std::string error;
    auto body = createMeshBody(std::move(m), 0, error);
    EXPECT_TRUE(body) << error;
    return body;
}

// A closed slab 0 <= z <= 1 over the given top region; region 0 is the top face.
SolidMesh slabWithTop(const std::vector<Surface>& topFaces, const std::vector<Surface>& rest)
{
    std::vector<Surface> all = topFaces;
    all.insert(all.end(), rest.begin(), rest.end());
    SolidMesh m = tessellateFaces(all);
    // Triangles carry the index of their surface in the joined list. The top faces are folded into
    // region 0 and the others follow from 1; with two top faces, index 3 becomes 3 - 2 + 1 = 2.
    for (std::int32_t& f : m.face_index)
        f = f < int(topFaces.size()) ? 0 : f - int(topFaces.size()) + 1;
    return m;
}

}  // namespace

TEST(FaceSurface, PrimitivesAndRevolvedFaces)
{
    Solid box = boxSolid({1, 1, 1}, {2, 3, 4});
    Surface s;
    // Face 4 is the bottom of the box, 2 by 3, so its area is 6 and its normal points down.
    ASSERT_TRUE(faceSurface(box, 4, s));
    expectSame(s.origin, {1, 1, 1});
    expectSame(normal(s), {0, 0, -1});
    EXPECT_DOUBLE_EQ(area(s), 6.0);

    const Solid cyl = roundSolid(SolidKind::Cylinder, 1, 2);
    // The side of a cylinder is curved and has no planar surface; only the two caps do.
    EXPECT_FALSE(faceSurface(cyl, 0, s));
    ASSERT_TRUE(faceSurface(cyl, 1, s));
    expectSame(s.origin, {0, 0, 2});
    expectSame(normal(s), {0, 0, 1});
    ASSERT_TRUE(faceSurface(cyl, 2, s));
    // The bottom cap gets its downward normal from the reversed flag.
    EXPECT_TRUE(s.reversed);
    expectSame(normal(s), {0, 0, -1});

    // On a pointed cone index 1 is the reversed base, since there is no top. With a top radius of
    // 0.25 the same index is the top disc.
    ASSERT_TRUE(faceSurface(roundSolid(SolidKind::Cone, 1, 2, 0), 1, s));
    EXPECT_TRUE(s.reversed);
    ASSERT_TRUE(faceSurface(roundSolid(SolidKind::Cone, 1, 2, 0.25), 1, s));
    EXPECT_EQ(s.loops[0][0].curve.radius, 0.25);
    EXPECT_FALSE(faceSurface(roundSolid(SolidKind::Sphere, 1), 0, s));
    EXPECT_FALSE(faceSurface(roundSolid(SolidKind::Sphere, 1), 1, s));

    const double R = 2, h = 3;
    const Solid rect = revolvedSolid({{0, 0, 0}, {R, 0, 0}, {R, h, 0}, {0, h, 0}});
    ASSERT_TRUE(faceSurface(rect, 0, s));
    EXPECT_TRUE(s.reversed);
    EXPECT_NEAR(area(s), kPi * R * R, 1e-12);
    EXPECT_FALSE(faceSurface(rect, 1, s));
    ASSERT_TRUE(faceSurface(rect, 2, s));
    EXPECT_FALSE(s.reversed);
    expectSame(s.origin, {0, 0, h});
    // The profile stays 1 away from the axis, so its lower line sweeps a ring. The outer circle
    // comes first and the hole second, and the area is 4 pi - pi = 3 pi.
    const Solid ring = revolvedSolid({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}});
    ASSERT_TRUE(faceSurface(ring, 0, s));
    ASSERT_EQ(s.loops.size(), 2u);
    EXPECT_EQ(s.loops[0][0].curve.radius, 2.0);
    EXPECT_EQ(s.loops[1][0].curve.radius, 1.0);
    EXPECT_NEAR(area(s), 3 * kPi, 1e-12);
    EXPECT_FALSE(faceSurface(rect, -1, s));
    EXPECT_FALSE(faceSurface(rect, 3, s));
}

TEST(FaceSurface, FaceListsAndAnalyticPlanes)
{
    Solid list = faceListSolid(cubeFaces({0, 0, 0}, 1));
    Surface s;
    ASSERT_TRUE(faceSurface(list, 2, s));
    EXPECT_TRUE(sameSurface(s, list.faces[2]));
    SurfaceMesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.triangles = {{0, 1, 2}};
    // Face 2 is replaced in place by a triangulated surface, which is not handed out as a planar
    // one.
    ASSERT_TRUE(surfaceFromMesh(std::move(m), 0, list.faces[2]));
    EXPECT_FALSE(faceSurface(list, 2, s));

    Solid analytic = analyticSolid(cylinderFaces({}, 1, 2));
    // The faces of an analytic body are stored relative to the solid's frame, so the top at (0, 0,
    // 2) has to come out at (5, 0, 2).
    analytic.origin = {5, 0, 0};
    EXPECT_FALSE(faceSurface(analytic, 0, s));
    ASSERT_TRUE(faceSurface(analytic, 1, s));
    expectSame(s.origin, {5, 0, 2});
    EXPECT_NEAR(area(s), kPi, 1e-12);
}

TEST(MeshRegionSurface, FlatRegionsBecomePlanarSurfaces)
{
    // A unit cube: the top region is two triangles of a square.
    const auto cube = meshBody(tessellateFaces(cubeFaces({0, 0, 0}, 1)));
    Surface s;
    ASSERT_TRUE(meshRegionSurface(*cube, 5, s));
    ASSERT_EQ(s.loops.size(), 1u);
    // The diagonal shared by the two triangles is inside the region, so four boundary edges
    // remain.
    EXPECT_EQ(s.loops[0].size(), 4u);
    expectNear(normal(s), {0, 0, 1}, 1e-15);
    EXPECT_NEAR(area(s), 1.0, 1e-15);
    EXPECT_FALSE(meshRegionSurface(*cube, 6, s));

    // A slab whose top region is a square frame around a square hole (with the hole's walls and
    // floor as further regions): two loops, the outer first.
    Surface frame = polygonFace({{0, 0, 1}, {3, 0, 1}, {3, 3, 1}, {0, 3, 1}});
    // The hole's points run clockwise seen from above, against the outer loop.
    frame.loops.push_back(polygonLoop({{1, 1, 1}, {1, 2, 1}, {2, 2, 1}, {2, 1, 1}}));
    std::vector<Surface> rest;
    for (const Surface& f : boxFaces({0, 0, 0}, {3, 3, 1}))
        rest.push_back(f);
    rest.pop_back();  // the box's own top is replaced by the frame and the pit below
    for (const Surface& f : boxFaces({1, 1, 0.5}, {1, 1, 0.5}, true))
        rest.push_back(f);
    rest.pop_back();  // the pit is open at the top
    const auto framed = meshBody(slabWithTop({frame}, rest));
    ASSERT_TRUE(framed);
    ASSERT_TRUE(meshRegionSurface(*framed, 0, s));
    ASSERT_EQ(s.loops.size(), 2u);
    // The frame covers 3 * 3 - 1 * 1 = 8.
    EXPECT_NEAR(area(s), 8.0, 1e-12);
    EXPECT_TRUE(isValidSurface(s));
}

TEST(MeshRegionSurface, RefusedRegions)
{
    Surface s;
    // The bottom and top of a cube in one region: two separate squares.
    SolidMesh twoSquares = tessellateFaces(cubeFaces({0, 0, 0}, 1));
    // Face 5, the top, joins face 4, the bottom, which leaves the regions numbered 0 to 4 without
    // a gap.
    for (std::int32_t& f : twoSquares.face_index)
        f = f == 5 ? 4 : f;
    EXPECT_FALSE(meshRegionSurface(*meshBody(twoSquares), 4, s));
    // The faces x = 0 and y = 0 in one region: it is bent along their common edge.
    SolidMesh bent = tessellateFaces(cubeFaces({0, 0, 0}, 1));
    // Face 2 joins face 0 and the later ones move down by one to keep the numbers consecutive.
    // Region 1 is not touched by this and is still flat.
    for (std::int32_t& f : bent.face_index)
        f = f == 2 ? 0 : (f > 2 ? f - 1 : f);
    EXPECT_FALSE(meshRegionSurface(*meshBody(bent), 0, s));
    EXPECT_TRUE(meshRegionSurface(*meshBody(bent), 1, s));
}

TEST(FaceArea, PerKindAndOutOfRange)
{
    const Solid sphere = roundSolid(SolidKind::Sphere, 2);
    // The whole sphere has 4 pi r² = 16 pi, split evenly between its two faces. An index outside
    // them gives 0 rather than an error.
    EXPECT_NEAR(faceArea(sphere, 0) + faceArea(sphere, 1), 16 * kPi, 1e-12);
    EXPECT_NEAR(faceArea(sphere, 1), 8 * kPi, 1e-12);
    EXPECT_EQ(faceArea(sphere, -1), 0.0);
    EXPECT_EQ(faceArea(sphere, 2), 0.0);
    const Solid cone = roundSolid(SolidKind::Cone, 2, 3, 1);
    // The side of a frustum is pi (R + r) times the slant, which is hypot(3, 1) for height 3 and
    // radii 2 and 1.
    EXPECT_NEAR(faceArea(cone, 0), kPi * 3 * std::hypot(3.0, 1.0), 1e-12);
    EXPECT_NEAR(faceArea(cone, 1), kPi, 1e-12);
    EXPECT_NEAR(faceArea(roundSolid(SolidKind::Cylinder, 1, 2), 0), 4 * kPi, 1e-12);
    // The profile is a unit square, so this is a cylinder of radius 1 and height 1 with a side of
    // 2 pi.
    const Solid ball = revolvedSolid({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EXPECT_NEAR(faceArea(ball, 1), 2 * kPi, 1e-12);
    EXPECT_NEAR(faceArea(analyticSolid(cylinderFaces({}, 1, 2)), 0), 4 * kPi, 1e-9);
    EXPECT_DOUBLE_EQ(faceArea(boxSolid({}, {1, 2, 3}), 0), 6.0);
}

TEST(AnalyticFaces, OfPrimitivesAndTheirBodies)
{
    // A default solid serves as the frame the faces are expressed in.
    const Solid reference;
    const std::vector<AnalyticFace> cyl =
        analyticFaces(roundSolid(SolidKind::Cylinder, 1, 2), reference);
    ASSERT_EQ(cyl.size(), 3u);
    EXPECT_EQ(cyl[0].kind, AnalyticFaceKind::Cylinder);
    EXPECT_NEAR(area(cyl[0].trim), 4 * kPi, 1e-12);
    EXPECT_EQ(cyl[1].kind, AnalyticFaceKind::Plane);
    EXPECT_EQ(cyl[2].kind, AnalyticFaceKind::Plane);
    const std::vector<AnalyticFace> sphere =
        analyticFaces(roundSolid(SolidKind::Sphere, 1), reference);
    ASSERT_EQ(sphere.size(), 2u);
    // The trims reach the poles: the upper half ends at a latitude of pi / 2 and the lower one
    // starts at -pi / 2.
    EXPECT_EQ(sphere[0].trim.loops[0][2].curve.a.y, kPi / 2);
    EXPECT_EQ(sphere[1].trim.loops[0][0].curve.a.y, -kPi / 2);
    const std::vector<AnalyticFace> box = analyticFaces(boxSolid({}, {1, 2, 3}), reference);
    ASSERT_EQ(box.size(), 6u);
    for (const AnalyticFace& f : box) {
        EXPECT_EQ(f.kind, AnalyticFaceKind::Plane);
        EXPECT_EQ(f.trim.loops[0].size(), 4u);
    }

    // The faces of every primitive build an analytic body of the same volume, in any frame.
    Solid frame;
    // The frame is shifted and turned a quarter about z. The faces are rewritten relative to it,
    // which must not alter the volume.
    frame.origin = {3, 0, 0};
    frame.axis_x = {0, 1, 0};
    frame.axis_y = {-1, 0, 0};
    const Solid kinds[] = {boxSolid({1, 2, 3}, {1, 2, 3}),
                           roundSolid(SolidKind::Cylinder, 1, 2),
                           roundSolid(SolidKind::Cone, 1, 2, 0.5),
                           roundSolid(SolidKind::Cone, 1, 2, 0),
                           roundSolid(SolidKind::Sphere, 1.5),
                           revolvedSolid({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 1, 0}})};
    for (const Solid& s : kinds) {
        std::string message;
        const auto body = createAnalyticBody(analyticFaces(s, frame), message);
        ASSERT_TRUE(body) << s.kind << ": " << message;
        EXPECT_NEAR(body->volume, volume(s), volume(s) * 1e-9) << s.kind;
    }
}
