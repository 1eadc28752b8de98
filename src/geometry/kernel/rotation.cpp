/*
 * Rotates points about the fixed X, Y and Z axes in turn, or vectors about an arbitrary axis, with
 * no state beyond the stored sines and cosines.
 */
#include "geometry/kernel/rotation.h"
#include "geometry/kernel/point3.h"

namespace vrix::geometry {

XyzRotation::XyzRotation(double ax, double ay, double az)
    : cx(std::cos(ax))
    , sx(std::sin(ax))
    , cy(std::cos(ay))
    , sy(std::sin(ay))
    , cz(std::cos(az))
    , sz(std::sin(az))
{
}

Point3 XyzRotation::apply(Point3 p) const
{
    // Each stage feeds the next, X then Y then Z, so the order matters: with ax = az = 90°, (0, 1,
    // 0) goes to (0, 0, 1) and stays there.
    const double y1 = p.y * cx - p.z * sx;
    const double z1 = p.y * sx + p.z * cx;
    const double x2 = p.x * cy + z1 * sy;
    const double z2 = z1 * cy - p.x * sy;
    const double x3 = x2 * cz - y1 * sz;
    const double y3 = x2 * sz + y1 * cz;
    return {x3, y3, z2};
}

Point3 rotatePointXYZ(Point3 p, double ax, double ay, double az)
{
    return XyzRotation(ax, ay, az).apply(p);
}

Point3 AxisRotation::rotateVector(Point3 v) const
{
    const double len = magnitude(axis);
    const double kx = axis.x / len;
    const double ky = axis.y / len;
    const double kz = axis.z / len;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The part along the axis, scaled by 1 - cos, restores what c * v takes from it.
    const double d = (v.x * kx + v.y * ky + v.z * kz) * (1.0 - c);
    return {(v.z * ky - v.y * kz) * s + c * v.x + d * kx,
            (v.x * kz - v.z * kx) * s + c * v.y + d * ky,
            (v.y * kx - v.x * ky) * s + c * v.z + d * kz};
}

}  // namespace vrix::geometry
