#pragma once

// Rebuilding planar faces from their boundary: the triangles of every planar face (an entry of
// the constraint's plane table) are replaced, face by face and patch by patch, by a fresh
// triangulation of the face's boundary loops in the face's own plane.

#include "meshing/native/sizingfield.h"
#include "meshing/native/surfaceconstraint.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vrix::meshing {

// Returns the number of rebuilt patches.
std::uint64_t remeshPlanarPatches(std::vector<Triangle>& triangles, std::vector<Point>& points,
                                  const SurfaceConstraint& constraint, double spacing,
                                  std::uint64_t pointBudget, const std::function<void()>& cancel,
                                  const BoundarySizeField* sizeField);

}  // namespace vrix::meshing
