/*
 * Checks reflection in a plane for points and vectors, for edges, and for solids. Expected values
 * come from small cases worked by hand and from properties a mirror must have, such as giving back
 * the input after two reflections or keeping a volume positive. Some checks call the plane's own
 * methods, others go through mirrorGeometry, which takes any geometry kind and reports through a
 * message string.
 */
#include "geometry/ops/mirror.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

TEST(MirrorPlane, PointsAndVectors)
{
    EXPECT_FALSE((MirrorPlane{{0, 0, 0}, {0, 0, 1e-13}}.isValid()));
    EXPECT_FALSE((MirrorPlane{{NAN, 0, 0}, {0, 0, 1}}.isValid()));
    // The normal has length 5, so reflect must allow for non-unit normals. In the plane z = 1, a
    // height of 3 becomes 2 * 1 - 3 = -1.
    const MirrorPlane tall{{0, 0, 1}, {0, 0, 5}};
    expectNear(tall.reflect({1, 2, 3}), {1, 2, -1}, 1e-15);
    expectNear(tall.reflect({4, -2, 1}), {4, -2, 1}, 0);
    const MirrorPlane slanted{{1, 2, 3}, {1, -2, 0.5}};
    const Point3 p{0.3, -7, 11};
    expectNear(slanted.reflect(slanted.reflect(p)), p, 1e-13);
    expectNear(slanted.reflectVector({1, -2, 0.5}), {-1, 2, -0.5}, 1e-15);

    NativeGeometry out;
    // Starts non-empty so the checks below show that a failure replaces the text and a later
    // success clears it.
    std::string message = "old";
    EXPECT_FALSE(mirrorGeometry({{0, 0, 0}, {0, 0, 1e-13}}, Point3{1, 1, 1}, out, message));
    EXPECT_EQ(message, "Select a valid mirror plane.");
    ASSERT_TRUE(mirrorGeometry(tall, Point3{1, 2, 3}, out, message));
    EXPECT_TRUE(message.empty());
    expectNear(std::get<Point3>(out), {1, 2, -1}, 1e-15);
}

TEST(MirrorPlane, EdgesKeepTheirParameters)
{
    Edge arc;
    arc.kind = EdgeKind::Arc;
    arc.center = {0, 0, 0};
    arc.axis_x = {1, 0, 0};
    arc.axis_y = {0, 1, 0};
    arc.radius = 1;
    arc.first = 0;
    arc.last = kPi / 2;
    const MirrorPlane yz{{0, 0, 0}, {1, 0, 0}};
    const Edge image = yz.reflectEdge(arc);
    expectNear(image.valueAt(0), {-1, 0, 0}, 1e-15);
    // valueAt takes a fraction of the range, not an angle: 1 means arc.last, a quarter turn, which
    // lies on the plane x = 0 and stays put.
    expectNear(image.valueAt(1), {0, 1, 0}, 1e-15);
    EXPECT_EQ(image.first, arc.first);
    EXPECT_EQ(image.last, arc.last);
    for (double t : {0.1, 0.4, 0.9})
        expectNear(image.valueAt(t), yz.reflect(arc.valueAt(t)), 1e-15);

    NativeGeometry out;
    std::string message;
    ASSERT_TRUE(mirrorGeometry(yz, arc, out, message));
    const Edge twice = yz.reflectEdge(std::get<Edge>(out));
    EXPECT_TRUE(sameEdge(twice, arc));
}

TEST(MirrorPlane, Solids)
{
    // In the plane x = 2 each x becomes 4 - x, so the box from 0 to 1 lands on 3 to 4 with its
    // bounds swapped.
    const MirrorPlane atTwo{{2, 0, 0}, {1, 0, 0}};
    NativeGeometry out;
    std::string message;
    ASSERT_TRUE(mirrorGeometry(atTwo, box({0, 0, 0}, {1, 1, 1}), out, message)) << message;
    const Solid& block = std::get<Solid>(out);
    EXPECT_EQ(block.kind, SolidKind::Block);
    EXPECT_EQ(faceCount(block), 6);
    const auto bounds = boundingBox(block);
    expectNear(bounds.first, {3, 0, 0}, 1e-12);
    expectNear(bounds.second, {4, 1, 1}, 1e-12);
    EXPECT_NEAR(volume(block), 1, 1e-12);  // positive: every face faces outward

    // A mesh body: same triangles and regions, winding reversed, same volume.
    const Solid body = meshSolid(gridBoxMesh(2), 1e-3);
    Solid image;
    ASSERT_TRUE(atTwo.reflectSolid(body, image, message)) << message;
    ASSERT_EQ(image.kind, SolidKind::Mesh);
    EXPECT_EQ(image.mesh_body->triangles.size(), body.mesh_body->triangles.size());
    EXPECT_EQ(image.mesh_body->regions, body.mesh_body->regions);
    EXPECT_EQ(image.mesh_body->deflection, 1e-3);
    EXPECT_NEAR(volume(image), volume(body), 1e-12);
    const auto& t0 = body.mesh_body->triangles[0];
    const auto& i0 = image.mesh_body->triangles[0];
    // Winding is reversed by swapping the last two indices; the first stays, so vertex numbering
    // must match the source mesh.
    EXPECT_EQ(i0[0], t0[0]);
    EXPECT_EQ(i0[1], t0[2]);

    // A cylinder mirrored in a plane through its axis fills the same space.
    const Solid c = cylinder({1, 1, 0}, 0.5, 2);
    Solid mirrored;
    ASSERT_TRUE((MirrorPlane{{1, 1, 0}, {0, 1, 0}}.reflectSolid(c, mirrored, message)));
    expectNear(mirrored.origin, c.origin, 1e-15);
    expectNear(mirrored.axis_z, c.axis_z, 1e-15);
    // Reflecting all three axes would leave a left-handed frame; the result must still be
    // right-handed.
    expectNear(cross(mirrored.axis_x, mirrored.axis_y), mirrored.axis_z, 1e-15);
    const auto a = boundingBox(c);
    const auto b = boundingBox(mirrored);
    expectNear(a.first, b.first, 1e-12);
    expectNear(a.second, b.second, 1e-12);

    EXPECT_FALSE(atTwo.reflectSolid(Solid{}, image, message));
    EXPECT_EQ(message, "The source body or mirror plane is invalid.");
}
