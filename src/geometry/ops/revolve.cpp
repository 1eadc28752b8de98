/*
 * Sweeps a flat profile around an axis lying in its plane and returns the solid it makes. The
 * setup step checks the input and fixes the frame, sizes and tolerance that the later steps read.
 * A full turn of straight edges is tried first as an exact solid; otherwise the welded profile
 * triangulation is copied to evenly spaced stations, its perimeter joined between neighbouring
 * stations, and caps added on a partial turn. The mesh then goes through a rebuild and a
 * self-intersection test before its face sources are rewritten. Failures come back as a message or
 * a failed result.
 */
#include "geometry/ops/revolve.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/ops/closedmesh.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/planarregion.h"
#include "geometry/ops/selfintersection.h"
#include "geometry/ops/sketchpredicates.h"
#include "geometry/ops/sweep.h"
#include "geometry/ops/tessellation.h"
#include "geometry/ops/weldgrid.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace vrix::geometry {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Leaves revolveProfile from inside its try block; the handler there turns the exception into a
// failed result, so this must not be called outside one.
[[noreturn]] void refuse(const char* message)
{
    throw std::runtime_error(message);
}

double distanceBetween(Point3 a, Point3 b)
{
    return magnitude(subtract(a, b));
}

// Sets the message and yields false in one expression, so each check in prepareRevolve can return
// straight from it.
bool failWith(std::string& message, const char* text)
{
    message = text;
    return false;
}

// A full turn of straight edges as the exact solid of revolution; absent when an edge is curved
// or the profile does not make a valid solid.
std::optional<BooleanResult> exactRevolution(const Surface& profile, const RevolveSetup& setup,
                                             Point3 axisPoint)
{
    Solid solid;
    solid.kind = SolidKind::Revolved;
    solid.origin = axisPoint;
    // The frame is right-handed: radial crossed with (axis × radial) gives the axis back, and the
    // profile is stored as x = radius, y = height.
    solid.axis_x = setup.radial;
    solid.axis_y = cross(setup.axis, setup.radial);
    solid.axis_z = setup.axis;
    solid.profile.loops.resize(profile.loops.size());
    for (std::size_t l = 0; l < profile.loops.size(); ++l)
        for (const BoundaryEdge& entry : profile.loops[l]) {
            // One curved edge abandons the exact form for the whole profile; the caller then falls
            // through to the triangulated body.
            if (entry.curve.kind != EdgeKind::Line)
                return std::nullopt;
            BoundaryEdge mapped;
            if (!lineEdge(revolveCoordinates(setup, axisPoint, entry.curve.valueAt(0.0)),
                          revolveCoordinates(setup, axisPoint, entry.curve.valueAt(1.0)),
                          mapped.curve))
                return std::nullopt;
            mapped.backward = entry.backward;
            solid.profile.loops[l].push_back(std::move(mapped));
        }
    if (!normalizeLoops(solid.profile) || !isValidSolid(solid))
        return std::nullopt;
    BooleanResult result;
    result.status = 0;
    // One empty source list per face, as no face of a full turn is a cap. The count has to be read
    // before the solid is moved into the result.
    result.faceSources.emplace_back(std::size_t(faceCount(solid)));
    result.solids.push_back(std::move(solid));
    return result;
}

// The face id of every boundary edge: base + i for the first profile curve that holds both its
// ends, a new id past the curves for an edge that follows none.
std::vector<std::int32_t> boundaryFaceIds(const std::set<DirectedEdge>& boundary,
                                          const std::vector<Point3>& vertices,
                                          const std::vector<const Edge*>& curves, double tolerance,
                                          std::int32_t base)
{
    std::vector<Bounds> boxes(curves.size());
    for (std::size_t i = 0; i < curves.size(); ++i)
        boxes[i] = edgeBounds(*curves[i]);
    const BoundingVolumeTree tree(boxes);
    // Ids for unmatched edges start after the block kept for the curves: with base 2 and 4 curves,
    // curve ids are 2 to 5 and the first unmatched edge gets 6.
    std::int32_t next = base + std::int32_t(curves.size());
    // Ids follow the iteration order of the boundary set, not its vertex numbers. The side-face
    // loop of revolveProfile walks the same set with a running counter, so both orders must stay
    // equal.
    std::vector<std::int32_t> ids;
    ids.reserve(boundary.size());
    std::vector<std::uint64_t> candidates;
    for (const auto& [a, b] : boundary) {
        const Point3 pa = vertices[a];
        const Point3 pb = vertices[b];
        Bounds box;
        expandBounds(box, pa);
        expandBounds(box, pb);
        // A curve that holds both ends lies within twice the tolerance of them: its box is near.
        tree.queryBoxSorted(box, 4 * tolerance, candidates);
        std::int32_t id = -1;
        // Candidates come in ascending order, so where two curves meet the test, the one earlier
        // in the profile wins and the result does not depend on the tree's layout.
        for (const std::uint64_t i : candidates) {
            double t = 0.0;
            if (curveParameter(*curves[i], pa, t, 2 * tolerance) &&
                curveParameter(*curves[i], pb, t, 2 * tolerance)) {
                id = base + std::int32_t(i);
                break;
            }
        }
        ids.push_back(id >= 0 ? id : next++);
    }
    return ids;
}

