/*
 * Checks the functions that turn picked points and typed numbers into edges and surfaces, and the
 * centroid of a solid. Most tests pair an input just inside a limit with one just outside it, so
 * the numbers mark where each tolerance lies. Builders return false on bad input and fill an
 * output argument on success, which the tests then probe through its fields or through valueAt.
 * Several tests reuse one output variable, so the order of the calls decides what it holds.
 */
#include "geometry/model/shapebuilders.h"

#include "modelfixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

double distance(Point3 a, Point3 b)
{
    return magnitude(subtract(a, b));
}

TEST(ShapeBuilders, CircleTakesTheRadiusInThePlane)
{
    Edge e;
    // The point sits 1e-7 off the plane. Its full distance would be about 2 + 2.5e-15, more than
    // the four rounding steps EXPECT_DOUBLE_EQ allows, so the radius must come from the in-plane
    // part alone.
    ASSERT_TRUE(circleEdge({0, 0, 0}, {2, 0, 1e-7}, {0, 0, 1}, e));
    EXPECT_EQ(e.kind, 4);
    EXPECT_DOUBLE_EQ(e.radius, 2.0);
    EXPECT_EQ(e.last, 6.283185307179586);
    Edge untouched = e;
    // This point lies straight along the normal, so no in-plane radius is left; the next call
    // fails on a normal that is nearly zero.
    EXPECT_FALSE(circleEdge({0, 0, 0}, {0, 0, 3}, {0, 0, 1}, e));
    EXPECT_FALSE(circleEdge({0, 0, 0}, {1, 0, 0}, {0, 0, 1e-13}, e));
    EXPECT_TRUE(sameEdge(e, untouched));
}

