#pragma once

// The order in which the driver inserts the surface points into the Delaunay store: a
// reproducible shuffle, made spatially coherent in doubling batches so that each point location
// walk starts close to its target.

#include "meshing/native/records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vrix::meshing {

// The indices 0 .. n - 1 of `points` (normalised coordinates) in insertion order. Up to 4096
// points the order is a plain shuffle (std::mt19937 seeded 3325); beyond, batches of 64, 128,
// 256, ... of the shuffled order are each sorted along a Morton curve. `cancelPoll` runs before
// each batch.
std::vector<std::int32_t> insertionOrder(const std::vector<Point>& points, std::int32_t n,
                                         const std::function<void()>& cancelPoll);

// The 63-bit Morton key of a normalised point: 21 bits per axis of clamp(c + 0.5, 0, 1), bit i of
// axis a at bit 3i + a.
std::uint64_t mortonKey(const Point& p);

}  // namespace vrix::meshing
