#pragma once

// Analytic faces of simple closed bodies for the kernel tests.

#include "geometry/kernel/analyticface.h"

#include "kerneltestutil.h"

#include <vector>

namespace vrix::geometry::test {

// A plane face through a world polygon (counter-clockwise about the outward normal).
inline AnalyticFace planeFace(const std::vector<Point3>& pts)
{
    const Surface frame = polygonFace(pts);
    AnalyticFace f;
    f.origin = frame.origin;
    f.axis_x = frame.axis_u;
    f.axis_y = frame.axis_v;
    f.axis_z = cross(f.axis_x, f.axis_y);
    std::vector<Point3> uv;
    for (const Point3& p : pts) {
        const Point3 d = subtract(p, f.origin);
        uv.push_back({dot(d, f.axis_x), dot(d, f.axis_y), 0});
    }
    f.trim.loops.push_back(polygonLoop(uv));
    return f;
}

// A disc of radius r centred at c whose outward normal is +z (up) or -z.
inline AnalyticFace discFace(Point3 c, double r, bool up)
{
    AnalyticFace f;
    f.origin = c;
    if (!up) {
        f.axis_y = {0, -1, 0};
        f.axis_z = {0, 0, -1};
    }
    f.trim.loops.push_back({{circle({0, 0, 0}, r), false}});
    return f;
}

// Side, top and bottom of a cylinder of radius r and height h standing on c.
inline std::vector<AnalyticFace> cylinderFaces(Point3 c, double r, double h)
{
    AnalyticFace side;
    side.kind = AnalyticFaceKind::Cylinder;
    side.origin = c;
    side.radius = r;
    side.trim = rectangleTrim(0, 2 * kPi, 0, h);
    return {side, discFace(add(c, {0, 0, h}), r, true), discFace(c, r, false)};
}

// A whole sphere as one face trimmed by its full parameter rectangle.
inline AnalyticFace sphereFace(Point3 c, double r)
{
    AnalyticFace f;
    f.kind = AnalyticFaceKind::Sphere;
    f.origin = c;
    f.radius = r;
    f.trim = rectangleTrim(0, 2 * kPi, -kPi / 2, kPi / 2);
    return f;
}

// The six plane faces of an axis-aligned box.
inline std::vector<AnalyticFace> boxPlaneFaces(Point3 lo, Point3 size)
{
    std::vector<AnalyticFace> faces;
    for (const Surface& s : boxFaces(lo, size)) {
        std::vector<Point3> pts;
        for (const BoundaryEdge& e : s.loops[0])
            pts.push_back(e.curve.a);
        faces.push_back(planeFace(pts));
    }
    return faces;
}

inline std::vector<AnalyticFace> cubePlaneFaces(Point3 lo, double side)
{
    return boxPlaneFaces(lo, {side, side, side});
}

}  // namespace vrix::geometry::test
