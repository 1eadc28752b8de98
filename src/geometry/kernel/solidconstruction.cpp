/*
 * Builds solids from points or faces, compares them and moves them. The builders assemble a local
 * Solid, have isValidSolid judge it and only then move it to the output, so a refusal leaves the
 * caller's object untouched. Comparison is exact, without tolerance. Transforms change the
 * placement and the world-coordinate faces, while everything stored in local coordinates follows
 * from the placement.
 */
#include "geometry/kernel/solid.h"

#include "geometry/kernel/rotation.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/kernel/vecops.h"

#include <cmath>

namespace vrix::geometry {

using namespace detail;

bool boxFromCorners(Point3 p, Point3 q, Solid& out)
{
    if (!isFinite(p) || !isFinite(q))
        return false;
    Solid s;
    s.kind = SolidKind::Box;
    // The corners may come in any order: (3, 0, 1) and (1, 2, 0) give origin (1, 0, 0) and
    // dimensions (2, 2, 1).
    s.origin = {std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)};
    s.dimensions = {std::abs(p.x - q.x), std::abs(p.y - q.y), std::abs(p.z - q.z)};
    if (!isValidSolid(s))
        return false;
    out = std::move(s);
    return true;
}

bool cylinderFromPoints(Point3 base, Point3 radiusPoint, Point3 axisPoint, Solid& out)
{
    Solid s;
    s.kind = SolidKind::Cylinder;
    if (!frameFromPoints(s, base, radiusPoint, axisPoint, 1e-6))
        return false;
    // Height times radius has its own lower limit: radius 5e-4 with height 1e-3 gives 5e-7 and is
    // refused, though each length alone passes the 1e-6 limit.
    if (s.dimensions.z * s.radius < 1e-6 || !isValidSolid(s))
        return false;
    out = std::move(s);
    return true;
}

bool sphereFromPoints(Point3 centre, Point3 radiusPoint, Solid& out)
{
    if (!isFinite(centre) || !isFinite(radiusPoint))
        return false;
    Solid s;
    s.kind = SolidKind::Sphere;
    s.origin = centre;
    s.radius = distance(radiusPoint, centre);
    if (!isValidSolid(s))
        return false;
    out = std::move(s);
    return true;
}

// Accepts six faces in any mix of orientations and settles their reversed flags itself, in two
// steps: first relative to each other, then as a whole.
bool blockFromFaces(const std::vector<Surface>& faces, Solid& out)
{
    if (faces.size() != 6)
        return false;
    for (const Surface& f : faces)
        if (f.mesh || !isValidSurface(f))
            return false;
    const SolidMesh mesh = tessellateFaces(faces);
    std::vector<int> flips;
    // flips tells which faces must turn so that neighbours agree; the shell may still face inwards
    // as a whole.
    if (mesh.vertices.empty() || !orientShellFaces(mesh, 6, flips))
        return false;
    Solid s;
    s.kind = SolidKind::Block;
    s.faces = faces;
    for (int i = 0; i < 6; ++i)
        if (flips[i] == 1)
            s.faces[i].reversed = !s.faces[i].reversed;
    // A negative volume shows a consistent shell turned inside out, so all six faces are reversed
    // together. The mesh is built again because the flags have changed since the first one.
    if (signedVolume(tessellateFaces(s.faces)) < 0.0)
        for (Surface& f : s.faces)
            f.reversed = !f.reversed;
    if (!isValidSolid(s))
        return false;
    out = std::move(s);
    return true;
}

// Unlike blockFromFaces, this keeps the orientations as given, so callers must supply faces that
// already pass isValidSolid.
bool bodyFromFaces(const std::vector<Surface>& faces, Solid& out)
{
    for (const Surface& f : faces)
        if (f.construction)
            return false;
    Solid s;
    s.kind = SolidKind::FaceList;
    s.faces = faces;
    if (!isValidSolid(s))
        return false;
    out = std::move(s);
    return true;
}

// Distances are compared with zero, so 0.0 equals -0.0 and a NaN coordinate equals nothing.
bool sameSolid(const Solid& a, const Solid& b)
{
    const auto samePoint = [](Point3 p, Point3 q) {
        return distance(p, q) == 0.0;
    };
    if (a.kind == SolidKind::Mesh) {
        if (!a.mesh_body || !b.mesh_body)
            return false;
        // Two solids that share one body need no comparison of its contents. The kinds are
        // compared further down, so a body of b is examined here before b is known to be a mesh.
        if (a.mesh_body != b.mesh_body) {
            const MeshBody& x = *a.mesh_body;
            const MeshBody& y = *b.mesh_body;
            if (!(x.deflection == y.deflection) || x.triangles != y.triangles ||
                x.regions != y.regions || x.vertices.size() != y.vertices.size())
                return false;
            for (std::size_t i = 0; i < x.vertices.size(); ++i)
                if (!samePoint(x.vertices[i], y.vertices[i]))
                    return false;
        }
    }
    if (a.kind == SolidKind::Analytic) {
        if (!a.analytic_body || !b.analytic_body)
            return false;
        if (a.analytic_body != b.analytic_body) {
            const auto& x = a.analytic_body->faces;
            const auto& y = b.analytic_body->faces;
            if (x.size() != y.size())
                return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (x[i].kind != y[i].kind || !samePoint(x[i].origin, y[i].origin) ||
                    !samePoint(x[i].axis_x, y[i].axis_x) || !samePoint(x[i].axis_y, y[i].axis_y) ||
                    !samePoint(x[i].axis_z, y[i].axis_z) || !(x[i].radius == y[i].radius) ||
                    !(x[i].slope == y[i].slope) || x[i].reversed != y[i].reversed ||
                    !sameSurface(x[i].trim, y[i].trim))
                    return false;
        }
    }
    // The profile counts only for revolved solids; for other kinds a difference in it is ignored.
    if (a.kind == SolidKind::Revolved && !sameSurface(a.profile, b.profile))
        return false;
    if (a.kind != b.kind || !samePoint(a.origin, b.origin) || !samePoint(a.axis_x, b.axis_x) ||
        !samePoint(a.axis_y, b.axis_y) || !samePoint(a.axis_z, b.axis_z) ||
        !samePoint(a.dimensions, b.dimensions) || !(a.radius == b.radius) ||
        !(a.top_radius == b.top_radius) || a.faces.size() != b.faces.size())
        return false;
    for (std::size_t i = 0; i < a.faces.size(); ++i)
        if (!sameSurface(a.faces[i], b.faces[i]))
            return false;
    return true;
}

// x, y and z are angles in radians about the world axes through the origin when rotate is true,
// and offsets otherwise.
Solid transformSolid(const Solid& solid, double x, double y, double z, bool rotate)
{
    // The copy shares the analytic and mesh bodies with the source; their coordinates are local,
    // so the new frame moves them without touching them.
    Solid out = solid;
    if (rotate) {
        const XyzRotation r(x, y, z);
        out.origin = r.apply(solid.origin);
        out.axis_x = r.apply(solid.axis_x);
        out.axis_y = r.apply(solid.axis_y);
        out.axis_z = r.apply(solid.axis_z);
    } else {
        out.origin = solid.origin + Point3{x, y, z};
    }
    // Faces are held in world coordinates and do not follow the frame, so each one has to be
    // transformed as well.
    for (Surface& f : out.faces)
        f = transformSurface(f, x, y, z, rotate);
    return out;
}

}  // namespace vrix::geometry
