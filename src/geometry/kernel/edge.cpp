/*
 * Evaluates, validates, inverts and compares the curves used both as body edges and as trim edges:
 * lines, arcs, circles and rational B-splines. Callers work in t from 0 to 1, which is mapped onto
 * first..last, an angle for circular edges and a knot value for splines. Evaluation assumes an
 * edge that isValid accepts. Finding the parameter of a point is direct for lines and circles and
 * iterative for splines, built on valueAt and edgeDerivative.
 */
#include "geometry/kernel/edge.h"

#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vrix::geometry {

using namespace detail;

namespace {

Point3 circlePoint(const Edge& e, double s)
{
    const double c = std::cos(s);
    const double sn = std::sin(s);
    return {e.center.x + e.radius * (c * e.axis_x.x + sn * e.axis_y.x),
            e.center.y + e.radius * (c * e.axis_x.y + sn * e.axis_y.y),
            e.center.z + e.radius * (c * e.axis_x.z + sn * e.axis_y.z)};
}

bool isCircular(const Edge& e)
{
    return e.kind == EdgeKind::Arc || e.kind == EdgeKind::Circle;
}

// Accepts only clamped splines with positive weights. Five poles of degree 3 need 5 + 3 + 1 = 9
// knots, such as 0, 0, 0, 0, 0.5, 1, 1, 1, 1. The degree limit matches the 26 rows of the work
// array in splinePoint.
bool validSpline(const Edge& e)
{
    const int p = e.degree;
    if (p < 1 || p > 25)
        return false;
    const std::size_t n = e.poles.size();
    if (n < std::size_t(p) + 1 || e.knots.size() != n + p + 1 || e.weights.size() != n)
        return false;
    for (const Point3& q : e.poles)
        if (!isFinite(q))
            return false;
    for (double w : e.weights)
        if (!std::isfinite(w) || !(w > 0.0))
            return false;
    for (double k : e.knots)
        if (!std::isfinite(k))
            return false;
    for (std::size_t i = 1; i < e.knots.size(); ++i)
        if (e.knots[i] < e.knots[i - 1])
            return false;
    if (e.first < e.knots[p] || e.last > e.knots[n])
        return false;
    for (int i = 0; i <= p; ++i)
        if (e.knots[i] != e.knots[p] || e.knots[n + i] != e.knots[n])
            return false;
    const double lo = e.knots.front();
    const double hi = e.knots.back();
    std::size_t run = 1;
    // Runs one past the end so that the last group of equal knots is checked too. An inner knot
    // may repeat p times, an end knot p + 1 times.
    for (std::size_t i = 1; i <= e.knots.size(); ++i) {
        if (i < e.knots.size() && e.knots[i] == e.knots[i - 1]) {
            ++run;
            continue;
        }
        const double value = e.knots[i - 1];
        const std::size_t allowed = (value == lo || value == hi) ? p + 1 : p;
        if (run > allowed)
            return false;
        run = 1;
    }
    return true;
}

}  // namespace

