#include "meshing/native/gradation.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/predicates.h"
#include "meshing/native/sharedfaces.h"
#include "meshing/native/sliverbounds.h"
#include "meshing/native/sortfour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vrix::meshing {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool usableSpacing(double s)
{
    return std::isfinite(s) && s > 0.0;
}

[[noreturn]] void invalidSpacing()
{
    throw std::runtime_error("Invalid native local mesh spacing.");
}

// The edge ratio from the end spacings and the midpoint spacing u; never falls as u grows.
double ratioFromMidpoint(double length, double sA, double sB, double u)
{
    // The spacing may grow from each end at most by the grading over the edge's own length.
    const double g = length * 0.8 * 0.5;
    const double w = std::min({sA, sB, u, (u + sA - g) * 0.5, (u + sB - g) * 0.5});
    return w > 0.0 ? length / w : kInfinity;
}

}  // namespace

double VertexSpacingMemo::lookUpAfresh(std::int32_t v, const Point& p,
                                        const SizingFunction& sizing)
{
    double& s = spacing[std::size_t(v)];
    Point& where = at[std::size_t(v)];
    const double fresh = sizing(p);
    s = usableSpacing(fresh) ? fresh : 0.0;
    where = p;
    changed[std::size_t(v)] = ++clock;
    return fresh;
}

double edgeSpacingRatio(const Point& pA, const Point& pB, double sA, double sB,
                        const SizingFunction& sizing)
{
    const Point d = geometry::subtract(pB, pA);
    const double length = geometry::magnitude(d);
    const double u = sizing(geometry::add(pA, geometry::scale(d, 0.5)));
    if (!usableSpacing(u))
        invalidSpacing();
    return ratioFromMidpoint(length, sA, sB, u);
}

