// A closed loop of construction edges strictly inside a planar face divides it into the region
// inside the loop and the face with the loop as a new hole.
#include "geometry/ops/facedividers.h"

#include "geometry/ops/facepartition.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/meshfacedivision.h"
#include "geometry/ops/planarregion.h"
#include "geometry/ops/sketchpredicates.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace {

const char* const kSimpleLoop = "A divider requires one simple planar closed loop.";
const char* const kNotInside = "The closed loop must lie strictly inside one planar face.";

bool samePlane(const Surface& face, const Surface& loop, double tolerance)
{
    // The absolute value lets the loop face either way. For unit normals the limit allows a tilt
    // of about 1.4e-4 radians; the offset is measured at the loop's origin alone.
    const Point3 n = normal(face);
    return std::abs(dot(n, normal(loop))) >= 0.99999999 &&
           std::abs(dot(subtract(loop.origin, face.origin), n)) <= tolerance;
}

// Every curve's middle lies inside the face, and no curve meets or runs along its boundary.
bool curvesStrictlyInside(const std::vector<Edge>& curves, const Surface& face)
{
    const Point3 n = normal(face);
    const Surface plane = surfaceToPlaneCoordinates(face);
    bool contact = false;
    std::vector<double> on, other;
    for (const Edge& e : curves) {
        // The middle alone proves little, since a curve may leave the face and return. The contact
        // tests below rule that out.
        const Point3 middle = e.valueAt(0.5);
        if (!surfaceContains(plane, toPlaneCoordinates(face, middle)))
            return false;
        for (const BoundaryLoop& loop : face.loops)
            for (const BoundaryEdge& entry : loop) {
                // Must be emptied for every pair, because any entry left in it is read as a
                // contact. The second list is never read, so it may grow.
                on.clear();
                planarEdgeContacts(e, entry.curve, n, on, other);
                double t = 0.0;
                // A curve that runs along the boundary may yield no separate contact points; its
                // middle lying on the boundary curve gives it away.
                if (!on.empty() || curveParameter(entry.curve, middle, t, 1e-6))
                    contact = true;
            }
    }
    return !contact;
}

bool segmentsMeet(Point3 a, Point3 b, Point3 c, Point3 d, Point3 n)
{
    const Point3 ab = subtract(b, a), cd = subtract(d, c), w = subtract(c, a);
    // Solves a + s*ab = c + u*cd within the plane. For a = (0,0), b = (2,0), c = (1,-1), d = (1,3)
    // and n along z, m is 8, s = 4/8 = 0.5 and u = 2/8 = 0.25, so they meet at (1,0). Touching
    // ends count as meeting.
    const double m = dot(n, cross(ab, cd));
    // Parallel segments are reported as not meeting even when they overlap; polygonStrictlyInside
    // catches an overlap by its distance tests.
    if (!(std::abs(m) >= 1e-20))
        return false;
    const double s = dot(n, cross(w, cd)) / m;
    const double u = dot(n, cross(w, ab)) / m;
    return s >= 0 && s <= 1 && u >= 0 && u <= 1;
}

// Every segment of the polygon lies inside the face, at least the tolerance away from its
// boundary polylines, and crosses none of them.
bool polygonStrictlyInside(const std::vector<Point3>& polygon, const Surface& face,
                           double tolerance)
{
    const Point3 n = normal(face);
    const std::vector<std::vector<Point3>> boundary = loopPolylines(face);
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const Point3 a = polygon[k], b = polygon[(k + 1) % polygon.size()];
        if (!pointInsideSurface(a, face) || !pointInsideSurface(scale(add(a, b), 0.5), face))
            return false;
        for (const std::vector<Point3>& polyline : boundary)
            for (std::size_t i = 0; i < polyline.size(); ++i) {
                const Point3 c = polyline[i], d = polyline[(i + 1) % polyline.size()];
                // Two segments that do not cross are closest at an end of one of them. Testing
                // just a and c is enough because both outlines are closed: b and d take their turn
                // as the first point of the next segment.
                if (pointSegmentDistance(a, c, d) < tolerance ||
                    pointSegmentDistance(c, a, b) < tolerance || segmentsMeet(a, b, c, d, n))
                    return false;
            }
    }
    return true;
}