TEST(ShapeBuilders, ArcNeedsEquidistantPointsWithinARelativeTolerance)
{
    Edge e;
    // The radii differ by 0.0005 in 1000, or 5e-7 of the radius, and pass; a difference of 0.002,
    // or 2e-6, does not.
    EXPECT_TRUE(circularArc({0, 0, 0}, {1000, 0, 0}, {0, 1000.0005, 0}, false, e));
    EXPECT_FALSE(circularArc({0, 0, 0}, {1000, 0, 0}, {0, 1000.002, 0}, false, e));
    EXPECT_FALSE(circularArc({0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, false, e));  // collinear
}

TEST(ShapeBuilders, ArcAlwaysRunsTheShortWay)
{
    // p2 below the centre-p1 line: the normal flips and the arc still sweeps a quarter turn.
    Edge e;
    ASSERT_TRUE(circularArc({0, 0, 0}, {1, 0, 0}, {0, -1, 0}, false, e));
    EXPECT_EQ(e.kind, 3);
    EXPECT_NEAR(e.last - e.first, std::acos(-1.0) / 2, 1e-12);
    // The argument of valueAt is a fraction from 0 to 1 of the edge's range, not an angle, so 1.0
    // is the end point although the sweep is only a quarter turn.
    EXPECT_LT(distance(e.valueAt(1.0), {0, -1, 0}), 1e-12);
    EXPECT_LT(distance(e.valueAt(0.0), {1, 0, 0}), 1e-12);
    // With the flag set, the same three points give a full circle.
    ASSERT_TRUE(circularArc({0, 0, 0}, {1, 0, 0}, {0, -1, 0}, true, e));
    EXPECT_EQ(e.kind, 4);
}

TEST(ShapeBuilders, EllipseMinorAxisIsCappedAtTheMajor)
{
    Edge e;
    // The minor axis may exceed the major by a small tolerance: 2e-7 over is refused, while 5e-8
    // over is accepted and cut back to 2.
    EXPECT_FALSE(ellipseEdge({0, 0, 0}, {2, 0, 0}, {0, 2 + 2e-7, 0}, {0, 0, 1}, e));
    ASSERT_TRUE(ellipseEdge({0, 0, 0}, {2, 0, 0}, {0, 2 + 5e-8, 0}, {0, 0, 1}, e));
    EXPECT_EQ(e.poles.size(), 9u);
    // Nine poles and 12 knots mean degree 2, since 12 = 9 + 2 + 1.
    EXPECT_EQ(e.knots.size(), 12u);
    EXPECT_DOUBLE_EQ(e.poles[2].y, 2.0);  // B = A
    // Exact equality, so the closed curve has no rounding gap at its seam.
    EXPECT_EQ(e.poles.back().x, e.poles.front().x);
    EXPECT_LT(distance(e.valueAt(0.25), {0, 2, 0}), 1e-12);
}

TEST(ShapeBuilders, CurvePassesThroughItsMiddlePoint)
{
    const Point3 p0{0, 0, 0}, p1{1, 2, 0}, p2{4, 1, 1};
    Edge e;
    ASSERT_TRUE(curveThroughPoints(p0, p1, p2, e));
    // The middle point sits at its share of the chord length: the chords are about 2.236 and
    // 3.317, so t is about 0.403.
    const double t = distance(p1, p0) / (distance(p1, p0) + distance(p2, p1));
    EXPECT_LT(distance(e.valueAt(t), p1), 1e-12);
    EXPECT_EQ(e.valueAt(0.0).x, 0.0);
    EXPECT_LT(distance(e.valueAt(1.0), p2), 1e-12);
    EXPECT_FALSE(curveThroughPoints(p0, {1e-13, 0, 0}, p2, e));
    EXPECT_FALSE(curveThroughPoints(p0, p1, {1e-7, 0, 0}, e));  // closed
}

TEST(ShapeBuilders, PolygonSideCountsAndFirstVertex)
{
    std::vector<Edge> edges;
    // The accepted side counts run from 3 to 128; 2 and 129 are the nearest values outside, and
    // both leave the list empty.
    EXPECT_FALSE(regularPolygonEdges({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 2, edges));
    EXPECT_FALSE(regularPolygonEdges({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 129, edges));
    EXPECT_TRUE(edges.empty());
    ASSERT_TRUE(regularPolygonEdges({0, 0, 0}, {0, 2, 0}, {0, 0, 1}, 3, edges));
    ASSERT_EQ(edges.size(), 3u);
    // The given point is itself the first vertex, and the last edge must come back to it.
    EXPECT_EQ(edges[0].a.y, 2.0);
    EXPECT_LT(distance(edges[2].b, edges[0].a), 1e-15);
    ASSERT_TRUE(regularPolygonEdges({0, 0, 0}, {0, 2, 0}, {0, 0, 1}, 128, edges));
    EXPECT_EQ(edges.size(), 128u);
    // The vertex is 1e-6 off the plane, which is already too far for a polygon.
    EXPECT_FALSE(regularPolygonEdges({0, 0, 0}, {0, 2, 1e-6}, {0, 0, 1}, 4, edges));
}

TEST(ShapeBuilders, RectanglesAndQuadrilaterals)
{
    Surface s;
    EXPECT_FALSE(rectangleEdges({0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 1, 0}, s));  // b = 0
    ASSERT_TRUE(rectangleEdges({0, 0, 0}, {-2, 1, 0}, {1, 0, 0}, {0, 1, 0}, s));
    ASSERT_EQ(s.loops.size(), 1u);
    EXPECT_EQ(s.loops[0].size(), 4u);
    EXPECT_TRUE(s.loops[0][0].backward);  // a negative: the loop was turned round

    EXPECT_TRUE(surfaceFromFourPoints({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, s));
    // Same corners in a crossed order: the first and third sides meet at (0.5, 0.5). The call
    // after it lifts one corner 1e-3 out of the plane.
    EXPECT_FALSE(surfaceFromFourPoints({0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, s));
    EXPECT_FALSE(surfaceFromFourPoints({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1e-3}, s));
}

TEST(ShapeBuilders, InterceptPlanesAndTheirMessages)
{
    Point3 lo{0, 0, 0}, hi{1, 1, 1};
    Surface plane;
    std::string message;
    // Intercepts of zero on two axes are both the origin, so they cannot fix a plane.
    EXPECT_FALSE(planeFromIntercepts({0, 0, 0}, {true, true, false}, lo, hi, plane, message));
    EXPECT_EQ(message,
              "The intercept points coincide; leave unused fields blank instead of entering zero.");
    EXPECT_FALSE(planeFromIntercepts({1, 1, 1}, {false, false, false}, lo, hi, plane, message));
    EXPECT_EQ(message, "Enter at least one axis intercept; leave unused fields blank.");
    EXPECT_FALSE(planeFromIntercepts({NAN, 0, 0}, {true, false, false}, lo, hi, plane, message));
    EXPECT_EQ(message, "Enter finite plane intercepts.");

    ASSERT_TRUE(planeFromIntercepts({3, 0, 0}, {true, false, false}, lo, hi, plane, message));
    EXPECT_TRUE(message.empty());
    EXPECT_TRUE(plane.construction);
    EXPECT_EQ(hi.x, 3.0);  // bounds widened by the intercept point
    // The absolute value accepts a normal along either +X or -X.
    EXPECT_NEAR(std::abs(dot(cross(plane.axis_u, plane.axis_v), {1, 0, 0})), 1.0, 1e-12);
    EXPECT_NEAR(plane.origin.x, 3.0, 1e-12);
}

TEST(ShapeBuilders, CentroidsByKind)
{
    Solid cone;
    cone.kind = 10;
    cone.origin = {1, 0, 0};
    cone.radius = 2;
    cone.top_radius = 0;
    cone.dimensions = {0, 0, 4};
    EXPECT_NEAR(solidCentroid(cone).z, 1.0, 1e-15);  // h / 4 above the base
    cone.top_radius = 2;
    EXPECT_NEAR(solidCentroid(cone).z, 2.0, 1e-15);  // r = R: a cylinder, h / 2
    // Half the size is added to the corner: 2 + 2 / 2 = 3.
    EXPECT_EQ(solidCentroid(box({1, 2, 3}, {2, 2, 2})).y, 3.0);
    const Point3 c = solidCentroid(meshCube({0, 0, 0}, 2));
    EXPECT_NEAR(c.x, 1.0, 1e-12);
    EXPECT_NEAR(c.z, 1.0, 1e-12);
}

}  // namespace