namespace {

// Sorts a bucket's few distinct ends (some six on average, rarely more than twenty) in place.
void sortFew(std::int32_t* first, std::int32_t* last)
{
    if (last - first > 32) {
        std::sort(first, last);
        return;
    }
    for (std::int32_t* i = first + 1; i < last; ++i) {
        const std::int32_t item = *i;
        std::int32_t* j = i;
        for (; j > first && item < *(j - 1); --j)
            *j = *(j - 1);
        *j = item;
    }
}

// Calls visit(a, b) for every distinct edge of the live cells, a < b, in ascending order.
// `vertexCount`, when positive, bounds the cells' vertex indices, which spares a pass that finds
// the largest. counted(cell) is called for every live cell in the pass that counts the edges,
// and ready() once before the first visit.
template <class Counted, class Ready, class Visit>
void forEachCellEdge(const std::vector<Cell>& cells, const std::function<void()>& cancel,
                     std::size_t vertexCount, Counted&& counted, Ready&& ready, Visit&& visit)
{
    if (cells.size() > 384307168202282325ULL)
        throw std::runtime_error("Native edge addressing capacity exceeded.");
    // Each edge goes into the bucket of its smaller vertex, the cells read once in order, and
    // each bucket's distinct larger ends are sorted: the edges come out in the order one sort of
    // all six edges of every cell gives, from many short sorts.
    std::int64_t top = std::int64_t(vertexCount) - 1;
    for (std::size_t c = 0; vertexCount == 0 && c < cells.size(); ++c) {
        if ((c & 1023) == 0 && cancel)
            cancel();
        const Cell& cell = cells[c];
        if (cell[0] < 0)
            continue;
        for (const std::int32_t v : cell)
            top = std::max<std::int64_t>(top, v);
    }
    static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    std::vector<std::size_t> start(std::size_t(top + 2), 0);
    for (const Cell& cell : cells)
        if (cell[0] >= 0) {
            counted(cell);
            for (const auto& pair : kPairs) {
                const std::int32_t u = cell[std::size_t(pair[0])], w = cell[std::size_t(pair[1])];
                if (u != w)
                    ++start[std::size_t(std::min(u, w)) + 1];
            }
        }
    for (std::size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    // Every end is written below before it is read.
    UnsetVector<std::int32_t> ends(start.back());
    {
        // The order of the ends within a bucket does not matter (each bucket is made distinct
        // and sorted below), so a cell's vertices are sorted once and each vertex's larger ones
        // dealt together rather than every pair ordered on its own.
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (const Cell& cell : cells) {
            if (cell[0] < 0)
                continue;
            std::int32_t v[4] = {cell[0], cell[1], cell[2], cell[3]};
            sortFour(v);
            if (v[0] != v[1] && v[1] != v[2] && v[2] != v[3]) {
                std::int32_t* const e0 = &ends[next[std::size_t(v[0])]];
                next[std::size_t(v[0])] += 3;
                e0[0] = v[1];
                e0[1] = v[2];
                e0[2] = v[3];
                std::int32_t* const e1 = &ends[next[std::size_t(v[1])]];
                next[std::size_t(v[1])] += 2;
                e1[0] = v[2];
                e1[1] = v[3];
                ends[next[std::size_t(v[2])]++] = v[3];
                continue;
            }
            // A cell with a repeated vertex: each pair of distinct vertices once per pair of
            // places, as the count above has it.
            for (int i = 0; i < 3; ++i)
                for (int j = i + 1; j < 4; ++j)
                    if (v[i] != v[j])
                        ends[next[std::size_t(v[i])]++] = v[j];
        }
    }
    ready();
    // Each larger end is taken once (the vertex it was last taken for is kept with it), so only
    // the distinct ends are sorted. They are gathered at the front of the bucket itself, which
    // the loop has read past by then.
    std::vector<std::int32_t> takenFor(std::size_t(top + 1), -1);
    for (std::int64_t a = 0; a <= top; ++a) {
        std::int32_t* const first = ends.data() + start[std::size_t(a)];
        std::int32_t* last = first;
        for (std::size_t i = start[std::size_t(a)]; i < start[std::size_t(a) + 1]; ++i) {
            const std::int32_t b = ends[i];
            if (takenFor[std::size_t(b)] != a) {
                takenFor[std::size_t(b)] = std::int32_t(a);
                *last++ = b;
            }
        }
        sortFew(first, last);
        for (const std::int32_t* b = first; b < last; ++b)
            visit(std::int32_t(a), *b);
    }
}

}  // namespace

LargeVector<Edge> collectCellEdges(const std::vector<Cell>& cells,
                                   const std::function<void()>& cancel)
{
    LargeVector<Edge> edges;
    edges.reserve(cells.size() + cells.size() / 4 + 8);
    forEachCellEdge(
        cells, cancel, 0, [](const Cell&) {}, [] {},
        [&](std::int32_t a, std::int32_t b) { edges.emplace_back(a, b); });
    return edges;
}

double maxSpacingRatio(const std::vector<Cell>& cells, const std::vector<Point>& points,
                       const std::vector<double>& spacing, const SizingFunction& sizing,
                       const std::function<void()>& cancel)
{
    double largest = 0.0;
    const LargeVector<Edge> edges = collectCellEdges(cells, cancel);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if ((e & 255) == 0 && cancel)
            cancel();
        const auto [a, b] = edges[e];
        const double r = edgeSpacingRatio(points[std::size_t(a)], points[std::size_t(b)],
                                          spacing[std::size_t(a)], spacing[std::size_t(b)], sizing);
        largest = std::max(largest, r);
    }
    return largest;
}

