/*
 * Cuts a segment out of a sketch edge and returns both the removed and the remaining pieces.
 * trimSketchEdge turns a click into a parameter interval by collecting the intersections and
 * taking the neighbours on either side, then leaves the cutting to trimSketchSegment, which builds
 * both piece lists through appendEdgePieces. On closed curves an interval may run past 1, which
 * means through the start point and on from 0.
 */
#include "geometry/ops/sketchtrim.h"

#include "geometry/ops/failure.h"
#include "geometry/ops/sketchcurves.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace {

double distanceBetween(Point3 a, Point3 b)
{
    return magnitude(subtract(a, b));
}

// A refusal from here carries the default interval and no pieces.
TrimResult failed(std::string message)
{
    TrimResult r;
    r.message = std::move(message);
    return r;
}

}  // namespace

// Decides whether an interval may wrap past 1. A line never counts as closed, however short it is.
bool isClosedCurve(const Edge& edge)
{
    return edge.kind != EdgeKind::Line &&
           distanceBetween(edge.valueAt(0.0), edge.valueAt(1.0)) <= 1e-7;
}

void appendEdgePieces(const Edge& edge, double a, double b, std::vector<Edge>& pieces)
{
    if (b - a <= 1e-12)
        return;
    if (b > 1.0) {
        // A circle can cross its start point in one arc by letting the angle run on: a = 0.75 and
        // b = 1.25 on a circle from 0 to 2 pi give an arc from 1.5 pi to 2.5 pi.
        if (edge.kind == EdgeKind::Circle) {
            Edge arc = edge;
            arc.kind = EdgeKind::Arc;
            arc.first = edge.first + (edge.last - edge.first) * a;
            arc.last = edge.first + (edge.last - edge.first) * b;
            if (isValid(arc))
                pieces.push_back(std::move(arc));
            return;
        }
        // Other closed curves are split at the start point into two pieces. With b at most 2, both
        // calls stay within 0 to 1 and recurse no further.
        appendEdgePieces(edge, a, 1.0, pieces);
        appendEdgePieces(edge, 0.0, b - 1.0, pieces);
        return;
    }
    Edge piece = trimEdge(edge, a, b);
    if (!isValid(piece))
        return;
    const std::vector<Point3> samples = piece.sample(0.001);
    if (samples.size() < 2)
        return;
    // Length is measured along the samples, so a piece that returns to its start still counts with
    // its full length.
    double length = 0.0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        length += distanceBetween(samples[i - 1], samples[i]);
    if (length > 1e-6)
        pieces.push_back(std::move(piece));
}

// The distance is the plain dot product, so n must have unit length. The negated comparison also
// makes a NaN sample fail.
bool edgeLiesInPlane(Point3 origin, Point3 n, const Edge& edge)
{
    for (const Point3& q : edge.sample(2e-4))
        if (!(std::abs(dot(subtract(q, origin), n)) <= 1e-7))
            return false;
    return true;
}

TrimResult trimSketchSegment(const Edge& edge, double a, double b)
{
    TrimResult r;
    // Recorded before the check, so a refused interval is reported back too.
    r.first = a;
    r.last = b;
    try {
        // The start lies in [0, 1) and the interval covers at most one full turn, with 1e-12 of
        // slack for rounding. Passing 1 needs a closed curve.
        if (!isValid(edge) || !std::isfinite(a) || !std::isfinite(b) || a < 0.0 || a >= 1.0 ||
            a >= b || b > a + 1.0 + 1e-12 || (b > 1.0 && !isClosedCurve(edge))) {
            r.message = "The trim interval is invalid.";
            return r;
        }
        appendEdgePieces(edge, a, b, r.removed);
        // Removing the full turn leaves nothing to keep, so the kept list stays empty.
        if (b - a < 0.999999999999) {
            if (!isClosedCurve(edge)) {
                appendEdgePieces(edge, 0.0, a, r.kept);
                appendEdgePieces(edge, b, 1.0, r.kept);
            } else if (b >= 1.0) {
                // The rest of a closed curve is one interval. Removing 0.7 to 1.2 keeps 0.2 to
                // 0.7; removing 0.2 to 0.6 keeps 0.6 to 1.2, across the start point.
                appendEdgePieces(edge, b - 1.0, a, r.kept);
            } else {
                appendEdgePieces(edge, b, a + 1.0, r.kept);
            }
        }
        // Success depends on the removed pieces alone; an empty kept list is a valid outcome.
        r.ok = !r.removed.empty();
        if (!r.ok)
            r.message = "This segment is below the geometry tolerance.";
    } catch (...) {
        r.ok = false;
        // An exception may come halfway through, so partly filled lists are emptied.
        r.removed.clear();
        r.kept.clear();
        r.message = failureMessage(std::current_exception());
    }
    return r;
}

