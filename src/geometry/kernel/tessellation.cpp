/*
 * Turns surfaces into triangle meshes and derives shell orientation and centroids from them. A
 * loop surface is validated, projected to polygons, joined into one polygon through its holes,
 * clipped into ears and lifted back to space. tessellateFaces then welds the faces' vertices, and
 * orientShellFaces relies on those shared numbers to match triangle sides across faces. Failures
 * surface as empty meshes or false, so callers must test for them.
 */
#include "geometry/kernel/tessellation.h"

#include "geometry/kernel/holebridging.h"
#include "geometry/kernel/pointgrid.h"
#include "geometry/kernel/uvgrid.h"
#include "geometry/kernel/uvops.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <utility>

namespace vrix::geometry {

using namespace detail;

namespace {

// Ear clipping of the merged polygon: every cut takes the first ear in polygon order. What is
// known about a corner (reflex, or blocked by a point still present) stays true while its two
// neighbours are unchanged and the blocking point stays, so only corners whose neighbours
// changed or whose blocker went are looked at again, smallest position first; the points inside
// a corner's triangle are looked up in a grid.
bool clipEars(const Polygon2d& P, double ta, double tl, std::vector<Triangle>& triangles)
{
    const std::size_t n = P.size();
    // The remaining polygon is a circular linked list, so cutting a corner moves no data and the
    // indices keep referring to P.
    std::vector<std::size_t> next(n), prev(n);
    for (std::size_t i = 0; i < n; ++i) {
        next[i] = i + 1 == n ? 0 : i + 1;
        prev[i] = i == 0 ? n - 1 : i - 1;
    }
    std::size_t head = 0;  // smallest position still present
    std::size_t count = n;
    std::vector<char> present(n, 1);
    enum : std::int64_t { Unknown = -3, Reflex = -2, Ear = -1 };  // >= 0: blocked by that index
    std::vector<std::int64_t> state(n, Unknown);

    std::vector<UvBox> boxes(n);
    for (std::size_t i = 0; i < n; ++i)
        boxes[i] = {P[i].u, P[i].v, P[i].u, P[i].v};
    const UvGrid grid(boxes);

    // Corners waiting for a point to go: a list per point, threaded through one pool.
    std::vector<std::int64_t> waitHead(n, -1);
    // An entry holds a waiting corner and the pool index of the next entry in the same list, with
    // -1 as the end.
    std::vector<std::pair<std::size_t, std::int64_t>> waitPool;

    std::vector<std::size_t> dirty;  // min-heap of corners to look at again
    std::vector<char> queued(n, 0);
    const auto later = std::greater<std::size_t>();
    // The queued flag keeps a corner from being in the heap twice.
    const auto markDirty = [&](std::size_t b) {
        if (present[b] && !queued[b]) {
            queued[b] = 1;
            dirty.push_back(b);
            std::push_heap(dirty.begin(), dirty.end(), later);
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        queued[i] = 1;
        dirty.push_back(i);  // ascending: already a heap
    }

    const auto evaluate = [&](std::size_t a, std::size_t b, std::size_t c) -> std::int64_t {
        const UvPoint A = P[a], B = P[b], C = P[c];
        // Twice the signed area of the corner's triangle. The polygon runs counter-clockwise, so a
        // value not above ta means a reflex or flat corner.
        const double twice = cross2(minus(B, A), minus(C, A));
        if (!(twice > ta))
            return Reflex;
        // A point that passes the tolerant inside test has barycentric coordinates no lower than
        // -ta / twice, so it lies within that many triangle extents of the triangle's box.
        const double eps = 3 * (ta / twice) + 1e-9;
        UvBox box{std::min({A.u, B.u, C.u}), std::min({A.v, B.v, C.v}),
                  std::max({A.u, B.u, C.u}), std::max({A.v, B.v, C.v})};
        const double gu = eps * (box.u1 - box.u0) + tl + 1e-12 * (std::abs(box.u0) + std::abs(box.u1));
        const double gv = eps * (box.v1 - box.v0) + tl + 1e-12 * (std::abs(box.v0) + std::abs(box.v1));
        box = {box.u0 - gu, box.v0 - gv, box.u1 + gu, box.v1 + gv};
        std::int64_t found = Ear;
        grid.any(box, [&](std::uint32_t item) {
            const std::size_t e = item;
            if (!present[e] || e == a || e == b || e == c)
                return false;
            const UvPoint E = P[e];
            // Points on the triangle's sides block it too, but a point closer than tl to a corner
            // does not. Otherwise repeated points of the merged polygon would block the corners
            // they coincide with.
            if (cross2(minus(B, A), minus(E, A)) >= -ta &&
                cross2(minus(C, B), minus(E, B)) >= -ta &&
                cross2(minus(A, C), minus(E, C)) >= -ta && dist2(E, A) >= tl &&
                dist2(E, B) >= tl && dist2(E, C) >= tl) {
                found = std::int64_t(e);
                return true;
            }
            return false;
        });
        return found;
    };
    const auto remove = [&](std::size_t b) {
        const std::size_t a = prev[b], c = next[b];
        present[b] = 0;
        next[a] = c;
        prev[c] = a;
        if (head == b)
            head = c;
        --count;
        // The neighbours have a new triangle now, so what was known about them is void; this must
        // come before they are evaluated again.
        state[a] = Unknown;
        state[c] = Unknown;
        markDirty(a);
        markDirty(c);
        for (std::int64_t w = waitHead[b]; w >= 0; w = waitPool[std::size_t(w)].second) {
            const std::size_t corner = waitPool[std::size_t(w)].first;
            // A list entry can be out of date: the corner may have been evaluated again since and
            // be waiting for another point, or be known as something else.
            if (state[corner] == std::int64_t(b))
                markDirty(corner);
        }
    };

    while (count > 3) {
        bool cut = false;
        while (!dirty.empty()) {
            std::pop_heap(dirty.begin(), dirty.end(), later);
            const std::size_t b = dirty.back();
            dirty.pop_back();
            queued[b] = 0;
            if (!present[b])
                continue;
            std::int64_t& s = state[b];
            // A reflex corner, or one whose blocker is still present, keeps its verdict. It
            // returns to the heap when a neighbour or the blocker goes.
            if (s == Unknown || (s >= 0 && !present[std::size_t(s)])) {
                s = evaluate(prev[b], b, next[b]);
                if (s >= 0) {
                    // Links the corner into its blocker's list, so that removing the blocker finds
                    // it again.
                    waitPool.emplace_back(b, waitHead[std::size_t(s)]);
                    waitHead[std::size_t(s)] = std::int64_t(waitPool.size() - 1);
                }
            }
            if (s != Ear)
                continue;
            triangles.push_back({prev[b], b, next[b]});
            remove(b);
            cut = true;
            break;
        }
        if (cut)
            continue;
        // With no ear left, one nearly flat corner is dropped without a triangle. That marks its
        // neighbours dirty, so the ear search can go on; if there is no such corner either, the
        // clipping fails.
        bool dropped = false;
        std::size_t b = head;
        for (std::size_t k = 0; k < count; ++k, b = next[b]) {
            const UvPoint A = P[prev[b]], B = P[b], C = P[next[b]];
            if (std::abs(cross2(minus(B, A), minus(C, A))) <= ta) {
                remove(b);
                dropped = true;
                break;
            }
        }
        if (!dropped)
            return false;
    }
    triangles.push_back({head, next[head], next[next[head]]});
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
        // Swapping two corners reverses the triangle's winding, and so the side it faces.
        if (s.reversed)
            for (Triangle& t : out.triangles)
                std::swap(t[1], t[2]);
        return out;
    }
    std::vector<Polygon2d> polygons = projectLoops(s, tolerance);
    // Gives the outer polygon a positive area and the holes a negative one, so the merged polygon
    // keeps its interior on the left throughout.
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
    // The area threshold grows with the square of the extent and the length threshold with the
    // extent itself: for f = 100 both come to 1e-10. The lower bounds keep them above zero for
    // tiny input.
    const double ta = std::max(f * f * 1e-14, 1e-30);
    const double tl = std::max(f * 1e-12, 1e-15);
    if (!bridgeHoles(polygons, P, tl))
        return out;
    std::vector<Triangle> triangles;
    if (!clipEars(P, ta, tl, triangles))
        return out;
    // Points that occur in P more than once with exactly equal coordinates share one vertex, so
    // the triangles on both sides use the same number.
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
    // Measured from the first face's origin and at least 1, so the weld distance is 1e-7 for small
    // models and grows with larger ones. Mesh surfaces have no loops and add nothing to it.
    double extent = 1.0;
    for (const Surface& face : faces)
        for (const BoundaryLoop& loop : face.loops)
            for (const BoundaryEdge& entry : loop)
                extent = std::max(extent, distance(orientedEdgeStart(entry), faces.front().origin));
    const double tolerance = extent * 1e-7;
    PointGrid grid(tolerance);
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const SurfaceMesh m = tessellateSurface(faces[k], 2e-4);
        // One face without triangles would leave a gap, so the whole result is given up.
        if (m.triangles.empty())
            return {};
        std::vector<std::uint64_t> number(m.vertices.size());
        for (std::size_t i = 0; i < m.vertices.size(); ++i) {
            // A vertex near an earlier one takes over its number and position, so the order of the
            // faces decides which position stays.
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
            // Welding can merge two corners of a small triangle. Dropping it would upset the count
            // of sides that orientShellFaces makes, so the call fails instead.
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
            // The key is sorted, so both triangles at a side find the same entry, while forward
            // records the direction. Triangles (0,1,2) and (2,1,3) run side 1-2 as 1 to 2 and as 2
            // to 1, which means they agree.
            sides[{std::min(p, q), std::max(p, q)}].push_back({mesh.face_index[t], p < q});
        }
    }
    std::vector<std::vector<std::pair<int, bool>>> neighbours(static_cast<std::size_t>(n));
    for (const auto& [key, uses] : sides) {
        // In a closed shell a side belongs to exactly two triangles; one use is an open border,
        // three or more a branching.
        if (uses.size() != 2)
            return false;
        const bool same = uses[0].forward == uses[1].forward;
        const int f1 = uses[0].face;
        const int f2 = uses[1].face;
        // Equal directions mean that exactly one of the two faces must be flipped. Within one face
        // a flip turns both triangles, so the conflict would remain.
        if (f1 != f2) {
            neighbours[f1].push_back({f2, same});
            neighbours[f2].push_back({f1, same});
        } else if (same) {
            return false;
        }
    }
    // -1 marks a face not reached yet. Face 0 stays as it is, and a breadth-first walk derives the
    // others from it.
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
                // Two paths to the same face demand different orientations, as on a Möbius strip.
                return false;
            }
        }
    }
    // A face still at -1 has no chain of shared sides to face 0, either because the shell falls
    // apart or because the face has no triangles.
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
        // A triangle's centroid counts by its area: areas 1 and 3 give weights of 1/4 and 3/4
        // after the division by the total.
        sum = sum + w * ((a + b + c) / 3);
        total += w;
    }
    if (m.triangles.empty() || !(total > 0.0))
        return s.origin;
    return sum / total;
}

}  // namespace vrix::geometry
