/*
 * Finds where two edges meet and which parameter of an edge is nearest to a point. Pairs of lines,
 * arcs and circles are solved in closed form; other pairs are cut into chords, and chord pairs
 * that come close start a Newton search. Most candidate points pass through the nearest-parameter
 * search, which confirms that they lie on both edges. Results are appended to the caller's list as
 * parameters of the first edge, so the order of the two edges matters throughout.
 */
#include "geometry/ops/sketchcurves.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double squaredDistance(Point3 p, Point3 q)
{
    const Point3 d = subtract(p, q);
    return dot(d, d);
}

double pointDistance(Point3 p, Point3 q)
{
    return magnitude(subtract(p, q));
}

bool isCircular(const Edge& e)
{
    return e.kind == EdgeKind::Arc || e.kind == EdgeKind::Circle;
}

using SampleList = std::vector<std::pair<double, Point3>>;

// Appends only the end of a piece, so the caller must have stored the start. The left half is
// refined before the right, which keeps the list in parameter order. At the depth or size limit a
// piece is still appended, only unsplit, so the polyline has no gaps.
void refine(const Edge& edge, double t0, double t1, Point3 p0, Point3 p1, int depth,
            double tolerance, SampleList& out)
{
    double deviation = 0.0;
    // Three probes are used because an S-shaped piece can cross its chord at the middle and look
    // straight there.
    for (double e : {0.25, 0.5, 0.75}) {
        const Point3 chord = add(scale(p0, 1.0 - e), scale(p1, e));
        deviation = std::max(deviation, pointDistance(edge.valueAt(t0 + e * (t1 - t0)), chord));
    }
    if (deviation > tolerance && depth < 16 && out.size() < 8192) {
        const double m = 0.5 * (t0 + t1);
        const Point3 pm = edge.valueAt(m);
        refine(edge, t0, m, p0, pm, depth + 1, tolerance, out);
        refine(edge, m, t1, pm, p1, depth + 1, tolerance, out);
        return;
    }
    out.emplace_back(t1, p1);
}

// Line against a circle through the arc or circle `round`; line is a or b of the pair.
void lineCircleCrossings(const Edge& a, const Edge& b, const Edge& line, const Edge& round,
                         std::vector<double>& parameters)
{
    const Point3 v = subtract(line.b, line.a);
    const Point3 F = subtract(line.a, round.center);
    const double r = round.radius;
    // Puts the line's point into the circle equation: w t^2 + 2 h t + (F.F - r^2) = 0, with the
    // constant multiplied by w in D. For a line from (-2, 0) to (2, 0) and a unit circle at the
    // origin, w = 16, h = -8, D = 48 and disc = 16, so t is 0.25 and 0.75.
    const double w = dot(v, v);
    const double h = dot(v, F);
    const double D = (dot(F, F) - r * r) * w;
    double disc = h * h - D;
    // Rounding can make a tangent line's disc slightly negative. Within this band it becomes zero,
    // and the touching point is then offered twice.
    if (disc < -1e-13 * std::max({h * h, std::abs(D), r * r * w, 1e-30}))
        return;
    disc = std::max(disc, 0.0);
    const double slack = 1e-7 / std::sqrt(w);
    for (double t : {(-h - std::sqrt(disc)) / w, (std::sqrt(disc) - h) / w})
        if (t >= -slack && t <= 1.0 + slack)
            addCommonPoint(a, b, add(line.a, scale(v, t)), parameters);
}

