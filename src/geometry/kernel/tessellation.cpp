#include "geometry/kernel/tessellation.h"

#include "geometry/kernel/pointgrid.h"
#include "geometry/kernel/uvops.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <utility>

namespace vrix::geometry {

using namespace detail;

namespace {

// A point that earlier bridges made appear several times in P must be left from the occurrence
// whose corner opens towards the hole; bridging from another one would cross the earlier bridge
// at that point and leave a polygon that cannot be cut into ears. Of the occurrences of P[o],
// the first whose interior sector holds the direction to H, else o itself.
std::ptrdiff_t cornerFacing(const Polygon2d& P, std::size_t o, UvPoint H)
{
    const std::size_t n = P.size();
    for (std::size_t j = 0; j < n; ++j) {
        if (P[j].u != P[o].u || P[j].v != P[o].v)
            continue;
        const UvPoint D = minus(H, P[j]);
        const UvPoint next = minus(P[(j + 1) % n], P[j]);
        const UvPoint prev = minus(P[(j + n - 1) % n], P[j]);
        // Interior sector: from the next edge counter-clockwise to the previous one.
        const bool inside = cross2(next, prev) > 0 ? cross2(next, D) >= 0 && cross2(D, prev) >= 0
                                                   : !(cross2(prev, D) > 0 && cross2(D, next) > 0);
        if (inside)
            return std::ptrdiff_t(j);
    }
    return std::ptrdiff_t(o);
}

// Splices every hole into the outer polygon through a bridge walked both ways.
bool bridgeHoles(const std::vector<Polygon2d>& polygons, Polygon2d& P, double tl)
{
    const auto crossesAny = [&](UvPoint H, UvPoint Q, const Polygon2d& poly) {
        const std::size_t n = poly.size();
        for (std::size_t k = 0; k < n; ++k) {
            const UvPoint q0 = poly[k];
            const UvPoint q1 = poly[(k + 1) % n];
            if (dist2(q0, H) < tl || dist2(q1, H) < tl || dist2(q0, Q) < tl || dist2(q1, Q) < tl)
                continue;
            if (segmentsIntersect2d(H, Q, q0, q1, tl))
                return true;
        }
        return false;
    };
    for (std::size_t k = 1; k < polygons.size(); ++k) {
        const Polygon2d& hole = polygons[k];
        std::size_t h = 0;
        for (std::size_t i = 1; i < hole.size(); ++i)
            if (hole[i].u > hole[h].u)
                h = i;
        const UvPoint H = hole[h];
        double best = 1e300;
        std::ptrdiff_t o = -1;
        for (std::size_t i = 0; i < P.size(); ++i) {
            const double d = dist2(P[i], H);
            if (!(d < best))
                continue;
            const UvPoint mid{(P[i].u + H.u) / 2, (P[i].v + H.v) / 2};
            if (!pointInPolygon2d(mid, polygons.front()))
                continue;
            bool blocked = false;
            for (std::size_t m = 1; m < polygons.size() && !blocked; ++m)
                blocked = pointInPolygon2d(mid, polygons[m]);
            blocked = blocked || crossesAny(H, P[i], P);
            for (std::size_t m = 0; m < polygons.size() && !blocked; ++m)
                blocked = crossesAny(H, P[i], polygons[m]);
            if (blocked)
                continue;
            best = d;
            o = std::ptrdiff_t(i);
        }
        if (o < 0)
            return false;
        o = cornerFacing(P, std::size_t(o), H);
        Polygon2d merged(P.begin(), P.begin() + o + 1);
        for (std::size_t i = 0; i <= hole.size(); ++i)
            merged.push_back(hole[(h + i) % hole.size()]);
        merged.push_back(P[o]);
        merged.insert(merged.end(), P.begin() + o + 1, P.end());
        P = std::move(merged);
    }
    return true;
}

// Ear clipping of the merged polygon. The scan restarts at position 0 after every cut; what is
// known about a corner (reflex, or blocked by a point still present, or an ear) stays true while
// its two neighbours are unchanged, so such corners are not tested again.
bool clipEars(const Polygon2d& P, double ta, double tl, std::vector<Triangle>& triangles)
{
    std::vector<std::size_t> V(P.size());
    for (std::size_t i = 0; i < V.size(); ++i)
        V[i] = i;
    std::vector<char> present(P.size(), 1);
    enum : int { Unknown = -3, Reflex = -2, Ear = -1 };  // >= 0: blocked by that index
    std::vector<std::int64_t> state(P.size(), Unknown);

    const auto corner = [&](std::size_t j, std::size_t& a, std::size_t& b, std::size_t& c) {
        a = V[j == 0 ? V.size() - 1 : j - 1];
        b = V[j];
        c = V[j + 1 == V.size() ? 0 : j + 1];
    };
    const auto evaluate = [&](std::size_t a, std::size_t b, std::size_t c) -> std::int64_t {
        const UvPoint A = P[a], B = P[b], C = P[c];
        if (!(cross2(minus(B, A), minus(C, A)) > ta))
            return Reflex;
        for (std::size_t e : V) {
            if (e == a || e == b || e == c)
                continue;
            const UvPoint E = P[e];
            if (cross2(minus(B, A), minus(E, A)) >= -ta &&
                cross2(minus(C, B), minus(E, B)) >= -ta &&
                cross2(minus(A, C), minus(E, C)) >= -ta && dist2(E, A) >= tl && dist2(E, B) >= tl &&
                dist2(E, C) >= tl)
                return std::int64_t(e);
        }
        return Ear;
    };
    const auto removeAt = [&](std::size_t j) {
        std::size_t a, b, c;
        corner(j, a, b, c);
        present[b] = 0;
        state[a] = Unknown;
        state[c] = Unknown;
        V.erase(V.begin() + std::ptrdiff_t(j));
    };

    while (V.size() > 3) {
        bool cut = false;
        for (std::size_t j = 0; j < V.size(); ++j) {
            std::size_t a, b, c;
            corner(j, a, b, c);
            std::int64_t& s = state[b];
            if (s == Unknown || (s >= 0 && !present[std::size_t(s)]))
                s = evaluate(a, b, c);
            if (s != Ear)
                continue;
            triangles.push_back({a, b, c});
            removeAt(j);
            cut = true;
            break;
        }
        if (cut)
            continue;
        bool dropped = false;
        for (std::size_t j = 0; j < V.size(); ++j) {
            std::size_t a, b, c;
            corner(j, a, b, c);
            if (std::abs(cross2(minus(P[b], P[a]), minus(P[c], P[a]))) <= ta) {
                removeAt(j);
                dropped = true;
                break;
            }
        }
        if (!dropped)
            return false;
    }
    triangles.push_back({V[0], V[1], V[2]});
    return true;
}

}  // namespace

SurfaceMesh tessellateSurface(const Surface& s, double tolerance)
{
    SurfaceMesh out;
    if (!isValidSurface(s))
        return out;
    if (s.mesh) {
        out = *s.mesh;
        if (s.reversed)
            for (Triangle& t : out.triangles)
                std::swap(t[1], t[2]);
        return out;
    }
    std::vector<Polygon2d> polygons = projectLoops(s, tolerance);
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        const double a = signedArea(polygons[i]);
        if (i == 0 ? !(a > 0.0) : a > 0.0)
            std::reverse(polygons[i].begin(), polygons[i].end());
    }
    Polygon2d P = polygons.front();
    double f = 0.0;
    for (const Polygon2d& poly : polygons)
        for (const UvPoint& q : poly)
            f = std::max(f, dist2(q, P.front()));
    const double ta = std::max(f * f * 1e-14, 1e-30);
    const double tl = std::max(f * 1e-12, 1e-15);
    if (!bridgeHoles(polygons, P, tl))
        return out;
    std::vector<Triangle> triangles;
    if (!clipEars(P, ta, tl, triangles))
        return out;
    std::map<std::pair<double, double>, std::uint64_t> weld;
    std::vector<std::uint64_t> number(P.size());
    for (std::size_t i = 0; i < P.size(); ++i) {
        const auto [it, inserted] =
            weld.emplace(std::make_pair(P[i].u, P[i].v), out.vertices.size());
        number[i] = it->second;
        if (inserted)
            out.vertices.push_back(s.origin + P[i].u * s.axis_u + P[i].v * s.axis_v);
    }
    out.triangles.reserve(triangles.size());
    for (const Triangle& t : triangles) {
        Triangle w{number[t[0]], number[t[1]], number[t[2]]};
        if (s.reversed)
            std::swap(w[1], w[2]);
        out.triangles.push_back(w);
    }
    return out;
}

