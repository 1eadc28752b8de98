/*
 * Works on planar surfaces in the coordinates of their own axes, relative to their origin. A
 * surface becomes an analytic face by mapping its loops edge by edge into that plane, and it
 * answers containment by sampling its loops as closed polygons. The curves of a loop must
 * therefore join end to end.
 */
#include "geometry/ops/planarregion.h"

#include <algorithm>

namespace vrix::geometry {

BooleanResult failedResult(std::string message)
{
    BooleanResult result;
    result.status = 3;
    result.message = std::move(message);
    return result;
}

Point3 toPlaneCoordinates(const Surface& surface, Point3 point)
{
    const Point3 d = subtract(point, surface.origin);
    return {dot(d, surface.axis_u), dot(d, surface.axis_v), 0.0};
}

Edge edgeToPlaneCoordinates(const Surface& surface, const Edge& edge)
{
    // Directions get a function of their own: subtracting the origin from an axis would shift it.
    return detail::mappedEdge(
        edge, [&surface](Point3 p) { return toPlaneCoordinates(surface, p); },
        [&surface](Point3 d) {
            return Point3{dot(d, surface.axis_u), dot(d, surface.axis_v), 0.0};
        });
}

Surface surfaceToPlaneCoordinates(const Surface& surface)
{
    Surface plane;
    for (const BoundaryLoop& loop : surface.loops) {
        BoundaryLoop mapped;
        mapped.reserve(loop.size());
        for (const BoundaryEdge& entry : loop)
            mapped.push_back({edgeToPlaneCoordinates(surface, entry.curve), entry.backward});
        plane.loops.push_back(std::move(mapped));
    }
    return plane;
}

AnalyticFace planarAnalyticFace(const Surface& surface)
{
    AnalyticFace face;
    face.kind = AnalyticFaceKind::Plane;
    face.origin = surface.origin;
    face.axis_x = surface.axis_u;
    face.axis_y = surface.axis_v;
    face.axis_z = cross(surface.axis_u, surface.axis_v);
    face.trim = surfaceToPlaneCoordinates(surface);
    face.reversed = surface.reversed;
    return face;
}

std::vector<Point3> loopPolyline(const BoundaryLoop& loop)
{
    std::vector<Point3> polyline;
    for (const BoundaryEdge& entry : loop) {
        std::vector<Point3> points = entry.curve.sample(2e-4);
        if (entry.backward)
            std::reverse(points.begin(), points.end());
        // Dropping each last point keeps joints from appearing twice: lines A-B, B-C, C-A give A,
        // B, C. The size test also keeps end() - 1 valid when a curve yields no points.
        if (points.size() >= 2)
            polyline.insert(polyline.end(), points.begin(), points.end() - 1);
    }
    return polyline;
}

std::vector<std::vector<Point3>> loopPolylines(const Surface& surface)
{
    std::vector<std::vector<Point3>> polylines;
    for (const BoundaryLoop& loop : surface.loops)
        polylines.push_back(loopPolyline(loop));
    return polylines;
}

bool pointInsideSurface(Point3 point, const Surface& surface)
{
    int winding = 0;
    for (const std::vector<Point3>& polyline : loopPolylines(surface))
        for (std::size_t i = 0; i < polyline.size(); ++i) {
            const Point3 a = subtract(polyline[i], point);
            const Point3 b = subtract(polyline[(i + 1) % polyline.size()], point);
            const double au = dot(a, surface.axis_u), av = dot(a, surface.axis_v);
            const double bu = dot(b, surface.axis_u), bv = dot(b, surface.axis_v);
            // An edge counts only if its ends differ in side, so bv - av is not zero and a vertex
            // passed through counts once. From (1, -1) to (3, 1) it crosses at 1 - 2 * (-1) / 2 =
            // 2 and adds 1. A hole cancels its outer loop only if it runs the opposite way.
            if ((av > 0) != (bv > 0) && au - (bu - au) * av / (bv - av) > 0)
                winding += av < bv ? 1 : -1;
        }
    return winding != 0;
}

double pointSegmentDistance(Point3 p, Point3 a, Point3 b)
{
    const Point3 d = subtract(b, a);
    const double length2 = dot(d, d);
    // A segment of zero length keeps q at a and avoids 0 / 0. For a (0, 0, 0), b (4, 0, 0) and p
    // (7, 4, 0) the ratio 28 / 16 is clamped to 1, so the distance is measured to b and is 5.
    Point3 q = a;
    if (length2 > 0)
        q = add(a, scale(d, std::clamp(dot(subtract(p, a), d) / length2, 0.0, 1.0)));
    return magnitude(subtract(p, q));
}

}  // namespace vrix::geometry
