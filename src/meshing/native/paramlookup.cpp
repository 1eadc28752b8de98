/*
 * Answers the three spatial questions of the parameter-plane remesher: whether a spot is clear of
 * points, whether it lies inside the boundary, and how fine the mesh should be there. The point
 * grid is a hash of buckets that grows as points are added. The slabs and the segment grid are
 * each filled by one build(), which counts entries per cell, turns the counts into offsets and
 * then files the entries. Queries read what build() left, so it has to run again after its input
 * changes.
 */
#include "meshing/native/paramlookup.h"

#include <algorithm>
#include <limits>

namespace vrix::meshing {

// An infinite size turns every finite coordinate into zero on division, so cellOf gives 0 and all
// points land in cell (0, 0).
ClearanceGrid::ClearanceGrid(double spacing)
    : size(spacing > 0.0 && std::isfinite(spacing) ? 0.5 * spacing
                                                   : std::numeric_limits<double>::infinity())
{
}

// Only the index is stored, so a filed point must not move afterwards. With a spacing of 2 the
// cells have side 1, and (2.3, -0.4) goes to cell (2, -1).
void ClearanceGrid::add(std::int32_t index, const std::vector<UV>& points)
{
    const UV& q = points[std::size_t(index)];
    cells[key(cellOf(q.u), cellOf(q.v))].push_back(index);
}

bool ClearanceGrid::clear(const UV& x, double rho, const std::vector<UV>& points) const
{
    const std::int64_t i = cellOf(x.u), j = cellOf(x.v);
    for (std::int64_t di = -1; di <= 1; ++di) {
        for (std::int64_t dj = -1; dj <= 1; ++dj) {
            const auto it = cells.find(key(i + di, j + dj));
            if (it == cells.end())
                continue;
            for (const std::int32_t p : it->second) {
                const UV& a = points[std::size_t(p)];
                // Cells whose keys coincide merely share a bucket, since the distance itself
                // decides; a point at exactly rho does not block.
                if (std::hypot(a.u - x.u, a.v - x.v) < rho)
                    return false;
            }
        }
    }
    return true;
}

void RayCrossings::build(const std::vector<PlanarEdge>& edges, const std::vector<UV>& points)
{
    low = std::numeric_limits<double>::infinity();
    high = -low;
    for (const auto& [i, j] : edges) {
        for (const std::int32_t k : {i, j}) {
            low = std::min(low, points[std::size_t(k)].v);
            high = std::max(high, points[std::size_t(k)].v);
        }
    }
    // With no edges there is still one slab, because slabOf subtracts 2 from start.size().
    const std::size_t n = std::max<std::size_t>(1, edges.size());
    slabs = high > low ? double(n) / (high - low) : 0.0;
    if (!std::isfinite(slabs))
        slabs = 0.0;  // one slab holds every edge
    // Sized before the first range() call, since slabOf takes the last slab from it. Four edges
    // over v 0 to 2 give 2 slabs per unit: v = 1.5 falls in slab 3, and v = 2 is clamped to it.
    start.assign(n + 1, 0);
    auto range = [&](const Segment& s, std::size_t& first, std::size_t& last) {
        first = slabOf(std::min(s.p.v, s.r.v));
        last = slabOf(std::max(s.p.v, s.r.v));
    };
    std::vector<Segment> segments;
    segments.reserve(edges.size());
    for (const auto& [i, j] : edges) {
        const Segment s{points[std::size_t(i)], points[std::size_t(j)]};
        if (s.p.v == s.r.v)
            continue;  // never crossed: its v-range is empty
        segments.push_back(s);
        std::size_t first = 0, last = 0;
        range(s, first, last);
        for (std::size_t k = first; k <= last; ++k)
            ++start[k + 1];
    }
    for (std::size_t k = 0; k < n; ++k)
        start[k + 1] += start[k];
    filed.resize(start[n]);
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (const Segment& s : segments) {
        std::size_t first = 0, last = 0;
        range(s, first, last);
        for (std::size_t k = first; k <= last; ++k)
            filed[fill[k]++] = s;
    }
}

bool RayCrossings::inside(const UV& q) const
{
    if (!(q.v >= low && q.v < high))
        return false;
    bool in = false;
    const std::size_t k = slabOf(q.v);
    for (std::size_t i = start[k]; i < start[k + 1]; ++i) {
        const UV& p = filed[i].p;
        const UV& r = filed[i].r;
        // Each edge is half-open in v, so where the boundary passes upwards through a vertex at
        // exactly q.v, only the edge above counts and parity flips once. At a peak or a dip both
        // or neither count.
        if ((q.v < r.v) != (q.v < p.v)) {
            const double x = p.u + (q.v - p.v) * (r.u - p.u) / (r.v - p.v);
            if (q.u < x)
                in = !in;
        }
    }
    return in;
}

void SegmentGrid::build(const std::vector<SpacingSegment>& segments_, double cellSize)
{
    segments = &segments_;
    double lo[2] = {std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[2] = {-lo[0], -lo[1]};
    for (const SpacingSegment& g : segments_) {
        lo[0] = std::min(lo[0], g.boxMin.u);
        lo[1] = std::min(lo[1], g.boxMin.v);
        hi[0] = std::max(hi[0], g.boxMax.u);
        hi[1] = std::max(hi[1], g.boxMax.v);
    }
    // Cells of about the given size, at most 2^20 of them; one cell when the extent is unusable.
    size = cellSize > 0.0 && std::isfinite(cellSize) ? cellSize : 1.0;
    const bool usable = std::isfinite(hi[0] - lo[0]) && std::isfinite(hi[1] - lo[1]);
    auto count = [&](int a) {
        return usable ? std::floor((hi[a] - lo[a]) / size) + 1.0 : 1.0;
    };
    // An extent of 4096 by 4096 with size 1 would need 4097 x 4097 cells; doubling stops at size 8
    // with 513 x 513.
    while (count(0) * count(1) > double(1 << 20))
        size *= 2.0;
    for (int a = 0; a < 2; ++a) {
        origin[a] = usable ? lo[a] : 0.0;
        cells[a] = std::size_t(count(a));
    }
    const std::size_t n = cells[0] * cells[1];
    start.assign(n + 1, 0);
    auto visit = [&](const SpacingSegment& g, auto&& f) {
        const std::size_t u0 = cellOf(g.boxMin.u, 0), u1 = cellOf(g.boxMax.u, 0);
        const std::size_t v0 = cellOf(g.boxMin.v, 1), v1 = cellOf(g.boxMax.v, 1);
        for (std::size_t v = v0; v <= v1; ++v) {
            for (std::size_t u = u0; u <= u1; ++u)
                f(v * cells[0] + u);
        }
    };
    for (const SpacingSegment& g : segments_)
        visit(g, [&](std::size_t c) { ++start[c + 1]; });
    for (std::size_t c = 0; c < n; ++c)
        start[c + 1] += start[c];
    filed.resize(start[n]);
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    // Segments enter each cell in ascending index, so spacingAt applies them in the order a scan
    // of the whole list would.
    for (std::size_t i = 0; i < segments_.size(); ++i)
        visit(segments_[i], [&](std::size_t c) { filed[fill[c]++] = std::int32_t(i); });
}

double SegmentGrid::spacingAt(const UV& q, double spacing,
                              const std::function<double(const UV&)>& spacingFunction) const
{
    double s = spacingFunction ? std::min(spacingFunction(q), spacing) : spacing;
    // A point off the grid lies in no box; nor does one with an infinite coordinate, and at a
    // NaN every segment leaves the spacing as it is.
    if (!(std::isfinite(q.u) && std::isfinite(q.v)) || !segments || segments->empty())
        return s;
    const std::size_t c = cellOf(q.v, 1) * cells[0] + cellOf(q.u, 0);
    for (std::size_t i = start[c]; i < start[c + 1]; ++i)
        s = lowerBySegment((*segments)[std::size_t(filed[i])], q, s);
    return s;
}

}  // namespace vrix::meshing
