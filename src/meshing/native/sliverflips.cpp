#include "meshing/native/sliverflips.h"

#include "meshing/native/freedmemory.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/sliverlists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrix::meshing {

namespace {

using EdgeKey = std::pair<std::int32_t, std::int32_t>;

constexpr int kFaceTable[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};

// Oriented boundary of a handful of cells as a key-sorted flat list; false when not a cavity.
bool boundaryOf(const std::vector<Cell>& cells, std::vector<std::pair<FaceKey, int>>& out)
{
    struct Use {
        FaceKey key;
        int count;
        int sum;
    };
    std::vector<Use> uses;
    uses.reserve(cells.size() * 4);
    for (const Cell& c : cells) {
        for (const auto& f : kFaceTable) {
            const std::int32_t a = c[std::size_t(f[0])], b = c[std::size_t(f[1])],
                               d = c[std::size_t(f[2])];
            const FaceKey key = sortedKey(a, b, d);
            const int parity = tripleParity(a, b, d);
            auto it =
                std::find_if(uses.begin(), uses.end(), [&](const Use& u) { return u.key == key; });
            if (it == uses.end())
                uses.push_back({key, 1, parity});
            else {
                ++it->count;
                it->sum += parity;
            }
        }
    }
    out.clear();
    for (const Use& u : uses) {
        if (u.count == 1)
            out.emplace_back(u.key, u.sum);
        else if (u.count != 2 || u.sum != 0)
            return false;
    }
    std::sort(out.begin(), out.end());
    return true;
}

}  // namespace

double sliverMeasure(const std::vector<Point>& points, const Cell& cell)
{
    // orient3d and volumeEdgeRatio in one, bit for bit: the three edges from the first vertex
    // are the rows of orient3d's determinant and three of the six edges the longest is taken
    // from, so they are formed once; orient3d's own exact path decides the rare close call.
    const Point& p0 = points[std::size_t(cell[0])];
    const Point& p1 = points[std::size_t(cell[1])];
    const Point& p2 = points[std::size_t(cell[2])];
    const Point& p3 = points[std::size_t(cell[3])];
    const auto [a1, a2, a3, det] = plainOrientation(p0, p1, p2, p3);
    const double d1 = geometry::dot(a1, a1), d2 = geometry::dot(a2, a2),
                 d3 = geometry::dot(a3, a3);
    // The largest of three correctly rounded square roots is the root of the largest.
    const double l = std::sqrt(std::max(std::max(d1, d2), d3));
    const double volume =
        ((l * 1e-14) * l) * l > std::fabs(det) ? orient3d(p0, p1, p2, p3) : det / 6.0;
    if (!(volume > 0.0))
        return 0.0;
    const Point e12 = geometry::subtract(p2, p1), e13 = geometry::subtract(p3, p1),
                e23 = geometry::subtract(p3, p2);
    const double longest2 = std::max(std::max(std::max(d1, d2), d3),
                                     std::max(std::max(geometry::dot(e12, e12),
                                                       geometry::dot(e13, e13)),
                                              geometry::dot(e23, e23)));
    const double longest = std::sqrt(longest2);
    return volume * 6.0 / (longest * longest2);
}

// sliverMeasure's determinant against the threshold times the cube of the longest edge, both
// squared: with the determinant that far from zero sliverMeasure takes it as it is, and its
// roundings, a few units in the last place, stay far inside the margin of 1e-9 on the threshold.
// Lengths out of a safe range leave the decision to sliverMeasure.
bool sliverMeasureSurelyAbove(const std::vector<Point>& points, const Cell& cell,
                              double threshold)
{
    const Point& p0 = points[std::size_t(cell[0])];
    const Point& p1 = points[std::size_t(cell[1])];
    const Point& p2 = points[std::size_t(cell[2])];
    const Point& p3 = points[std::size_t(cell[3])];
    const auto [a1, a2, a3, det] = plainOrientation(p0, p1, p2, p3);
    if (!(det > 0.0))
        return false;
    const Point e12 = geometry::subtract(p2, p1), e13 = geometry::subtract(p3, p1),
                e23 = geometry::subtract(p3, p2);
    const double longest2 = std::max(
        std::max(std::max(geometry::dot(a1, a1), geometry::dot(a2, a2)), geometry::dot(a3, a3)),
        std::max(std::max(geometry::dot(e12, e12), geometry::dot(e13, e13)),
                 geometry::dot(e23, e23)));
    if (!(longest2 > 1e-60) || !(longest2 < 1e60))
        return false;
    const double floor = threshold * (1.0 + 1e-9);
    return det * det > (floor * floor) * (longest2 * longest2 * longest2);
}

