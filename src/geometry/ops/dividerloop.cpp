// The closed loop that a new construction edge completes with the construction edges already
// drawn, as the planar surface it bounds.
#include "geometry/ops/facedividers.h"

#include "geometry/ops/sketchregions.h"

#include <deque>

namespace vrix::geometry {

// Finds the one chain of drawn edges that closes the edge at index into a loop, and turns that
// loop into a surface. End points within 1e-6 of each other become one numbered vertex, so the
// edges form a graph that findEdgePath searches breadth first from s to t. It returns the edge
// numbers from t back to s, or nothing when no path exists, s equals t, or either is out of range.
std::vector<int> findEdgePath(int vertexCount, const std::vector<std::pair<int, int>>& ends,
                              int index, int s, int t, int without)
{
    if (s < 0 || t < 0 || s >= vertexCount || t >= vertexCount)
        return {};
    // A parent of -1 means not reached yet; s is its own parent, so the search never enters it
    // again.
    std::vector<int> parent(std::size_t(vertexCount), -1), via(std::size_t(vertexCount), -1);
    parent[std::size_t(s)] = s;
    std::deque<int> queue{s};
    while (parent[std::size_t(t)] < 0 && !queue.empty()) {
        const int f = queue.front();
        queue.pop_front();
        for (int i = 0; i < int(ends.size()); ++i) {
            if (i == index || i == without)
                continue;
            const auto [from, to] = ends[std::size_t(i)];
            const int o = from == f ? to : (to == f ? from : -1);
            if (o < 0 || o >= vertexCount || parent[std::size_t(o)] >= 0)
                continue;
            parent[std::size_t(o)] = f;
            via[std::size_t(o)] = i;
            queue.push_back(o);
        }
    }
    std::vector<int> path;
    if (parent[std::size_t(t)] < 0 || t == s)
        return path;
    for (int v = t; v != s; v = parent[std::size_t(v)])
        path.push_back(via[std::size_t(v)]);
    return path;
}

bool splitFaceByEdges(const std::vector<Edge>& edges, int index, Surface& out)
{
    try {
        if (index < 0 || std::size_t(index) >= edges.size())
            return false;
        std::vector<Point3> vertices;
        std::vector<std::pair<int, int>> ends;
        for (const Edge& e : edges) {
            if (!isValid(e))
                return false;
            const int start = findOrAddPoint(vertices, e.valueAt(0.0), 1e-6);
            ends.emplace_back(start, findOrAddPoint(vertices, e.valueAt(1.0), 1e-6));
        }
        const auto [s, t] = ends[std::size_t(index)];
        std::vector<Edge> loop{edges[std::size_t(index)]};
        // An edge whose ends share a vertex closes by itself and needs no path.
        if (s != t) {
            const int count = int(vertices.size());
            const std::vector<int> path = findEdgePath(count, ends, index, s, t, -1);
            if (path.empty())
                return false;
            // The path must be the only one: with routes s-a-t and s-b-t, leaving out s-a still
            // finds s-b-t, so the loop is ambiguous and refused.
            for (int k : path)
                if (!findEdgePath(count, ends, index, s, t, k).empty())
                    return false;
            for (int k : path)
                loop.push_back(edges[std::size_t(k)]);
        }
        Surface surface;
        if (!planarSurfaceFromEdges(loop, surface))
            return false;
        out = std::move(surface);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace vrix::geometry
