/*
 * Builds triangle meshes and bounding boxes for solids in world space. tessellateSolid validates
 * the solid, limits the segment count and picks a mesher by kind; each mesher tags its triangles
 * with the face number that faceCount and faceSurface use for that kind. Neighbouring faces share
 * vertices in the box, sphere, cylinder, cone and revolved meshes. boundingBox works from circles
 * or stored points where it can, and tessellates only the kinds without a direct case.
 */
#include "geometry/kernel/solid.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

using namespace detail;

namespace {

// Keeps triangles and face_index the same length, so that entry i of one describes entry i of the
// other.
void addTriangle(SolidMesh& m, std::uint64_t a, std::uint64_t b, std::uint64_t c, int face)
{
    m.triangles.push_back({a, b, c});
    m.face_index.push_back(face);
}

SolidMesh boxMesh(const Solid& s)
{
    const Point3 d = s.dimensions;
    SolidMesh m;
    const Point3 corners[8] = {{0, 0, 0},   {d.x, 0, 0},   {d.x, d.y, 0},   {0, d.y, 0},
                               {0, 0, d.z}, {d.x, 0, d.z}, {d.x, d.y, d.z}, {0, d.y, d.z}};
    for (const Point3& c : corners)
        m.vertices.push_back(pointInFrame(s, c.x, c.y, c.z));
    // Same corner and face order as boxFace. Each quad is split along its diagonal from first to
    // third corner, which keeps both triangles wound outward.
    const std::uint64_t quads[6][4] = {{0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4},
                                       {3, 7, 6, 2}, {0, 3, 2, 1}, {4, 5, 6, 7}};
    for (int f = 0; f < 6; ++f) {
        addTriangle(m, quads[f][0], quads[f][1], quads[f][2], f);
        addTriangle(m, quads[f][0], quads[f][2], quads[f][3], f);
    }
    return m;
}

SolidMesh sphereMesh(const Solid& s, int c)
{
    const double r = s.radius;
    // Half as many bands from pole to pole as segments around. With c = 16 there are 8 bands, 7
    // rings, 7 * 16 + 2 = 114 vertices and 224 triangles.
    const int m = c / 2;
    SolidMesh out;
    out.vertices.reserve(std::size_t(m - 1) * c + 2);
    out.triangles.reserve(std::size_t(m - 1) * 2 * c);
    out.face_index.reserve(out.triangles.capacity());
    out.vertices.push_back(pointInFrame(s, 0, 0, -r));
    for (int i = 1; i <= m - 1; ++i) {
        const double phi = i * kPi / m - kPi / 2;
        for (int j = 0; j < c; ++j) {
            const double theta = kTwoPi * j / c;
            out.vertices.push_back(pointInFrame(s, r * std::cos(phi) * std::cos(theta),
                                                r * std::cos(phi) * std::sin(theta),
                                                r * std::sin(phi)));
        }
    }
    const std::uint64_t north = out.vertices.size();
    out.vertices.push_back(pointInFrame(s, 0, 0, r));
    const auto ring = [c](int i) {
        // Index of the first vertex of ring i, counted from 1, because vertex 0 is the south pole.
        return std::uint64_t(1 + (i - 1) * c);
    };
    for (int j = 0; j < c; ++j) {
        const int jn = (j + 1) % c;
        // The next vertex comes before the current one, so that the fan around the south pole
        // faces down and out.
        addTriangle(out, 0, ring(1) + jn, ring(1) + j, 1);
    }
    for (int i = 1; i <= m - 2; ++i)
        for (int j = 0; j < c; ++j) {
            const int jn = (j + 1) % c;
            const std::uint64_t g = ring(i) + j;
            // Bands below the equator belong to face 1, the lower half. With 8 bands, ring 4 is
            // the equator; with an odd number, such as 9, the band that straddles it goes to face
            // 0.
            const int face = i < m / 2 ? 1 : 0;
            addTriangle(out, g, ring(i) + jn, ring(i + 1) + jn, face);
            addTriangle(out, g, ring(i + 1) + jn, g + c, face);
        }
    for (int j = 0; j < c; ++j) {
        const int jn = (j + 1) % c;
        addTriangle(out, ring(m - 1) + j, ring(m - 1) + jn, north, 0);
    }
    return out;
}

SolidMesh cylinderOrConeMesh(const Solid& s, int c)
{
    const double r = s.radius;
    const double h = s.dimensions.z;
    const double e = s.kind == SolidKind::Cylinder ? s.radius : s.top_radius;
    SolidMesh m;
    m.vertices.reserve(2 * std::size_t(c) + 2);
    m.triangles.reserve(4 * std::size_t(c));
    m.face_index.reserve(4 * std::size_t(c));
    for (int j = 0; j < c; ++j) {
        const double theta = kTwoPi * j / c;
        m.vertices.push_back(pointInFrame(s, r * std::cos(theta), r * std::sin(theta), 0));
    }
    // A pointed cone gets no upper ring; its side triangles meet in the single vertex "top"
    // instead.
    if (e > 0)
        for (int j = 0; j < c; ++j) {
            const double theta = kTwoPi * j / c;
            m.vertices.push_back(pointInFrame(s, e * std::cos(theta), e * std::sin(theta), h));
        }
    const std::uint64_t base = m.vertices.size();
    m.vertices.push_back(s.origin);
    const std::uint64_t top = m.vertices.size();
    m.vertices.push_back(pointInFrame(s, 0, 0, h));
    const std::uint64_t uc = std::uint64_t(c);
    for (std::uint64_t j = 0; j < uc; ++j) {
        const std::uint64_t jn = (j + 1) % uc;
        if (e > 0) {
            addTriangle(m, j, jn, jn + uc, 0);
            addTriangle(m, j, jn + uc, j + uc, 0);
            addTriangle(m, top, j + uc, jn + uc, 1);
            addTriangle(m, base, jn, j, 2);
        } else {
            addTriangle(m, j, jn, top, 0);
            // Without a top cap the base becomes face 1 rather than 2, as in capFace.
            addTriangle(m, base, jn, j, 1);
        }
    }
    return m;
}

// Must agree with the test that faceCount uses, or the face numbers in the mesh would drift from
// those of the solid.
bool isAxisLine(const Edge& e)
{
    return e.kind == EdgeKind::Line && std::abs(e.a.x) < 1e-12 && std::abs(e.b.x) < 1e-12;
}

SolidMesh revolvedMesh(const Solid& s, int c)
{
    // The size starts at 1, so the merging tolerance never drops below 1e-12; a profile reaching
    // to 200 gets 2e-10.
    double b = 1.0;
    for (const BoundaryLoop& loop : s.profile.loops)
        for (const BoundaryEdge& entry : loop) {
            const Point3 start = orientedEdgeStart(entry);
            const Point3 end = orientedEdgeEnd(entry);
            b = std::max({b, std::abs(start.x), std::abs(start.y), std::abs(end.y)});
        }
    const double tau = b * 1e-12;
    struct Ring {
        double x, y;
        std::vector<std::uint64_t> vertices;
    };
    std::vector<Ring> rings;
    SolidMesh m;
    // Returns the vertex indices of the ring at a profile point, making the ring on first use.
    // Finding existing rings again joins neighbouring edges and closes the loop without duplicate
    // vertices. The returned reference points into "rings" and may dangle once another ring is
    // added, so callers copy the list.
    const auto ringOf = [&](Point3 p) -> const std::vector<std::uint64_t>& {
        const double x = std::max(p.x, 0.0);
        for (const Ring& r : rings)
            if (std::abs(r.x - x) < tau && std::abs(r.y - p.y) < tau)
                return r.vertices;
        Ring r{x, p.y, {}};
        if (x < tau) {
            // A point on the axis is a single vertex, repeated c times so that it can be indexed
            // like any other ring.
            r.vertices.assign(c, m.vertices.size());
            m.vertices.push_back(pointInFrame(s, 0, 0, p.y));
        } else {
            for (int k = 0; k < c; ++k) {
                const double theta = kTwoPi * k / c;
                r.vertices.push_back(m.vertices.size());
                m.vertices.push_back(
                    pointInFrame(s, x * std::cos(theta), x * std::sin(theta), p.y));
            }
        }
        rings.push_back(std::move(r));
        return rings.back().vertices;
    };
    int face = 0;
    for (const BoundaryLoop& loop : s.profile.loops)
        for (const BoundaryEdge& entry : loop) {
            const Edge& e = entry.curve;
            if (isAxisLine(e))
                continue;
            int steps = 1;
            if (e.kind != EdgeKind::Line) {
                // An arc gets its share of a full turn: a half circle with c = 32 is cut into 16
                // steps. Short arcs still get 2, so that they do not collapse into a straight
                // line.
                steps = int(std::ceil((e.last - e.first) * c / kTwoPi));
                if (steps < 3)
                    steps = 2;
            }
            std::vector<std::uint64_t> r0 = ringOf(orientedEdgeStart(entry));
            for (int j = 1; j <= steps; ++j) {
                const double t = double(j) / steps;
                const std::vector<std::uint64_t> r1 =
                    ringOf(e.valueAt(entry.backward ? 1.0 - t : t));
                for (int k = 0; k < c; ++k) {
                    const int kn = (k + 1) % c;
                    const auto add = [&](std::uint64_t p, std::uint64_t q, std::uint64_t w) {
                        // Next to the axis, one ring repeats a single vertex, and one triangle of
                        // each quad collapses; it is dropped here.
                        if (p != q && q != w && p != w)
                            addTriangle(m, p, q, w, face);
                    };
                    add(r0[k], r0[kn], r1[kn]);
                    add(r0[k], r1[kn], r1[k]);
                }
                r0 = r1;
            }
            ++face;
        }
    return m;
}

}  // namespace

