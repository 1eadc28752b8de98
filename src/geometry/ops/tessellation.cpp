/*
 * Chooses the triangulation of a body by its kind and turns an edited triangulation back into
 * closed bodies. Curved kinds get a segment count derived from the tolerance, while face lists and
 * mesh bodies use a fixed one. A mesh body of 1000 triangles or more is first coarsened, and that
 * path runs through the same rebuild that serves edited meshes. The rebuild shifts and scales its
 * input to a box diagonal of 1, hands the triangles to reconstructTopology and passes along the
 * centre and size that undo the scaling.
 */
#include "geometry/ops/tessellation.h"

#include "geometry/ops/failure.h"
#include "geometry/ops/topology.h"

#include "geometry/kernel/tessellation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vrix::geometry {

namespace {

constexpr const char* kTessellationLimit =
    "The requested surface tolerance exceeds the current tessellation limit. Increase the "
    "tolerance.";

double boxDiagonal(const Solid& solid)
{
    const auto box = boundingBox(solid);
    return magnitude(subtract(box.second, box.first));
}

// Flat faces of a large mesh body re-triangulated from their outlines; the plain triangulation
// whenever that does not pay off or does not reproduce the body exactly.
SolidMesh coarsenedMeshBody(const Solid& solid, SolidMesh plain)
{
    try {
        const MeshBody& body = *solid.mesh_body;
        const int faces = faceCount(solid);
        std::vector<std::vector<std::size_t>> trianglesOfFace(static_cast<std::size_t>(faces));
        for (std::size_t i = 0; i < plain.triangles.size(); ++i) {
            const std::int32_t f = plain.face_index[i];
            // A triangle with a face number out of range enters no list and so is absent from the
            // collected mesh.
            if (f >= 0 && f < faces)
                trianglesOfFace[static_cast<std::size_t>(f)].push_back(i);
        }

        SolidMesh collected;
        bool replaced = false;
        for (int k = 0; k < faces; ++k) {
            Surface surface;
            if (faceSurface(solid, k, surface)) {
                const SurfaceMesh flat = tessellateSurface(surface, 2e-4);
                // A face without triangles would leave a hole, so the whole attempt is given up.
                if (flat.triangles.empty())
                    return plain;
                // Each face's triangles count their vertices from 0; with 40 vertices already
                // collected, (0, 1, 2) becomes (40, 41, 42).
                const std::uint64_t base = collected.vertices.size();
                collected.vertices.insert(collected.vertices.end(), flat.vertices.begin(),
                                          flat.vertices.end());
                for (const auto& t : flat.triangles) {
                    collected.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
                    collected.face_index.push_back(k);
                }
                replaced = true;
                continue;
            }
            // Faces without a surface keep their old triangles. Their corners are copied unshared,
            // as the rebuild welds them by position.
            for (std::size_t i : trianglesOfFace[static_cast<std::size_t>(k)]) {
                const std::uint64_t base = collected.vertices.size();
                for (int c = 0; c < 3; ++c)
                    collected.vertices.push_back(plain.vertices[plain.triangles[i][c]]);
                collected.triangles.push_back({base, base + 1, base + 2});
                collected.face_index.push_back(k);
            }
        }
        // For 1000 plain triangles the limit is 750: 749 go on to the rebuild, 750 do not.
        if (!replaced || collected.triangles.size() >= (3 * plain.triangles.size()) / 4)
            return plain;

        const BooleanResult rebuilt = rebuildEditedMesh(std::move(collected), body.deflection);
        if (rebuilt.status != 0 || rebuilt.solids.size() != 1)
            return plain;
        const double expected = volume(solid);
        // Written as a negation so that a NaN volume, or an expected volume of zero, also falls
        // back to the plain mesh.
        if (!(std::abs(volume(rebuilt.solids[0]) - expected) < expected * 1e-9))
            return plain;
        SolidMesh coarse = tessellateSolid(rebuilt.solids[0], 128);
        const auto& sources = rebuilt.faceSources[0];
        // Face numbers of the rebuilt body are mapped back to those of the original. A face merged
        // from several originals has no single number to return to.
        for (auto& f : coarse.face_index) {
            const auto& list = sources.at(static_cast<std::size_t>(f));
            if (list.size() != 1)
                return plain;
            f = list[0].face;
        }
        return coarse;
    } catch (...) {
        return plain;
    }
}

}  // namespace

