#pragma once

// Quality optimisation by vertex moves: in sweeps over the vertices of offending cells and faces,
// each free vertex tries a few positions (towards its neighbours' centre and along the axes, kept
// in the boundary's tangent plane for boundary vertices) and takes the one that scores best by
// the mesh check's criteria: aspect ratio, face skewness, face non-orthogonality. Connectivity
// never changes; no cell inverts or flattens below a floor.

#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace vrix::meshing {

// Whether a boundary face (three vertex indices) still lies on the given patch.
using BoundaryFacePredicate =
    std::function<bool(const std::array<std::int32_t, 3>& face, std::int32_t patch)>;
// The surface normals near a vertex: the directions along which it must not move.
using ConstraintNormals = std::function<std::vector<Point>(std::int32_t vertex)>;

// The score of a vertex's neighbourhood; compared field group by field group, worst first.
struct QualityScore {
    std::int32_t badCells = 0;            // tetQuality / 950 above 1
    std::int32_t skewedFaces = 0;         // skewness above 3.8
    std::int32_t nonOrthogonalFaces = 0;  // non-orthogonality above 80 degrees
    double maxCellRatio = 0.0;
    double maxSkewness = 0.0;
    double cellExcess = 0.0;
    double skewExcess = 0.0;
    double maxDefect = 0.0;
    double defectExcess = 0.0;
};

// What a quality optimisation leaves for a later one: its cells and points as it left them and
// its verdicts on each cell (bit 0) and on the faces the cell owns (bit 2 + k for face k), which
// the later call takes for every cell still there whose vertices have not moved since.
// Large blocks throughout: copies of whole tables, in fresh pages of the ordinary heap, would
// cost a fault each.
struct QualityVerdicts {
    LargeVector<Cell> cells;
    LargeVector<Point> points;
    LargeVector<std::uint8_t> flags;
    // The cells' face pairing, as matchFaceSlots gives it, when the call handed out no pairing.
    LargeVector<std::int32_t> links;
};

// True when `candidate` is strictly better than `best`.
bool betterScore(const QualityScore& candidate, const QualityScore& best);

// Moves vertices of the cells to better positions; returns the number of moves. Boundary
// vertices below `fixedCount`, all boundary vertices with `fixBoundary`, and vertices on two
// patches stay. Every boundary face must be in `boundaryFacets` ("Quality optimization changed a
// boundary facet." otherwise, before anything moves). A non-null `pairing` receives the cells'
// face pairing as matchFaceSlots gives it, or is left empty when a face has three cells or more.
// The verdicts of an `earlier` call are taken where they still stand and then dropped; `leave`
// receives this call's (nothing when a face has three cells or more). `suspects` receives, in
// ascending order, the only cells that may offend by reconnectQuality's limits (wider than
// this pass's), or is left empty when a face has three cells or more.
std::uint64_t optimizeQuality(const std::vector<Cell>& cells, std::vector<Point>& points,
                              const std::map<FaceKey, std::int32_t>& boundaryFacets,
                              const std::function<void()>& cancel, std::uint64_t fixedCount,
                              bool fixBoundary, const BoundaryFacePredicate& facePredicate,
                              const ConstraintNormals& constraintNormals,
                              LargeVector<std::int32_t>* pairing = nullptr,
                              QualityVerdicts* earlier = nullptr, QualityVerdicts* leave = nullptr,
                              std::vector<std::int32_t>* suspects = nullptr);

}  // namespace vrix::meshing
