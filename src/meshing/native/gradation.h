#pragma once

// How well a finished tetrahedral mesh matches the requested sizes: the length of every edge
// against the spacing allowed around it, and how abruptly the cell volume changes across a face.

#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vrix::meshing {

// A spacing lookup at a point (metres or normalised, as the caller's points); may be empty.
using SizingFunction = std::function<double(const Point&)>;
// An edge as (smaller vertex, larger vertex).
using Edge = std::pair<std::int32_t, std::int32_t>;

// max(a, b) / min(a, b) when both are positive, otherwise +infinity. Inline: the grading scans
// take it for every shared face.
inline double sizeRatio(double a, double b)
{
    if (a > 0.0 && b > 0.0)
        return std::max(a, b) / std::min(a, b);
    return std::numeric_limits<double>::infinity();
}

// The length of the edge pA-pB over the smallest spacing allowed along it: the end spacings, the
// spacing at the midpoint and the midpoint spacing graded towards each end.
double edgeSpacingRatio(const Point& pA, const Point& pB, double sA, double sB,
                        const SizingFunction& sizing);

// What a conforming refinement leaves for the next one besides its edges (refinecarry.h).
struct RefinementCarry;

// The spacing lookups of vertices, kept from one call to the next while the sizing function stays
// the same: a vertex's value is reused while its position is unchanged to the bit, so only moved
// and new vertices are looked up again. computeLocalSpacing also keeps the edge midpoints it
// looked up, each reused while neither end has been looked up afresh since.
struct VertexSpacingMemo {
    std::vector<Point> at;        // where each value was looked up
    std::vector<double> spacing;  // 0: not looked up
    std::vector<std::uint64_t> changed;  // the clock when each value was last looked up afresh

    struct Midpoint {
        Edge edge;
        double spacing;
        std::uint64_t when;  // the clock when it was looked up
    };
    std::vector<Midpoint> midpoints;  // ascending by edge
    std::uint64_t clock = 0;

    // An edge with the bound on its ratio that the gradient gives (NaN: not yet bounded).
    struct BoundedEdge {
        Edge edge;
        double cap;
    };
    // The edges a refinement that split some left, ascending, for the next refinement to take
    // instead of gathering them again. Only valid while the cells keep the edges that refinement
    // left (vertices may move): its caller must pass the memo to no pass that changes them in
    // between. A later call finding a different number of cells or points ignores the list.
    LargeVector<BoundedEdge> carriedEdges;
    std::size_t carriedCells = 0, carriedPoints = 0;
    std::uint64_t carriedClock = 0;  // the clock when they were left
    // The rest such a refinement leaves for the next, its own business.
    std::shared_ptr<RefinementCarry> carriedRefinement;

    // Room for n vertices.
    void cover(std::size_t n)
    {
        at.resize(n);
        spacing.resize(n, 0.0);
        changed.resize(n, 0);
    }
    // The spacing at `p`, the position of vertex v (below the covered count): the kept value
    // while v has not moved, a fresh lookup otherwise (kept only when positive and finite).
    // Inline: the scans ask for every vertex, and nearly all have kept their place.
    double lookup(std::int32_t v, const Point& p, const SizingFunction& sizing)
    {
        const double s = spacing[std::size_t(v)];
        if (s != 0.0 && sameBits(at[std::size_t(v)], p))
            return s;
        return lookUpAfresh(v, p, sizing);
    }

private:
    double lookUpAfresh(std::int32_t v, const Point& p, const SizingFunction& sizing);
};

// The distinct edges of the live cells (a negative first index marks a dead cell), sorted.
LargeVector<Edge> collectCellEdges(const std::vector<Cell>& cells,
                                   const std::function<void()>& cancel);

// The largest edge/spacing ratio over the edges of the cells, with the caller's per-point
// spacings; 0 without edges.
double maxSpacingRatio(const std::vector<Cell>& cells, const std::vector<Point>& points,
                       const std::vector<double>& spacing, const SizingFunction& sizing,
                       const std::function<void()>& cancel);

