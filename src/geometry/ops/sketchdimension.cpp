/*
 * Changes one dimension of one sketch edge and carries the attached geometry along. The edited
 * edge is computed first; its moved ends, or its scaled outline, then decide where other points
 * go, and closed curves attached at moved points are translated until no more follow. Only after
 * that are the remaining edges and the free points rebuilt. The steps share one state object,
 * whose positions refer to the sketch before the edit and whose conflict flag is never reset. A
 * failure leaves as a message with empty lists, not as an exception.
 */
#include "geometry/ops/sketchdimension.h"

#include "geometry/ops/ellipse.h"
#include "geometry/ops/failure.h"

#include <cmath>
#include <stdexcept>

namespace vrix::geometry {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double distanceBetween(Point3 a, Point3 b)
{
    return magnitude(subtract(a, b));
}

bool isOpen(const Edge& edge)
{
    return distanceBetween(edge.valueAt(0.0), edge.valueAt(1.0)) > 1e-7;
}

bool isCompleteEllipse(const Edge& edge)
{
    Point3 c, a, b;
    return ellipseFromSpline(edge, c, a, b);
}

// The offset from the centre stretched by sA along A and by sB along B.
Point3 stretched(Point3 p, Point3 c, Point3 a, Point3 b, double sA, double sB)
{
    // Adds just the change along each axis, so a factor of 1 leaves that direction alone. With the
    // centre at the origin, A = (4, 0), sA = 1.5 and sB = 1, the point (2, 1) moves to (3, 1).
    const Point3 d = subtract(p, c);
    return add(p, add(scale(b, (sB - 1.0) * dot(d, b) / dot(b, b)),
                      scale(a, (sA - 1.0) * dot(d, a) / dot(a, a))));
}

// Takes the first candidate; a later one within 1e-7 of the current position replaces it, a
// farther one is a conflict.
void offer(std::optional<Point3>& current, Point3 candidate, bool& conflict)
{
    if (!current)
        current = candidate;
    else if (distanceBetween(*current, candidate) <= 1e-7)
        current = candidate;
    else
        conflict = true;
}

[[noreturn]] void refuse(const char* message)
{
    throw std::runtime_error(message);
}

// The new dimension on state.after (checks 4 and 5).
void applyDimension(DimensionEditState& s, double value)
{
    const Edge& u = s.before;
    Edge& v = s.after;
    switch (s.kind) {
    case SketchDimensionKind::Length: {
        const Point3 start = u.valueAt(0.0);
        const Point3 end = u.valueAt(1.0);
        const double length = distanceBetween(end, start);
        const bool editable =
            u.kind == EdgeKind::Line || (u.kind == EdgeKind::BSpline && !s.ellipse);
        if (!editable || !(length > 1e-7))
            refuse("This edge does not have an editable endpoint distance.");
        // The start stays and the end slides along the line between the two: from (0, 0) to (3, 4)
        // with value 10, the factor is 2 and the new end is (6, 8).
        const Point3 newEnd = add(start, scale(subtract(end, start), value / length));
        if (!u.withEndpoints(start, newEnd, v))
            refuse("This distance would collapse or invalidate the curve.");
        break;
    }
    case SketchDimensionKind::Diameter:
    case SketchDimensionKind::Radius:
        if (u.kind != (s.kind == SketchDimensionKind::Diameter ? EdgeKind::Circle : EdgeKind::Arc))
            refuse("This edge does not have that dimension.");
        v.radius = s.kind == SketchDimensionKind::Diameter ? value * 0.5 : value;
        break;
    default: {
        if (!s.ellipse)
            refuse("This curve is not a complete ellipse.");
        const double a = magnitude(s.majorAxis);
        const double b = magnitude(s.minorAxis);
        if (s.kind == SketchDimensionKind::MajorRadius)
            s.scaleA = value / a;
        else
            s.scaleB = value / b;
        // Keeps A the longer radius after the change. With radii 5 and 3, a new B of 6 is refused
        // because 6 exceeds 5.
        if (b * s.scaleB > a * s.scaleA + 1e-7)
            refuse("Ellipse radius A must be greater than or equal to radius B.");
        // Stretching is an affine map, so applying it to the poles applies it to the whole spline.
        for (Point3& pole : v.poles)
            pole = stretched(pole, s.center, s.majorAxis, s.minorAxis, s.scaleA, s.scaleB);
        break;
    }
    }
    // The caller's lower limit applies to the entered value, which is halved for a diameter. An
    // entry of 1.5e-6 passes there but gives a radius of 0.75e-6 and is refused here.
    if (!isValid(v) || (u.kind == EdgeKind::Circle && !(v.radius > 1e-6)))
        refuse("This size is below the geometry tolerance.");
}

// A rectangle's far side keeps its direction and follows the new length; its corner at the
// start side stays.
void addRectangleJunctions(DimensionEditState& s)
{
    // Searches for three more lines that close a rectangle on the edited one: l leaves the start
    // at a right angle, m leaves the end by the same offset q, and w joins their far ends. Without
    // the extra junctions m would keep its far end and tilt.
    const std::vector<Edge>& edges = *s.edges;
    const Point3 start = s.before.valueAt(0.0);
    const Point3 end = s.before.valueAt(1.0);
    const Point3 d = scale(subtract(end, start), 1.0 / distanceBetween(end, start));
    const Point3 moved = subtract(s.after.valueAt(1.0), end);
    const auto isLine = [&](std::size_t i) { return edges[i].kind == EdgeKind::Line; };
    const auto u = std::size_t(s.index);
    for (std::size_t l = 0; l < edges.size(); ++l) {
        if (l == u || !isLine(l))
            continue;
        const auto bl = otherLineEnd(edges[l], start);
        if (!bl)
            continue;
        const Point3 q = subtract(*bl, start);
        if (!(std::abs(dot(q, d)) <= 1e-7) || !(magnitude(q) > 1e-6))
            continue;
        for (std::size_t m = 0; m < edges.size(); ++m) {
            if (m == u || m == l || !isLine(m))
                continue;
            const auto bm = otherLineEnd(edges[m], end);
            if (!bm || !(distanceBetween(subtract(*bm, end), q) <= 1e-7))
                continue;
            for (std::size_t w = 0; w < edges.size(); ++w) {
                if (w == u || w == l || w == m || !isLine(w))
                    continue;
                const auto far = otherLineEnd(edges[w], *bl);
                if (far && distanceBetween(*far, *bm) <= 1e-7) {
                    // The first junction pins a corner to its place, so another claim that moves
                    // it raises a conflict. For a base from (0, 0) to (4, 0) stretched to 6, the
                    // corner (4, 3) goes to (6, 3).
                    s.junctions.emplace_back(*bl, *bl);
                    s.junctions.emplace_back(*bm, add(*bm, moved));
                }
            }
        }
    }
}

// Circles and ellipses attached at moved points follow by translation; a translation takes
// effect for the curves after it at once.
void translateClosedCurves(DimensionEditState& s, const std::vector<Point3>& probes)
{
    // A curve moved late may carry a point of a curve visited earlier, so the sweep repeats until
    // nothing new moves. Each repeat needs at least one new translation, and a curve is translated
    // once, so edges.size() passes are enough.
    const std::vector<Edge>& edges = *s.edges;
    for (std::size_t pass = 0; pass < edges.size(); ++pass) {
        bool translated = false;
        for (std::size_t m = 0; m < edges.size(); ++m) {
            const Edge& curve = edges[m];
            if (m == std::size_t(s.index) || s.translations[m] ||
                !(curve.kind == EdgeKind::Circle || isCompleteEllipse(curve)))
                continue;
            std::optional<Point3> displacement;
            // Several attachments must ask for the same shift within 1e-7, otherwise the conflict
            // flag is set. Attachments that do not move have no say.
            for (const Point3& r : probes) {
                if (!pointOnRoundCurve(curve, r))
                    continue;
                if (const auto moved = movedPosition(s, r))
                    offer(displacement, subtract(*moved, r), s.conflict);
            }
            if (displacement) {
                s.translations[m] = displacement;
                translated = true;
            }
        }
        if (!translated)
            break;
    }
}

}  // namespace

