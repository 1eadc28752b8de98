/*
 * Finds the closest points of two triangle meshes, and of two straight edges. For meshes, both are
 * moved into one frame where their common box has diagonal 1, so that fixed tolerances suit models
 * of any size. A best-first search over the two box trees then measures triangle pairs, and a
 * squared distance of 0 stands for contact and ends the work early. Only when the surfaces stay
 * apart is a solid checked for parts of the other mesh lying inside it. The answer is scaled back
 * to model coordinates at the end.
 */
#include "geometry/ops/distance.h"

#include "geometry/ops/classify.h"
#include "geometry/ops/triangleset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <stdexcept>
#include <tuple>

namespace vrix::geometry {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The squared gap between two boxes, 0 when they overlap. It is never more than the squared
// distance between anything inside them, which is what lets the search discard pairs by it. On one
// axis, 0..1 against 3..4 gives max(0, 0 - 4, 3 - 1) = 2.
double boxGapSquared(const Bounds& a, const Bounds& b)
{
    auto gap = [](double aMin, double aMax, double bMin, double bMax) {
        return std::max({0.0, aMin - bMax, bMin - aMax});
    };
    const double gx = gap(a.min.x, a.max.x, b.min.x, b.max.x);
    const double gy = gap(a.min.y, a.max.y, b.min.y, b.max.y);
    const double gz = gap(a.min.z, a.max.z, b.min.z, b.max.z);
    return gx * gx + gy * gy + gz * gz;
}

// The search over triangle pairs of two normalised sets, by node pairs in order of box distance.
class DistanceSearch {
public:
    DistanceSearch(const TriangleSet& a, const TriangleSet& b, double touch)
        : a_(a)
        , b_(b)
        , touchSquared_(touch * touch)
    {
    }

    // Keeps the pair if it is strictly closer than the best so far. Anything within the touch
    // distance is stored as exactly 0, which the loops test for to stop; the two points themselves
    // stay as found and may still differ slightly.
    void record(const Point3& p, const Point3& q)
    {
        const Point3 d = subtract(p, q);
        const double squared = dot(d, d);
        if (squared < best) {
            bestFirst = p;
            bestSecond = q;
            best = squared <= touchSquared_ ? 0.0 : squared;
        }
    }

    void closestTrianglePairs()
    {
        const auto& ta = a_.tree;
        const auto& tb = b_.tree;
        if (ta.nodes.empty() || tb.nodes.empty())
            return;
        using Entry = std::tuple<double, int, int>;
        // Ordered by smallest gap first, so close triangles are measured early and the best
        // distance soon rules out most far node pairs.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
        queue.push({boxGapSquared(ta.nodes[0].bounds, tb.nodes[0].bounds), 0, 0});
        while (!queue.empty() && best > 0) {
            const auto [gap, na, nb] = queue.top();
            queue.pop();
            // Later entries have gaps at least as large, so from here on the queue merely drains.
            if (best < gap)
                continue;
            const auto& nodeA = ta.nodes[static_cast<std::size_t>(na)];
            const auto& nodeB = tb.nodes[static_cast<std::size_t>(nb)];
            const bool leafA = nodeA.left < 0;
            const bool leafB = nodeB.left < 0;
            if (leafA && leafB) {
                for (auto i = nodeA.first; i < nodeA.last && best > 0; ++i) {
                    for (auto j = nodeB.first; j < nodeB.last && best > 0; ++j) {
                        // Leaf ranges are positions in the tree's order; the triangles and their
                        // bounds are indexed by the numbers stored there.
                        const auto ia = ta.order[i];
                        const auto jb = tb.order[j];
                        if (best >= boxGapSquared(a_.triangleBounds[ia], b_.triangleBounds[jb]))
                            trianglePairDistance(a_.triangles[ia], b_.triangles[jb]);
                    }
                }
                continue;
            }
            // A leaf cannot be split, so the other node is; of two inner nodes the one with more
            // triangles is split, the first on a tie.
            bool splitA = leafB;
            if (!leafA && !leafB)
                splitA = nodeA.last - nodeA.first >= nodeB.last - nodeB.first;
            const auto& split = splitA ? nodeA : nodeB;
            for (int child : {split.left, split.right}) {
                const int ca = splitA ? child : na;
                const int cb = splitA ? nb : child;
                const double g = boxGapSquared(ta.nodes[static_cast<std::size_t>(ca)].bounds,
                                               tb.nodes[static_cast<std::size_t>(cb)].bounds);
                if (g <= best)
                    queue.push({g, ca, cb});
            }
        }
    }