namespace {

using BoundedEdge = VertexSpacingMemo::BoundedEdge;

// computeLocalSpacing's body. Without `edges` it gathers the edges and measures them; with an
// empty list it also keeps them there with their bounds; with a list it walks that instead of
// the cells.
std::pair<std::uint64_t, double> localSpacing(const std::vector<Cell>& cells,
                                              const std::vector<Point>& points,
                                              const SizingFunction& sizing,
                                              const std::function<void()>& cancel,
                                              std::set<Edge>* oversized, double limit,
                                              double gradient, VertexSpacingMemo& known,
                                              LargeVector<BoundedEdge>* edges)
{
    known.cover(points.size());
    // Each end's spacing is looked up once, in vertex order, rather than once for every edge
    // at it; a failed lookup fails the call as before. The ends are the vertices of the live
    // cells with two distinct vertices: in such a cell every vertex differs from another one.
    // A gather of the edges marks them in its pass over the cells rather than in one of its own.
    std::vector<char> used(points.size(), 0);
    auto markEnds = [&](const Cell& cell) __attribute__((always_inline)) {
        if (cell[0] == cell[1] && cell[0] == cell[2] && cell[0] == cell[3])
            return;
        for (const std::int32_t v : cell)
            used[std::size_t(v)] = 1;
    };
    // 1 + the largest coordinate magnitude of the ends.
    double scale = 1.0;
    auto lookUpEnds = [&] {
        double extent = 0.0;
        for (std::size_t v = 0; v < used.size(); ++v) {
            if ((v & 4095) == 0 && cancel)
                cancel();
            if (!used[v])
                continue;
            const Point& p = points[v];
            if (!usableSpacing(known.lookup(std::int32_t(v), p, sizing)))
                invalidSpacing();
            extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        }
        scale = 1.0 + extent;
        std::vector<char>().swap(used);
    };
    const bool listed = edges && !edges->empty();
    if (listed) {
        for (const Cell& cell : cells)
            if (cell[0] >= 0)
                markEnds(cell);
        lookUpEnds();
    }
    std::uint64_t count = 0;
    double largest = 0.0;
    const double threshold = limit * 1.0000000001;
    // The midpoints of the last call, walked alongside the edges (both ascending); those still
    // current are carried into the next list.
    const std::vector<VertexSpacingMemo::Midpoint>& before = known.midpoints;
    std::vector<VertexSpacingMemo::Midpoint> after;
    after.reserve(before.size() + before.size() / 8 + 16);
    std::size_t cursor = 0, e = 0;
    // The last call's midpoint of the edge while neither end has been looked up afresh since,
    // carried into the new list; called for every edge in ascending order.
    auto keptMidpoint = [&](const Edge& edge)
        __attribute__((always_inline)) -> const VertexSpacingMemo::Midpoint* {
        while (cursor < before.size() && before[cursor].edge < edge)
            ++cursor;
        if (cursor < before.size() && before[cursor].edge == edge &&
            known.changed[std::size_t(edge.first)] < before[cursor].when &&
            known.changed[std::size_t(edge.second)] < before[cursor].when) {
            after.push_back(before[cursor]);
            return &before[cursor];
        }
        return nullptr;
    };
    // The bound reads only the ends' positions and spacings.
    auto bound = [&](double sA, double sB, double length) {
        // The midpoint spacing is at least the larger end spacing less the gradient over half
        // the edge; the margins lie far above the rounding of either lookup (the coordinate
        // scale of all the ends stands for that of the edge's), so the ratio from that floor is
        // never below the ratio from the lookup.
        const double floor =
            std::max(sA, sB) - gradient * length * 0.5 * (1.0 + 1e-9) - 1e-12 * scale;
        return ratioFromMidpoint(length, sA, sB, floor);
    };
    // An edge whose bound keeps it at or below both the limit and the largest ratio so far
    // cannot change the result and is not looked up at its midpoint.
    auto skipped = [&](double cap) {
        return cap <= largest && !(cap > threshold);
    };
    // Measures edge (a, b) past the bound `cap` (NaN: not bounded yet, then bounded here).
    auto measure = [&](const std::int32_t a, const std::int32_t b, double& cap,
                       const VertexSpacingMemo::Midpoint* kept) __attribute__((always_inline)) {
        const double sA = known.spacing[std::size_t(a)];
        const double sB = known.spacing[std::size_t(b)];
        const Point& pA = points[std::size_t(a)];
        const Point& pB = points[std::size_t(b)];
        const Point d = geometry::subtract(pB, pA);
        if (gradient > 0.0) {
            if (std::isnan(cap)) {
                // The bound grows with the length (its floor falls), so one from a length a
                // little above the exact one still bounds the ratio: the root of the squared
                // length, grown far past the rounding of either, spares most edges the exact
                // length's divisions.
                const double squared = geometry::dot(d, d);
                cap = bound(sA, sB,
                            squared > 1e-200 && squared < 1e300
                                ? std::sqrt(squared) * (1.0 + 1e-12)
                                : geometry::magnitude(d));
            }
            if (skipped(cap))
                return;
        }
        const double length = geometry::magnitude(d);
        double u;
        if (kept) {
            u = kept->spacing;
        } else {
            u = sizing(geometry::add(pA, geometry::scale(d, 0.5)));
            if (!usableSpacing(u))
                invalidSpacing();
            after.push_back({{a, b}, u, ++known.clock});
        }
        const double r = ratioFromMidpoint(length, sA, sB, u);
        largest = std::max(largest, r);
        if (r > threshold) {
            ++count;
            if (oversized)
                oversized->insert({a, b});
        }
    };
    if (listed) {
        // A kept bound holds while neither end has been looked up afresh since it was kept.
        const std::uint64_t keptClock = known.carriedClock;
        const bool bounded = gradient > 0.0;
        for (BoundedEdge& edge : *edges) {
            if ((e++ & 255) == 0 && cancel)
                cancel();
            const auto [a, b] = edge.edge;
            const VertexSpacingMemo::Midpoint* kept = keptMidpoint(edge.edge);
            if (known.changed[std::size_t(a)] > keptClock ||
                known.changed[std::size_t(b)] > keptClock)
                edge.cap = std::numeric_limits<double>::quiet_NaN();
            else if (bounded && skipped(edge.cap))
                continue;
            measure(a, b, edge.cap, kept);
        }
    } else {
        // The edges are measured as they come rather than gathered first.
        if (edges)
            edges->reserve(cells.size() + cells.size() / 4 + 8);
        // Every end has its spacing looked up (lookUpEnds) before its edges are measured: the
        // points bound the ends.
        const std::size_t n = points.size();
        forEachCellEdge(cells, cancel, n, markEnds, lookUpEnds,
                        [&](const std::int32_t a, const std::int32_t b) {
                            if ((e++ & 255) == 0 && cancel)
                                cancel();
                            double cap = std::numeric_limits<double>::quiet_NaN();
                            measure(a, b, cap, keptMidpoint({a, b}));
                            if (edges)
                                edges->push_back({{a, b}, cap});
                        });
    }
    known.midpoints.swap(after);
    return {count, largest};
}

}  // namespace

