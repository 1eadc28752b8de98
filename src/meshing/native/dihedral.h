#pragma once

// The sine of a cell's smallest dihedral angle or of its supplement, so that both nearly flat and
// nearly folded cells score low.

#include "meshing/native/records.h"

#include <vector>

namespace vrix::meshing {

// In [0, 1]; 0 when a face has no area.
double minDihedralSine(const Cell& cell, const std::vector<Point>& points);
// The same from the cell's face normals (b - a) x (c - a) of tetFace(cell, k), by a caller that
// has formed them already.
double minDihedralSine(const Point (&faceNormals)[4]);

// Whether the sine of every dihedral angle of the cell lies above `floor` (> 0), from
// sin = 6V |e| / (|n1| |n2|) with n1, n2 the normals of the two faces on edge e: square roots
// where minDihedralSine normalises with hypot, a fraction of its cost. The two agree to about
// 1e-12 relative on a cell of bounded aspect ratio; a caller that must match minDihedralSine
// leaves a margin far above that. False for a flat cell.
bool dihedralSinesAbove(const Cell& cell, const std::vector<Point>& points, double floor);

// sin 10 degrees: a cell below it counts as a sliver in the statistics.
inline constexpr double kSine10Degrees = 0.17364817766693033;

}  // namespace vrix::meshing
