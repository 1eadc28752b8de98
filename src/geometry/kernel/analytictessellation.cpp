/*
 * Turns an analytic body into one triangle mesh whose faces share vertices along their common
 * edges. Each body edge is sampled once, and those samples are mapped into the parameter space of
 * the faces that use it, so neighbours start from identical boundary points. A face is then meshed
 * either as a regular parameter grid or from its boundary polygons, and its points go through a
 * single VertexWeld that turns equal positions into one index. The bounds are computed first,
 * because the default deflection and the weld distance both scale with the body's diagonal.
 */
#include "geometry/kernel/analyticbody.h"

#include "geometry/kernel/analyticfacemesh.h"
#include "geometry/kernel/cellmap.h"
#include "geometry/kernel/pointgrid.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace vrix::geometry {

using namespace detail;

namespace {

// Merges body points closer than h into one output vertex, one vertex per grid cell.
class VertexWeld {
public:
    VertexWeld(Point3 origin, double h, std::vector<Point3>& out)
        : origin_(origin)
        , h_(h)
        , out_(out)
    {
    }

    // Returns the index of the first vertex found within h, in scan order rather than by nearness,
    // or adds p. Neighbouring cells are searched because close points can round apart: 0.4 h and
    // 0.6 h fall in cells 0 and 1.
    std::uint64_t weld(Point3 p)
    {
        const Point3 d = (p - origin_) / h_;
        const CellMap::Cell own{std::llround(d.x), std::llround(d.y), std::llround(d.z)};
        for (std::int64_t di = -1; di <= 1; ++di)
            for (std::int64_t dj = -1; dj <= 1; ++dj)
                for (std::int64_t dk = -1; dk <= 1; ++dk) {
                    const std::uint64_t* v = cells_.find({own[0] + di, own[1] + dj, own[2] + dk});
                    if (v && distance(out_[*v], p) <= h_)
                        return *v;
                }
        // The cell may already hold a vertex farther than h from p, as its diagonal is longer than
        // h. emplace then keeps that vertex and p joins it, so a cell never owns two vertices.
        const auto [v, inserted] = cells_.emplace(own, out_.size());
        if (inserted)
            out_.push_back(p);
        return v;
    }

private:
    Point3 origin_;
    double h_;
    std::vector<Point3>& out_;
    CellMap cells_;
};

// Parallel lists in the direction of the loop: uv[i] is the parameter point of body[i].
struct BoundarySamples {
    std::vector<Point3> uv;
    std::vector<Point3> body;
};
using BoundaryKey = std::tuple<int, int, int>;  // entry, loop, face

// True for a curved face whose single loop of straight edges fills its bounding rectangle, which
// is tested by comparing areas. An L-shaped loop in a 2 by 2 box has area 3, not 4, and is
// refused. The four bounds have meaning only when the result is true.
bool isGridFace(const AnalyticFace& face, double& umin, double& umax, double& vmin, double& vmax)
{
    if (face.kind == AnalyticFaceKind::Plane || face.trim.loops.size() != 1)
        return false;
    umin = vmin = 1e300;
    umax = vmax = -1e300;
    for (const BoundaryEdge& entry : face.trim.loops.front()) {
        if (entry.curve.kind != EdgeKind::Line)
            return false;
        for (const Point3 p : {orientedEdgeStart(entry), orientedEdgeEnd(entry)}) {
            umin = std::min(umin, p.x);
            umax = std::max(umax, p.x);
            vmin = std::min(vmin, p.y);
            vmax = std::max(vmax, p.y);
        }
    }
    const double rect = (umax - umin) * (vmax - vmin);
    return std::abs(area(face.trim) - rect) < 1e-10 * std::max(rect, 1.0);
}

using EdgeSamples = std::vector<std::pair<double, Point3>>;

// The shared edges that run along the bottom and the top of a cylinder or cone face trimmed by
// one parameter rectangle, each side being one trim entry; false for any other face.
bool rimEdges(const AnalyticBody& body, int f, const std::map<BoundaryKey, int>& edgeOf,
              int& bottom, int& top)
{
    const AnalyticFace& face = body.faces[std::size_t(f)];
    double umin, umax, vmin, vmax;
    if ((face.kind != AnalyticFaceKind::Cylinder && face.kind != AnalyticFaceKind::Cone) ||
        !isGridFace(face, umin, umax, vmin, vmax))
        return false;
    const double tv = std::max((vmax - vmin) * 1e-10, 1e-12);
    bottom = top = -1;
    const BoundaryLoop& loop = face.trim.loops.front();
    for (std::size_t e = 0; e < loop.size(); ++e) {
        const Point3 a = orientedEdgeStart(loop[e]), b = orientedEdgeEnd(loop[e]);
        int* side = nullptr;
        if (std::abs(a.y - vmin) <= tv && std::abs(b.y - vmin) <= tv)
            side = &bottom;
        else if (std::abs(a.y - vmax) <= tv && std::abs(b.y - vmax) <= tv)
            side = &top;
        if (!side)
            continue;
        // A second entry on the same side means the rim is split over several edges, and one
        // sample count could not describe it.
        const auto it = edgeOf.find({int(e), 0, f});
        if (*side >= 0 || it == edgeOf.end())
            return false;
        *side = it->second;
    }
    return bottom >= 0 && top >= 0;
}

// The two circles or arcs that bound a cylinder or cone face get the same number of evenly
// spaced samples, the larger of the two: the face's strip then joins sample to sample along
// straight generators, into flat quadrilaterals like a primitive's, instead of zig-zagging
// between two different spacings, which needs refining and gives every triangle a plane of its
// own. A circle shared with a further such face passes its count on.
void matchRimSamples(const AnalyticBody& body, std::vector<EdgeSamples>& samples)
{
    std::map<BoundaryKey, int> edgeOf;
    for (std::size_t i = 0; i < body.edges.size(); ++i)
        for (const EdgeUse& use : body.edges[i].uses)
            edgeOf[{use.entry, use.loop, use.face}] = int(i);
    std::vector<std::pair<int, int>> rims;
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
        int bottom, top;
        if (!rimEdges(body, int(f), edgeOf, bottom, top))
            continue;
        const ShellEdge& a = body.edges[std::size_t(bottom)];
        const ShellEdge& b = body.edges[std::size_t(top)];
        const auto round = [](const Edge& c) {
            return c.kind == EdgeKind::Arc || c.kind == EdgeKind::Circle;
        };
        if (!a.degenerate && !b.degenerate && round(a.curve) && round(b.curve) &&
            std::abs((a.curve.last - a.curve.first) - (b.curve.last - b.curve.first)) < 1e-9)
            rims.emplace_back(bottom, top);
    }
    // Repeats until nothing changes, since raising one rim can unbalance a pair handled earlier.
    // With pairs (A, B), (B, C) and counts 9, 17, 33, the first pass gives 17, 33, 33 and the
    // second 33, 33, 33. Counts only grow, up to the largest present, so the loop ends.
    for (bool changed = !rims.empty(); changed;) {
        changed = false;
        for (const auto& [a, b] : rims) {
            const std::size_t na = samples[std::size_t(a)].size();
            const std::size_t nb = samples[std::size_t(b)].size();
            if (na == nb)
                continue;
            const int coarse = na < nb ? a : b;
            const std::size_t d = std::max(na, nb) - 1;
            const Edge& curve = body.edges[std::size_t(coarse)].curve;
            EdgeSamples& out = samples[std::size_t(coarse)];
            out.clear();
            for (std::size_t i = 0; i <= d; ++i)
                out.emplace_back(double(i) / double(d), curve.valueAt(double(i) / double(d)));
            changed = true;
        }
    }
}