Point3 Edge::valueAt(double t) const
{
    if (t < 0.0)
        t = 0.0;
    if (t > 1.0)
        t = 1.0;
    if (kind == EdgeKind::Line)
        return {(1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y, (1.0 - t) * a.z + t * b.z};
    // A full circle ends on exactly the point it starts from, with no rounding gap between the
    // cosine of first and that of last.
    const double s = (kind == EdgeKind::Circle && t == 1.0) ? first : first + (last - first) * t;
    if (isCircular(*this))
        return circlePoint(*this, s);
    return splinePoint(*this, s);
}

Point3 splinePoint(const Edge& edge, double s)
{
    const int p = edge.degree;
    const std::size_t n = edge.poles.size();
    // Evaluation relies on a valid edge; inconsistent lists give a NaN point instead of reading
    // outside them.
    if (p < 1 || p > 25 || n < std::size_t(p) + 1 || edge.knots.size() != n + p + 1 ||
        edge.weights.size() != n) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan};
    }
    const std::vector<double>& U = edge.knots;
    std::size_t k;
    // Finds the span k with U[k] <= s < U[k + 1], kept within p..n - 1 so that poles k - p to k
    // exist. For degree 2 and knots 0, 0, 0, 0.5, 1, 1, 1, s = 0.5 gives k = 3; s = 1 has no span
    // to its right and uses the last one, also 3.
    if (s < U[n]) {
        const auto it = std::upper_bound(U.begin(), U.end(), s);
        const std::ptrdiff_t idx = (it - U.begin()) - 1;
        k = idx > std::ptrdiff_t(n) - 1 ? n - 1 : (idx < p ? std::size_t(p) : std::size_t(idx));
    } else {
        k = n - 1;
    }
    std::array<std::array<double, 4>, 26> Q;
    for (int j = 0; j <= p; ++j) {
        const std::size_t i = j + k - p;
        const double w = edge.weights[i];
        const Point3& P = edge.poles[i];
        // Poles are blended in homogeneous form, multiplied by their weights, and divided by the
        // blended weight at the end.
        Q[j] = {w * P.x, w * P.y, w * P.z, w};
    }
    for (int r = 1; r <= p; ++r) {
        // j runs downwards because Q[j - 1] must still hold the previous level when Q[j] is
        // overwritten.
        for (int j = p; j >= r; --j) {
            const std::size_t i = j + k - p;
            const double den = U[i + p - r + 1] - U[i];
            const double alpha = den > 0.0 ? (s - U[i]) / den : 0.0;
            for (int c = 0; c < 4; ++c)
                Q[j][c] = (1.0 - alpha) * Q[j - 1][c] + alpha * Q[j][c];
        }
    }
    return {Q[p][0] / Q[p][3], Q[p][1] / Q[p][3], Q[p][2] / Q[p][3]};
}

// The derivative is taken with respect to t, not the angle or knot value, hence the factor delta
// for circular edges.
Point3 edgeDerivative(const Edge& edge, double t)
{
    if (edge.kind == EdgeKind::Line)
        return edge.b - edge.a;
    if (isCircular(edge)) {
        const double delta = edge.last - edge.first;
        const double s = edge.first + delta * t;
        const double c = std::cos(s);
        const double sn = std::sin(s);
        const double f = delta * edge.radius;
        return {f * (-sn * edge.axis_x.x + c * edge.axis_y.x),
                f * (-sn * edge.axis_x.y + c * edge.axis_y.y),
                f * (-sn * edge.axis_x.z + c * edge.axis_y.z)};
    }
    const double h = 1e-5;
    // The four-sample formula reaches 2 h to either side, and valueAt clamps t, so it is used only
    // where those samples stay inside 0..1; the factor is 1 / (12 h). Nearer the ends a plain
    // difference over the clamped span is taken, one-sided at t = 0 and t = 1.
    if (t >= 2e-5 && t <= 0.99998) {
        const Point3 d = 8.0 * (edge.valueAt(t + h) - edge.valueAt(t - h)) -
                         (edge.valueAt(t + 2 * h) - edge.valueAt(t - 2 * h));
        return d * 8333.333333333332;
    }
    const double t1 = std::max(t - 1e-5, 0.0);
    const double t2 = std::min(t + 1e-5, 1.0);
    return (edge.valueAt(t2) - edge.valueAt(t1)) / (t2 - t1);
}

bool isValid(const Edge& edge)
{
    if (!std::isfinite(edge.first) || !std::isfinite(edge.last) || !(edge.first < edge.last))
        return false;
    switch (edge.kind) {
    case EdgeKind::Line:
        return isFinite(edge.a) && isFinite(edge.b) && distance(edge.a, edge.b) > 1e-12;
    case EdgeKind::Arc:
    case EdgeKind::Circle: {
        if (!isFinite(edge.center) || !isFinite(edge.axis_x) || !isFinite(edge.axis_y))
            return false;
        if (!std::isfinite(edge.radius) || !(edge.radius > 0.0))
            return false;
        // Written as negated comparisons so that NaN fails as well.
        if (!(std::abs(magnitude(edge.axis_x) - 1.0) < 1e-8) ||
            !(std::abs(magnitude(edge.axis_y) - 1.0) < 1e-8) ||
            !(std::abs(dot(edge.axis_x, edge.axis_y)) < 1e-8))
            return false;
        const double sweep = edge.last - edge.first;
        if (!(sweep <= 6.283185317179586))
            return false;
        if (edge.kind == EdgeKind::Circle && !(std::abs(sweep - kTwoPi) < 1e-8))
            return false;
        return true;
    }
    case EdgeKind::BSpline: return validSpline(edge);
    default: return false;
    }
}