std::array<bool, 2> sliverMeasuresSurelyAbove(const std::vector<Point>& points, const Cell& first,
                                              const Cell& second, double threshold)
{
#if defined(__SSE2__)
    // One cell a lane, each operation for operation that of sliverMeasureSurelyAbove, std::max
    // included: the same doubles, so the same verdicts.
    auto load = [&](int k, double Point::*axis) {
        return _mm_set_pd(points[std::size_t(second[std::size_t(k)])].*axis,
                          points[std::size_t(first[std::size_t(k)])].*axis);
    };
    struct Lanes {
        __m128d x, y, z;
    };
    auto corner = [&](int k) { return Lanes{load(k, &Point::x), load(k, &Point::y), load(k, &Point::z)}; };
    auto minus = [](const Lanes& p, const Lanes& q) {
        return Lanes{_mm_sub_pd(p.x, q.x), _mm_sub_pd(p.y, q.y), _mm_sub_pd(p.z, q.z)};
    };
    auto squared = [](const Lanes& v) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(v.x, v.x), _mm_mul_pd(v.y, v.y)),
                          _mm_mul_pd(v.z, v.z));
    };
    // std::max(a, b), b where a < b and else a, NaN included: maxpd(b, a) takes b where
    // b > a and else a.
    auto larger = [](__m128d a, __m128d b) { return _mm_max_pd(b, a); };
    const Lanes p0 = corner(0), p1 = corner(1), p2 = corner(2), p3 = corner(3);
    const Lanes a1 = minus(p1, p0), a2 = minus(p2, p0), a3 = minus(p3, p0);
    const __m128d det = _mm_add_pd(
        _mm_sub_pd(
            _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(a3.z, a2.y), _mm_mul_pd(a3.y, a2.z)), a1.x),
            _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(a3.z, a2.x), _mm_mul_pd(a3.x, a2.z)), a1.y)),
        _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(a3.y, a2.x), _mm_mul_pd(a3.x, a2.y)), a1.z));
    const __m128d longest2 =
        larger(larger(larger(squared(a1), squared(a2)), squared(a3)),
               larger(larger(squared(minus(p2, p1)), squared(minus(p3, p1))),
                      squared(minus(p3, p2))));
    const double floor = threshold * (1.0 + 1e-9);
    const __m128d bound = _mm_mul_pd(_mm_set1_pd(floor * floor),
                                     _mm_mul_pd(_mm_mul_pd(longest2, longest2), longest2));
    const __m128d sure = _mm_and_pd(
        _mm_and_pd(_mm_cmpgt_pd(det, _mm_setzero_pd()),
                   _mm_cmpgt_pd(_mm_mul_pd(det, det), bound)),
        _mm_and_pd(_mm_cmpgt_pd(longest2, _mm_set1_pd(1e-60)),
                   _mm_cmplt_pd(longest2, _mm_set1_pd(1e60))));
    const int bits = _mm_movemask_pd(sure);
    return {(bits & 1) != 0, (bits & 2) != 0};
#else
    return {sliverMeasureSurelyAbove(points, first, threshold),
            sliverMeasureSurelyAbove(points, second, threshold)};
#endif
}

std::array<std::pair<std::int32_t, std::int32_t>, 6> cellEdges(const Cell& cell)
{
    auto edge = [&](int i, int j) {
        const std::int32_t a = cell[std::size_t(i)], b = cell[std::size_t(j)];
        return std::make_pair(std::min(a, b), std::max(a, b));
    };
    return {edge(0, 1), edge(0, 2), edge(0, 3), edge(1, 2), edge(1, 3), edge(2, 3)};
}

