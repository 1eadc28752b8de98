/*
 * Builds curves and flat surfaces from a few points, directions or axis intercepts, and finds the
 * centroid of a solid. Each builder checks its input, fills a local edge or surface and assigns
 * the output only on success, so a failed call leaves out as it was. Most limits are absolute
 * lengths such as 1e-6, and tests written as !(x > limit) also refuse NaN, which a plain x <=
 * limit would let through. planeFromIntercepts ends in rectangleEdges; otherwise the builders work
 * independently, and nothing is kept between calls.
 */
#include "geometry/model/shapebuilders.h"

#include "geometry/kernel/tessellation.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace {

constexpr double twoPi = 6.283185307179586;

// Refuses a vector too short to have a reliable direction and leaves out untouched then.
bool unitDirection(Point3 d, Point3& out)
{
    const double length = magnitude(d);
    if (!std::isfinite(length) || length <= 1e-12)
        return false;
    out = scale(d, 1.0 / length);
    return true;
}

bool allFinite(std::initializer_list<Point3> points)
{
    return std::all_of(points.begin(), points.end(), [](Point3 p) { return isFinite(p); });
}

// Splits the body into tetrahedra from one fixed vertex to each surface triangle and averages
// their centres, weighted by signed volume. Parts outside the body cancel out because they are
// counted with opposite signs. The result is in the coordinates of the faces, so it needs no
// pointInFrame.
Point3 faceListCentroid(const Solid& solid)
{
    const SolidMesh mesh = tessellateFaces(solid.faces);
    if (mesh.vertices.empty())
        return Point3{0, 0, 0};
    const Point3 v0 = mesh.vertices.front();
    Point3 sum{0, 0, 0};
    double total = 0.0;
    for (const Triangle& t : mesh.triangles) {
        const Point3 a = mesh.vertices[t[0]];
        const Point3 b = mesh.vertices[t[1]];
        const Point3 c = mesh.vertices[t[2]];
        // For v0 at the origin and a, b, c at distance 1 on the x, y and z axes the volume is 1/6
        // and the centre is (0.25, 0.25, 0.25). Triangles that touch v0 add zero.
        const double volume = dot(subtract(a, v0), cross(subtract(b, v0), subtract(c, v0))) / 6.0;
        const Point3 centre = scale(add(add(add(v0, a), b), c), 0.25);
        sum = add(sum, scale(centre, volume));
        total += volume;
    }
    // An open or inward-facing face list can give no positive volume. The first vertex is returned
    // then instead of dividing by zero.
    if (!(total > 0.0))
        return v0;
    return scale(sum, 1.0 / total);
}

}  // namespace

bool circleEdge(Point3 centre, Point3 point, Point3 normal, Edge& out)
{
    Point3 n;
    if (!allFinite({centre, point, normal}) || !unitDirection(normal, n))
        return false;
    const Point3 d = subtract(point, centre);
    // Removes the part of d along the normal, so the point need not lie in the circle's plane.
    // With the centre at the origin, the normal along z and the point (3, 0, 4), r is (3, 0, 0)
    // and the radius 3, not 5.
    const Point3 r = subtract(d, scale(n, dot(d, n)));
    const double radius = magnitude(r);
    if (!std::isfinite(radius) || radius <= 1e-6)
        return false;
    Edge edge;
    edge.kind = 4;
    edge.center = centre;
    edge.radius = radius;
    edge.axis_x = scale(r, 1.0 / radius);
    // Turning from axis_x to axis_y is counterclockwise about the normal. Parameter 0 therefore
    // lies at the projected point and the circle runs on from there.
    edge.axis_y = cross(n, edge.axis_x);
    edge.first = 0.0;
    edge.last = twoPi;
    if (!isValid(edge))
        return false;
    out = edge;
    return true;
}