SolidMesh tessellateAtTolerance(const Solid& solid, double surfaceTolerance, double& deflection)
{
    if (solid.kind == 8 || solid.kind == 13)
        return tessellateSolid(solid, 128);
    if (solid.kind == 16) {
        if (solid.mesh_body)
            deflection = std::max(solid.mesh_body->deflection, deflection);
        SolidMesh plain = tessellateSolid(solid, 128);
        if (plain.triangles.size() < 1000)
            return plain;
        return coarsenedMeshBody(solid, std::move(plain));
    }
    // A chord over twice the angle a leaves a gap of r(1 - cos a) to its arc; the box diagonal
    // stands in for r. A tolerance of 5e-4 diagonals gives a = 0.0316 and n = 100.
    const double diagonal = boxDiagonal(solid);
    const double c = std::clamp(1.0 - surfaceTolerance / diagonal, -1.0, 1.0);
    const double angle = std::acos(c);
    // A zero angle, as from a zero tolerance, becomes a huge count that the limit below rejects.
    const double n = angle > 0 ? std::ceil(std::acos(-1.0) / angle) : 1e100;
    if (!std::isfinite(n) || n > 512)
        throw std::runtime_error(kTessellationLimit);
    deflection = std::max(surfaceTolerance, deflection);
    int segments = std::max(16, static_cast<int>(n));
    // 97 becomes 100. As 512 is itself a multiple of 4, rounding cannot pass the limit.
    if (segments % 4 != 0)
        segments += 4 - segments % 4;
    return tessellateSolid(solid, segments);
}

SolidMesh tessellateBody(const Solid& solid)
{
    if (!isValidSolid(solid))
        return {};
    const double tolerance =
        solid.kind == 16 ? solid.mesh_body->deflection : 5e-4 * boxDiagonal(solid);
    double deflection = 0;
    return tessellateAtTolerance(solid, tolerance, deflection);
}

BooleanResult rebuildEditedMesh(SolidMesh mesh, double deflection)
{
    BooleanResult result;
    try {
        if (mesh.vertices.empty() || mesh.triangles.empty() ||
            mesh.face_index.size() != mesh.triangles.size())
            throw std::runtime_error("The edited mesh is empty or has invalid regions.");
        Bounds box;
        for (const Point3& v : mesh.vertices) {
            if (!isFinite(v))
                throw std::runtime_error("An edited vertex is not finite.");
            expandBounds(box, v);
        }
        const Point3 centre = scale(add(box.min, box.max), 0.5);
        const double size = magnitude(subtract(box.max, box.min));
        // Rejects coincident vertices, whose zero size could not be inverted below.
        if (!(size > 0 && std::isfinite(size)))
            throw std::runtime_error("Invalid edited mesh scale.");
        // With the diagonal at 1, the fixed tolerances below are relative to the body: for a
        // diagonal of 500, the weld distance 2e-9 means 1e-6.
        const double inverse = 1.0 / size;
        for (Point3& v : mesh.vertices)
            v = scale(subtract(v, centre), inverse);
        const std::int32_t largest =
            *std::max_element(mesh.face_index.begin(), mesh.face_index.end());
        // The unsigned cast lets one comparison also reject a negative maximum: -1 becomes
        // 4294967295.
        if (static_cast<std::uint32_t>(largest) > 99999)
            throw std::runtime_error("Invalid edited face regions.");
        std::vector<int> everyRegion(static_cast<std::size_t>(largest) + 1);
        for (int r = 0; r <= largest; ++r)
            everyRegion[static_cast<std::size_t>(r)] = r;
        const auto set = buildTriangleSet(mesh, largest + 1, everyRegion, false, 2e-11);
        MeshFragments fragments;
        fragments.corners.reserve(3 * set->triangles.size());
        for (const TriangleRecord& t : set->triangles) {
            const Point3 corners[3] = {t.p0, t.p1, t.p2};
            fragments.add(corners, 0, t.region);
        }
        // There is only operand 0, so the same set fills both places.
        reconstructTopology(fragments, *set, *set, centre, size, deflection, result, 2e-9);
        result.status = 0;
    } catch (...) {
        setFailed(result, std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