std::map<FaceKey, int> orientedBoundaryFaces(const std::vector<Cell>& cells)
{
    std::vector<std::pair<FaceKey, int>> faces;
    if (!boundaryOf(cells, faces))
        return {};
    return {faces.begin(), faces.end()};
}

double ringTriangleCells(std::int32_t a, std::int32_t b, std::int32_t c,
                         const std::pair<std::int32_t, std::int32_t>& edge,
                         const std::vector<Point>& points, std::vector<Cell>& out)
{
    const Point& pa = points[std::size_t(a)];
    const Point& pb = points[std::size_t(b)];
    const Point& pc = points[std::size_t(c)];
    const int s0 = orientSign(pa, pb, pc, points[std::size_t(edge.first)]);
    const int s1 = orientSign(pa, pb, pc, points[std::size_t(edge.second)]);
    if (!(s0 * s1 < 0))
        return -1.0;
    double smallest = 1e100;
    for (std::int32_t w : {edge.first, edge.second}) {
        const int s = orientSign(pb, pc, points[std::size_t(w)], pa);
        if (s == 0)
            return -1.0;
        const Cell cell = s < 0 ? Cell{a, c, b, w} : Cell{a, b, c, w};
        out.push_back(cell);
        smallest = std::min(smallest, sliverMeasure(points, cell));
    }
    return smallest;
}

bool edgeRing(const std::vector<Cell>& cells, std::int32_t u, std::int32_t w,
              const std::vector<std::int32_t>& around,
              std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>>& scratch,
              std::vector<std::int32_t>& ring)
{
    scratch.clear();
    auto neighboursOf = [&](std::int32_t v) -> std::vector<std::int32_t>& {
        for (auto& entry : scratch)
            if (entry.first == v)
                return entry.second;
        scratch.push_back({v, {}});
        return scratch.back().second;
    };
    for (std::int32_t index : around) {
        std::int32_t pq[2] = {-1, -1};
        int k = 0;
        for (std::int32_t v : cells[std::size_t(index)])
            if (v != u && v != w && k < 2)
                pq[k++] = v;
        neighboursOf(pq[0]).push_back(pq[1]);
        neighboursOf(pq[1]).push_back(pq[0]);
    }
    if (scratch.size() != around.size())
        return false;
    for (const auto& entry : scratch)
        if (entry.second.size() != 2)
            return false;
    std::sort(scratch.begin(), scratch.end());
    auto neighbours = [&](std::int32_t v) -> const std::vector<std::int32_t>& {
        return std::lower_bound(scratch.begin(), scratch.end(),
                                std::make_pair(v, std::vector<std::int32_t>{}))
            ->second;
    };
    ring.clear();
    std::int32_t current = scratch.front().first, previous = -1;
    ring.push_back(current);
    while (ring.size() < around.size()) {
        const auto& next = neighbours(current);
        const std::int32_t v = next[0] != previous ? next[0] : next[1];
        if (std::find(ring.begin(), ring.end(), v) != ring.end())
            return false;
        ring.push_back(v);
        previous = current;
        current = v;
    }
    return true;
}

namespace {

class SliverPass {
public:
    SliverPass(std::vector<Cell>& cells, const std::vector<Point>& points,
               const std::function<void()>& cancel, double threshold)
        : cells(cells)
        , points(points)
        , cancel(cancel)
        , threshold(threshold)
    {
        vertexCells.build(cells, points.size());
    }

