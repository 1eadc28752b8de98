#include "geometry/ops/topology.h"

#include "geometry/ops/weldgrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <unordered_map>

namespace vrix::geometry {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

constexpr const char* kOpenBoundary =
    "The Boolean result has an open or non-manifold boundary. The original bodies were retained.";

// A k-d tree over the welded vertices: median splits into disjoint half-spaces, so a small box
// is found with one comparison per level.
class PointTree {
public:
    explicit PointTree(const std::vector<Point3>& points, std::size_t count)
    {
        items_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            items_[i] = {points[i], i};
        if (count > 0) {
            nodes_.reserve(2 * (count / kLeaf + 1));
            build(0, count);
        }
    }

    // Every point inside the box grown by the margin (and possibly a few more), in no order.
    void query(const Bounds& box, double m, std::vector<std::uint64_t>& out) const
    {
        out.clear();
        if (nodes_.empty())
            return;
        const double lo[3] = {box.min.x - m, box.min.y - m, box.min.z - m};
        const double hi[3] = {box.max.x + m, box.max.y + m, box.max.z + m};
        std::int32_t stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[static_cast<std::size_t>(stack[--top])];
            if (node.axis < 0) {
                for (std::uint32_t i = node.first; i < node.last; ++i) {
                    const Point3& p = items_[i].p;
                    if (p.x >= lo[0] && p.x <= hi[0] && p.y >= lo[1] && p.y <= hi[1] &&
                        p.z >= lo[2] && p.z <= hi[2])
                        out.push_back(items_[i].index);
                }
                continue;
            }
            if (lo[node.axis] <= node.split)
                stack[top++] = node.left;
            if (hi[node.axis] >= node.split)
                stack[top++] = node.right;
        }
    }

private:
    static constexpr std::size_t kLeaf = 8;
    struct Item {
        Point3 p;
        std::uint64_t index;
    };
    struct Node {
        double split = 0;
        std::int32_t axis = -1;  // -1 for a leaf
        std::int32_t left = -1;
        std::int32_t right = -1;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };

    static double coordinate(const Point3& p, int axis)
    {
        return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
    }

    std::int32_t build(std::size_t a, std::size_t b)
    {
        const auto k = static_cast<std::int32_t>(nodes_.size());
        nodes_.push_back(Node{});
        nodes_[static_cast<std::size_t>(k)].first = static_cast<std::uint32_t>(a);
        nodes_[static_cast<std::size_t>(k)].last = static_cast<std::uint32_t>(b);
        if (b - a <= kLeaf)
            return k;
        Point3 lo = items_[a].p;
        Point3 hi = lo;
        for (std::size_t i = a + 1; i < b; ++i) {
            const Point3& p = items_[i].p;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const Point3 extent = subtract(hi, lo);
        const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0
                         : extent.y >= extent.z                       ? 1
                                                                      : 2;
        const std::size_t mid = (a + b) / 2;
        std::nth_element(items_.begin() + static_cast<std::ptrdiff_t>(a),
                         items_.begin() + static_cast<std::ptrdiff_t>(mid),
                         items_.begin() + static_cast<std::ptrdiff_t>(b),
                         [axis](const Item& l, const Item& r) {
                             return coordinate(l.p, axis) < coordinate(r.p, axis);
                         });
        // Left holds coordinates <= split, right >= split.
        const double split = coordinate(items_[mid].p, axis);
        const std::int32_t left = build(a, mid);
        const std::int32_t right = build(mid, b);
        Node& node = nodes_[static_cast<std::size_t>(k)];
        node.axis = axis;
        node.split = split;
        node.left = left;
        node.right = right;
        return k;
    }

    std::vector<Item> items_;
    std::vector<Node> nodes_;
};

// Inserts into the refined loop the welded vertices that lie on the inside of each loop edge,
// so that neighbouring fragments share their edge pieces.
class JunctionRepair {
public:
    JunctionRepair(const std::vector<Point3>& points, std::size_t weldedCount, double weld)
        : points_(points)
        , weld_(weld)
        , tree_(points, weldedCount)
    {
    }