// Reads the a and b fields, so the caller must have checked that the edge is a line.
std::optional<Point3> otherLineEnd(const Edge& line, Point3 point)
{
    if (distanceBetween(line.a, point) <= 1e-7)
        return line.b;
    if (distanceBetween(line.b, point) <= 1e-7)
        return line.a;
    return std::nullopt;
}

bool pointOnRoundCurve(const Edge& edge, Point3 p)
{
    Point3 c, a, b;
    if (ellipseFromSpline(edge, c, a, b)) {
        const Point3 d = subtract(p, c);
        // Dividing by the squared axis lengths turns the ellipse into a unit circle, where atan2
        // gives its parameter. With A = (4, 0) and B = (0, 2), the point (0, 2) gives a quarter
        // turn.
        const double theta = std::atan2(dot(d, b) / dot(b, b), dot(d, a) / dot(a, a));
        const Point3 on = add(c, add(scale(a, std::cos(theta)), scale(b, std::sin(theta))));
        return distanceBetween(p, on) <= 1e-7;
    }
    if (edge.kind != EdgeKind::Circle && edge.kind != EdgeKind::Arc)
        return false;
    const Point3 d = subtract(p, edge.center);
    const double theta = std::atan2(dot(d, edge.axis_y), dot(d, edge.axis_x));
    // The slack is 1e-7 of length expressed as an angle. Without it, a point a hair before the
    // arc's start would be lifted by a whole turn and fall beyond its end.
    const double slack = 1e-7 / edge.radius;
    const double turned = theta + kTwoPi * std::ceil((edge.first - theta - slack) / kTwoPi);
    if (edge.kind == EdgeKind::Arc && turned > edge.last + slack)
        return false;
    const Point3 on = add(edge.center, scale(add(scale(edge.axis_x, std::cos(turned)),
                                                 scale(edge.axis_y, std::sin(turned))),
                                             edge.radius));
    return distanceBetween(p, on) <= 1e-7;
}

