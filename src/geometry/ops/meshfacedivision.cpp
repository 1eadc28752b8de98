/*
 * Divides one face of a body by editing its triangles and rebuilding the body. Both divide
 * functions tessellate the body, copy the triangles of the other faces with their labels, and give
 * the parts of the divided face either its old label or one from the face count up. One cuts the
 * existing triangles with planes, the other replaces them by triangulated regions. Both end in
 * rebuildDivided, which relies on that labelling to trace the new parts back. Exceptions come out
 * as failed results.
 */
#include "geometry/ops/meshfacedivision.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/planarregion.h"
#include "geometry/ops/tessellation.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace {

// Bounds the triangles written so far plus the pieces of the triangle being cut, since each
// further plane can multiply the pieces.
constexpr std::size_t kComplexityLimit = 500000;

Polygon trianglePolygon(const SolidMesh& mesh, std::size_t t)
{
    const Triangle& tri = mesh.triangles[t];
    return {mesh.vertices[tri[0]], mesh.vertices[tri[1]], mesh.vertices[tri[2]]};
}

// Rebuilds the edited mesh, checks the volume and maps the labels from the body's face count
// up back to the divided face.
BooleanResult rebuildDivided(const Solid& solid, int face, SolidMesh edited)
{
    const double deflection = solid.mesh_body ? solid.mesh_body->deflection : 0.0;
    BooleanResult rebuilt = rebuildEditedMesh(std::move(edited), deflection);
    // A failed rebuild, or one with several solids, goes back unchanged: the volume check and the
    // relabelling below apply to a single solid.
    if (rebuilt.status != 0 || rebuilt.solids.size() != 1)
        return rebuilt;
    const double before = volume(solid);
    // The margin is relative: a volume of 1000 may change by 1e-5. A NaN volume fails too.
    if (!(std::abs(volume(rebuilt.solids.front()) - before) <= before * 1e-8))
        return failedResult("A face division must preserve the body's volume.");
    const int count = faceCount(solid);
    for (auto& sources : rebuilt.faceSources.front())
        for (FaceSource& source : sources)
            if (source.face >= count)
                source.face = face;
    return rebuilt;
}

}  // namespace

double boundsDiagonal(const Solid& solid)
{
    const SolidBounds box = boundingBox(solid);
    return magnitude(subtract(box.second, box.first));
}

void appendPolygon(SolidMesh& mesh, const Polygon& polygon, int face)
{
    const std::size_t n = polygon.size();
    if (n < 3)
        return;
    // Taken before the insertion, so it is the index of the polygon's first corner. Each call adds
    // its own vertices and shares none with earlier polygons.
    const std::uint64_t base = mesh.vertices.size();
    mesh.vertices.insert(mesh.vertices.end(), polygon.begin(), polygon.end());
    const auto area = [](Point3 p, Point3 q, Point3 r) {
        return magnitude(cross(subtract(q, p), subtract(r, p)));
    };
    if (n == 3) {
        // Triangles without area are left out, together with their label: triangles and face_index
        // must stay in step.
        if (area(polygon[0], polygon[1], polygon[2]) > 0) {
            mesh.triangles.push_back({base, base + 1, base + 2});
            mesh.face_index.push_back(face);
        }
        return;
    }
    // The fan starts from the mean of the corners rather than from a corner, so points lying in a
    // row on one side of a convex polygon still get triangles with area, and no rim point is lost.
    Point3 centre;
    for (const Point3& p : polygon)
        centre = add(centre, p);
    centre = scale(centre, 1.0 / double(n));
    mesh.vertices.push_back(centre);
    for (std::size_t i = 1; i <= n; ++i) {
        if (!(area(centre, polygon[i - 1], polygon[i % n]) > 0))
            continue;
        // With base 10 and four corners the centre is vertex 14, and the triangles are (14,10,11),
        // (14,11,12), (14,12,13) and (14,13,10), in the winding of the polygon.
        mesh.triangles.push_back({base + n, base + i - 1, base + i % n});
        mesh.face_index.push_back(face);
    }
}

BooleanResult divideMeshFaceByPlanes(const Solid& solid, int face,
                                     const std::vector<OrientedPlane>& planes,
                                     const std::function<bool(Point3)>& side)
{
    try {
        const SolidMesh mesh = tessellateBody(solid);
        const double tolerance = 2e-11 * boundsDiagonal(solid);
        const int count = faceCount(solid);
        SolidMesh edited;
        double area0 = 0.0, area1 = 0.0;
        std::vector<Polygon> pieces, next;
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            if (mesh.face_index[t] != face) {
                appendPolygon(edited, trianglePolygon(mesh, t), mesh.face_index[t]);
                continue;
            }
            pieces.assign(1, trianglePolygon(mesh, t));
            // Each plane cuts all the pieces left by the planes before it, so afterwards no piece
            // straddles any of them by more than the tolerance.
            for (const OrientedPlane& plane : planes) {
                next.clear();
                for (const Polygon& piece : pieces)
                    for (Polygon& part : splitPolygonByPlane(piece, plane, tolerance))
                        next.push_back(std::move(part));
                pieces.swap(next);
                if (edited.triangles.size() + pieces.size() > kComplexityLimit)
                    return failedResult("Divider complexity limit reached.");
            }
            for (const Polygon& piece : pieces) {
                // A triangle cut by planes leaves convex pieces, so the mean of the corners lies
                // within the piece and one call of side decides for all of it.
                Point3 centre;
                for (const Point3& p : piece)
                    centre = add(centre, p);
                centre = scale(centre, 1.0 / double(piece.size()));
                const bool newPart = side(centre);
                double fan = 0.0;
                for (std::size_t j = 2; j < piece.size(); ++j)
                    fan += 0.5 * magnitude(cross(subtract(piece[j - 1], piece[0]),
                                                 subtract(piece[j], piece[0])));
                (newPart ? area1 : area0) += fan;
                appendPolygon(edited, piece, newPart ? count : face);
            }
        }
        // Both parts need a real area, or the planes merely grazed the face. For a diagonal of 100
        // the tolerance is 2e-9 and the least area 4e-16.
        if (!(std::min(area0, area1) > 100 * tolerance * tolerance))
            return failedResult("The divider does not create two face regions.");
        return rebuildDivided(solid, face, std::move(edited));
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

BooleanResult divideMeshFaceByRegions(const Solid& solid, int face,
                                      const std::vector<Surface>& regions)
{
    try {
        const SolidMesh mesh = tessellateBody(solid);
        const int count = faceCount(solid);
        SolidMesh edited;
        // The old triangles of the divided face are dropped here; the regions must cover it
        // completely, or the volume check in rebuildDivided may fail.
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
            if (mesh.face_index[t] != face)
                appendPolygon(edited, trianglePolygon(mesh, t), mesh.face_index[t]);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const SurfaceMesh T = tessellateSurface(regions[i], 2e-4);
            if (T.triangles.empty())
                return failedResult("The divided planar region could not be triangulated.");
            // The first region keeps the face's label and the rest are numbered from the face
            // count: with six faces, region 1 gets 6 and region 2 gets 7.
            const int index = i == 0 ? face : count - 1 + int(i);
            for (const Triangle& tri : T.triangles)
                appendPolygon(edited, {T.vertices[tri[0]], T.vertices[tri[1]], T.vertices[tri[2]]},
                              index);
        }
        return rebuildDivided(solid, face, std::move(edited));
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

}  // namespace vrix::geometry
