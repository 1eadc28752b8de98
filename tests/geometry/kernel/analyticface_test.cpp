/*
 * Checks how an AnalyticFace maps (u, v) to space and back, turns trim lines into world edges,
 * gives normals and tests its trim. The expected values come either from geometry worked out by
 * hand or from another method of the same face, above all valueAt, so an error there can fail
 * several tests at once.
 */
#include "geometry/kernel/analyticface.h"

#include "analyticfixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// The frame is a right-handed cyclic shift of the world axes (axis_x cross axis_y gives axis_z)
// set off the origin, so code that ignores the frame or the origin cannot pass by luck.
AnalyticFace curved(int kind)
{
    AnalyticFace f;
    f.kind = kind;
    f.origin = {1, 2, 3};
    f.axis_x = {0, 1, 0};
    f.axis_y = {0, 0, 1};
    f.axis_z = {1, 0, 0};
    f.radius = 2;
    f.slope = kind == AnalyticFaceKind::Cone ? -0.5 : 0.0;
    return f;
}

}  // namespace

TEST(AnalyticFace, PartialsMatchTheParametrisation)
{
    for (int kind : {0, 1, 2, 3}) {
        const AnalyticFace f = curved(kind);
        // The central difference errs by roughly h squared, 1e-12, plus about 1e-10 of rounding,
        // well inside the 1e-8 bound. A much smaller h would let rounding take over.
        const double u = 0.7, v = 0.4, h = 1e-6;
        const AnalyticFace::Partials p = f.partials(u, v);
        const Point3 du = scale(subtract(f.valueAt(u + h, v), f.valueAt(u - h, v)), 0.5 / h);
        const Point3 dv = scale(subtract(f.valueAt(u, v + h), f.valueAt(u, v - h)), 0.5 / h);
        expectNear(p.su, du, 1e-8);
        expectNear(p.sv, dv, 1e-8);
        // The outward normal of the curved kinds points away from the axis.
        if (kind != 0) {
            const Point3 n = cross(p.su, p.sv);
            // Removing the part of s along axis_z leaves the radial direction, so the sign checks
            // the order su cross sv.
            const Point3 s = subtract(f.valueAt(u, v), f.origin);
            EXPECT_GT(dot(n, subtract(s, scale(f.axis_z, dot(s, f.axis_z)))), 0.0) << kind;
        }
    }
}

TEST(AnalyticFace, ProjectChoosesTheBranchNearestTheReference)
{
    const AnalyticFace cyl = curved(AnalyticFaceKind::Cylinder);
    const double a = 350 * kPi / 180;
    const Point3 p = cyl.valueAt(a, 0.5);
    // 350 and -10 degrees are the same point. Reference 0 is 10 degrees from the second, so
    // project returns that; reference 2 pi picks 350.
    const Point3 near0 = cyl.project(p, 0.0);
    EXPECT_NEAR(near0.x, -10 * kPi / 180, 1e-12);
    EXPECT_NEAR(near0.y, 0.5, 1e-12);
    EXPECT_NEAR(cyl.project(p, 2 * kPi).x, a, 1e-12);
    const AnalyticFace sphere = curved(AnalyticFaceKind::Sphere);
    expectNear(sphere.project(sphere.valueAt(1.0, -0.3), 0.0), {1.0, -0.3, 0}, 1e-12);
    const AnalyticFace plane = curved(AnalyticFaceKind::Plane);
    // u = 4 is more than pi from the reference, yet must come back as 4: a plane has no period to
    // wrap by.
    expectNear(plane.project(plane.valueAt(4, -5), 0.0), {4, -5, 0}, 1e-12);
}

