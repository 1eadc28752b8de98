#pragma once

// Redundant vertex collapse: for every badly shaped cell, try to collapse one of its edges
// (shortest first), removing one end point and reattaching its cells to the other. A collapse is
// kept only when every remaining cell stays positive, the cavity's outer surface and the locked
// boundary vertices are kept, the surrounding cells get no worse and the volume is kept.

#include "meshing/native/gradation.h"
#include "meshing/native/optimize.h"
#include "meshing/native/records.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace vrix::meshing {

// The cell verdicts one call leaves for the next over the same cells.
struct CollapseVerdicts {
    std::vector<std::uint8_t> verdicts;  // one per cell, in the order the call left the cells
    std::vector<Point> at;               // the points when the call ended
    bool leave = true;  // false: the call is the last over these cells and leaves no verdicts
};

// Collapses edges of cells whose badness reaches 800 in up to eight sweeps; returns the number of
// collapses. Boundary vertices below `fixedCount` are locked. `measure` (one position per point,
// may be null) is where volumes, badness and face angles are measured; the boundary face map is
// kept current and the removed cells are dropped from the list, the others keeping their order.
// `spacing` adds the edge/spacing term to the badness; `spacingMemo` keeps its vertex lookups
// from one call to the next as computeLocalSpacing does. `kept` receives the verdicts on the
// cells this call leaves, unless its `leave` is false; holding verdicts on entry, it promises that
// the cells are those the last call with the same arguments left, with only points moved since
// (and `measure` following them as before), and the cells whose vertices all stayed to the bit
// keep their verdicts.
std::uint64_t collapseRedundantVertices(std::vector<Cell>& cells, const std::vector<Point>& points,
                                        std::map<FaceKey, std::int32_t>& boundaryFaces,
                                        const std::function<void()>& cancel,
                                        std::uint64_t fixedCount,
                                        const BoundaryFacePredicate& onPatch, double tolerance,
                                        double volumeAllowance, const std::vector<Point>* measure,
                                        bool extendedChecks, const SizingFunction& spacing,
                                        VertexSpacingMemo* spacingMemo = nullptr,
                                        CollapseVerdicts* kept = nullptr);

}  // namespace vrix::meshing