SolidMesh tessellateFaces(const std::vector<Surface>& faces)
{
    SolidMesh out;
    if (faces.empty())
        return out;
    double extent = 1.0;
    for (const Surface& face : faces)
        for (const BoundaryLoop& loop : face.loops)
            for (const BoundaryEdge& entry : loop)
                extent = std::max(extent, distance(orientedEdgeStart(entry), faces.front().origin));
    const double tolerance = extent * 1e-7;
    PointGrid grid(tolerance);
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const SurfaceMesh m = tessellateSurface(faces[k], 2e-4);
        if (m.triangles.empty())
            return {};
        std::vector<std::uint64_t> number(m.vertices.size());
        for (std::size_t i = 0; i < m.vertices.size(); ++i) {
            const std::int64_t found = grid.firstWithin(m.vertices[i], tolerance);
            if (found >= 0) {
                number[i] = std::uint64_t(found);
            } else {
                number[i] = out.vertices.size();
                grid.insert(m.vertices[i], std::int64_t(out.vertices.size()));
                out.vertices.push_back(m.vertices[i]);
            }
        }
        for (const Triangle& t : m.triangles) {
            const Triangle w{number[t[0]], number[t[1]], number[t[2]]};
            if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2])
                return {};
            out.triangles.push_back(w);
            out.face_index.push_back(std::int32_t(k));
        }
    }
    return out;
}

