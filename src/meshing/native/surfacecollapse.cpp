#include "meshing/native/surfacecollapse.h"

#include "meshing/native/normalization.h"
#include "meshing/native/samples.h"
#include "meshing/native/surfacetopology.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

namespace vrix::meshing {

namespace {

using Region = std::pair<std::int32_t, std::int32_t>;  // (patch, face)

Point normalOf(const std::array<std::int32_t, 3>& v, const std::vector<Point>& points)
{
    const Point& p0 = points[std::size_t(v[0])];
    return geometry::cross(geometry::subtract(points[std::size_t(v[1])], p0),
                           geometry::subtract(points[std::size_t(v[2])], p0));
}

double distance(const Point& a, const Point& b)
{
    return geometry::magnitude(geometry::subtract(a, b));
}

double localSpacing(const BoundarySizeField* field, const Point& p, double bound)
{
    return field ? std::min(field->spacingAt(p), bound) : bound;
}

bool repeated(const Triangle& t)
{
    return t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2];
}

Triangle rewritten(Triangle t, std::int32_t u, std::int32_t w)
{
    for (std::int32_t& v : t.v) {
        if (v == u)
            v = w;
    }
    return t;
}

// Per vertex, the triangles that use it, ascending.
using Fans = std::vector<std::vector<std::int32_t>>;

Fans fansOf(const std::vector<Triangle>& triangles, std::size_t pointCount)
{
    std::vector<std::int32_t> count(pointCount, 0);
    for (const Triangle& t : triangles) {
        for (const std::int32_t v : t.v)
            ++count[std::size_t(v)];
    }
    Fans fans(pointCount);
    for (std::size_t v = 0; v < pointCount; ++v)
        fans[v].reserve(std::size_t(count[v]));
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (const std::int32_t v : triangles[t].v) {
            auto& fan = fans[std::size_t(v)];
            if (fan.empty() || fan.back() != std::int32_t(t))
                fan.push_back(std::int32_t(t));
        }
    }
    return fans;
}

// The working surface of one collapse pass: triangles with their incidence.
struct CollapseSurface {
    std::vector<Triangle>& triangles;
    std::vector<Point>& points;
    Fans incidence;

    CollapseSurface(std::vector<Triangle>& t, std::vector<Point>& p)
        : triangles(t)
        , points(p)
        , incidence(fansOf(t, p.size()))
    {
    }