bool lineLineCrossing(const Edge& A, const Edge& B, Point3 n, std::vector<double>& parameters)
{
    const Point3 v = subtract(A.b, A.a);
    const Point3 w = subtract(B.b, B.a);
    const Point3 C = subtract(B.a, A.a);
    const double D = dot(cross(v, w), n);
    const double lv = magnitude(v), lw = magnitude(w);
    // Parallel lines have no single crossing. They are either apart by more than 1e-7 or lie on
    // one line, where the shared stretch is measured in A's parameter: if A runs from 0 to 10 and
    // B from 6 to 14, shared is 0.4, a length of 4, and the result is false.
    if (std::abs(D) < lv * lw * 1e-12) {
        if (magnitude(cross(C, v)) > 1e-7 * lv)
            return true;
        const double s1 = dot(C, v) / (lv * lv);
        const double s2 = dot(subtract(B.b, A.a), v) / (lv * lv);
        const double shared = std::min(std::max(s1, s2), 1.0) - std::max(std::min(s1, s2), 0.0);
        return !(lv * shared > 1e-7);
    }
    const double tA = dot(cross(C, w), n) / D;
    const double tB = dot(cross(C, v), n) / D;
    if (tA >= -1e-7 / lv && tA <= 1.0 + 1e-7 / lv && tB >= -1e-7 / lw && tB <= 1.0 + 1e-7 / lw)
        parameters.push_back(std::clamp(tA, 0.0, 1.0));
    return true;
}

bool circleCircleCrossings(const Edge& A, const Edge& B, Point3 n, std::vector<double>& parameters)
{
    const Point3 F = subtract(B.center, A.center);
    const double d = magnitude(F);
    const double rA = A.radius, rB = B.radius;
    // Leaves before the divisions by d below, which need separate centres.
    if (d <= 1e-7)
        return std::abs(rA - rB) > 1e-7;
    if (d > rA + rB + 1e-7 || d < std::abs(rA - rB) - 1e-7)
        return true;
    // x is the distance from A's centre, towards B's, to the line through both crossings, and q is
    // half their separation. Radii 3 and 4 with d = 5 give x = 1.8 and q = 2.4.
    const double x = (rA * rA - rB * rB + d * d) / (2.0 * d);
    const double q = std::sqrt(std::max(rA * rA - x * x, 0.0));
    const Point3 u = scale(F, 1.0 / d);
    const Point3 base = add(A.center, scale(u, x));
    const Point3 side = cross(n, u);
    addCommonPoint(A, B, subtract(base, scale(side, q)), parameters);
    addCommonPoint(A, B, add(base, scale(side, q)), parameters);
    return true;
}

// One edge lies on the other, or both are the same curve run either way.
bool curvesCoincide(const Edge& A, const Edge& B)
{
    bool same = true, reversed = true;
    for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        same = same && pointDistance(A.valueAt(v), B.valueAt(v)) <= 1e-7;
        reversed = reversed && pointDistance(A.valueAt(v), B.valueAt(1.0 - v)) <= 1e-7;
    }
    if (same || reversed)
        return true;
    // The first test needs matching parameters. This one projects points of each edge on the
    // other, so it also finds an edge that covers just part of the other.
    bool aOnB = true, bOnA = true;
    for (double v : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}) {
        const Point3 pa = A.valueAt(v), pb = B.valueAt(v);
        aOnB = aOnB && pointDistance(pa, B.valueAt(closestEdgeParameter(B, pa))) <= 1e-7;
        bOnA = bOnA && pointDistance(pb, A.valueAt(closestEdgeParameter(A, pb))) <= 1e-7;
    }
    return aOnB || bOnA;
}

bool chordBoxesOverlap(Point3 a0, Point3 a1, Point3 b0, Point3 b1, double margin)
{
    const double ax[3][2] = {{std::min(a0.x, a1.x), std::max(a0.x, a1.x)},
                             {std::min(a0.y, a1.y), std::max(a0.y, a1.y)},
                             {std::min(a0.z, a1.z), std::max(a0.z, a1.z)}};
    const double bx[3][2] = {{std::min(b0.x, b1.x), std::max(b0.x, b1.x)},
                             {std::min(b0.y, b1.y), std::max(b0.y, b1.y)},
                             {std::min(b0.z, b1.z), std::max(b0.z, b1.z)}};
    for (int k = 0; k < 3; ++k)
        if (ax[k][0] > bx[k][1] + margin || bx[k][0] > ax[k][1] + margin)
            return false;
    return true;
}

