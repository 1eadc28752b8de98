#pragma once

// An attempt's normalised coordinates: the input bounding box centred at the origin and its
// largest extent scaled to 1, and the relative cell size that follows from it.

#include "meshing/native/records.h"

#include <cstdint>
#include <vector>

namespace vrix::meshing {

// 0 means no budget and larger values are clamped: both become kMaxPointBudget.
std::uint64_t clampPointBudget(std::uint64_t pointBudget);

// Origin (the centre of the bounds) and scale (their largest extent) of the input points.
// Throws "Non-finite surface vertex." or "Invalid surface bounds.".
Normalization normalizationOf(const std::vector<Point>& points);

// cellSize / scale, checked against the coordinate resolution and, when the caller gave a point
// budget (before the clamp), against that budget.
double relativeCellSize(double cellSize, const Normalization& normalization,
                        std::uint64_t callerPointBudget);

// (p - origin) / scale.
Point normalizePoint(const Point& p, const Normalization& normalization);

// Clears `world` and fills it with toWorld of every normalised point.
void denormalizePoints(const std::vector<Point>& normalised, const Normalization& normalization,
                       std::vector<Point>& world);

}  // namespace vrix::meshing