// The arc runs from p1 to p2 around the centre. The plane comes from the three points alone, so
// they must not lie on one line: a half circle is refused, because its plane is not defined.
bool circularArc(Point3 centre, Point3 p1, Point3 p2, bool fullCircle, Edge& out)
{
    if (!allFinite({centre, p1, p2}))
        return false;
    const Point3 u = subtract(p1, centre);
    const Point3 v = subtract(p2, centre);
    const double lu = magnitude(u);
    const double lv = magnitude(v);
    if (!(lu > 1e-6) || !(lv > 1e-6))
        return false;
    const Point3 n = cross(u, v);
    const double ln = magnitude(n);
    // The cross product's length is lu * lv times the sine of the angle, so for larger radii this
    // is a limit on the sine. The 1.0 makes it an absolute limit when lu * lv is below 1.
    if (!(ln >= 1e-6 * std::max(lu * lv, 1.0)))
        return false;
    // The two radii may differ by one part in a million, or by 1e-6 for lengths below 1. The
    // radius is taken from p1, so p2 may be off the arc by that much.
    if (!(std::abs(lu - lv) <= 1e-6 * std::max({1.0, lu, lv})))
        return false;
    Edge edge;
    edge.kind = fullCircle ? 4 : 3;
    edge.center = centre;
    edge.radius = lu;
    edge.axis_x = scale(u, 1.0 / lu);
    // The normal is u x v, so axis_y points to the side of p2 and the arc takes the shorter way.
    // For p1 = (1, 0, 0) and p2 = (0, 1, 0) around the origin the angle is a quarter turn.
    edge.axis_y = cross(scale(n, 1.0 / ln), edge.axis_x);
    edge.first = 0.0;
    if (fullCircle) {
        edge.last = twoPi;
    } else {
        double angle = std::atan2(dot(edge.axis_y, v), dot(edge.axis_x, v));
        if (angle <= 0.0)
            angle += twoPi;
        edge.last = angle;
    }
    out = edge;
    return true;
}

