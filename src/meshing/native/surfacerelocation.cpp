#include "meshing/native/surfacecollapse.h"

#include "meshing/native/normalization.h"
#include "meshing/native/relocationbound.h"
#include "meshing/native/samples.h"
#include "meshing/native/surfacemeasures.h"
#include "meshing/native/surfacetopology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

namespace vrix::meshing {

namespace {

using surface::normalOf;
using surface::distance;
using surface::localSpacing;

// Per vertex a list of indices, ascending, in one flat array.
struct FlatLists {
    std::vector<std::int32_t> start;  // per vertex its first entry, and the end
    std::vector<std::int32_t> items;

    std::span<const std::int32_t> of(std::size_t v) const
    {
        return {items.data() + start[v], items.data() + start[v + 1]};
    }
};

// The triangles around each vertex, as vertexIncidence lists them.
FlatLists vertexFans(const std::vector<Triangle>& triangles, std::size_t pointCount)
{
    FlatLists fans;
    fans.start.assign(pointCount + 1, 0);
    auto distinct = [](const Triangle& t, int k) {
        return k == 0 || (k == 1 && t.v[1] != t.v[0]) ||
               (k == 2 && t.v[2] != t.v[0] && t.v[2] != t.v[1]);
    };
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            if (distinct(t, k))
                ++fans.start[std::size_t(t.v[std::size_t(k)]) + 1];
        }
    }
    for (std::size_t v = 0; v < pointCount; ++v)
        fans.start[v + 1] += fans.start[v];
    fans.items.resize(std::size_t(fans.start[pointCount]));
    std::vector<std::int32_t> next(fans.start.begin(), fans.start.end() - 1);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            if (distinct(triangles[t], k))
                fans.items[std::size_t(next[std::size_t(triangles[t].v[std::size_t(k)])]++)] =
                    std::int32_t(t);
        }
    }
    return fans;
}

// The other vertices of each vertex's fan, as vertexNeighbours lists them. A vertex whose fan is
// the one recorded at the previous call (`kept`, from rememberFans) has the neighbours listed
// then (`before`): they depend on its fan's triangles alone, and most fans stay from call to call.
FlatLists fanNeighbours(const FlatLists& fans, const std::vector<Triangle>& triangles,
                        const std::vector<char>& kept, const FlatLists& before)
{
    const std::size_t n = fans.start.size() - 1;
    FlatLists neighbours;
    neighbours.start.reserve(n + 1);
    neighbours.items.reserve(2 * fans.items.size());
    for (std::size_t v = 0; v < n; ++v) {
        neighbours.start.push_back(std::int32_t(neighbours.items.size()));
        if (kept[v] != 0) {
            const auto old = before.of(v);
            neighbours.items.insert(neighbours.items.end(), old.begin(), old.end());
            continue;
        }
        const auto first = neighbours.items.end() - neighbours.items.begin();
        for (const std::int32_t t : fans.of(v)) {
            for (const std::int32_t w : triangles[std::size_t(t)].v) {
                if (w != std::int32_t(v))
                    neighbours.items.push_back(w);
            }
        }
        const auto begin = neighbours.items.begin() + first;
        std::sort(begin, neighbours.items.end());
        neighbours.items.erase(std::unique(begin, neighbours.items.end()), neighbours.items.end());
    }
    neighbours.start.push_back(std::int32_t(neighbours.items.size()));
    return neighbours;
}

bool singleFace(std::span<const std::int32_t> fan, const std::vector<Triangle>& triangles)
{
    return std::all_of(fan.begin(), fan.end(), [&](std::int32_t t) {
        return triangles[std::size_t(t)].face == triangles[std::size_t(fan[0])].face;
    });
}

// The vertex that keys sample j of a fan triangle of u among the samples of one trial: u for
// u itself, the other end for the midpoint of an edge at u, -1 for the others.
std::int32_t sampleKey(const Triangle& tri, std::int32_t u, std::size_t j)
{
    if (j < 3)
        return tri.v[j] == u ? u : -1;
    if (j == 6)
        return -1;
    // Midpoint j joins tri.v[j - 3] and tri.v[(j - 2) % 3].
    const std::int32_t a = tri.v[j - 3], b = tri.v[(j - 2) % 3];
    if (a == u)
        return b;
    return b == u ? a : -1;
}

