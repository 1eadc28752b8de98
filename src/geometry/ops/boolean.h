#pragma once

// Union and subtraction of two solid bodies on their triangulations.

#include "geometry/ops/records.h"

#include <cstdint>
#include <vector>

namespace vrix::geometry {

struct BooleanOptions {
    // Metres; 0 selects 5e-4 of the smaller body's bounding-box diagonal.
    double surfaceTolerance = 0;
    // At least 4; the Geometry stage and the body check pass 500,000.
    std::uint64_t complexityLimit = 500000;
};

// operation 0 unites, any other value subtracts second from first. The keep-separate lists name
// faces whose identity must survive where they are coplanar with a face of the other body.
// Never throws; the inputs are never changed.
BooleanResult triangulatedBoolean(const Solid& first, const Solid& second, std::int32_t operation,
                                  const std::vector<int>& firstKeepSeparate,
                                  const std::vector<int>& secondKeepSeparate,
                                  const BooleanOptions& options);

}  // namespace vrix::geometry