SolidMesh tessellateSolid(const Solid& solid, int segments)
{
    if (!isValidSolid(solid))
        return {};
    // The limits hold for the sphere, cylinder, cone and revolved meshers. The analytic body
    // receives the segment count as the caller gave it.
    const int c = std::clamp(segments, 16, 512);
    switch (solid.kind) {
    case SolidKind::Box: return boxMesh(solid);
    case SolidKind::Sphere: return sphereMesh(solid, c);
    case SolidKind::Cylinder:
    case SolidKind::Cone: return cylinderOrConeMesh(solid, c);
    case SolidKind::Block:
    case SolidKind::FaceList: return tessellateFaces(solid.faces);
    case SolidKind::Analytic: {
        SolidMesh m = tessellateAnalyticBody(*solid.analytic_body, segments, 0.0, false);
        for (Point3& p : m.vertices)
            p = pointInFrame(solid, p.x, p.y, p.z);
        return m;
    }
    case SolidKind::Mesh: {
        const MeshBody& body = *solid.mesh_body;
        // The region of each triangle serves directly as its face number.
        SolidMesh m{body.vertices, body.triangles, body.regions};
        for (Point3& p : m.vertices)
            p = pointInFrame(solid, p.x, p.y, p.z);
        return m;
    }
    case SolidKind::Revolved: return revolvedMesh(solid, c);
    default: return {};
    }
}