// AxisRotation::rotateVector with its sine and cosine worked out once, for turning every
// vertex of a station by the same angle; the same arithmetic, so the same points.
class StationTurn {
public:
    // The axis is divided by its length here, so it must not be zero; the axis from prepareRevolve
    // is already unit.
    explicit StationTurn(const AxisRotation& r)
    {
        const double length = magnitude(r.axis);
        kx_ = r.axis.x / length;
        ky_ = r.axis.y / length;
        kz_ = r.axis.z / length;
        c_ = std::cos(r.angle);
        s_ = std::sin(r.angle);
    }
    Point3 rotateVector(Point3 v) const
    {
        // Rodrigues' formula: the part along the axis weighted by 1 - cos, plus axis × v times the
        // sine, plus v times the cosine. It turns a vector about the direction only, so callers
        // subtract the axis point first and add it back afterwards.
        const double d = (v.x * kx_ + v.y * ky_ + v.z * kz_) * (1.0 - c_);
        return {(v.z * ky_ - v.y * kz_) * s_ + c_ * v.x + d * kx_,
                (v.x * kz_ - v.z * kx_) * s_ + c_ * v.y + d * ky_,
                (v.y * kx_ - v.x * ky_) * s_ + c_ * v.z + d * kz_};
    }

private:
    double kx_, ky_, kz_, c_, s_;
};

// Whether welding the stations at the rebuild's distance (2e-9 of their diagonal) could join
// two of their vertices. Points of two stations are at least as far apart as their profile
// vertices in (radius, height), and the copies of one vertex as far as one segment's chord at
// its radius, so it cannot when both distances clear the weld distance with room to spare.
bool weldJoinsStations(const std::vector<Point3>& stations, const std::vector<Point3>& start,
                       const std::vector<bool>& onAxis, Point3 axisPoint, Point3 axis,
                       double angle, std::size_t L)
{
    Bounds box;
    for (const Point3& p : stations)
        expandBounds(box, p);
    // Four times the rebuild's weld distance, which is the room to spare.
    const double reach = 8e-9 * magnitude(subtract(box.max, box.min));
    // Written as a negation so that a NaN also lands here; with no usable distance the cautious
    // answer is that welding may join vertices.
    if (!(reach > 0) || !std::isfinite(reach))
        return true;
    // Chord of one segment at radius 1. For 128 segments in a full turn it is 2·sin(π/128), about
    // 0.049, so a vertex at radius 10 moves about 0.49 per station.
    const double chord = 2.0 * std::sin(std::abs(angle) / double(L) * 0.5);
    std::vector<Point3> planar;
    WeldGrid grid(planar, reach, start.size());
    for (std::size_t v = 0; v < start.size(); ++v) {
        const Point3 d = subtract(start[v], axisPoint);
        const double height = dot(d, axis);
        const double radius = magnitude(subtract(d, scale(axis, height)));
        if (grid.weld({radius, height, 0.0}) != planar.size() - 1)
            return true;
        // Vertices on the axis are exempt, since their copies coincide by design and the triangles
        // refer to station 0's copy alone.
        if (!onAxis[v] && !(radius * chord > reach))
            return true;
    }
    return false;
}

}  // namespace

Point3 revolveCoordinates(const RevolveSetup& setup, Point3 axisPoint, Point3 point)
{
    const Point3 d = subtract(point, axisPoint);
    // The radius is clamped because prepareRevolve accepts points up to the tolerance beyond the
    // axis; such a point lands on the axis instead of at a negative radius.
    return {std::max(dot(d, setup.radial), 0.0), dot(d, setup.axis), 0.0};
}

