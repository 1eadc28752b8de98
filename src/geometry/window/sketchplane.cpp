/*
 * Works out points, directions and planes for sketching from plain values; no function here keeps
 * state between calls. Two small component helpers let the snapping code treat x, y and z as
 * indices 0 to 2. The ray path runs from a near and a far point to a hit, then to plane
 * coordinates, optional grid rounding and back to a world point. The arc and ellipse functions
 * come in pairs, one that moves a point and one that only tests it, and both use the same
 * tolerance.
 */
#include "geometry/window/sketchplane.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrix::geoview {

using geometry::add;
using geometry::cross;
using geometry::dot;
using geometry::isFinite;
using geometry::magnitude;
using geometry::scale;
using geometry::subtract;

namespace {

double component(Point3 p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

void setComponent(Point3& p, int axis, double value)
{
    (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = value;
}

// The coordinate along `axis` that makes sum_i (p_i - o_i) n_i vanish.
double solvedComponent(Point3 p, Point3 o, Point3 n, int axis)
{
    // With normal (0, 1, 1), origin 0 and p = (0, 2, 0), solving axis 2 gives sum = 2 and z = 0 -
    // 2 / 1 = -2. The normal's component along the axis must not be zero; the axis from
    // dominantAxis has the largest one.
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        if (i != axis)
            sum += (component(p, i) - component(o, i)) * component(n, i);
    return component(o, axis) - sum / component(n, axis);
}

}  // namespace

Point3 SketchPlane::at(double a, double b) const
{
    return add(origin, add(scale(u, a), scale(v, b)));
}

bool SketchPlane::contains(Point3 p) const
{
    return std::abs(dot(subtract(p, origin), normal())) <= kOnPlaneTolerance;
}

SketchPlane presetPlane(int index)
{
    SketchPlane plane;
    // Index 1 has normal Y x Z = +X, but index 2 has X x Z = -Y, so the XZ plane faces negative Y.
    if (index == 1) {
        plane.u = {0.0, 1.0, 0.0};
        plane.v = {0.0, 0.0, 1.0};
    } else if (index == 2) {
        plane.u = {1.0, 0.0, 0.0};
        plane.v = {0.0, 0.0, 1.0};
    }
    return plane;
}

int dominantAxis(Point3 n)
{
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(component(n, i)) > std::abs(component(n, axis)))
            axis = i;
    return axis;
}

Point3 snapPointToPlane(Point3 p, const SketchPlane& plane, int axis)
{
    if (axis < 0 || axis > 2)
        return p;
    setComponent(p, axis, solvedComponent(p, plane.origin, plane.normal(), axis));
    return p;
}

Point3 snapVectorToPlane(Point3 v, Point3 n, int axis)
{
    if (axis < 0 || axis > 2)
        return v;
    // An origin of zero turns the plane equation into v . n = 0, which is the condition for a
    // direction rather than a point.
    setComponent(v, axis, solvedComponent(v, {}, n, axis));
    return v;
}

bool snapToGrid(double& a, double& b, double spacing)
{
    // Tested before either coordinate is written, so a false result leaves both as they were.
    if (!std::isfinite(spacing) || spacing <= 0.0)
        return false;
    // std::round takes halves away from zero.
    a = std::round(a / spacing) * spacing;
    b = std::round(b / spacing) * spacing;
    return true;
}

bool planePointOnRay(Point3 nearPoint, Point3 farPoint, const SketchPlane& plane, bool snap,
                     double gridSpacing, Point3& out)
{
    const Point3 n = plane.normal();
    const Point3 d = subtract(farPoint, nearPoint);
    const double dn = dot(d, n);
    // Measured against the ray's length, so the test does not depend on the near-far distance. It
    // also rejects a zero-length ray, where both sides are 0.
    if (!std::isfinite(dn) || std::abs(dn) <= magnitude(d) * 1e-12)
        return false;
    const double t = dot(subtract(plane.origin, nearPoint), n) / dn;
    if (!std::isfinite(t) || t < 0.0 || t > 1.0)
        return false;
    const Point3 hit = add(nearPoint, scale(d, t));
    // Going through plane coordinates lets the grid act along U and V, and rebuilding the point
    // with at() removes rounding drift off the plane.
    double a = dot(subtract(hit, plane.origin), plane.u);
    double b = dot(subtract(hit, plane.origin), plane.v);
    if (snap && !snapToGrid(a, b, gridSpacing))
        return false;
    const Point3 result = plane.at(a, b);
    if (!isFinite(result))
        return false;
    out = result;
    return true;
}

bool planeFromFacePolygons(const std::vector<std::vector<Point3>>& polygons,
                           Point3 cameraPosition, SketchPlane& out)
{
    Point3 n;
    Point3 p0;
    bool found = false;
    for (const auto& polygon : polygons) {
        if (polygon.size() <= 2)
            continue;
        // The fan joins corner 0 to each following pair. Collinear leading corners give a zero
        // cross product, so the search goes on to the next pair and then to the next polygon.
        for (std::size_t j = 1; j + 1 < polygon.size() && !found; ++j) {
            const Point3 c = cross(subtract(polygon[j], polygon[0]),
                                   subtract(polygon[j + 1], polygon[0]));
            const double length = magnitude(c);
            if (std::isfinite(length) && length > 0.0) {
                n = scale(c, 1.0 / length);
                p0 = polygon[0];
                found = true;
            }
        }
        if (found)
            break;
    }
    if (!found)
        return false;

    double extent = 0.0;
    double largest = 0.0;
    for (const auto& polygon : polygons)
        for (const Point3& p : polygon) {
            extent = std::max(extent, magnitude(subtract(p, p0)));
            largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
        }
    // For a face 2 m across near the world origin the middle term wins with 2e-7 m. The last term
    // matters far from the origin, where the coordinates themselves are coarser.
    const double tolerance =
        std::max({1e-10, 1e-7 * extent, 64.0 * std::numeric_limits<double>::epsilon() * largest});
    // The negated comparison also fails a corner with a NaN coordinate, which a plain "greater
    // than" would let through.
    for (const auto& polygon : polygons)
        for (const Point3& p : polygon)
            if (!(std::abs(dot(n, subtract(p, p0))) <= tolerance))
                return false;

    if (dot(n, subtract(cameraPosition, p0)) < 0.0)
        n = scale(n, -1.0);
    // Within about 8 degrees of horizontal, world Z has almost no part left in the plane, so its
    // projection would be a poor V direction.
    const Point3 up = std::abs(n.z) > 0.99 ? Point3{0.0, 1.0, 0.0} : Point3{0.0, 0.0, 1.0};
    const Point3 v = normalized(subtract(up, scale(n, dot(up, n))));
    out.origin = p0;
    out.v = v;
    out.u = cross(v, n);
    return true;
}

Point3 ellipseMinorDirection(Point3 normal, Point3 centre, Point3 majorPoint)
{
    return normalized(cross(normal, subtract(majorPoint, centre)));
}

bool constrainToArc(Point3 p, Point3 centre, Point3 start, Point3& out, bool& moved)
{
    const double r = magnitude(subtract(start, centre));
    const double b = magnitude(subtract(p, centre));
    // Written as a negation so that a NaN distance is refused too. At the centre there is no
    // radial direction to follow.
    if (!(b > kOnPlaneTolerance))
        return false;
    moved = std::abs(b - r) > kOnPlaneTolerance;
    // With the centre at 0, a radius of 2 and p = (3, 4, 0), b is 5 and the factor 0.4, giving
    // (1.2, 1.6, 0).
    out = add(centre, scale(subtract(p, centre), r / b));
    return true;
}

Point3 constrainToEllipseMinor(Point3 p, Point3 normal, Point3 centre, Point3 majorPoint,
                               bool& moved)
{
    const Point3 m = ellipseMinorDirection(normal, centre, majorPoint);
    const double a = magnitude(subtract(majorPoint, centre));
    // The length a is not negative, so the clamp bounds stay in order. If the major point equals
    // the centre, a is 0 and the result is the centre.
    const double s = std::clamp(dot(subtract(p, centre), m), -a, a);
    const Point3 result = add(centre, scale(m, s));
    moved = magnitude(subtract(result, p)) > kOnPlaneTolerance;
    return result;
}

bool onArcCircle(Point3 candidate, Point3 centre, Point3 start)
{
    const double r = magnitude(subtract(start, centre));
    return std::abs(magnitude(subtract(candidate, centre)) - r) <= kOnPlaneTolerance;
}

bool onEllipseMinorAxis(Point3 candidate, Point3 normal, Point3 centre, Point3 majorPoint)
{
    const Point3 m = ellipseMinorDirection(normal, centre, majorPoint);
    // s is the signed distance along the minor axis. The first test limits it to the major radius,
    // the second measures how far the candidate lies beside the axis.
    const double s = dot(subtract(candidate, centre), m);
    return std::abs(s) <= magnitude(subtract(majorPoint, centre)) + kOnPlaneTolerance &&
           magnitude(subtract(add(centre, scale(m, s)), candidate)) <= kOnPlaneTolerance;
}

Point3 normalized(Point3 v)
{
    const double length = magnitude(v);
    if (!std::isfinite(length) || length <= 0.0)
        return {};
    return scale(v, 1.0 / length);
}

}  // namespace vrix::geoview