namespace {

// Starts inside out, so the first point sets both corners. If no point is taken, lo stays above
// hi, which is how an empty box shows itself.
struct BoxBuilder {
    Point3 lo{1e300, 1e300, 1e300};
    Point3 hi{-1e300, -1e300, -1e300};
    void take(Point3 p)
    {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The box of the circle of radius x about the solid's axis at height y.
    void circle(const Solid& s, double x, double y)
    {
        const Point3 C = pointInFrame(s, 0, 0, y);
        // Along a world axis a circle reaches its radius times the length of that axis's
        // components in the circle's plane. For a solid standing along world z the spread is (x,
        // x, 0).
        const Point3 spread{x * std::hypot(s.axis_x.x, s.axis_y.x),
                            x * std::hypot(s.axis_x.y, s.axis_y.y),
                            x * std::hypot(s.axis_x.z, s.axis_y.z)};
        take(C - spread);
        take(C + spread);
    }
};

double component(Point3 p, int i)
{
    return i == 0 ? p.x : (i == 1 ? p.y : p.z);
}

}  // namespace

SolidBounds boundingBox(const Solid& solid)
{
    BoxBuilder box;
    switch (solid.kind) {
    case SolidKind::Analytic:
        if (!solid.analytic_body)
            return {box.lo, box.hi};
        return analyticBodyBounds(*solid.analytic_body, solid.origin, solid.axis_x, solid.axis_y,
                                  solid.axis_z);
    case SolidKind::Revolved:
        for (const BoundaryLoop& loop : solid.profile.loops)
            for (const BoundaryEdge& entry : loop) {
                const Edge& e = entry.curve;
                for (double t : {0.0, 1.0}) {
                    const Point3 p = e.valueAt(t);
                    box.circle(solid, p.x, p.y);
                }
                // The surface swept by a line lies within the hull of its two end circles, but an
                // arc can bulge beyond its ends.
                if (e.kind != EdgeKind::Arc)
                    continue;
                for (int i = 0; i < 3; ++i) {
                    const double A = component(solid.axis_z, i);
                    const double N =
                        std::hypot(component(solid.axis_x, i), component(solid.axis_y, i));
                    for (double sign : {-1.0, 1.0}) {
                        // Along world axis i the swept arc varies as A sin(theta) plus or minus N
                        // cos(theta), for the two opposite sides of each circle. Its extremes are
                        // at this angle and half a turn away.
                        const double phi = std::atan2(A, sign * N);
                        for (int k = -1; k <= 1; ++k) {
                            const double theta = phi + k * kPi;
                            // Shifting by half turns finds each extreme as the arc's own angle
                            // range writes it; extremes outside the arc do not count.
                            if (theta >= e.first && theta <= e.last)
                                box.circle(solid, e.radius * std::cos(theta),
                                           e.center.y + e.radius * std::sin(theta));
                        }
                    }
                }
            }
        return {box.lo, box.hi};
    case SolidKind::Sphere: {
        const Point3 r{solid.radius, solid.radius, solid.radius};
        return {solid.origin - r, solid.origin + r};
    }
    case SolidKind::Cylinder:
    case SolidKind::Cone:
        box.circle(solid, solid.radius, 0.0);
        // For a pointed cone the radius is 0, and the circle shrinks to the apex.
        box.circle(solid, solid.kind == SolidKind::Cylinder ? solid.radius : solid.top_radius,
                   solid.dimensions.z);
        return {box.lo, box.hi};
    case SolidKind::Mesh:
        // The body's own points, without copying its triangles as a tessellation would.
        if (isValidSolid(solid))
            for (const Point3& p : solid.mesh_body->vertices)
                box.take(pointInFrame(solid, p.x, p.y, p.z));
        return {box.lo, box.hi};
    default:
        // For boxes, blocks and face lists the segment count has no effect. An invalid solid
        // yields no vertices and so leaves the box inside out.
        for (const Point3& p : tessellateSolid(solid, 128).vertices)
            box.take(p);
        return {box.lo, box.hi};
    }
}

}  // namespace vrix::geometry