    void refine(const std::uint64_t* loop, std::size_t k, std::vector<std::uint64_t>& refined)
    {
        refined.clear();
        const double w = weld_;
        // One search with the fragment's box serves all its edges: every vertex near an edge lies
        // in the box of that edge, and so in the fragment's box.
        Bounds box;
        for (std::size_t j = 0; j < k; ++j)
            expandBounds(box, points_[loop[j]]);
        tree_.query(box, 2.0 * w, candidates_);
        for (std::size_t j = 0; j < k; ++j) {
            const std::uint64_t from = loop[j];
            const std::uint64_t to = loop[(j + 1) % k];
            const Point3 start = points_[from];
            const Point3 e = subtract(points_[to], start);
            const double len2 = dot(e, e);
            if (len2 < 0.25 * w * w)
                continue;
            pairs_.clear();
            pairs_.push_back({0.0, from});
            for (std::uint64_t c : candidates_) {
                // The ends themselves give s = 0 and s = 1 exactly.
                if (c == from || c == to)
                    continue;
                const Point3 pc = points_[c];
                const double s = dot(subtract(pc, start), e) / len2;
                if (!(s > 0.0 && s < 1.0))
                    continue;
                if (magnitude(subtract(pc, add(start, scale(e, s)))) <= 2.0 * w)
                    pairs_.push_back({s, c});
            }
            if (pairs_.size() > 2)
                std::sort(pairs_.begin() + 1, pairs_.end());
            for (const auto& pair : pairs_) {
                if (refined.empty() || refined.back() != pair.second)
                    refined.push_back(pair.second);
            }
        }
    }

private:
    const std::vector<Point3>& points_;
    double weld_;
    PointTree tree_;
    std::vector<std::uint64_t> candidates_;
    std::vector<std::pair<double, std::uint64_t>> pairs_;
};

// The edge test of the rebuilt surface: every edge must be used by exactly two triangles in
// opposite directions. Gives each triangle its three neighbours, ordered by the undirected edge
// key (smaller vertex, larger vertex) of the shared edge.
std::vector<std::array<std::uint64_t, 3>> neighboursOf(const std::vector<Triangle>& triangles,
                                                       std::size_t vertexCount)
{
    const std::size_t n = triangles.size();
    std::vector<std::uint64_t> start(vertexCount + 1, 0);
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k)
            ++start[t[k] + 1];
    }
    for (std::size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    std::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
    std::vector<std::uint64_t> target(3 * n);
    std::vector<std::uint64_t> owner(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t slot = fill[triangles[i][k]]++;
            target[slot] = triangles[i][(k + 1) % 3];
            owner[slot] = i;
        }
    }

    std::vector<std::array<std::uint64_t, 3>> neighbours(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::pair<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> across[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = triangles[i][k];
            const std::uint64_t b = triangles[i][(k + 1) % 3];
            if (a == b)
                fail(kOpenBoundary);
            int forward = 0;
            for (std::uint64_t s = start[a]; s < start[a + 1]; ++s)
                forward += target[s] == b ? 1 : 0;
            int backward = 0;
            std::uint64_t other = 0;
            for (std::uint64_t s = start[b]; s < start[b + 1]; ++s) {
                if (target[s] == a) {
                    ++backward;
                    other = owner[s];
                }
            }
            if (forward != 1 || backward != 1)
                fail(kOpenBoundary);
            across[k] = {sortedPair(a, b), other};
        }
        std::sort(std::begin(across), std::end(across));
        neighbours[i] = {across[0].second, across[1].second, across[2].second};
    }
    return neighbours;
}