    double best = kInfinity;
    Point3 bestFirst{0, 0, 0};
    Point3 bestSecond{0, 0, 0};

private:
    // Records the crossing of an edge of s with triangle t (the triangles intersect) and stops.
    void edgeCrossings(const TriangleRecord& s, const TriangleRecord& t)
    {
        const Point3& n = t.normal;
        const Point3& o = t.planePoint;
        const Point3* corners[3] = {&s.p0, &s.p1, &s.p2};
        const Point3* others[3] = {&t.p0, &t.p1, &t.p2};
        for (int k = 0; k < 3; ++k) {
            const Point3& a = *corners[k];
            const Point3& b = *corners[(k + 1) % 3];
            const double da = dot(subtract(a, o), n);
            const double db = dot(subtract(b, o), n);
            // The edge must reach or cross the plane. An edge parallel to it is skipped, as the
            // division below would have no meaningful result; coplanar contact is left to the
            // vertex and edge tests in trianglePairDistance.
            if (!((da <= 0 && db >= 0) || (da >= 0 && db <= 0)) || !(std::abs(da - db) > 1e-30))
                continue;
            // With signed distances da = 3 and db = -1 the crossing lies 3 / 4 of the way from a
            // to b.
            const Point3 x = add(a, scale(subtract(b, a), da / (da - db)));
            if (std::abs(dot(subtract(x, o), n)) > 8e-11)
                continue;
            bool inside = true;
            for (int j = 0; j < 3 && inside; ++j) {
                const Point3 e = subtract(*others[(j + 1) % 3], *others[j]);
                // Dividing by the edge length would give the distance to the edge, positive on the
                // inner side, so this allows points up to 8e-11 outside.
                inside = dot(cross(e, subtract(x, *others[j])), n) >= -8e-11 * magnitude(e);
            }
            if (!inside)
                continue;
            record(x, x);
            return;
        }
    }

    // Projects p onto the plane and takes that point if it falls in the triangle; otherwise the
    // nearest point is on the boundary, so each edge is tried with its parameter clamped to 0..1.
    // An edge of length 2 with a dot product of 6 gives 6 / 4 = 1.5, clamped to the end at 1.
    static Point3 closestPointOnTriangle(const TriangleRecord& t, const Point3& p)
    {
        const Point3 f = subtract(p, scale(t.normal, dot(subtract(p, t.planePoint), t.normal)));
        if (pointInTriangle(t, f, 0))
            return f;
        const Point3* corners[3] = {&t.p0, &t.p1, &t.p2};
        Point3 answer{0, 0, 0};
        double nearest = kInfinity;
        for (int k = 0; k < 3; ++k) {
            const Point3& start = *corners[k];
            const Point3 e = subtract(*corners[(k + 1) % 3], start);
            const double s = std::clamp(dot(subtract(p, start), e) / dot(e, e), 0.0, 1.0);
            const Point3 candidate = add(start, scale(e, s));
            const Point3 d = subtract(candidate, p);
            const double squared = dot(d, d);
            if (squared < nearest) {
                nearest = squared;
                answer = candidate;
            }
        }
        return answer;
    }

    // Intersections are tried first, both ways, since an edge of one triangle may pierce the other
    // without the reverse being true. For triangles that do not meet, the minimum lies between a
    // corner and a triangle or between two edges, so the six corner tests and nine edge pairs
    // cover it.
    void trianglePairDistance(const TriangleRecord& ta, const TriangleRecord& tb)
    {
        edgeCrossings(ta, tb);
        if (best != 0)
            edgeCrossings(tb, ta);
        if (best == 0)
            return;
        const Point3* ca[3] = {&ta.p0, &ta.p1, &ta.p2};
        const Point3* cb[3] = {&tb.p0, &tb.p1, &tb.p2};
        for (int k = 0; k < 3; ++k) {
            record(*ca[k], closestPointOnTriangle(tb, *ca[k]));
            record(closestPointOnTriangle(ta, *cb[k]), *cb[k]);
        }
        for (int i = 0; i < 3 && best > 0; ++i) {
            Edge ea;
            ea.a = *ca[i];
            ea.b = *ca[(i + 1) % 3];
            for (int j = 0; j < 3 && best > 0; ++j) {
                Edge eb;
                eb.a = *cb[j];
                eb.b = *cb[(j + 1) % 3];
                if (const auto pair = closestPointsOfLines(ea, eb))
                    record(pair->first, pair->second);
            }
        }
    }