// t is written even when the result is false, and on success it may lie outside 0..1 by the slack.
// The slack is the tolerance in units of the parameter: 0.01 on a line of length 10 allows 0.001.
bool edgeParameter(const Edge& edge, const Point3& point, double& t, double tolerance)
{
    if (edge.kind == EdgeKind::Line) {
        const Point3 d = edge.b - edge.a;
        t = dot(point - edge.a, d) / dot(d, d);
        const double slack = tolerance / std::max(magnitude(d), 1e-20);
        if (!(t >= -slack && t <= 1.0 + slack))
            return false;
        return distance(edge.valueAt(t), point) <= tolerance;
    }
    if (isCircular(edge)) {
        const Point3 v = point - edge.center;
        if (std::abs(magnitude(v) - edge.radius) > tolerance)
            return false;
        const double theta = std::atan2(dot(v, edge.axis_y), dot(v, edge.axis_x));
        const double slack = tolerance / std::max(edge.radius, 1e-20);
        // atan2 returns an angle within one turn around 0, while the edge may lie in another turn.
        // On an arc from 1.5 pi to 2.5 pi, a point at angle 0 matches with k = 1 and gives t =
        // 0.5.
        for (int k = -4; k <= 4; ++k) {
            const double u = theta + kTwoPi * k;
            if (u >= edge.first - slack && u <= edge.last + slack) {
                t = (u - edge.first) / (edge.last - edge.first);
                return true;
            }
        }
        return false;
    }
    // The nearest of 33 samples is the starting point, which keeps the iteration below from
    // settling on a more distant part of the curve. Each step then moves u by the offset projected
    // on the tangent, and stops where the tangent vanishes.
    double best = 0.0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= 32; ++i) {
        const double ti = i / 32.0;
        const double d = distance(edge.valueAt(ti), point);
        if (d < bestDistance) {
            bestDistance = d;
            best = ti;
        }
    }
    double u = best;
    for (int step = 0; step < 20; ++step) {
        const Point3 P = edge.valueAt(u);
        const Point3 D = edgeDerivative(edge, u);
        const double dd = dot(D, D);
        if (dd < 1e-30)
            break;
        u -= dot(P - point, D) / dd;
        u = std::clamp(u, 0.0, 1.0);
    }
    t = u;
    return distance(edge.valueAt(u), point) <= tolerance;
}

bool curveParameter(const Edge& edge, Point3 point, double& t, double tolerance)
{
    return edgeParameter(edge, point, t, tolerance);
}

// Compares stored values exactly, without tolerance, so the same shape described differently
// counts as another edge, and an edge holding NaN in a compared field does not equal itself.
bool sameEdge(const Edge& e1, const Edge& e2)
{
    if (e1.kind != e2.kind || !(e1.radius == e2.radius) || !(e1.first == e2.first) ||
        !(e1.last == e2.last) || e1.degree != e2.degree || e1.reversed != e2.reversed)
        return false;
    const auto samePoint = [](Point3 p, Point3 q) {
        return distance(p, q) == 0.0;
    };
    if (!samePoint(e1.a, e2.a) || !samePoint(e1.b, e2.b) || !samePoint(e1.center, e2.center) ||
        !samePoint(e1.axis_x, e2.axis_x) || !samePoint(e1.axis_y, e2.axis_y))
        return false;
    if (e1.knots.size() != e2.knots.size() || e1.weights.size() != e2.weights.size() ||
        e1.poles.size() != e2.poles.size())
        return false;
    for (std::size_t i = 0; i < e1.knots.size(); ++i)
        if (!(e1.knots[i] == e2.knots[i]))
            return false;
    for (std::size_t i = 0; i < e1.weights.size(); ++i)
        if (!(e1.weights[i] == e2.weights[i]))
            return false;
    for (std::size_t i = 0; i < e1.poles.size(); ++i)
        if (!samePoint(e1.poles[i], e2.poles[i]))
            return false;
    return true;
}

// Demands a longer line than isValid does, 1e-6 against 1e-12, and leaves out untouched on
// failure.
bool lineEdge(Point3 a, Point3 b, Edge& out)
{
    if (!isFinite(a) || !isFinite(b) || !(distance(a, b) > 1e-6))
        return false;
    Edge e;
    e.a = a;
    e.b = b;
    out = std::move(e);
    return true;
}

}  // namespace vrix::geometry