// Whether every sample of the old fan of u lies within the tolerance of the moved fan, as
// projectSamplesToCandidates answers it where samples stay where they are (no CAD face). The
// other two vertices of old triangle k are vertices of moved triangle k, at distance exactly
// zero. Each other sample has a counterpart in moved triangle k, the same combination of its
// corners, shifted by u's share in it of the distance u moved (`shift`): nothing for the
// midpoint of the edge between the other two, half for a midpoint of an edge at u, a third for
// the centroid. The counterpart lies in the moved triangle up to the rounding of a few
// operations, and so does the measure of the sample: when the shift stays below the tolerance
// by far more than that rounding (1e-10 of the coordinates' size), the sample is near: `slack`
// is the tolerance less that margin (keptSlack). A centroid shifted further mostly stays over
// its moved triangle and near its plane (centroidStaysNear). The old position of u and the
// midpoints of u's edges, shared by the old triangles around them, are measured once: `verdicts`
// holds the answers known so far, keyed as sampleKey keys them (the caller may have measured u
// already).
bool keptSamplesNear(const SurfaceConstraint& c, const std::vector<Triangle>& fan,
                     const std::vector<TrianglePoints>& kept,
                     const std::vector<PreparedTriangle>& moved, std::int32_t u, double shift,
                     double slack, std::vector<std::pair<std::int32_t, bool>>& verdicts)
{
    auto nearBy = [&](double share) { return share * shift * (1.0 + 1e-9) < slack; };
    const bool fixedNear = slack > 0.0, uNear = nearBy(1.0), halfNear = nearBy(0.5),
               thirdNear = nearBy(1.0 / 3.0);
    auto keyedNear = [&](std::int32_t key, const Point& sample, std::size_t k) {
        const auto known = std::find_if(verdicts.begin(), verdicts.end(),
                                        [key](const auto& v) { return v.first == key; });
        return known != verdicts.end()
                   ? known->second
                   : verdicts.emplace_back(key, sampleNearAny(c, sample, moved, k)).second;
    };
    // The same for the midpoint of u's edge to w, which lies on the edge between old triangle k
    // and the other one at that edge: when moved triangle k misses it, the other mostly holds
    // it, and is tried next.
    auto edgeNear = [&](std::int32_t w, const Point& sample, std::size_t k) {
        const auto known = std::find_if(verdicts.begin(), verdicts.end(),
                                        [w](const auto& v) { return v.first == w; });
        if (known != verdicts.end())
            return known->second;
        std::size_t other = k + 1;
        while (other < fan.size() && fan[other].v[0] != w && fan[other].v[1] != w &&
               fan[other].v[2] != w)
            ++other;
        if (other == fan.size()) {
            other = 0;
            while (other < k && fan[other].v[0] != w && fan[other].v[1] != w &&
                   fan[other].v[2] != w)
                ++other;
        }
        return verdicts.emplace_back(w, sampleNearAny(c, sample, moved, k, other)).second;
    };
    const bool allNear = uNear && halfNear && fixedNear && thirdNear;
    // In a closed oriented fan (as the surface's fans are) each neighbour w follows u in exactly
    // one triangle and precedes it in exactly one other: the midpoint of u's edge to w, the
    // same point in both (a sum does not depend on its order), is measured once, in the
    // triangle where w follows u, with the triangle where w precedes u tried next. Fans of up to
    // kRegular triangles are checked for that; others, and fans that are not closed, find each
    // midpoint's answer by its key.
    constexpr std::size_t kRegular = 16;
    std::array<std::size_t, kRegular> across{};
    bool regular = !halfNear && fan.size() <= kRegular;
    if (regular) {
        std::array<std::int32_t, kRegular> previous{};
        for (std::size_t k = 0; k < fan.size() && regular; ++k) {
            const auto& v = fan[k].v;
            regular = (v[0] == u) + (v[1] == u) + (v[2] == u) == 1;
            previous[k] = v[0] == u ? v[2] : v[1] == u ? v[0] : v[1];
        }
        std::uint32_t taken = 0;
        for (std::size_t k = 0; k < fan.size() && regular; ++k) {
            const auto& v = fan[k].v;
            const std::int32_t next = v[0] == u ? v[1] : v[1] == u ? v[2] : v[0];
            std::size_t m = 0;
            while (m < fan.size() && previous[m] != next)
                ++m;
            regular = m < fan.size() && m != k && (taken >> m & 1u) == 0;
            taken |= std::uint32_t(1) << (m & (kRegular - 1));
            across[k] = m;
        }
    }
    // u's old position, looked up once (the caller may have measured it).
    std::int8_t uVerdict = -1;
    auto oldPositionNear = [&](const Point& sample, std::size_t k) {
        if (uVerdict < 0)
            uVerdict = keyedNear(u, sample, k) ? 1 : 0;
        return uVerdict != 0;
    };
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const auto& corners = fan[k].v;
        // A triangle with u at two corners shifts its samples by other shares: they are measured.
        const bool once = (corners[0] == u) + (corners[1] == u) + (corners[2] == u) == 1;
        if (once && allNear)
            continue;
        const TrianglePoints& at = kept[k];
        if (once) {
            // Midpoint 3 + e joins corners e and e + 1.
            const std::size_t i = corners[0] == u ? 0 : corners[1] == u ? 1 : 2;
            const std::size_t next = (i + 1) % 3, previous = (i + 2) % 3;
            auto edgesNear = [&] {
                return regular
                           ? sampleNearAny(c, midpointSample(at[i], at[next]), moved, k,
                                           across[k])
                           : edgeNear(corners[next], midpointSample(at[i], at[next]), k) &&
                                 edgeNear(corners[previous],
                                          midpointSample(at[previous], at[i]), k);
            };
            if ((!uNear && !oldPositionNear(at[i], k)) || (!halfNear && !edgesNear()) ||
                (!fixedNear && !sampleNearAny(c, midpointSample(at[next], at[previous]), moved,
                                              k)) ||
                (!thirdNear && !centroidStaysNear(moved[k], at[i], moved[k].corner[i], slack) &&
                 !sampleNearAny(c, centroidSample(at[0], at[1], at[2]), moved, k)))
                return false;
            continue;
        }
        const auto samples = triangleSamples(at[0], at[1], at[2]);
        // Otherwise sample by sample; the corners other than u are corners of the moved triangle.
        for (std::size_t j = 0; j < samples.size(); ++j) {
            const std::int32_t key = sampleKey(fan[k], u, j);
            if (key == u ? !oldPositionNear(samples[j], k)
                : key >= 0 ? !keyedNear(key, samples[j], k)
                         : j >= 3 && !(j < 6 && fixedNear) &&
                               !sampleNearAny(c, samples[j], moved, k))
                return false;
        }
    }
    return true;
}