std::pair<std::uint64_t, double> computeLocalSpacing(const std::vector<Cell>& cells,
                                                     const std::vector<Point>& points,
                                                     const SizingFunction& sizing,
                                                     const std::function<void()>& cancel,
                                                     std::set<Edge>* oversized, double limit,
                                                     double gradient, VertexSpacingMemo* memo)
{
    if (!sizing)
        return {0, 0.0};
    VertexSpacingMemo local;
    return localSpacing(cells, points, sizing, cancel, oversized, limit, gradient,
                        memo ? *memo : local, nullptr);
}

std::pair<std::uint64_t, double> computeLocalSpacingOver(
    const std::vector<Cell>& cells, const std::vector<Point>& points, const SizingFunction& sizing,
    const std::function<void()>& cancel, std::set<Edge>* oversized, double limit, double gradient,
    VertexSpacingMemo& memo, LargeVector<VertexSpacingMemo::BoundedEdge>& edges)
{
    if (!sizing)
        return {0, 0.0};
    return localSpacing(cells, points, sizing, cancel, oversized, limit, gradient, memo, &edges);
}

namespace {

// The signed volume of each cell in use (0 for a cell out of use), polling every 1024 cells;
// orient3d's value, most of them without its call and two of its square roots.
std::vector<double> cellVolumes(std::span<const Cell> cells, const std::vector<Point>& points,
                                const std::function<void()>& cancel)
{
    std::vector<double> volume(cells.size(), 0.0);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if ((c & 1023) == 0 && cancel)
            cancel();
        if (cells[c][0] >= 0)
            volume[c] = sliver::cellVolume(cells[c], points);
    }
    return volume;
}

// The steep faces and the largest volume ratio over the faces added. Neither depends on the
// order the faces come in.
struct GradingTally {
    std::uint64_t steep = 0;
    double largest = 1.0;
    void add(double r)
    {
        largest = std::max(largest, r);
        if (r > 8.0000000008)
            ++steep;
    }
};

}  // namespace

std::pair<std::uint64_t, double> measureVolumeGrading(const std::vector<Cell>& cells,
                                                      const std::vector<Point>& points,
                                                      const std::function<void()>& cancel)
{
    const std::vector<double> volume = cellVolumes(cells, points, cancel);
    std::uint64_t pairs = 0;
    GradingTally tally;
    forEachSharedFace(cells, "Non-manifold gradation face.",
                      [&](std::int32_t lower, std::int32_t upper) {
                          if ((++pairs & 4095) == 0 && cancel)
                              cancel();
                          tally.add(sizeRatio(volume[std::size_t(lower) / 4],
                                              volume[std::size_t(upper) / 4]));
                      });
    return {tally.steep, tally.largest};
}

std::pair<std::uint64_t, double> measureVolumeGrading(const FacePairing& paired,
                                                      const std::vector<Point>& points,
                                                      const std::function<void()>& cancel)
{
    const std::span<const Cell> cells = paired.cells;
    if (paired.across.size() != 4 * cells.size())
        throw std::runtime_error("Invalid gradation face pairing.");
    const std::vector<double> volume = cellVolumes(cells, points, cancel);
    GradingTally tally;
    forEachPairedFace(paired, "Invalid gradation face pairing.", cancel,
                      [&](std::size_t c, std::size_t, std::size_t d) {
                          tally.add(sizeRatio(volume[c], volume[d]));
                      });
    return {tally.steep, tally.largest};
}

}  // namespace vrix::meshing
