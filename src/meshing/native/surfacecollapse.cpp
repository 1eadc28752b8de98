#include "meshing/native/surfacecollapse.h"

#include "meshing/native/surfacechanges.h"
#include "meshing/native/surfacelengths.h"
#include "meshing/native/surfacemeasures.h"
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

using surface::kTieMargin;
using surface::localSpacing;
using surface::longerThan;
using surface::normalOf;
using surface::shorterThan;
using surface::squaredLimitUsable;

using Region = std::pair<std::int32_t, std::int32_t>;  // (patch, face)

bool repeated(const Triangle& t)
{
    return t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2];
}

// The largest `distance` between consecutive corners of the listed triangles (0 for none). An
// edge whose squared length is clearly below the largest one cannot have the largest hypot, so
// only the edges near the top are measured exactly.
double longestEdge(std::span<const std::int32_t> fan, const std::vector<Triangle>& triangles,
                   const std::vector<Point>& points)
{
    auto edge = [&](std::int32_t t, int k) {
        const auto& v = triangles[std::size_t(t)].v;
        return geometry::subtract(points[std::size_t(v[std::size_t(k)])],
                                  points[std::size_t(v[std::size_t((k + 1) % 3)])]);
    };
    double top2 = 0.0;
    bool finite = true;
    for (const std::int32_t t : fan) {
        for (int k = 0; k < 3; ++k) {
            const Point d = edge(t, k);
            const double d2 = geometry::dot(d, d);
            finite = finite && std::isfinite(d2);
            top2 = std::max(top2, d2);
        }
    }
    const bool screened = finite && squaredLimitUsable(top2);
    double longest = 0.0;
    for (const std::int32_t t : fan) {
        for (int k = 0; k < 3; ++k) {
            const Point d = edge(t, k);
            if (!screened || geometry::dot(d, d) >= top2 * (1.0 - kTieMargin))
                longest = std::max(longest, geometry::magnitude(d));
        }
    }
    return longest;
}

Triangle rewritten(Triangle t, std::int32_t u, std::int32_t w)
{
    for (std::int32_t& v : t.v) {
        if (v == u)
            v = w;
    }
    return t;
}

// Per vertex, the triangles that use it, ascending, all in one array: each list has some room
// to grow in place, and moves to the end of the array when it outgrows it.
class FanTable {
public:
    FanTable(const std::vector<Triangle>& triangles, std::size_t pointCount) : fans(pointCount)
    {
        for (const Triangle& t : triangles) {
            for (const std::int32_t v : t.v)
                ++fans[std::size_t(v)].room;
        }
        std::size_t total = 0;
        for (Fan& f : fans) {
            f.room += 2;
            f.first = total;
            total += f.room;
        }
        items.resize(total);
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            for (const std::int32_t v : triangles[t].v) {
                Fan& f = fans[std::size_t(v)];
                if (f.size == 0 || items[f.first + f.size - 1] != std::int32_t(t))
                    items[f.first + f.size++] = std::int32_t(t);
            }
        }
    }

    std::span<const std::int32_t> operator[](std::size_t v) const
    {
        return {items.data() + fans[v].first, fans[v].size};
    }

    void erase(std::size_t v, std::int32_t t)
    {
        Fan& f = fans[v];
        std::int32_t* begin = items.data() + f.first;
        std::int32_t* end = begin + f.size;
        std::int32_t* at = std::lower_bound(begin, end, t);
        if (at != end && *at == t) {
            std::copy(at + 1, end, at);
            --f.size;
        }
    }

    void insert(std::size_t v, std::int32_t t)
    {
        Fan& f = fans[v];
        std::size_t at =
            std::size_t(std::lower_bound(items.begin() + std::ptrdiff_t(f.first),
                                         items.begin() + std::ptrdiff_t(f.first + f.size), t) -
                        items.begin());
        if (at < f.first + f.size && items[at] == t)
            return;
        if (f.size == f.room) {
            const std::size_t moved = items.size();
            f.room = 2 * f.room + 4;
            items.resize(moved + f.room);
            std::copy(items.begin() + std::ptrdiff_t(f.first),
                      items.begin() + std::ptrdiff_t(f.first + f.size),
                      items.begin() + std::ptrdiff_t(moved));
            at = at - f.first + moved;
            f.first = moved;
        }
        std::copy_backward(items.begin() + std::ptrdiff_t(at),
                           items.begin() + std::ptrdiff_t(f.first + f.size),
                           items.begin() + std::ptrdiff_t(f.first + f.size + 1));
        items[at] = t;
        ++f.size;
    }

private:
    // Where a vertex's list lies in `items`, its length and the length it may grow to in place,
    // kept together as every use reads them together.
    struct Fan {
        std::size_t first = 0;
        std::size_t size = 0;
        std::size_t room = 0;
    };

    std::vector<std::int32_t> items;
    std::vector<Fan> fans;
};

