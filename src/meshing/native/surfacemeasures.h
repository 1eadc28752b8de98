#pragma once

// Small measures the surface passes (flips, collapses, relocation) share.

#include "meshing/native/sizingfield.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrix::meshing::surface {

// The unnormalised normal of the triangle v: (p1 - p0) x (p2 - p0).
inline Point normalOf(const std::array<std::int32_t, 3>& v, const std::vector<Point>& points)
{
    const Point& p0 = points[std::size_t(v[0])];
    return geometry::cross(geometry::subtract(points[std::size_t(v[1])], p0),
                           geometry::subtract(points[std::size_t(v[2])], p0));
}

inline double distance(const Point& a, const Point& b)
{
    return geometry::magnitude(geometry::subtract(a, b));
}

// The sizing field's spacing at p, never above bound; bound alone without a field.
inline double localSpacing(const BoundarySizeField* field, const Point& p, double bound)
{
    return field ? std::min(field->spacingAt(p), bound) : bound;
}

}  // namespace vrix::meshing::surface