// The first triangle of the fan whose angle at u holds the direction d from u, as seen along the
// triangle's normal, or 0 for none. Trials move u towards the centroid of its neighbours: the
// old position then mostly lies on the moved triangle whose angle holds the way back. Only the
// order of a search whose answer does not depend on it follows from this.
std::size_t sectorHolding(const std::vector<Triangle>& fan, const std::vector<TrianglePoints>& kept,
                          const std::vector<Point>& normals, std::int32_t u, const Point& d)
{
    for (std::size_t k = 0; k < fan.size(); ++k) {
        const auto& v = fan[k].v;
        const std::size_t i = v[0] == u ? 0 : v[1] == u ? 1 : 2;
        const Point& at = kept[k][i];
        const Point a = geometry::subtract(kept[k][(i + 1) % 3], at);
        const Point b = geometry::subtract(kept[k][(i + 2) % 3], at);
        if (geometry::dot(geometry::cross(a, d), normals[k]) >= 0.0 &&
            geometry::dot(geometry::cross(d, b), normals[k]) >= 0.0)
            return k;
    }
    return 0;
}

// The tolerance less 1e-10 of the size of the old fan's coordinates (those of its samples lie
// between its corners'), or -1 when a corner is not finite. The corners are the vertex at `p`
// and its neighbours, each taken once.
double keptSlack(const Point& p, std::span<const std::int32_t> around,
                 const std::vector<Point>& points, double tolerance)
{
    double size = 1.0;
    auto add = [&size](const Point& q) {
        if (!geometry::isFinite(q))
            return false;
        size = std::max({size, 1.0 + std::fabs(q.x), 1.0 + std::fabs(q.y), 1.0 + std::fabs(q.z)});
        return true;
    };
    if (!add(p))
        return -1.0;
    for (const std::int32_t w : around) {
        if (!add(points[std::size_t(w)]))
            return -1.0;
    }
    return tolerance - 1e-10 * size;
}

