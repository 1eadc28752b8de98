#pragma once

// The optimiser of a finished, boundary-conforming tetrahedral mesh: over a number of passes it
// moves the vertices of bad cells (slivers, and cells with a face steeper than the face-angle
// limit) along a few candidate directions, then reconnects the bad cells that remain by 2-3 flips
// and edge removals. A change is kept only when the quality of what it touches gets strictly
// better within fixed caps. Deterministic: index order everywhere, fixed tie-breaks.

#include "meshing/native/gradation.h"
#include "meshing/native/largeblocks.h"
#include "meshing/native/optimize.h"
#include "meshing/native/records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vrix::meshing {

// The quality summary of a set of cells and faces.
struct CellSetQuality {
    double minSine = 1.0;
    double minCosine = 1.0;
    double penalty = 0.0;
    double maxTetQuality = 0.0;
    double maxSkewness = 0.0;
    double maxVolumeRatio = 1.0;
    std::int32_t facesAboveLimit = 0;
};

struct SliverStats {
    std::uint64_t vertexMoves = 0;
    std::uint64_t angleFlips = 0;
    std::uint64_t cellsBelow10Degrees = 0;
    std::uint64_t facesAbove70Degrees = 0;
    std::uint64_t facesAboveLimit = 0;
    double minDihedralDegrees = 0.0;
    double maxNonOrthogonalityDegrees = 0.0;
};

// A point's image where quality is measured (world coordinates); empty for the identity.
using PointMap = std::function<Point(const Point&)>;
// Whether a boundary face (its vertices in its cell's outward order) still lies on its patch.
using BoundaryFaceCheck = std::function<bool(const std::array<std::int32_t, 3>& face)>;
using LogFunction = std::function<void(const std::string&)>;

// What one call leaves for the next on the same mesh: the cells as it left them before dropping
// the dead ones (which stay in the list, as {-1, -1, -1, -1}), their sines, face links and face
// cosines by that numbering, and the points where quality was measured. The next call takes over
// what still holds (the cells that kept their place in the list order and whose points have not
// moved) and measures the rest afresh, so the results are the same with or without it. Passes in
// between may remove, replace and append cells and move and append points; it is emptied by the
// call that takes it over.
struct SliverMemory {
    LargeVector<Cell> cells;
    LargeVector<Point> quality;
    LargeVector<double> sines;  // above 1 where a sine is only known to be at least sin 10 degrees
    LargeVector<std::int32_t> adjacent;  // four a cell: the cell across each face, or -1
    // The cosine of each shared face once, in the order of the cell that owns it (the one with
    // the smaller number) and of its slot there.
    UnsetVector<double> cosines;
    // For a first call (no cells above), the pairing of its cells' face slots as matchFaceSlots
    // gives it, when the passes before it found that pairing and left the cells as they were:
    // taken instead of linking the faces again. Any call drops it.
    LargeVector<std::int32_t> pairing;
};

// Runs `passes` optimisation passes, then measures the whole mesh, logs one statistics line and
// returns the figures. Boundary points stay fixed without a normals function or a face
// predicate, and below `fixedCount`. The limit is the requested maximum non-orthogonality in
// degrees (strictly between 0 and 90); `gradingMode` with a sizing function also repairs abrupt
// volume changes between neighbouring cells. On return the list holds the live cells only.
// With a memory the call starts from what the previous call left there and leaves its own.
SliverStats perturbSlivers(std::vector<Cell>& cells, std::vector<Point>& points,
                           const std::function<void()>& cancel, const LogFunction& log,
                           const PointMap& map, std::int32_t passes, std::size_t fixedCount,
                           const ConstraintNormals& normals, const BoundaryFaceCheck& facePredicate,
                           const SizingFunction& sizing, double faceAngleLimit, bool gradingMode,
                           SliverMemory* memory = nullptr);

}  // namespace vrix::meshing
