/*
 * Counts the faces of a solid and computes face centres, face normals and volumes, mostly from
 * closed formulas. For revolved solids the profile edges are the faces: faceCount counts them and
 * revolvedFaceEdge finds them, both skipping lines on the axis, so the two must apply the same
 * test. Solids made of listed faces have no formula for volume and are tessellated first. Centres
 * and normals are returned in world space.
 */
#include "geometry/kernel/solid.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/kernel/vecops.h"

#include <cmath>

namespace vrix::geometry {

using namespace detail;

namespace {

// A line on the axis sweeps no surface, so it takes no face number. The test must stay the same
// wherever faces are counted, or the numbers shift.
bool isAxisLine(const Edge& e)
{
    return e.kind == EdgeKind::Line && std::abs(e.a.x) < 1e-12 && std::abs(e.b.x) < 1e-12;
}

bool hasTopCap(const Solid& s)
{
    return s.kind == SolidKind::Cylinder || (s.kind == SolidKind::Cone && s.top_radius > 0.0);
}

// Swept area and axial first moment of the surface that a profile edge sweeps about the axis.
void sweptAreaAndMoment(const Edge& e, double& area, double& moment)
{
    if (e.kind == EdgeKind::Line) {
        const double x0 = e.a.x, y0 = e.a.y, x1 = e.b.x, y1 = e.b.y;
        const double dx = x1 - x0, dy = y1 - y0;
        const double L = magnitude(e.b - e.a);
        area = kPi * (x0 + x1) * L;
        // The bracket is the integral of x(t) * y(t) along the line for t from 0 to 1. For (2, 0)
        // to (2, 6) the area is 24 pi and the moment 72 pi, so the centroid lies at height 3.
        moment = 2 * kPi * L * (x0 * y0 + (dx * y0 + dy * x0) / 2 + dx * dy / 3);
        return;
    }
    const double R = e.radius, cy = e.center.y;
    const double s0 = std::sin(e.first), s1 = std::sin(e.last);
    // An arc is taken as centred on the axis, so x is R cos and y is cy + R sin of the angle; the
    // centre's own x is not used.
    area = 2 * kPi * R * R * (s1 - s0);
    moment = 2 * kPi * R * R * (R * (s1 * s1 - s0 * s0) / 2 + cy * (s1 - s0));
}

Point3 turnToWorld(const Solid& s, Point3 d)
{
    return d.x * s.axis_x + d.y * s.axis_y + d.z * s.axis_z;
}

}  // namespace

int faceCount(const Solid& solid)
{
    switch (solid.kind) {
    case SolidKind::Box:
    case SolidKind::Block: return 6;
    case SolidKind::Sphere: return 2;
    // A cone that ends in a point has no top cap, which leaves the side and the base.
    case SolidKind::Cone: return solid.top_radius == 0.0 ? 2 : 3;
    case SolidKind::Cylinder: return 3;
    case SolidKind::FaceList: return int(solid.faces.size());
    case SolidKind::Revolved: {
        int n = 0;
        for (const BoundaryLoop& loop : solid.profile.loops)
            for (const BoundaryEdge& entry : loop)
                n += isAxisLine(entry.curve) ? 0 : 1;
        return n;
    }
    case SolidKind::Analytic:
        return solid.analytic_body ? int(solid.analytic_body->faces.size()) : 0;
    case SolidKind::Mesh: return solid.mesh_body ? int(solid.mesh_body->region_areas.size()) : 0;
    default: return 0;
    }
}

double analyticFaceArea(const AnalyticBody& body, int n)
{
    return n >= 0 && std::size_t(n) < body.face_areas.size() ? body.face_areas[n] : 0.0;
}

// Finds the profile edge behind face n by walking the loops in the order faceCount uses. The
// output is left untouched when false is returned.
bool revolvedFaceEdge(const Solid& solid, int n, BoundaryEdge& out)
{
    if (solid.kind != SolidKind::Revolved || n < 0)
        return false;
    int index = 0;
    for (const BoundaryLoop& loop : solid.profile.loops)
        for (const BoundaryEdge& entry : loop) {
            if (isAxisLine(entry.curve))
                continue;
            if (index++ == n) {
                out = entry;
                return true;
            }
        }
    return false;
}

Point3 faceCenter(const Solid& solid, int n)
{
    const Point3 d = solid.dimensions;
    switch (solid.kind) {
    case SolidKind::Mesh: {
        if (!solid.mesh_body)
            return solid.origin;
        // Here a number out of range throws, because of at(), whereas the analytic case below
        // returns the origin.
        const Point3 c = solid.mesh_body->region_centres.at(std::size_t(n));
        return pointInFrame(solid, c.x, c.y, c.z);
    }
    case SolidKind::Analytic: {
        const auto& body = solid.analytic_body;
        if (!body || n < 0 || std::size_t(n) >= body->face_centroids.size())
            return solid.origin;
        const Point3 c = body->face_centroids[n];
        return pointInFrame(solid, c.x, c.y, c.z);
    }
    case SolidKind::Revolved: {
        BoundaryEdge entry;
        if (!revolvedFaceEdge(solid, n, entry))
            return {};
        double area, moment;
        sweptAreaAndMoment(entry.curve, area, moment);
        // By symmetry the centroid of a swept face is on the axis, at moment divided by area, so
        // it usually lies off the face itself.
        return pointInFrame(solid, 0, 0, moment / area);
    }
    case SolidKind::Block:
    case SolidKind::FaceList:
        if (n < 0 || std::size_t(n) >= solid.faces.size())
            return solid.origin;
        return surfaceCentroid(solid.faces[n]);
    case SolidKind::Box: {
        if (n < 0 || n > 5)
            return solid.origin;
        const Point3 local[6] = {{0, d.y / 2, d.z / 2}, {d.x, d.y / 2, d.z / 2},
                                 {d.x / 2, 0, d.z / 2}, {d.x / 2, d.y, d.z / 2},
                                 {d.x / 2, d.y / 2, 0}, {d.x / 2, d.y / 2, d.z}};
        return pointInFrame(solid, local[n].x, local[n].y, local[n].z);
    }
    case SolidKind::Sphere:
        // The area centroid of a half sphere's shell is half a radius from the centre.
        return pointInFrame(solid, 0, 0, n == 0 ? solid.radius / 2 : -solid.radius / 2);
    case SolidKind::Cylinder:
    case SolidKind::Cone:
        if (n == 0)
            return pointInFrame(solid, 0, 0, d.z / 2);
        if (n == 1 && hasTopCap(solid))
            return pointInFrame(solid, 0, 0, d.z);
        return solid.origin;
    default: return solid.origin;
    }
}

Point3 faceNormalAt(const Solid& solid, int n)
{
    switch (solid.kind) {
    case SolidKind::Mesh:
        if (!solid.mesh_body)
            return {};
        return turnToWorld(solid, solid.mesh_body->region_normals.at(std::size_t(n)));
    case SolidKind::Analytic: {
        const auto& body = solid.analytic_body;
        if (!body || n < 0 || std::size_t(n) >= body->faces.size())
            return {};
        const AnalyticFace& face = body->faces[n];
        // The normal is taken at the centroid of the trim, in the face's parameters, as one
        // representative point of a face that may be curved.
        const Point3 uv = surfaceCentroid(face.trim);
        const AnalyticFace::Partials p = face.partials(uv.x, uv.y);
        Point3 normal = cross(p.su, p.sv);
        // The partial derivatives can become parallel or vanish, as at a sphere's pole, and then
        // their cross product gives no direction; the normal is asked for at the point instead.
        if (magnitude(normal) < 1e-20)
            normal = face.normalAt(face.valueAt(uv.x, uv.y));
        normal = normal / magnitude(normal);
        if (face.reversed)
            normal = -normal;
        return turnToWorld(solid, normal);
    }
    case SolidKind::Revolved: {
        BoundaryEdge entry;
        if (!revolvedFaceEdge(solid, n, entry))
            return {};
        // A short step across the middle of the edge gives its direction: exact for a line and the
        // tangent at the midpoint for an arc.
        Point3 d = entry.curve.valueAt(0.51) - entry.curve.valueAt(0.49);
        if (entry.backward)
            d = -d;
        // Turns the direction a quarter turn clockwise in the profile plane, to the side away from
        // the material. An edge going straight up, (0, 1), yields axis_x, pointing away from the
        // axis.
        const Point3 normal = d.y * solid.axis_x - d.x * solid.axis_z;
        return normal / magnitude(normal);
    }
    case SolidKind::Block:
    case SolidKind::FaceList:
        if (n < 0 || std::size_t(n) >= solid.faces.size())
            return {};
        return normal(solid.faces[n]);
    case SolidKind::Box: {
        const Point3 axes[3] = {solid.axis_x, solid.axis_y, solid.axis_z};
        if (n < 0 || n > 5)
            return {};
        // Even numbers are the low sides and face the negative axis: face 2 gives -axis_y and face
        // 3 gives axis_y.
        return n % 2 == 0 ? -axes[n / 2] : axes[n / 2];
    }
    case SolidKind::Sphere: return n == 0 ? solid.axis_z : -solid.axis_z;
    case SolidKind::Cylinder:
    case SolidKind::Cone:
        // A curved side has no single normal; axis_x is the radial direction at angle zero.
        if (n == 0)
            return solid.axis_x;
        if (n == 1 && hasTopCap(solid))
            return solid.axis_z;
        return -solid.axis_z;
    default: return {};
    }
}

// Returns the volume and its first moment along the axis. Both are boundary integrals, of pi x^2
// dy and pi x^2 y dy, so a counterclockwise profile counts as positive, holes subtract themselves
// and level edges add nothing.
std::pair<double, double> revolvedVolume(const Solid& solid)
{
    double volume = 0.0, moment = 0.0;
    for (const BoundaryLoop& loop : solid.profile.loops)
        for (const BoundaryEdge& entry : loop) {
            const Edge& e = entry.curve;
            if (isAxisLine(e))
                continue;
            double v, m;
            if (e.kind == EdgeKind::Line) {
                const double x0 = e.a.x, y0 = e.a.y;
                const double dx = e.b.x - x0, dy = e.b.y - y0;
                // Integral of x^2 along the line. For (3, 0) to (3, 4) it is 9, so v is 36 pi and
                // m is 72 pi, which puts the centre of mass at height 2.
                const double q = x0 * x0 + x0 * dx + dx * dx / 3;
                v = kPi * dy * q;
                m = kPi * dy * (y0 * q + dy * (x0 * x0 / 2 + 2 * x0 * dx / 3 + dx * dx / 4));
            } else {
                const double R = e.radius, cy = e.center.y;
                const double s0 = std::sin(e.first), s1 = std::sin(e.last);
                const double c0 = std::cos(e.first), c1 = std::cos(e.last);
                // Integral of cos^3, scaled by R^3. A half circle from -pi/2 to pi/2 gives 4/3
                // R^3, and so the volume of a sphere.
                const double d = R * R * R * ((s1 - s1 * s1 * s1 / 3) - (s0 - s0 * s0 * s0 / 3));
                v = kPi * d;
                m = kPi * (R * R * R * R * (c0 * c0 * c0 * c0 - c1 * c1 * c1 * c1) / 4 + cy * d);
            }
            // The integrals follow the curve's own direction, so an edge used backward counts with
            // the opposite sign.
            volume += entry.backward ? -v : v;
            moment += entry.backward ? -m : m;
        }
    return {volume, moment};
}

// Sums signed tetrahedra from one vertex to each triangle. The mesh must be closed for the choice
// of vertex not to matter; outward winding gives a positive result. Starting from a mesh vertex
// keeps the terms small when the solid is far from the origin.
double signedVolume(const SolidMesh& mesh)
{
    if (mesh.vertices.empty())
        return 0.0;
    const Point3 w = mesh.vertices.front();
    double total = 0.0;
    for (const Triangle& t : mesh.triangles)
        total +=
            dot(mesh.vertices[t[0]] - w, cross(mesh.vertices[t[1]] - w, mesh.vertices[t[2]] - w)) /
            6;
    return total;
}

double volume(const Solid& solid)
{
    const Point3 d = solid.dimensions;
    const double r = solid.radius;
    switch (solid.kind) {
    case SolidKind::Box: return d.x * d.y * d.z;
    case SolidKind::Cylinder: return kPi * r * r * d.z;
    case SolidKind::Cone: {
        const double R = solid.top_radius;
        return kPi * d.z * (r * r + r * R + R * R) / 3;
    }
    case SolidKind::Sphere: return 4 * kPi * r * r * r / 3;
    case SolidKind::Revolved: return revolvedVolume(solid).first;
    case SolidKind::Analytic: return solid.analytic_body ? solid.analytic_body->volume : 0.0;
    case SolidKind::Mesh: return solid.mesh_body ? solid.mesh_body->volume : 0.0;
    case SolidKind::Block:
    // The sign is kept, so faces wound inward produce a negative volume.
    case SolidKind::FaceList: return signedVolume(tessellateFaces(solid.faces));
    default: return 0.0;
    }
}

}  // namespace vrix::geometry
