/*
 * Turns numbered faces of a solid into flat trimmed surfaces, measures face areas, and restates a
 * whole solid as analytic faces in the frame of another solid. faceSurface checks the face number
 * against faceCount and hands over to one helper per kind of solid; a helper writes its output
 * only on success. A false result also means "this face is not flat", and both faceArea and
 * analyticFaces rely on that to fall back on formulas or patches for curved faces. Face numbers
 * must therefore mean the same thing here as in faceCount, revolvedFaceEdge and the tessellation.
 */
#include "geometry/kernel/solid.h"

#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vrix::geometry {

using namespace detail;

namespace {

// Rotates a direction from the solid's frame into world space. The origin is left out on purpose;
// points go through pointInFrame instead.
Point3 turn(const Solid& s, Point3 d)
{
    return s.axis_x * d.x + s.axis_y * d.y + s.axis_z * d.z;
}

Edge circleAbout(Point3 centre, Point3 ax, Point3 ay, double radius)
{
    Edge e;
    e.kind = EdgeKind::Circle;
    e.center = centre;
    e.axis_x = ax;
    e.axis_y = ay;
    e.radius = radius;
    e.first = 0.0;
    e.last = kTwoPi;
    return e;
}

bool boxFace(const Solid& s, int n, Surface& out)
{
    const Point3 d = s.dimensions;
    const Point3 corners[8] = {{0, 0, 0},   {d.x, 0, 0},   {d.x, d.y, 0},   {0, d.y, 0},
                               {0, 0, d.z}, {d.x, 0, d.z}, {d.x, d.y, d.z}, {0, d.y, d.z}};
    // Corners 0 to 3 run round the bottom and 4 to 7 lie above them. Faces come in low and high
    // pairs along x, y and z, and each quad is wound so that (q1 - q0) x (q3 - q0) points outward.
    // Face 0 is 0, 4, 7, 3: z cross y gives -x. Changing the order of corners flips the normal.
    const int quads[6][4] = {{0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4},
                             {3, 7, 6, 2}, {0, 3, 2, 1}, {4, 5, 6, 7}};
    Point3 q[4];
    for (int i = 0; i < 4; ++i) {
        const Point3 c = corners[quads[n][i]];
        q[i] = pointInFrame(s, c.x, c.y, c.z);
    }
    Surface f;
    f.origin = q[0];
    // Needs box sides of nonzero length, because the edge vectors are divided by their own
    // lengths.
    f.axis_u = (q[1] - q[0]) / magnitude(q[1] - q[0]);
    f.axis_v = (q[3] - q[0]) / magnitude(q[3] - q[0]);
    BoundaryLoop loop;
    for (int i = 0; i < 4; ++i) {
        BoundaryEdge entry;
        entry.curve.a = q[i];
        entry.curve.b = q[(i + 1) % 4];
        loop.push_back(entry);
    }
    f.loops.push_back(std::move(loop));
    if (!normalizeLoops(f))
        return false;
    out = std::move(f);
    return true;
}

bool capFace(const Solid& s, int n, Surface& out)
{
    // Face 1 is the top only when a top exists. A cone with top radius 0 has just faces 0 and 1,
    // so there face 1 is the base.
    const bool top = n == 1 && (s.kind == SolidKind::Cylinder || s.top_radius > 0.0);
    Surface f;
    f.origin = top ? pointInFrame(s, 0, 0, s.dimensions.z) : s.origin;
    f.axis_u = s.axis_x;
    f.axis_v = s.axis_y;
    // axis_x cross axis_y points along axis_z, which leaves the solid at the top but enters it at
    // the base, so the base must be flagged as reversed.
    f.reversed = !top;
    const double r = top && s.kind == SolidKind::Cone ? s.top_radius : s.radius;
    f.loops.push_back({{circleAbout(f.origin, s.axis_x, s.axis_y, r), false}});
    if (!isValidSurface(f))
        return false;
    out = std::move(f);
    return true;
}

// A profile edge holds the distance from the axis in x and the height in y, so a level line sweeps
// a flat disc or ring. A line from (2, 5) to (5, 5) becomes a ring at height 5 with an outer
// circle of radius 5 and a hole of radius 2. Sloped lines and arcs are refused.
bool revolvedFlatFace(const Solid& s, int n, Surface& out)
{
    BoundaryEdge entry;
    if (!revolvedFaceEdge(s, n, entry))
        return false;
    const Edge& e = entry.curve;
    // The negated comparison also refuses NaN heights, which a plain "greater than" test would let
    // through.
    if (e.kind != EdgeKind::Line || !(std::abs(e.a.y - e.b.y) <= 1e-12))
        return false;
    const double R = std::max(e.a.x, e.b.x);
    const double r = std::min(e.a.x, e.b.x);
    Surface f;
    f.origin = pointInFrame(s, 0, 0, (e.a.y + e.b.y) / 2);
    f.axis_u = s.axis_x;
    f.axis_v = s.axis_y;
    f.loops.push_back({{circleAbout(f.origin, s.axis_x, s.axis_y, R), false}});
    // An edge that reaches the axis sweeps a full disc, so no inner loop is added. Otherwise the
    // hole runs backward, opposite to the outer circle.
    if (r > 1e-12)
        f.loops.push_back({{circleAbout(f.origin, s.axis_x, s.axis_y, r), true}});
    // The profile keeps its material on the left of the oriented edge. An edge running away from
    // the axis therefore has its outward normal along -axis_z, opposite to axis_u cross axis_v;
    // faceNormalAt gives the same direction.
    f.reversed = orientedEdgeEnd(entry).x > orientedEdgeStart(entry).x;
    if (!normalizeLoops(f))
        return false;
    out = std::move(f);
    return true;
}

bool analyticPlaneFace(const Solid& s, int n, Surface& out)
{
    // The index and the body pointer are not tested here: faceSurface has already compared n with
    // faceCount, which is 0 when the body is absent.
    const AnalyticFace& face = s.analytic_body->faces[n];
    if (face.kind != AnalyticFaceKind::Plane)
        return false;
    Surface f;
    f.origin = pointInFrame(s, face.origin.x, face.origin.y, face.origin.z);
    f.axis_u = turn(s, face.axis_x);
    f.axis_v = turn(s, face.axis_y);
    f.reversed = face.reversed;
    for (const BoundaryLoop& trimLoop : face.trim.loops) {
        BoundaryLoop loop;
        for (const BoundaryEdge& entry : trimLoop) {
            Edge local;
            face.worldEdge(entry, local);
            // The edge is still in the body's frame at this point. Points are mapped with the
            // origin and directions without it, so that centres move while axes only turn.
            Edge e = mappedEdge(
                local, [&s](Point3 p) { return pointInFrame(s, p.x, p.y, p.z); },
                [&s](Point3 d) { return turn(s, d); });
            // Direction is carried by entry.backward alone, so the flag on the edge itself is
            // cleared to avoid stating it twice.
            e.reversed = false;
            loop.push_back({std::move(e), entry.backward});
        }
        f.loops.push_back(std::move(loop));
    }
    out = std::move(f);
    return true;
}

// Fetches the region in the body's frame and then moves it to world space. Only the end points of
// each edge need mapping, since meshRegionSurface builds its loops from straight sides.
bool meshFace(const Solid& s, int n, Surface& out)
{
    Surface f;
    if (!meshRegionSurface(*s.mesh_body, n, f))
        return false;
    f.origin = pointInFrame(s, f.origin.x, f.origin.y, f.origin.z);
    f.axis_u = turn(s, f.axis_u);
    f.axis_v = turn(s, f.axis_v);
    for (BoundaryLoop& loop : f.loops)
        for (BoundaryEdge& entry : loop) {
            entry.curve.a = pointInFrame(s, entry.curve.a.x, entry.curve.a.y, entry.curve.a.z);
            entry.curve.b = pointInFrame(s, entry.curve.b.x, entry.curve.b.y, entry.curve.b.z);
        }
    out = std::move(f);
    return true;
}

}  // namespace

