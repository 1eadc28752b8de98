/*
 * Replaces one planar face of a body by the two regions that divider edges cut from it. The face's
 * own boundary curves and the dividers go together into one region search, and only regions that
 * lie in the face are kept. They take the face's place in the face list, next to a parallel list
 * of sources, and the assembly step builds a new body from both. That body is handed out only if
 * its volume and area match the input's; a refusal or exception becomes a failed result.
 */
#include "geometry/ops/facepartition.h"

#include "geometry/ops/failure.h"
#include "geometry/ops/planarregion.h"
#include "geometry/ops/sketchregions.h"

#include <cmath>
#include <stdexcept>

namespace vrix::geometry {

std::vector<AnalyticFace> dividerFaces(const Solid& solid)
{
    const int count = faceCount(solid);
    if (solid.kind == SolidKind::Mesh && count > 256)
        return {};
    std::vector<AnalyticFace> faces = analyticFaces(solid, Solid{});
    // A shorter or longer list could not be indexed by the body's face numbers, so it counts as no
    // list at all.
    if (faces.size() != std::size_t(count))
        return {};
    return faces;
}

bool regionLiesInSurface(const Surface& region, const Surface& face)
{
    if (region.loops.empty())
        return false;
    const Surface regionPlane = surfaceToPlaneCoordinates(region);
    const Surface facePlane = surfaceToPlaneCoordinates(face);
    // The region's normal crossed with the direction of travel points to the left of the curve,
    // which is the region's side of its outer loop. With axes x and y the normal is z, and a
    // bottom edge running along +x gives z × x = +y, into the region.
    const Point3 n = cross(region.axis_u, region.axis_v);
    for (const BoundaryEdge& entry : region.loops.front()) {
        const Point3 middle = entry.curve.valueAt(0.5);
        Point3 tangent = edgeDerivative(entry.curve, 0.5);
        if (entry.backward)
            tangent = scale(tangent, -1.0);
        const Point3 inward = cross(n, tangent);
        // A curve whose derivative vanishes at its middle gives no direction to step in, so the
        // next curve is tried.
        if (magnitude(inward) < 1e-20)
            continue;
        // The offset is the step times the tangent's length. Smaller steps follow for regions so
        // narrow that the first probe passes right through them. The first probe found inside the
        // region decides the answer for the whole region.
        for (double step : {0.001, 1e-4, 1e-5, 1e-6}) {
            const Point3 probe = add(middle, scale(inward, step));
            if (surfaceContains(regionPlane, toPlaneCoordinates(region, probe)))
                return surfaceContains(facePlane, toPlaneCoordinates(face, probe));
        }
    }
    return false;
}

BooleanResult divideAnalyticFace(const Solid& solid, const std::vector<AnalyticFace>& faces,
                                 int face, const std::vector<Edge>& dividers)
{
    try {
        Surface S;
        if (!faceSurface(solid, face, S))
            return failedResult("A divider requires a planar face.");
        std::vector<Edge> edges;
        for (const BoundaryLoop& loop : S.loops)
            for (const BoundaryEdge& entry : loop)
                edges.push_back(entry.curve);
        edges.insert(edges.end(), dividers.begin(), dividers.end());
        std::vector<Surface> regions;
        // The search may also return regions outside the face's material, such as one filling a
        // hole, since the hole loops are among the edges. The test drops these before counting.
        for (SketchRegion& region : sketchRegions(edges))
            if (regionLiesInSurface(region.surface, S))
                regions.push_back(std::move(region.surface));
        if (regions.size() != 2)
            return failedResult("The divider must create exactly two bounded face regions.");

        const int count = faceCount(solid);
        // The loop below indexes the list by face number, so its length must agree with the body
        // first.
        if (faces.size() != std::size_t(count))
            throw std::runtime_error("A divider requires a planar face.");
        const Point3 faceNormal = normal(S);
        std::vector<AnalyticFace> divided;
        std::vector<std::vector<FaceSource>> sources;
        for (int i = 0; i < count; ++i) {
            if (i != face) {
                divided.push_back(faces[std::size_t(i)]);
                sources.push_back({{0, i}});
                continue;
            }
            for (Surface& region : regions) {
                // The region's axes may span the plane with the opposite normal. The flag then
                // turns the piece so that it faces the same way as the divided face.
                region.reversed = dot(cross(region.axis_u, region.axis_v), faceNormal) < 0;
                divided.push_back(planarAnalyticFace(region));
                sources.push_back({{0, face}});
            }
        }
        return assemblePartitionedBody(solid, std::move(divided), std::move(sources));
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

BooleanResult assemblePartitionedBody(const Solid& input, std::vector<AnalyticFace> faces,
                                      std::vector<std::vector<FaceSource>> sources)
{
    try {
        std::string message;
        std::shared_ptr<const AnalyticBody> body = createAnalyticBody(std::move(faces), message);
        if (!body)
            return failedResult(message);
        const double before = volume(input);
        // Written as a negated comparison so that a volume that is not a number is refused too.
        // For a volume of 2 the allowed difference is 2e-8.
        if (!(std::abs(body->volume - before) <= before * 1e-8))
            return failedResult("A face partition must preserve the body's volume.");
        double areaBefore = 0.0, areaAfter = 0.0;
        for (int i = 0; i < faceCount(input); ++i)
            areaBefore += faceArea(input, i);
        for (int i = 0; i < int(body->faces.size()); ++i)
            areaAfter += analyticFaceArea(*body, i);
        if (!(std::abs(areaBefore - areaAfter) <= std::max(1e-20, areaBefore) * 1e-8))
            return failedResult("A face partition must preserve the body's surface area.");
        BooleanResult result;
        result.status = 0;
        Solid solid;
        solid.kind = SolidKind::Analytic;
        solid.analytic_body = std::move(body);
        result.solids.push_back(std::move(solid));
        result.faceSources.push_back(std::move(sources));
        return result;
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

}  // namespace vrix::geometry
