#include "meshing/native/planar.h"

#include "meshing/native/predicates.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vrix::meshing {

namespace {

constexpr std::size_t kMaxPlanarItems = 2147483647;

inline PlanarEdge edgeKey(std::int32_t a, std::int32_t b)
{
    return a < b ? PlanarEdge{a, b} : PlanarEdge{b, a};
}

inline PlanarEdge triangleEdge(const PlanarTriangle& t, int k)
{
    return edgeKey(t[std::size_t(k)], t[std::size_t((k + 1) % 3)]);
}

std::int32_t thirdVertex(const PlanarTriangle& t, const PlanarEdge& e)
{
    for (std::int32_t v : t) {
        if (v != e.first && v != e.second)
            return v;
    }
    return -1;
}

// The flip of edge (c, d) between t0 (first user) and t1 (second user) with third vertices x and
// y; admissible when the quadrilateral is strictly convex across the new diagonal (x, y) and
// that diagonal is not an edge yet.
struct Flip {
    std::int32_t t0 = -1, t1 = -1, x = -1, y = -1;
};

bool admissibleFlip(const PlanarTriangulation& tr, const PlanarEdgeIndex& index,
                    const PlanarEdge& edge, Flip& flip)
{
    const auto it = index.find(edge);
    if (it == index.end() || it->second.size() != 2)
        return false;
    flip.t0 = it->second[0];
    flip.t1 = it->second[1];
    flip.x = thirdVertex(tr.triangles[std::size_t(flip.t0)], edge);
    flip.y = thirdVertex(tr.triangles[std::size_t(flip.t1)], edge);
    if (flip.x == flip.y || index.count(edgeKey(flip.x, flip.y)) != 0)
        return false;
    const UV& px = tr.points[std::size_t(flip.x)];
    const UV& py = tr.points[std::size_t(flip.y)];
    return orient2d(px, py, tr.points[std::size_t(edge.first)]) *
               orient2d(px, py, tr.points[std::size_t(edge.second)]) <
           0;
}

void applyFlip(PlanarTriangulation& tr, PlanarEdgeIndex& index, const PlanarEdge& edge,
               const Flip& f, PlanarTriangle& new0, PlanarTriangle& new1)
{
    const std::int32_t c = edge.first;
    const std::int32_t d = edge.second;
    const UV& px = tr.points[std::size_t(f.x)];
    const UV& py = tr.points[std::size_t(f.y)];
    new0 = orient2d(px, py, tr.points[std::size_t(c)]) >= 0 ? PlanarTriangle{f.x, f.y, c}
                                                            : PlanarTriangle{f.x, c, f.y};
    new1 = orient2d(py, px, tr.points[std::size_t(d)]) >= 0 ? PlanarTriangle{f.y, f.x, d}
                                                            : PlanarTriangle{f.y, d, f.x};
    replaceTrianglePair(tr, index, f.t0, new0, f.t1, new1);
}

}  // namespace

PlanarTriangulation::PlanarTriangulation(std::function<void()> cancel_)
    : points{{-32.0, -32.0}, {32.0, -32.0}, {0.0, 32.0}}
    , triangles{{0, 1, 2}}
    , cancel(std::move(cancel_))
{
}

std::int32_t PlanarTriangulation::insertPoint(const UV& q)
{
    if (points.size() >= kMaxPlanarItems)
        throw std::runtime_error("Native surface exceeds 32-bit vertex addressing capacity.");
    points.push_back(q);
    const std::int32_t r = std::int32_t(points.size() - 1);

    struct CavityEdge {
        int uses = 0;
        PlanarEdge directed;
    };
    std::map<PlanarEdge, CavityEdge> cavity;
    std::vector<PlanarTriangle> next;
    next.reserve(triangles.size() + 2);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (i % 512 == 0 && cancel)
            cancel();
        const PlanarTriangle& t = triangles[i];
        if (inCircle(points[std::size_t(t[0])], points[std::size_t(t[1])],
                     points[std::size_t(t[2])], q) < 0) {
            next.push_back(t);
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const std::int32_t s = t[std::size_t(k)];
            const std::int32_t e = t[std::size_t((k + 1) % 3)];
            CavityEdge& entry = cavity[edgeKey(s, e)];
            ++entry.uses;
            entry.directed = {s, e};
        }
    }
    bool created = false;
    for (const auto& [key, entry] : cavity) {
        (void)key;
        if (entry.uses != 1)
            continue;
        const auto [s, t] = entry.directed;
        const int o = orient2d(points[std::size_t(s)], points[std::size_t(t)], q);
        if (o > 0)
            next.push_back({s, t, r});
        else if (o < 0)
            next.push_back({t, s, r});
        else
            continue;
        created = true;
    }
    if (!created)
        throw std::runtime_error("Planar surface point insertion failed.");
    if (next.size() > kMaxPlanarItems)
        throw std::runtime_error("Native surface exceeds 32-bit triangle addressing capacity.");
    triangles = std::move(next);
    return r;
}

