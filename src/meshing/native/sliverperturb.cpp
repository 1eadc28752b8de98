#include "meshing/native/sliverperturb.h"

#include "meshing/native/sliveroptimizer.h"

#include <iomanip>
#include <sstream>

namespace vrix::meshing {

namespace sliver {

SliverStats SliverOptimizer::run(std::int32_t passes)
{
    int stall = 0;
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        poll();
        parity = pass % 2;
        const std::uint64_t movesBefore = moves, flipsBefore = flips;
        const std::int64_t aboveBefore = facesAbove;
        marked.assign(points.size(), 0);
        // A remembered good verdict settles a cell without reading it.
        for (std::size_t c = nextUnsettled(0, cells.size()); c < cells.size();
             c = nextUnsettled(c + 1, cells.size()))
            if (cells[c][0] >= 0 && badCell(std::int32_t(c)))
                for (std::int32_t v : cells[c])
                    marked[std::size_t(v)] = 1;
        // The vertices to move, known before the first moves: a move changes no cell list.
        // Their tables lie scattered through memory, and each move has those of the next few
        // fetched ahead (see prefetchStar).
        std::vector<std::int32_t> queue;
        for (std::size_t v = 0; v < points.size(); ++v)
            if (marked[v] && !fixed[v] && !vertexCells[v].empty())
                queue.push_back(std::int32_t(v));
        // A vertex's cell list is asked for kListsAhead moves before its own, the records it
        // leads to kRecordsAhead moves before and the rest one move before: most vertices are
        // left at their first test, and a fetch needs the time of several.
        const std::size_t ahead[3] = {1, kRecordsAhead, kListsAhead};
        for (std::size_t k = 1; k < queue.size() && k < kListsAhead; ++k)
            for (std::size_t stage = 3; stage-- > 1;)
                if (k <= ahead[stage])
                    prefetchStar(queue[k], stage);
        std::size_t next = 0;
        for (std::size_t v = 0; v < points.size(); ++v) {
            if ((v & 63) == 0)
                poll();
            if (marked[v] && !fixed[v] && !vertexCells[v].empty()) {
                for (std::size_t stage = 0; stage < 3; ++stage)
                    if (next + ahead[stage] < queue.size())
                        prefetchStar(queue[next + ahead[stage]], stage);
                ++next;
                moveVertex(std::int32_t(v));
            }
        }
        cellPhase();
        if (log) {
            std::ostringstream line;
            line << "Sliver perturbation pass " << pass << ": " << (moves - movesBefore)
                 << " vertex moves, " << (flips - flipsBefore) << " angle-based flips; "
                 << facesAbove << " faces above " << limit << " degrees.";
            log(line.str());
        }
        if (hasNormals && !gradingRequested) {
            if (facesAbove == 0)
                break;
            stall = facesAbove == aboveBefore ? stall + 1 : 0;
            if (stall >= 6) {
                refreshStaleMeasures();
                double smallest = 1.0;
                for (std::size_t c = 0; c < cells.size(); ++c)
                    if (cells[c][0] >= 0)
                        smallest = std::min(smallest, ownMinCosine[c]);
                if (!(smallest > bestMinCosine + 1e-4)) {
                    if (log)
                        log("Face-angle improvement stalled; returning for local "
                            "refinement.");
                    break;
                }
                bestMinCosine = smallest;
                stall = 0;
            }
        }
        if (pass % 2 == 1 && moves == movesBefore && flips == flipsBefore)
            break;
    }
    return statistics();
}

SliverStats SliverOptimizer::statistics()
{
    SliverStats stats;
    stats.vertexMoves = moves;
    stats.angleFlips = flips;
    double smallestSine = 1.0, smallestCosine = 1.0;
    // Without a measured cell below sin 10 degrees the smallest sine may be among those
    // unmeasured: the cells whose estimate ties the smallest estimate, with a margin far above
    // the estimate's error, are measured. Every such cell ties the smallest estimate seen up to
    // it as well, so those are the candidates; an estimate lies at or above sin^2 10 degrees,
    // and a measured tie does not change the count below it. The candidates go to a small
    // local array, which keeps calls and stores through pointers out of the sweep; the rare
    // sweep that finds more looks for the ties again after it.
    bool measuredBelow = false;
    double lowest = kInfinity;
    constexpr std::size_t kTieRoom = 64;
    std::int32_t ties[kTieRoom];
    std::size_t tieCount = 0;
    // The stale cells first, in a sweep of their own: refreshStale writes only the cell's own
    // entries, and a call inside the sweep below would keep its running minima in memory.
    refreshStaleMeasures();
    const std::size_t n = cells.size();
    const Cell* const cellList = cells.data();
    const double* const cellSines = sines.data();
    const double* const smallest = ownMinCosine.data();
    const std::uint8_t* const counts = ownCounts.data();
    std::uint64_t below = 0, above70 = 0, aboveLimit = 0;
    for (std::size_t c = 0; c < n; ++c) {
        if (cellList[c][0] < 0)
            continue;
        const double s = cellSines[c];
        if (s >= kSineUnmeasured) {
            lowest = std::min(lowest, s - kSineUnmeasured);
            if (s - kSineUnmeasured <= lowest * (1.0 + 1e-9)) {
                if (tieCount < kTieRoom)
                    ties[tieCount] = std::int32_t(c);
                ++tieCount;
            }
        } else if (s < kSine10Degrees) {
            measuredBelow = true;
        }
        smallestSine = std::min(smallestSine, s);
        if (s < kSine10Degrees)
            ++below;
        smallestCosine = std::min(smallestCosine, smallest[c]);
        above70 += counts[c] & 15;
        aboveLimit += counts[c] >> 4;
    }
    stats.cellsBelow10Degrees = below;
    stats.facesAbove70Degrees = above70;
    stats.facesAboveLimit = aboveLimit;
    // The ties to the smallest estimate are those of the candidates, in cell order.
    if (!measuredBelow && tieCount <= kTieRoom) {
        for (std::size_t i = 0; i < tieCount; ++i)
            if (cellSines[ties[i]] - kSineUnmeasured <= lowest * (1.0 + 1e-9))
                smallestSine = std::min(smallestSine, measuredSine(ties[i]));
    } else if (!measuredBelow) {
        const double tie = lowest * (1.0 + 1e-9);
        for (std::size_t c = 0; c < n; ++c) {
            const double s = cellSines[c];
            if (s >= kSineUnmeasured && s - kSineUnmeasured <= tie && cellList[c][0] >= 0)
                smallestSine = std::min(smallestSine, measuredSine(std::int32_t(c)));
        }
    }
    compact();
    stats.minDihedralDegrees = std::asin(std::clamp(smallestSine, 0.0, 1.0)) * kDegrees;
    stats.maxNonOrthogonalityDegrees = std::acos(std::clamp(smallestCosine, 0.0, 1.0)) * kDegrees;
    if (log) {
        std::ostringstream line;
        line << std::setprecision(10) << "Sliver optimization: minimum dihedral/supplement "
             << stats.minDihedralDegrees << " degrees; maximum non-orthogonality "
             << stats.maxNonOrthogonalityDegrees << " degrees; " << stats.cellsBelow10Degrees
             << " cells below 10 degrees; " << stats.facesAbove70Degrees
             << " faces above 70 degrees, " << stats.facesAboveLimit << " above the requested "
             << limit << " degrees.";
        log(line.str());
    }
    return stats;
}

}  // namespace sliver

SliverStats perturbSlivers(std::vector<Cell>& cells, std::vector<Point>& points,
                           const std::function<void()>& cancel, const LogFunction& log,
                           const PointMap& map, std::int32_t passes, std::size_t fixedCount,
                           const ConstraintNormals& normals, const BoundaryFaceCheck& facePredicate,
                           const SizingFunction& sizing, double faceAngleLimit, bool gradingMode,
                           SliverMemory* memory)
{
    const SliverStats stats =
        sliver::SliverOptimizer(cells, points, cancel, log, map, fixedCount, normals, facePredicate,
                                sizing, faceAngleLimit, gradingMode, memory)
            .run(passes);
    // The freed tables are left to the heap: every caller goes on to another perturbation or to
    // a pass that hands freed pages back itself, and trimming here as well only made the next
    // pass fault the same pages in again.
    return stats;
}

}  // namespace vrix::meshing