// Returns true only for a face that can be given as one flat surface. The side of a cylinder or
// cone (face 0), both sphere halves, sloped or curved revolved faces and listed faces that carry a
// mesh all return false, as does a number out of range.
bool faceSurface(const Solid& solid, int n, Surface& out)
{
    if (n < 0 || n >= faceCount(solid))
        return false;
    switch (solid.kind) {
    case SolidKind::Box: return boxFace(solid, n, out);
    case SolidKind::Cylinder:
    case SolidKind::Cone: return n != 0 && capFace(solid, n, out);
    case SolidKind::Block:
    case SolidKind::FaceList:
        if (solid.faces[n].mesh)
            return false;
        out = solid.faces[n];
        return true;
    case SolidKind::Revolved: return revolvedFlatFace(solid, n, out);
    case SolidKind::Analytic: return analyticPlaneFace(solid, n, out);
    case SolidKind::Mesh: return meshFace(solid, n, out);
    default: return false;
    }
}

// Rebuilds a flat mesh region as a trimmed plane, in the frame of the body. Triangle sides shared
// by two triangles cancel, the remaining ones are chained into closed rings, and signed area tells
// the outer ring from the holes. Anything not flat, not cleanly closed or made of several separate
// patches is refused.
bool meshRegionSurface(const MeshBody& body, int n, Surface& out)
{
    if (n < 0 || std::size_t(n) >= body.region_areas.size())
        return false;
    const Point3 C = body.region_centres[n];
    const Point3 N = body.region_normals[n];
    // The helper axis must not be nearly parallel to N, or the cross product would vanish. For N =
    // (0, 0, 1) the x axis is used, giving u = (0, -1, 0) and v = (1, 0, 0), and u cross v is N
    // again.
    const Point3 H = std::abs(N.x) < 0.8 ? Point3{1, 0, 0} : Point3{0, 1, 0};
    const Point3 u = cross(H, N);
    if (magnitude(u) < 1e-12)
        return false;
    Surface f;
    f.origin = C;
    f.axis_u = u / magnitude(u);
    f.axis_v = cross(N, f.axis_u);
    // Directed boundary sides: an inner side is met once each way and cancels.
    std::map<std::pair<std::uint64_t, std::uint64_t>, bool> sides;
    double reach = 0.0;
    for (std::size_t t = 0; t < body.triangles.size(); ++t) {
        if (body.regions[t] != n)
            continue;
        const Triangle& tri = body.triangles[t];
        const Point3 p0 = body.vertices[tri[0]], p1 = body.vertices[tri[1]],
                     p2 = body.vertices[tri[2]];
        reach = std::max({reach, distance(p0, C), distance(p1, C), distance(p2, C)});
        const Point3 m = cross(p1 - p0, p2 - p0);
        // Each triangle must face almost exactly along N. The negated form refuses NaN, while a
        // triangle of zero area passes because 0 >= 0.
        if (!(dot(N, m) >= 0.9999999999 * magnitude(m)))
            return false;
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = tri[k], b = tri[(k + 1) % 3];
            // If the opposite side is already stored, both go. Triangles (0, 1, 2) and (0, 2, 3)
            // cancel 2-0 against 0-2 and leave the four sides 0-1, 1-2, 2-3 and 3-0.
            if (sides.erase({b, a}))
                continue;
            // The same side stored twice in one direction means that neighbouring triangles
            // disagree in winding or that too many meet there.
            if (!sides.emplace(std::make_pair(a, b), true).second)
                return false;
        }
    }
    // The tolerance grows with the region: a reach of 50 allows 5e-9 off the plane, and tiny
    // regions still get 1e-12.
    const double tau = std::max(reach * 1e-10, 1e-12);
    std::multimap<std::uint64_t, std::uint64_t> from;
    for (const auto& [side, unused] : sides) {
        // Testing just the start of each side is enough, because in a closed ring every point
        // starts one side.
        if (!(std::abs(dot(body.vertices[side.first] - C, N)) <= tau))
            return false;
        from.emplace(side.first, side.second);
    }
    const std::size_t total = from.size();
    std::vector<BoundaryLoop> loops;
    std::vector<double> areas;
    while (!from.empty()) {
        const std::uint64_t q = from.begin()->first;
        std::vector<std::uint64_t> ring{q};
        std::uint64_t current = q;
        while (true) {
            // Exactly one side may leave the current vertex. None means an open chain, and two
            // mean that rings touch at this vertex, where the way on would be ambiguous.
            if (from.count(current) != 1)
                return false;
            const auto it = from.find(current);
            const std::uint64_t w = it->second;
            from.erase(it);
            if (w == q)
                break;
            ring.push_back(w);
            current = w;
            if (ring.size() > total)
                return false;
        }
        if (ring.size() < 3)
            return false;
        BoundaryLoop loop;
        double area = 0.0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Point3 a = body.vertices[ring[i]];
            const Point3 b = body.vertices[ring[(i + 1) % ring.size()]];
            BoundaryEdge entry;
            entry.curve.a = a;
            entry.curve.b = b;
            loop.push_back(entry);
            // Adds the signed area of the triangle from C to this side. With triangles wound about
            // N, an outer ring sums to a positive value and a hole to a negative one.
            area += dot(cross(a - C, b - C), N) / 2;
        }
        loops.push_back(std::move(loop));
        areas.push_back(area);
    }
    const auto positive = std::count_if(areas.begin(), areas.end(), [](double a) { return a > 0; });
    // Two positive rings would be two separate patches, which one surface with a single outer loop
    // cannot describe.
    if (positive != 1)
        return false;
    const std::size_t outer = std::size_t(
        std::find_if(areas.begin(), areas.end(), [](double a) { return a > 0; }) - areas.begin());
    // Puts the outer ring first, ahead of the holes, before the loops are normalized.
    std::swap(loops[0], loops[outer]);
    f.loops = std::move(loops);
    if (!normalizeLoops(f))
        return false;
    out = std::move(f);
    return true;
}

