/*
 * Turns curves into points and points into curves. Edge::sample and samples evaluate an edge,
 * splitting intervals until the chords are close enough or a limit is reached, except that arcs
 * and circles can be stepped evenly. fitCubicCurve goes the other way: it tries a straight line
 * first, then lets fitInterval halve the range until each cubic piece matches, and joins the
 * pieces into one B-spline. The recursions visit the left half before the right, so their output
 * is in parameter order, which the joining depends on.
 */
#include "geometry/kernel/edge.h"

#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vrix::geometry {

using namespace detail;

namespace {

// Largest distance between the curve and the chord P(a)-P(b) at the three test fractions.
double chordDeviation(const Edge& e, double a, double b, Point3 pa, Point3 pb)
{
    // Points are compared at equal fractions, so uneven speed along a straight stretch also counts
    // as deviation. The quarter points catch an S-shaped piece that crosses its chord in the
    // middle.
    double deviation = 0.0;
    for (double h : {0.25, 0.5, 0.75}) {
        const Point3 curve = e.valueAt(a + (b - a) * h);
        const Point3 chord = (1.0 - h) * pa + h * pb;
        deviation = std::max(deviation, distance(curve, chord));
    }
    return deviation;
}

// Adaptive subdivision for Edge::sample: at most depth 16 and 16384 points.
void subdividePoints(const Edge& e, double a, double b, Point3 pa, Point3 pb, double tolerance,
                     int depth, std::vector<Point3>& out)
{
    // Only interval ends are appended, so the caller must have stored the start. Once the size
    // limit stops splitting, pending intervals still add their ends and the polyline reaches the
    // last point.
    if (chordDeviation(e, a, b, pa, pb) > tolerance && depth < 16 && out.size() < 16384) {
        const double m = (a + b) / 2;
        const Point3 pm = e.valueAt(m);
        subdividePoints(e, a, m, pa, pm, tolerance, depth + 1, out);
        subdividePoints(e, m, b, pm, pb, tolerance, depth + 1, out);
        return;
    }
    out.push_back(pb);
}

// Adaptive subdivision for samples: at most depth 18, no cap on the output.
void subdividePairs(const Edge& e, double a, double b, Point3 pa, Point3 pb, double tolerance,
                    int depth, std::vector<std::pair<double, Point3>>& out)
{
    if (chordDeviation(e, a, b, pa, pb) > tolerance && depth < 18) {
        const double m = (a + b) / 2;
        const Point3 pm = e.valueAt(m);
        subdividePairs(e, a, m, pa, pm, tolerance, depth + 1, out);
        subdividePairs(e, m, b, pm, pb, tolerance, depth + 1, out);
        return;
    }
    out.emplace_back(b, pb);
}

// One cubic piece over [t0, t1] of the fitted parameter; c[0] and c[3] lie on the curve, and
// neighbouring pieces share that point.
struct BezierSegment {
    double t0;
    double t1;
    Point3 c[4];
};

Point3 bezierPoint(const BezierSegment& seg, double s)
{
    const double r = 1.0 - s;
    return r * r * r * seg.c[0] + 3 * r * r * s * seg.c[1] + 3 * r * s * s * seg.c[2] +
           s * s * s * seg.c[3];
}

const char* const kFitFailure =
    "An intersection curve could not be fitted within geometric tolerance.";

void fitInterval(const CurveFunction& f, const CurveFunction& g, double a, double b,
                 double tolerance, int depth, std::vector<BezierSegment>& segments)
{
    // A cubic Bezier leaves its first pole with derivative 3·(c[1] - c[0]) over the piece, so a
    // third of the interval times g reproduces the tangent. This needs g to be the derivative with
    // respect to the same parameter as f.
    const double h = (b - a) / 3;
    BezierSegment seg{a, b, {}};
    const Point3 fa = f(a);
    const Point3 fb = f(b);
    seg.c[0] = fa;
    seg.c[1] = fa + h * g(a);
    seg.c[2] = fb - h * g(b);
    seg.c[3] = fb;
    double error = 0.0;
    for (double s : {0.125, 0.25, 0.5, 0.75, 0.875})
        error = std::max(error, distance(f(a + s * (b - a)), bezierPoint(seg, s)));
    if (error <= tolerance) {
        segments.push_back(seg);
        return;
    }
    // Halving stops at depth 20 or once more than 8192 pieces are stored; a piece still out of
    // tolerance then throws rather than being accepted.
    if (depth < 20 && segments.size() <= 8192) {
        const double m = (a + b) / 2;
        fitInterval(f, g, a, m, tolerance, depth + 1, segments);
        fitInterval(f, g, m, b, tolerance, depth + 1, segments);
        return;
    }
    throw std::runtime_error(kFitFailure);
}

}  // namespace