void appendRevolveTriangle(SolidMesh& mesh, double size, std::uint64_t i0, std::uint64_t i1,
                           std::uint64_t i2, std::int32_t face, bool flip)
{
    const Point3 c0 = mesh.vertices[i0];
    const Point3 c1 = mesh.vertices[i1];
    const Point3 c2 = mesh.vertices[i2];
    const Point3 n = cross(subtract(c1, c0), subtract(c2, c0));
    // The cross product's length is twice the area, so with size 10 the cut is at 1e-12. This also
    // drops the triangles that collapse where a profile edge touches the axis. Triangle and face
    // id are appended together or not at all, keeping the two lists parallel.
    if (std::sqrt(dot(n, n)) <= size * size * 1e-14)
        return;
    mesh.triangles.push_back(flip ? Triangle{i0, i2, i1} : Triangle{i0, i1, i2});
    mesh.face_index.push_back(face);
}

bool prepareRevolve(RevolveSetup& setup, const Surface& profile, Point3 axisPoint,
                    Point3 axisDirection, std::string& message)
{
    message.clear();
    try {
        if (profile.construction || !isValidSurface(profile) || profile.mesh)
            return failWith(message, "Revolve requires one bounded planar profile, not a "
                                     "construction plane.");
        const double length = magnitude(axisDirection);
        // The length is tested besides the components because finite but huge components can
        // overflow it.
        if (!isFinite(axisPoint) || !isFinite(axisDirection) || !std::isfinite(length) ||
            length < 1e-12)
            return failWith(message, "Select a finite straight revolution axis.");
        setup.axis = scale(axisDirection, 1.0 / length);
        const Point3 n = normal(profile);
        // Not yet unit: it is scaled only after the next check has shown axis and normal to be
        // nearly perpendicular, which keeps its length close to 1.
        setup.radial = cross(setup.axis, n);
        if (std::abs(dot(setup.axis, n)) > 1e-8)
            return failWith(message, "The revolution axis must lie in the face plane. Spinning "
                                     "a face within its plane does not create a volume.");
        setup.mesh = tessellateSurface(profile, 2e-4);
        if (setup.mesh.triangles.empty())
            return failWith(message, "The profile could not be triangulated.");
        setup.minimum = setup.maximum = setup.mesh.vertices.front();
        for (const Point3& v : setup.mesh.vertices) {
            setup.minimum = {std::min(setup.minimum.x, v.x), std::min(setup.minimum.y, v.y),
                             std::min(setup.minimum.z, v.z)};
            setup.maximum = {std::max(setup.maximum.x, v.x), std::max(setup.maximum.y, v.y),
                             std::max(setup.maximum.z, v.z)};
        }
        setup.size = distanceBetween(setup.maximum, setup.minimum);
        // The floor of 1e-7 holds for profiles up to size 100; a profile of size 1000 gets 1e-6.
        setup.tolerance = std::max(setup.size * 1e-9, 1e-7);
        // The direction test above accepts an axis parallel to the plane but lifted off it; this
        // one measures that offset.
        if (std::abs(dot(subtract(profile.origin, axisPoint), n)) > setup.tolerance)
            return failWith(message, "The revolution axis must lie in the face plane; select a "
                                     "coplanar edge or origin axis.");
        setup.radial = scale(setup.radial, 1.0 / magnitude(setup.radial));
        // Signed distances along radial, whose direction is still arbitrary here. They show on
        // which side of the axis the profile lies.
        double smin = 1e300;
        double smax = -1e300;
        for (const Point3& v : setup.mesh.vertices) {
            const double s = dot(subtract(v, axisPoint), setup.radial);
            smin = std::min(smin, s);
            smax = std::max(smax, s);
        }
        if (smin < -setup.tolerance && smax > setup.tolerance)
            return failWith(message, "The profile crosses the revolution axis. Select an axis on "
                                     "or outside its boundary.");
        // The profile lies on the negative side, so radial is turned towards it. Distances from -5
        // to -2 become 2 to 5, and the largest radius is -smin = 5.
        if (smax <= setup.tolerance) {
            setup.radial = scale(setup.radial, -1.0);
            smax = -smin;
        }
        setup.maxRadius = smax;
        if (!(setup.maxRadius > setup.tolerance))
            return failWith(message,
                            "The profile has no radial extent and cannot create a volume.");
        return true;
    } catch (...) {
        message = failureMessage(std::current_exception());
        return false;
    }
}

