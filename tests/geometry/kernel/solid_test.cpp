/*
 * Checks the solid kernel on small bodies whose measures can be worked out by hand. Fixtures build
 * a solid of a given kind, some are moved into a turned frame by placed(), and the results are
 * compared with closed formulas. The same solids then go through validity, tessellation,
 * comparison, transformation, construction and bounds. Tessellated meshes are also handed to
 * createMeshBody, and their signed volume is held against volume(), so a gap or an inward face
 * shows up. Calls that refuse their input are expected to leave the output solid as it was.
 */
#include "geometry/kernel/solid.h"
#include "geometry/kernel/tessellation.h"

#include "solidfixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// A Revolved solid whose profile is a half disc: a sphere of radius r.
Solid revolvedSphere(double r, double centreX = 0)
{
    Solid s;
    s.kind = SolidKind::Revolved;
    // The arc climbs from (centreX, -r) to (centreX, r) and the line returns down the axis, which
    // closes the half disc. Only the arc moves with centreX, so any other value than 0 takes its
    // ends away from those of the line.
    Edge a = arc({centreX, 0, 0}, r, -kPi / 2, kPi / 2);
    s.profile.loops.push_back({{a, false}, {line({0, r, 0}, {0, -r, 0}), false}});
    return s;
}

// Moves a solid into a right-handed frame whose axes are the world axes in turned order. A local
// point (a, b, c) lands at (1 + c, -2 + a, 3 + b), so a mix-up of axes changes the expected
// numbers.
Solid placed(Solid s)
{
    s.origin = {1, -2, 3};
    s.axis_x = {0, 1, 0};
    s.axis_y = {0, 0, 1};
    s.axis_z = {1, 0, 0};
    return s;
}

}  // namespace

TEST(SolidMeasures, FaceCountsCentresAndNormals)
{
    // A top radius of exactly 0 removes the top face, and the base moves up from index 2 to 1.
    // There is no tolerance in this: a top radius of 1e-300 still counts three faces.
    const Solid pointed = roundSolid(SolidKind::Cone, 1, 2, 0);
    EXPECT_EQ(faceCount(pointed), 2);
    expectSame(faceCenter(pointed, 1), pointed.origin);
    expectSame(faceNormalAt(pointed, 1), {0, 0, -1});
    EXPECT_EQ(faceCount(roundSolid(SolidKind::Cone, 1, 2, 1e-300)), 3);

    const Solid sphere = placed(roundSolid(SolidKind::Sphere, 2));
    // The centre of a half sphere face lies at half the radius, here 1 for radius 2. Index 5 is
    // past the two faces and is answered like the lower half.
    expectSame(faceCenter(sphere, 0), pointInFrame(sphere, 0, 0, 1));
    expectSame(faceCenter(sphere, 5), pointInFrame(sphere, 0, 0, -1));
    expectSame(faceNormalAt(sphere, 1), {-1, 0, 0});

    const Solid cyl = placed(roundSolid(SolidKind::Cylinder, 1, 2));
    expectSame(faceCenter(cyl, 2), cyl.origin);
    // The curved side has no single normal; the frame's axis_x stands for it.
    expectSame(faceNormalAt(cyl, 0), cyl.axis_x);
    expectSame(faceCenter(cyl, 1), pointInFrame(cyl, 0, 0, 2));

    const Solid box = placed(boxSolid({}, {1, 2, 3}));
    // Faces 2 and 3 are the low and high ends along axis_y, so face 3 is centred at (0.5, 2, 1.5)
    // in a box of 1 by 2 by 3.
    expectSame(faceCenter(box, 3), pointInFrame(box, 0.5, 2, 1.5));
    expectSame(faceNormalAt(box, 2), {0, 0, -1});  // -axis_y
    EXPECT_EQ(faceCount(box), 6);
}