TrimResult trimSketchEdge(const Edge& edge, const std::vector<Edge>& others, Point3 click,
                          Point3 n)
{
    try {
        const double length = magnitude(n);
        if (!isValid(edge) || !isFinite(click) || !isFinite(n) || !std::isfinite(length) ||
            length < 1e-12)
            return failed("Select a valid edge on the sketch plane.");
        // Must come before the plane tests, which measure with a unit normal.
        n = scale(n, 1.0 / length);
        const Point3 origin = edge.valueAt(0.0);
        if (!edgeLiesInPlane(origin, n, edge))
            return failed("The edge does not lie on the sketch plane.");

        std::vector<double> cuts;
        for (const Edge& other : others) {
            if (!isValid(other) || !edgeLiesInPlane(origin, n, other))
                continue;
            // An overlap has no single crossing to cut at, so the whole trim is refused rather
            // than that one edge skipped.
            if (!edgeIntersections(edge, other, n, cuts))
                return failed(
                    "Overlapping or coincident edges do not define a unique trim segment.");
        }
        const double g = closestEdgeParameter(edge, click);

        const bool closed = isClosedCurve(edge);
        for (double& c : cuts) {
            c = std::clamp(c, 0.0, 1.0);
            // On a closed curve 1 and 0 are the same point, so cuts at the end are folded onto the
            // start before sorting.
            if (closed && c > 0.9999999999)
                c = 0.0;
        }
        std::sort(cuts.begin(), cuts.end());
        std::vector<double> kept;
        // Neighbouring cuts are merged by their distance in space, not in parameter, so the limit
        // means the same on long and short edges.
        for (const double c : cuts)
            if (kept.empty() ||
                distanceBetween(edge.valueAt(c), edge.valueAt(kept.back())) > 4e-7)
                kept.push_back(c);
        // The first and last cut of a closed curve are neighbours across the start point, which
        // the pass above doesn't compare.
        if (closed && kept.size() >= 2 &&
            distanceBetween(edge.valueAt(kept.back()), edge.valueAt(kept.front())) <= 4e-7)
            kept.pop_back();
        cuts = std::move(kept);

        const Point3 clicked = edge.valueAt(g);
        // A click on a cut could mean the segment on either side.
        for (const double c : cuts)
            if (distanceBetween(edge.valueAt(c), clicked) <= 4e-7)
                return failed("Click inside the segment, away from its intersection.");

        if (!closed) {
            cuts.push_back(0.0);
            cuts.push_back(1.0);
            std::sort(cuts.begin(), cuts.end());
            // Held just below 1 so that a click at the very end still finds 1 as its upper
            // neighbour. With cuts 0, 0.4, 1 and g = 0.6 the interval is 0.4 to 1.
            const double h = std::min(g, 0.999999999999);
            const auto upper = std::upper_bound(cuts.begin(), cuts.end(), h);
            const double hi = upper == cuts.end() ? 1.0 : *upper;
            const double lo = upper == cuts.begin() ? 0.0 : *(upper - 1);
            return trimSketchSegment(edge, lo, hi);
        }
        // One cut can't bound a segment on a closed curve, so the whole curve is removed.
        if (cuts.size() < 2)
            return trimSketchSegment(edge, 0.0, 1.0);
        const auto next = std::upper_bound(cuts.begin(), cuts.end(), g);
        // A click before the first or after the last cut lies in the segment through the start
        // point: cuts 0.2 and 0.7 with g = 0.9 give 0.7 to 1.2.
        if (next == cuts.begin() || next == cuts.end())
            return trimSketchSegment(edge, cuts.back(), cuts.front() + 1.0);
        return trimSketchSegment(edge, *(next - 1), *next);
    } catch (...) {
        return failed(failureMessage(std::current_exception()));
    }
}

}  // namespace vrix::geometry
