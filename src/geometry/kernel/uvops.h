#pragma once

// Plane-coordinate helpers for the kernel's own source files.

#include "geometry/kernel/surface.h"

#include <cmath>

namespace vrix::geometry::detail {

// a.u·b.v - a.v·b.u
inline double cross2(UvPoint a, UvPoint b)
{
    return a.u * b.v - a.v * b.u;
}

inline UvPoint minus(UvPoint a, UvPoint b)
{
    return {a.u - b.u, a.v - b.v};
}

inline double dist2(UvPoint a, UvPoint b)
{
    return std::hypot(a.u - b.u, a.v - b.v);
}

}  // namespace vrix::geometry::detail