TEST(SolidMeasures, RevolvedProfiles)
{
    const double R = 2, h = 3;
    // Four profile lines give three faces, because the line from (0, h) back to (0, 0) lies on the
    // axis and sweeps no area.
    const Solid r = revolvedSolid({{0, 0, 0}, {R, 0, 0}, {R, h, 0}, {0, h, 0}});
    EXPECT_EQ(faceCount(r), 3);
    // The second value is the volume's first moment along the axis. Here it is 18 pi against a
    // volume of 12 pi, which puts the centroid at height 1.5.
    const auto [v, m] = revolvedVolume(r);
    EXPECT_NEAR(v, kPi * R * R * h, 1e-12);
    EXPECT_NEAR(m, kPi * R * R * h * h / 2, 1e-12);
    // A tolerance of 0 asks for the very same number from both functions.
    EXPECT_NEAR(volume(r), v, 0);
    // The profile's y becomes the height z of the solid, so the middle of the wall is at (0, 0,
    // 1.5).
    expectNear(faceCenter(r, 1), {0, 0, 1.5}, 1e-15);
    expectNear(faceNormalAt(r, 0), {0, 0, -1}, 1e-15);
    expectNear(faceNormalAt(r, 1), {1, 0, 0}, 1e-15);
    BoundaryEdge entry;
    // Face indices follow the profile's edges in order: face 2 is swept by the third line, which
    // starts at (R, h). Indices outside 0 to 2 are refused.
    ASSERT_TRUE(revolvedFaceEdge(r, 2, entry));
    expectSame(entry.curve.a, {R, h, 0});
    EXPECT_FALSE(revolvedFaceEdge(r, 3, entry));
    EXPECT_FALSE(revolvedFaceEdge(r, -1, entry));
    const Solid ball = revolvedSphere(1.5);
    EXPECT_NEAR(volume(ball), 4 * kPi * 1.5 * 1.5 * 1.5 / 3, 1e-12);
    // The ball is centred at height 0, so the moments of its two halves cancel.
    EXPECT_NEAR(revolvedVolume(ball).second, 0.0, 1e-12);
}

TEST(SolidMeasures, VolumesOfEveryKind)
{
    EXPECT_DOUBLE_EQ(volume(boxSolid({}, {1, 2, 3})), 6.0);
    // A frustum holds pi h (R² + R r + r²) / 3; with radii 2 and 1 and height 3 that is 7 pi.
    EXPECT_NEAR(volume(roundSolid(SolidKind::Cone, 2, 3, 1)), kPi * 3 * 7 / 3, 1e-12);
    // Kinds that keep their shape in a separate body measure 0 while that body is absent.
    Solid noBody;
    noBody.kind = SolidKind::Analytic;
    EXPECT_EQ(volume(noBody), 0.0);
    noBody.kind = SolidKind::Mesh;
    EXPECT_EQ(volume(noBody), 0.0);
    EXPECT_NEAR(volume(faceListSolid(cubeFaces({1, 1, 1}, 2))), 8.0, 1e-14);
    // Faces wound inward give a negative volume, which is how orientation can be told from the
    // sign.
    EXPECT_NEAR(volume(faceListSolid(cubeFaces({1, 1, 1}, 2, true))), -8.0, 1e-14);
    EXPECT_NEAR(volume(analyticSolid(cylinderFaces({}, 1, 2))), 2 * kPi, 1e-9);
}

