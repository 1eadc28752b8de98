/*
 * Recovers curves from the display polylines of a solid, matches a circle to the loops of a face,
 * and counts the topology of a set of shapes. nativeSolidEdges first collects the curved edges of
 * the analytic faces, then tries ever more general curves for each polyline and keeps the first
 * that fits. pointsOnEdge judges those fits with a single tolerance scaled to the solid's box. The
 * polyline helpers need at least two points, which the main loop ensures before calling them.
 * Nothing is kept between calls.
 */
#include "geometry/model/geometryqueries.h"

#include "geometry/model/shapebuilders.h"

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace {

constexpr double twoPi = 6.283185307179586;

// Points of the polyline at a step of n / 16 and its last point all lie on the edge.
bool pointsOnEdge(const Edge& edge, const std::vector<Point3>& points, double tolerance)
{
    // Below 32 points the step is 1 and every point is tested. With 100 points the step is 6, so
    // indices 0, 6, ... 96 are tested, and the separate check at the end covers index 99.
    const std::size_t n = points.size();
    const std::size_t step = std::max<std::size_t>(1, n / 16);
    double t = 0.0;
    for (std::size_t i = 0; i < n; i += step)
        if (!curveParameter(edge, points[i], t, tolerance))
            return false;
    return curveParameter(edge, points.back(), t, tolerance);
}

// Angle of the point about the circle's centre, measured from axis_x towards axis_y. atan2 gives
// negative values for the lower half, so a turn is added there: -90 degrees becomes 270.
double arcAngle(const Edge& circle, const Point3& point)
{
    const Point3 v = subtract(point, circle.center);
    double angle = std::atan2(dot(v, circle.axis_y), dot(v, circle.axis_x));
    if (angle < 0.0)
        angle += twoPi;
    return angle;
}

bool isClosedEdge(const Edge& edge, double tolerance)
{
    return magnitude(subtract(edge.valueAt(0.0), edge.valueAt(1.0))) <= tolerance;
}

// The circle (or for an open polyline the arc from its first point) through three of its points.
bool circleThroughPolyline(const std::vector<Point3>& points, bool closed, double tolerance,
                           Edge& out)
{
    const std::size_t n = points.size();
    // A closed polyline ends where it starts, so its last point cannot serve as a third point;
    // those at one and two thirds are used instead. A closed polyline of three points still picks
    // its last one and is rejected below as degenerate.
    const Point3 p0 = points.front();
    const Point3 p1 = closed ? points[n / 3] : points[n / 2];
    const Point3 p2 = closed ? points[2 * n / 3] : points.back();
    const Point3 a = subtract(p1, p0);
    const Point3 b = subtract(p2, p0);
    const Point3 m = cross(a, b);
    const double lm = magnitude(m);
    // The cross product's length is |a||b| times the sine of the angle between them, so this
    // rejects nearly collinear points whatever their scale. The negated form also rejects NaN and
    // coincident points, before the division by lm squared.
    if (!(lm > magnitude(b) * magnitude(a) * 1e-10))
        return false;
    const double la2 = dot(a, a);
    const double lb2 = dot(b, b);
    // Circumcentre of the three points, relative to p0. For a = (1,0,0) and b = (0,1,0), m is
    // (0,0,1) and the offset is (0.5, 0.5, 0).
    const Point3 centre = add(
        p0, scale(add(scale(cross(m, a), lb2), scale(cross(b, m), la2)), 1.0 / (2.0 * lm * lm)));
    Edge edge;
    if (!circleEdge(centre, p0, m, edge))
        return false;
    if (!closed) {
        // The arc must pass its middle point before its end. With the middle at 270 degrees and
        // the end at 180, turning axis_y round puts them at 90 and 180.
        double end = arcAngle(edge, p2);
        if (end < arcAngle(edge, p1)) {
            edge.axis_y = scale(edge.axis_y, -1.0);
            end = twoPi - end;
        }
        edge.kind = 3;
        edge.last = end;
    }
    // Three points always lie on their own circle, so the remaining samples decide whether the
    // polyline really follows it. The output is written only after this check.
    if (!isValid(edge) || !pointsOnEdge(edge, points, tolerance))
        return false;
    out = edge;
    return true;
}

Edge polylineEdge(const std::vector<Point3>& points)
{
    const std::size_t n = points.size();
    Edge edge;
    edge.kind = 5;
    edge.degree = 1;
    edge.poles = points;
    edge.weights.assign(n, 1.0);
    // A degree-1 curve needs n + 2 knots with both ends doubled. Three points give 0, 0, 0.5, 1,
    // 1, so the curve passes through point i at parameter i / (n - 1).
    edge.knots.push_back(0.0);
    for (std::size_t i = 0; i + 1 < n; ++i)
        edge.knots.push_back(double(i) / double(n - 1));
    edge.knots.push_back(1.0);
    edge.knots.push_back(1.0);
    edge.first = 0.0;
    edge.last = 1.0;
    return edge;
}

}  // namespace

std::vector<Edge> nativeSolidEdges(const Solid& solid,
                                   const std::vector<std::vector<Point3>>& polylines)
{
    // Checked here as well as in the other overload, so that boundingBox is never asked about an
    // invalid solid.
    if (!isValidSolid(solid))
        return {};
    return nativeSolidEdges(solid, polylines, boundingBox(solid));
}

