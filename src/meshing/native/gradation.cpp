#include "meshing/native/gradation.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/predicates.h"
#include "meshing/native/sharedfaces.h"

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

double VertexSpacingMemo::lookup(std::int32_t v, const Point& p, const SizingFunction& sizing)
{
    double& s = spacing[std::size_t(v)];
    Point& where = at[std::size_t(v)];
    if (s != 0.0 && sameBits(where, p))
        return s;
    const double fresh = sizing(p);
    s = usableSpacing(fresh) ? fresh : 0.0;
    where = p;
    changed[std::size_t(v)] = ++clock;
    return fresh;
}

double sizeRatio(double a, double b)
{
    if (a > 0.0 && b > 0.0)
        return std::max(a, b) / std::min(a, b);
    return kInfinity;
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

// Calls visit(a, b) for every distinct edge of the live cells, a < b, in ascending order.
template <class Visit>
void forEachCellEdge(const std::vector<Cell>& cells, const std::function<void()>& cancel,
                     Visit&& visit)
{
    if (cells.size() > 384307168202282325ULL)
        throw std::runtime_error("Native edge addressing capacity exceeded.");
    // Each edge goes into the bucket of its smaller vertex, the cells read once in order, and
    // each bucket's distinct larger ends are sorted: the edges come out in the order one sort of
    // all six edges of every cell gives, from many short sorts.
    std::int64_t top = -1;
    for (std::size_t c = 0; c < cells.size(); ++c) {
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
        if (cell[0] >= 0)
            for (const auto& pair : kPairs) {
                const std::int32_t u = cell[std::size_t(pair[0])], w = cell[std::size_t(pair[1])];
                if (u != w)
                    ++start[std::size_t(std::min(u, w)) + 1];
            }
    for (std::size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    LargeVector<std::int32_t> ends(start.back());
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (const Cell& cell : cells)
            if (cell[0] >= 0)
                for (const auto& pair : kPairs) {
                    const std::int32_t u = cell[std::size_t(pair[0])];
                    const std::int32_t w = cell[std::size_t(pair[1])];
                    if (u != w)
                        ends[next[std::size_t(std::min(u, w))]++] = std::max(u, w);
                }
    }
    // Each larger end is taken once (the vertex it was last taken for is kept with it), so only
    // the distinct ends are sorted.
    std::vector<std::int32_t> larger;
    std::vector<std::int32_t> takenFor(std::size_t(top + 1), -1);
    for (std::int64_t a = 0; a <= top; ++a) {
        larger.clear();
        for (std::size_t i = start[std::size_t(a)]; i < start[std::size_t(a) + 1]; ++i) {
            const std::int32_t b = ends[i];
            if (takenFor[std::size_t(b)] != a) {
                takenFor[std::size_t(b)] = std::int32_t(a);
                larger.push_back(b);
            }
        }
        std::sort(larger.begin(), larger.end());
        for (const std::int32_t b : larger)
            visit(std::int32_t(a), b);
    }
}

}  // namespace

LargeVector<Edge> collectCellEdges(const std::vector<Cell>& cells,
                                   const std::function<void()>& cancel)
{
    LargeVector<Edge> edges;
    edges.reserve(cells.size() + cells.size() / 4 + 8);
    forEachCellEdge(cells, cancel,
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
    VertexSpacingMemo& known = memo ? *memo : local;
    known.cover(points.size());
    // Each end's spacing is looked up once, in vertex order, rather than once for every edge
    // at it; a failed lookup fails the call as before. The ends are the vertices of the live
    // cells with two distinct vertices: in such a cell every vertex differs from another one.
    {
        std::vector<char> used(points.size(), 0);
        for (const Cell& cell : cells) {
            if (cell[0] < 0 || (cell[0] == cell[1] && cell[0] == cell[2] && cell[0] == cell[3]))
                continue;
            for (const std::int32_t v : cell)
                used[std::size_t(v)] = 1;
        }
        for (std::size_t v = 0; v < used.size(); ++v) {
            if ((v & 4095) == 0 && cancel)
                cancel();
            if (used[v] && !usableSpacing(known.lookup(std::int32_t(v), points[v], sizing)))
                invalidSpacing();
        }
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
    // The edges are measured as they come rather than gathered first.
    forEachCellEdge(cells, cancel, [&](const std::int32_t a, const std::int32_t b) {
        if ((e++ & 255) == 0 && cancel)
            cancel();
        const Edge edge{a, b};
        const double sA = known.spacing[std::size_t(a)];
        const double sB = known.spacing[std::size_t(b)];
        const Point& pA = points[std::size_t(a)];
        const Point& pB = points[std::size_t(b)];
        while (cursor < before.size() && before[cursor].edge < edge)
            ++cursor;
        const VertexSpacingMemo::Midpoint* kept = nullptr;
        if (cursor < before.size() && before[cursor].edge == edge &&
            known.changed[std::size_t(a)] < before[cursor].when &&
            known.changed[std::size_t(b)] < before[cursor].when) {
            kept = &before[cursor];
            after.push_back(*kept);
        }
        const Point d = geometry::subtract(pB, pA);
        const double length = geometry::magnitude(d);
        if (gradient > 0.0) {
            // The midpoint spacing is at least the larger end spacing less the gradient over
            // half the edge; the margins lie far above the rounding of either lookup, so the
            // ratio from that floor is never below the ratio from the lookup.
            const double scale = 1.0 + std::max({std::fabs(pA.x), std::fabs(pA.y), std::fabs(pA.z),
                                                  std::fabs(pB.x), std::fabs(pB.y), std::fabs(pB.z)});
            const double floor =
                std::max(sA, sB) - gradient * length * 0.5 * (1.0 + 1e-9) - 1e-12 * scale;
            const double cap = ratioFromMidpoint(length, sA, sB, floor);
            if (cap <= largest && !(cap > threshold))
                return;
        }
        double u;
        if (kept) {
            u = kept->spacing;
        } else {
            u = sizing(geometry::add(pA, geometry::scale(d, 0.5)));
            if (!usableSpacing(u))
                invalidSpacing();
            after.push_back({edge, u, ++known.clock});
        }
        const double r = ratioFromMidpoint(length, sA, sB, u);
        largest = std::max(largest, r);
        if (r > threshold) {
            ++count;
            if (oversized)
                oversized->insert(edge);
        }
    });
    known.midpoints.swap(after);
    return {count, largest};
}

std::pair<std::uint64_t, double> measureVolumeGrading(const std::vector<Cell>& cells,
                                                      const std::vector<Point>& points,
                                                      const std::function<void()>& cancel)
{
    std::vector<double> volume(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if ((c & 1023) == 0 && cancel)
            cancel();
        volume[c] = orient3d(cells[c], points);
    }
    std::uint64_t steep = 0, pairs = 0;
    double largest = 1.0;
    forEachSharedFace(cells, "Non-manifold gradation face.",
                      [&](std::int32_t lower, std::int32_t upper) {
                          if ((++pairs & 4095) == 0 && cancel)
                              cancel();
                          const double r = sizeRatio(volume[std::size_t(lower) / 4],
                                                     volume[std::size_t(upper) / 4]);
                          largest = std::max(largest, r);
                          if (r > 8.0000000008)
                              ++steep;
                      });
    return {steep, largest};
}

}  // namespace vrix::meshing