bool ellipseEdge(Point3 centre, Point3 axisPoint, Point3 secondPoint, Point3 normal, Edge& out)
{
    Point3 n;
    if (!allFinite({centre, axisPoint, secondPoint, normal}) || !unitDirection(normal, n))
        return false;
    const Point3 d = subtract(axisPoint, centre);
    const Point3 major = subtract(d, scale(n, dot(d, n)));
    const double a = magnitude(major);
    if (!std::isfinite(a) || a <= 1e-6)
        return false;
    const Point3 x = scale(major, 1.0 / a);
    const Point3 y = cross(n, x);
    // Only the distance of secondPoint from the major axis counts, measured within the plane. With
    // a = 5 along x and the second point (2, 3, 0) the minor radius is 3.
    const double b0 = std::abs(dot(subtract(secondPoint, centre), y));
    if (!std::isfinite(b0) || b0 <= 1e-6 || b0 > a + 1e-7)
        return false;
    // The check above lets the minor radius exceed the major one by 1e-7; this brings it back to
    // at most a.
    const double b = std::min(a, b0);
    // Steps around the box that encloses the ellipse, in units of a and b. Even entries lie on the
    // curve, odd ones are box corners, and the last repeats the first to close it.
    static const int steps[9][2] = {{1, 0},   {1, 1},  {0, 1},  {-1, 1}, {-1, 0},
                                    {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    const double w = std::sqrt(0.5);
    Edge edge;
    edge.kind = 5;
    edge.degree = 2;
    for (const auto& s : steps)
        edge.poles.push_back(add(add(centre, scale(x, s[0] * a)), scale(y, s[1] * b)));
    edge.poles.back() = edge.poles.front();
    // Four quadratic arcs of a quarter turn each. The corner weight sqrt(0.5) is the cosine of 45
    // degrees and makes the arcs exact, not approximate. Nine poles of degree 2 need 9 + 2 + 1 =
    // 12 knots; the doubled inner knots mark where the quarters meet.
    edge.weights = {1, w, 1, w, 1, w, 1, w, 1};
    edge.knots = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    edge.first = 0.0;
    edge.last = 1.0;
    if (!isValid(edge))
        return false;
    out = std::move(edge);
    return true;
}

bool curveThroughPoints(Point3 p0, Point3 p1, Point3 p2, Edge& out)
{
    if (!allFinite({p0, p1, p2}))
        return false;
    const double l1 = magnitude(subtract(p1, p0));
    const double l2 = magnitude(subtract(p2, p1));
    if (!(std::min(l1, l2) > 1e-6) || !(magnitude(subtract(p2, p0)) > 1e-6))
        return false;
    // The middle point's parameter is its share of the chord length, so unequal spacing does not
    // distort the curve. The limits below keep t off 0 and 1, where the divisions by t * (1 - t)
    // and by n would fail.
    const double t = l1 / (l1 + l2);
    if (!std::isfinite(t) || !(t > 1e-12) || !(t < 0.999999999999))
        return false;
    // Half the start tangent of the parabola that passes p0, p1 and p2 at parameters 0, t and 1;
    // t1 is half its end tangent. Only their directions are used. For (0, 0, 0), (1, 1, 0) and (2,
    // 0, 0), t is 0.5, t0 is (1, 2, 0) and t1 is (1, -2, 0).
    const Point3 q = scale(subtract(subtract(p1, p0), scale(subtract(p2, p0), t * t)),
                           1.0 / (2.0 * t * (1.0 - t)));
    const Point3 t0 = q;
    const Point3 t1 = subtract(subtract(p2, p0), q);
    const double lt0 = magnitude(t0);
    const double lt1 = magnitude(t1);
    if (!(lt0 > 1e-15) || !(lt1 > 1e-15))
        return false;
    Edge edge;
    edge.kind = 5;
    edge.degree = 3;
    edge.knots = {0, 0, 0, 0, t, 1, 1, 1, 1};
    edge.weights = {1, 1, 1, 1, 1};
    edge.first = 0.0;
    edge.last = 1.0;
    const Point3 origin{0, 0, 0};
    // The second and fourth poles fix the end directions, at a third of the neighbouring chord.
    // The middle pole is a placeholder at the origin until it is solved below.
    edge.poles = {p0, add(p0, scale(t0, (l1 / 3.0) / lt0)), origin,
                  subtract(p2, scale(t1, (l2 / 3.0) / lt1)), p2};
    // Solves for the middle pole so that the curve meets p1 at t. c is the curve's value without
    // that pole, n the pole's own share at t, read off a copy whose only non-zero pole is (1, 0,
    // 0). This works because the weights are all 1. At t = 0.5, n is 0.5.
    const Point3 c = edge.valueAt(t);
    Edge basis = edge;
    basis.poles = {origin, origin, Point3{1, 0, 0}, origin, origin};
    const double n = basis.valueAt(t).x;
    edge.poles[2] = scale(subtract(p1, c), 1.0 / n);
    if (!isValid(edge))
        return false;
    out = std::move(edge);
    return true;
}

bool rectangleEdges(Point3 corner1, Point3 corner2, Point3 r, Point3 u, Surface& out)
{
    Point3 rh, uh;
    if (!allFinite({corner1, corner2, r, u}) || !unitDirection(r, rh) || !unitDirection(u, uh))
        return false;
    if (!(std::abs(dot(rh, uh)) <= 1e-8))
        return false;
    const Point3 d = subtract(corner2, corner1);
    // The sides may be negative when corner2 lies against r or u. A part of the diagonal outside
    // the plane of r and u is dropped, and the far corner then differs from corner2.
    const double a = dot(d, rh);
    const double b = dot(d, uh);
    if (!std::isfinite(a) || !std::isfinite(b) || !(std::abs(a) > 1e-6) || !(std::abs(b) > 1e-6))
        return false;
    const Point3 corners[4] = {corner1, add(corner1, scale(rh, a)),
                               add(add(corner1, scale(rh, a)), scale(uh, b)),
                               add(corner1, scale(uh, b))};
    Surface surface;
    surface.origin = corner1;
    surface.axis_u = rh;
    surface.axis_v = uh;
    BoundaryLoop loop;
    for (int i = 0; i < 4; ++i) {
        BoundaryEdge entry;
        if (!lineEdge(corners[i], corners[(i + 1) % 4], entry.curve))
            return false;
        loop.push_back(entry);
    }
    surface.loops.push_back(std::move(loop));
    if (!normalizeLoops(surface))
        return false;
    out = std::move(surface);
    return true;
}

bool regularPolygonEdges(Point3 centre, Point3 vertex, Point3 normal, int sides,
                         std::vector<Edge>& out)
{
    Point3 n;
    if (sides < 3 || sides > 128 || !allFinite({centre, vertex, normal}) ||
        !unitDirection(normal, n))
        return false;
    const Point3 d = subtract(vertex, centre);
    const double h = dot(d, n);
    const Point3 inPlane = subtract(d, scale(n, h));
    const double rho = magnitude(inPlane);
    // Unlike circleEdge, this refuses a vertex outside the plane instead of projecting it; only
    // rounding-sized offsets are accepted and removed.
    if (!std::isfinite(rho) || rho <= 1e-6 || std::abs(h) > 1e-7 * std::max(rho, 1.0))
        return false;
    const Point3 x = scale(inPlane, 1.0 / rho);
    const Point3 y = cross(n, x);
    const double fullTurn = 2.0 * std::acos(-1.0);
    std::vector<Point3> vertices;
    for (int i = 0; i < sides; ++i) {
        // Corner i lies i / sides of a turn from the given vertex: six sides step by 60 degrees.
        // Corners are computed once, before the edges, so neighbouring edges share exactly the
        // same point and the last one ends on the first.
        const double theta = i * fullTurn / sides;
        const Point3 p =
            add(centre, scale(add(scale(x, std::cos(theta)), scale(y, std::sin(theta))), rho));
        if (!isFinite(p))
            return false;
        vertices.push_back(p);
    }
    std::vector<Edge> edges;
    for (int i = 0; i < sides; ++i) {
        Edge edge;
        if (!lineEdge(vertices[i], vertices[(i + 1) % sides], edge))
            return false;
        edges.push_back(edge);
    }
    out = std::move(edges);
    return true;
}

bool surfaceFromFourPoints(Point3 p0, Point3 p1, Point3 p2, Point3 p3, Surface& out)
{
    const Point3 p[4] = {p0, p1, p2, p3};
    if (!allFinite({p0, p1, p2, p3}))
        return false;
    // Checks the six pairs, diagonals included, so no two corners may coincide.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (!(magnitude(subtract(p[i], p[j])) > 1e-7))
                return false;
    const Point3 u = subtract(p1, p0);
    const Point3 v = subtract(p2, p0);
    const Point3 n = cross(u, v);
    const double lu = magnitude(u);
    const double ln = magnitude(n);
    // The plane is taken from p0, p1 and p2, so these must not lie on one line. p3 enters only
    // through the boundary loop that normalizeLoops receives.
    if (!(ln > std::max(1e-5, 1e-6 * std::max({1.0, lu, magnitude(v)}))))
        return false;
    Surface surface;
    surface.origin = p0;
    surface.axis_u = scale(u, 1.0 / lu);
    surface.axis_v = cross(scale(n, 1.0 / ln), surface.axis_u);
    BoundaryLoop loop;
    for (int i = 0; i < 4; ++i) {
        BoundaryEdge entry;
        entry.curve.kind = 2;
        entry.curve.a = p[i];
        entry.curve.b = p[(i + 1) % 4];
        entry.curve.first = 0.0;
        entry.curve.last = 1.0;
        loop.push_back(entry);
    }
    surface.loops.push_back(std::move(loop));
    if (!normalizeLoops(surface))
        return false;
    out = std::move(surface);
    return true;
}

bool planeFromIntercepts(Point3 intercepts, std::array<bool, 3> used, Point3& boundsMin,
                         Point3& boundsMax, Surface& out, std::string& message)
{
    message.clear();
    if (!allFinite({intercepts, boundsMin, boundsMax})) {
        message = "Enter finite plane intercepts.";
        return false;
    }
    const Point3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Point3 candidates[3] = {{intercepts.x, 0, 0}, {0, intercepts.y, 0}, {0, 0, intercepts.z}};
    std::vector<Point3> points;
    // Used only when exactly two intercepts are given, where it is the one axis left out.
    int unused = -1;
    for (int i = 0; i < 3; ++i) {
        if (used[i])
            points.push_back(candidates[i]);
        else
            unused = i;
    }
    if (points.empty()) {
        message = "Enter at least one axis intercept; leave unused fields blank.";
        return false;
    }
    Point3 normal;
    if (points.size() == 1) {
        for (int i = 0; i < 3; ++i)
            if (used[i])
                normal = axes[i];
    } else {
        const Point3 d1 = subtract(points[1], points[0]);
        // With two intercepts the plane also runs parallel to the unused axis. For x = 2 and y =
        // 2, d1 is (-2, 2, 0), d2 is the z axis, and the normal points along (1, 1, 0).
        const Point3 d2 = points.size() == 2 ? axes[unused] : subtract(points[2], points[0]);
        const double l1 = magnitude(d1);
        const double l2 = magnitude(d2);
        // Two used intercepts of zero are both the origin, so they give no direction.
        if (!std::isfinite(l1) || !std::isfinite(l2) || !(l1 > 1e-7) || !(l2 > 1e-7)) {
            message = "The intercept points coincide; leave unused fields blank instead of "
                      "entering zero.";
            return false;
        }
        // Both directions are scaled to length 1 first, so the limit below tests the angle between
        // them and not the size of the intercepts. It stops x = 2, y = 0, z = 0, where the second
        // and third points are the same.
        normal = cross(scale(d1, 1.0 / l1), scale(d2, 1.0 / l2));
        const double ln = magnitude(normal);
        if (!(ln >= 1e-10)) {
            message = "The intercept points do not define a unique plane.";
            return false;
        }
        normal = scale(normal, 1.0 / ln);
    }
    Point3 lo = boundsMin;
    Point3 hi = boundsMax;
    for (const Point3& p : points) {
        lo = Point3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = Point3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The bounds are input and output: the caller gets the box widened to hold the intercept
    // points.
    boundsMin = lo;
    boundsMax = hi;
    const Point3 middle = scale(add(lo, hi), 0.5);
    // Moves the middle of the box along the normal onto the plane, so the displayed square sits
    // near the model.
    const Point3 centre = subtract(middle, scale(normal, dot(subtract(middle, points[0]), normal)));
    // A box from (0, 0, 0) to (3, 4, 0) has the diagonal 5 and gives a side of 6. The minimum of
    // 0.1 keeps the square from vanishing when the box is a single point.
    const double side = std::max(1.2 * magnitude(subtract(hi, lo)), 0.1);
    // The helper must not be parallel to the normal, or the cross product below would have no
    // direction. Normals close to z therefore use y.
    const Point3 helper = std::abs(normal.z) > 0.9 ? Point3{0, 1, 0} : Point3{0, 0, 1};
    Point3 a1;
    Surface surface;
    bool ok = unitDirection(cross(helper, normal), a1);
    if (ok) {
        const Point3 a2 = cross(normal, a1);
        const Point3 half = scale(add(a1, a2), side / 2.0);
        ok = rectangleEdges(subtract(centre, half), add(centre, half), a1, a2, surface);
    }
    if (!ok) {
        message = "The plane display bounds are outside the supported coordinate range.";
        return false;
    }
    surface.construction = true;
    out = std::move(surface);
    return true;
}

// Kinds with a closed formula are worked out in the solid's own frame and converted by
// pointInFrame; the remaining ones are measured from their faces.
Point3 solidCentroid(const Solid& solid)
{
    const double h = solid.dimensions.z;
    switch (solid.kind) {
    case 8: return pointInFrame(solid, solid.dimensions.x / 2, solid.dimensions.y / 2, h / 2);
    case 9: return pointInFrame(solid, 0, 0, h / 2);
    case 10: {
        const double big = solid.radius;
        const double small = solid.top_radius;
        // The height of a truncated cone's centroid above its base. With a top radius of 0 it is h
        // / 4, and with equal radii h / 2, as for the cylinder above.
        return pointInFrame(solid, 0, 0,
                            h * (big * big + 2 * big * small + 3 * small * small) /
                                (4 * (big * big + big * small + small * small)));
    }
    case 11: return solid.origin;
    case 14: {
        const auto [volume, moment] = revolvedVolume(solid);
        return pointInFrame(solid, 0, 0, moment / volume);
    }
    case 15:
        // The stored centroid is relative to the solid's frame. Without a body there is nothing to
        // measure, and the frame's origin stands in, here and for kind 16.
        if (solid.analytic_body)
            return pointInFrame(solid, solid.analytic_body->centroid.x,
                                solid.analytic_body->centroid.y, solid.analytic_body->centroid.z);
        return solid.origin;
    case 16:
        if (solid.mesh_body)
            return pointInFrame(solid, solid.mesh_body->centroid.x, solid.mesh_body->centroid.y,
                                solid.mesh_body->centroid.z);
        return solid.origin;
    default: return faceListCentroid(solid);
    }
}

}  // namespace vrix::geometry