TEST(SolidValidity, FaceLists)
{
    std::vector<Surface> fiveFaces = cubeFaces({0, 0, 0}, 1);
    fiveFaces.pop_back();
    const std::vector<Surface> threeFaces(fiveFaces.begin(), fiveFaces.begin() + 3);
    std::vector<Surface> two = cubeFaces({0, 0, 0}, 1);
    for (const Surface& f : cubeFaces({3, 0, 0}, 1))
        two.push_back(f);
    // The inner cube is wound inward, so its faces point into the hollow and its volume is
    // subtracted: 27 - 1 = 26.
    std::vector<Surface> cavity = cubeFaces({0, 0, 0}, 3);
    for (const Surface& f : cubeFaces({1, 1, 1}, 1, true))
        cavity.push_back(f);
    // A closed body with an arc among its edges: a quarter-disc prism.
    const double r = 1;
    Surface bottom = planarSurface({{{arc({0, 0, 0}, r, 0, kPi / 2), true},
                                     {line({0, 0, 0}, {r, 0, 0}), true},
                                     {line({0, r, 0}, {0, 0, 0}), true}}});
    // Run backward, the three edges go clockwise seen from +z. Turning axis_v round makes the face
    // normal -z, about which the same loop is counter-clockwise.
    bottom.axis_v = {0, -1, 0};
    std::vector<Surface> withArc{bottom, bottom, bottom, bottom};

    // Two disjoint cubes are refused although each is closed and points outward, while a cube with
    // an inward cube inside it is accepted.
    const struct {
        const char* name;
        std::vector<Surface> faces;
        bool valid;
    } cases[] = {
        {"cube", cubeFaces({0, 0, 0}, 1), true},
        {"cube without a face", fiveFaces, false},
        {"three faces", threeFaces, false},
        {"cube wound inward", cubeFaces({0, 0, 0}, 1, true), false},
        {"two disjoint cubes", two, false},
        {"cube with an inward cube inside", cavity, true},
        {"face bounded by an arc", withArc, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidSolid(faceListSolid(c.faces)), c.valid) << c.name;
    EXPECT_NEAR(volume(faceListSolid(cavity)), 26.0, 1e-12);
}

TEST(SolidValidity, FramesPrimitivesAndProfiles)
{
    // The frame's x and y axes give +z as their cross product, so a z axis of -1 makes it
    // left-handed.
    Solid leftHanded = boxSolid({}, {1, 1, 1});
    leftHanded.axis_z = {0, 0, -1};
    // An offset of only 1e-9 from the axis is enough to make the profile invalid.
    const Solid arcOffAxis = revolvedSphere(1, 1e-9);
    // The pairs close in on the limits. A box side or cylinder height of 1e-7 is refused, while a
    // sphere of radius 1e-6 passes. A cone needs radii that differ: 1 and 1 fail, 1 and 0.999998
    // pass.
    const struct {
        const char* name;
        Solid solid;
        bool valid;
    } cases[] = {
        {"box", boxSolid({}, {1, 1, 1}), true},
        {"box 1e-7 thin", boxSolid({}, {1, 1e-7, 1}), false},
        {"left-handed frame", leftHanded, false},
        {"cone as a cylinder", roundSolid(SolidKind::Cone, 1, 1, 1), false},
        {"cone almost a cylinder", roundSolid(SolidKind::Cone, 1, 1, 0.999998), true},
        {"cylinder", roundSolid(SolidKind::Cylinder, 1, 1), true},
        {"flat cylinder", roundSolid(SolidKind::Cylinder, 1, 1e-7), false},
        {"sphere", roundSolid(SolidKind::Sphere, 1e-6), true},
        {"revolved half disc", revolvedSphere(1), true},
        {"arc centred off the axis", arcOffAxis, false},
        {"unknown kind", roundSolid(17, 1, 1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidSolid(c.solid), c.valid) << c.name;
}

TEST(SolidTessellation, CountsPerKind)
{
    // The counts show the segment number being limited. The sphere asks for 10 but gets 16 around
    // and 7 rings, so 16 * 7 + 2 = 114 vertices. The cylinder asks for 1000 but gets 512: two
    // rings and two cap centres make 1026 vertices, and 4 * 512 = 2048 triangles. The box has no
    // curve, so its 8 vertices and 12 triangles do not depend on the number.
    const struct {
        const char* name;
        Solid solid;
        int segments;
        std::size_t vertices, triangles;
    } cases[] = {
        {"box", placed(boxSolid({}, {1, 2, 3})), 128, 8, 12},
        {"sphere", roundSolid(SolidKind::Sphere, 1), 10, 114, 224},
        {"cylinder", roundSolid(SolidKind::Cylinder, 1, 2), 1000, 1026, 2048},
        {"pointed cone", roundSolid(SolidKind::Cone, 1, 2, 0), 128, 130, 256},
        {"frustum", placed(roundSolid(SolidKind::Cone, 1, 2, 0.5)), 16, 34, 64},
        {"revolved rectangle", revolvedSolid({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}}), 16, 34,
         64},
    };
    // The volume may be off by 7 % because the coarse meshes lie inside the curves: a polygon of
    // 16 sides covers only about 97.4 % of its circle.
    for (const auto& c : cases) {
        const SolidMesh m = tessellateSolid(c.solid, c.segments);
        EXPECT_EQ(m.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(m.triangles.size(), c.triangles) << c.name;
        // Closed and outward: its signed volume approaches the solid's.
        EXPECT_NEAR(signedVolume(m), volume(c.solid), volume(c.solid) * 0.07) << c.name;
        std::string error;
        SolidMesh copy = m;
        EXPECT_TRUE(createMeshBody(std::move(copy), 0, error)) << c.name << ": " << error;
    }
    const SolidMesh rect =
        tessellateSolid(revolvedSolid({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}}), 16);
    // Each of the 16 segments adds one triangle to the bottom, two to the wall and one to the top,
    // which makes the 64 counted above.
    for (const auto& [face, count] : {std::pair{0, 16}, {1, 32}, {2, 16}})
        EXPECT_EQ(std::count(rect.face_index.begin(), rect.face_index.end(), face), count);
    // A box without width yields an empty mesh.
    EXPECT_TRUE(tessellateSolid(boxSolid({}, {0, 1, 1}), 128).vertices.empty());
}

TEST(SolidTessellation, CurvedKindsAreClosedAndPlaced)
{
    const Solid kinds[] = {placed(roundSolid(SolidKind::Sphere, 2)), placed(revolvedSphere(1.5)),
                           analyticSolid(cylinderFaces({}, 1, 2))};
    for (const Solid& s : kinds) {
        const SolidMesh m = tessellateSolid(s, 128);
        std::string error;
        // The body takes over the mesh it is given, and the vertices of m are still read below, so
        // it gets a copy.
        SolidMesh copy = m;
        ASSERT_TRUE(createMeshBody(std::move(copy), 0, error)) << error;
        EXPECT_NEAR(signedVolume(m), volume(s), volume(s) * 2e-3);
        const auto [lo, hi] = boundingBox(s);
        for (const Point3& p : m.vertices) {
            EXPECT_GE(p.x, lo.x - 1e-12);
            EXPECT_LE(p.z, hi.z + 1e-12);
        }
    }
}

TEST(SolidEquality, ExactAndTransforms)
{
    const Solid c = placed(roundSolid(SolidKind::Cone, 1, 2, 0.5));
    EXPECT_TRUE(sameSolid(c, c));
    // Comparison is by exact value, and NaN equals nothing, so a solid holding one differs even
    // from itself.
    Solid nan = c;
    nan.origin.y = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(sameSolid(nan, nan));
    const Solid a = analyticSolid(cylinderFaces({}, 1, 2));
    EXPECT_TRUE(sameSolid(a, analyticSolid(cylinderFaces({}, 1, 2))));
    EXPECT_FALSE(sameSolid(a, analyticSolid(cylinderFaces({}, 1, 2.5))));

    const Solid box = boxSolid({1, 0, 0}, {1, 2, 3});
    // With the last argument true the three numbers turn the solid, here a quarter turn about z
    // that carries (1, 0, 0) to (0, 1, 0). With false they shift it. The dimensions are measured
    // along the solid's own axes and stay as they are.
    const Solid turned = transformSolid(box, 0, 0, kPi / 2, true);
    expectNear(turned.axis_x, {0, 1, 0}, 1e-15);
    expectNear(turned.origin, {0, 1, 0}, 1e-15);
    expectSame(turned.dimensions, box.dimensions);
    const Solid list = transformSolid(faceListSolid(cubeFaces({0, 0, 0}, 1)), 0, 0, 5, false);
    expectSame(list.faces[0].origin, {0, 0, 5});
    EXPECT_TRUE(isValidSolid(list));
}

TEST(SolidConstruction, FromPointsAndFaces)
{
    Solid out;
    // The corners may come in either order; the smaller coordinates become the origin.
    ASSERT_TRUE(boxFromCorners({1, 2, 3}, {0, 0, 0}, out));
    expectSame(out.origin, {0, 0, 0});
    expectSame(out.dimensions, {1, 2, 3});
    Solid untouched = roundSolid(SolidKind::Sphere, 4);
    // Both corners have x = 1, so the box would have no width. The refusal must leave the sphere
    // in place.
    EXPECT_FALSE(boxFromCorners({1, 2, 3}, {1, 0, 0}, untouched));
    EXPECT_EQ(untouched.kind, SolidKind::Sphere);
    // Each length is above 1e-6, but the product is 1e-7.
    EXPECT_FALSE(cylinderFromPoints({0, 0, 0}, {1e-4, 0, 0}, {0, 0, 1e-3}, untouched));
    // The first point is the centre of the base, the second sets the radius 2 and the third the
    // height 3, here along the world's x axis.
    ASSERT_TRUE(cylinderFromPoints({0, 0, 0}, {0, 2, 0}, {3, 0, 0}, out));
    EXPECT_EQ(out.radius, 2.0);
    EXPECT_EQ(out.dimensions.z, 3.0);
    ASSERT_TRUE(sphereFromPoints({1, 1, 1}, {1, 1, 4}, out));
    EXPECT_EQ(out.radius, 3.0);
    EXPECT_FALSE(sphereFromPoints({1, 1, 1}, {1, 1, 1}, untouched));

    // A block repairs the orientation of its faces: flipped ones agree, all point outward.
    std::vector<Surface> faces = cubeFaces({0, 0, 0}, 1, true);
    // Five faces now point inward and the flagged one outward, so neither simply keeping nor
    // simply flipping them all would do.
    faces[1].reversed = true;
    ASSERT_TRUE(blockFromFaces(faces, out));
    EXPECT_EQ(out.kind, SolidKind::Block);
    EXPECT_NEAR(volume(out), 1.0, 1e-14);
    EXPECT_FALSE(blockFromFaces({faces.begin(), faces.begin() + 5}, untouched));

    // Unlike a block, a body made from faces is not repaired: inward faces are refused, and so is
    // a set with a construction face.
    ASSERT_TRUE(bodyFromFaces(cubeFaces({0, 0, 0}, 1), out));
    EXPECT_EQ(out.kind, SolidKind::FaceList);
    std::vector<Surface> construction = cubeFaces({0, 0, 0}, 1);
    construction[2].construction = true;
    EXPECT_FALSE(bodyFromFaces(construction, untouched));
    EXPECT_FALSE(bodyFromFaces(cubeFaces({0, 0, 0}, 1, true), untouched));
}

TEST(SolidBounds, PerKind)
{
    // A box without size has empty bounds, told by a low corner above the high one.
    auto [lo, hi] = boundingBox(boxSolid({}, {0, 0, 0}));
    expectSame(lo, {1e300, 1e300, 1e300});
    expectSame(hi, {-1e300, -1e300, -1e300});
    std::tie(lo, hi) = boundingBox(placed(roundSolid(SolidKind::Cylinder, 1, 4)));
    // Local x and y span -1 to 1 and z spans 0 to 4. In the turned frame x becomes 1 + z, y
    // becomes -2 + x and z becomes 3 + y, which gives 1 to 5, -3 to -1 and 2 to 4.
    expectNear(lo, {1, -3, 2}, 1e-15);
    expectNear(hi, {5, -1, 4}, 1e-15);
    std::tie(lo, hi) = boundingBox(revolvedSphere(2));
    expectNear(lo, {-2, -2, -2}, 1e-15);
    expectNear(hi, {2, 2, 2}, 1e-15);
    std::tie(lo, hi) = boundingBox(faceListSolid(cubeFaces({1, 2, 3}, 1)));
    expectSame(lo, {1, 2, 3});
    expectSame(hi, {2, 3, 4});
    // A mesh body is bounded by its points taken into its (here turned) frame.
    Solid mesh;
    mesh.kind = SolidKind::Mesh;
    std::string error;
    mesh.mesh_body =
        createMeshBody(tessellateSolid(faceListSolid(cubeFaces({1, 2, 3}, 1)), 128), 0, error);
    ASSERT_TRUE(mesh.mesh_body) << error;
    std::tie(lo, hi) = boundingBox(placed(mesh));
    // The cube's low corner (1, 2, 3) goes to (1 + 3, -2 + 1, 3 + 2) = (4, -1, 5).
    expectNear(lo, {4, -1, 5}, 1e-15);
    expectNear(hi, {5, 0, 6}, 1e-15);
}
