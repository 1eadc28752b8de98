#include "geometry/ops/sketchpattern.h"

#include "geometry/ops/ellipse.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/instancesearch.h"

#include <cmath>
#include <stdexcept>

namespace vrix::geometry {

namespace {

// An edge with what the comparison needs of it, worked out once.
struct EdgeShape {
    const Edge* edge = nullptr;
    std::array<Point3, 9> samples;
    bool ellipse = false;
    Point3 center, major, minor;
};

EdgeShape shapeOf(const Edge& edge, const std::array<Point3, 9>& samples)
{
    EdgeShape s;
    s.edge = &edge;
    s.samples = samples;
    s.ellipse = ellipseFromSpline(edge, s.center, s.major, s.minor);
    return s;
}

double distanceBetween(Point3 a, Point3 b)
{
    return magnitude(subtract(a, b));
}

bool parallelOrOpposite(Point3 a, Point3 b)
{
    return std::abs(dot(a, b)) / (magnitude(a) * magnitude(b)) > 0.999999999;
}

bool shapesCoincide(const EdgeShape& a, const EdgeShape& b)
{
    const Edge& ea = *a.edge;
    const Edge& eb = *b.edge;
    if (ea.kind == EdgeKind::Circle && eb.kind == EdgeKind::Circle) {
        const Point3 na = cross(ea.axis_x, ea.axis_y);
        const Point3 nb = cross(eb.axis_x, eb.axis_y);
        return distanceBetween(ea.center, eb.center) <= 1e-7 &&
               std::abs(ea.radius - eb.radius) <= 1e-7 && std::abs(dot(na, nb)) > 0.999999999;
    }
    if (a.ellipse && b.ellipse && distanceBetween(a.center, b.center) <= 1e-7 &&
        std::abs(magnitude(a.major) - magnitude(b.major)) <= 1e-7 &&
        std::abs(magnitude(a.minor) - magnitude(b.minor)) <= 1e-7) {
        if (std::abs(magnitude(a.major) - magnitude(a.minor)) > 1e-7) {
            if (parallelOrOpposite(a.major, b.major) && parallelOrOpposite(a.minor, b.minor))
                return true;
        } else if (parallelOrOpposite(cross(a.major, a.minor), cross(b.major, b.minor))) {
            return true;
        }
    }
    return ninePointsCoincide(a.samples, b.samples);
}

// Two coinciding edges share their sample boxes within the search margin; a closed curve's box
// also holds its centre, which the curve tests compare.
Bounds filterBox(const EdgeShape& s)
{
    Bounds box;
    for (const Point3& p : s.samples)
        expandBounds(box, p);
    if (s.edge->kind == EdgeKind::Circle)
        expandBounds(box, s.edge->center);
    if (s.ellipse)
        expandBounds(box, s.center);
    return box;
}

[[noreturn]] void refuse(const char* message)
{
    throw std::runtime_error(message);
}

}  // namespace

bool sketchEdgesCoincide(const Edge& a, const Edge& b, const std::array<Point3, 9>& aSamples,
                         const std::array<Point3, 9>& bSamples)
{
    return shapesCoincide(shapeOf(a, aSamples), shapeOf(b, bSamples));
}

SketchPatternResult patternSketch(const std::vector<Point3>& points, const std::vector<Edge>& edges,
                                  const SketchPatternOptions& options)
{
    SketchPatternResult result;
    try {
        const std::size_t p = points.size();
        const std::size_t e = edges.size();
        const int n = options.count;
        if (p + e == 0)
            refuse("Select sketch points or edges for the pattern.");
        if (n < 2 || n > 512 || p + e > std::size_t(2000 / (n - 1)))
            refuse("Use 2 to 512 instances, with at most 2000 copied primitives.");
        const char* badRequest =
            "Enter a nonzero spacing or choose a valid circular-pattern centre and plane.";
        if (!isFinite(options.step) || !isFinite(options.center) || !isFinite(options.axis))
            refuse(badRequest);
        if (options.circular ? magnitude(options.axis) < 1e-12
                             : !(magnitude(options.step) > 1e-6))
            refuse(badRequest);
        for (const Point3& q : points)
            if (!isFinite(q))
                refuse("The selection contains an invalid point.");
        for (const Edge& edge : edges)
            if (!isValid(edge))
                refuse("The selection contains an invalid edge.");

        // Every possible primitive, the selection first, then the copies in creation order.
        std::vector<Point3> allPoints(points);
        std::vector<Edge> allEdges(edges);
        allPoints.reserve(p * std::size_t(n));
        allEdges.reserve(e * std::size_t(n));
        for (int c = 1; c < n; ++c) {
            const PatternInstance instance = patternInstance(options, c);
            for (const Point3& q : points)
                allPoints.push_back(transformPatternPoint(instance, q));
            for (const Edge& edge : edges)
                allEdges.push_back(transformPatternEdge(instance, edge));
        }
        std::vector<Bounds> pointBoxes(allPoints.size());
        for (std::size_t k = 0; k < allPoints.size(); ++k)
            expandBounds(pointBoxes[k], allPoints[k]);
        std::vector<EdgeShape> shapes(allEdges.size());
        std::vector<Bounds> edgeBoxes(allEdges.size());
        for (std::size_t k = 0; k < allEdges.size(); ++k) {
            // A copy is sampled only once it is known to be valid.
            if (k >= e && !isValid(allEdges[k]))
                continue;
            shapes[k] = shapeOf(allEdges[k], edgeNineSamples(allEdges[k]));
            edgeBoxes[k] = filterBox(shapes[k]);
        }
        InstanceSearch pointSearch(std::move(pointBoxes));
        InstanceSearch edgeSearch(std::move(edgeBoxes));
        for (std::size_t k = 0; k < p; ++k)
            pointSearch.add(k);
        for (std::size_t k = 0; k < e; ++k)
            edgeSearch.add(k);

        for (int c = 1; c < n; ++c) {
            for (std::size_t i = 0; i < p; ++i) {
                const std::size_t k = std::size_t(c) * p + i;
                if (!isFinite(allPoints[k]))
                    refuse("The pattern exceeds the supported coordinate range.");
                const auto match = pointSearch.firstMatch(k, [&](std::size_t j) {
                    return distanceBetween(allPoints[k], allPoints[j]) <= 1e-7;
                });
                if (match >= 0) {
                    ++result.skipped;
                    continue;
                }
                pointSearch.add(k);
                result.points.push_back(allPoints[k]);
            }
            for (std::size_t i = 0; i < e; ++i) {
                const std::size_t k = std::size_t(c) * e + i;
                if (!shapes[k].edge)
                    refuse("The pattern produces invalid geometry.");
                const auto match = edgeSearch.firstMatch(
                    k, [&](std::size_t j) { return shapesCoincide(shapes[k], shapes[j]); });
                if (match >= 0) {
                    ++result.skipped;
                    continue;
                }
                edgeSearch.add(k);
                result.edges.push_back(allEdges[k]);
            }
        }
        if (result.points.empty() && result.edges.empty())
            refuse("The copies coincide with existing instances. Change the spacing or pattern "
                   "centre.");
    } catch (...) {
        result.points.clear();
        result.edges.clear();
        result.skipped = 0;
        result.message = failureMessage(std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
