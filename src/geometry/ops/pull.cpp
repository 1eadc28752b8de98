/*
 * Turns a planar profile or a body face into a solid by moving it along its normal or a path.
 * pullSurface first tries analyticPrism, which builds exact plane and cylinder faces, and goes to
 * sweepSurface when that yields no body or a path is given. sweepSurface triangulates the profile,
 * linearPull triangulates the whole body, and both hand mesh, face number and deflection to
 * sweepProfile. Each of the three entry points turns exceptions into a failed result.
 */
#include "geometry/ops/pull.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/planarregion.h"
#include "geometry/ops/sweep.h"
#include "geometry/ops/tessellation.h"
#include "geometry/ops/triangleset.h"

#include <cmath>
#include <map>
#include <tuple>

namespace vrix::geometry {

namespace {

// The exact prism of a planar surface; absent when an edge is no line, arc or circle or the
// faces do not close a body.
std::optional<BooleanResult> analyticPrism(const Surface& s, double d)
{
    const Point3 o = scale(normal(s), d);
    const Point3 w = cross(s.axis_u, s.axis_v);
    Surface bottom = s;
    Surface top = transformSurface(s, o.x, o.y, o.z, false);
    // The caps must face away from each other. When the pull runs along w, the bottom looks
    // against w and is reversed; a pull the other way swaps both flags.
    bottom.reversed = dot(o, w) > 0;
    top.reversed = !bottom.reversed;
    std::vector<AnalyticFace> faces = {planarAnalyticFace(bottom), planarAnalyticFace(top)};
    const double height = magnitude(o);
    for (const BoundaryLoop& loop : s.loops)
        for (const BoundaryEdge& entry : loop) {
            const Edge& c = entry.curve;
            Point3 along = edgeDerivative(c, 0.5);
            if (entry.backward)
                along = scale(along, -1.0);
            // Points out of the material, given outer loops that run counter-clockwise about w and
            // holes that run clockwise. With w = +z and an edge along +x the product is along -y,
            // away from the inside on the left.
            const Point3 out = cross(along, w);
            AnalyticFace side;
            if (c.kind == EdgeKind::Line) {
                const double length = magnitude(subtract(c.b, c.a));
                side.kind = AnalyticFaceKind::Plane;
                side.origin = c.a;
                // The side has its x axis along the edge and its y axis along the pull, so its
                // trim is length by height. The frame's normal may point inward, which the
                // reversed flag corrects.
                side.axis_x = scale(subtract(c.b, c.a), 1.0 / length);
                side.axis_y = scale(o, 1.0 / height);
                side.axis_z = cross(side.axis_x, side.axis_y);
                side.trim = rectangleTrim(0.0, length, 0.0, height);
                side.reversed = dot(side.axis_z, out) < 0;
            } else if (c.kind == EdgeKind::Arc || c.kind == EdgeKind::Circle) {
                // The cylinder axis comes from the curve's own axes and may run against the pull.
                // Then h is negative, and a pull of 5 gives the trim range -5 to 0.
                const double h = dot(o, cross(c.axis_x, c.axis_y));
                side.kind = AnalyticFaceKind::Cylinder;
                side.origin = c.center;
                side.axis_x = c.axis_x;
                side.axis_y = c.axis_y;
                side.axis_z = cross(c.axis_x, c.axis_y);
                side.radius = c.radius;
                side.trim = rectangleTrim(c.first, c.last, std::min(h, 0.0), std::max(h, 0.0));
                // On the outside of a disc the radius agrees with out; around a hole the two
                // oppose and the face is reversed.
                side.reversed = dot(subtract(c.valueAt(0.5), c.center), out) < 0;
            } else {
                return std::nullopt;
            }
            faces.push_back(std::move(side));
        }
    std::string message;
    // A refusal here is not reported: the message is dropped and pullSurface takes the
    // triangulated route.
    auto body = createAnalyticBody(std::move(faces), message);
    if (!body)
        return std::nullopt;
    Solid solid;
    solid.kind = SolidKind::Analytic;
    solid.analytic_body = std::move(body);
    BooleanResult result;
    result.status = 0;
    // The lists start empty and only faces 0 and 1 get a source, which relies on the caps having
    // been put first in faces.
    result.faceSources.emplace_back(std::size_t(faceCount(solid)));
    result.faceSources[0][0] = {{0, 0}};
    result.faceSources[0][1] = {{0, 0}};
    result.solids.push_back(std::move(solid));
    return result;
}

}  // namespace

BooleanResult linearPull(const Solid& body, int faceIndex, double distance,
                         const std::optional<Edge>& path)
{
    try {
        if (!isValidSolid(body) || faceIndex < 0 || faceIndex >= faceCount(body))
            return failedResult("Select a valid face to pull.");
        Surface face;
        const bool planar = faceSurface(body, faceIndex, face);
        if (!planar && !path)
            return failedResult("Linear pull requires a planar face region.");
        const SolidMesh mesh = tessellateBody(body);
        // A mesh body carries its own deviation from the true shape, which is passed on; other
        // kinds pass 0.
        const double deflection =
            body.kind == SolidKind::Mesh && body.mesh_body ? body.mesh_body->deflection : 0.0;
        return sweepProfile(face, mesh, faceIndex, distance, path, deflection, planar);
    } catch (...) {
        BooleanResult result;
        setFailed(result, std::current_exception());
        return result;
    }
}

BooleanResult pullSurface(const Surface& profile, double distance,
                          const std::optional<Edge>& path)
{
    try {
        if (profile.construction)
            return failedResult("Construction planes are sketch references. Select a bounded "
                                "surface to pull.");
        if (!profile.mesh && isValidSurface(profile) && std::isfinite(distance)) {
            if (path)
                return sweepSurface(profile, distance, path);
            // Without a path the distance alone gives the height, and analyticPrism divides by it,
            // so a pull near zero must not get there.
            if (std::abs(distance) >= 1e-12) {
                if (auto prism = analyticPrism(profile, distance))
                    return std::move(*prism);
                return sweepSurface(profile, distance, std::nullopt);
            }
        }
        return failedResult("Select a valid planar profile and a nonzero pull distance.");
    } catch (...) {
        BooleanResult result;
        setFailed(result, std::current_exception());
        return result;
    }
}

BooleanResult sweepSurface(const Surface& profile, double distance,
                           const std::optional<Edge>& path)
{
    try {
        if (!isValidSurface(profile))
            return failedResult("Select a valid planar profile.");
        const SurfaceMesh tess = tessellateSurface(profile, 2e-4);
        SolidMesh mesh;
        // Vertices with exactly equal coordinates become one, so triangles that meet there share
        // vertex numbers. Points A, B, A give index 0, 1, 0.
        std::map<std::tuple<double, double, double>, std::uint64_t> seen;
        std::vector<std::uint64_t> index(tess.vertices.size());
        for (std::size_t i = 0; i < tess.vertices.size(); ++i) {
            const Point3& p = tess.vertices[i];
            const auto [it, added] = seen.try_emplace({p.x, p.y, p.z}, mesh.vertices.size());
            if (added)
                mesh.vertices.push_back(p);
            index[i] = it->second;
        }
        for (const Triangle& t : tess.triangles) {
            mesh.triangles.push_back({index.at(t[0]), index.at(t[1]), index.at(t[2])});
            mesh.face_index.push_back(0);
        }
        // The deflection is 2e-4 of the diagonal of a curve's sampled box, taking the largest over
        // all curves. A circle of radius 1 has a diagonal of about 2.83, giving about 5.7e-4; a
        // profile of lines keeps 0.
        double deflection = 0.0;
        for (const BoundaryLoop& loop : profile.loops)
            for (const BoundaryEdge& entry : loop) {
                if (entry.curve.kind == EdgeKind::Line)
                    continue;
                Bounds box;
                for (const Point3& p : entry.curve.sample(2e-4))
                    expandBounds(box, p);
                deflection = std::max(deflection, 2e-4 * magnitude(subtract(box.max, box.min)));
            }
        return sweepProfile(profile, mesh, 0, distance, path, deflection, true);
    } catch (...) {
        BooleanResult result;
        setFailed(result, std::current_exception());
        return result;
    }
}

}  // namespace vrix::geometry