    // Held by reference: both sets must outlive the search.
    const TriangleSet& a_;
    const TriangleSet& b_;
    double touchSquared_;
};

// Moves the mesh into the common frame and drops triangles with almost no area, whose normals
// would be meaningless. All vertices are kept, so the triangle indices stay valid. Throws on an
// index out of range, which minimumDistance turns into an empty result.
SolidMesh measurementMesh(const SolidMesh& mesh, const Point3& centre, double inverse)
{
    SolidMesh out;
    out.vertices.reserve(mesh.vertices.size());
    for (const Point3& v : mesh.vertices)
        out.vertices.push_back(scale(subtract(v, centre), inverse));
    for (const auto& t : mesh.triangles) {
        if (t[0] >= out.vertices.size() || t[1] >= out.vertices.size() ||
            t[2] >= out.vertices.size())
            throw std::runtime_error("Invalid measurement triangle.");
        const Point3& a = out.vertices[t[0]];
        const Point3 n = cross(subtract(out.vertices[t[1]], a), subtract(out.vertices[t[2]], a));
        // Written as a negation so that a NaN is dropped too.
        if (!(magnitude(n) > 1e-24))
            continue;
        out.triangles.push_back(t);
    }
    out.face_index.assign(out.triangles.size(), 0);
    return out;
}

// A component of the mesh lying on or inside the other closed body touches it.
void containedComponent(const SolidMesh& mesh, const TriangleSet& other, DistanceSearch& search)
{
    // Union-find over vertex indices: triangles sharing an index join one component. Vertices at
    // equal positions with different indices are not joined, which only costs extra tests.
    std::vector<std::uint64_t> parent(mesh.vertices.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    auto find = [&parent](std::uint64_t v) {
        while (parent[v] != v) {
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    };
    for (const auto& t : mesh.triangles) {
        for (int k = 1; k < 3; ++k) {
            const auto a = find(t[0]);
            const auto b = find(t[k]);
            // The smaller index becomes the root, so joining roots 7 and 3 sets parent[7] = 3.
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<bool> seen(mesh.vertices.size(), false);
    for (const auto& t : mesh.triangles) {
        const auto root = find(t[0]);
        if (seen[root])
            continue;
        // One vertex per component is enough: this runs only after the search found no contact
        // between the surfaces, so a component cannot be partly inside and partly outside.
        seen[root] = true;
        const Point3 v = mesh.vertices[t[0]];
        Point3 normal{0, 0, 0};
        const std::int32_t side = classifyPoint(other, v, normal);
        if (side == 0 || side == 1) {
            search.bestFirst = v;
            search.bestSecond = v;
            search.best = 0;
            return;
        }
    }
}

}  // namespace

// Despite the name, works on bounded segments: each of the four end points is paired with its
// nearest point on the other segment, then the common perpendicular is tried. Returns nothing for
// edges of another kind, invalid ones, or those without a finite positive length.
std::optional<ClosestPoints> closestPointsOfLines(const Edge& a, const Edge& b)
{
    if (a.kind != 2 || b.kind != 2 || !isValid(a) || !isValid(b))
        return std::nullopt;
    const Point3 dA = subtract(a.b, a.a);
    const Point3 dB = subtract(b.b, b.a);
    const Point3 w = subtract(b.a, a.a);
    const double lengthA = magnitude(dA);
    const double lengthB = magnitude(dB);
    if (!(std::isfinite(lengthA) && lengthA > 0 && std::isfinite(lengthB) && lengthB > 0))
        return std::nullopt;
    const Point3 uA = scale(dA, 1.0 / lengthA);
    const Point3 uB = scale(dB, 1.0 / lengthB);

    double best = kInfinity;
    Point3 first{0, 0, 0};
    Point3 second{0, 0, 0};
    auto consider = [&](const Point3& p, const Point3& q) {
        const double d = magnitude(subtract(p, q));
        if (d < best) {
            best = d;
            first = p;
            second = q;
        }
    };
    for (const Point3& p : {a.a, a.b}) {
        const double t = std::clamp(dot(subtract(p, b.a), uB), 0.0, lengthB);
        consider(p, add(b.a, scale(uB, t)));
    }
    for (const Point3& q : {b.a, b.b}) {
        const double s = std::clamp(dot(subtract(q, a.a), uA), 0.0, lengthA);
        consider(add(a.a, scale(uA, s)), q);
    }
    const Point3 n = cross(uA, uB);
    const double m = dot(n, n);
    // Parallel segments have no unique perpendicular, and their end points already give the
    // minimum. Otherwise s and t are lengths along each segment. With uA along x from the origin
    // and uB along y from (3, -2, 5), s = 3 and t = 2, giving (3, 0, 0) and (3, 0, 5). Feet
    // outside either segment are ignored, as an end point is then closest.
    if (m > 0) {
        const double s = dot(cross(w, uB), n) / m;
        const double t = dot(cross(w, uA), n) / m;
        if (s >= 0 && s <= lengthA && t >= 0 && t <= lengthB)
            consider(add(a.a, scale(uA, s)), add(b.a, scale(uB, t)));
    }
    if (!std::isfinite(best))
        return std::nullopt;
    double largest = 0;
    for (const Point3& p : {a.a, a.b, b.a, b.b})
        largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    // The rounding term overtakes 1e-7 once coordinates pass about 14 million. The distance is
    // returned as measured even when it counts as touching.
    const double touch = std::max(32 * 2.220446049250313e-16 * largest, 1e-7);
    return ClosestPoints{first, second, best, best <= touch};
}

// Returns nothing for empty meshes, non-finite vertices, a box without size, or any exception,
// including a point classifyPoint cannot decide. The solid flags say whether a mesh encloses a
// volume, so that something inside it counts as touching.
std::optional<ClosestPoints> minimumDistance(const SolidMesh& first, const SolidMesh& second,
                                             bool firstIsSolid, bool secondIsSolid)
{
    try {
        if (first.triangles.empty() || second.triangles.empty())
            return std::nullopt;
        Bounds box;
        for (const SolidMesh* mesh : {&first, &second}) {
            for (const Point3& v : mesh->vertices) {
                if (!isFinite(v))
                    return std::nullopt;
                expandBounds(box, v);
            }
        }
        const Point3 extent = subtract(box.max, box.min);
        const Point3 centre = add(box.min, scale(extent, 0.5));
        const double size = magnitude(extent);
        if (!(std::isfinite(size) && size > 0))
            return std::nullopt;
        const double inverse = 1.0 / size;
        const SolidMesh meshA = measurementMesh(first, centre, inverse);
        const SolidMesh meshB = measurementMesh(second, centre, inverse);
        if (meshA.triangles.empty() || meshB.triangles.empty())
            return std::nullopt;
        const auto setA = buildTriangleSet(meshA, 1, {}, false, 2e-11);
        const auto setB = buildTriangleSet(meshB, 1, {}, false, 2e-11);

        // The touch distance is 1e-7 in model units, divided by size to suit the frame: 1e-9 for a
        // size of 100. Above a size of 1250 the floor of 8e-11 takes over.
        DistanceSearch search(*setA, *setB, std::max(1e-7 / size, 8e-11));
        search.closestTrianglePairs();
        if (!std::isfinite(search.best))
            return std::nullopt;
        // Has to follow the search, since testing a single vertex per component relies on the
        // surfaces being apart.
        if (search.best > 0 && firstIsSolid)
            containedComponent(meshB, *setA, search);
        if (search.best > 0 && secondIsSolid)
            containedComponent(meshA, *setB, search);
        Point3 p = add(centre, scale(search.bestFirst, size));
        Point3 q = add(centre, scale(search.bestSecond, size));
        if (search.best == 0) {
            // Touching points may still be a touch distance apart, so both are set to their
            // midpoint to agree with the reported distance of 0.
            p = q = scale(add(p, q), 0.5);
        }
        return ClosestPoints{p, q, std::sqrt(search.best) * size, search.best == 0};
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace vrix::geometry
