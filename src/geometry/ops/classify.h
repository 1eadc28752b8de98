#pragma once

// Whether a point lies on, inside or outside the closed outward surface of a triangle set.

#include "geometry/ops/triangleset.h"

namespace vrix::geometry {

// The state of one ray cast from the classified point.
struct RayCrossing {
    const TriangleSet* set = nullptr;
    Point3 direction{0, 0, 0};
    Point3 origin{0, 0, 0};
    double tolerance = 0;
    bool ambiguous = false;
    std::int32_t count = 0;

    void visitTriangle(std::uint64_t index);
};

// 0 on the surface (normal receives the unit normal of the touching triangle), 1 inside, -1
// outside. Throws std::runtime_error when no ray direction decides.
std::int32_t classifyPoint(const TriangleSet& set, const Point3& point, Point3& normal);

}  // namespace vrix::geometry