bool checkRevolveAxis(const Surface& profile, Point3 axisPoint, Point3 axisDirection,
                      std::string& message)
{
    RevolveSetup setup;
    return prepareRevolve(setup, profile, axisPoint, axisDirection, message);
}

BooleanResult revolveProfile(const Surface& profile, Point3 axisPoint, Point3 axisDirection,
                             double angle)
{
    BooleanResult result;
    try {
        // Either sign is accepted and sets the direction of turning; the small excess over a full
        // turn absorbs rounding in the caller's conversion.
        if (!std::isfinite(angle) || std::abs(angle) < 1e-10 || std::abs(angle) > kTwoPi + 1e-10)
            refuse("Enter a finite nonzero angle up to 360 degrees.");
        RevolveSetup setup;
        std::string message;
        if (!prepareRevolve(setup, profile, axisPoint, axisDirection, message))
            return failedResult(message);
        const Point3 axis = setup.axis;
        const bool fullTurn = std::abs(std::abs(angle) - kTwoPi) <= 1e-10;
        // The exact solid takes no angle, as a full turn in either direction sweeps the same
        // volume.
        if (fullTurn)
            if (auto exact = exactRevolution(profile, setup, axisPoint))
                return std::move(*exact);
        // A partial turn reserves face ids 0 and 1 for its start and end caps, so side faces begin
        // at 2. A full turn has no caps.
        const std::int32_t base = fullTurn ? 0 : 2;
        // L counts segments and S stations. A quarter turn gives 0.25 · 128 = 32 segments and 33
        // stations; a full turn needs no closing station, because its last segment returns to
        // station 0.
        const auto L = std::size_t(std::max(1.0, std::ceil(std::abs(angle) / kTwoPi * 128)));
        const std::size_t S = fullTurn ? L : L + 1;

        // The profile welded in units of its own size, so one weld distance serves every scale.
        const Point3 centre = scale(add(setup.minimum, setup.maximum), 0.5);
        std::vector<Point3> welded;
        std::vector<std::uint64_t> index(setup.mesh.vertices.size());
        {
            WeldGrid grid(welded, 1e-9, setup.mesh.vertices.size());
            for (std::size_t i = 0; i < index.size(); ++i)
                index[i] = grid.weld(scale(subtract(setup.mesh.vertices[i], centre),
                                           1.0 / setup.size));
        }
        for (Point3& p : welded)
            p = add(scale(p, setup.size), centre);
        std::vector<Triangle> triangles;
        triangles.reserve(setup.mesh.triangles.size());
        for (const Triangle& t : setup.mesh.triangles) {
            const Triangle w{index.at(t[0]), index.at(t[1]), index.at(t[2])};
            // Welding can pull two corners of a sliver together; such a triangle has no area and
            // would confuse the search for perimeter edges.
            if (w[0] != w[1] && w[1] != w[2] && w[2] != w[0])
                triangles.push_back(w);
        }
        const std::set<DirectedEdge> boundary = profileBoundaryEdges(triangles);
        if (boundary.empty())
            refuse("The profile has no valid perimeter.");
        const std::size_t V = welded.size();
        const std::size_t T = triangles.size();
        const std::size_t B = boundary.size();
        // Computed in double so that the products cannot wrap, and checked before the large lists
        // are reserved. The limits are a million vertices and a million triangles.
        if (double(V) * double(S) > 1e6 || 2.0 * (double(T) + double(B) * double(L)) > 1e6)
            refuse("The revolution exceeds the mesh complexity limit.");

        // The position in this flat list, loop by loop, becomes the face id offset, so all
        // segments of one profile curve sweep out a single face id.
        std::vector<const Edge*> curves;
        for (const BoundaryLoop& loop : profile.loops)
            for (const BoundaryEdge& entry : loop)
                curves.push_back(&entry.curve);
        const std::vector<std::int32_t> ids =
            boundaryFaceIds(boundary, welded, curves, setup.tolerance, base);

        // Profile vertices on the axis stay where they are: every station uses station 0's.
        std::vector<bool> onAxis(V);
        std::vector<Point3> start(V);
        for (std::size_t v = 0; v < V; ++v) {
            const Point3 p = welded[v];
            const Point3 foot = add(axisPoint, scale(axis, dot(subtract(p, axisPoint), axis)));
            onAxis[v] = distanceBetween(p, foot) <= setup.tolerance;
            start[v] = onAxis[v] ? foot : p;
        }
        SolidMesh out;
        out.vertices.reserve(V * S);
        for (std::size_t k = 0; k < S; ++k) {
            // Each station turns the original profile by its full angle rather than the previous
            // station by one step, so rounding does not build up.
            const StationTurn turn({axisPoint, axis, double(k) * angle / double(L)});
            for (std::size_t v = 0; v < V; ++v)
                out.vertices.push_back(onAxis[v] ? start[v]
                                                 : add(axisPoint, turn.rotateVector(subtract(
                                                                      welded[v], axisPoint))));
        }
        // On-axis vertices map to station 0 whatever k is, so triangles around the axis meet in
        // one vertex. Their copies in later stations only keep the k·V + v numbering regular.
        const auto at = [&](std::size_t k, std::uint64_t v) -> std::uint64_t {
            return (onAxis[v] ? 0 : k) * V + v;
        };
        const bool welds = weldJoinsStations(out.vertices, start, onAxis, axisPoint, axis, angle, L);
        // True when the profile normal points along the sweep. With radial = axis × normal the
        // product is -1, so a positive angle gives false; had prepareRevolve reversed radial, it
        // would give true.
        const bool orientation =
            dot(normal(profile), cross(axis, setup.radial)) * angle > 0;
        out.triangles.reserve(2 * (T + B * L));
        out.face_index.reserve(2 * (T + B * L));
        // The caps get opposite windings so that both face out of the body: when the normal
        // follows the sweep, the start cap is the one reversed.
        if (!fullTurn) {
            for (const Triangle& t : triangles) {
                appendRevolveTriangle(out, setup.size, at(0, t[0]), at(0, t[1]), at(0, t[2]), 0,
                                      orientation);
                appendRevolveTriangle(out, setup.size, at(S - 1, t[0]), at(S - 1, t[1]),
                                      at(S - 1, t[2]), 1, !orientation);
            }
        }
        for (std::size_t k = 0; k < L; ++k) {
            // Wraps to station 0 only on a full turn, where S equals L; on a partial turn k + 1
            // stays below S.
            const std::size_t next = (k + 1) % S;
            std::size_t e = 0;
            for (const auto& [a, b] : boundary) {
                const std::int32_t f = ids[e++];
                const std::uint64_t A0 = at(k, a), B0 = at(k, b);
                const std::uint64_t A1 = at(next, a), B1 = at(next, b);
                // Both branches split the quad along the same diagonal, A0 to B1, and differ only
                // in winding. The side runs each cap edge against the cap's own direction, as a
                // closed surface requires.
                if (orientation) {
                    appendRevolveTriangle(out, setup.size, A0, B0, B1, f, false);
                    appendRevolveTriangle(out, setup.size, A0, B1, A1, f, false);
                } else {
                    appendRevolveTriangle(out, setup.size, A0, B1, B0, f, false);
                    appendRevolveTriangle(out, setup.size, A0, A1, B1, f, false);
                }
            }
        }
        // How far an arc bulges beyond its chord at the largest radius: about 0.003 for radius 10
        // at 128 segments. The profile's own deflection is kept if it is larger.
        const double deflection =
            std::max((1.0 - std::cos(std::abs(angle) / double(L) * 0.5)) * setup.maxRadius,
                     profile.deflection);

        result = rebuildClosedMesh(std::move(out), deflection, welds);
        if (result.status != 0 || result.solids.size() != 1)
            return result;
        const Solid& solid = result.solids[0];
        if (!isValidSolid(solid) || selfIntersects(rebuiltTriangles(solid)))
            refuse("The revolution intersects itself. Check the profile and axis.");
        // The rebuild's sources name the ids given in face_index, which mean nothing to the
        // caller. A face with a source below base came from a cap and is credited to the profile;
        // on a full turn base is 0, so none qualifies.
        for (auto& sources : result.faceSources[0]) {
            const bool cap = std::any_of(sources.begin(), sources.end(),
                                         [base](const FaceSource& s) { return s.face < base; });
            sources.clear();
            if (cap)
                sources.push_back({0, 0});
        }
    } catch (...) {
        // Also reached from refuse after the rebuild has filled the result, so it is the result
        // itself that is marked failed.
        setFailed(result, std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
