#pragma once

// The closed loops of a sketch to which a picked edge belongs, each the complete outline of one
// closed region of the edge's connected sketch, made of whole input edges.

#include "geometry/kernel/edge.h"

#include <vector>

namespace vrix::geometry {

// End points of sketch edges merged within 1e-7, with the edges that end at each.
struct SketchJoints {
    std::vector<Point3> points;
    std::vector<std::vector<std::size_t>> edges;
};

// Index of the first joint within 1e-7 of the point, or of a new joint without edges.
std::size_t findOrAddJoint(SketchJoints& joints, Point3 point);

// Each loop lists input indices, ascending; the loops are ordered lexicographically, none twice.
// Empty when the edge closes no loop, is invalid or the index is out of range. Never throws.
std::vector<std::vector<std::size_t>> findClosedLoops(const std::vector<Edge>& edges, int index);

}  // namespace vrix::geometry