// Records the current fans in the memory and returns, per vertex, whether its fan is the one
// recorded at the previous call (none is when the points are not the same list); a vertex whose
// fan is not loses its trial.
std::vector<char> rememberFans(RelocationMemory& memory, const FlatLists& incidence,
                               const std::vector<Triangle>& triangles)
{
    const std::size_t n = incidence.start.size() - 1;
    const bool known = memory.tried.size() == n && memory.fanStart.size() == n + 1;
    if (!known) {
        memory.tried.assign(n, 0);
        memory.movedAt.assign(n, 0);
        memory.clock = 0;
        memory.verdicts.assign(n, {});
    }
    memory.anchor.resize(n, -1);
    std::vector<char> kept(n, 0);
    std::vector<std::size_t> start;
    std::vector<Triangle> fans;
    start.reserve(n + 1);
    fans.reserve(known ? memory.fans.size() : 6 * n);
    for (std::size_t u = 0; u < n; ++u) {
        start.push_back(fans.size());
        for (const std::int32_t t : incidence.of(u))
            fans.push_back(triangles[std::size_t(t)]);
        if (!known)
            continue;
        const std::size_t before = memory.fanStart[u];
        const std::size_t count = fans.size() - start.back();
        bool same = memory.fanStart[u + 1] - before == count;
        for (std::size_t k = 0; k < count && same; ++k)
            same = sameTriangle(fans[start.back() + k], memory.fans[before + k]);
        kept[u] = same ? 1 : 0;
        if (!same)
            memory.tried[u] = 0;
    }
    start.push_back(fans.size());
    memory.fanStart = std::move(start);
    memory.fans = std::move(fans);
    return kept;
}

}  // namespace

