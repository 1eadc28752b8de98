#pragma once

#include <cmath>

// Points and vectors of the native geometry kernel. Lengths are metres, angles radians.

namespace vrix::geometry {

// A point or a vector: three doubles, no constructor of its own.
struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Point3 add(Point3 p, Point3 q)
{
    return {p.x + q.x, p.y + q.y, p.z + q.z};
}

inline Point3 subtract(Point3 p, Point3 q)
{
    return {p.x - q.x, p.y - q.y, p.z - q.z};
}

inline Point3 scale(Point3 p, double s)
{
    return {s * p.x, s * p.y, s * p.z};
}

inline double dot(Point3 p, Point3 q)
{
    return p.x * q.x + p.y * q.y + p.z * q.z;
}

// Right-handed cross product p x q.
inline Point3 cross(Point3 p, Point3 q)
{
    return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}

// True when x, y and z are all finite (neither infinite nor NaN).
inline bool isFinite(Point3 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Length by the three-argument hypot: no overflow for large coordinates. Non-finite
// coordinates are settled first, as the two-argument hypot does (the standard library's
// three-argument one may drop a NaN that is not the largest coordinate, and turns an infinite
// one into NaN): a NaN gives NaN, so that every "distance <= tolerance" test fails on it.
inline double magnitude(Point3 p)
{
    if (!isFinite(p)) {
        if (std::isinf(p.x) || std::isinf(p.y) || std::isinf(p.z))
            return HUGE_VAL;
        return p.x + p.y + p.z;
    }
    return std::hypot(p.x, p.y, p.z);
}

// p rotated about the origin by ax about X, then ay about Y, then az about Z
// (result = Rz(az)·Ry(ay)·Rx(ax)·p).
Point3 rotatePointXYZ(Point3 p, double ax, double ay, double az);

// A rotation by `angle` (right-handed) about a line through `origin` with direction `axis`.
// The axis need not have unit length; it is normalised on every use.
struct AxisRotation {
    Point3 origin;
    Point3 axis;
    double angle = 0.0;

    // v rotated about the normalised axis (Rodrigues' formula); the origin is not applied, so a
    // point p turns into origin + rotateVector(p - origin). A zero axis gives a non-finite result.
    Point3 rotateVector(Point3 v) const;
};

}  // namespace vrix::geometry
