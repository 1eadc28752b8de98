/*
 * Converts between boundary polylines and edges: it collects the points of an opening, builds an
 * edge through them, and tests whether an existing edge follows them. Failure shows as false or as
 * an empty polyline.
 */
#include "geometry/stage/boundaryedges.h"

namespace vrix::geostage {

namespace g = vrix::geometry;

bool edgeMatchesBoundaryPolyline(const g::Edge& edge, bool closed, const BoundaryPolyline& polyline)
{
    if (!g::isValid(edge) || polyline.empty())
        return false;
    const g::Point3 start = edge.valueAt(0.0);
    const g::Point3 end = edge.valueAt(1.0);
    const auto near = [](g::Point3 p, g::Point3 q, double tolerance) {
        return g::magnitude(g::subtract(p, q)) <= tolerance;
    };
    if (near(start, end, 1e-7) != closed)
        return false;
    // A closed edge skips this test, as its start may lie anywhere on the loop.
    if (!closed) {
        const g::Point3 first = polyline.front();
        const g::Point3 last = polyline.back();
        if (!((near(first, start, 1e-6) && near(last, end, 1e-6)) ||
              (near(first, end, 1e-6) && near(last, start, 1e-6))))
            return false;
    }
    const std::size_t n = polyline.size();
    for (std::size_t i = 0; i <= 6; ++i) {
        double t = 0.0;
        // The samples spread evenly over the indices and include both ends: 13 points give 0, 2, 4
        // up to 12. Short polylines repeat some.
        if (!g::curveParameter(edge, polyline[i * (n - 1) / 6], t, 1e-6))
            return false;
    }
    return true;
}

bool polylineEdge(const BoundaryPolyline& polyline, g::Edge& out)
{
    const std::size_t n = polyline.size();
    if (n < 2)
        return false;
    if (n == 2)
        return g::lineEdge(polyline[0], polyline[1], out);
    g::Edge edge;
    edge.kind = g::EdgeKind::BSpline;
    edge.degree = 1;
    edge.poles = polyline;
    edge.weights.assign(n, 1.0);
    // The end knots are doubled, giving n + 2 in all: four points yield 0, 0, 1, 2, 3, 3, so
    // parameter i falls on point i.
    edge.knots.push_back(0.0);
    for (std::size_t i = 0; i < n; ++i)
        edge.knots.push_back(double(i));
    edge.knots.push_back(double(n - 1));
    edge.first = 0.0;
    edge.last = double(n - 1);
    out = std::move(edge);
    return true;
}

QString boundaryEdgeKey(const QString& owner, int index)
{
    return owner + QStringLiteral("#boundary:") + QString::number(index);
}

BoundaryPolyline offeredEdgePoints(const g::FillWalls& walls, int index)
{
    BoundaryPolyline points;
    if (index < 0 || std::size_t(index) >= walls.openings.size())
        return points;
    // Vertex numbers outside the mesh are skipped, so the result can be shorter than the opening.
    for (std::uint64_t vertex : walls.openings[std::size_t(index)])
        if (vertex < walls.mesh.vertices.size())
            points.push_back(walls.mesh.vertices[vertex]);
    return points;
}

}  // namespace vrix::geostage
