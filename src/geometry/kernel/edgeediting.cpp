/*
 * Makes changed copies of an edge: a trimmed piece, a moved or rotated one, or one reshaped to
 * meet new end points or pass through a new point. The free functions rewrite fields without
 * checking the result. The two Edge members instead validate their input, build a candidate,
 * evaluate it against the request and assign out last, so a refusal leaves out as it was. Spline
 * reshaping relies on a curve point being linear in the poles while knots and weights stay fixed.
 */
#include "geometry/kernel/edge.h"

#include "geometry/kernel/rotation.h"
#include "geometry/kernel/vecops.h"

#include <cmath>
#include <vector>

namespace vrix::geometry {

using namespace detail;

namespace {

// Value of the rational basis function of pole i at the knot-space parameter s.
double basisValue(const Edge& edge, std::size_t i, double s)
{
    // With pole i at x = 1 and the others at the origin, the evaluated x is that pole's share of
    // the curve point. The weights are kept, so the share is the rational one. Each call copies
    // the whole edge.
    Edge unit = edge;
    for (Point3& p : unit.poles)
        p = {};
    unit.poles[i] = {1.0, 0.0, 0.0};
    return splinePoint(unit, s).x;
}

std::vector<double> basisValues(const Edge& edge, double s)
{
    std::vector<double> values(edge.poles.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = basisValue(edge, i, s);
    return values;
}

bool endsWithin(const Edge& e, Point3 start, Point3 end)
{
    return distance(e.valueAt(0.0), start) <= 1e-7 && distance(e.valueAt(1.0), end) <= 1e-7;
}

}  // namespace

Edge trimEdge(const Edge& edge, double t0, double t1)
{
    Edge e = edge;
    if (e.kind == EdgeKind::Line) {
        e.a = edge.valueAt(t0);
        e.b = edge.valueAt(t1);
        return e;
    }
    // Only the parameter range narrows; poles, knots, centre and axes stay whole. With first = 0,
    // last = 4, t0 = 0.25 and t1 = 0.5 the piece runs from 1 to 2.
    const double span = edge.last - edge.first;
    e.first = edge.first + span * t0;
    e.last = edge.first + span * t1;
    // The margin keeps a full-range trim a circle despite rounding; a shorter piece must become an
    // arc, since withEndpoints refuses circles.
    if (e.kind == EdgeKind::Circle && t1 - t0 < 0.999999999999)
        e.kind = EdgeKind::Arc;
    return e;
}

Edge transformEdge(const Edge& edge, double x, double y, double z, bool rotate)
{
    Edge e = edge;
    if (!rotate) {
        const Point3 d{x, y, z};
        if (e.kind == EdgeKind::Line) {
            e.a = e.a + d;
            e.b = e.b + d;
        } else if (e.kind == EdgeKind::BSpline) {
            for (Point3& p : e.poles)
                p = p + d;
        } else {
            e.center = e.center + d;
        }
        return e;
    }
    const XyzRotation r(x, y, z);
    if (e.kind == EdgeKind::Line) {
        e.a = r.apply(e.a);
        e.b = r.apply(e.b);
    } else if (e.kind == EdgeKind::BSpline) {
        for (Point3& p : e.poles)
            p = r.apply(p);
    } else {
        e.center = r.apply(e.center);
        e.axis_x = r.apply(e.axis_x);
        e.axis_y = r.apply(e.axis_y);
    }
    return e;
}

namespace detail {

Edge mappedEdge(const Edge& edge, const std::function<Point3(Point3)>& point,
                const std::function<Point3(Point3)>& direction)
{
    // Positions are mapped whatever the kind, unlike in transformEdge. Radius, angles and knots
    // are copied, so a scaling map would leave an arc with its old radius.
    Edge e = edge;
    e.a = point(edge.a);
    e.b = point(edge.b);
    e.center = point(edge.center);
    for (Point3& p : e.poles)
        p = point(p);
    e.axis_x = direction(edge.axis_x);
    e.axis_y = direction(edge.axis_y);
    return e;
}

}  // namespace detail

bool Edge::withEndpoints(Point3 start, Point3 end, Edge& out) const
{
    if (!isValid(*this) || !isFinite(start) || !isFinite(end) || kind == EdgeKind::Circle)
        return false;
    const Point3 S = valueAt(0.0);
    const Point3 E = valueAt(1.0);
    if (distance(S, E) <= 1e-7)
        return false;
    const Point3 dS = start - S;
    const Point3 dE = end - E;
    Edge candidate;
    // Equal shifts come first so that an arc can be translated out of its plane, which the arc
    // branch would refuse.
    if (distance(dS, dE) <= 1e-12) {
        candidate = transformEdge(*this, dS.x, dS.y, dS.z, false);
    } else if (kind == EdgeKind::Line) {
        candidate = *this;
        candidate.a = start;
        candidate.b = end;
    } else if (kind == EdgeKind::Arc) {
        const Point3 D = end - start;
        const double G = magnitude(D);
        const Point3 N = cross(axis_x, axis_y);
        const double sweep = last - first;
        if (G <= 1e-6 || sweep >= 6.283185297179586 || std::abs(dot(dS, N)) > 1e-7 ||
            std::abs(dot(dE, N)) > 1e-7)
            return false;
        candidate = *this;
        // The sweep is kept, so the centre lies on the chord's perpendicular bisector, G / (2
        // tan(sweep / 2)) from its midpoint. For start (1, 0), end (0, 1) and a quarter turn, the
        // midpoint (0.5, 0.5) moves by (-0.5, -0.5) to the origin. Beyond half a turn the tangent
        // is negative and the centre changes sides.
        candidate.center = (start + end) / 2 + (cross(N, D) / G) * (G / (2 * std::tan(sweep / 2)));
        candidate.radius = distance(start, candidate.center);
        const Point3 X = (start - candidate.center) / candidate.radius;
        // X points to the start, which must stay at angle first, so axis_x is X turned back by
        // that angle.
        candidate.axis_x = std::cos(first) * X + std::sin(first) * cross(X, N);
        candidate.axis_y = cross(N, candidate.axis_x);
    } else {
        const std::vector<double> A = basisValues(*this, first);
        const std::vector<double> B = basisValues(*this, last);
        double AA = 0, BB = 0, AB = 0;
        for (std::size_t i = 0; i < A.size(); ++i) {
            AA += A[i] * A[i];
            BB += B[i] * B[i];
            AB += A[i] * B[i];
        }
        const double det = AA * BB - AB * AB;
        if (AA * 1e-12 * BB >= det)
            return false;
        // Pole shifts A[i]·alpha + B[i]·beta must move the ends by dS and dE, which gives two
        // equations in alpha and beta. If each end depends on one pole alone, AA = BB = 1 and AB =
        // 0, so just those two poles move.
        const Point3 alpha = (BB * dS - AB * dE) / det;
        const Point3 beta = (AA * dE - AB * dS) / det;
        candidate = *this;
        for (std::size_t i = 0; i < A.size(); ++i)
            candidate.poles[i] = candidate.poles[i] + (A[i] * alpha + B[i] * beta);
    }
    if (!isValid(candidate))
        return false;
    if (candidate.kind == EdgeKind::Line && !(distance(start, end) > 1e-6))
        return false;
    if (!endsWithin(candidate, start, end))
        return false;
    out = std::move(candidate);
    return true;
}

bool Edge::withMovedPoint(double t, Point3 target, Edge& out) const
{
    if (kind != EdgeKind::BSpline || !isValid(*this) || !isFinite(target) || !std::isfinite(t) ||
        !(t > 0.0 && t < 1.0))
        return false;
    const Point3 start = valueAt(0.0);
    const Point3 end = valueAt(1.0);
    if (!(distance(start, end) > 1e-7))
        return false;
    const double s = first + t * (last - first);
    const std::vector<double> A = basisValues(*this, first);
    const std::vector<double> B = basisValues(*this, last);
    const std::vector<double> M = basisValues(*this, s);
    double AA = 0, BB = 0, AB = 0, AM = 0, BM = 0, MM = 0;
    for (std::size_t i = 0; i < A.size(); ++i) {
        AA += A[i] * A[i];
        BB += B[i] * B[i];
        AB += A[i] * B[i];
        AM += A[i] * M[i];
        BM += B[i] * M[i];
        MM += M[i] * M[i];
    }
    const double det = AA * BB - AB * AB;
    if (det <= BB * (AA * 1e-12))
        return false;
    const double p = (BB * AM - AB * BM) / det;
    const double q = (AA * BM - AB * AM) / det;
    std::vector<double> v(A.size());
    double F = 0;
    for (std::size_t i = 0; i < A.size(); ++i) {
        // Removing the parts along A and B makes v orthogonal to both, so shifts proportional to v
        // leave the ends in place. For M = (0.25, 0.5, 0.25) with end poles interpolated, v = (0,
        // 0.5, 0) and F = 0.25: the middle pole moves by 2·D and the curve point by D.
        v[i] = M[i] - (p * A[i] + q * B[i]);
        F += v[i] * v[i];
    }
    // F vanishes when the ends alone fix the point, as on a degree 1 spline with two poles.
    if (!std::isfinite(F) || F <= MM * 1e-12)
        return false;
    const Point3 D = target - valueAt(t);
    Edge candidate = *this;
    for (std::size_t i = 0; i < v.size(); ++i)
        candidate.poles[i] = candidate.poles[i] + D * v[i] / F;
    if (!isValid(candidate) || distance(candidate.valueAt(0.0), start) > 1e-7 ||
        distance(candidate.valueAt(1.0), end) > 1e-7 ||
        distance(candidate.valueAt(t), target) > 1e-7)
        return false;
    out = std::move(candidate);
    return true;
}

}  // namespace vrix::geometry