    std::size_t run()
    {
        std::size_t flips = 0;
        for (int pass = 0; pass < 8;) {
            bool changed = false;
            const std::size_t n = cells.size();
            if (n == 0)
                break;
            clear.resize(n, 0);
            markClearAhead(n);
            // A poll a stretch of 512 cells, whose clear ones are passed over eight at a time.
            for (std::size_t stretch = 0; stretch < n; stretch += 512) {
                if (cancel)
                    cancel();
                const std::size_t end = std::min(n, stretch + 512);
                for (std::size_t w = nextUnclear(stretch, end); w < end;
                     w = nextUnclear(w + 1, end)) {
                    if (cells[w][0] < 0)
                        continue;
                    // The quick test has failed this cell already, or it took the place of one
                    // that a flip replaced: the exact measure decides.
                    if (sliverMeasure(points, cells[w]) > threshold) {
                        clear[w] = 1;
                        continue;
                    }
                    for (const EdgeKey& edge : cellEdges(cells[w])) {
                        if (!tryEdge(edge))
                            continue;
                        ++flips;
                        changed = true;
                        if (cells[w][0] < 0 || sliverMeasure(points, cells[w]) > threshold)
                            break;
                    }
                }
            }
            if (!changed)
                break;
            ++pass;
        }
        std::erase_if(cells, [](const Cell& c) { return c[0] < 0; });
        return flips;
    }

private:
    // The quick test of the cells of the pass not yet clear, two at a time, marking those it
    // vouches for. A flip clears the marks of the cells it replaces, so a mark set before the
    // pass reaches a cell holds as one set when it does, and the pass reads only the rest.
    void markClearAhead(std::size_t n)
    {
        std::size_t pending = n;
        for (std::size_t stretch = 0; stretch < n; stretch += 1024) {
            const std::size_t end = std::min(n, stretch + 1024);
            for (std::size_t w = nextUnclear(stretch, end); w < end; w = nextUnclear(w + 1, end)) {
                if (cells[w][0] < 0)
                    continue;
                if (pending == n) {
                    pending = w;
                    continue;
                }
                const std::array<bool, 2> above =
                    sliverMeasuresSurelyAbove(points, cells[pending], cells[w], threshold);
                clear[pending] = above[0];
                clear[w] = above[1];
                pending = n;
            }
            // A poll at the end of each full stretch: the pass polls at its start.
            if (end == stretch + 1024 && cancel)
                cancel();
        }
        if (pending < n)
            clear[pending] = sliverMeasureSurelyAbove(points, cells[pending], threshold);
    }

    // The first cell from w on, before `end`, not marked clear, or `end`.
    std::size_t nextUnclear(std::size_t w, std::size_t end) const
    {
        return sliver::firstNotOne(clear.data(), w, end);
    }

    // The cells around each vertex in the order they entered; the cells on an edge, in that
    // order, are those around one end that hold the other.
    void enter(std::int32_t index)
    {
        for (const std::int32_t v : cells[std::size_t(index)])
            if (v >= 0)
                vertexCells.push(std::size_t(v), index);
    }

    void leave(std::int32_t index)
    {
        for (const std::int32_t v : cells[std::size_t(index)]) {
            if (v >= 0)
                vertexCells.erase(std::size_t(v), index);
        }
    }

    void cellsOnEdge(const EdgeKey& edge, std::vector<std::int32_t>& out) const
    {
        out.clear();
        const auto a = vertexCells[std::size_t(edge.first)];
        const auto b = vertexCells[std::size_t(edge.second)];
        const bool fromFirst = a.size() <= b.size();
        const std::int32_t other = fromFirst ? edge.second : edge.first;
        for (const std::int32_t c : fromFirst ? a : b) {
            const Cell& cell = cells[std::size_t(c)];
            if (cell[0] == other || cell[1] == other || cell[2] == other || cell[3] == other)
                out.push_back(c);
        }
    }

    void buildCells(const EdgeKey& edge, int i, int j, std::vector<Cell>& out)
    {
        if (j - i <= 1)
            return;
        const int k = apex[std::size_t(i * n + j)];
        ringTriangleCells(ring[std::size_t(i)], ring[std::size_t(k)], ring[std::size_t(j)], edge,
                          points, out);
        buildCells(edge, i, k, out);
        buildCells(edge, k, j, out);
    }

