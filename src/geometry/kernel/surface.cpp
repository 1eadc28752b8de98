/*
 * Measures, compares, moves and normalizes surfaces, which are either planar faces bounded by
 * loops or triangle meshes. Planar work projects points onto the two frame axes. Areas use a
 * closed formula for arcs and circles and sampled points for other curves, while loop directions
 * are judged on sampled polygons. Functions that handle both forms branch on the mesh pointer.
 */
#include "geometry/kernel/surface.h"

#include "geometry/kernel/rotation.h"
#include "geometry/kernel/uvops.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

using namespace detail;

namespace {

UvPoint toPlane(const Surface& s, Point3 p)
{
    // The dot products are true plane coordinates only if the axes are perpendicular unit vectors.
    // Any offset along the normal is dropped.
    const Point3 d = p - s.origin;
    return {dot(s.axis_u, d), dot(s.axis_v, d)};
}

// Exact signed area contribution of an arc or circle entry about R, in the surface's plane.
double arcAreaTerm(const Surface& s, const Edge& c, UvPoint R)
{
    const UvPoint C = toPlane(s, c.center);
    const double r = c.radius;
    const double Ou = C.u - R.u;
    const double Ov = C.v - R.v;
    const double Nu = r * dot(s.axis_u, c.axis_x);
    const double Mu = r * dot(s.axis_u, c.axis_y);
    const double Nv = r * dot(s.axis_v, c.axis_x);
    const double Mv = r * dot(s.axis_v, c.axis_y);
    const double t0 = c.first;
    const double t1 = c.last;
    // This integrates half of (u dv - v du) along C + N cos t + M sin t, measured from R. A full
    // turn of radius 2 in the surface's own axes cancels the first two terms and leaves 0.5 * 4 *
    // 2 pi = 4 pi.
    return 0.5 *
           ((std::cos(t1) - std::cos(t0)) * (Nv * Ou - Nu * Ov) +
            (std::sin(t1) - std::sin(t0)) * (Mv * Ou - Mu * Ov) + (Nu * Mv - Mu * Nv) * (t1 - t0));
}

// Each term is the area swept from R along one entry. Only the sum over a closed loop is
// independent of R, so all entries must use the same R.
double loopArea(const Surface& s, const BoundaryLoop& loop, UvPoint R)
{
    double total = 0.0;
    for (const BoundaryEdge& entry : loop) {
        const Edge& c = entry.curve;
        double term = 0.0;
        if (c.kind == EdgeKind::Arc || c.kind == EdgeKind::Circle) {
            term = arcAreaTerm(s, c, R);
        } else {
            const std::vector<Point3> pts = c.sample(1e-6);
            for (std::size_t k = 0; k + 1 < pts.size(); ++k)
                term += cross2(minus(toPlane(s, pts[k]), R), minus(toPlane(s, pts[k + 1]), R));
            term *= 0.5;
        }
        // Terms are computed along the curve's own direction, so an entry run backward counts with
        // the opposite sign.
        total += entry.backward ? -term : term;
    }
    return total;
}

}  // namespace

Point3 orientedEdgeStart(const BoundaryEdge& entry)
{
    return entry.curve.valueAt(entry.backward ? 1.0 : 0.0);
}

Point3 orientedEdgeEnd(const BoundaryEdge& entry)
{
    return entry.curve.valueAt(entry.backward ? 0.0 : 1.0);
}

Point3 normal(const Surface& s)
{
    // A mesh has no single normal, so the zero vector is returned and callers must not normalize
    // it unchecked.
    if (s.mesh)
        return {};
    const Point3 n = cross(s.axis_u, s.axis_v);
    return s.reversed ? -n : n;
}

double signedArea(const Polygon2d& polygon)
{
    if (polygon.empty())
        return 0.0;
    // Measuring from the first point keeps the products small for a polygon far from the origin,
    // where they would otherwise cancel badly. Counterclockwise polygons come out positive.
    const UvPoint p0 = polygon.front();
    const std::size_t n = polygon.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += cross2(minus(polygon[i], p0), minus(polygon[(i + 1) % n], p0));
    return 0.5 * sum;
}