std::map<BoundaryKey, BoundarySamples> sampleSharedEdges(const AnalyticBody& body, int segments,
                                                         double deflection, bool structured)
{
    std::vector<EdgeSamples> edgeSamples;
    edgeSamples.reserve(body.edges.size());
    for (const ShellEdge& edge : body.edges) {
        // A degenerate edge is a single body point, but it still spans a stretch of parameter
        // space, so it gets two samples at the same position.
        if (edge.degenerate)
            edgeSamples.push_back({{0.0, edge.curve.center}, {1.0, edge.curve.center}});
        else
            edgeSamples.push_back(
                detail::samples(edge.curve, deflection, structured ? segments : 0));
    }
    if (!structured)
        matchRimSamples(body, edgeSamples);
    std::map<BoundaryKey, BoundarySamples> store;
    for (std::size_t k = 0; k < body.edges.size(); ++k) {
        const ShellEdge& edge = body.edges[k];
        const EdgeSamples& samples = edgeSamples[k];
        for (const EdgeUse& use : edge.uses) {
            const AnalyticFace& face = body.faces[use.face];
            const BoundaryEdge& entry = face.trim.loops[use.loop][use.entry];
            BoundarySamples list;
            const std::size_t n = samples.size();
            for (std::size_t i = 0; i < n; ++i) {
                const auto& [t0, P] = samples[use.sense ? n - 1 - i : i];
                // sense reverses the samples and backward reverses the trim curve, so the two
                // flips are applied in turn: t0 = 0.25 with sense set becomes t = 0.75, and a
                // backward entry is then evaluated at 0.25.
                const double t = use.sense ? 1.0 - t0 : t0;
                const Point3 q = entry.curve.valueAt(entry.backward ? 1.0 - t : t);
                // The trim curve's point is only a hint here: projecting P gives the parameters
                // that belong to the shared sample, with q.x to pick the turn of a periodic u. At
                // a degenerate edge one body point stands for many u, so the trim curve's own
                // point is kept.
                list.uv.push_back(edge.degenerate ? q : face.project(P, q.x));
                list.body.push_back(P);
            }
            store[{use.entry, use.loop, use.face}] = std::move(list);
        }
    }
    return store;
}

