#pragma once

// The sine of a cell's smallest dihedral angle or of its supplement, so that both nearly flat and
// nearly folded cells score low.

#include "meshing/native/records.h"

#include <vector>

namespace vrix::meshing {

// In [0, 1]; 0 when a face has no area.
double minDihedralSine(const Cell& cell, const std::vector<Point>& points);

// sin 10 degrees: a cell below it counts as a sliver in the statistics.
inline constexpr double kSine10Degrees = 0.17364817766693033;

}  // namespace vrix::meshing