// The working surface of one collapse pass: triangles with their incidence.
struct CollapseSurface {
    std::vector<Triangle>& triangles;
    std::vector<Point>& points;
    FanTable incidence;

    CollapseSurface(std::vector<Triangle>& t, std::vector<Point>& p)
        : triangles(t)
        , points(p)
        , incidence(t, p.size())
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
        // With w's neighbours marked, no neighbour of u but the two may carry the mark (w is
        // not its own neighbour, so it carries none).
        if (++epoch == 0) {
            std::fill(mark.begin(), mark.end(), 0u);
            epoch = 1;
        }
        for (const std::int32_t t : incidence[std::size_t(w)]) {
            for (const std::int32_t v : triangles[std::size_t(t)].v) {
                if (v != w)
                    mark[std::size_t(v)] = epoch;
            }
        }
        for (const std::int32_t t : incidence[std::size_t(u)]) {
            for (const std::int32_t v : triangles[std::size_t(t)].v) {
                if (v != u && v != opposite[0] && v != opposite[1] &&
                    mark[std::size_t(v)] == epoch)
                    return false;
            }
        }
        return true;
    }

    // Writes the replacement of every listed triangle (a repeated vertex deletes it).
    void commit(const std::vector<std::int32_t>& slots, std::int32_t u, std::int32_t w)
    {
        for (const std::int32_t t : slots) {
            for (const std::int32_t v : triangles[std::size_t(t)].v)
                incidence.erase(std::size_t(v), t);
        }
        for (const std::int32_t t : slots) {
            Triangle& tri = triangles[std::size_t(t)];
            const Triangle next = rewritten(tri, u, w);
            if (repeated(next)) {
                tri.v = {-1, -1, -1};
                continue;
            }
            tri = next;
            for (const std::int32_t v : tri.v)
                incidence.insert(std::size_t(v), t);
        }
    }

    void dropDeleted()
    {
        triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                       [](const Triangle& t) { return t.v[0] < 0; }),
                        triangles.end());
    }

private:
    // linkCondition's marks, per vertex: the epoch of the last call that marked it.
    std::vector<std::uint32_t> mark = std::vector<std::uint32_t>(points.size(), 0u);
    std::uint32_t epoch = 0;
};