bool validLoopSurface(const Solid& solid, const Surface& loop)
{
    // A loop surface with holes of its own is refused. Both callers rely on this single loop when
    // they take loops.front().
    return isValidSolid(solid) && isValidSurface(loop) && loop.loops.size() == 1;
}

}  // namespace

BooleanResult splitFaceByLoop(const Solid& solid, const Surface& loop)
{
    try {
        if (!validLoopSurface(solid, loop))
            return failedResult(kSimpleLoop);
        const std::vector<AnalyticFace> faces = dividerFaces(solid);
        if (faces.empty())
            return splitMeshLoop(solid, loop);
        // The curves are handed on as they are, so arcs stay arcs here, whereas splitMeshLoop
        // works with the polyline of the loop.
        std::vector<Edge> curves;
        for (const BoundaryEdge& entry : loop.loops.front())
            curves.push_back(entry.curve);
        for (int i = 0; i < faceCount(solid); ++i) {
            Surface face;
            if (!faceSurface(solid, i, face) || !samePlane(face, loop, 1e-6) ||
                !curvesStrictlyInside(curves, face))
                continue;
            BooleanResult result = divideAnalyticFace(solid, faces, i, curves);
            // A failed division moves on to the next face, and its own message gives way to
            // kNotInside if no face succeeds.
            if (result.status == 0)
                return result;
        }
        return failedResult(kNotInside);
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

BooleanResult splitMeshLoop(const Solid& solid, const Surface& loop)
{
    try {
        if (!validLoopSurface(solid, loop))
            return failedResult(kSimpleLoop);
        const std::vector<Point3> polygon = loopPolylines(loop).front();
        // The same rule as in splitMeshLine, used here both for the plane offset and as the least
        // distance between the loop and the face's boundary.
        const double tolerance = std::max(1e-9 * boundsDiagonal(solid), 1e-6);
        for (int i = 0; i < faceCount(solid); ++i) {
            Surface face;
            if (!faceSurface(solid, i, face) || !samePlane(face, loop, tolerance) ||
                !polygonStrictlyInside(polygon, face, tolerance))
                continue;
            // Rebuilds the loop from the polygon's sides, the last one leading back to the first
            // point, so that the regions use exactly the outline that was tested.
            BoundaryLoop divider;
            for (std::size_t k = 0; k < polygon.size(); ++k) {
                Edge side;
                side.a = polygon[k];
                side.b = polygon[(k + 1) % polygon.size()];
                divider.push_back({side, false});
            }
            // Both regions start as copies of the face to keep its plane; their loops are then
            // replaced, with the outer boundary first in each list.
            Surface outer = face, inner = face;
            outer.loops = {face.loops.front(), divider};
            inner.loops = {divider};
            // Index 0 is the outer boundary, so holes start at 1. One point of a hole decides
            // where it belongs, since polygonStrictlyInside has already ruled out that the loop
            // crosses it. An empty hole stays with the outer region.
            for (std::size_t h = 1; h < face.loops.size(); ++h) {
                const BoundaryLoop& hole = face.loops[h];
                const bool enclosed =
                    !hole.empty() && pointInsideSurface(orientedEdgeStart(hole.front()), loop);
                (enclosed ? inner : outer).loops.push_back(hole);
            }
            // Unlike the tests above, a failure here ends the search instead of trying the next
            // face.
            if (!normalizeLoops(outer) || !normalizeLoops(inner))
                return failedResult("The closed divider does not form valid planar regions.");
            // The order matters: the first region keeps label i, and the second gets the new one.
            return divideMeshFaceByRegions(solid, i, {outer, inner});
        }
        return failedResult(kNotInside);
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

}  // namespace vrix::geometry
