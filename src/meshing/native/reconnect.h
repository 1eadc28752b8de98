#pragma once

// Quality reconnection: cells with an aspect ratio above 1000 or a face skewness above 4 are
// repaired by re-meshing a small cavity around them, first as a star around one new point near
// a bad boundary face, then by a bounded search over all tetrahedra on the cavity's vertices
// (with a few added points) for a set that fills the cavity exactly with acceptable cells.

#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"
#include "meshing/native/sliverperturb.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vrix::meshing {

// Four passes over the offending cells; returns the number of repaired cavities. New points are
// appended to `points` while it holds fewer than `pointLimit`; quality is judged on the images
// of the points under `project` (the points themselves when empty). On return the list holds
// live cells only. `pairing`, when not empty, is the cells' face pairing as matchFaceSlots
// gives it, taken in place of pairing them again; with it, `suspects` (when given) holds every
// cell that may offend, and the others are not judged while none of those does. When no cell
// offends, so that every cell stays as it was, `unchanged` (if given) receives the pairing
// (handed in or made), still the cells' own; otherwise it is emptied, even when no repair
// followed.
std::uint64_t reconnectQuality(std::vector<Cell>& cells, std::vector<Point>& points,
                               const std::function<void()>& cancel, std::uint64_t pointLimit,
                               const LogFunction& log, const PointMap& project,
                               LargeVector<std::int32_t> pairing = {},
                               const std::vector<std::int32_t>* suspects = nullptr,
                               LargeVector<std::int32_t>* unchanged = nullptr);

}  // namespace vrix::meshing