void countTriangleEdges(PlanarEdgeIndex& index, const PlanarTriangulation& triangulation)
{
    index.clear();
    for (std::size_t i = 0; i < triangulation.triangles.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            index[triangleEdge(triangulation.triangles[i], k)].push_back(std::int32_t(i));
    }
}

void replaceTrianglePair(PlanarTriangulation& triangulation, PlanarEdgeIndex& index,
                         std::int32_t t0, const PlanarTriangle& new0, std::int32_t t1,
                         const PlanarTriangle& new1)
{
    for (const std::int32_t t : {t0, t1}) {
        const PlanarTriangle old = triangulation.triangles[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            const auto it = index.find(triangleEdge(old, k));
            if (it == index.end())
                continue;
            auto& users = it->second;
            users.erase(std::remove(users.begin(), users.end(), t), users.end());
            if (users.empty())
                index.erase(it);
        }
    }
    triangulation.triangles[std::size_t(t0)] = new0;
    triangulation.triangles[std::size_t(t1)] = new1;
    for (const auto& [t, tri] : {std::pair{t0, new0}, std::pair{t1, new1}}) {
        for (int k = 0; k < 3; ++k)
            index[triangleEdge(tri, k)].push_back(t);
    }
}

bool makeConstrainedDelaunay(PlanarTriangulation& triangulation,
                             const std::vector<PlanarEdge>& constrained)
{
    const std::size_t triangleCount = triangulation.triangles.size();
    auto& tr = triangulation;
    auto poll = [&tr] {
        if (tr.cancel)
            tr.cancel();
    };
    PlanarEdgeIndex index;
    countTriangleEdges(index, tr);
    std::set<PlanarEdge> fixed;

    for (const auto& [a, b] : constrained) {
        const PlanarEdge key = edgeKey(a, b);
        const UV& pa = tr.points[std::size_t(a)];
        const UV& pb = tr.points[std::size_t(b)];
        for (std::size_t flips = 0;;) {
            poll();
            if (index.count(key) != 0) {
                fixed.insert(key);
                break;
            }
            bool found = false;
            PlanarEdge edge;
            Flip flip;
            for (const auto& [candidate, users] : index) {
                if (users.size() != 2 || fixed.count(candidate) != 0)
                    continue;
                const UV& pc = tr.points[std::size_t(candidate.first)];
                const UV& pd = tr.points[std::size_t(candidate.second)];
                if (orient2d(pa, pb, pd) * orient2d(pa, pb, pc) >= 0 ||
                    orient2d(pc, pd, pb) * orient2d(pc, pd, pa) >= 0)
                    continue;
                if (!admissibleFlip(tr, index, candidate, flip))
                    continue;
                edge = candidate;
                found = true;
                break;
            }
            if (!found)
                return false;
            PlanarTriangle new0, new1;
            applyFlip(tr, index, edge, flip, new0, new1);
            if (++flips >= 4 * triangleCount + 16)
                return false;
        }
    }

    std::vector<PlanarEdge> work;
    work.reserve(index.size());
    for (const auto& [key, users] : index) {
        (void)users;
        work.push_back(key);
    }
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (i % 256 == 0)
            poll();
        if (i > 240 * triangleCount + 32)
            return false;
        const PlanarEdge edge = work[i];
        if (fixed.count(edge) != 0)
            continue;
        Flip flip;
        if (!admissibleFlip(tr, index, edge, flip))
            continue;
        const PlanarTriangle& t0 = tr.triangles[std::size_t(flip.t0)];
        if (inCircle(tr.points[std::size_t(t0[0])], tr.points[std::size_t(t0[1])],
                     tr.points[std::size_t(t0[2])], tr.points[std::size_t(flip.y)]) <= 0)
            continue;
        PlanarTriangle new0, new1;
        applyFlip(tr, index, edge, flip, new0, new1);
        for (const PlanarTriangle* t : {&new0, &new1}) {
            for (int k = 0; k < 3; ++k)
                work.push_back(triangleEdge(*t, k));
        }
    }
    return true;
}

}  // namespace vrix::meshing
