/*
 * Builds the copies of a linear or circular sketch pattern and leaves out those that land on
 * geometry already there. All copies are first computed into arrays behind the selection, and
 * boxes over these arrays narrow the search for coincident primitives. Instances are then taken in
 * order, and an accepted copy joins the search, so later copies are tested against the selection
 * and the copies accepted before them. Finally the accepted copies are moved to the front and
 * become the result, while any failure empties the result and leaves a message.
 */
#include "geometry/ops/sketchpattern.h"

#include "geometry/ops/ellipse.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/instancesearch.h"

#include <cmath>
#include <memory>
#include <stdexcept>

namespace vrix::geometry {

namespace {

double distanceBetween(Point3 a, Point3 b)
{
    return magnitude(subtract(a, b));
}

struct Ellipse {
    Point3 center, major, minor;
};

bool parallelOrOpposite(Point3 a, Point3 b)
{
    // The absolute cosine accepts both senses. A zero vector yields NaN, which compares false.
    return std::abs(dot(a, b)) / (magnitude(a) * magnitude(b)) > 0.999999999;
}

// An edge with what the comparison needs of it, each worked out once when first asked for.
class EdgeShape {
public:
    // Only a pointer is kept, so the edge must outlive the shape and stay where it is.
    explicit EdgeShape(const Edge& edge)
        : edge_(&edge)
    {
    }
    EdgeShape(const Edge& edge, const std::array<Point3, 9>& samples)
        : edge_(&edge)
        , samples_(std::make_unique<std::array<Point3, 9>>(samples))
    {
    }

