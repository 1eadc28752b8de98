/*
 * Splits a convex polygon by measuring each vertex's signed distance to the plane and walking the
 * edges once; the version that returns a vector wraps the one that fills the caller's buffers.
 */
#include "geometry/ops/polygonsplit.h"

namespace vrix::geometry {

bool splitPolygonByPlane(const Polygon& polygon, const OrientedPlane& plane, double t,
                         Polygon& positive, Polygon& negative)
{
    const std::size_t n = polygon.size();
    // Small pieces are the rule; their distances stay on the stack.
    double local[16];
    std::vector<double> heap;
    double* d = local;
    if (n > 16) {
        heap.resize(n);
        d = heap.data();
    }
    bool above = false;
    bool below = false;
    for (std::size_t k = 0; k < n; ++k) {
        d[k] = dot(subtract(polygon[k], plane.point), plane.normal);
        above = above || d[k] > t;
        below = below || d[k] < -t;
    }
    if (!above || !below)
        return false;
    // The outputs are cleared before polygon is read again, so neither may be the same object as
    // polygon.
    positive.clear();
    negative.clear();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t next = (k + 1) % n;
        const Point3& p = polygon[k];
        if (d[k] >= -t)
            positive.push_back(p);
        if (d[k] <= t)
            negative.push_back(p);
        // Vertices inside the band already went to both halves, so only an edge from strictly one
        // side to the other needs a new point. Distances 3 and -1 put it at 3/4 of the edge.
        if ((d[k] > t && d[next] < -t) || (d[k] < -t && d[next] > t)) {
            const Point3 x = add(p, scale(subtract(polygon[next], p), d[k] / (d[k] - d[next])));
            positive.push_back(x);
            negative.push_back(x);
        }
    }
    return true;
}

std::vector<Polygon> splitPolygonByPlane(const Polygon& polygon, const OrientedPlane& plane,
                                         double tolerance)
{
    Polygon positive;
    Polygon negative;
    if (!splitPolygonByPlane(polygon, plane, tolerance, positive, negative))
        return {polygon};
    return {std::move(positive), std::move(negative)};
}

}  // namespace vrix::geometry
