#pragma once

// Vector operators for the kernel's own source files. Not part of the public interface: the
// kernel's callers use add, subtract, scale, dot, cross and magnitude.

#include "geometry/kernel/point3.h"

namespace vrix::geometry::detail {

inline Point3 operator+(Point3 p, Point3 q)
{
    return add(p, q);
}
inline Point3 operator-(Point3 p, Point3 q)
{
    return subtract(p, q);
}
inline Point3 operator-(Point3 p)
{
    return {-p.x, -p.y, -p.z};
}
inline Point3 operator*(double s, Point3 p)
{
    return scale(p, s);
}
inline Point3 operator*(Point3 p, double s)
{
    return scale(p, s);
}
inline Point3 operator/(Point3 p, double s)
{
    return {p.x / s, p.y / s, p.z / s};
}
inline double distance(Point3 p, Point3 q)
{
    return magnitude(subtract(p, q));
}

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace vrix::geometry::detail