std::vector<Edge> nativeSolidEdges(const Solid& solid,
                                   const std::vector<std::vector<Point3>>& polylines,
                                   const SolidBounds& bounds)
{
    std::vector<Edge> result;
    if (!isValidSolid(solid))
        return result;
    // One ten-millionth of the box diagonal, but at least 1e-7: a diagonal of 50 gives 5e-6.
    const double t = std::max(1e-7, 1e-7 * magnitude(subtract(bounds.second, bounds.first)));

    std::vector<Edge> candidates;
    if (solid.kind != SolidKind::Mesh) {
        for (const AnalyticFace& face : analyticFaces(solid, Solid()))
            for (const BoundaryLoop& loop : face.trim.loops)
                for (const BoundaryEdge& entry : loop) {
                    Edge world;
                    // An edge whose conversion throws is left out of the candidates; a polyline
                    // along it can still be fitted by the later steps.
                    try {
                        if (!face.worldEdge(entry, world))
                            continue;
                    } catch (const std::exception&) {
                        continue;
                    }
                    // Straight edges are not needed as candidates, since a line is built directly
                    // from the polyline's two ends.
                    if (world.kind != EdgeKind::Line && isValid(world))
                        candidates.push_back(world);
                }
    }

    for (const std::vector<Point3>& points : polylines) {
        if (points.size() < 2)
            continue;
        const Point3 first = points.front();
        const Point3 last = points.back();
        const bool closed = magnitude(subtract(first, last)) <= t;
        Edge edge;
        bool found = false;
        // A closed polyline has coinciding ends that define no line, so this step is skipped for
        // it.
        if (!closed && lineEdge(first, last, edge) && pointsOnEdge(edge, points, t))
            found = true;
        for (std::size_t c = 0; !found && c < candidates.size(); ++c) {
            const Edge& candidate = candidates[c];
            if (isClosedEdge(candidate, t) != closed)
                continue;
            if (!closed) {
                const Point3 s = candidate.valueAt(0.0);
                const Point3 e = candidate.valueAt(1.0);
                // The polyline may run against the candidate, so both directions are accepted. The
                // candidate is stored unchanged and keeps its own direction.
                const bool forward =
                    magnitude(subtract(s, first)) <= t && magnitude(subtract(e, last)) <= t;
                const bool backward =
                    magnitude(subtract(s, last)) <= t && magnitude(subtract(e, first)) <= t;
                if (!forward && !backward)
                    continue;
            }
            // Matching ends are not enough: two halves of one circle share both end points, and
            // only the points between tell them apart.
            if (pointsOnEdge(candidate, points, t)) {
                edge = candidate;
                found = true;
            }
        }
        if (!found && points.size() >= 3)
            found = circleThroughPolyline(points, closed, t, edge);
        if (!found)
            edge = polylineEdge(points);
        // Short polylines and invalid edges leave no placeholder, so an index in the result need
        // not equal the polyline's index.
        if (isValid(edge))
            result.push_back(edge);
    }
    return result;
}

int findFaceLoop(const Surface& surface, const Edge& edge, double tolerance)
{
    if (edge.kind != EdgeKind::Circle)
        return -1;
    const Point3 normal = cross(edge.axis_x, edge.axis_y);
    // The allowance grows with the circle: a radius of 10 gives 0.005 unless the given tolerance
    // is larger.
    const double d = std::max({tolerance, 5e-4 * edge.radius, 1e-6});
    int found = -1;
    for (std::size_t l = 0; l < surface.loops.size(); ++l) {
        const BoundaryLoop& loop = surface.loops[l];
        bool matches = !loop.empty();
        // Samples nine points on each edge of the loop, at parameters 0 to 1 in eighths. Each must
        // lie near the circle's plane and near its radius, so a loop split into several arcs can
        // match too.
        for (std::size_t e = 0; matches && e < loop.size(); ++e)
            for (int k = 0; matches && k <= 8; ++k) {
                const Point3 p = loop[e].curve.valueAt(k * 0.125);
                const Point3 v = subtract(p, edge.center);
                matches =
                    std::abs(dot(v, normal)) <= d && std::abs(magnitude(v) - edge.radius) <= d;
            }
        if (!matches)
            continue;
        // A second matching loop makes the answer ambiguous, so no loop is reported.
        if (found >= 0)
            return -1;
        found = l == 0 ? 0 : 1;
    }
    return found;
}

void geometryStatistics(const QMap<QString, TopoDS_Shape>& shapes,
                        std::array<std::int32_t, 4>& counts, std::array<double, 6>& bounds)
{
    // The maps are shared by all shapes and ignore orientation. Two boxes joined at one shared
    // face therefore count 11 faces, 20 edges and 12 vertices.
    TopTools_IndexedMapOfShape solids, faces, edges, vertices;
    Bnd_Box box;
    for (const TopoDS_Shape& shape : shapes) {
        if (shape.IsNull())
            continue;
        TopExp::MapShapes(shape, TopAbs_SOLID, solids);
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
        BRepBndLib::Add(shape, box, Standard_True);
    }
    counts = {solids.Extent(), faces.Extent(), edges.Extent(), vertices.Extent()};
    // Get throws on a void box, so without this test an empty model would raise an exception;
    // bounds then keeps the caller's values.
    if (!box.IsVoid())
        box.Get(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
}

}  // namespace vrix::geometry
