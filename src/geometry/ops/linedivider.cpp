// A straight construction line from one outer boundary point of a planar face to another
// divides that face in two.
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

const char* const kDistinctPoints = "A divider requires two distinct boundary points.";
const char* const kNoFace = "The line must join two outer boundary points of one planar face.";

// Every stretch of the line between two of its contacts with the face's loops runs inside it.
bool lineRunsInside(const Edge& line, const Surface& face, Point3 n)
{
    // The seeds 0 and 1 make the line's own ends bound the first and last stretch, even when no
    // boundary curve is met.
    std::vector<double> cuts{0.0, 1.0}, scratch;
    for (const BoundaryLoop& loop : face.loops)
        for (const BoundaryEdge& entry : loop)
            planarEdgeContacts(line, entry.curve, n, cuts, scratch);
    std::sort(cuts.begin(), cuts.end());
    const Surface plane = surfaceToPlaneCoordinates(face);
    for (std::size_t k = 1; k < cuts.size(); ++k) {
        // Contacts can repeat, for instance where two boundary curves share the corner the line
        // starts from. Such an empty stretch has no middle worth testing, and a point on the
        // boundary could fail the test wrongly.
        if (!(cuts[k] - cuts[k - 1] > 1e-9))
            continue;
        // The boundary is not met between neighbouring cuts, so one middle point decides for the
        // whole stretch.
        const Point3 middle = line.valueAt(0.5 * (cuts[k - 1] + cuts[k]));
        if (!surfaceContains(plane, toPlaneCoordinates(face, middle)))
            return false;
    }
    return true;
}

// The same on the face's polylines.
bool segmentRunsInside(Point3 p, Point3 q, const Surface& face, Point3 n)
{
    const Point3 d = subtract(q, p);
    std::vector<double> cuts{0.0, 1.0};
    for (const std::vector<Point3>& polyline : loopPolylines(face))
        for (std::size_t i = 0; i < polyline.size(); ++i) {
            const Point3 a = polyline[i];
            const Point3 e = subtract(polyline[(i + 1) % polyline.size()], a);
            const Point3 w = subtract(a, p);
            // Solves p + t*d = a + u*e within the plane. With n along z, p = (0,0), d = (4,0), a =
            // (1,-1) and e = (0,2), w is (1,-1) and m is 8, so t = 2/8 = 0.25 and u = 4/8 = 0.5:
            // the crossing lies at (1,0).
            const double m = dot(n, cross(d, e));
            // A nearly parallel edge has no single crossing, and m is the divisor below. The
            // negated comparison drops a NaN as well.
            if (!(std::abs(m) >= 1e-20))
                continue;
            const double t = dot(n, cross(w, e)) / m;
            const double u = dot(n, cross(w, d)) / m;
            // The ends of t are left out because 0 and 1 are already cuts. The ends of u count, so
            // a crossing through a polyline corner is not lost; it may be entered twice, and the
            // length test below passes over the empty stretch.
            if (t > 0 && t < 1 && u >= 0 && u <= 1)
                cuts.push_back(t);
        }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t k = 1; k < cuts.size(); ++k)
        if (cuts[k] - cuts[k - 1] > 1e-10 &&
            !pointInsideSurface(add(p, scale(d, 0.5 * (cuts[k - 1] + cuts[k]))), face))
            return false;
    return true;
}

bool nearPolyline(Point3 p, const std::vector<Point3>& polyline, double tolerance)
{
    // The modulo joins the last point to the first, so the polyline is treated as closed. An empty
    // one is near nothing.
    for (std::size_t i = 0; i < polyline.size(); ++i)
        if (pointSegmentDistance(p, polyline[i], polyline[(i + 1) % polyline.size()]) < tolerance)
            return true;
    return false;
}

}  // namespace

bool loopContainsPoint(const BoundaryLoop& loop, Point3 point)
{
    // curveParameter needs somewhere to write the parameter; just its yes or no is used here.
    double t = 0.0;
    return std::any_of(loop.begin(), loop.end(), [&](const BoundaryEdge& entry) {
        return curveParameter(entry.curve, point, t, 1e-6);
    });
}