void addTriangle(SolidMesh& out, std::uint64_t a, std::uint64_t b, std::uint64_t c, bool reversed,
                 int face)
{
    // Welding can make corners coincide, as at a sphere's pole or a cone's apex; such triangles
    // have no area and are dropped. triangles and face_index must grow together.
    if (a == b || b == c || a == c)
        return;
    out.triangles.push_back(reversed ? Triangle{a, c, b} : Triangle{a, b, c});
    out.face_index.push_back(face);
}

void gridFace(const AnalyticFace& face, int k, int segments, double umin, double umax, double vmin,
              double vmax, VertexWeld& weld, SolidMesh& out)
{
    const double du = umax - umin;
    const double dv = vmax - vmin;
    // segments counts a full turn, so 32 segments over a quarter turn give 8 columns. Cylinders
    // and cones need one row because they are straight along v; a sphere gets rows in proportion
    // to its share of pi.
    const int columns = std::max(1, int(std::ceil(segments * du / kTwoPi)));
    const int rows = face.kind == AnalyticFaceKind::Sphere
                         ? std::max(1, int(std::ceil(segments * dv / kPi)))
                         : 1;
    std::vector<std::uint64_t> grid(std::size_t(rows + 1) * (columns + 1));
    // Points are evaluated on the surface instead of being read from the shared samples, so they
    // join a neighbour's only by landing close enough to weld. On a full turn the first and last
    // columns weld together, which closes the seam.
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j <= columns; ++j)
            grid[std::size_t(i) * (columns + 1) + j] =
                weld.weld(face.valueAt(umin + j * du / columns, vmin + i * dv / rows));
    const auto at = [&](int i, int j) {
        return grid[std::size_t(i) * (columns + 1) + j];
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const std::uint64_t A = at(i, j), B = at(i, j + 1), C = at(i + 1, j + 1),
                                D = at(i + 1, j);
            addTriangle(out, A, B, C, face.reversed, k);
            addTriangle(out, A, C, D, face.reversed, k);
        }
}

