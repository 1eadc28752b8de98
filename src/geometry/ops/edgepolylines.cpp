#include "geometry/ops/edgepolylines.h"

#include "geometry/ops/triangleset.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace vrix::geometry {

namespace {

using EdgeKey = std::pair<std::uint64_t, std::uint64_t>;

// The edges still to be chained and the feature neighbours of every vertex.
struct ChainState {
    std::set<EdgeKey> unvisited;
    std::vector<std::vector<std::uint64_t>> neighbours;
};

VertexChain traceEdgeChain(ChainState& state, std::uint64_t a, std::uint64_t b)
{
    VertexChain chain{a};
    state.unvisited.erase(sortedPair(a, b));
    std::uint64_t previous = a;
    for (;;) {
        chain.push_back(b);
        if (b == chain.front())
            break;
        const auto& around = state.neighbours[b];
        if (around.size() != 2)
            break;
        const std::uint64_t m = around[0] != previous ? around[0] : around[1];
        if (state.unvisited.erase(sortedPair(b, m)) == 0)
            break;
        previous = b;
        b = m;
    }
    return chain;
}

// The edge uses sorted by key and, within a key, by triangle: the ordered edge map. Two stable
// counting passes, by the larger vertex and then by the smaller, give that order, as the uses are
// made triangle by triangle. Use 3t + k is edge k of triangle t.
struct SortedEdgeUses {
    std::vector<EdgeKey> keys;
    std::vector<std::uint32_t> order;
};

SortedEdgeUses sortedEdgeUses(const SolidMesh& mesh)
{
    const std::size_t n = 3 * mesh.triangles.size();
    if (n >= std::size_t(1) << 32)
        throw std::length_error("Too many triangles to chain their edges.");
    SortedEdgeUses sorted;
    std::vector<EdgeKey>& keys = sorted.keys;
    keys.resize(n);
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& t = mesh.triangles[i];
        for (int k = 0; k < 3; ++k) {
            keys[3 * i + k] = sortedPair(t[k], t[(k + 1) % 3]);
            if (keys[3 * i + k].second >= mesh.vertices.size())
                throw std::out_of_range("A triangle names a vertex that does not exist.");
        }
    }
    std::vector<std::uint32_t>& order = sorted.order;
    order.resize(n);
    std::vector<std::uint32_t> passed(n);
    std::vector<std::uint32_t> start(mesh.vertices.size() + 1);
    const auto pass = [&](auto key, bool first) {
        std::fill(start.begin(), start.end(), 0);
        for (const EdgeKey& k : keys)
            ++start[key(k) + 1];
        for (std::size_t v = 1; v < start.size(); ++v)
            start[v] += start[v - 1];
        for (std::size_t u = 0; u < n; ++u) {
            const std::uint32_t use = first ? std::uint32_t(u) : order[u];
            passed[start[key(keys[use])]++] = use;
        }
        order.swap(passed);
    };
    pass([](const EdgeKey& k) { return k.second; }, true);
    pass([](const EdgeKey& k) { return k.first; }, false);
    return sorted;
}

}  // namespace

Point3 triangleUnitNormal(const SolidMesh& mesh, std::size_t triangle)
{
    const auto& t = mesh.triangles[triangle];
    const Point3& p0 = mesh.vertices[t[0]];
    const Point3 n = cross(subtract(mesh.vertices[t[1]], p0), subtract(mesh.vertices[t[2]], p0));
    const double length = magnitude(n);
    if (length == 0)
        return {0, 0, 0};
    return scale(n, 1.0 / length);
}

std::vector<VertexChain> featureEdgeChains(const SolidMesh& mesh, bool strict)
{
    const SortedEdgeUses uses = sortedEdgeUses(mesh);
    const auto keyAt = [&uses](std::size_t u) { return uses.keys[uses.order[u]]; };
    const auto triangleAt = [&uses](std::size_t u) { return std::uint64_t(uses.order[u] / 3); };
    const double smoothCosine = std::sqrt(3.0) / 2.0;
    auto faceOf = [&mesh](std::uint64_t i) {
        return mesh.face_index.empty() ? 0 : mesh.face_index[i];
    };
    // Each triangle's normal once, rather than once for each of its edges.
    std::vector<Point3> normals(mesh.triangles.size());
    for (std::size_t i = 0; i < normals.size(); ++i)
        normals[i] = triangleUnitNormal(mesh, i);

    ChainState state;
    state.neighbours.resize(mesh.vertices.size());
    const std::size_t useCount = uses.order.size();
    for (std::size_t first = 0; first < useCount;) {
        const EdgeKey key = keyAt(first);
        std::size_t last = first;
        while (last < useCount && keyAt(last) == key)
            ++last;
        const std::size_t count = last - first;
        if (strict && count > 2)
            throw std::runtime_error("The walls have duplicate or non-manifold boundaries; unite "
                                     "touching wall bodies first.");
        bool smooth = false;
        if (count == 2) {
            const std::uint64_t a = triangleAt(first);
            const std::uint64_t b = triangleAt(first + 1);
            smooth = faceOf(a) == faceOf(b) && dot(normals[a], normals[b]) > smoothCosine;
        }
        if (!smooth) {
            state.unvisited.insert(key);
            state.neighbours[key.first].push_back(key.second);
            state.neighbours[key.second].push_back(key.first);
        }
        first = last;
    }

    std::vector<VertexChain> chains;
    for (std::uint64_t v = 0; v < state.neighbours.size(); ++v) {
        if (state.neighbours[v].size() == 2)
            continue;
        const std::vector<std::uint64_t> around = state.neighbours[v];
        for (std::uint64_t w : around) {
            if (state.unvisited.count(sortedPair(v, w)))
                chains.push_back(traceEdgeChain(state, v, w));
        }
    }
    while (!state.unvisited.empty()) {
        const EdgeKey key = *state.unvisited.begin();
        chains.push_back(traceEdgeChain(state, key.first, key.second));
    }
    return chains;
}

EdgePolylines solidEdgePolylines(const Solid& solid)
try {
    if (!isValidSolid(solid))
        return {};
    const SolidMesh mesh = tessellateSolid(solid, 128);
    const auto box = boundingBox(solid);
    const double d = magnitude(subtract(box.second, box.first));
    const Point3 c = scale(add(box.first, box.second), 0.5);
    if (mesh.triangles.empty() || !std::isfinite(d) || !(d > 0))
        return {};

    SolidMesh welded;
    WeldGrid grid(welded.vertices);
    std::vector<std::uint64_t> index(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Point3 q = subtract(mesh.vertices[i], c);
        index[i] = grid.weld({q.x / d, q.y / d, q.z / d});
    }
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& t = mesh.triangles[i];
        const std::uint64_t a = index[t[0]];
        const std::uint64_t b = index[t[1]];
        const std::uint64_t e = index[t[2]];
        if (a == b || b == e || a == e)
            continue;
        welded.triangles.push_back({a, b, e});
        welded.face_index.push_back(mesh.face_index.empty() ? 0 : mesh.face_index[i]);
    }

    std::vector<std::vector<Point3>> polylines;
    for (const VertexChain& chain : featureEdgeChains(welded, false)) {
        std::vector<Point3> line;
        line.reserve(chain.size());
        for (std::uint64_t v : chain)
            line.push_back(add(scale(welded.vertices[v], d), c));
        polylines.push_back(std::move(line));
    }
    return polylines;
} catch (...) {
    return {};
}

}  // namespace vrix::geometry
