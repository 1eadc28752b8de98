#pragma once

// The first stage of every attempt: the options and the input surface are checked, the points
// normalised and merged, degenerate and duplicate triangles dropped, and the boundary proven to be
// closed, manifold and orientable shells that nowhere meet themselves or each other, with normals
// all pointing out of the meshing domain.

#include "meshing/native/attempt.h"
#include "meshing/native/surfacepoints.h"

#include <cstdint>
#include <vector>

namespace vrix::meshing {

struct InputBoundary {
    Normalization normalization;
    double relativeCellSize = 0.0;       // cell size / scale
    std::vector<Point> points;           // normalised, without duplicates
    std::vector<std::int32_t> pointMap;  // input point index to working point index
    PointKeyIndex pointKeys;
    std::vector<Triangle> triangles;                // oriented out of the domain
    std::vector<std::vector<std::int32_t>> shells;  // triangle indices, in order of discovery
};

// Throws the text of the first option or input size test that fails.
void checkOptions(const Options& options, std::uint64_t clampedPointBudget, const Surface& surface);

// The checks above, then the working boundary of `surface`. Counts dropped triangles in
// `Result::redundantFacets` and polls the attempt once per input point; throws the text of the
// first failure, leaving the input as it was.
InputBoundary prepareInputBoundary(AttemptContext& attempt, const Surface& surface);

}  // namespace vrix::meshing
