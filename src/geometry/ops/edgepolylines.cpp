#include "geometry/ops/edgepolylines.h"

#include "geometry/kernel/largepages.h"
#include "geometry/ops/triangleset.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <utility>

namespace vrix::geometry {

namespace {

using EdgeKey = std::pair<std::uint64_t, std::uint64_t>;

// The lists of a triangulation that the chaining reads: a SolidMesh's, or lists of large pages.
// Faces empty: every triangle on one face.
struct MeshLists {
    std::span<const Point3> vertices;
    std::span<const Triangle> triangles;
    std::span<const std::int32_t> faces;

    explicit MeshLists(const SolidMesh& mesh)
        : vertices(mesh.vertices)
        , triangles(mesh.triangles)
        , faces(mesh.face_index)
    {
    }
    MeshLists(std::span<const Point3> v, std::span<const Triangle> t,
              std::span<const std::int32_t> f)
        : vertices(v)
        , triangles(t)
        , faces(f)
    {
    }
};

inline Point3 unitNormal(const MeshLists& mesh, std::size_t triangle)
{
    const auto& t = mesh.triangles[triangle];
    const Point3& p0 = mesh.vertices[t[0]];
    const Point3 n = cross(subtract(mesh.vertices[t[1]], p0), subtract(mesh.vertices[t[2]], p0));
    const double length = magnitude(n);
    if (length == 0)
        return {0, 0, 0};
    return scale(n, 1.0 / length);
}

// How many parts a pass over the items is shared out in: one without a runner or when the items
// are too few to be worth it.
std::size_t partCount(const PartRunner& runner, std::size_t items)
{
    constexpr std::size_t kPartItems = 16384;
    constexpr std::size_t kMostParts = 4;
    return runner ? std::clamp<std::size_t>(items / kPartItems, 1, kMostParts) : 1;
}

// The items [first, last) of part `part` of `count` near-equal parts of `items`.
std::pair<std::size_t, std::size_t> partItems(std::size_t items, std::size_t count,
                                              std::size_t part)
{
    return {items * part / count, items * (part + 1) / count};
}

// part(0) up to part(count - 1), through the runner unless there is only one.
void runParts(const PartRunner& runner, std::size_t count,
              const std::function<void(std::size_t)>& part)
{
    if (count == 1)
        part(0);
    else
        runner(count, part);
}

// Items [0, items) in near-equal ranges.
void inParts(const PartRunner& runner, std::size_t items,
             const std::function<void(std::size_t first, std::size_t last)>& range)
{
    const std::size_t count = partCount(runner, items);
    runParts(runner, count, [&](std::size_t part) {
        const auto [first, last] = partItems(items, count, part);
        range(first, last);
    });
}

// One use of an edge by a triangle, filed under the edge's smaller vertex: the larger vertex,
// and the use number 3t + k for edge k of triangle t.
struct FiledUse {
    // Left unset in a new list: every use is written before it is read.
    FiledUse() {}
    FiledUse(std::uint64_t o, std::uint32_t u)
        : other(o)
        , use(u)
    {
    }
    std::uint64_t other;
    std::uint32_t use;
};

// The edge uses filed under their smaller vertex: those of vertex a are uses[start[a]] up to
// uses[start[a + 1]], in use order.
struct FiledEdgeUses {
    LargeList<std::uint32_t> start;
    LargeList<FiledUse> uses;
};

// The uses filed by triangle ranges at once: each part counts its uses under every vertex, and
// then writes them from where the earlier parts' uses of that vertex end, so that each vertex's
// uses stay in use order.
FiledEdgeUses filedEdgeUses(const MeshLists& mesh, const PartRunner& runner)
{
    const std::size_t n = 3 * mesh.triangles.size();
    if (n >= std::size_t(1) << 32)
        throw std::length_error("Too many triangles to chain their edges.");
    const std::size_t vertexCount = mesh.vertices.size();
    const std::size_t count = partCount(runner, mesh.triangles.size());
    const auto triangles = [&](std::size_t part) {
        return partItems(mesh.triangles.size(), count, part);
    };
    std::vector<LargeList<std::uint32_t>> fill(count);
    std::vector<char> unknownVertex(count, 0);
    runParts(runner, count, [&](std::size_t part) {
        LargeList<std::uint32_t>& uses = fill[part];
        uses.assign(vertexCount, 0);
        const auto [first, last] = triangles(part);
        for (std::size_t i = first; i < last; ++i)
            for (int k = 0; k < 3; ++k) {
                const Triangle& t = mesh.triangles[i];
                const EdgeKey key = sortedPair(t[k], t[(k + 1) % 3]);
                if (key.second >= vertexCount) {
                    unknownVertex[part] = 1;
                    return;
                }
                ++uses[key.first];
            }
    });
    if (std::find(unknownVertex.begin(), unknownVertex.end(), 1) != unknownVertex.end())
        throw std::out_of_range("A triangle names a vertex that does not exist.");
    FiledEdgeUses filed;
    placeFiledCounts(fill, filed.start, vertexCount);
    filed.uses.resize(n);
    runParts(runner, count, [&](std::size_t part) {
        LargeList<std::uint32_t>& next = fill[part];
        const auto [first, last] = triangles(part);
        for (std::size_t i = first; i < last; ++i) {
            const Triangle& t = mesh.triangles[i];
            for (int k = 0; k < 3; ++k) {
                const EdgeKey key = sortedPair(t[k], t[(k + 1) % 3]);
                filed.uses[next[key.first]++] = {key.second, std::uint32_t(3 * i + k)};
            }
        }
    });
    return filed;
}

// The uses of one edge met so far under one vertex: the first two (in use order) and how many.
struct EdgeGroup {
    std::uint64_t other;
    std::uint32_t first, second, count;
};

// The feature edges in key order and, for every vertex, its feature neighbours in ascending
// order (around[start[v]] up to around[start[v + 1]]) with the number of the edge to each.
struct FeatureGraph {
    std::vector<EdgeKey> edges;
    std::vector<bool> visited;
    LargeList<std::size_t> start;
    std::vector<std::uint64_t> around;
    std::vector<std::uint32_t> edgeTo;