// Polygon i always belongs to loop i: a loop that yields no points still adds an empty polygon,
// and normalizeLoops relies on this indexing.
std::vector<Polygon2d> projectLoops(const Surface& s, double tolerance)
{
    std::vector<Polygon2d> polygons;
    polygons.reserve(s.loops.size());
    for (const BoundaryLoop& loop : s.loops) {
        Polygon2d polygon;
        for (const BoundaryEdge& entry : loop) {
            std::vector<Point3> pts = entry.curve.sample(tolerance);
            if (pts.size() < 2)
                continue;
            if (entry.backward)
                std::reverse(pts.begin(), pts.end());
            // The last sample of each entry is left out because the next entry starts there, and
            // the final one closes the loop implicitly.
            for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
                const UvPoint q = toPlane(s, pts[k]);
                if (!polygon.empty() &&
                    std::hypot(q.u - polygon.back().u, q.v - polygon.back().v) <= 1e-12)
                    continue;
                polygon.push_back(q);
            }
        }
        if (polygon.size() >= 2 && std::hypot(polygon.front().u - polygon.back().u,
                                              polygon.front().v - polygon.back().v) < 1e-12)
            polygon.pop_back();
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

bool normalizeLoops(Surface& s)
{
    if (!isValidSurface(s))
        return false;
    if (s.mesh)
        return true;
    const std::vector<Polygon2d> polygons = projectLoops(s, 2e-4);
    for (std::size_t i = 0; i < s.loops.size(); ++i) {
        const double a = signedArea(polygons[i]);
        // The outer loop must run counterclockwise in the frame and holes clockwise, whatever the
        // reversed flag says. A hole of zero area is left as it is.
        const bool keep = i == 0 ? a > 0.0 : a <= 0.0;
        if (keep)
            continue;
        BoundaryLoop& loop = s.loops[i];
        // Both steps are needed to run the loop the other way: A-B, B-C, C-A becomes A-C, C-B,
        // B-A. Reversing the order alone would leave entries that do not join.
        std::reverse(loop.begin(), loop.end());
        for (BoundaryEdge& entry : loop)
            entry.backward = !entry.backward;
    }
    return true;
}

double area(const Surface& s)
{
    if (s.mesh) {
        if (!isValidSurface(s))
            return 0.0;
        double total = 0.0;
        const auto& v = s.mesh->vertices;
        for (const Triangle& t : s.mesh->triangles)
            total += magnitude(cross(v[t[1]] - v[t[0]], v[t[2]] - v[t[0]])) / 2;
        return total;
    }
    if (s.loops.empty() || s.loops.front().empty())
        return 0.0;
    // One reference point on the outer boundary serves all loops and keeps the numbers small for a
    // face far from its frame origin.
    const UvPoint R = toPlane(s, orientedEdgeStart(s.loops.front().front()));
    // Absolute values make the result independent of loop direction, so loops need not be
    // normalized first. An outer area of 10 with a hole of 2 gives 8 either way.
    const double outer = std::abs(loopArea(s, s.loops.front(), R));
    double holes = 0.0;
    for (std::size_t i = 1; i < s.loops.size(); ++i)
        holes += std::abs(loopArea(s, s.loops[i], R));
    return std::abs(outer - holes);
}

// The corners run counterclockwise when ua < ub and va < vb; swapping one pair of limits turns the
// loop clockwise. Only the end points are set, so the curve kind stays at Edge's default.
Surface rectangleTrim(double ua, double ub, double va, double vb)
{
    const Point3 corners[4] = {{ua, va, 0}, {ub, va, 0}, {ub, vb, 0}, {ua, vb, 0}};
    Surface s;
    BoundaryLoop loop;
    for (int i = 0; i < 4; ++i) {
        BoundaryEdge entry;
        entry.curve.a = corners[i];
        entry.curve.b = corners[(i + 1) % 4];
        loop.push_back(entry);
    }
    s.loops.push_back(std::move(loop));
    return s;
}

bool sameSurface(const Surface& a, const Surface& b)
{
    if (a.construction != b.construction || bool(a.mesh) != bool(b.mesh))
        return false;
    const auto samePoint = [](Point3 p, Point3 q) {
        // This is exact equality without a tolerance: 0.0 equals -0.0, and a NaN coordinate makes
        // the points differ.
        return distance(p, q) <= 0.0;
    };
    if (a.mesh) {
        if (!(a.deflection == b.deflection) || a.reversed != b.reversed)
            return false;
        const SurfaceMesh& ma = *a.mesh;
        const SurfaceMesh& mb = *b.mesh;
        // Order counts: the same shape with its triangles or vertices listed differently is not
        // the same surface. Loops below are likewise compared entry by entry, so a shifted
        // starting entry makes a difference.
        if (ma.triangles != mb.triangles || ma.vertices.size() != mb.vertices.size())
            return false;
        for (std::size_t i = 0; i < ma.vertices.size(); ++i)
            if (!samePoint(ma.vertices[i], mb.vertices[i]))
                return false;
        return true;
    }
    if (!samePoint(a.origin, b.origin) || !samePoint(a.axis_u, b.axis_u) ||
        !samePoint(a.axis_v, b.axis_v) || a.reversed != b.reversed ||
        a.loops.size() != b.loops.size())
        return false;
    for (std::size_t i = 0; i < a.loops.size(); ++i) {
        if (a.loops[i].size() != b.loops[i].size())
            return false;
        for (std::size_t k = 0; k < a.loops[i].size(); ++k)
            if (a.loops[i][k].backward != b.loops[i][k].backward ||
                !sameEdge(a.loops[i][k].curve, b.loops[i][k].curve))
                return false;
    }
    return true;
}

Surface transformSurface(const Surface& s, double x, double y, double z, bool rotate)
{
    Surface out = s;
    // The three numbers are rotation arguments or a translation depending on the flag. When
    // shifting, the rotation is built from zeros and not applied.
    const XyzRotation rotation(rotate ? x : 0.0, rotate ? y : 0.0, rotate ? z : 0.0);
    const Point3 shift{x, y, z};
    const auto move = [&](Point3 p) {
        return rotate ? rotation.apply(p) : p + shift;
    };
    out.origin = move(s.origin);
    // The axes are directions, so they turn with the surface but must not take part in a shift,
    // which would change their length and angle.
    if (rotate) {
        out.axis_u = rotation.apply(s.axis_u);
        out.axis_v = rotation.apply(s.axis_v);
    }
    if (s.mesh) {
        // The mesh may be shared with other surfaces, so a copy is moved and given its own
        // pointer. Triangle indices stay valid because vertices keep their positions in the list.
        SurfaceMesh copy = *s.mesh;
        for (Point3& v : copy.vertices)
            v = move(v);
        out.mesh = std::make_shared<const SurfaceMesh>(std::move(copy));
    }
    // Boundary curves store their own coordinates, so they must move along with the frame, or they
    // would no longer lie in its plane.
    for (BoundaryLoop& loop : out.loops)
        for (BoundaryEdge& entry : loop)
            entry.curve = transformEdge(entry.curve, x, y, z, rotate);
    return out;
}

}  // namespace vrix::geometry