    // The other vertices of v's triangles, ascending, into `out`.
    void neighbours(std::int32_t v, std::vector<std::int32_t>& out) const
    {
        out.clear();
        for (const std::int32_t t : incidence[std::size_t(v)]) {
            for (const std::int32_t w : triangles[std::size_t(t)].v) {
                if (w != v)
                    out.push_back(w);
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    // The vertices next to both u and w are exactly the two third vertices of the triangles on
    // the edge (u, w). Those two are next to both anyway, so no other vertex may be.
    bool linkCondition(std::int32_t u, std::int32_t w)
    {
        std::int32_t opposite[2] = {-1, -1};
        int found = 0;
        for (const std::int32_t t : incidence[std::size_t(u)]) {
            const Triangle& tri = triangles[std::size_t(t)];
            if (std::find(tri.v.begin(), tri.v.end(), w) == tri.v.end())
                continue;
            for (const std::int32_t v : tri.v) {
                if (v == u || v == w || (found > 0 && opposite[0] == v) ||
                    (found > 1 && opposite[1] == v))
                    continue;
                if (found == 2)
                    return false;
                opposite[found++] = v;
            }
        }
        if (found != 2)
            return false;
        neighbours(u, aroundU);
        neighbours(w, aroundW);
        std::size_t common = 0;
        for (auto a = aroundU.begin(), b = aroundW.begin();
             a != aroundU.end() && b != aroundW.end();) {
            if (*a < *b) {
                ++a;
            } else if (*b < *a) {
                ++b;
            } else {
                ++common;
                ++a;
                ++b;
            }
        }
        return common == 2;
    }

    // Writes the replacement of every listed triangle (a repeated vertex deletes it).
    void commit(const std::vector<std::int32_t>& slots, std::int32_t u, std::int32_t w)
    {
        for (const std::int32_t t : slots) {
            for (const std::int32_t v : triangles[std::size_t(t)].v) {
                auto& fan = incidence[std::size_t(v)];
                const auto at = std::lower_bound(fan.begin(), fan.end(), t);
                if (at != fan.end() && *at == t)
                    fan.erase(at);
            }
        }
        for (const std::int32_t t : slots) {
            Triangle& tri = triangles[std::size_t(t)];
            const Triangle next = rewritten(tri, u, w);
            if (repeated(next)) {
                tri.v = {-1, -1, -1};
                continue;
            }
            tri = next;
            for (const std::int32_t v : tri.v) {
                auto& fan = incidence[std::size_t(v)];
                const auto at = std::lower_bound(fan.begin(), fan.end(), t);
                if (at == fan.end() || *at != t)
                    fan.insert(at, t);
            }
        }
    }

    void dropDeleted()
    {
        triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                       [](const Triangle& t) { return t.v[0] < 0; }),
                        triangles.end());
    }

private:
    std::vector<std::int32_t> aroundU, aroundW;  // linkCondition's lists, kept between calls
};

bool featureCollapse(CollapseSurface& s, const SurfaceConstraint& c, std::int32_t u,
                     std::int32_t w, double h)
{
    const std::vector<Point>& points = s.points;
    if (distance(points[std::size_t(w)], points[std::size_t(u)]) > 0.55 * h)
        return false;
    if (!s.linkCondition(u, w))
        return false;
    const auto& fanU = s.incidence[std::size_t(u)];
    const auto& fanW = s.incidence[std::size_t(w)];
    std::vector<std::int32_t> slots;
    std::set_union(fanU.begin(), fanU.end(), fanW.begin(), fanW.end(), std::back_inserter(slots));
    std::map<Region, std::pair<std::vector<Triangle>, std::vector<Triangle>>> groups;
    for (const std::int32_t t : slots) {
        const Triangle& old = s.triangles[std::size_t(t)];
        auto& group = groups[{old.patch, old.face}];
        group.first.push_back(old);
        const Triangle next = rewritten(old, u, w);
        if (repeated(next))
            continue;
        const Point n = normalOf(old.v, points);
        const Point m = normalOf(next.v, points);
        if (geometry::magnitude(n) * geometry::magnitude(m) * 0.5 >= geometry::dot(n, m))
            return false;
        group.second.push_back(next);
    }
    for (const auto& [region, group] : groups) {
        (void)region;
        if (!trianglesFollowSurface(c, group.first, group.second, points))
            return false;
    }
    s.commit(slots, u, w);
    return true;
}

bool sameTriangle(const Triangle& a, const Triangle& b)
{
    return a.v == b.v && a.patch == b.patch && a.face == b.face;
}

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

// The other vertices of each vertex's fan, as vertexNeighbours lists them.
FlatLists fanNeighbours(const FlatLists& fans, const std::vector<Triangle>& triangles)
{
    const std::size_t n = fans.start.size() - 1;
    FlatLists neighbours;
    neighbours.start.reserve(n + 1);
    neighbours.items.reserve(2 * fans.items.size());
    for (std::size_t v = 0; v < n; ++v) {
        neighbours.start.push_back(std::int32_t(neighbours.items.size()));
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
// zero; the old position of u and the midpoints of u's edges, shared by the old triangles
// around them, are measured once.
bool keptSamplesNear(const SurfaceConstraint& c, const std::vector<Triangle>& fan,
                     const std::vector<TrianglePoints>& kept,
                     const std::vector<TrianglePoints>& moved, std::int32_t u,
                     std::vector<std::pair<std::int32_t, bool>>& verdicts)
{
    verdicts.clear();
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const auto samples = triangleSamples(kept[k][0], kept[k][1], kept[k][2]);
        for (std::size_t j = 0; j < samples.size(); ++j) {
            const std::int32_t key = sampleKey(fan[k], u, j);
            if (key < 0) {
                if (j >= 3 && !sampleNearAny(c, samples[j], moved, k))
                    return false;
                continue;
            }
            const auto known = std::find_if(verdicts.begin(), verdicts.end(),
                                            [key](const auto& v) { return v.first == key; });
            const bool near =
                known != verdicts.end()
                    ? known->second
                    : verdicts.emplace_back(key, sampleNearAny(c, samples[j], moved, k)).second;
            if (!near)
                return false;
        }
    }
    return true;
}

// Records the current fans in the memory; a vertex whose fan differs from the one recorded at
// the previous call (or any vertex, when the points are not the same list) loses its trial.
void rememberFans(RelocationMemory& memory, const FlatLists& incidence,
                  const std::vector<Triangle>& triangles)
{
    const std::size_t n = incidence.start.size() - 1;
    const bool known = memory.tried.size() == n && memory.fanStart.size() == n + 1;
    if (!known) {
        memory.tried.assign(n, 0);
        memory.movedAt.assign(n, 0);
        memory.clock = 0;
    }
    std::vector<std::size_t> start;
    std::vector<Triangle> fans;
    start.reserve(n + 1);
    fans.reserve(known ? memory.fans.size() : 6 * n);
    for (std::size_t u = 0; u < n; ++u) {
        start.push_back(fans.size());
        for (const std::int32_t t : incidence.of(u))
            fans.push_back(triangles[std::size_t(t)]);
        if (!known || memory.tried[u] == 0)
            continue;
        const std::size_t before = memory.fanStart[u];
        const std::size_t count = fans.size() - start.back();
        bool same = memory.fanStart[u + 1] - before == count;
        for (std::size_t k = 0; k < count && same; ++k)
            same = sameTriangle(fans[start.back() + k], memory.fans[before + k]);
        if (!same)
            memory.tried[u] = 0;
    }
    start.push_back(fans.size());
    memory.fanStart = std::move(start);
    memory.fans = std::move(fans);
}

}  // namespace

std::uint64_t collapseFeatureVertices(std::vector<Triangle>& triangles, std::vector<Point>& points,
                                      const SurfaceConstraint& c,
                                      const std::function<void()>& cancel,
                                      const BoundarySizeField* sizeField)
{
    CollapseSurface s(triangles, points);
    std::uint64_t total = 0;
    std::vector<std::int32_t> nextTo;
    for (int sweep = 0; sweep < 4; ++sweep) {
        std::uint64_t collapsed = 0;
        for (std::int32_t u = 0; u < std::int32_t(points.size()); ++u) {
            if (u % 128 == 0 && cancel)
                cancel();
            const auto& around = s.incidence[std::size_t(u)];
            if (around.empty())
                continue;
            std::set<Region> regions;
            for (const std::int32_t t : around)
                regions.insert({triangles[std::size_t(t)].patch, triangles[std::size_t(t)].face});
            if (regions.size() != 2)
                continue;
            std::vector<std::int32_t> feature;
            s.neighbours(u, nextTo);
            for (const std::int32_t w : nextTo) {
                std::set<Region> shared;
                for (const std::int32_t t : around) {
                    const Triangle& tri = triangles[std::size_t(t)];
                    if (std::find(tri.v.begin(), tri.v.end(), w) != tri.v.end())
                        shared.insert({tri.patch, tri.face});
                }
                if (shared == regions)
                    feature.push_back(w);
            }
            if (feature.size() != 2)
                continue;
            const Point& pu = points[std::size_t(u)];
            const Point a = geometry::subtract(points[std::size_t(feature[0])], pu);
            const Point b = geometry::subtract(points[std::size_t(feature[1])], pu);
            if (geometry::dot(a, b) >
                -0.8660254038 * geometry::magnitude(a) * geometry::magnitude(b))
                continue;
            if (geometry::magnitude(b) < geometry::magnitude(a))
                std::swap(feature[0], feature[1]);
            const double h = localSpacing(sizeField, pu, c.globalSpacing);
            for (const std::int32_t w : feature) {
                if (featureCollapse(s, c, u, w, h)) {
                    ++collapsed;
                    break;
                }
            }
        }
        total += collapsed;
        if (collapsed == 0)
            break;
    }
    s.dropDeleted();
    return total;
}

std::uint64_t collapseShortSurfaceEdges(std::vector<Triangle>& triangles,
                                        std::vector<Point>& points, double spacing,
                                        const std::function<void()>& cancel,
                                        const SurfaceConstraint* constraint,
                                        const std::map<int, Plane>* planes,
                                        const BoundarySizeField* sizeField)
{
    CollapseSurface s(triangles, points);
    // An attempt at u reads only u's fan and its neighbours' fans (no point moves here), so a
    // later sweep tries u again only when a collapse has changed one of those fans since:
    // `checkedAt` holds the step of u's last attempt, `changedAt` the step of the last collapse
    // that rewrote a triangle at the vertex.
    std::vector<std::uint64_t> checkedAt(points.size(), 0), changedAt(points.size(), 0);
    std::uint64_t clock = 0;
    std::vector<std::pair<std::int32_t, int>> counted;
    std::vector<std::pair<double, std::int32_t>> candidates;
    std::vector<Triangle> oldTriangles, newTriangles;
    std::uint64_t total = 0;
    for (int sweep = 0; sweep < 4; ++sweep) {
        std::uint64_t collapsed = 0;
        for (std::int32_t u = 0; u < std::int32_t(points.size()); ++u) {
            if (u % 128 == 0 && cancel)
                cancel();
            // Read in place: the fan changes only when a collapse commits, and then the loop
            // over the candidates ends.
            const std::vector<std::int32_t>& around = s.incidence[std::size_t(u)];
            if (around.empty())
                continue;
            if (checkedAt[std::size_t(u)] != 0) {
                const std::uint64_t last = checkedAt[std::size_t(u)];
                bool stale = false;
                for (const std::int32_t t : around) {
                    for (const std::int32_t v : triangles[std::size_t(t)].v)
                        stale = stale || changedAt[std::size_t(v)] > last;
                }
                if (!stale)
                    continue;
            }
            checkedAt[std::size_t(u)] = ++clock;
            const Triangle& t0 = triangles[std::size_t(*around.begin())];
            const Region region{t0.patch, t0.face};
            if (planes && planes->count(t0.face))
                continue;
            const Point& pu = points[std::size_t(u)];
            bool sameRegion = true;
            // (neighbour, triangles of the fan using it); a fan has a handful of vertices.
            counted.clear();
            for (const std::int32_t t : around) {
                const Triangle& tri = triangles[std::size_t(t)];
                if (Region{tri.patch, tri.face} != region) {
                    sameRegion = false;
                    break;
                }
                for (const std::int32_t v : tri.v) {
                    if (v == u)
                        continue;
                    auto it = std::find_if(counted.begin(), counted.end(),
                                           [v](const auto& entry) { return entry.first == v; });
                    if (it == counted.end())
                        counted.emplace_back(v, 1);
                    else
                        ++it->second;
                }
            }
            if (!sameRegion)
                continue;
            bool closedFan = !counted.empty();
            for (const auto& [v, n] : counted)
                closedFan = closedFan && n == 2;
            if (!closedFan)
                continue;
            const Point R = normalOf(t0.v, points);
            const double rLength = geometry::magnitude(R);
            // Whether the fan lies in the plane of its first triangle. Most vertices have no
            // short edge: with a constraint this is asked only of those that have one.
            auto fanIsFlat = [&] {
                for (const std::int32_t t : around) {
                    for (const std::int32_t v : triangles[std::size_t(t)].v) {
                        if (std::fabs(geometry::dot(geometry::subtract(points[std::size_t(v)], pu),
                                                    R)) > rLength * 1e-12)
                            return false;
                    }
                }
                return true;
            };
            bool flat = !constraint && fanIsFlat();
            if (!flat && !constraint)
                continue;
            const double h = localSpacing(sizeField, pu, spacing);
            candidates.clear();
            for (const auto& [w, n] : counted) {
                (void)n;
                const double d = distance(points[std::size_t(w)], pu);
                if (d < 0.45 * h)
                    candidates.emplace_back(d, w);
            }
            if (candidates.empty())
                continue;
            if (constraint)
                flat = fanIsFlat();
            double longestFan = 0.0;
            for (const std::int32_t t : around) {
                const auto& v = triangles[std::size_t(t)].v;
                for (int k = 0; k < 3; ++k)
                    longestFan = std::max(longestFan, distance(points[std::size_t(v[std::size_t(k)])],
                                                               points[std::size_t(v[std::size_t((k + 1) % 3)])]));
            }
            const double allowed = constraint ? std::max(h, 1.01 * longestFan) : h;
            std::sort(candidates.begin(), candidates.end());
            for (const auto& [d, w] : candidates) {
                (void)d;
                if (!s.linkCondition(u, w))
                    continue;
                double oldTotal = 0.0;
                double newTotal = 0.0;
                bool ok = true;
                bool tooLong = false;
                oldTriangles.clear();
                newTriangles.clear();
                for (const std::int32_t t : around) {
                    const Triangle& old = triangles[std::size_t(t)];
                    oldTriangles.push_back(old);
                    oldTotal += geometry::magnitude(normalOf(old.v, points));
                    const Triangle next = rewritten(old, u, w);
                    if (repeated(next))
                        continue;
                    const Point M = normalOf(next.v, points);
                    if (geometry::dot(R, M) <= rLength * 1e-18) {
                        ok = false;
                        break;
                    }
                    for (int k = 0; k < 3; ++k) {
                        if (distance(points[std::size_t(next.v[std::size_t(k)])],
                                     points[std::size_t(next.v[std::size_t((k + 1) % 3)])]) >
                            allowed * 1.0000000001)
                            tooLong = true;
                    }
                    newTotal += geometry::magnitude(M);
                    newTriangles.push_back(next);
                }
                if (!ok || tooLong)
                    continue;
                if (flat && std::fabs(oldTotal - newTotal) > oldTotal * 1e-9)
                    continue;
                if (constraint && !constraint->planes.count(t0.face) &&
                    !trianglesFollowSurface(*constraint, oldTriangles, newTriangles, points))
                    continue;
                ++clock;
                for (const std::int32_t t : around) {
                    for (const std::int32_t v : triangles[std::size_t(t)].v)
                        changedAt[std::size_t(v)] = clock;
                }
                s.commit(std::vector<std::int32_t>(around.begin(), around.end()), u, w);
                ++collapsed;
                break;
            }
        }
        total += collapsed;
        if (collapsed == 0)
            break;
    }
    s.dropDeleted();
    return total;
}

std::uint64_t relocateSurfaceVertices(std::vector<Triangle>& triangles, std::vector<Point>& points,
                                      const SurfaceConstraint& c,
                                      const std::function<void()>& cancel,
                                      const std::map<int, Plane>* planes,
                                      const BoundarySizeField* sizeField,
                                      FaceToleranceCache* sharedNearFace,
                                      RelocationMemory* sharedMemory)
{
    const FlatLists fans = vertexFans(triangles, points.size());
    std::optional<RelocationMemory> ownMemory;
    if (!sharedMemory)
        ownMemory.emplace();
    RelocationMemory& memory = sharedMemory ? *sharedMemory : *ownMemory;
    rememberFans(memory, fans, triangles);
    const FlatLists neighbours = fanNeighbours(fans, triangles);
    const double tau2 = c.tolerance * c.tolerance;
    const bool cad = static_cast<bool>(c.surface.faceProjector);
    std::optional<FaceToleranceCache> ownNearFace;
    if (!sharedNearFace)
        ownNearFace.emplace(c, tau2, 4 * points.size());
    FaceToleranceCache& nearFace = sharedNearFace ? *sharedNearFace : *ownNearFace;
    // The samples of a trial at the moving vertex, on its edges or at a centroid are new points
    // that later trials seldom measure again: they bypass the shared cache, and the vertex and
    // each edge midpoint, shared by several triangles, are measured once a trial (keyed by the
    // vertex itself and by the edge's other end).
    std::vector<std::pair<std::int32_t, bool>> trialVerdicts, keptVerdicts;
    // The input triangles that answered for the vertex's trials so far, tried first.
    std::vector<std::int32_t> hints;
    auto trialSampleNear = [&](const Triangle& tri, std::size_t u, std::size_t j,
                               const Point& sample, int face) {
        if (j == 6)
            return c.within(sample, face, tau2, hints);
        const std::int32_t key = sampleKey(tri, std::int32_t(u), j);
        if (key < 0)
            return nearFace.within(sample, face, hints);
        for (const auto& [other, near] : trialVerdicts)
            if (other == key)
                return near;
        const bool near = c.within(sample, face, tau2, hints);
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
    std::vector<Point> keptNormals;
    std::vector<CoveredSample> covered;
    for (int sweep = 0; sweep < 4; ++sweep) {
        std::uint64_t moved = 0;
        for (std::size_t u = 0; u < points.size(); ++u) {
            if (u % 128 == 0 && cancel)
                cancel();
            const auto around = neighbours.of(u);
            if (around.empty() || !singleFace(fans.of(u), triangles))
                continue;
            if (tried[u] != 0) {
                bool stale = movedAt[u] > tried[u];
                for (const std::int32_t w : around)
                    stale = stale || movedAt[std::size_t(w)] > tried[u];
                if (!stale)
                    continue;
            }
            tried[u] = ++clock;
            const int F = triangles[std::size_t(fans.of(u)[0])].face;
            if (c.planes.count(F) || (planes && planes->count(F)))
                continue;
            const Point p = points[u];
            Point g{0.0, 0.0, 0.0};
            for (const std::int32_t w : around)
                g = geometry::add(g, points[std::size_t(w)]);
            g = geometry::scale(g, 1.0 / double(around.size()));
            const double h = localSpacing(sizeField, p, c.globalSpacing);
            auto energy = [&](const Point& x) {
                double e = 0.0;
                for (const std::int32_t w : around) {
                    const double r = distance(x, points[std::size_t(w)]) / h - 0.8;
                    e += r * r;
                }
                return e;
            };
            moving.clear();
            kept.clear();
            keptNormals.clear();
            hints.clear();
            double W = 1e300;
            for (const std::int32_t t : fans.of(u)) {
                const Triangle& tri = triangles[std::size_t(t)];
                moving.push_back(tri);
                kept.push_back({points[std::size_t(tri.v[0])], points[std::size_t(tri.v[1])],
                                points[std::size_t(tri.v[2])]});
                keptNormals.push_back(normalOf(tri.v, points));
                W = std::min(W, shapeMeasure(kept.back()[0], kept.back()[1], kept.back()[2]));
            }
            // The reference samples that the fan covers, gathered at the first position that
            // gets as far as measuring them.
            bool coveredKnown = false, coveredAny = false;
            const double E = energy(p);
            for (const double alpha : {0.5, 0.25, 0.125}) {
                Point x = geometry::add(p, geometry::scale(geometry::subtract(g, p), alpha));
                if (cad && F >= 0) {
                    Point out;
                    if (!c.surface.faceProjector(F, c.normalization.toWorld(x), out))
                        continue;
                    x = normalizePoint(out, c.normalization);
                    if (!geometry::isFinite(x))
                        continue;
                } else {
                    const auto hit = c.closestOnFace(x, F);
                    if (hit.triangle < 0)
                        continue;
                    x = hit.point;
                    if (std::find(hints.begin(), hints.end(), hit.triangle) == hints.end())
                        hints.insert(hints.begin(), hit.triangle);
                }
                if (distance(x, p) > 0.25 * h)
                    continue;
                points[u] = x;
                // Every test must pass; the cheap ones (turning, shape, spacing energy) go
                // before the ones that measure samples against the input geometry.
                bool ok = true;
                double W2 = 1e300;
                shifted.clear();
                for (std::size_t k = 0; k < moving.size() && ok; ++k) {
                    const Triangle& tri = moving[k];
                    const Point M = normalOf(tri.v, points);
                    const Point& N = keptNormals[k];
                    ok = geometry::magnitude(N) * geometry::magnitude(M) * 0.5 <
                         geometry::dot(N, M);
                    shifted.push_back({points[std::size_t(tri.v[0])], points[std::size_t(tri.v[1])],
                                       points[std::size_t(tri.v[2])]});
                    W2 = std::min(
                        W2, shapeMeasure(shifted.back()[0], shifted.back()[1], shifted.back()[2]));
                }
                ok = ok && W2 >= std::min(0.1, 0.98 * W) &&
                     (W2 > 1.001 * W || energy(x) < 0.99 * E);
                trialVerdicts.clear();
                for (std::size_t k = 0; k < moving.size() && ok; ++k) {
                    const Triangle& tri = moving[k];
                    ok = c.tangentCompatible(tri, points);
                    const auto samples =
                        triangleSamples(shifted[k][0], shifted[k][1], shifted[k][2]);
                    for (std::size_t j = 0; j < samples.size() && ok; ++j)
                        ok = trialSampleNear(tri, u, j, samples[j], F);
                }
                if (cad && F >= 0) {
                    for (std::size_t k = 0; k < kept.size() && ok; ++k)
                        ok = projectSamplesToCandidates(c, kept[k], F, moving, points, k);
                } else {
                    ok = ok &&
                         keptSamplesNear(c, moving, kept, shifted, std::int32_t(u), keptVerdicts);
                }
                if (ok && !coveredKnown) {
                    coveredAny = coveredReferenceSamples(c, kept, F, covered);
                    coveredKnown = true;
                }
                ok = ok && (!coveredAny || coveredSamplesKept(c, covered, shifted));
                if (ok && distance(x, p) > 1e-12) {
                    movedAt[u] = ++clock;
                    ++moved;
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
