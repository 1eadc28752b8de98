#pragma once

// The fillet of a sketch corner: two straight edges that share an end point are trimmed back to
// the tangent points of a circular arc of the given radius.

#include "geometry/kernel/edge.h"

#include <string>

namespace vrix::geometry {

struct SketchRoundResult {
    bool ok = false;
    Edge first;   // the first edge with its shared end moved to the first tangent point
    Edge second;  // the second edge with its shared end moved to the second tangent point
    Edge arc;     // from the first tangent point to the second
    Point3 corner;
    // The largest radius the edges allow; 0 until known. A probe with radius 0 reports it.
    double maxRadius = 0.0;
    std::string message;  // empty on success
};

// A failure reports what was known when its check ran. Never throws.
SketchRoundResult roundSketchCorner(const Edge& first, const Edge& second, double radius);

}  // namespace vrix::geometry
