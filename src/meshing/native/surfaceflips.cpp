#include "meshing/native/surfacerefine.h"

#include "meshing/native/surfacechanges.h"
#include "meshing/native/surfacelengths.h"
#include "meshing/native/surfacemeasures.h"
#include "meshing/native/vertexedges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace vrix::meshing {

namespace {

using surface::normalOf;

// shapeMeasure of triangle v given the magnitude of its normalOf, which is the measure's own
// numerator, without forming the normal again.
double shapeOf(const std::array<std::int32_t, 3>& v, const std::vector<Point>& points,
               double twiceArea)
{
    return shapeMeasure(points[std::size_t(v[0])], points[std::size_t(v[1])],
                        points[std::size_t(v[2])], twiceArea);
}

// Whether shapeOf(v, points, magnitude(n)) surely does not exceed `bound`, where n is the
// normal of v, decided by the root of the squared length of n instead of the three-argument
// hypot: both are within a few ulps of the true length, the quotients by the same sum of squared
// edges within a few more, far inside the 1e-12 margin. A near tie, a length, sum or bound
// outside the comfortable range, or a NaN leaves it to the exact measure (false).
bool shapeSurelyNotAbove(const std::array<std::int32_t, 3>& v, const std::vector<Point>& points,
                         const Point& n, double bound)
{
    const double n2 = geometry::dot(n, n);
    if (!surface::squaredLimitUsable(n2) || !surface::squaredLimitUsable(bound))
        return false;
    const Point& p0 = points[std::size_t(v[0])];
    const Point& p1 = points[std::size_t(v[1])];
    const Point& p2 = points[std::size_t(v[2])];
    const Point a = geometry::subtract(p1, p0);
    const Point b = geometry::subtract(p2, p1);
    const Point c = geometry::subtract(p0, p2);
    const double edges = geometry::dot(a, a) + geometry::dot(b, b) + geometry::dot(c, c);
    if (!surface::squaredLimitUsable(edges))
        return false;
    return std::sqrt(n2) / edges < bound * (1.0 - surface::kTieMargin);
}

// The triangles on each edge of the flip pass. A flip keeps the use count of the four edges
// around the pair and swaps the pair's edge for the other diagonal, so an edge used other than
// twice never becomes flippable: its users need no exact record (only that it exists), and a
// twice-used edge keeps its two triangles in index order. An erased edge keeps its entry with no
// users.
class FlipEdges {
public:
    struct Users {
        std::int32_t count = 0;
        bool overflow = false;  // once used more than twice; its users are not recorded
        // Refused by a test that reads only its two triangles and their corners' places, and
        // neither triangle replaced since: asked again, it would be refused again.
        bool settled = false;
        std::array<std::int32_t, 2> users{-1, -1};
    };

    FlipEdges(const std::vector<Triangle>& triangles, std::size_t pointCount)
        : edges(triangles, pointCount, addUse)
    {
        initial.resize(edges.vertexCount());
        for (std::size_t v = 0; v < initial.size(); ++v)
            initial[v] = edges.list(v).size();
    }

    std::size_t vertexCount() const { return edges.vertexCount(); }

    // How many edges the smaller vertex v had at the start, and the k-th of them, in increasing
    // order of the other vertex; an edge erased since has no users.
    std::size_t initialCount(std::size_t v) const { return initial[v]; }
    VertexEdges<Users>::Entry& initialEdge(std::size_t v, std::size_t k)
    {
        return edges.at(v, k);
    }

    // The edge's users, or null when no triangle uses it.
    Users* find(const EdgeKey& key)
    {
        Users* u = edges.find(key);
        return u && u->count > 0 ? u : nullptr;
    }

    void insert(const EdgeKey& key, std::int32_t triangle)
    {
        Users& u = edges[key];
        u.settled = false;
        addUse(u, triangle);
    }

    void erase(const EdgeKey& key, std::int32_t triangle)
    {
        Users& u = *edges.find(key);
        u.settled = false;
        if (!u.overflow) {
            if (u.users[0] == triangle)
                u.users[0] = u.users[1];
            u.users[1] = -1;
        }
        if (--u.count == 0)
            u.overflow = false;
    }

private:
    static void addUse(Users& u, std::int32_t triangle)
    {
        if (u.count >= 2)
            u.overflow = true;
        else if (u.count == 1 && triangle < u.users[0])
            u.users = {triangle, u.users[0]};
        else
            u.users[std::size_t(u.count)] = triangle;
        ++u.count;
    }

    VertexEdges<Users> edges;
    std::vector<std::size_t> initial;
};

// Per triangle of the flip pass, its normal, the normal's length and its shape measure, made
// when first asked and dropped when the triangle is replaced.
class TriangleMeasures {
public:
    struct Measures {
        double nx, ny, nz;  // the normal
        double length;
        double shape;
        Point normal() const { return {nx, ny, nz}; }
    };