// The face's boundary polygons from the stored samples, meshed, refined and welded.
bool trimmedFace(const AnalyticFace& face, int k,
                 const std::map<BoundaryKey, BoundarySamples>& store, double deflection,
                 VertexWeld& weld, SolidMesh& out)
{
    Surface E;
    std::vector<std::pair<Point3, Point3>> pairs;
    for (std::size_t l = 0; l < face.trim.loops.size(); ++l) {
        std::vector<Point3> polygon;
        for (std::size_t e = 0; e < face.trim.loops[l].size(); ++e) {
            const auto it = store.find({int(e), int(l), k});
            if (it == store.end())
                continue;
            const BoundarySamples& s = it->second;
            // All samples go into pairs, end points included, since the mesh vertices are looked
            // up there later.
            for (std::size_t i = 0; i < s.uv.size(); ++i)
                pairs.emplace_back(s.uv[i], s.body[i]);
            // The last sample of an entry is left out because the next entry starts at that point;
            // the modulo below closes the polygon.
            for (std::size_t i = 0; i + 1 < s.uv.size(); ++i)
                if (polygon.empty() || !(distance(s.uv[i], polygon.back()) <= 1e-12))
                    polygon.push_back(s.uv[i]);
        }
        BoundaryLoop loop;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            BoundaryEdge entry;
            entry.curve.a = polygon[i];
            entry.curve.b = polygon[(i + 1) % polygon.size()];
            loop.push_back(entry);
        }
        E.loops.push_back(std::move(loop));
    }
    SurfaceMesh param;
    if (face.kind == AnalyticFaceKind::Cylinder || face.kind == AnalyticFaceKind::Cone)
        param = stripMesh(E);
    else if (face.kind == AnalyticFaceKind::Sphere)
        param = sphereGridMesh(face, E, deflection);
    // Must be read before the fallback fills param: it records whether the strip or sphere mesher
    // succeeded, and refineFaceMesh is told so.
    const bool alongGenerators = !param.triangles.empty();
    if (param.triangles.empty())
        param = tessellateSurface(E, 2e-4);
    if (param.triangles.empty())
        return false;

    FaceMesh mesh{std::move(param.vertices), {}, std::move(param.triangles)};
    // Last mesh point within 1e-12 of a point (ids are inserted in reverse, so the grid's first
    // answer is the last point).
    PointGrid points(1e-12);
    const std::int64_t last = std::int64_t(mesh.uv.size()) - 1;
    for (std::int64_t i = last; i >= 0; --i)
        points.insert(mesh.uv[std::size_t(i)], last - i);
    // Marks the mesh sides that coincide with polygon sides, so that refineFaceMesh can tell the
    // face's boundary from its interior.
    std::map<Side, bool> boundary;
    for (const BoundaryLoop& loop : E.loops)
        for (const BoundaryEdge& entry : loop) {
            const std::int64_t s = points.firstWithin(entry.curve.a, 1e-12);
            const std::int64_t t = points.firstWithin(entry.curve.b, 1e-12);
            if (s >= 0 && t >= 0)
                boundary[sideKey(std::uint64_t(last - s), std::uint64_t(last - t))] = true;
        }
    PointGrid pairGrid(1e-12);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairGrid.insert(pairs[i].first, std::int64_t(i));
    mesh.body.reserve(mesh.uv.size());
    // Boundary vertices take the stored body point of the shared edge, not the surface value at q,
    // which could differ slightly from what the neighbouring face computes. Interior vertices have
    // no pair and are evaluated. body must match uv index for index before refinement.
    for (const Point3& q : mesh.uv) {
        const std::int64_t i = pairGrid.firstWithin(q, 1e-12);
        mesh.body.push_back(i >= 0 ? pairs[std::size_t(i)].second : face.valueAt(q.x, q.y));
    }
    refineFaceMesh(face, boundary, deflection, alongGenerators, mesh);
    for (const Triangle& t : mesh.triangles) {
        const std::uint64_t A = weld.weld(mesh.body[t[0]]);
        const std::uint64_t B = weld.weld(mesh.body[t[1]]);
        const std::uint64_t C = weld.weld(mesh.body[t[2]]);
        addTriangle(out, A, B, C, face.reversed, k);
    }
    return true;
}

}  // namespace