    const Edge& edge() const { return *edge_; }
    const std::array<Point3, 9>& samples()
    {
        if (!samples_)
            samples_ = std::make_unique<std::array<Point3, 9>>(edgeNineSamples(*edge_));
        return *samples_;
    }
    // A full ellipse in spline form, with its centre and semi-axes.
    const Ellipse* ellipse()
    {
        if (!ellipseKnown_) {
            // Set before the attempt, so that a failed fit is remembered too and not repeated; a
            // null ellipse_ then means the edge is not a full ellipse.
            ellipseKnown_ = true;
            Ellipse e;
            if (edge_->kind == EdgeKind::BSpline &&
                ellipseFromSpline(*edge_, e.center, e.major, e.minor))
                ellipse_ = std::make_unique<Ellipse>(e);
        }
        return ellipse_.get();
    }

private:
    const Edge* edge_;
    std::unique_ptr<std::array<Point3, 9>> samples_;
    std::unique_ptr<Ellipse> ellipse_;
    bool ellipseKnown_ = false;
};

// Two circles are decided by centre, radius and plane alone, two spline ellipses first by centre,
// semi-axis lengths and directions, so neither start point nor sense matters. All other pairs, and
// ellipses that fail their test, are decided by their nine samples.
bool shapesCoincide(EdgeShape& a, EdgeShape& b)
{
    const Edge& ea = a.edge();
    const Edge& eb = b.edge();
    if (ea.kind == EdgeKind::Circle && eb.kind == EdgeKind::Circle) {
        const Point3 na = cross(ea.axis_x, ea.axis_y);
        const Point3 nb = cross(eb.axis_x, eb.axis_y);
        return distanceBetween(ea.center, eb.center) <= 1e-7 &&
               std::abs(ea.radius - eb.radius) <= 1e-7 && std::abs(dot(na, nb)) > 0.999999999;
    }
    const Ellipse* x = a.ellipse();
    const Ellipse* y = x ? b.ellipse() : nullptr;
    if (x && y && distanceBetween(x->center, y->center) <= 1e-7 &&
        std::abs(magnitude(x->major) - magnitude(y->major)) <= 1e-7 &&
        std::abs(magnitude(x->minor) - magnitude(y->minor)) <= 1e-7) {
        // With semi-axes 5 and 3 both axis directions must agree up to sign, so a half turn maps
        // the ellipse onto itself. With equal semi-axes the curve is round and its axis directions
        // are arbitrary, so only the planes are compared, through their normals.
        if (std::abs(magnitude(x->major) - magnitude(x->minor)) > 1e-7) {
            if (parallelOrOpposite(x->major, y->major) && parallelOrOpposite(x->minor, y->minor))
                return true;
        } else if (parallelOrOpposite(cross(x->major, x->minor), cross(y->major, y->minor))) {
            return true;
        }
    }
    return ninePointsCoincide(a.samples(), b.samples());
}

[[noreturn]] void refuse(const char* message)
{
    throw std::runtime_error(message);
}

}  // namespace

bool sketchEdgesCoincide(const Edge& a, const Edge& b, const std::array<Point3, 9>& aSamples,
                         const std::array<Point3, 9>& bSamples)
{
    // The given samples are copied into the shapes, which saves taking them again; an ellipse is
    // still fitted on demand.
    EdgeShape sa(a, aSamples);
    EdgeShape sb(b, bSamples);
    return shapesCoincide(sa, sb);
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
        // The number of copies is (n - 1) * (p + e), limited by division so that no product can
        // overflow. For n = 5 up to 2000 / 4 = 500 selected primitives pass, for n = 512 only 3.
        // Testing n < 2 first keeps the divisor from being zero.
        if (n < 2 || n > 512 || p + e > std::size_t(2000 / (n - 1)))
            refuse("Use 2 to 512 instances, with at most 2000 copied primitives.");
        const char* badRequest =
            "Enter a nonzero spacing or choose a valid circular-pattern centre and plane.";
        // All three vectors must be finite in either mode, but only the one the mode uses must
        // also have a length.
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
        // A copy is looked at only once it is known to be valid.
        std::vector<bool> validEdge(allEdges.size(), true);
        std::vector<Bounds> edgeBoxes(allEdges.size());
        // The shapes point into allEdges, so that vector must not grow or be rearranged from here
        // until the last comparison.
        std::vector<EdgeShape> shapes;
        shapes.reserve(allEdges.size());
        for (std::size_t k = 0; k < allEdges.size(); ++k) {
            shapes.emplace_back(allEdges[k]);
            // The selection was checked above. An invalid copy is only marked here, without a
            // search box, and refused when its turn comes below.
            validEdge[k] = k < e || isValid(allEdges[k]);
            if (validEdge[k])
                edgeBoxes[k] = edgeSearchBox(allEdges[k]);
        }
        InstanceSearch pointSearch(pointBoxes);
        InstanceSearch edgeSearch(edgeBoxes);
        // Only the selection is searchable at first; copies are added one by one as they are
        // accepted.
        for (std::size_t k = 0; k < p; ++k)
            pointSearch.add(k);
        for (std::size_t k = 0; k < e; ++k)
            edgeSearch.add(k);

        std::vector<std::size_t> madePoints, madeEdges;
        // For points at x = 0 and 10 and linear copies 10 apart, with n = 3, instance 1 gives 10,
        // which is skipped, and 20, which is kept. Instance 2 gives 20, skipped because of the
        // copy just kept, and 30. The result is 20 and 30 with skipped = 2.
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
                madePoints.push_back(k);
            }
            for (std::size_t i = 0; i < e; ++i) {
                // Instance c occupies the block that starts at c * e: with 3 selected edges, edge
                // 1 of instance 2 is at 7.
                const std::size_t k = std::size_t(c) * e + i;
                if (!validEdge[k])
                    refuse("The pattern produces invalid geometry.");
                const auto match = edgeSearch.firstMatch(
                    k, [&](std::size_t j) { return shapesCoincide(shapes[k], shapes[j]); });
                if (match >= 0) {
                    ++result.skipped;
                    continue;
                }
                edgeSearch.add(k);
                madeEdges.push_back(k);
            }
        }
        // The copies made close up only now, over the selection at the front: each may have
        // been compared until the last one.
        for (std::size_t w = 0; w < madePoints.size(); ++w)
            allPoints[w] = allPoints[madePoints[w]];
        // The kept indices ascend from p upwards, so element w was filled from index p + w or
        // later, and the forward shift overwrote nothing still to be read.
        allPoints.resize(madePoints.size());
        result.points = std::move(allPoints);
        for (std::size_t w = 0; w < madeEdges.size(); ++w)
            allEdges[w] = std::move(allEdges[madeEdges[w]]);
        allEdges.resize(madeEdges.size());
        result.edges = std::move(allEdges);
        if (result.points.empty() && result.edges.empty())
            refuse("The copies coincide with existing instances. Change the spacing or pattern "
                   "centre.");
    } catch (...) {
        // This also runs when every copy coincided with something, so a failed pattern reports no
        // skipped count.
        result.points.clear();
        result.edges.clear();
        result.skipped = 0;
        result.message = failureMessage(std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