BooleanResult splitFaceByLine(const Solid& solid, Point3 p, Point3 q)
{
    try {
        // Written as a negated "greater than" so that NaN coordinates are refused together with
        // points that are too close.
        if (!isValidSolid(solid) || !(magnitude(subtract(p, q)) > 1e-6))
            return failedResult(kDistinctPoints);
        // An empty list means that the body cannot take the analytic route, and the mesh version
        // takes over with its own tolerances.
        const std::vector<AnalyticFace> faces = dividerFaces(solid);
        if (faces.empty())
            return splitMeshLine(solid, p, q);
        Edge line;
        if (!lineEdge(p, q, line))
            return failedResult(kDistinctPoints);
        for (int i = 0; i < faceCount(solid); ++i) {
            Surface S;
            if (!faceSurface(solid, i, S) || S.loops.empty())
                continue;
            const Point3 n = normal(S);
            // Both points must lie in the face's plane before the boundary tests make sense; the
            // distance is measured along the normal.
            if (!(std::abs(dot(subtract(p, S.origin), n)) <= 1e-6) ||
                !(std::abs(dot(subtract(q, S.origin), n)) <= 1e-6))
                continue;
            // The first loop is taken as the outer one, so a point on the rim of a hole does not
            // qualify.
            if (!loopContainsPoint(S.loops.front(), p) || !loopContainsPoint(S.loops.front(), q))
                continue;
            if (!lineRunsInside(line, S, n))
                continue;
            BooleanResult result = divideAnalyticFace(solid, faces, i, {line});
            // A face that fails to divide does not end the search: a later face may still fit. Its
            // message is dropped, and kNoFace is reported if none succeeds.
            if (result.status == 0)
                return result;
        }
        return failedResult(kNoFace);
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

BooleanResult splitMeshLine(const Solid& solid, Point3 p, Point3 q)
{
    try {
        if (!isValidSolid(solid) || !(magnitude(subtract(p, q)) > 1e-7))
            return failedResult(kDistinctPoints);
        // The tolerance grows with the body: a diagonal of 5000 gives 5e-6, while up to a diagonal
        // of 1000 the floor of 1e-6 holds.
        const double tolerance = std::max(1e-9 * boundsDiagonal(solid), 1e-6);
        const Point3 d = subtract(q, p);
        for (int i = 0; i < faceCount(solid); ++i) {
            Surface S;
            if (!faceSurface(solid, i, S))
                continue;
            const Point3 n = normal(S);
            if (!(std::abs(dot(subtract(p, S.origin), n)) <= tolerance) ||
                !(std::abs(dot(subtract(q, S.origin), n)) <= tolerance))
                continue;
            const std::vector<std::vector<Point3>> polylines = loopPolylines(S);
            if (polylines.empty() || polylines.front().empty() ||
                !nearPolyline(p, polylines.front(), tolerance) ||
                !nearPolyline(q, polylines.front(), tolerance))
                continue;
            if (!segmentRunsInside(p, q, S, n))
                continue;
            const Point3 across = cross(n, d);
            if (!(magnitude(across) > 0))
                continue;
            // The unit vector in the face's plane, square to the line; with p it defines the
            // upright cutting plane through the line. For n = (0,0,1) and d = (2,0,0), across is
            // (0,2,0) and s is (0,1,0).
            const Point3 s = scale(across, 1.0 / magnitude(across));
            // Pieces for which this holds get the new face label in divideMeshFaceByPlanes, the
            // others keep label i. In the example above these are the pieces with y greater than
            // that of p.
            const auto side = [p, s](Point3 x) {
                return dot(subtract(x, p), s) > 0;
            };
            BooleanResult result = divideMeshFaceByPlanes(solid, i, {{s, p}}, side);
            if (result.status == 0)
                return result;
        }
        return failedResult(kNoFace);
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

}  // namespace vrix::geometry
