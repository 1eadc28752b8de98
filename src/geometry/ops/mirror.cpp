/*
 * Mirrors geometry in a plane, treating positions and directions separately: only positions depend
 * on the plane's origin. mirrorGeometry checks the plane, finds which alternative the source holds
 * and passes it to the matching reflect method. A reflection swaps handedness, so each kind of
 * solid restores its outward orientation in its own way: swapped triangle corners, a toggled
 * reversed flag or a negated y axis. Results are built in locals and validated before they reach
 * the output.
 */
#include "geometry/ops/mirror.h"

#include "geometry/ops/failure.h"

#include <cmath>

namespace vrix::geometry {

namespace {

Point3 negated(const Point3& v)
{
    return {-v.x, -v.y, -v.z};
}

// A trim boundary lives in its face's parameter plane; mirroring the face mirrors it there.
bool mirrorTrim(Surface& trim, const MirrorPlane& parameterPlane)
{
    for (auto& loop : trim.loops) {
        for (auto& entry : loop)
            entry.curve = parameterPlane.reflectEdge(entry.curve);
    }
    // Mirroring turns a counter-clockwise loop clockwise, so the loops are normalised again; a
    // false result makes reflectSolid refuse the body.
    return normalizeLoops(trim);
}

}  // namespace

bool MirrorPlane::isValid() const
{
    if (!isFinite(origin) || !isFinite(normal))
        return false;
    // Finite components near the limit of double can still give an infinite length, so the length
    // is tested as well. The lower limit is there because reflectVector divides by it.
    const double length = magnitude(normal);
    return std::isfinite(length) && length > 1e-12;
}

Point3 MirrorPlane::reflectVector(const Point3& v) const
{
    // Takes away twice the part along the unit normal: with normal (0, 0, 2) and v (1, 2, 3), the
    // dot product with n is 3 and the result is (1, 2, -3). Nothing is checked here, so isValid
    // must hold first.
    const Point3 n = scale(normal, 1.0 / magnitude(normal));
    return subtract(v, scale(n, 2.0 * dot(v, n)));
}

Point3 MirrorPlane::reflect(const Point3& p) const
{
    // Only the offset from the plane's origin is reflected; reflectVector on a position would
    // mirror it in the parallel plane through (0, 0, 0).
    return add(origin, reflectVector(subtract(p, origin)));
}

Edge MirrorPlane::reflectEdge(const Edge& edge) const
{
    Edge out = edge;
    switch (edge.kind) {
    case EdgeKind::Line:
        out.a = reflect(edge.a);
        out.b = reflect(edge.b);
        break;
    case EdgeKind::Arc:
    case EdgeKind::Circle:
        out.center = reflect(edge.center);
        out.axis_x = reflectVector(edge.axis_x);
        out.axis_y = reflectVector(edge.axis_y);
        break;
    case EdgeKind::BSpline:
        for (Point3& pole : out.poles)
            pole = reflect(pole);
        break;
    default: break;
    }
    return out;
}

Surface MirrorPlane::reflectSurface(const Surface& surface) const
{
    Surface out = surface;
    out.origin = reflect(surface.origin);
    out.axis_u = reflectVector(surface.axis_u);
    out.axis_v = reflectVector(surface.axis_v);
    // With both axes reflected, the cross product of axis_u and axis_v points opposite to the
    // mirrored normal. Toggling the flag makes up for that and keeps the outward side outward.
    out.reversed = !surface.reversed;
    if (surface.mesh) {
        // The copied record still shares the source's mesh, so the vertices are changed in a fresh
        // copy; moving them in place would move the source too.
        auto mesh = std::make_shared<SurfaceMesh>(*surface.mesh);
        for (Point3& v : mesh->vertices)
            v = reflect(v);
        out.mesh = std::move(mesh);
    }
    for (auto& loop : out.loops) {
        for (auto& entry : loop)
            entry.curve = reflectEdge(entry.curve);
    }
    return out;
}

bool MirrorPlane::reflectSolid(const Solid& source, Solid& out, std::string& message) const
try {
    if (!isValid() || !isValidSolid(source)) {
        message = "The source body or mirror plane is invalid.";
        return false;
    }
    Solid image;
    switch (source.kind) {
    case SolidKind::Mesh: {
        const MeshBody& body = *source.mesh_body;
        SolidMesh mesh;
        mesh.vertices.reserve(body.vertices.size());
        for (const Point3& v : body.vertices)
            mesh.vertices.push_back(reflect(pointInFrame(source, v.x, v.y, v.z)));
        mesh.triangles = body.triangles;
        // A reflection turns triangles inside out; swapping two corners, (0, 1, 2) to (0, 2, 1),
        // points them outward again. The triangles keep their order, so the regions still match
        // them.
        for (Triangle& t : mesh.triangles)
            std::swap(t[1], t[2]);
        mesh.face_index = body.regions;
        std::string error;
        auto reflected = createMeshBody(std::move(mesh), body.deflection, error);
        if (!reflected) {
            message = error;
            return false;
        }
        image.kind = SolidKind::Mesh;
        image.mesh_body = std::move(reflected);
        break;
    }
    case SolidKind::Analytic: {
        std::vector<AnalyticFace> faces = analyticFaces(source, Solid{});
        // Negating the reflected y axis below keeps each frame right-handed, but one face
        // parameter then changes sign and the trims have to follow. A plane's (u, v) becomes (u,
        // -v); the other kinds go to (-u, v), as an angle about axis_z does when y is negated.
        const MirrorPlane flipV{{0, 0, 0}, {0, 1, 0}};
        const MirrorPlane flipU{{0, 0, 0}, {1, 0, 0}};
        for (AnalyticFace& face : faces) {
            face.origin = reflect(face.origin);
            face.axis_x = reflectVector(face.axis_x);
            face.axis_y = negated(reflectVector(face.axis_y));
            face.axis_z = reflectVector(face.axis_z);
            if (!mirrorTrim(face.trim, face.kind == AnalyticFaceKind::Plane ? flipV : flipU)) {
                message = "A reflected analytic face has an invalid trim boundary.";
                return false;
            }
        }
        std::string error;
        auto body = createAnalyticBody(std::move(faces), error);
        if (!body) {
            message = error;
            return false;
        }
        image.kind = SolidKind::Analytic;
        image.analytic_body = std::move(body);
        break;
    }
    case SolidKind::Box:
    case SolidKind::Block:
    case SolidKind::FaceList: {
        std::vector<Surface> faces;
        const int count = faceCount(source);
        for (int i = 0; i < count; ++i) {
            Surface face;
            if (!faceSurface(source, i, face)) {
                message = "A body face could not be reflected.";
                return false;
            }
            faces.push_back(reflectSurface(face));
        }
        const bool built = source.kind == SolidKind::FaceList ? bodyFromFaces(faces, image)
                                                              : blockFromFaces(faces, image);
        if (!built) {
            message = "The reflected faces do not form a closed outward-oriented body.";
            return false;
        }
        break;
    }
    default:
        // A point at (x, y, z) in the source's frame has its image at (x, -y, z) in this
        // right-handed frame, with sizes and radii unchanged. That holds only for shapes symmetric
        // in their own y; a kind without that symmetry needs its own case.
        image = source;
        image.origin = reflect(source.origin);
        image.axis_x = reflectVector(source.axis_x);
        image.axis_y = negated(reflectVector(source.axis_y));
        image.axis_z = reflectVector(source.axis_z);
        break;
    }
    if (!isValidSolid(image) || faceCount(image) != faceCount(source)) {
        message = "The reflected body failed validation. The original was retained.";
        return false;
    }
    out = std::move(image);
    return true;
} catch (...) {
    message = failureMessage(std::current_exception());
    return false;
}

bool mirrorGeometry(const MirrorPlane& plane, const NativeGeometry& source, NativeGeometry& out,
                    std::string& message)
try {
    message.clear();
    if (!plane.isValid()) {
        message = "Select a valid mirror plane.";
        return false;
    }
    if (const auto* point = std::get_if<Point3>(&source)) {
        const Point3 image = plane.reflect(*point);
        if (!isFinite(image))
            return false;
        out = image;
        return true;
    }
    if (const auto* edge = std::get_if<Edge>(&source)) {
        Edge image = plane.reflectEdge(*edge);
        if (!isValid(image))
            return false;
        out = std::move(image);
        return true;
    }
    if (const auto* surface = std::get_if<Surface>(&source)) {
        Surface image = plane.reflectSurface(*surface);
        if (!isValidSurface(image))
            return false;
        out = std::move(image);
        return true;
    }
    Solid image;
    if (!plane.reflectSolid(std::get<Solid>(source), image, message))
        return false;
    // Assigning last lets source and out be the same object.
    out = std::move(image);
    return true;
} catch (...) {
    message = failureMessage(std::current_exception());
    return false;
}

}  // namespace vrix::geometry