double faceArea(const Solid& solid, int n)
{
    if (n < 0 || n >= faceCount(solid))
        return 0.0;
    switch (solid.kind) {
    case SolidKind::Mesh: return solid.mesh_body->region_areas[n];
    case SolidKind::Analytic: return solid.analytic_body->face_areas[n];
    case SolidKind::Revolved: {
        BoundaryEdge entry;
        revolvedFaceEdge(solid, n, entry);
        const Edge& e = entry.curve;
        if (e.kind == EdgeKind::Line)
            return kPi * (e.a.x + e.b.x) * magnitude(e.b - e.a);
        // Area of a sphere zone between two latitudes. It assumes that the arc is centred on the
        // axis; a half circle from -pi/2 to pi/2 gives the full 4 pi R^2.
        return 2 * kPi * e.radius * e.radius * (std::sin(e.last) - std::sin(e.first));
    }
    default: break;
    }
    Surface f;
    // Flat faces are measured from their loops. The formulas below serve the curved faces that
    // faceSurface declines: sphere halves and the sides of cylinders and cones.
    if (faceSurface(solid, n, f))
        return area(f);
    const double r = solid.radius;
    const double h = solid.dimensions.z;
    switch (solid.kind) {
    case SolidKind::Sphere: return 2 * kPi * r * r;
    case SolidKind::Cylinder: return 2 * kPi * r * h;
    case SolidKind::Cone: {
        const double R = solid.top_radius;
        // The hypotenuse is the slant length. With r = 3, R = 0 and h = 4 it is 5, so the area is
        // 15 pi.
        return kPi * (r + R) * std::hypot(h, r - R);
    }
    default: return 0.0;
    }
}

