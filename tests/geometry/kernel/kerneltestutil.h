#pragma once

// Small builders shared by the kernel tests.

#include "geometry/kernel/edge.h"
#include "geometry/kernel/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vrix::geometry::test {

constexpr double kPi = 3.141592653589793;

inline Edge line(Point3 a, Point3 b)
{
    Edge e;
    e.a = a;
    e.b = b;
    return e;
}

inline Edge arc(Point3 center, double radius, double first, double last, Point3 ax = {1, 0, 0},
                Point3 ay = {0, 1, 0})
{
    Edge e;
    e.kind = EdgeKind::Arc;
    e.center = center;
    e.radius = radius;
    e.axis_x = ax;
    e.axis_y = ay;
    e.first = first;
    e.last = last;
    return e;
}

inline Edge circle(Point3 center, double radius, Point3 ax = {1, 0, 0}, Point3 ay = {0, 1, 0})
{
    Edge e = arc(center, radius, 0.0, 2 * kPi, ax, ay);
    e.kind = EdgeKind::Circle;
    return e;
}

// Clamped cubic Bezier as a B-spline with unit weights.
inline Edge bezier(std::vector<Point3> poles)
{
    Edge e;
    e.kind = EdgeKind::BSpline;
    e.degree = int(poles.size()) - 1;
    e.poles = std::move(poles);
    e.weights.assign(e.poles.size(), 1.0);
    e.knots.assign(e.poles.size(), 0.0);
    e.knots.insert(e.knots.end(), e.poles.size(), 1.0);
    return e;
}

// A closed polygon of line entries through the points, in the given order.
inline BoundaryLoop polygonLoop(const std::vector<Point3>& pts)
{
    BoundaryLoop loop;
    for (std::size_t i = 0; i < pts.size(); ++i)
        loop.push_back({line(pts[i], pts[(i + 1) % pts.size()]), false});
    return loop;
}

inline Surface planarSurface(std::vector<BoundaryLoop> loops)
{
    Surface s;
    s.loops = std::move(loops);
    return s;
}

inline std::vector<Point3> square(double x0, double y0, double side, double z = 0.0)
{
    return {{x0, y0, z}, {x0 + side, y0, z}, {x0 + side, y0 + side, z}, {x0, y0 + side, z}};
}

// A planar face through the polygon's points, its normal along (p1 - p0) x (p2 - p0), so the
// polygon runs counter-clockwise about it.
inline Surface polygonFace(const std::vector<Point3>& pts)
{
    Surface s;
    s.origin = pts[0];
    const Point3 d = subtract(pts[1], pts[0]);
    s.axis_u = scale(d, 1.0 / magnitude(d));
    const Point3 n = cross(d, subtract(pts[2], pts[0]));
    s.axis_v = cross(scale(n, 1.0 / magnitude(n)), s.axis_u);
    s.loops.push_back(polygonLoop(pts));
    return s;
}

// The six faces of an axis-aligned box, each wound counter-clockwise seen from outside (or
// from inside when inward), in the order x = 0, x = 1, y = 0, y = 1, z = 0, z = 1.
inline std::vector<Surface> boxFaces(Point3 lo, Point3 size, bool inward = false)
{
    const int quads[6][4][3] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
    std::vector<Surface> faces;
    for (const auto& quad : quads) {
        std::vector<Point3> pts;
        for (const auto& c : quad)
            pts.push_back({lo.x + c[0] * size.x, lo.y + c[1] * size.y, lo.z + c[2] * size.z});
        if (inward)
            std::reverse(pts.begin(), pts.end());
        faces.push_back(polygonFace(pts));
    }
    return faces;
}

inline std::vector<Surface> cubeFaces(Point3 lo, double side, bool inward = false)
{
    return boxFaces(lo, {side, side, side}, inward);
}

inline void expectNear(Point3 p, Point3 q, double tol)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
    EXPECT_NEAR(p.z, q.z, tol);
}

inline void expectSame(Point3 p, Point3 q)
{
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.y, q.y);
    EXPECT_EQ(p.z, q.z);
}

}  // namespace vrix::geometry::test