bool orientShellFaces(const SolidMesh& mesh, int n, std::vector<int>& flips)
{
    // A face number outside 0 .. n-1 (or a missing one) would index past the face lists.
    if (n < 1 || mesh.face_index.size() != mesh.triangles.size())
        return false;
    for (std::int32_t f : mesh.face_index)
        if (f < 0 || f >= n)
            return false;
    struct Use {
        int face;
        bool forward;
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<Use>> sides;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const Triangle& tri = mesh.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t p = tri[k];
            const std::uint64_t q = tri[(k + 1) % 3];
            sides[{std::min(p, q), std::max(p, q)}].push_back({mesh.face_index[t], p < q});
        }
    }
    std::vector<std::vector<std::pair<int, bool>>> neighbours(static_cast<std::size_t>(n));
    for (const auto& [key, uses] : sides) {
        if (uses.size() != 2)
            return false;
        const bool same = uses[0].forward == uses[1].forward;
        const int f1 = uses[0].face;
        const int f2 = uses[1].face;
        if (f1 != f2) {
            neighbours[f1].push_back({f2, same});
            neighbours[f2].push_back({f1, same});
        } else if (same) {
            return false;
        }
    }
    std::vector<int> result(static_cast<std::size_t>(n), -1);
    result[0] = 0;
    std::deque<int> queue{0};
    while (!queue.empty()) {
        const int f = queue.front();
        queue.pop_front();
        for (const auto& [g, same] : neighbours[f]) {
            const int h = same ? 1 - result[f] : result[f];
            if (result[g] == -1) {
                result[g] = h;
                queue.push_back(g);
            } else if (result[g] != h) {
                return false;
            }
        }
    }
    if (std::find(result.begin(), result.end(), -1) != result.end())
        return false;
    flips = std::move(result);
    return true;
}

Point3 surfaceCentroid(const Surface& s)
{
    const SurfaceMesh m = tessellateSurface(s, 2e-4);
    Point3 sum;
    double total = 0.0;
    for (const Triangle& t : m.triangles) {
        const Point3 a = m.vertices[t[0]];
        const Point3 b = m.vertices[t[1]];
        const Point3 c = m.vertices[t[2]];
        const double w = magnitude(cross(b - a, c - a)) / 2;
        sum = sum + w * ((a + b + c) / 3);
        total += w;
    }
    if (m.triangles.empty() || !(total > 0.0))
        return s.origin;
    return sum / total;
}

}  // namespace vrix::geometry
