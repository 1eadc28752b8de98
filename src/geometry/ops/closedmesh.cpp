#include "geometry/ops/closedmesh.h"

#include "geometry/ops/tessellation.h"
#include "geometry/ops/triangleset.h"
#include "geometry/ops/weldgrid.h"

#include <cmath>
#include <optional>

namespace vrix::geometry {

namespace {

// The body of a clean closed mesh, or nothing when the mesh is not one.
std::optional<BooleanResult> closedBody(const SolidMesh& mesh, double deflection, bool weld)
{
    if (mesh.vertices.empty() || mesh.triangles.empty() ||
        mesh.face_index.size() != mesh.triangles.size())
        return std::nullopt;
    Bounds box;
    for (const Point3& v : mesh.vertices) {
        if (!isFinite(v))
            return std::nullopt;
        expandBounds(box, v);
    }
    const Point3 centre = scale(add(box.min, box.max), 0.5);
    const double size = magnitude(subtract(box.max, box.min));
    if (!(size > 0 && std::isfinite(size)))
        return std::nullopt;

    // The weld and the dropped slivers of the general rebuild, in its normalised frame. An
    // unwelded mesh keeps its own points.
    const double inverse = 1.0 / size;
    std::vector<Point3> points;
    std::vector<std::uint64_t> welded;
    if (weld) {
        welded.resize(mesh.vertices.size());
        WeldGrid grid(points, 2e-9, mesh.vertices.size());
        for (std::size_t i = 0; i < welded.size(); ++i)
            welded[i] = grid.weld(scale(subtract(mesh.vertices[i], centre), inverse));
    }
    const std::vector<Point3>& source = weld ? points : mesh.vertices;
    const double unit = weld ? 1.0 : inverse;  // from the points to the normalised frame
    std::vector<Triangle> triangles;
    std::vector<std::int32_t> regions;
    triangles.reserve(mesh.triangles.size());
    regions.reserve(mesh.triangles.size());
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        Triangle w = mesh.triangles[t];
        if (weld)
            w = {welded.at(w[0]), welded.at(w[1]), welded.at(w[2])};
        else if (w[0] >= source.size() || w[1] >= source.size() || w[2] >= source.size())
            return std::nullopt;
        if (w[0] == w[1] || w[1] == w[2] || w[2] == w[0])
            continue;
        const Point3 p0 = scale(source[w[0]], unit);
        const Point3 n = cross(subtract(scale(source[w[1]], unit), p0),
                               subtract(scale(source[w[2]], unit), p0));
        if (!(dot(n, n) >= 1e-44))  // an area below 1e-22 in the unit frame
            continue;
        if (mesh.face_index[t] < 0 || mesh.face_index[t] > 99999)
            return std::nullopt;
        triangles.push_back(w);
        regions.push_back(mesh.face_index[t]);
    }

    // Faces and vertices numbered in order of first use, back in model coordinates; the
    // lists are renumbered where they stand.
    SolidMesh out;
    out.vertices.reserve(source.size());
    std::vector<std::int64_t> vertexNumber(source.size(), -1);
    std::vector<std::int32_t> faceNumber(100000, -1);
    std::vector<std::vector<FaceSource>> sources;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (std::uint64_t& v : triangles[t]) {
            if (vertexNumber[v] < 0) {
                vertexNumber[v] = std::int64_t(out.vertices.size());
                out.vertices.push_back(weld ? add(scale(points[v], size), centre) : source[v]);
            }
            v = std::uint64_t(vertexNumber[v]);
        }
        std::int32_t& face = faceNumber[std::size_t(regions[t])];
        if (face < 0) {
            face = std::int32_t(sources.size());
            sources.push_back({{0, regions[t]}});
        }
        regions[t] = face;
    }
    std::vector<Point3>().swap(points);
    std::vector<std::int64_t>().swap(vertexNumber);
    out.triangles = std::move(triangles);
    out.face_index = std::move(regions);
    // The body's own checks tell whether the mesh is one closed, consistently oriented body.
    std::string error;
    auto body = createMeshBody(std::move(out), deflection, error);
    if (!body)
        return std::nullopt;
    Solid solid;
    solid.kind = SolidKind::Mesh;
    solid.mesh_body = body;
    const int faces = faceCount(solid);
    if (faces <= 256) {
        std::vector<Surface> surfaces;
        for (int k = 0; k < faces; ++k) {
            Surface surface;
            if (!meshRegionSurface(*body, k, surface))
                break;
            surfaces.push_back(std::move(surface));
        }
        if (surfaces.size() == std::size_t(faces)) {
            Solid faceList;
            faceList.kind = SolidKind::FaceList;
            faceList.faces = std::move(surfaces);
            if (isValidSolid(faceList))
                solid = std::move(faceList);
        }
    }
    BooleanResult result;
    result.status = 0;
    result.solids.push_back(std::move(solid));
    result.faceSources.push_back(std::move(sources));
    return result;
}

}  // namespace

BooleanResult rebuildClosedMesh(SolidMesh mesh, double deflection, bool weld)
{
    try {
        if (auto body = closedBody(mesh, deflection, weld))
            return std::move(*body);
    } catch (...) {
        // The general rebuild reports what went wrong.
    }
    return rebuildEditedMesh(std::move(mesh), deflection);
}

SolidMesh rebuiltTriangles(const Solid& solid)
{
    // A mesh body's own triangles are the surface itself; a finer or coarser retriangulation
    // of its flat faces would only take longer to test.
    if (solid.kind == SolidKind::Mesh || solid.kind == SolidKind::FaceList)
        return tessellateSolid(solid, 128);
    return tessellateBody(solid);
}

}  // namespace vrix::geometry