namespace {

// Places a world point or direction in the frame of the reference solid.
struct ReferenceFrame {
    // Held by reference, so the reference solid must outlive this frame.
    const Solid& ref;
    Point3 point(Point3 p) const
    {
        const Point3 d = p - ref.origin;
        // Dot products with the axes undo pointInFrame, which holds only while the axes are
        // perpendicular unit vectors.
        return {dot(d, ref.axis_x), dot(d, ref.axis_y), dot(d, ref.axis_z)};
    }
    Point3 direction(Point3 d) const
    {
        return {dot(d, ref.axis_x), dot(d, ref.axis_y), dot(d, ref.axis_z)};
    }
};

// Restates a world surface as a plane face in the reference frame. The trim loops are reduced to
// (u, v) coordinates on the surface's own axes, so they do not depend on the frame chosen.
AnalyticFace planeFromSurface(const Surface& s, const ReferenceFrame& frame)
{
    AnalyticFace f;
    f.origin = frame.point(s.origin);
    f.axis_x = frame.direction(s.axis_u);
    f.axis_y = frame.direction(s.axis_v);
    f.axis_z = cross(f.axis_x, f.axis_y);
    f.reversed = s.reversed;
    const auto toPlane = [&s](Point3 p) {
        const Point3 d = p - s.origin;
        return Point3{dot(d, s.axis_u), dot(d, s.axis_v), 0.0};
    };
    const auto toPlaneDirection = [&s](Point3 d) {
        return Point3{dot(d, s.axis_u), dot(d, s.axis_v), 0.0};
    };
    for (const BoundaryLoop& loop : s.loops) {
        BoundaryLoop trimLoop;
        for (const BoundaryEdge& entry : loop)
            trimLoop.push_back(
                {mappedEdge(entry.curve, toPlane, toPlaneDirection), entry.backward});
        f.trim.loops.push_back(std::move(trimLoop));
    }
    return f;
}

}  // namespace