// Newton refinement of a crossing from the middles of two chords' parameter ranges.
std::pair<double, double> refineCrossing(const Edge& A, const Edge& B, double sLo, double sHi,
                                         double tLo, double tHi)
{
    // Minimises the gap between A(s) and B(t) by damped Newton steps. The pair is returned whether
    // or not the gap closed, so the caller has to measure it.
    double s = 0.5 * (sLo + sHi), t = 0.5 * (tLo + tHi);
    for (int step = 0; step < 90; ++step) {
        const Point3 r = subtract(A.valueAt(s), B.valueAt(t));
        if (magnitude(r) < 1e-12)
            break;
        const Point3 a = edgeDerivative(A, s);
        const Point3 b = scale(edgeDerivative(B, t), -1.0);
        const double aa = dot(a, a), bb = dot(b, b), ab = dot(a, b);
        // The small lambda keeps K positive when the two tangents are parallel, as they are where
        // curves touch.
        const double lambda = 1e-14 * std::max({aa, bb, 1e-20});
        const double K = (bb + lambda) * (aa + lambda) - ab * ab;
        if (!(K > 0))
            break;
        const double ar = dot(a, r), br = dot(b, r);
        // Clamping holds the search inside its own pair of chords, so it cannot run off to another
        // crossing.
        const double ns = std::clamp(s + (ab * br - (bb + lambda) * ar) / K, sLo, sHi);
        const double nt = std::clamp(t + (ab * ar - (aa + lambda) * br) / K, tLo, tHi);
        if (std::abs(ns - s) + std::abs(nt - t) < 1e-14)
            break;
        s = ns;
        t = nt;
    }
    return {s, t};
}

bool generalCrossings(const Edge& A, const Edge& B, std::vector<double>& parameters)
{
    if (curvesCoincide(A, B))
        return false;
    const SampleList sa = detail::samples(A);
    const SampleList sb = detail::samples(B);
    for (std::size_t i = 1; i < sa.size(); ++i) {
        const Point3 a0 = sa[i - 1].second, a1 = sa[i].second;
        const double la = pointDistance(a0, a1);
        for (std::size_t j = 1; j < sb.size(); ++j) {
            const Point3 b0 = sb[j - 1].second, b1 = sb[j].second;
            // The curves bulge away from their chords, so the boxes are widened by 2% of the
            // longer chord. Neighbouring pairs may then find the same crossing and list it twice.
            const double margin = 0.02 * std::max({la, pointDistance(b0, b1), 1e-7}) + 2e-7;
            if (!chordBoxesOverlap(a0, a1, b0, b1, margin))
                continue;
            const auto [s, t] =
                refineCrossing(A, B, sa[i - 1].first, sa[i].first, sb[j - 1].first, sb[j].first);
            if (pointDistance(A.valueAt(s), B.valueAt(t)) <= 2.5e-8) {
                parameters.push_back(s);
                if (parameters.size() > 1024)
                    return false;
            }
        }
    }
    return true;
}

}  // namespace

namespace detail {

std::vector<std::pair<double, Point3>> samples(const Edge& edge)
{
    const std::vector<Point3> coarse = edge.sample(0.001);
    double extent = 0.0;
    for (const Point3& p : coarse)
        extent = std::max(extent, pointDistance(coarse.front(), p));
    const double tolerance = std::max(1e-4 * extent, 1e-7);

    SampleList out;
    out.emplace_back(0.0, edge.valueAt(0.0));
    std::vector<double> breaks{0.0, 1.0};
    if (edge.kind == EdgeKind::BSpline)
        for (double k : edge.knots) {
            // Maps a knot to the normalised range: with first = 2 and last = 6, knot 3 becomes
            // 0.25. Repeated knots collapse in the unique call, so no empty piece is refined.
            const double t = (k - edge.first) / (edge.last - edge.first);
            if (t > 0.0 && t < 1.0)
                breaks.push_back(t);
        }
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    for (std::size_t i = 1; i < breaks.size(); ++i)
        refine(edge, breaks[i - 1], breaks[i], edge.valueAt(breaks[i - 1]), edge.valueAt(breaks[i]),
               0, tolerance, out);
    return out;
}

}  // namespace detail