    bool tryEdge(const EdgeKey& edge)
    {
        std::vector<std::int32_t>& old = oldIndices;
        cellsOnEdge(edge, old);
        if (old.size() < 3 || old.size() > 16)
            return false;
        if (cancel)
            cancel();
        double oldVolume = 0.0, oldMinimum = 1e100;
        int oldSlivers = 0;
        oldCells.clear();
        for (std::int32_t index : old) {
            const Cell& c = cells[std::size_t(index)];
            oldCells.push_back(c);
            oldVolume += orient3d(c, points);
            const double m = sliverMeasure(points, c);
            oldMinimum = std::min(oldMinimum, m);
            if (m <= threshold)
                ++oldSlivers;
        }
        if (!edgeRing(cells, edge.first, edge.second, old, ringMap, ring))
            return false;
        if (!boundaryOf(oldCells, oldBoundary))
            return false;

        n = int(ring.size());
        best.assign(std::size_t(n * n), -1.0);
        count.assign(std::size_t(n * n), 1000000);
        apex.assign(std::size_t(n * n), -1);
        for (int i = 0; i + 1 < n; ++i) {
            best[std::size_t(i * n + i + 1)] = 1e100;
            count[std::size_t(i * n + i + 1)] = 0;
        }
        for (int d = 2; d < n; ++d) {
            for (int j = d; j < n; ++j) {
                const int i = j - d;
                const std::size_t ij = std::size_t(i * n + j);
                for (int k = i + 1; k < j; ++k) {
                    const std::size_t ik = std::size_t(i * n + k), kj = std::size_t(k * n + j);
                    if (!(best[ik] > 0.0 && best[kj] > 0.0))
                        continue;
                    scratch.clear();
                    const double q = ringTriangleCells(ring[std::size_t(i)], ring[std::size_t(k)],
                                                       ring[std::size_t(j)], edge, points, scratch);
                    if (!(q > 0.0))
                        continue;
                    int slivers = count[ik] + count[kj];
                    for (const Cell& c : scratch)
                        if (sliverMeasure(points, c) <= threshold)
                            ++slivers;
                    const double minimum = std::min({q, best[ik], best[kj]});
                    if (slivers < count[ij] || (slivers == count[ij] && minimum > best[ij])) {
                        count[ij] = slivers;
                        best[ij] = minimum;
                        apex[ij] = k;
                    }
                }
            }
        }
        const std::size_t whole = std::size_t(n - 1);
        if (!(best[whole] > 0.0) || count[whole] > oldSlivers)
            return false;
        if (!(count[whole] < oldSlivers || best[whole] > 1.05 * oldMinimum))
            return false;

        newCells.clear();
        buildCells(edge, 0, n - 1, newCells);
        double newVolume = 0.0;
        for (const Cell& c : newCells)
            newVolume += orient3d(c, points);
        if (std::fabs(newVolume - oldVolume) > std::max(1e-8 * oldVolume, 1e-24))
            return false;
        if (!boundaryOf(newCells, newBoundary) || newBoundary != oldBoundary)
            return false;

        for (std::int32_t index : old) {
            leave(index);
            cells[std::size_t(index)] = {-1, -1, -1, -1};
            if (std::size_t(index) < clear.size())
                clear[std::size_t(index)] = 0;
        }
        // The new cells take the old ones' places, then places at the end.
        while (old.size() < newCells.size()) {
            old.push_back(std::int32_t(cells.size()));
            cells.push_back({-1, -1, -1, -1});
        }
        for (std::size_t j = 0; j < newCells.size(); ++j) {
            cells[std::size_t(old[j])] = newCells[j];
            enter(old[j]);
        }
        return true;
    }

    std::vector<Cell>& cells;
    const std::vector<Point>& points;
    const std::function<void()>& cancel;
    const double threshold;
    sliver::VertexCellLists vertexCells;
    // The cells found above the threshold and not replaced since: the points do not move, so
    // a later pass would find them so again.
    std::vector<std::uint8_t> clear;

    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> ringMap;
    std::vector<std::int32_t> ring;
    int n = 0;
    std::vector<double> best;
    std::vector<int> count;
    std::vector<int> apex;
    std::vector<std::int32_t> oldIndices;
    std::vector<Cell> oldCells, newCells, scratch;
    std::vector<std::pair<FaceKey, int>> oldBoundary, newBoundary;
};

}  // namespace

std::size_t removeSlivers(std::vector<Cell>& cells, const std::vector<Point>& points,
                          const std::function<void()>& cancel, double threshold)
{
    const std::size_t flips = SliverPass(cells, points, cancel, threshold).run();
    releaseFreedMemory();
    return flips;
}

}  // namespace vrix::meshing