// Gives one analytic face per face of the solid, in face order. Flat faces go through faceSurface
// and curved ones are described as patches with a full turn in the first parameter. If one face
// cannot be described, the whole result is empty rather than partial.
std::vector<AnalyticFace> analyticFaces(const Solid& solid, const Solid& reference)
{
    const ReferenceFrame frame{reference};
    std::vector<AnalyticFace> faces;
    if (solid.kind == SolidKind::Analytic) {
        if (!solid.analytic_body)
            return {};
        // Copies each face and changes its frame only; its trim stays valid because it is measured
        // relative to the face's own axes.
        for (AnalyticFace f : solid.analytic_body->faces) {
            f.origin = frame.point(pointInFrame(solid, f.origin.x, f.origin.y, f.origin.z));
            f.axis_x = frame.direction(turn(solid, f.axis_x));
            f.axis_y = frame.direction(turn(solid, f.axis_y));
            f.axis_z = frame.direction(turn(solid, f.axis_z));
            faces.push_back(std::move(f));
        }
        return faces;
    }
    const int count = faceCount(solid);
    for (int i = 0; i < count; ++i) {
        Surface s;
        if (faceSurface(solid, i, s)) {
            faces.push_back(planeFromSurface(s, frame));
            continue;
        }
        AnalyticFace f;
        f.origin = frame.point(solid.origin);
        f.axis_x = frame.direction(solid.axis_x);
        f.axis_y = frame.direction(solid.axis_y);
        f.axis_z = frame.direction(solid.axis_z);
        f.radius = solid.radius;
        double vs = 0.0, ve = 0.0;
        const double height = solid.dimensions.z;
        switch (solid.kind) {
        case SolidKind::Sphere:
            f.kind = AnalyticFaceKind::Sphere;
            // Face 0 is the upper half, from the equator to the pole, and face 1 the lower,
            // matching the normals in faceNormalAt.
            vs = i == 0 ? 0.0 : -kPi / 2;
            ve = i == 0 ? kPi / 2 : 0.0;
            break;
        case SolidKind::Cylinder:
            f.kind = AnalyticFaceKind::Cylinder;
            ve = height;
            break;
        case SolidKind::Cone:
            f.kind = AnalyticFaceKind::Cone;
            // Change of radius per unit of height: from 5 down to 2 over a height of 6 gives -0.5.
            f.slope = (solid.top_radius - solid.radius) / height;
            ve = height;
            break;
        case SolidKind::Revolved: {
            BoundaryEdge entry;
            if (!revolvedFaceEdge(solid, i, entry))
                return {};
            const Edge& e = entry.curve;
            if (e.kind != EdgeKind::Line) {
                f.kind = AnalyticFaceKind::Sphere;
                f.origin = frame.point(pointInFrame(solid, 0, 0, e.center.y));
                f.radius = e.radius;
                vs = e.first;
                ve = e.last;
                f.reversed = entry.backward;
                break;
            }
            // The end with the larger y is the upper one; on a tie it is b.
            const bool aUpper = e.a.y > e.b.y;
            const Point3 lower = aUpper ? e.b : e.a;
            const Point3 upper = aUpper ? e.a : e.b;
            f.origin = frame.point(pointInFrame(solid, 0, 0, lower.y));
            f.radius = lower.x;
            // For lower end (4, 1) and upper end (2, 5) the radius starts at 4, the slope is -0.5
            // and ve is 4, which brings the radius to 2 at the top. Level edges are offered to
            // faceSurface first, since they would make this divisor vanish.
            f.slope = (upper.x - lower.x) / (upper.y - lower.y);
            f.kind =
                std::abs(f.slope) < 1e-12 ? AnalyticFaceKind::Cylinder : AnalyticFaceKind::Cone;
            ve = upper.y - lower.y;
            // An oriented edge that climbs has its material towards the axis, so its normal points
            // away from the axis; one that descends bounds a bore and is reversed.
            f.reversed = orientedEdgeStart(entry).y > orientedEdgeEnd(entry).y;
            break;
        }
        default: return {};
        }
        f.trim = rectangleTrim(0.0, kTwoPi, vs, ve);
        faces.push_back(std::move(f));
    }
    return faces;
}

}  // namespace vrix::geometry