std::vector<Point3> Edge::sample(double deflection) const
{
    std::vector<Point3> out;
    if (!isValid(*this))
        return out;
    if (kind == EdgeKind::Line)
        return {a, b};
    double size;
    if (kind == EdgeKind::BSpline) {
        Point3 lo = poles.front();
        Point3 hi = poles.front();
        for (const Point3& p : poles) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        size = distance(hi, lo);
    } else {
        size = 2 * radius;
    }
    // The size is the diagonal of the poles' bounding box, or the full diameter even for a short
    // arc, so trimming does not tighten the tolerance.
    const double tolerance = std::max(std::max(deflection, 1e-8) * size, 1e-7);
    if (kind == EdgeKind::BSpline) {
        out.push_back(valueAt(0.0));
        double f = 0.0;
        Point3 pf = out.front();
        for (double knot : knots) {
            // Starting a new interval at each distinct knot keeps possible kinks as vertices.
            // Knots outside a trimmed range clamp to 0 or 1 and repeats are skipped: with first =
            // 1 and last = 3, knots 0, 1, 2, 4 give the intervals [0, 0.5] and [0.5, 1].
            const double g = std::clamp((knot - first) / (last - first), 0.0, 1.0);
            if (g > f) {
                const Point3 pg = valueAt(g);
                subdividePoints(*this, f, g, pf, pg, tolerance, 0, out);
                f = g;
                pf = pg;
            }
        }
        return out;
    }
    const double y = std::clamp(1.0 - tolerance / radius, -1.0, 1.0);
    // A chord spanning 2·theta bulges by radius·(1 - cos theta). Radius 10 with tolerance 0.2
    // gives theta of about 0.2003, hence 16 chords for a full circle.
    const double theta = std::acos(y);
    double count = std::ceil((last - first) / std::max(1e-4, 2 * theta));
    // With a very loose tolerance a circle would otherwise get a single chord from its start back
    // to itself.
    if (!(count >= 4))
        count = 4;
    if (count > 16384)
        count = 16384;
    const int n = int(count);
    out.reserve(n + 1);
    for (int i = 0; i <= n; ++i)
        out.push_back(valueAt(double(i) / n));
    if (kind == EdgeKind::Circle)
        out.back() = out.front();
    return out;
}

namespace detail {

std::vector<std::pair<double, Point3>> samples(const Edge& edge, double tolerance,
                                               int pointsPerTurn)
{
    std::vector<std::pair<double, Point3>> out;
    out.emplace_back(0.0, edge.valueAt(0.0));
    if (pointsPerTurn > 0 && (edge.kind == EdgeKind::Arc || edge.kind == EdgeKind::Circle)) {
        // Despite its name this is a step count: a quarter arc at 10 points per turn gives 2.5,
        // rounded up to 3 steps and 4 pairs. The tolerance plays no part here, and the upper limit
        // keeps the conversion to int in range.
        const double turns = std::ceil((edge.last - edge.first) * pointsPerTurn / kTwoPi);
        int d = turns >= 2 ? (turns < 1e9 ? int(turns) : 1000000000) : 1;
        for (int i = 1; i <= d; ++i)
            out.emplace_back(double(i) / d, edge.valueAt(double(i) / d));
        return out;
    }
    subdividePairs(edge, 0.0, 1.0, out.front().second, edge.valueAt(1.0), tolerance, 0, out);
    return out;
}

}  // namespace detail

Edge fitCubicCurve(const CurveFunction& position, const CurveFunction& derivative, double tolerance)
{
    const Point3 p0 = position(0.0);
    const Point3 p1 = position(1.0);
    const Point3 chord = p1 - p0;
    bool straight = magnitude(chord) > 1e-15;
    for (double s : {0.125, 0.25, 0.5, 0.75, 0.875})
        straight = straight && distance(position(s), p0 + s * chord) <= 0.2 * tolerance;
    // A line's derivative is its chord, so the end tangents must match in length too. A straight
    // path run at uneven speed therefore becomes a spline.
    straight = straight && distance(derivative(0.0), chord) <= 4 * tolerance &&
               distance(derivative(1.0), chord) <= 4 * tolerance;
    if (straight) {
        Edge e;
        e.a = p0;
        e.b = p1;
        return e;
    }
    std::vector<BezierSegment> segments;
    fitInterval(position, derivative, 0.0, 1.0, tolerance, 0, segments);
    Edge e;
    e.kind = EdgeKind::BSpline;
    e.degree = 3;
    e.first = 0.0;
    e.last = 1.0;
    e.poles.assign(segments.front().c, segments.front().c + 4);
    e.knots.assign(4, 0.0);
    // Later pieces skip c[0], which repeats the previous c[3]. Triple knots at the joints keep the
    // pieces independent: two pieces split at 0.5 give 7 poles and 4 + 3 + 4 = 11 knots, matching
    // poles + degree + 1.
    for (std::size_t k = 1; k < segments.size(); ++k)
        e.poles.insert(e.poles.end(), segments[k].c + 1, segments[k].c + 4);
    for (std::size_t k = 0; k + 1 < segments.size(); ++k)
        e.knots.insert(e.knots.end(), 3, segments[k].t1);
    e.knots.insert(e.knots.end(), 4, 1.0);
    e.weights.assign(e.poles.size(), 1.0);
    return e;
}

}  // namespace vrix::geometry