    // The values are left unset until made: most runs ask for the triangles near the changes.
    TriangleMeasures(const std::vector<Triangle>& triangles_, const std::vector<Point>& points_)
        : triangles(triangles_), points(points_), made(triangles_.size(), 0),
          values(std::make_unique_for_overwrite<Measures[]>(triangles_.size()))
    {
    }

    const Measures& of(std::int32_t t)
    {
        Measures& m = values[std::size_t(t)];
        if (!made[std::size_t(t)]) {
            const auto& v = triangles[std::size_t(t)].v;
            const Point n = normalOf(v, points);
            m.nx = n.x;
            m.ny = n.y;
            m.nz = n.z;
            m.length = geometry::magnitude(n);
            m.shape = shapeOf(v, points, m.length);
            made[std::size_t(t)] = 1;
        }
        return m;
    }

    void forget(std::int32_t t) { made[std::size_t(t)] = 0; }

private:
    const std::vector<Triangle>& triangles;
    const std::vector<Point>& points;
    std::vector<char> made;
    std::unique_ptr<Measures[]> values;
};

}  // namespace

std::uint64_t flipSurfaceEdges(std::vector<Triangle>& triangles, const std::vector<Point>& points,
                               const std::function<void()>& cancel,
                               const SurfaceConstraint* passConstraint,
                               const std::map<int, Plane>* planes, SweepChanges* sweep)
{
    FlipEdges edges(triangles, points.size());
    std::vector<EdgeKey> queue;  // the edges of flipped pairs, swept after the first ones
    TriangleMeasures measures(triangles, points);
    const PlanarFaces planar(planes);
    const std::size_t limit = 60 * triangles.size();
    std::uint64_t flips = 0;
    // At the end of a run that visited every edge it meant to, each edge was last refused in the
    // state it is left in (a flip queues the edges of its triangles), and the tests before the
    // one for the other diagonal read only the edge's two triangles and their corners' places:
    // the next run need not visit an edge none of whose two triangles' corners has itself
    // changed since: no triangle was made or removed at them, so the edge has the same two
    // triangles, and none of their corners moved (a neighbour's move alone does not count). The
    // touches at either end, which also count a neighbour's move, rule out most edges before the
    // triangles are read. One refused because the other diagonal was an edge may pass once that
    // edge is flipped away elsewhere; its ends are touched after the run.
    std::vector<std::int32_t> diagonalRefused;
    // A flip's triangles' edges are swept again after all the edges there were at the start.
    enum class Verdict { refused, diagonal, flipped };
    std::vector<Triangle> oldPair, newPair;  // the surface check's arguments, kept for their room
    FollowMemory follow;                     // the points stay put through the pass
    auto tryFlip = [&](const EdgeKey& edge, const FlipEdges::Users& found) {
        const std::int32_t i1 = found.users[0];
        const std::int32_t i2 = found.users[1];
        const Triangle t1 = triangles[std::size_t(i1)];
        const Triangle t2 = triangles[std::size_t(i2)];
        if (t1.patch != t2.patch || t1.face != t2.face)
            return Verdict::refused;
        if (planar.contains(t1.face))
            return Verdict::refused;
        const TriangleMeasures::Measures& m1 = measures.of(i1);
        const TriangleMeasures::Measures& m2 = measures.of(i2);
        const Point n1 = m1.normal();
        const double c = geometry::dot(n1, m2.normal());
        const double lengths = m1.length * m2.length;
        const bool coplanar = c >= lengths * 0.999999999999;
        if (!coplanar && !(passConstraint && c >= lengths * 0.8660254038))
            return Verdict::refused;
        const std::int32_t a = edge.first;
        const std::int32_t b = edge.second;
        // A user of the edge holds a and b and a third corner, which may repeat one of them:
        // the corners' exclusive or leaves the third.
        auto offEdge = [&](const Triangle& t) {
            const std::int32_t v = t.v[0] ^ t.v[1] ^ t.v[2] ^ a ^ b;
            return v != a && v != b ? v : -1;
        };
        const std::int32_t g = offEdge(t1);
        const std::int32_t h = offEdge(t2);
        if (g < 0 || h < 0 || g == h)
            return Verdict::refused;
        const Point& pg = points[std::size_t(g)];
        const Point gh = geometry::subtract(points[std::size_t(h)], pg);
        if (coplanar && std::fabs(geometry::dot(gh, n1)) > m1.length * 1e-12)
            return Verdict::refused;
        // The normal of (g, h, a). The first new triangle is that one or, when it faces away
        // from the old first one, (g, a, h), whose normal is this one's exact negation: so it
        // faces the old first one's way unless their dot product is zero (or NaN), and has this
        // normal's length. Most pairs fail on its shape: the second triangle is formed only when
        // the first passes.
        const Point n1New = geometry::cross(gh, geometry::subtract(points[std::size_t(a)], pg));
        const double side = geometry::dot(n1New, n1);
        if (!(side > 0.0) && !(side < 0.0))
            return Verdict::refused;
        Triangle f1{{g, h, a}, t1.patch, t1.face};
        if (side < 0.0)
            f1.v = {g, a, h};
        // Both new triangles must face the old first one's way, and the smaller new shape (as
        // std::min picks it) must beat the smaller old one.
        const double worst = std::min(m1.shape, m2.shape) * 1.00000001;
        if (shapeSurelyNotAbove(f1.v, points, n1New, worst))
            return Verdict::refused;
        const double s1 = shapeOf(f1.v, points, geometry::magnitude(n1New));
        if (!(s1 > worst))
            return Verdict::refused;
        const Triangle f2{side < 0.0 ? std::array{h, b, g} : std::array{h, g, b}, t1.patch,
                          t1.face};
        const Point n2New = normalOf(f2.v, points);
        if (!(geometry::dot(n2New, n1) > 0.0))
            return Verdict::refused;
        const double s2 = shapeOf(f2.v, points, geometry::magnitude(n2New));
        if (s2 < s1 && !(s2 > worst))
            return Verdict::refused;
        // The other diagonal must not be an edge already; asked only of a pair that improves.
        if (edges.find(edgeKey(g, h))) {
            if (sweep) {
                diagonalRefused.push_back(a);
                diagonalRefused.push_back(b);
            }
            return Verdict::diagonal;
        }
        if (passConstraint && !passConstraint->planes.count(t1.face)) {
            oldPair = {t1, t2};
            newPair = {f1, f2};
            if (!trianglesFollowSurface(*passConstraint, oldPair, newPair, points, &follow))
                return Verdict::refused;
        }
        for (const auto& [index, t] : {std::pair{i1, t1}, std::pair{i2, t2}}) {
            for (const EdgeKey& key : triangleEdgeKeys(t))
                edges.erase(key, index);
        }
        triangles[std::size_t(i1)] = f1;
        triangles[std::size_t(i2)] = f2;
        if (sweep) {
            sweep->changes.touch(f1);
            sweep->changes.touch(f2);
        }
        measures.forget(i1);
        measures.forget(i2);
        for (const auto& [index, t] : {std::pair{i1, f1}, std::pair{i2, f2}}) {
            for (const EdgeKey& key : triangleEdgeKeys(t)) {
                edges.insert(key, index);
                queue.push_back(key);
            }
        }
        ++flips;
        return Verdict::flipped;
    };
    // A refusal other than for the diagonal holds until one of the edge's triangles is replaced,
    // which clears the mark: the same pair is not judged twice within the run.
    auto visit = [&](const EdgeKey& edge, FlipEdges::Users* found) {
        if (!found || found->count != 2 || found->overflow || found->settled)
            return;
        if (tryFlip(edge, *found) == Verdict::refused)
            found->settled = true;
    };
    const std::uint64_t since = sweep ? sweep->lastRun : 0;
    // Whether the twice-used edge (a, b) and its triangles' other corners are unchanged since.
    auto unchangedPair = [&](std::int32_t a, std::int32_t b, const FlipEdges::Users& found) {
        const SurfaceChanges& changes = sweep->changes;
        if (found.count != 2 || found.overflow || changes.changedAfter(a, since) ||
            changes.changedAfter(b, since))
            return false;
        const auto& v1 = triangles[std::size_t(found.users[0])].v;
        const auto& v2 = triangles[std::size_t(found.users[1])].v;
        return !changes.changedAfter(v1[0] ^ v1[1] ^ v1[2] ^ a ^ b, since) &&
               !changes.changedAfter(v2[0] ^ v2[1] ^ v2[2] ^ a ^ b, since);
    };
    std::size_t position = 0;
    std::size_t initialEdges = 0, initialSwept = 0;
    for (std::size_t v = 0; v < edges.vertexCount(); ++v) {
        initialEdges += edges.initialCount(v);
        for (std::size_t k = 0; k < edges.initialCount(v) && position < limit; ++k, ++position) {
            if (position % 512 == 0 && cancel)
                cancel();
            ++initialSwept;
            auto& entry = edges.initialEdge(v, k);
            if (sweep && !sweep->changes.touchedAfter(std::int32_t(v), since) &&
                !sweep->changes.touchedAfter(entry.other, since))
                continue;
            if (sweep && unchangedPair(std::int32_t(v), entry.other, entry.value))
                continue;
            visit(EdgeKey(std::int32_t(v), entry.other), &entry.value);
        }
    }
    std::size_t i = 0;
    for (; i < queue.size() && position < limit; ++i, ++position) {
        if (position % 512 == 0 && cancel)
            cancel();
        visit(queue[i], edges.find(queue[i]));
    }
    if (sweep) {
        const bool complete = initialSwept == initialEdges && i == queue.size();
        const std::uint64_t end = sweep->changes.close();
        for (const std::int32_t v : diagonalRefused)
            sweep->changes.touch(v);
        sweep->lastRun = complete ? end : 0;
    }
    return flips;
}

}  // namespace vrix::meshing