// A refined loop that passes a vertex twice (a vertex a little off a corner was inserted into
// both edges at that corner) encloses several loops that touch there: they are cut apart, and
// what is left of less than three vertices is a back-and-forth spur without area. A simple loop
// comes back unchanged.
void splitAtRepeats(const std::vector<std::uint64_t>& loop,
                    std::vector<std::vector<std::uint64_t>>& parts)
{
    parts.clear();
    bool repeated = false;
    for (std::size_t i = 1; i < loop.size() && !repeated; ++i) {
        for (std::size_t j = 0; j < i && !repeated; ++j)
            repeated = loop[i] == loop[j];
    }
    if (!repeated) {
        parts.push_back(loop);
        return;
    }
    std::vector<std::uint64_t> stack;
    for (std::uint64_t v : loop) {
        const auto seen = std::find(stack.begin(), stack.end(), v);
        if (seen == stack.end()) {
            stack.push_back(v);
            continue;
        }
        parts.emplace_back(seen, stack.end());
        stack.erase(seen + 1, stack.end());
    }
    parts.push_back(std::move(stack));
}

struct Component {
    std::vector<std::uint64_t> triangles;
    double volume = 0;
};

}  // namespace

double signedPlaneDistance(const FaceGroup& group, const Point3& point)
{
    return dot(group.normal, subtract(point, group.point));
}

bool componentEnclosesPoint(const std::vector<Point3>& vertices,
                            const std::vector<std::array<std::uint64_t, 3>>& triangles,
                            const std::vector<std::uint64_t>& component, const Point3& q)
{
    double sum = 0;
    for (std::uint64_t index : component) {
        const auto& t = triangles[index];
        const Point3 a = subtract(vertices[t[0]], q);
        const Point3 b = subtract(vertices[t[1]], q);
        const Point3 c = subtract(vertices[t[2]], q);
        const double la = magnitude(a);
        const double lb = magnitude(b);
        const double lc = magnitude(c);
        sum += 2.0 * std::atan2(dot(a, cross(b, c)),
                                la * lb * lc + dot(a, b) * lc + dot(b, c) * la + dot(c, a) * lb);
    }
    return std::abs(sum) > 2.0 * std::numbers::pi;
}