std::uint64_t relocateSurfaceVertices(std::vector<Triangle>& triangles, std::vector<Point>& points,
                                      const SurfaceConstraint& c,
                                      const std::function<void()>& cancel,
                                      const std::map<int, Plane>* planes,
                                      const BoundarySizeField* sizeField,
                                      RelocationMemory* sharedMemory)
{
    const FlatLists fans = vertexFans(triangles, points.size());
    std::optional<RelocationMemory> ownMemory;
    if (!sharedMemory)
        ownMemory.emplace();
    RelocationMemory& memory = sharedMemory ? *sharedMemory : *ownMemory;
    std::vector<char> keptFans = rememberFans(memory, fans, triangles);
    FlatLists before;
    if (memory.neighbourStart.size() == points.size() + 1) {
        before.start = std::move(memory.neighbourStart);
        before.items = std::move(memory.neighbourItems);
    } else {
        std::fill(keptFans.begin(), keptFans.end(), 0);
    }
    const FlatLists neighbours = fanNeighbours(fans, triangles, keptFans, before);
    if (sharedMemory) {
        memory.neighbourStart = neighbours.start;
        memory.neighbourItems = neighbours.items;
    }
    const double tau2 = c.tolerance * c.tolerance;
    const double tau = std::sqrt(tau2);
    const bool cad = static_cast<bool>(c.surface.faceProjector);
    const bool toleranceAboveRounding = c.tolerance > 1e-9 * (1.0 + c.tree.extent);
    // The samples of a trial at the moving vertex, on its edges or at a centroid are new points
    // that later trials seldom measure again: the vertex and each edge midpoint, shared by
    // several triangles, are measured once a trial (keyed by the vertex itself and by the edge's
    // other end).
    // The fan's other vertices, each in two of its triangles, do not move during the trials of
    // one vertex: their answers, kept by vertex while it stays, hold for all of them.
    std::vector<std::pair<std::int32_t, bool>> trialVerdicts, keptVerdicts;
    // The input triangles that answered for the vertex's trials so far, tried first.
    std::vector<std::int32_t> hints;
    // The face of the vertex being tried is known not planar: without CAD its samples are
    // measured on the input triangles directly.
    auto newSampleNear = [&](const Point& sample, int face, bool onTriangles) {
        return onTriangles ? c.withinTriangles(sample, face, tau2, tau, hints)
                           : c.within(sample, face, tau2, hints);
    };
    // Per triangle edge (3 t + e, edge e from corner e), the answer for its midpoint and the step
    // it was measured at: it holds while both ends stay. Answers kept this way, by vertex and by
    // edge, sit in small arrays; a table keyed by the points themselves grows to tens of
    // megabytes and each lookup misses the processor's caches.
    // Each held in one word, the step times two plus the answer: half the size of a pair, as
    // the table is read at random.
    std::vector<std::uint64_t> edgeVerdicts(3 * triangles.size(), 0);
    // Per triangle, its shape and normal's length and the step they were measured at, kept the
    // same way: the fans of neighbouring vertices share triangles.
    struct Measured {
        std::uint64_t at = 0;
        double shape = 0.0, normalLength = 0.0;
    };
    std::vector<Measured> measured(triangles.size());
    // Sample j of a moved fan triangle (input triangle t, its corners `at` after u moved),
    // computed only when measured.
    auto trialSampleNear = [&](const Triangle& tri, std::int32_t t, std::size_t u, std::size_t j,
                               const TrianglePoints& at, int face, bool onTriangles) {
        if (j == 6)
            return newSampleNear(triangleSample(at, j), face, onTriangles);
        const std::int32_t key = sampleKey(tri, std::int32_t(u), j);
        if (key < 0 && j < 3) {
            // Kept by vertex while it stays, from call to call.
            RelocationMemory::Verdict& known = memory.verdicts[std::size_t(tri.v[j])];
            if (known.at <= memory.movedAt[std::size_t(tri.v[j])] || known.face != face)
                known = {memory.clock, face, newSampleNear(at[j], face, onTriangles)};
            return known.near;
        }
        if (key < 0) {
            std::uint64_t& verdict = edgeVerdicts[3 * std::size_t(t) + j - 3];
            const std::uint64_t stamp = verdict >> 1;
            if (stamp <= memory.movedAt[std::size_t(tri.v[j - 3])] ||
                stamp <= memory.movedAt[std::size_t(tri.v[(j - 2) % 3])])
                verdict = 2 * memory.clock +
                          (newSampleNear(triangleSample(at, j), face, onTriangles) ? 1 : 0);
            return (verdict & 1) != 0;
        }
        for (const auto& [other, near] : trialVerdicts)
            if (other == key)
                return near;
        const bool near = newSampleNear(triangleSample(at, j), face, onTriangles);
        trialVerdicts.emplace_back(key, near);
        return near;
    };
    // A vertex's trial reads only its own position and its neighbours' (the triangles stay), so
    // a vertex tried once is tried again only after it or a neighbour has moved: `tried` holds
    // the step of its last trial, `movedAt` the step of its last move.
    std::vector<std::uint64_t>& tried = memory.tried;
    std::vector<std::uint64_t>& movedAt = memory.movedAt;
    std::uint64_t& clock = memory.clock;
    std::uint64_t total = 0;
    std::vector<Triangle> moving;
    std::vector<TrianglePoints> kept, shifted;  // the fan before and after a trial move
    // The moved fan, prepared for the samples measured against it (the old fan's, the covered).
    std::vector<PreparedTriangle> movedFan;
    // The reference samples around the fan, for all its trials. Reserved once: grown here and
    // there between the stage's other allocations, its lists left the heap's peak higher.
    OldFanSamples oldFanSamples;
    oldFanSamples.points.reserve(1024);
    oldFanSamples.covered.reserve(1024);
    oldFanSamples.boxes.reserve(64);
    std::vector<Point> keptNormals;
    std::vector<double> keptNormalLengths;
    std::vector<double> keptShapes;
    RelocationFan fanOfU;
    // The face of the last vertex tried and whether it is planar: vertices met one after the
    // other mostly lie on the same face.
    std::pair<int, bool> planarFace{0, c.planes.count(0) != 0 || (planes && planes->count(0) != 0)};
    for (int sweep = 0; sweep < 4; ++sweep) {
        std::uint64_t moved = 0;
        for (std::size_t u = 0; u < points.size(); ++u) {
            if (u % 128 == 0 && cancel)
                cancel();
            const auto around = neighbours.of(u);
            if (around.empty())
                continue;
            // Most vertices in later sweeps are settled by their neighbours' steps alone, read
            // from a small table: their triangles, all over a larger list, are not read.
            if (tried[u] != 0) {
                bool stale = movedAt[u] > tried[u];
                for (const std::int32_t w : around)
                    stale = stale || movedAt[std::size_t(w)] > tried[u];
                if (!stale)
                    continue;
            }
            if (!singleFace(fans.of(u), triangles))
                continue;
            tried[u] = ++clock;
            const int F = triangles[std::size_t(fans.of(u)[0])].face;
            if (F != planarFace.first)
                planarFace = {F, c.planes.count(F) != 0 || (planes && planes->count(F) != 0)};
            if (planarFace.second)
                continue;
            const bool onTriangles = !(cad && F >= 0);
            const Point p = points[u];
            Point g{0.0, 0.0, 0.0};
            for (const std::int32_t w : around)
                g = geometry::add(g, points[std::size_t(w)]);
            g = geometry::scale(g, 1.0 / double(around.size()));
            const double h = localSpacing(sizeField, p, c.globalSpacing);
            // The spacing energy of x with the neighbours' lengths measured by `length`.
            auto energyBy = [&](const Point& x, auto length) {
                double e = 0.0;
                for (const std::int32_t w : around) {
                    const double r = length(x, points[std::size_t(w)]) / h - 0.8;
                    e += r * r;
                }
                return e;
            };
            auto energy = [&](const Point& x) {
                return energyBy(x, [](const Point& a, const Point& b) { return distance(a, b); });
            };
            hints.clear();
            oldFanSamples.clear();
            double W = 1e300;
            const auto fan = fans.of(u);
            // Most fans are as large as the last one: the lists are resized only when not.
            if (moving.size() != fan.size()) {
                moving.resize(fan.size());
                kept.resize(fan.size());
                shifted.resize(fan.size());
                keptNormals.resize(fan.size());
                keptNormalLengths.resize(fan.size());
                keptShapes.resize(fan.size());
            }
            for (std::size_t k = 0; k < fan.size(); ++k) {
                const Triangle& tri = triangles[std::size_t(fan[k])];
                moving[k] = tri;
                kept[k] = {points[std::size_t(tri.v[0])], points[std::size_t(tri.v[1])],
                           points[std::size_t(tri.v[2])]};
                keptNormals[k] = normalOf(tri.v, points);
                Measured& m = measured[std::size_t(fan[k])];
                if (m.at <= movedAt[std::size_t(tri.v[0])] ||
                    m.at <= movedAt[std::size_t(tri.v[1])] ||
                    m.at <= movedAt[std::size_t(tri.v[2])]) {
                    const double length = geometry::magnitude(keptNormals[k]);
                    m = {clock, shapeMeasure(kept[k][0], kept[k][1], kept[k][2], length), length};
                }
                keptShapes[k] = m.shape;
                keptNormalLengths[k] = m.normalLength;
                W = std::min(W, keptShapes[k]);
            }
            // The same sum over roughLength's lengths lies within a few units in the last place
            // of each term of energy(x): the tests below settle by it where it is clearly off
            // their bound, with a margin far above that, and take the exact energies only where
            // it is not.
            auto roughEnergy = [&](const Point& x) {
                return energyBy(x,
                                [](const Point& a, const Point& b) { return roughLength(a, b); });
            };
            const double roughE = roughEnergy(p);
            std::optional<double> E;  // energy(p), once a test needs it
            // Whether energy(x) < 0.99 * energy(p).
            auto gains = [&](const Point& x) {
                const double e = roughEnergy(x);
                const double margin = 1e-9 * (e + roughE + double(around.size()));
                if (e < 0.99 * roughE - margin)
                    return true;
                if (e > 0.99 * roughE + margin)
                    return false;
                if (!E)
                    E = energy(p);
                return energy(x) < 0.99 * *E;
            };
            std::optional<double> slack;  // keptSlack of the fan, taken at its first trial
            // The triangle that the old position most likely lies on once the vertex has moved
            // (sectorHolding of the direction away from the centroid), taken at the first trial
            // that needs it: the old position is measured against it first.
            std::optional<std::size_t> behind;
            fanOfU.neighbours.clear();
            for (const std::int32_t w : around)
                fanOfU.neighbours.push_back(points[std::size_t(w)]);
            // The bound gives up on a trial unless one of the fan's two worst triangles keeps
            // the least shape from growing.
            fanOfU.opposite.clear();
            std::size_t worst[2] = {moving.size(), moving.size()};
            for (std::size_t k = 0; k < moving.size(); ++k) {
                const auto& v = moving[k].v;
                if (std::count(v.begin(), v.end(), std::int32_t(u)) != 1)
                    continue;
                if (worst[0] == moving.size() || keptShapes[k] < keptShapes[worst[0]]) {
                    worst[1] = worst[0];
                    worst[0] = k;
                } else if (worst[1] == moving.size() || keptShapes[k] < keptShapes[worst[1]]) {
                    worst[1] = k;
                }
            }
            for (const std::size_t k : worst) {
                if (k == moving.size())
                    continue;
                const auto& v = moving[k].v;
                const auto at =
                    std::size_t(std::find(v.begin(), v.end(), std::int32_t(u)) - v.begin());
                const Point& a = kept[k][(at + 1) % 3];
                const Point& b = kept[k][(at + 2) % 3];
                fanOfU.opposite.push_back({a, b, roughLength(a, b)});
            }
            // An input triangle of the face near the vertex: the position x0 of a trial moves
            // onto the face by at most x0's distance from it.
            std::int32_t& anchor = memory.anchor[u];
            if (anchor >= 0 && (std::size_t(anchor) >= c.triangles.size() ||
                                c.triangles[std::size_t(anchor)].face != F))
                anchor = -1;
            for (const double alpha : {0.5, 0.25, 0.125}) {
                Point x = geometry::add(p, geometry::scale(geometry::subtract(g, p), alpha));
                // The anchor's distance from x, measured as the face search measures it: the
                // nearest point of the face lies no farther.
                double anchorDistance2 = std::numeric_limits<double>::infinity();
                // The anchor as the face search measures it, when it has it.
                SurfaceIndex::ClosestHit anchorHit;
                // A trial that surely gains nothing wherever its projection lands fails the
                // cheap tests below: it need not be projected.
                if (!(cad && F >= 0) && anchor >= 0) {
                    Point onAnchor;
                    double d2 = 0.0;
                    if (const FaceSearch::Entry* entry = c.faceSearch.entryOf(anchor)) {
                        entry->shape.closest(x, onAnchor, d2);
                        anchorDistance2 = d2;
                        anchorHit = {onAnchor, anchor, d2};
                    } else {
                        const auto& v = (*c.tree.triangles)[std::size_t(anchor)].v;
                        const std::vector<Point>& input = *c.tree.points;
                        closestPointOnTriangle(x, input[std::size_t(v[0])],
                                               input[std::size_t(v[1])], input[std::size_t(v[2])],
                                               onAnchor, d2);
                    }
                    const double reach =
                        std::sqrt(d2) * (1.0 + 1e-9) +
                        1e-12 * (1.0 + std::max({std::fabs(x.x), std::fabs(x.y), std::fabs(x.z)}));
                    if (surelyNoGain(x, reach, fanOfU, h, roughE, W))
                        continue;
                }
                if (cad && F >= 0) {
                    Point out;
                    if (!c.surface.faceProjector(F, c.normalization.toWorld(x), out))
                        continue;
                    x = normalizePoint(out, c.normalization);
                    if (!geometry::isFinite(x))
                        continue;
                } else {
                    const auto hit = anchorHit.triangle >= 0
                                         ? c.faceSearch.closestPoint(x, F, anchorHit)
                                         : c.faceSearch.closestPoint(x, F, anchorDistance2);
                    if (hit.triangle < 0)
                        continue;
                    x = hit.point;
                    anchor = hit.triangle;
                    if (std::find(hints.begin(), hints.end(), hit.triangle) == hints.end())
                        hints.insert(hints.begin(), hit.triangle);
                }
                const double step = distance(x, p);
                if (step > 0.25 * h)
                    continue;
                points[u] = x;
                // Only u has moved since the old fan was read.
                for (std::size_t k = 0; k < moving.size(); ++k) {
                    const auto& v = moving[k].v;
                    shifted[k] = kept[k];
                    for (std::size_t i = 0; i < 3; ++i) {
                        if (v[i] == std::int32_t(u))
                            shifted[k][i] = x;
                    }
                }
                movedFan.clear();
                auto prepareMovedFan = [&] {
                    if (movedFan.empty())
                        for (const TrianglePoints& t : shifted)
                            movedFan.emplace_back(t[0], t[1], t[2]);
                };
                // Without a CAD face every test below only measures, and any order gives the
                // same answer. The old position of the vertex against the moved fan settles
                // most trials that reach the old fan's samples, and often fails where the cheap
                // tests pass: it goes first. A CAD face projects the old samples, which may
                // throw: its tests keep their order.
                const bool cadFace = cad && F >= 0;
                keptVerdicts.clear();
                if (!cadFace) {
                    if (!slack)
                        slack = keptSlack(p, around, points, c.tolerance);
                    // Measured on the plain corners (the same answer as on the prepared fan):
                    // the fan is prepared only for trials that pass the cheap tests too.
                    if (!(step * (1.0 + 1e-9) < *slack)) {
                        if (!behind)
                            behind = sectorHolding(moving, kept, keptNormals, std::int32_t(u),
                                                   geometry::subtract(p, g));
                        if (!sampleNearAny(c, p, shifted, *behind)) {
                            points[u] = p;
                            continue;
                        }
                        keptVerdicts.emplace_back(std::int32_t(u), true);
                    }
                }
                // Every test must pass; the cheap ones (turning, shape, spacing energy) go
                // before the ones that measure samples against the input geometry.
                const TrialFan trial{shifted, keptNormals, keptNormalLengths,
                                     std::min(0.1, 0.98 * W), 1.001 * W};
                bool ok = cheapTestsPass(trial, [&] { return gains(x); });
                if (ok)
                    prepareMovedFan();
                // The reference samples against the moved fan go next, as they settle most
                // failing trials at less cost than the samples of the moved fan against the
                // input. The old fan's samples against the moved fan, which the old position
                // has mostly settled already, go last: they seldom fail, and a trial that fails
                // another test does not measure them.
                if (!cadFace)
                    ok = ok && referenceSamplesStayCovered(c, kept, F, movedFan, oldFanSamples);
                trialVerdicts.clear();
                // A position found on a triangle of the face lies on it up to the rounding of a
                // few operations on coordinates no larger than the tree's: within a tolerance
                // far above that, it is near without measuring.
                if (!cadFace && toleranceAboveRounding)
                    trialVerdicts.emplace_back(std::int32_t(u), true);
                for (std::size_t k = 0; k < moving.size() && ok; ++k) {
                    const Triangle& tri = moving[k];
                    ok = c.tangentCompatible(tri, points);
                    for (std::size_t j = 0; j < 7 && ok; ++j)
                        ok = trialSampleNear(tri, fan[k], u, j, shifted[k], F, onTriangles);
                }
                if (!cadFace) {
                    ok = ok && keptSamplesNear(c, moving, kept, movedFan, std::int32_t(u), step,
                                               *slack, keptVerdicts);
                }
                if (cadFace) {
                    for (std::size_t k = 0; k < kept.size() && ok; ++k)
                        ok = projectSamplesToCandidates(c, kept[k], F, moving, points, k);
                    ok = ok && referenceSamplesStayCovered(c, kept, F, movedFan, oldFanSamples);
                }
                if (ok && step > 1e-12) {
                    movedAt[u] = ++clock;
                    ++moved;
                    // Every sample of the moved fan was found near, and the new position and the
                    // midpoints of its edges are the same points for the neighbours' trials that
                    // follow (a sum does not depend on its order): their answers are kept for
                    // them, stamped after the move, while u and the edge's other end stay.
                    const std::uint64_t stamp = ++clock;
                    memory.verdicts[u] = {stamp, F, true};
                    for (std::size_t k = 0; k < moving.size(); ++k) {
                        const auto& v = moving[k].v;
                        if ((v[0] == std::int32_t(u)) + (v[1] == std::int32_t(u)) +
                                (v[2] == std::int32_t(u)) != 1)
                            continue;
                        // Edges i (to the next corner) and i + 2 (from the previous one).
                        const std::size_t i = v[0] == std::int32_t(u) ? 0
                                              : v[1] == std::int32_t(u) ? 1
                                                                        : 2;
                        const std::size_t t = std::size_t(fan[k]);
                        edgeVerdicts[3 * t + i] = 2 * stamp + 1;
                        edgeVerdicts[3 * t + (i + 2) % 3] = 2 * stamp + 1;
                    }
                    break;
                }
                points[u] = p;
            }
        }
        total += moved;
        if (moved == 0)
            break;
    }
    return total;
}

}  // namespace vrix::meshing