SolidMesh tessellateAnalyticBody(const AnalyticBody& body, int segments, double deflection,
                                 bool structured)
{
    if (!body.built)
        return {};
    const auto [lo, hi] = analyticBodyBounds(body, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    const double diag = distance(hi, lo);
    // Also catches NaN. The default is the sagitta of an n-sided polygon on a circle as large as
    // the diagonal: n = 16 and a diagonal of 10 give about 0.19.
    if (!(deflection > 0.0)) {
        const int n = std::clamp(segments, 16, 512);
        deflection = (1.0 - std::cos(kPi / n)) * diag;
    }
    // Relative for small bodies and capped for large ones: a diagonal of 1 gives 1e-8, a diagonal
    // of 100 gives 1e-7. The floor keeps h above zero, as the weld divides by it.
    const double h = std::max(std::min(diag * 1e-8, 1e-7), 1e-12);
    SolidMesh out;
    VertexWeld weld(lo, h, out.vertices);
    const auto store = sampleSharedEdges(body, segments, deflection, structured);
    for (std::size_t k = 0; k < body.faces.size(); ++k) {
        const AnalyticFace& face = body.faces[k];
        double umin, umax, vmin, vmax;
        if (structured && isGridFace(face, umin, umax, vmin, vmax)) {
            gridFace(face, int(k), segments, umin, umax, vmin, vmax, weld, out);
            continue;
        }
        // One face that cannot be meshed discards the whole result, so callers get either every
        // face or an empty mesh.
        if (!trimmedFace(face, int(k), store, deflection, weld, out))
            return {};
    }
    return out;
}

// Box of the body after mapping its coordinates through origin p and axes X, Y, Z. The axes must
// be orthonormal for the sphere step below to hold. With no edges or faces the result stays
// inverted, lo at 1e300 and hi at -1e300.
std::pair<Point3, Point3> analyticBodyBounds(const AnalyticBody& body, Point3 p, Point3 X, Point3 Y,
                                             Point3 Z)
{
    Point3 lo{1e300, 1e300, 1e300};
    Point3 hi{-1e300, -1e300, -1e300};
    const auto take = [&](Point3 q) {
        const Point3 w = p + q.x * X + q.y * Y + q.z * Z;
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    };
    const auto direction = [&](Point3 d) {
        return d.x * X + d.y * Y + d.z * Z;
    };
    const auto component = [](Point3 q, int i) {
        return i == 0 ? q.x : (i == 1 ? q.y : q.z);
    };
    for (const ShellEdge& edge : body.edges) {
        const Edge& c = edge.curve;
        if (edge.degenerate) {
            take(c.center);
            continue;
        }
        take(c.valueAt(0.0));
        take(c.valueAt(1.0));
        if (c.kind == EdgeKind::Arc || c.kind == EdgeKind::Circle) {
            const Point3 ax = direction(c.axis_x);
            const Point3 ay = direction(c.axis_y);
            for (int i = 0; i < 3; ++i) {
                // Along output axis i the circle's coordinate varies as cos(theta) * ax +
                // sin(theta) * ay, with its extremes at phi and every half turn from it. For ax =
                // ay = 0.5 a quarter arc from 0 has 0.5 r at both ends but 0.707 r at pi / 4,
                // which the end points alone would miss.
                const double phi = std::atan2(component(ay, i), component(ax, i));
                for (int j = -5; j <= 5; ++j) {
                    const double theta = j * kPi + phi;
                    if (theta >= c.first && theta <= c.last)
                        take(c.center +
                             c.radius * (std::cos(theta) * c.axis_x + std::sin(theta) * c.axis_y));
                }
            }
        } else if (c.kind == EdgeKind::BSpline) {
            for (const auto& [t, q] : detail::samples(c, 1e-8, 0))
                take(q);
        }
    }
    // Planes, cylinders and cones reach their extremes on their edges, being straight in some
    // direction through each point. A sphere can bulge past its edges, so its six axis extremes
    // are tested against the trim.
    for (const AnalyticFace& face : body.faces) {
        if (face.kind != AnalyticFaceKind::Sphere)
            continue;
        const double hint = surfaceCentroid(face.trim).x;
        for (const Point3 a : {Point3{1, 0, 0}, Point3{0, 1, 0}, Point3{0, 0, 1}})
            for (double sigma : {-1.0, 1.0}) {
                // The dot products turn output axis a back into body coordinates, because take
                // applies the frame itself and project expects a body point.
                const Point3 L =
                    face.origin + sigma * face.radius * Point3{dot(a, X), dot(a, Y), dot(a, Z)};
                if (surfaceContains(face.trim, face.project(L, hint)))
                    take(L);
            }
    }
    return {lo, hi};
}

}  // namespace vrix::geometry