double closestEdgeParameter(const Edge& edge, Point3 point)
{
    if (edge.kind == EdgeKind::Line) {
        const Point3 d = subtract(edge.b, edge.a);
        const double length2 = dot(d, d);
        if (!(length2 > 0))
            return 0.0;
        return std::clamp(dot(subtract(point, edge.a), d) / length2, 0.0, 1.0);
    }
    if (isCircular(edge)) {
        const Point3 v = subtract(point, edge.center);
        const double theta = std::atan2(dot(v, edge.axis_y), dot(v, edge.axis_x));
        // atan2 knows the angle only up to whole turns, so k0 picks the turn near first and the
        // loop tries its neighbours. For an arc from 1.5 pi to 2.5 pi and a point at angle 0, k0
        // is 1 and i = 0 gives t = 0.5. Clamping turns angles outside the arc into its ends.
        const double k0 = std::round((edge.first - theta) / kTwoPi);
        double best = 0.0;
        double bestDistance = squaredDistance(edge.valueAt(0.0), point);
        for (int i = -1; i <= 2; ++i) {
            const double t = std::clamp(
                ((i + k0) * kTwoPi + theta - edge.first) / (edge.last - edge.first), 0.0, 1.0);
            const double d = squaredDistance(edge.valueAt(t), point);
            if (d < bestDistance) {
                best = t;
                bestDistance = d;
            }
        }
        return best;
    }
    const SampleList s = detail::samples(edge);
    const std::size_t n = s.size();
    std::size_t c = 1;
    double bestDistance = HUGE_VAL;
    for (std::size_t i = 1; i < n; ++i) {
        const Point3 d = subtract(s[i].second, s[i - 1].second);
        const double length2 = dot(d, d);
        const double f =
            length2 > 0 ? std::clamp(dot(subtract(point, s[i - 1].second), d) / length2, 0.0, 1.0)
                        : 0.0;
        const double distance2 = squaredDistance(add(s[i - 1].second, scale(d, f)), point);
        if (distance2 < bestDistance) {
            bestDistance = distance2;
            c = i;
        }
    }
    // The nearest chord need not hold the nearest curve point, so the bracket reaches one vertex
    // further on both sides.
    double lo = s[c >= 2 ? c - 2 : 0].first;
    double hi = s[std::min(c + 1, n - 1)].first;
    // Ternary search, which relies on the distance having one minimum in the bracket. Sixty rounds
    // shrink it by a factor of about 3e-11.
    for (int i = 0; i < 60; ++i) {
        const double g = (hi - lo) / 3.0;
        if (squaredDistance(edge.valueAt(hi - g), point) >
            squaredDistance(edge.valueAt(lo + g), point))
            hi -= g;
        else
            lo += g;
    }
    return 0.5 * (lo + hi);
}

void addCommonPoint(const Edge& a, const Edge& b, Point3 p, std::vector<double>& parameters)
{
    const double ta = closestEdgeParameter(a, p);
    const double tb = closestEdgeParameter(b, p);
    if (pointDistance(a.valueAt(ta), p) <= 2e-7 && pointDistance(b.valueAt(tb), p) <= 2e-7)
        parameters.push_back(ta);
}

// The sign of n does not matter: it cancels between two lines and merely swaps the two points of
// two circles. For a round a and a line b the roles are exchanged, but a and b keep their places,
// so the parameters stay those of a.
bool edgeIntersections(const Edge& a, const Edge& b, Point3 n, std::vector<double>& parameters)
{
    const bool lineA = a.kind == EdgeKind::Line, lineB = b.kind == EdgeKind::Line;
    if (lineA && lineB)
        return lineLineCrossing(a, b, n, parameters);
    if (lineA && isCircular(b)) {
        lineCircleCrossings(a, b, a, b, parameters);
        return true;
    }
    if (isCircular(a) && lineB) {
        lineCircleCrossings(a, b, b, a, parameters);
        return true;
    }
    if (isCircular(a) && isCircular(b))
        return circleCircleCrossings(a, b, n, parameters);
    return generalCrossings(a, b, parameters);
}

}  // namespace vrix::geometry