// (number of edges whose ratio exceeds `limit`, largest ratio); the oversized edges go into
// `oversized` when given. (0, 0) without a sizing function. A positive `gradient` promises that
// the sizing changes by at most gradient x distance between two points: an edge whose ratio that
// bound keeps at or below both the limit and the largest ratio so far is then not looked up at
// its midpoint (the result is the same). `memo`, when given, must only ever see this sizing
// function.
std::pair<std::uint64_t, double> computeLocalSpacing(const std::vector<Cell>& cells,
                                                     const std::vector<Point>& points,
                                                     const SizingFunction& sizing,
                                                     const std::function<void()>& cancel,
                                                     std::set<Edge>* oversized, double limit,
                                                     double gradient = 0.0,
                                                     VertexSpacingMemo* memo = nullptr);

// computeLocalSpacing for a refinement that keeps the edges it measures: with an empty `edges`
// it gathers the cells' edges into it, each with its bound; otherwise `edges` must be the cells'
// edges, ascending, and the missing bounds (NaN) and those of edges with an end looked up again
// since `memo.carriedClock` are computed.
std::pair<std::uint64_t, double> computeLocalSpacingOver(
    const std::vector<Cell>& cells, const std::vector<Point>& points, const SizingFunction& sizing,
    const std::function<void()>& cancel, std::set<Edge>* oversized, double limit, double gradient,
    VertexSpacingMemo& memo, LargeVector<VertexSpacingMemo::BoundedEdge>& edges);

// (number of faces across which the volume jumps by more than 8, largest neighbouring-cell
// volume ratio) over live cells.
std::pair<std::uint64_t, double> measureVolumeGrading(const std::vector<Cell>& cells,
                                                      const std::vector<Point>& points,
                                                      const std::function<void()>& cancel);

// A face pairing a caller already holds: its list of the cells, with dead cells (first index
// negative) in place and the live ones the cells in question in order, and the cell across each
// face of each (four a cell, face k as tetFace gives it, -1 on the boundary).
struct FacePairing {
    std::span<const Cell> cells;
    std::span<const std::int32_t> across;
};

// The number of each listed cell among the live ones (the count of live cells before it), -1
// for a dead one, and how many are live.
struct LiveNumbers {
    std::vector<std::int32_t> of;
    std::int32_t count = 0;
};

inline LiveNumbers numberLiveCells(std::span<const Cell> listed)
{
    LiveNumbers numbers;
    numbers.of.assign(listed.size(), -1);
    for (std::size_t c = 0; c < listed.size(); ++c)
        if (listed[c][0] >= 0)
            numbers.of[c] = numbers.count++;
    return numbers;
}

// visit(c, k, d) for each shared face of a pairing once, from the lower-numbered of its cells
// (c, face k, a live cell) to the cell d across, both as the pairing lists them, in the order of
// c and k. Throws std::runtime_error(invalid) unless there are four links a cell, each naming a
// listed cell or none; whether d is live is the visit's to check where it matters. `cancel`, if
// set, is called every 1024 cells.
template <class Visit>
void forEachPairedFace(const FacePairing& paired, const char* invalid,
                       const std::function<void()>& cancel, Visit&& visit)
{
    const std::span<const Cell> cells = paired.cells;
    const std::span<const std::int32_t> across = paired.across;
    if (across.size() != 4 * cells.size())
        throw std::runtime_error(invalid);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if ((c & 1023) == 0 && cancel)
            cancel();
        if (cells[c][0] < 0)
            continue;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::int32_t d = across[4 * c + k];
            if (d <= std::int32_t(c))
                continue;
            if (std::size_t(d) >= cells.size())
                throw std::runtime_error(invalid);
            visit(c, k, std::size_t(d));
        }
    }
}

// measureVolumeGrading over the faces of a pairing instead of pairing the faces again.
std::pair<std::uint64_t, double> measureVolumeGrading(const FacePairing& paired,
                                                      const std::vector<Point>& points,
                                                      const std::function<void()>& cancel);

}  // namespace vrix::meshing