// Gathers the claims on a point given by its position before the edit: junctions, the resized
// round curve and the translated curves. No claim gives nullopt, which callers read as staying
// put. Claims that disagree set s.conflict, so calling this has an effect even when the result is
// dropped.
std::optional<Point3> movedPosition(DimensionEditState& s, Point3 p)
{
    std::optional<Point3> position;
    for (const auto& [from, to] : s.junctions)
        if (distanceBetween(p, from) <= 1e-7)
            offer(position, to, s.conflict);
    // A length edit makes its claims through the junctions at the two ends, so the outline test is
    // for the other kinds.
    if (s.kind != SketchDimensionKind::Length && pointOnRoundCurve(s.before, p)) {
        if (s.ellipse)
            offer(position,
                  stretched(p, s.center, s.majorAxis, s.minorAxis, s.scaleA, s.scaleB),
                  s.conflict);
        else
            offer(position,
                  add(s.before.center, scale(subtract(p, s.before.center),
                                             s.after.radius / s.before.radius)),
                  s.conflict);
    }
    const std::vector<Edge>& edges = *s.edges;
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (s.translations[i] && pointOnRoundCurve(edges[i], p))
            offer(position, add(p, *s.translations[i]), s.conflict);
    return position;
}

DimensionEditResult editSketchDimension(const std::vector<Edge>& edges, int index, int kind,
                                        double value, const std::vector<Point3>& points)
{
    DimensionEditResult result;
    try {
        if (index < 0 || std::size_t(index) >= edges.size() || !std::isfinite(value) ||
            value <= 1e-6)
            refuse("Enter a finite dimension greater than the geometry tolerance.");
        for (const Edge& e : edges)
            if (!isValid(e))
                refuse("The connected sketch contains invalid geometry.");
        for (const Point3& p : points)
            if (!isFinite(p))
                refuse("The connected sketch contains an invalid point.");

        DimensionEditState s;
        s.edges = &edges;
        s.index = index;
        // A number outside 0 to 3 is treated as the minor radius.
        s.kind = kind >= 0 && kind <= 3 ? kind : SketchDimensionKind::MinorRadius;
        s.before = edges[std::size_t(index)];
        s.after = s.before;
        // Must come before applyDimension, which reads the ellipse flag, centre and axes.
        s.ellipse = ellipseFromSpline(s.before, s.center, s.majorAxis, s.minorAxis);
        s.translations.resize(edges.size());
        applyDimension(s, value);

        if (s.kind == SketchDimensionKind::Length) {
            s.junctions.emplace_back(s.before.valueAt(0.0), s.after.valueAt(0.0));
            s.junctions.emplace_back(s.before.valueAt(1.0), s.after.valueAt(1.0));
            if (s.before.kind == EdgeKind::Line)
                addRectangleJunctions(s);
        }

        // The junctions have to be in place by now, since translating the closed curves starts
        // from what they move.
        std::vector<Point3> probes(points);
        for (const Edge& e : edges)
            if (isOpen(e)) {
                probes.push_back(e.valueAt(0.0));
                probes.push_back(e.valueAt(1.0));
            }
        translateClosedCurves(s, probes);
        // Run for the conflict flag alone: translations found late can clash with positions that
        // were accepted earlier.
        for (const Point3& r : probes)
            movedPosition(s, r);
        if (s.conflict)
            refuse("The connected closed curves cannot keep all their attachments for this "
                   "size.");

        result.edges.reserve(edges.size());
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const Edge& e = edges[k];
            if (k == std::size_t(index)) {
                result.edges.push_back(s.after);
                continue;
            }
            Edge moved = e;
            if (const auto& t = s.translations[k]) {
                moved = transformEdge(e, t->x, t->y, t->z, false);
            } else if (isOpen(e)) {
                const Point3 start = e.valueAt(0.0);
                const Point3 end = e.valueAt(1.0);
                const Point3 newStart = movedPosition(s, start).value_or(start);
                const Point3 newEnd = movedPosition(s, end).value_or(end);
                // An exact comparison, so an edge whose ends did not move is copied unchanged and
                // not recomputed.
                const bool same = newStart.x == start.x && newStart.y == start.y &&
                                  newStart.z == start.z && newEnd.x == end.x &&
                                  newEnd.y == end.y && newEnd.z == end.z;
                if (!same && !e.withEndpoints(newStart, newEnd, moved))
                    refuse("This dimension would collapse or invalidate a connected edge.");
            }
            if (!isValid(moved))
                refuse("A connected edge would become invalid.");
            result.edges.push_back(std::move(moved));
        }
        result.points.reserve(points.size());
        for (const Point3& p : points)
            result.points.push_back(movedPosition(s, p).value_or(p));
        // The calls since the last check may have set the flag, so it is read once more before the
        // result is accepted.
        if (s.conflict)
            refuse("Connected sketch junctions would move to conflicting positions.");
    } catch (...) {
        // Drops edges and points already collected, so a partly edited sketch never goes out with
        // the message.
        result.edges.clear();
        result.points.clear();
        result.message = failureMessage(std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