TEST(AnalyticFace, WorldEdgesOfTrimLines)
{
    AnalyticFace cyl;
    cyl.kind = AnalyticFaceKind::Cylinder;
    cyl.radius = 1.5;
    Edge out;
    ASSERT_TRUE(cyl.worldEdge({line({0, 2, 0}, {2 * kPi, 2, 0}), false}, out));
    EXPECT_EQ(out.kind, EdgeKind::Circle);
    expectSame(out.center, {0, 0, 2});
    EXPECT_EQ(out.radius, 1.5);
    EXPECT_FALSE(out.reversed);
    // Running the trim line backwards keeps the circle and records the direction in reversed.
    cyl.worldEdge({line({2 * kPi, 2, 0}, {0, 2, 0}), false}, out);
    EXPECT_EQ(out.kind, EdgeKind::Circle);
    EXPECT_TRUE(out.reversed);
    cyl.worldEdge({line({0, 0, 0}, {kPi, 0, 0}), false}, out);
    EXPECT_EQ(out.kind, EdgeKind::Arc);
    EXPECT_DOUBLE_EQ(out.last - out.first, kPi);

    AnalyticFace sphere = sphereFace({1, 1, 1}, 2);
    Edge meridian;
    // v falls from 0.3 to -0.2, but the arc's range still ascends from -0.2. valueAt ignores
    // reversed, so valueAt(1) is the trim line's start.
    sphere.worldEdge({line({0.5, 0.3, 0}, {0.5, -0.2, 0}), false}, meridian);
    EXPECT_EQ(meridian.kind, EdgeKind::Arc);
    expectSame(meridian.center, {1, 1, 1});
    EXPECT_TRUE(meridian.reversed);
    EXPECT_EQ(meridian.first, -0.2);
    expectNear(meridian.valueAt(1), sphere.valueAt(0.5, 0.3), 1e-15);

    AnalyticFace cone = curved(AnalyticFaceKind::Cone);
    cone.worldEdge({line({0.5, 0, 0}, {0.5, 1, 0}), false}, out);
    EXPECT_EQ(out.kind, EdgeKind::Line);
    expectSame(out.b, cone.valueAt(0.5, 1));

    // A diagonal trim line on a cylinder is a helix: fitted within 1e-9.
    Edge helix;
    cyl.worldEdge({line({0, 0, 0}, {kPi, 1, 0}), false}, helix);
    EXPECT_EQ(helix.kind, EdgeKind::BSpline);
    for (double t : {0.1, 0.45, 0.9})
        expectNear(helix.valueAt(t), cyl.valueAt(kPi * t, t), 1e-9);

    // A plane face maps its trim rigidly.
    const AnalyticFace plane = curved(AnalyticFaceKind::Plane);
    plane.worldEdge({arc({1, 1, 0}, 0.5, 0, 1), false}, out);
    expectSame(out.center, plane.valueAt(1, 1));
    expectSame(out.axis_x, plane.axis_x);
    EXPECT_EQ(out.radius, 0.5);
}

TEST(AnalyticFace, NormalDirections)
{
    const AnalyticFace sphere = sphereFace({1, 2, 3}, 2);
    // The normal is not unit length: the radius vector of length 2, scaled by 2, has length 4.
    expectNear(sphere.normalAt(sphere.valueAt(0.3, 0.2)),
               scale(subtract(sphere.valueAt(0.3, 0.2), sphere.origin), 2), 1e-14);
    const AnalyticFace plane = curved(AnalyticFaceKind::Plane);
    expectSame(plane.normalAt({100, -4, 7}), plane.axis_z);
    const AnalyticFace cone = curved(AnalyticFaceKind::Cone);
    const AnalyticFace::Partials p = cone.partials(0.4, 1.0);
    const Point3 n = cone.normalAt(cone.valueAt(0.4, 1.0));
    EXPECT_NEAR(magnitude(cross(n, cross(p.su, p.sv))), 0.0, 1e-12);
    EXPECT_GT(dot(n, cross(p.su, p.sv)), 0.0);
}

TEST(AnalyticFace, ContainsUsesTheTrim)
{
    const AnalyticFace f = sphereFace({}, 1);
    // The arguments are (u, v), not a world point; u = 7 lies past 2 pi and is not wrapped back
    // into the trim.
    EXPECT_TRUE(f.contains({1, 0.2, 0}));
    EXPECT_FALSE(f.contains({7, 0.2, 0}));
}