    std::size_t degree(std::uint64_t v) const { return start[v + 1] - start[v]; }
};

void linkFeatureEdges(FeatureGraph& graph, std::size_t vertexCount)
{
    graph.visited.assign(graph.edges.size(), false);
    graph.start.assign(vertexCount + 1, 0);
    for (const EdgeKey& e : graph.edges) {
        ++graph.start[e.first + 1];
        ++graph.start[e.second + 1];
    }
    for (std::size_t v = 1; v < graph.start.size(); ++v)
        graph.start[v] += graph.start[v - 1];
    graph.around.resize(2 * graph.edges.size());
    graph.edgeTo.resize(2 * graph.edges.size());
    // Edges in key order put each vertex's smaller neighbours first, each run ascending.
    LargeList<std::size_t> fill(graph.start.begin(), graph.start.end() - 1);
    for (std::uint32_t i = 0; i < graph.edges.size(); ++i) {
        const EdgeKey& e = graph.edges[i];
        graph.around[fill[e.first]] = e.second;
        graph.edgeTo[fill[e.first]++] = i;
        graph.around[fill[e.second]] = e.first;
        graph.edgeTo[fill[e.second]++] = i;
    }
}

// The chain that starts along edge `edge` from a to b and goes on through vertices of two
// feature edges until it closes or meets a visited edge.
VertexChain traceEdgeChain(FeatureGraph& graph, std::uint64_t a, std::uint64_t b,
                           std::uint32_t edge)
{
    VertexChain chain{a};
    graph.visited[edge] = true;
    std::uint64_t previous = a;
    for (;;) {
        chain.push_back(b);
        if (b == chain.front())
            break;
        if (graph.degree(b) != 2)
            break;
        const std::size_t at = graph.start[b];
        const std::size_t slot = graph.around[at] != previous ? at : at + 1;
        const std::uint64_t m = graph.around[slot];
        if (graph.visited[graph.edgeTo[slot]])
            break;
        graph.visited[graph.edgeTo[slot]] = true;
        previous = b;
        b = m;
    }
    return chain;
}

// The feature edges filed under the vertices [first, last), in key order. An edge's uses are
// grouped through the vertex whose uses last met its other end; only the feature edges, few,
// are then sorted.
std::vector<EdgeKey> featureEdgesUnder(const MeshLists& mesh, const FiledEdgeUses& filed,
                                       const LargeList<Point3>& normals, bool strict,
                                       std::uint64_t first, std::uint64_t last)
{
    const double smoothCosine = std::sqrt(3.0) / 2.0;
    auto faceOf = [&mesh](std::uint64_t i) { return mesh.faces.empty() ? 0 : mesh.faces[i]; };
    std::vector<EdgeKey> edges;
    constexpr std::uint64_t kUnseen = ~std::uint64_t(0);
    LargeList<std::uint64_t> seenUnder(mesh.vertices.size(), kUnseen);
    LargeList<std::uint32_t> groupOf(mesh.vertices.size());
    std::vector<EdgeGroup> groups;
    for (std::uint64_t a = first; a < last; ++a) {
        groups.clear();
        for (std::uint32_t u = filed.start[a]; u < filed.start[a + 1]; ++u) {
            const FiledUse& use = filed.uses[u];
            if (seenUnder[use.other] != a) {
                seenUnder[use.other] = a;
                groupOf[use.other] = std::uint32_t(groups.size());
                groups.push_back({use.other, use.use, 0, 1});
            } else {
                EdgeGroup& group = groups[groupOf[use.other]];
                if (group.count++ == 1)
                    group.second = use.use;
            }
        }
        const std::size_t firstFeature = edges.size();
        for (const EdgeGroup& group : groups) {
            if (strict && group.count > 2)
                throw std::runtime_error("The walls have duplicate or non-manifold boundaries; "
                                         "unite touching wall bodies first.");
            bool smooth = false;
            if (group.count == 2) {
                const std::uint64_t s = group.first / 3;
                const std::uint64_t t = group.second / 3;
                smooth = faceOf(s) == faceOf(t) && dot(normals[s], normals[t]) > smoothCosine;
            }
            if (!smooth)
                edges.push_back({a, group.other});
        }
        std::sort(edges.begin() + std::ptrdiff_t(firstFeature), edges.end());
    }
    return edges;
}

std::vector<VertexChain> chainsOf(const MeshLists& mesh, bool strict, const PartRunner& runner)
{
    const FiledEdgeUses filed = filedEdgeUses(mesh, runner);
    // Each triangle's normal once, rather than once for each of its edges.
    LargeList<Point3> normals(mesh.triangles.size());
    inParts(runner, mesh.triangles.size(), [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            normals[i] = unitNormal(mesh, i);
    });

    // The vertices in runs of about equal numbers of uses, each run's feature edges apart; in
    // run order they are all the feature edges in key order.
    const std::uint64_t vertexCount = filed.start.size() - 1;
    const std::size_t useCount = filed.uses.size();
    const std::size_t count = partCount(runner, useCount);
    const auto runStart = [&](std::size_t part) {
        if (part == count)
            return vertexCount;
        return std::uint64_t(std::lower_bound(filed.start.begin(), filed.start.end() - 1,
                                              partItems(useCount, count, part).first) -
                             filed.start.begin());
    };
    std::vector<std::vector<EdgeKey>> runs(count);
    runParts(runner, count, [&](std::size_t part) {
        runs[part] =
            featureEdgesUnder(mesh, filed, normals, strict, runStart(part), runStart(part + 1));
    });
    FeatureGraph graph;
    for (std::vector<EdgeKey>& run : runs)
        graph.edges.insert(graph.edges.end(), run.begin(), run.end());
    linkFeatureEdges(graph, mesh.vertices.size());

    // Chains start at the ends and branch points first, then the closed loops by their
    // smallest remaining edge.
    std::vector<VertexChain> chains;
    for (std::uint64_t v = 0; v < mesh.vertices.size(); ++v) {
        if (graph.degree(v) == 2)
            continue;
        for (std::size_t at = graph.start[v]; at < graph.start[v + 1]; ++at)
            if (!graph.visited[graph.edgeTo[at]])
                chains.push_back(traceEdgeChain(graph, v, graph.around[at], graph.edgeTo[at]));
    }
    for (std::uint32_t i = 0; i < graph.edges.size(); ++i)
        if (!graph.visited[i])
            chains.push_back(traceEdgeChain(graph, graph.edges[i].first, graph.edges[i].second, i));
    return chains;
}

}  // namespace

Point3 triangleUnitNormal(const SolidMesh& mesh, std::size_t triangle)
{
    return unitNormal(MeshLists(mesh), triangle);
}

std::vector<VertexChain> featureEdgeChains(const SolidMesh& mesh, bool strict)
{
    return chainsOf(MeshLists(mesh), strict, {});
}

EdgePolylines solidEdgePolylines(const Solid& solid, const PartRunner& runner)
try {
    if (!isValidSolid(solid))
        return {};
    // A mesh body's lists are read in place, its points carried into the model frame one by one
    // as its tessellation would carry them. The working lists are of large pages: on a large
    // body, lists taken afresh from the heap cost a page fault for every page on every call.
    const MeshBody* body = solid.kind == SolidKind::Mesh ? solid.mesh_body.get() : nullptr;
    const SolidMesh tessellated = body ? SolidMesh() : tessellateSolid(solid, 128);
    const MeshLists mesh = body ? MeshLists(body->vertices, body->triangles, body->regions)
                                : MeshLists(tessellated);
    // A mesh body's points are carried into the model frame once, in parts, and its box (as
    // boundingBox takes it, point by point) is taken from them meanwhile: each part's box is
    // merged in part order, which keeps the same one of equal coordinates as a single pass.
    const std::size_t n = mesh.vertices.size();
    LargeList<Point3> normalized(n);
    SolidBounds box{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
    if (body) {
        const std::size_t count = partCount(runner, n);
        std::vector<SolidBounds> boxes(count, box);
        runParts(runner, count, [&](std::size_t part) {
            SolidBounds& own = boxes[part];
            const auto [first, last] = partItems(n, count, part);
            for (std::size_t i = first; i < last; ++i) {
                const Point3& p = mesh.vertices[i];
                const Point3 q = pointInFrame(solid, p.x, p.y, p.z);
                normalized[i] = q;
                own.first = {std::min(own.first.x, q.x), std::min(own.first.y, q.y),
                             std::min(own.first.z, q.z)};
                own.second = {std::max(own.second.x, q.x), std::max(own.second.y, q.y),
                              std::max(own.second.z, q.z)};
            }
        });
        for (const SolidBounds& own : boxes) {
            box.first = {std::min(box.first.x, own.first.x), std::min(box.first.y, own.first.y),
                         std::min(box.first.z, own.first.z)};
            box.second = {std::max(box.second.x, own.second.x),
                          std::max(box.second.y, own.second.y),
                          std::max(box.second.z, own.second.z)};
        }
    } else {
        box = boundingBox(solid);
        std::copy(mesh.vertices.begin(), mesh.vertices.end(), normalized.begin());
    }
    const double d = magnitude(subtract(box.second, box.first));
    const Point3 c = scale(add(box.first, box.second), 0.5);
    if (mesh.triangles.empty() || !std::isfinite(d) || !(d > 0))
        return {};

    LargeList<Point3> vertices;
    LargeList<Triangle> triangles;
    LargeList<std::int32_t> faces;
    vertices.reserve(mesh.vertices.size());
    triangles.reserve(mesh.triangles.size());
    faces.reserve(mesh.triangles.size());
    BasicWeldGrid<LargeList<Point3>> grid(vertices, 1e-9, mesh.vertices.size());
    LargeList<std::uint64_t> index(mesh.vertices.size());
    // The points in the grid's normalized frame are made in parts; the weld itself goes in
    // order, as the first of coincident points gives the vertex.
    inParts(runner, n, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const Point3 q = subtract(normalized[i], c);
            normalized[i] = Point3{q.x / d, q.y / d, q.z / d};
        }
    });
    // Points a few welds ahead are announced to the grid, whose tables are far larger than
    // the cache.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n)
            grid.prefetch(normalized[i + kAhead]);
        index[i] = grid.weld(normalized[i]);
    }
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& t = mesh.triangles[i];
        const std::uint64_t a = index[t[0]];
        const std::uint64_t b = index[t[1]];
        const std::uint64_t e = index[t[2]];
        if (a == b || b == e || a == e)
            continue;
        triangles.push_back({a, b, e});
        faces.push_back(mesh.faces.empty() ? 0 : mesh.faces[i]);
    }

    std::vector<std::vector<Point3>> polylines;
    for (const VertexChain& chain :
         chainsOf(MeshLists(vertices, triangles, faces), false, runner)) {
        std::vector<Point3> line;
        line.reserve(chain.size());
        for (std::uint64_t v : chain)
            line.push_back(add(scale(vertices[v], d), c));
        polylines.push_back(std::move(line));
    }
    return polylines;
} catch (...) {
    return {};
}

}  // namespace vrix::geometry
