#pragma once

// Measurements for the geometry window: closest points of two straight edges and the minimum
// distance between two triangulated entities.

#include "geometry/kernel/solid.h"

#include <optional>

namespace vrix::geometry {

struct ClosestPoints {
    Point3 first{0, 0, 0};
    Point3 second{0, 0, 0};
    double distance = 0;
    bool touching = false;
};

// Absent unless both edges are valid lines of positive, finite length.
std::optional<ClosestPoints> closestPointsOfLines(const Edge& a, const Edge& b);

// A flag set means that mesh is a whole closed body, so an entity inside it touches it. Absent
// when no measurement can be made. Never throws.
std::optional<ClosestPoints> minimumDistance(const SolidMesh& first, const SolidMesh& second,
                                             bool firstIsSolid, bool secondIsSolid);

}  // namespace vrix::geometry
