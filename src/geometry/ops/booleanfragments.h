#pragma once

// The core of the triangulated Boolean: the triangles of one operand cut along the planes of the
// other's triangles, and the pieces kept for a union or a subtraction.

#include "geometry/ops/topology.h"

namespace vrix::geometry {

// operation 0 unites, any other value subtracts the second operand from the first. Appends the
// kept pieces of self (operand operandIndex) to fragments. Throws std::runtime_error with a user
// message at the complexity limit or when a piece cannot be classified.
void collectBooleanFragments(const TriangleSet& self, const TriangleSet& other,
                             std::int32_t operandIndex, std::int32_t operation,
                             MeshFragments& fragments, std::uint64_t complexityLimit);
void collectBooleanFragments(const TriangleSet& self, const TriangleSet& other,
                             std::int32_t operandIndex, std::int32_t operation,
                             std::vector<MeshFragment>& fragments, std::uint64_t complexityLimit);

}  // namespace vrix::geometry
