#include "geometry/kernel/mesh.h"

#include "geometry/kernel/largepages.h"

namespace vrix::geometry {

bool matchOppositeEdges(std::span<const Triangle> triangles, std::size_t vertexCount,
                        LargeList<std::uint32_t>& across)
{
    // The directed edges leaving each vertex, grouped by vertex: the end vertex and the edge
    // (3 × triangle + corner) of each.
    const std::size_t n = triangles.size();
    LargeList<std::uint32_t> start(vertexCount + 1, 0);
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k)
            ++start[t[k] + 1];
    }
    for (std::size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    LargeList<std::uint32_t> target(3 * n);
    LargeList<std::uint32_t> edge(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t slot = start[triangles[i][k]]++;
            target[slot] = static_cast<std::uint32_t>(triangles[i][(k + 1) % 3]);
            edge[slot] = static_cast<std::uint32_t>(3 * i + k);
        }
    }
    // Placing moved each start to the vertex's end; shift them back.
    for (std::size_t v = vertexCount; v > 0; --v)
        start[v] = start[v - 1];
    start[0] = 0;

    // Each edge that runs up from a smaller to a larger vertex number is checked and joined to
    // its reverse. Every edge is then used once each way exactly when every check passes and the
    // pairs cover all edges: the reverses found are all different, since each upward edge occurs
    // once, so they are all the downward edges.
    across.assign(3 * n, 0);
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = triangles[i][k];
            const std::uint64_t b = triangles[i][(k + 1) % 3];
            if (a == b)
                return false;
            if (a > b)
                continue;
            int forward = 0;
            for (std::uint32_t s = start[a]; s < start[a + 1]; ++s)
                forward += target[s] == b ? 1 : 0;
            int backward = 0;
            std::uint32_t reverse = 0;
            for (std::uint32_t s = start[b]; s < start[b + 1]; ++s) {
                if (target[s] == a) {
                    ++backward;
                    reverse = edge[s];
                }
            }
            if (forward != 1 || backward != 1)
                return false;
            across[3 * i + k] = reverse / 3;
            across[reverse] = static_cast<std::uint32_t>(i);
            ++pairs;
        }
    }
    return 2 * pairs == 3 * n;
}

LargeList<std::array<std::uint32_t, 3>> neighboursByEdgeKey(std::span<const Triangle> triangles,
                                                            const LargeList<std::uint32_t>& across)
{
    LargeList<std::array<std::uint32_t, 3>> neighbours(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const Triangle& t = triangles[i];
        std::pair<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> edges[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = t[k];
            const std::uint64_t b = t[(k + 1) % 3];
            edges[k] = {a < b ? std::make_pair(a, b) : std::make_pair(b, a), across[3 * i + k]};
        }
        // Three entries: a fixed exchange order sorts them.
        if (edges[1] < edges[0])
            std::swap(edges[0], edges[1]);
        if (edges[2] < edges[1])
            std::swap(edges[1], edges[2]);
        if (edges[1] < edges[0])
            std::swap(edges[0], edges[1]);
        neighbours[i] = {edges[0].second, edges[1].second, edges[2].second};
    }
    return neighbours;
}

}  // namespace vrix::geometry
