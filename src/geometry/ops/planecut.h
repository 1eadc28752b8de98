#pragma once

// Cut of a solid body by a planar construction surface into the parts on its two sides.

#include "geometry/ops/boolean.h"

namespace vrix::geometry {

// Parts on the negative side of the plane (opposite to its normal) first. Cap faces have empty
// source lists; every other face names the body's face (operand 0). Never throws.
BooleanResult cutByPlane(const Solid& body, const Surface& plane, const BooleanOptions& options);

}  // namespace vrix::geometry