bool featureCollapse(CollapseSurface& s, const SurfaceConstraint& c, std::int32_t u,
                     std::int32_t w, double h)
{
    const std::vector<Point>& points = s.points;
    if (longerThan(geometry::subtract(points[std::size_t(w)], points[std::size_t(u)]), 0.55 * h))
        return false;
    if (!s.linkCondition(u, w))
        return false;
    const auto fanU = s.incidence[std::size_t(u)];
    const auto fanW = s.incidence[std::size_t(w)];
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
            const auto around = s.incidence[std::size_t(u)];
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
                                        const BoundarySizeField* sizeField, SweepChanges* sweep)
{
    CollapseSurface s(triangles, points);
    // An attempt at u reads only u's fan, the places of its corners and its neighbours' fans,
    // so a later sweep tries u again only when one of those has changed since: `checkedAt`
    // holds the time of u's last attempt, and a collapse touches the corners of the triangles
    // it rewrites. A run that ends with a sweep that collapsed nothing leaves every vertex
    // refused in the state it is left in: the next run starts with every vertex checked then,
    // and tries only those with a corner of their fan touched since (by any pass).
    std::optional<SurfaceChanges> ownChanges;
    std::optional<SweepChanges> ownSweep;
    if (!sweep) {
        ownChanges.emplace(points.size());
        sweep = &ownSweep.emplace(SweepChanges{*ownChanges});
    }
    SurfaceChanges& changes = sweep->changes;
    changes.grow(points.size());
    std::vector<std::uint64_t> checkedAt(points.size(), sweep->lastRun);
    // The collapse limit 0.45 * h never exceeds 0.45 * spacing (the local spacing is capped by
    // it), and shorterThan is false for a squared length this far beyond that bound squared.
    // A fan all of whose edges are beyond it has no candidate, whatever else holds; a NaN or
    // unbounded limit lets every fan through.
    const double beyondAnyLimit2 = (0.45 * spacing) * (0.45 * spacing) * (1.0 + 1e-9);
    // Per vertex, whether an edge at it may be that short: marked for every such edge when the
    // pass starts and when a collapse makes new edges (points do not move here), never cleared,
    // so a vertex left unmarked has none.
    std::vector<char> nearShort(points.size(), 0);
    auto markShortEdges = [&](const Triangle& t) {
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.v[std::size_t(k)];
            const std::int32_t b = t.v[std::size_t((k + 1) % 3)];
            const Point d = geometry::subtract(points[std::size_t(b)], points[std::size_t(a)]);
            if (!(geometry::dot(d, d) > beyondAnyLimit2)) {
                nearShort[std::size_t(a)] = 1;
                nearShort[std::size_t(b)] = 1;
            }
        }
    };
    for (const Triangle& t : triangles)
        markShortEdges(t);
    std::vector<std::int32_t> slots;
    std::vector<std::pair<std::int32_t, int>> counted;
    std::vector<std::pair<double, std::int32_t>> candidates;
    std::vector<Triangle> oldTriangles, newTriangles;
    FollowMemory follow;  // collapses rewrite triangles but move no point
    std::uint64_t total = 0;
    bool settled = false;
    for (int round = 0; round < 4; ++round) {
        std::uint64_t collapsed = 0;
        for (std::int32_t u = 0; u < std::int32_t(points.size()); ++u) {
            if (u % 128 == 0 && cancel)
                cancel();
            // Read in place: the fan changes only when a collapse commits, and then the loop
            // over the candidates ends.
            const auto around = s.incidence[std::size_t(u)];
            if (around.empty())
                continue;
            // Most vertices have no edge near the limit: they are passed over untried. One
            // that gains such an edge gains it in a collapse that also marks it changed, so it
            // is tried afresh as if it had been tried before.
            if (!nearShort[std::size_t(u)])
                continue;
            if (checkedAt[std::size_t(u)] != 0) {
                const std::uint64_t last = checkedAt[std::size_t(u)];
                bool stale = false;
                for (const std::int32_t t : around)
                    stale = stale || changes.touchedAfter(triangles[std::size_t(t)], last);
                if (!stale)
                    continue;
            }
            checkedAt[std::size_t(u)] = changes.advance();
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
            // The first triangle's normal, for the flatness and orientation tests. Most
            // vertices have no short edge: with a constraint the normal is taken, and flatness
            // asked, only of those that have one.
            Point R{};
            double rLength = 0.0;
            auto takeNormal = [&] {
                R = normalOf(t0.v, points);
                rLength = geometry::magnitude(R);
            };
            // Whether the fan lies in the plane of its first triangle.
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
            if (!constraint)
                takeNormal();
            bool flat = !constraint && fanIsFlat();
            if (!flat && !constraint)
                continue;
            const double h = localSpacing(sizeField, pu, spacing);
            candidates.clear();
            for (const auto& [w, n] : counted) {
                (void)n;
                const Point d = geometry::subtract(points[std::size_t(w)], pu);
                if (shorterThan(d, 0.45 * h))
                    candidates.emplace_back(geometry::magnitude(d), w);
            }
            if (candidates.empty())
                continue;
            if (constraint) {
                takeNormal();
                flat = fanIsFlat();
            }
            const double allowed =
                constraint ? std::max(h, 1.01 * longestEdge(around, triangles, points)) : h;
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
                    if (flat)  // the areas only matter on a flat fan
                        oldTotal += geometry::magnitude(normalOf(old.v, points));
                    const Triangle next = rewritten(old, u, w);
                    if (repeated(next))
                        continue;
                    const Point M = normalOf(next.v, points);
                    if (geometry::dot(R, M) <= rLength * 1e-18) {
                        ok = false;
                        break;
                    }
                    for (int k = 0; k < 3 && !tooLong; ++k) {
                        tooLong = longerThan(
                            geometry::subtract(points[std::size_t(next.v[std::size_t(k)])],
                                               points[std::size_t(next.v[std::size_t((k + 1) % 3)])]),
                            allowed * 1.0000000001);
                    }
                    if (tooLong)  // the candidate is refused whatever the rest of the fan holds
                        break;
                    if (flat)
                        newTotal += geometry::magnitude(M);
                    newTriangles.push_back(next);
                }
                if (!ok || tooLong)
                    continue;
                if (flat && std::fabs(oldTotal - newTotal) > oldTotal * 1e-9)
                    continue;
                if (constraint && !constraint->planes.count(t0.face) &&
                    !trianglesFollowSurface(*constraint, oldTriangles, newTriangles, points,
                                            &follow))
                    continue;
                changes.advance();
                for (const std::int32_t t : around)
                    changes.touch(triangles[std::size_t(t)]);
                slots.assign(around.begin(), around.end());
                s.commit(slots, u, w);
                for (const std::int32_t t : slots) {
                    if (triangles[std::size_t(t)].v[0] >= 0)
                        markShortEdges(triangles[std::size_t(t)]);
                }
                ++collapsed;
                break;
            }
        }
        total += collapsed;
        settled = collapsed == 0;
        if (settled)
            break;
    }
    sweep->lastRun = settled ? changes.close() : 0;
    s.dropDeleted();
    return total;
}

}  // namespace vrix::meshing
