/*
 * Builds surfaces from loose edges or from a ready mesh. On the edge path the edges are checked,
 * ordered into one closed chain, and the chain's samples yield an origin and two axes before
 * normalizeLoops gets the result. On the mesh path the mesh moves into shared read-only storage
 * and isValidSurface decides. Both paths fill a local Surface and move it to the output last, so a
 * failed call leaves the caller's object as it was.
 */
#include "geometry/kernel/surface.h"

#include "geometry/kernel/vecops.h"

#include <algorithm>

namespace vrix::geometry {

using namespace detail;

namespace {

// Orders the edges into one closed chain (any order, any direction; joints within 1e-7).
bool chainEdges(const std::vector<Edge>& edges, BoundaryLoop& chain)
{
    // The first edge is taken forward and so sets the direction of travel; the list must not be
    // empty.
    chain.push_back({edges.front(), false});
    std::vector<bool> used(edges.size(), false);
    used[0] = true;
    for (std::size_t placed = 1; placed < edges.size(); ++placed) {
        const Point3 end = orientedEdgeEnd(chain.back());
        bool found = false;
        for (std::size_t i = 1; i < edges.size() && !found; ++i) {
            if (used[i])
                continue;
            // The start point is tested first, so an edge with both ends near the joint is taken
            // forward. The first match in list order wins, with no backtracking.
            if (distance(edges[i].valueAt(0.0), end) <= 1e-7) {
                chain.push_back({edges[i], false});
                found = true;
            } else if (distance(edges[i].valueAt(1.0), end) <= 1e-7) {
                chain.push_back({edges[i], true});
                found = true;
            }
            if (found)
                used[i] = true;
        }
        if (!found)
            return false;
    }
    return distance(orientedEdgeEnd(chain.back()), orientedEdgeStart(chain.front())) <= 1e-7;
}

// Frame of the plane through the chain's samples, its normal along the chain's turning sense.
bool chainFrame(const BoundaryLoop& chain, Surface& s)
{
    std::vector<Point3> P;
    for (const BoundaryEdge& entry : chain) {
        std::vector<Point3> pts = entry.curve.sample(2e-4);
        if (entry.backward)
            std::reverse(pts.begin(), pts.end());
        // An edge's last sample repeats the first one of its successor, so it is dropped to keep
        // joints single.
        if (!pts.empty())
            pts.pop_back();
        P.insert(P.end(), pts.begin(), pts.end());
    }
    if (P.size() < 3)
        return false;
    const Point3 origin = P.front();
    Point3 d;
    double farthest = -1.0;
    for (const Point3& p : P) {
        const double dist = distance(p, origin);
        if (dist > farthest) {
            farthest = dist;
            d = p - origin;
        }
    }
    const Edge& firstCurve = chain.front().curve;
    const Point3 firstStart = firstCurve.valueAt(0.0);
    const Point3 firstEnd = firstCurve.valueAt(1.0);
    // An open first curve gives the U axis along its chord. A closed one has no chord, so the
    // direction to the farthest sample stays.
    if (distance(firstEnd, firstStart) > 1e-7)
        d = firstEnd - firstStart;
    const double dl = magnitude(d);
    if (!(dl > 1e-7))
        return false;
    const Point3 axisU = d / dl;
    Point3 n;
    double longest = -1.0;
    // The sample farthest from the U axis line gives the longest, best conditioned normal; if the
    // samples are collinear the length is near zero and the frame is refused.
    for (const Point3& p : P) {
        const Point3 c = cross(axisU, p - origin);
        const double len = magnitude(c);
        if (len > longest) {
            longest = len;
            n = c;
        }
    }
    if (!(magnitude(n) > 1e-7))
        return false;
    // The sum is twice the polygon's vector area and points along its turning sense: the square
    // (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2 along +z.
    Point3 A;
    for (std::size_t i = 0; i < P.size(); ++i)
        A = A + cross(P[i] - origin, P[(i + 1) % P.size()] - origin);
    if (dot(n, A) < 0)
        n = -n;
    s.origin = origin;
    s.axis_u = axisU;
    s.axis_v = cross(n / magnitude(n), axisU);
    return true;
}

}  // namespace

bool planarSurfaceFromEdges(const std::vector<Edge>& edges, Surface& out)
{
    if (edges.empty())
        return false;
    for (const Edge& e : edges)
        if (!isValid(e))
            return false;
    Surface s;
    BoundaryLoop chain;
    if (edges.size() == 1) {
        const Edge& e = edges.front();
        if (!(distance(e.valueAt(0.0), e.valueAt(1.0)) <= 1e-7))
            return false;
        chain.push_back({e, false});
        if (e.kind == EdgeKind::Circle) {
            s.origin = e.center;
            s.axis_u = e.axis_x;
            s.axis_v = e.axis_y;
        } else if (!chainFrame(chain, s)) {
            return false;
        }
    } else if (!chainEdges(edges, chain) || !chainFrame(chain, s)) {
        return false;
    }
    for (BoundaryEdge& entry : chain)
        entry.curve.reversed = false;
    s.loops.push_back(std::move(chain));
    if (!normalizeLoops(s))
        return false;
    out = std::move(s);
    return true;
}

bool surfaceFromMesh(SurfaceMesh mesh, double deflection, Surface& out)
{
    Surface s;
    s.mesh = std::make_shared<const SurfaceMesh>(std::move(mesh));
    s.deflection = deflection;
    if (!isValidSurface(s))
        return false;
    out = std::move(s);
    return true;
}

}  // namespace vrix::geometry
