/*
 * Checks the geometry that keeps sketch input on a plane given by an origin and two in-plane axes
 * U and V, whose normal is U x V. Points reach the plane by sliding along a world axis or by
 * cutting a view ray with it, and may then be rounded to a grid in plane coordinates. Other tests
 * derive a plane from a picked face and hold arc and ellipse points on their curves. Many cases
 * probe refusals, where a false result must come with an untouched output.
 */
#include "geometry/window/sketchplane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vrix::geometry::Point3;
using namespace vrix::geoview;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A tolerance of 0.0 demands exact equality, which is how the tests show that a value was left
// alone.
void expectNear(Point3 actual, Point3 expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A plane through (1, 2, 3) tilted about X by 30 degrees.
SketchPlane tiltedPlane()
{
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // The normal is (0, -0.5, 0.866), so Z dominates, while Y and Z still depend on each other on
    // the plane.
    return {{1.0, 2.0, 3.0}, {1.0, 0.0, 0.0}, {0.0, c, s}};
}

}  // namespace

TEST(SketchPlane, PresetsAndDominantAxis)
{
    const SketchPlane yz = presetPlane(1);
    expectNear(yz.u, {0, 1, 0});
    expectNear(yz.v, {0, 0, 1});
    expectNear(yz.normal(), {1, 0, 0});
    // U is X and V is Z on this preset, and X x Z points along -Y.
    expectNear(presetPlane(2).normal(), {0, -1, 0});
    expectNear(presetPlane(0).normal(), {0, 0, 1});

    struct Case {
        Point3 n;
        int axis;
    };
    // Sizes are compared without their sign, and a tie goes to the earlier axis: {0.5, -0.5, 0.5}
    // gives X and {0, 0.7, -0.7} gives Y.
    const Case cases[] = {{{0, 0, 1}, 2},          {{0.6, 0.6, 0.53}, 0}, {{0.1, -0.9, 0.3}, 1},
                          {{0.5, -0.5, 0.5}, 0},   {{0, 0.7, -0.7}, 1},   {{-0.2, 0.1, -0.97}, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(dominantAxis(c.n), c.axis) << c.n.x << " " << c.n.y << " " << c.n.z;
}

TEST(SketchPlane, PointsAndVectorsMoveOntoThePlaneAlongTheDominantAxis)
{
    const SketchPlane plane = tiltedPlane();
    const int axis = dominantAxis(plane.normal());
    ASSERT_EQ(axis, 2);
    const Point3 p{4.0, -1.0, 10.0};
    // Only Z may change: three units below the origin in Y, the plane lies at 3 - 3 tan 30°, about
    // 1.27. X and Y must survive bit for bit, hence the exact comparisons.
    const Point3 onPlane = snapPointToPlane(p, plane, axis);
    EXPECT_TRUE(plane.contains(onPlane));
    EXPECT_EQ(onPlane.x, p.x);
    EXPECT_EQ(onPlane.y, p.y);

    // A direction ignores the plane's origin, so Z becomes 0.4 tan 30°, about 0.23.
    const Point3 v = snapVectorToPlane({0.3, 0.4, 5.0}, plane.normal(), axis);
    EXPECT_NEAR(vrix::geometry::dot(v, plane.normal()), 0.0, 1e-14);
    EXPECT_EQ(v.x, 0.3);
    EXPECT_EQ(v.y, 0.4);

    // Without a sketch plane nothing moves.
    expectNear(snapPointToPlane(p, plane, -1), p, 0.0);
    expectNear(snapVectorToPlane(v, plane.normal(), -1), v, 0.0);
}

TEST(SketchPlane, GridRoundsHalvesAwayFromZero)
{
    struct Case {
        double a, spacing, expected;
    };
    // 1.25 / 0.5 is 2.5 and goes to 3 steps, while -2.5 goes to -3. Rounding by floor(x + 0.5)
    // would give -2 and break the mirror symmetry that b checks.
    const Case cases[] = {{1.25, 0.5, 1.5},  {-1.25, 0.5, -1.5}, {0.24, 0.5, 0.0},
                          {0.26, 0.5, 0.5},  {-0.26, 0.5, -0.5}, {7.0, 2.0, 8.0}};
    for (const Case& c : cases) {
        double a = c.a, b = -c.a;
        ASSERT_TRUE(snapToGrid(a, b, c.spacing));
        EXPECT_NEAR(a, c.expected, 1e-15) << c.a;
        EXPECT_NEAR(b, -c.expected, 1e-15) << c.a;
    }
    // NaN slips through a check such as spacing <= 0 and infinity is positive, so both need to be
    // caught separately.
    for (double bad : {0.0, -0.5, kNaN, HUGE_VAL}) {
        double a = 1.25, b = 1.25;
        EXPECT_FALSE(snapToGrid(a, b, bad));
        EXPECT_EQ(a, 1.25);
    }
}

TEST(SketchPlane, ViewRayMeetsThePlaneOnlyWithinTheNearFarSegment)
{
    const SketchPlane xy;
    Point3 hit;
    ASSERT_TRUE(planePointOnRay({0.3, 0.4, 5.0}, {0.3, 0.4, -5.0}, xy, false, 0.0, hit));
    expectNear(hit, {0.3, 0.4, 0.0});
    // In steps of 0.25, 0.3 is 1.2 and 0.4 is 1.6, which round to 1 and 2.
    ASSERT_TRUE(planePointOnRay({0.3, 0.4, 5.0}, {0.3, 0.4, -5.0}, xy, true, 0.25, hit));
    expectNear(hit, {0.25, 0.5, 0.0});

    const Point3 untouched{9, 9, 9};
    struct Case {
        const char* what;
        Point3 nearPoint, farPoint;
        bool snap;
        double spacing;
    };
    // The first two rays run parallel to the plane. The next two would meet z = 0 only if extended
    // past their ends, since z goes from 5 to 1 and from -1 to -5.
    const Case refused[] = {
        {"along the plane", {0, 0, 0.0}, {5, 1, 0.0}, false, 0.0},
        {"just above it", {0, 0, 1e-3}, {5, 1, 1e-3}, false, 0.0},
        {"plane beyond the far end", {0, 0, 5}, {0, 0, 1}, false, 0.0},
        {"plane behind the near end", {0, 0, -1}, {0, 0, -5}, false, 0.0},
        {"no grid spacing", {0, 0, 5}, {0, 0, -5}, true, 0.0},
        {"not finite", {kNaN, 0, 5}, {0, 0, -5}, false, 0.0},
    };
    for (const Case& c : refused) {
        Point3 out = untouched;
        EXPECT_FALSE(planePointOnRay(c.nearPoint, c.farPoint, xy, c.snap, c.spacing, out))
            << c.what;
        expectNear(out, untouched, 0.0);
    }

    // On a tilted plane the grid is taken in the plane's own coordinates.
    const SketchPlane tilted = tiltedPlane();
    // The ray passes straight through this point along the normal, so only the rounding can shift
    // the hit: 0.52 steps become 1 and -1.48 become -1.
    const Point3 target = tilted.at(0.26, -0.74);
    const Point3 n = tilted.normal();
    ASSERT_TRUE(planePointOnRay(vrix::geometry::add(target, n),
                                vrix::geometry::subtract(target, n), tilted, true, 0.5, hit));
    expectNear(hit, tilted.at(0.5, -0.5), 1e-12);
}

TEST(SketchPlane, PlaneFromAFlatFaceFacesTheCamera)
{
    const std::vector<std::vector<Point3>> square = {{{0, 0, 2}, {1, 0, 2}, {1, 1, 2}},
                                                     {{0, 0, 2}, {1, 1, 2}, {0, 1, 2}}};
    SketchPlane plane;
    ASSERT_TRUE(planeFromFacePolygons(square, {0.5, 0.5, 10}, plane));
    expectNear(plane.origin, {0, 0, 2});
    expectNear(plane.normal(), {0, 0, 1});
    // A horizontal face takes V from the Y axis.
    expectNear(plane.v, {0, 1, 0});
    expectNear(plane.u, {1, 0, 0});

    // Seen from below the normal turns towards the viewer.
    ASSERT_TRUE(planeFromFacePolygons(square, {0.5, 0.5, -10}, plane));
    expectNear(plane.normal(), {0, 0, -1});
    // V stays on +Y when the normal flips, so U has to turn to -X to keep U x V equal to the
    // normal.
    expectNear(plane.v, {0, 1, 0});

    // A vertical face takes V from the Z axis.
    const std::vector<std::vector<Point3>> wall = {{{2, 0, 0}, {2, 1, 0}, {2, 1, 1}}};
    ASSERT_TRUE(planeFromFacePolygons(wall, {10, 0, 0}, plane));
    expectNear(plane.normal(), {1, 0, 0});
    expectNear(plane.v, {0, 0, 1});
    expectNear(vrix::geometry::cross(plane.u, plane.v), plane.normal());
}

TEST(SketchPlane, CurvedOrDegenerateFacesKeepThePlane)
{
    // Extent about 1.4 m: the flatness tolerance is about 1.4e-7.
    auto bentSquare = [](double lift) {
        return std::vector<std::vector<Point3>>{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
                                                {{0, 0, 0}, {1, 1, 0}, {0, 1, lift}}};
    };
    const SketchPlane before = tiltedPlane();
    SketchPlane plane = before;
    EXPECT_TRUE(planeFromFacePolygons(bentSquare(1e-7), {0, 0, 5}, plane));
    // The accepted call above has overwritten the plane, so it is reset before checking that a
    // refusal keeps it.
    plane = before;
    EXPECT_FALSE(planeFromFacePolygons(bentSquare(2e-7), {0, 0, 5}, plane));
    expectNear(plane.origin, before.origin, 0.0);
    expectNear(plane.u, before.u, 0.0);

    // Points on one line, fewer than three points or no polygon at all define no normal.
    const std::vector<std::vector<Point3>> collinear = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
    EXPECT_FALSE(planeFromFacePolygons(collinear, {0, 0, 5}, plane));
    EXPECT_FALSE(planeFromFacePolygons({{{0, 0, 0}, {1, 0, 0}}}, {0, 0, 5}, plane));
    EXPECT_FALSE(planeFromFacePolygons({}, {0, 0, 5}, plane));
}

TEST(SketchPlane, ArcEndHeldOnItsCircle)
{
    // The start point sets the radius, here 2. The cursor at (1, 5) is 4 above the centre and is
    // pulled back along that direction to (1, 3).
    const Point3 centre{1, 1, 0};
    const Point3 start{3, 1, 0};
    Point3 out;
    bool moved = false;
    ASSERT_TRUE(constrainToArc({1, 5, 0}, centre, start, out, moved));
    expectNear(out, {1, 3, 0});
    EXPECT_TRUE(moved);
    ASSERT_TRUE(constrainToArc({1, 3, 0}, centre, start, out, moved));
    EXPECT_FALSE(moved);
    // A cursor on the centre gives no point.
    EXPECT_FALSE(constrainToArc({1, 1 + 5e-8, 0}, centre, start, out, moved));

    EXPECT_TRUE(onArcCircle({1, -1, 0}, centre, start));
    EXPECT_TRUE(onArcCircle({1, -1 + 5e-8, 0}, centre, start));
    // The distance here is 2.001: the tolerance accepts an error of 5e-8 but not one of 1e-3.
    EXPECT_FALSE(onArcCircle({1, -1.001, 0}, centre, start));
}

TEST(SketchPlane, EllipseMinorPointStaysOnTheMinorAxisWithinTheMajorRadius)
{
    const Point3 n{0, 0, 1};
    const Point3 centre{0, 0, 0};
    const Point3 major{2, 0, 0};
    // The direction is the normal crossed with the major axis: Z x X gives Y.
    expectNear(ellipseMinorDirection(n, centre, major), {0, 1, 0});
    bool moved = false;
    expectNear(constrainToEllipseMinor({0.5, 1.0, 0}, n, centre, major, moved), {0, 1, 0});
    EXPECT_TRUE(moved);
    // The length is cut to the major radius 2, but the side of the centre the cursor is on is
    // kept.
    expectNear(constrainToEllipseMinor({0, -7, 0}, n, centre, major, moved), {0, -2, 0});
    expectNear(constrainToEllipseMinor({0, 1.5, 0}, n, centre, major, moved), {0, 1.5, 0});
    EXPECT_FALSE(moved);

    // A minor radius equal to the major one is still accepted, on either side; 0.001 too long or
    // 0.001 off the axis is not.
    EXPECT_TRUE(onEllipseMinorAxis({0, 2, 0}, n, centre, major));
    EXPECT_TRUE(onEllipseMinorAxis({0, -1, 0}, n, centre, major));
    EXPECT_FALSE(onEllipseMinorAxis({0, 2.001, 0}, n, centre, major));
    EXPECT_FALSE(onEllipseMinorAxis({0.001, 1, 0}, n, centre, major));
}
