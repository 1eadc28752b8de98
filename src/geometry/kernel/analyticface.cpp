/*
 * Maps between a face's (u, v) parameters and world space, and carries its trim curves over to the
 * body. Curved kinds are evaluated as surfaces of revolution: a radius and a height at v, swung
 * around axis_z by u. Projection inverts this in the face's local frame, and its result is the
 * kind of point the trim test takes. Edge conversion uses exact lines, arcs and circles where the
 * parameter curve allows it, and otherwise fits a cubic to the evaluated positions and
 * derivatives.
 */
#include "geometry/kernel/analyticface.h"

#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

using namespace detail;

namespace {

// Radius and height of a curved face's parallel at v.
void parallelAt(const AnalyticFace& f, double v, double& rho, double& h)
{
    switch (f.kind) {
    case AnalyticFaceKind::Cone:
        rho = f.radius + f.slope * v;
        h = v;
        return;
    case AnalyticFaceKind::Sphere:
        rho = f.radius * std::cos(v);
        h = f.radius * std::sin(v);
        return;
    default:
        rho = f.radius;
        h = v;
        return;
    }
}

Point3 radial(const AnalyticFace& f, double u)
{
    return std::cos(u) * f.axis_x + std::sin(u) * f.axis_y;
}

}  // namespace

Point3 AnalyticFace::valueAt(double u, double v) const
{
    if (kind == AnalyticFaceKind::Plane)
        return origin + u * axis_x + v * axis_y;
    double rho, h;
    parallelAt(*this, v, rho, h);
    return origin + rho * radial(*this, u) + h * axis_z;
}

AnalyticFace::Partials AnalyticFace::partials(double u, double v) const
{
    if (kind == AnalyticFaceKind::Plane)
        return {axis_x, axis_y};
    double rho, h;
    parallelAt(*this, v, rho, h);
    // Scales with rho, so it vanishes at a cone's apex or a sphere's pole, where su x sv gives no
    // normal.
    const Point3 su = rho * (-std::sin(u) * axis_x + std::cos(u) * axis_y);
    Point3 sv;
    switch (kind) {
    case AnalyticFaceKind::Cone: sv = axis_z + slope * radial(*this, u); break;
    case AnalyticFaceKind::Sphere:
        sv = radius * std::cos(v) * axis_z - radius * std::sin(v) * radial(*this, u);
        break;
    default: sv = axis_z; break;
    }
    return {su, sv};
}

Point3 AnalyticFace::project(Point3 point, double referenceU) const
{
    // The dot products recover local coordinates only while the three axes are unit length and
    // mutually perpendicular.
    const Point3 d = point - origin;
    const double x = dot(d, axis_x);
    const double y = dot(d, axis_y);
    const double z = dot(d, axis_z);
    if (kind == AnalyticFaceKind::Plane)
        return {x, y, 0.0};
    const double theta = std::atan2(y, x);
    // Whole turns that bring the angle nearest the reference, so points followed across the atan2
    // seam stay continuous: theta -3.0 with reference 3.2 gives k = 1 and u of about 3.283.
    const double k = std::round((referenceU - theta) / kTwoPi);
    const double u = theta + kTwoPi * k;
    const double v = kind == AnalyticFaceKind::Sphere ? std::atan2(z, std::hypot(x, y)) : z;
    return {u, v, 0.0};
}

bool AnalyticFace::contains(Point3 p) const
{
    return surfaceContains(trim, p);
}

bool AnalyticFace::worldEdge(const BoundaryEdge& boundary, Edge& out) const
{
    const Edge& c = boundary.curve;
    if (kind == AnalyticFaceKind::Plane) {
        // The map from the trim plane onto the face is rigid.
        out = mappedEdge(
            c, [this](Point3 p) { return valueAt(p.x, p.y); },
            [this](Point3 d) { return d.x * axis_x + d.y * axis_y + d.z * axis_z; });
        return true;
    }
    // Constant u is a straight generator on a cylinder or cone, but a meridian arc on a sphere.
    if (c.kind == EdgeKind::Line && std::abs(c.a.x - c.b.x) <= 1e-10) {
        const double u = c.a.x;
        if (kind != AnalyticFaceKind::Sphere) {
            Edge e;
            e.a = valueAt(c.a.x, c.a.y);
            e.b = valueAt(c.b.x, c.b.y);
            out = std::move(e);
            return true;
        }
        out.kind = EdgeKind::Arc;
        out.center = origin;
        out.axis_x = radial(*this, u);
        out.axis_y = axis_z;
        out.radius = radius;
        out.first = std::min(c.a.y, c.b.y);
        out.last = std::max(c.a.y, c.b.y);
        // The arc's range must ascend, so direction lives in this flag: latitudes 0.5 to -0.2 give
        // first -0.2, last 0.5, reversed true.
        out.reversed = c.a.y > c.b.y;
        return true;
    }
    if (c.kind == EdgeKind::Line && std::abs(c.a.y - c.b.y) <= 1e-10) {
        double rho, h;
        parallelAt(*this, c.a.y, rho, h);
        Edge e;
        // Constant v follows a parallel; a span of at least a full turn closes it into a circle.
        e.kind = std::abs(c.a.x - c.b.x) >= 6.283185307079586 ? EdgeKind::Circle : EdgeKind::Arc;
        e.center = origin + h * axis_z;
        // Past a cone's apex rho turns negative, so the radius is held at zero.
        e.radius = std::max(rho, 0.0);
        e.axis_x = axis_x;
        e.axis_y = axis_y;
        e.first = std::min(c.a.x, c.b.x);
        e.last = std::max(c.a.x, c.b.x);
        e.reversed = c.a.x > c.b.x;
        out = std::move(e);
        return true;
    }
    const auto position = [this, &c](double t) {
        const Point3 q = c.valueAt(t);
        return valueAt(q.x, q.y);
    };
    // Chain rule: the parameter curve's velocity weighted by the surface partials gives the world
    // tangent for the fit.
    const auto derivative = [this, &c](double t) {
        const Point3 q = c.valueAt(t);
        const Point3 dq = edgeDerivative(c, t);
        const Partials p = partials(q.x, q.y);
        return dq.x * p.su + dq.y * p.sv;
    };
    out = fitCubicCurve(position, derivative, 1e-9);
    return true;
}

Point3 AnalyticFace::normalAt(Point3 point) const
{
    const Point3 d = point - origin;
    const double lx = dot(d, axis_x);
    const double ly = dot(d, axis_y);
    const double lz = dot(d, axis_z);
    switch (kind) {
    case AnalyticFaceKind::Plane: return axis_z;
    case AnalyticFaceKind::Sphere: return 2.0 * (lx * axis_x + ly * axis_y + lz * axis_z);
    case AnalyticFaceKind::Cone:
        // Gradient of x² + y² - (radius + slope·z)². With radius 1 and slope 1, the point (1, 0,
        // 0) gives (2, 0, -2), perpendicular to the generator (1, 0, 1); at the apex it is zero.
        return 2.0 * lx * axis_x + 2.0 * ly * axis_y - 2.0 * slope * (radius + slope * lz) * axis_z;
    default: return 2.0 * lx * axis_x + 2.0 * ly * axis_y;
    }
}

}  // namespace vrix::geometry