void reconstructTopology(const std::vector<MeshFragment>& fragments, const TriangleSet& firstSet,
                         const TriangleSet& secondSet, const Point3& centre, double scaleFactor,
                         double deflection, BooleanResult& result, double weldTolerance)
{
    if (fragments.empty())
        return;
    const double t = firstSet.tolerance;
    const double w = weldTolerance;

    // Weld every fragment corner into one vertex list.
    VertexWeldGrid grid(w, fragments.size() / 2);
    std::vector<std::uint64_t> loops;
    std::vector<std::size_t> loopStart(fragments.size() + 1, 0);
    for (std::size_t f = 0; f < fragments.size(); ++f) {
        const std::size_t begin = loops.size();
        for (const Point3& p : fragments[f].polygon) {
            const std::uint64_t index = grid.findOrAdd(p);
            if (loops.size() == begin || loops.back() != index)
                loops.push_back(index);
        }
        if (loops.size() - begin >= 2 && loops.back() == loops[begin])
            loops.pop_back();
        loopStart[f + 1] = loops.size();
    }
    std::vector<Point3>& points = grid.points;
    const std::size_t weldedCount = points.size();
    JunctionRepair repair(points, weldedCount, w);

    // Faces, T-junction repair and fan triangulation, fragment by fragment.
    std::vector<FaceGroup> groups;
    std::unordered_map<std::uint64_t, std::int32_t> groupOfSource;
    std::uint64_t lastKey = 0;
    std::int32_t lastGroup = -1;
    std::vector<Triangle> triangles;
    std::vector<std::int32_t> triangleGroup;
    triangles.reserve(fragments.size() + fragments.size() / 2);
    triangleGroup.reserve(triangles.capacity());
    std::vector<std::uint64_t> refined;
    std::vector<std::vector<std::uint64_t>> subLoops;
    for (std::size_t f = 0; f < fragments.size(); ++f) {
        const std::uint64_t* loop = loops.data() + loopStart[f];
        const std::size_t k = loopStart[f + 1] - loopStart[f];
        if (k < 3)
            continue;
        const Point3 p0 = points[loop[0]];
        Point3 area{0, 0, 0};
        for (std::size_t i = 1; i + 1 < k; ++i)
            area =
                add(area, cross(subtract(points[loop[i]], p0), subtract(points[loop[i + 1]], p0)));
        const double areaLength = magnitude(area);
        if (areaLength < 1e-22)
            continue;
        const Point3 W = scale(area, 1.0 / areaLength);

        const MeshFragment& fragment = fragments[f];
        const std::uint64_t key =
            static_cast<std::uint32_t>(fragment.operand) |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(fragment.region)) << 32;
        std::int32_t group = -1;
        if (lastGroup >= 0 && key == lastKey) {
            group = lastGroup;
        } else {
            const auto found = groupOfSource.find(key);
            if (found != groupOfSource.end()) {
                group = found->second;
            } else {
                const TriangleSet& set = fragment.operand == 0 ? firstSet : secondSet;
                const auto region = static_cast<std::size_t>(fragment.region);
                const bool mergeable =
                    set.regionPlanar.at(region) && !set.regionKeepSeparate.at(region);
                if (mergeable) {
                    for (std::size_t g = 0; g < groups.size(); ++g) {
                        if (groups[g].mergeable && dot(groups[g].normal, W) > 0.9999999999 &&
                            std::abs(signedPlaneDistance(groups[g], p0)) < 4.0 * t) {
                            group = static_cast<std::int32_t>(g);
                            break;
                        }
                    }
                }
                if (group < 0) {
                    group = static_cast<std::int32_t>(groups.size());
                    groups.push_back(FaceGroup{{}, W, p0, mergeable});
                }
                groups[static_cast<std::size_t>(group)].sources.push_back(
                    FaceSource{fragment.operand, fragment.region});
                groupOfSource.emplace(key, group);
            }
            lastKey = key;
            lastGroup = group;
        }

        repair.refine(loop, k, refined);
        splitAtRepeats(refined, subLoops);
        for (const auto& sub : subLoops) {
            const std::size_t kr = sub.size();
            if (kr < 3)
                continue;
            if (kr == 3) {
                triangles.push_back({sub[0], sub[1], sub[2]});
                triangleGroup.push_back(group);
                continue;
            }
            Point3 c{0, 0, 0};
            for (std::uint64_t index : sub)
                c = add(c, points[index]);
            c = scale(c, 1.0 / static_cast<double>(kr));
            const std::uint64_t centreIndex = points.size();
            points.push_back(c);
            for (std::size_t j = 0; j < kr; ++j) {
                const std::uint64_t a = sub[j];
                const std::uint64_t b = sub[(j + 1) % kr];
                if (a == b)
                    continue;
                if (dot(cross(subtract(points[a], c), subtract(points[b], c)), W) <= 0)
                    fail("A trimmed triangle collapsed during topology reconstruction. The "
                         "original bodies were retained.");
                triangles.push_back({centreIndex, a, b});
                triangleGroup.push_back(group);
            }
        }
    }

    const auto neighbours = neighboursOf(triangles, points.size());

    // Connected shells, each with its signed volume.
    std::vector<Component> components;
    std::vector<bool> marked(triangles.size(), false);
    std::vector<std::uint64_t> queue;
    for (std::size_t seed = 0; seed < triangles.size(); ++seed) {
        if (marked[seed])
            continue;
        Component component;
        queue.clear();
        queue.push_back(seed);
        marked[seed] = true;
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint64_t tri = queue[head];
            component.triangles.push_back(tri);
            const Triangle& v = triangles[tri];
            component.volume += dot(points[v[0]], cross(points[v[1]], points[v[2]])) / 6.0;
            for (std::uint64_t next : neighbours[tri]) {
                if (!marked[next]) {
                    marked[next] = true;
                    queue.push_back(next);
                }
            }
        }
        if (std::abs(component.volume) < 1e-22)
            fail("The Boolean produced a zero-thickness component.");
        components.push_back(std::move(component));
    }

    // Bodies: every outward shell, with the cavities that it is the smallest to enclose.
    std::vector<std::vector<std::size_t>> bodies;
    std::vector<std::size_t> bodyOfComponent(components.size(), 0);
    for (std::size_t c = 0; c < components.size(); ++c) {
        if (components[c].volume > 0) {
            bodyOfComponent[c] = bodies.size();
            bodies.push_back({c});
        }
    }
    for (std::size_t c = 0; c < components.size(); ++c) {
        if (components[c].volume >= 0)
            continue;
        const Point3 probe = points[triangles[components[c].triangles.front()][0]];
        double best = 1e100;
        std::size_t host = components.size();
        for (std::size_t o = 0; o < components.size(); ++o) {
            if (components[o].volume > 0 && components[o].volume < best &&
                componentEnclosesPoint(points, triangles, components[o].triangles, probe)) {
                best = components[o].volume;
                host = o;
            }
        }
        if (host == components.size())
            fail("A cavity has no enclosing body.");
        bodies[bodyOfComponent[host]].push_back(c);
    }
    if (bodies.empty())
        fail("The Boolean result has no enclosed volume.");

    // Output in world coordinates, faces numbered in order of first use.
    std::vector<std::int64_t> vertexNumber(points.size(), -1);
    std::vector<std::int32_t> faceNumber(groups.size(), -1);
    for (const auto& body : bodies) {
        SolidMesh mesh;
        std::vector<std::vector<FaceSource>> sources;
        std::vector<std::uint64_t> used;
        std::vector<std::int32_t> usedFaces;
        for (std::size_t c : body) {
            for (std::uint64_t tri : components[c].triangles) {
                Triangle out{};
                for (int k = 0; k < 3; ++k) {
                    const std::uint64_t v = triangles[tri][k];
                    if (vertexNumber[v] < 0) {
                        vertexNumber[v] = static_cast<std::int64_t>(mesh.vertices.size());
                        used.push_back(v);
                        mesh.vertices.push_back(add(scale(points[v], scaleFactor), centre));
                    }
                    out[k] = static_cast<std::uint64_t>(vertexNumber[v]);
                }
                const auto g = static_cast<std::size_t>(triangleGroup[tri]);
                if (faceNumber[g] < 0) {
                    faceNumber[g] = static_cast<std::int32_t>(sources.size());
                    usedFaces.push_back(static_cast<std::int32_t>(g));
                    sources.push_back(groups[g].sources);
                }
                mesh.triangles.push_back(out);
                mesh.face_index.push_back(faceNumber[g]);
            }
        }
        // A group split over two bodies is numbered afresh in each.
        for (std::uint64_t v : used)
            vertexNumber[v] = -1;
        for (std::int32_t g : usedFaces)
            faceNumber[static_cast<std::size_t>(g)] = -1;

        std::string error;
        auto meshBody = createMeshBody(std::move(mesh), deflection, error);
        if (!meshBody)
            throw std::runtime_error(error);
        Solid solid;
        solid.kind = 16;
        solid.mesh_body = meshBody;
        const int faces = faceCount(solid);
        if (faces <= 256) {
            std::vector<Surface> surfaces;
            surfaces.reserve(static_cast<std::size_t>(faces));
            for (int k = 0; k < faces; ++k) {
                Surface surface;
                if (!meshRegionSurface(*meshBody, k, surface))
                    break;
                surfaces.push_back(std::move(surface));
            }
            if (surfaces.size() == static_cast<std::size_t>(faces)) {
                Solid faceList;
                faceList.kind = 13;
                faceList.faces = std::move(surfaces);
                if (isValidSolid(faceList))
                    solid = std::move(faceList);
            }
        }
        result.solids.push_back(std::move(solid));
        result.faceSources.push_back(std::move(sources));
    }
}

}  // namespace vrix::geometry
