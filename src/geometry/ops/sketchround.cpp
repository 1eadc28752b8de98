/*
 * Rounds a corner in one pass from checks to construction. The shared ends are found first, then
 * the corner, the unit directions leaving it and the largest radius, and last the tangent points
 * and the arc. Results are written into the returned struct as soon as they are known, so the
 * order of the checks decides what a refusal still reports.
 */
#include "geometry/ops/sketchround.h"

#include "geometry/ops/failure.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace {

// The end away from the corner; together with the corner it gives the direction in which the edge
// leaves it.
Point3 otherEnd(const Edge& line, bool sharedIsStart)
{
    return sharedIsStart ? line.b : line.a;
}

Edge withSharedEnd(const Edge& line, bool sharedIsStart, Point3 end)
{
    Edge out = line;
    (sharedIsStart ? out.a : out.b) = end;
    return out;
}

}  // namespace

SketchRoundResult roundSketchCorner(const Edge& first, const Edge& second, double radius)
{
    SketchRoundResult r;
    try {
        if (first.kind != EdgeKind::Line || second.kind != EdgeKind::Line || !isValid(first) ||
            !isValid(second)) {
            r.message = "Round currently supports two connected straight edges.";
            return r;
        }
        int pairs = 0;
        bool firstAtStart = false;
        bool secondAtStart = false;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const Point3 p = i == 0 ? first.a : first.b;
                const Point3 q = j == 0 ? second.a : second.b;
                // Compares the four pairings of ends. One match is the corner; a second means the
                // edges join at both ends or are the same, which leaves no single corner to round.
                if (!(magnitude(subtract(p, q)) <= 1e-7))
                    continue;
                if (++pairs == 2) {
                    r.message = "Select two different edges sharing one endpoint.";
                    return r;
                }
                firstAtStart = i == 0;
                secondAtStart = j == 0;
            }
        if (pairs == 0) {
            r.message = "The edges must share an endpoint.";
            return r;
        }
        // The ends may differ by up to 1e-7, so the midpoint stands for both.
        r.corner = scale(add(firstAtStart ? first.a : first.b, secondAtStart ? second.a : second.b),
                         0.5);
        const Point3 d1 = subtract(otherEnd(first, firstAtStart), r.corner);
        const Point3 d2 = subtract(otherEnd(second, secondAtStart), r.corner);
        const double l1 = magnitude(d1);
        const double l2 = magnitude(d2);
        if (!(l1 > 1e-6) || !(l2 > 1e-6)) {
            r.message = "The edges are too short to round.";
            return r;
        }
        const Point3 u1 = scale(d1, 1.0 / l1);
        const Point3 u2 = scale(d2, 1.0 / l2);
        // Cosine of the angle between the edges at the corner. The clamp absorbs rounding that
        // would make the square roots below take a negative number.
        const double c = std::clamp(dot(u1, u2), -1.0, 1.0);
        const Point3 normal = cross(u1, u2);
        const double sine = magnitude(normal);
        // Rejects angles near 0 and 180 degrees, where dividing by the sine or by 1 + c would
        // break down.
        if (sine < 1e-8 || std::abs(c) >= 0.99999999999999) {
            r.message = "Collinear edges cannot form a rounded corner.";
            return r;
        }
        // Tangent of half the corner angle. The tangent points lie radius / tanHalf from the
        // corner, so the shorter edge limits the radius, less 1e-6 so that a rest of it remains.
        // At a right angle tanHalf is 1, and edges of length 10 and 4 allow a radius just below 4.
        const double tanHalf = std::sqrt((1.0 - c) / (1.0 + c));
        r.maxRadius = (std::min(l1, l2) - 1e-6) * tanHalf;
        if (!std::isfinite(radius) || !(radius > 1e-7)) {
            r.message = "Enter a positive radius above the geometry tolerance.";
            return r;
        }
        if (!(radius < r.maxRadius)) {
            r.message = "The radius is too large for these edges. Enter a smaller radius.";
            return r;
        }
        const double t = radius / tanHalf;
        const Point3 t1 = add(r.corner, scale(u1, t));
        const Point3 t2 = add(r.corner, scale(u2, t));
        const Point3 bisector = add(u1, u2);
        const double sinHalf = std::sqrt((1.0 - c) / 2.0);
        // The centre lies on the bisector at radius / sinHalf from the corner: about 1.414 for a
        // right angle and radius 1.
        const Point3 centre =
            add(r.corner, scale(bisector, radius / (magnitude(bisector) * sinHalf)));
        r.first = withSharedEnd(first, firstAtStart, t1);
        r.second = withSharedEnd(second, secondAtStart, t2);

        const Point3 n = scale(normal, 1.0 / sine);
        Edge arc;
        arc.kind = EdgeKind::Arc;
        arc.center = centre;
        arc.radius = radius;
        // axis_x points from the centre to the first tangent point and axis_y from there towards
        // the corner. For edges along x and y these are (0, -1, 0) and (-1, 0, 0), so the arc
        // leaves the first edge without a kink.
        arc.axis_x = cross(u1, n);
        arc.axis_y = cross(scale(n, -1.0), arc.axis_x);
        arc.first = 0.0;
        // The arc turns by 180 degrees less the corner angle: a 60 degree corner gives an arc of
        // 120 degrees.
        arc.last = std::atan2(sine, -c);
        r.arc = arc;
        if (isValid(r.first) && isValid(r.second) && isValid(r.arc)) {
            r.ok = true;
        } else {
            r.message = "The rounded corner could not be constructed.";
        }
    } catch (...) {
        r.ok = false;
        r.message = failureMessage(std::current_exception());
    }
    return r;
}

}  // namespace vrix::geometry
