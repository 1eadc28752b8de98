/*
 * Extracts one face of a solid, or one standalone surface, as a triangle mesh with an optional
 * analytic description and a deflection. Both functions return false for unsuitable input and turn
 * exceptions into false through a function-level try block.
 */
#include "geometry/ops/bodyassembly.h"

#include "geometry/kernel/tessellation.h"

#include <unordered_map>

namespace vrix::geometry {

bool solidBodyFace(const Solid& solid, int face, BodyFace& out)
try {
    if (!isValidSolid(solid) || face < 0 || face >= faceCount(solid))
        return false;
    std::optional<AnalyticFace> analytic;
    if (solid.kind != SolidKind::Mesh) {
        std::vector<AnalyticFace> faces = analyticFaces(solid, Solid{});
        // The analytic list is indexed by face number, which is sound just when it has one entry
        // per face; otherwise the face goes out without an analytic description.
        if (static_cast<int>(faces.size()) == faceCount(solid))
            analytic = std::move(faces[static_cast<std::size_t>(face)]);
    }

    const SolidMesh whole = tessellateSolid(solid, 128);
    SurfaceMesh mesh;
    std::unordered_map<std::uint64_t, std::uint64_t> renumbered;
    for (std::size_t i = 0; i < whole.triangles.size(); ++i) {
        if (whole.face_index[i] != face)
            continue;
        Triangle t{};
        for (int k = 0; k < 3; ++k) {
            // Numbers the face's vertices in order of first use: triangles (7, 9, 4) and (9, 7, 2)
            // become (0, 1, 2) and (1, 0, 3).
            const auto [it, added] =
                renumbered.try_emplace(whole.triangles[i][k], mesh.vertices.size());
            if (added)
                mesh.vertices.push_back(whole.vertices[whole.triangles[i][k]]);
            t[k] = it->second;
        }
        mesh.triangles.push_back(t);
    }
    if (mesh.triangles.empty())
        return false;

    double deflection = 0;
    if (solid.kind == SolidKind::Mesh) {
        deflection = solid.mesh_body->deflection;
    } else {
        Surface surface;
        // Deflection stays 0 when the face has a surface of its own; otherwise it is estimated
        // from the box diagonal.
        if (!faceSurface(solid, face, surface)) {
            const auto box = boundingBox(solid);
            deflection = 5e-4 * magnitude(subtract(box.second, box.first));
        }
    }
    // out is written after the last check that can return false.
    out.analyticFace = std::move(analytic);
    out.mesh = std::move(mesh);
    out.deflection = deflection;
    return true;
} catch (...) {
    return false;
}

bool surfaceBodyFace(const Surface& surface, BodyFace& out)
try {
    if (surface.construction || !isValidSurface(surface))
        return false;
    if (surface.mesh) {
        out.analyticFace.reset();
        out.mesh = tessellateSurface(surface, 2e-4);
        out.deflection = surface.deflection;
        return true;
    }
    // Wraps the surface in a one-face solid because analyticFaces takes solids; a result other
    // than one face is refused.
    Solid single;
    single.kind = SolidKind::FaceList;
    single.faces = {surface};
    std::vector<AnalyticFace> faces = analyticFaces(single, Solid{});
    if (faces.size() != 1)
        return false;
    SurfaceMesh mesh = tessellateSurface(surface, 2e-4);
    if (mesh.triangles.empty())
        return false;
    out.analyticFace = std::move(faces[0]);
    out.mesh = std::move(mesh);
    out.deflection = 0;
    return true;
} catch (...) {
    return false;
}

}  // namespace vrix::geometry
