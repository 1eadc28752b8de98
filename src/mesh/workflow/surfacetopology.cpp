/*
 * Finds which triangles of an indexed surface meet at each point and across each edge. The
 * constructor first packs the triangles around every point into one array with start offsets, then
 * uses those lists to find each triangle's neighbours. edgeTriangles answers later queries from
 * the same lists. Point indices must be below the point count, as they are not checked.
 */
#include "mesh/workflow/surfacetopology.h"

#include "geometry/kernel/largepages.h"

#include <algorithm>
#include <stdexcept>

namespace vrix::mesh {

SurfaceTopology::SurfaceTopology(const std::vector<TriangleIndices>& triangles,
                                 std::size_t pointCount)
    : triangles_(triangles)
    , start_(pointCount + 1, 0)
    , around_(triangles.size() * 3)
    , neighbours_(triangles.size())
    , neighbourCount_(triangles.size(), 0)
{
    // Triangle numbers are stored in 32 bits below.
    if (triangles.size() > 0xffffffffu)
        throw std::runtime_error("The surface has too many triangles.");
    for (const TriangleIndices& t : triangles)
        for (std::uint64_t v : t)
            ++start_[v + 1];
    // Running sums turn the counts into offsets. Triangles (0,1,2) and (0,2,3) over four points
    // give 0, 2, 3, 5, 6.
    for (std::size_t i = 0; i < pointCount; ++i)
        start_[i + 1] += start_[i];
    // A moving write position per point, so that start_ itself stays intact. Triangles are visited
    // in order, so each point's list is ascending.
    std::vector<std::uint64_t> fill = vrix::geometry::filledList<std::uint64_t>(pointCount, 0);
    std::copy(start_.begin(), start_.end() - 1, fill.begin());
    for (std::uint64_t t = 0; t < triangles.size(); ++t)
        for (std::uint64_t v : triangles[t])
            around_[fill[v]++] = std::uint32_t(t);

    for (std::uint64_t t = 0; t < triangles.size(); ++t) {
        std::array<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t>, 3> found;
        int count = 0;
        for (int k = 0; k < 3; ++k) {
            std::uint64_t a = triangles[t][k];
            std::uint64_t b = triangles[t][(k + 1) % 3];
            if (a > b)
                std::swap(a, b);
            const std::uint64_t from = scanned(a, b);
            // A triangle on the edge is in the lists of both ends, so scanning one end and testing
            // for the other finds them all.
            const std::uint64_t to = from == a ? b : a;
            std::uint64_t other = t;
            std::uint32_t uses = 0;
            for (std::uint64_t i = start_[from]; i < start_[from + 1]; ++i) {
                const std::uint64_t u = around_[i];
                const TriangleIndices& tri = triangles[u];
                if (tri[0] == to || tri[1] == to || tri[2] == to) {
                    ++uses;
                    if (u != t)
                        other = u;
                }
            }
            // The count includes t itself, so two means exactly one neighbour. Border edges and
            // edges shared by three or more triangles give none.
            if (uses == 2)
                found[count++] = {{a, b}, other};
        }
        // Triangle (7,2,5) lists its neighbours over edges (2,5), (2,7), (5,7), whichever corner
        // comes first.
        for (int i = 1; i < count; ++i)  // at most three: insertion order by edge key
            for (int j = i; j > 0 && found[j].first < found[j - 1].first; --j)
                std::swap(found[j], found[j - 1]);
        for (int i = 0; i < count; ++i)
            neighbours_[t][i] = std::uint32_t(found[i].second);
        neighbourCount_[t] = std::uint8_t(count);
    }
}

std::uint32_t SurfaceTopology::edgeTriangles(std::uint64_t a, std::uint64_t b,
                                             std::vector<std::uint64_t>& out) const
{
    // The caller's buffer is emptied, not appended to, so it can be reused between calls.
    out.clear();
    const std::uint64_t from = scanned(a, b);
    const std::uint64_t to = from == a ? b : a;
    for (std::uint64_t i = start_[from]; i < start_[from + 1]; ++i) {
        const std::uint64_t t = around_[i];
        const TriangleIndices& tri = triangles_[t];
        if (tri[0] == to || tri[1] == to || tri[2] == to)
            out.push_back(t);
    }
    return std::uint32_t(out.size());
}

}  // namespace vrix::mesh
