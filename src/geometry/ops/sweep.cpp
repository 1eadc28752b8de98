/*
 * Sweeps one region of a triangle mesh along an edge, or straight along the face normal, into a
 * closed solid. sweepProfile collects the region's triangles and boundary, samples the path from
 * the end that touches the face, and carries the profile from one path point to the next with
 * transportVector. Caps and side strips go into a plain mesh with a face id per triangle, which
 * rebuildClosedMesh turns into the solid. Refusals are thrown anywhere along this way and become a
 * failed result at the end of sweepProfile.
 */
#include "geometry/ops/sweep.h"

#include "geometry/ops/closedmesh.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/planarregion.h"
#include "geometry/ops/selfintersection.h"
#include "geometry/ops/tessellation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace vrix::geometry {

namespace {

[[noreturn]] void refuse(const char* message)
{
    throw std::runtime_error(message);
}

double distanceBetween(Point3 a, Point3 b)
{
    return magnitude(subtract(a, b));
}

// The vector must not be zero, because its length is the divisor.
Point3 unit(Point3 v)
{
    return scale(v, 1.0 / magnitude(v));
}

// One sweep face id per directed boundary edge: a loop turns into one side face per stretch
// between corners (turns of more than 0.15 rad), a smooth loop into one.
std::map<DirectedEdge, std::int32_t> sideFaceIds(const std::set<DirectedEdge>& boundary,
                                                 const std::vector<Point3>& vertices,
                                                 std::int32_t counter)
{
    // Maps a boundary vertex to the one that follows it. A second edge leaving the same vertex
    // would make the walk ambiguous, for example where two loops touch in a point.
    std::map<std::uint64_t, std::uint64_t> successor;
    for (const auto& [a, b] : boundary)
        if (!successor.emplace(a, b).second)
            refuse("The profile perimeter branches.");

    std::map<DirectedEdge, std::int32_t> ids;
    const double cornerCosine = std::cos(0.15);
    while (!successor.empty()) {
        std::vector<std::uint64_t> loop;
        const std::uint64_t start = successor.begin()->first;
        std::uint64_t at = start;
        // Follows one loop and erases its edges on the way, so the outer loop ends when the map is
        // empty. The condition comes last because the walk begins at the start vertex.
        do {
            const auto next = successor.find(at);
            if (next == successor.end())
                refuse("The profile perimeter is open.");
            loop.push_back(at);
            at = next->second;
            successor.erase(next);
        } while (at != start);

        const std::size_t n = loop.size();
        // Wraps around the loop; callers write k + n - 1 for the previous vertex, since an
        // unsigned k - 1 would underflow at 0.
        const auto position = [&](std::size_t k) { return vertices[loop[k % n]]; };
        std::vector<bool> corner(n, false);
        for (std::size_t k = 0; k < n; ++k) {
            const Point3 in = subtract(position(k), position(k + n - 1));
            const Point3 out = subtract(position(k + 1), position(k));
            // Compares cosines instead of angles: a smaller cosine means a sharper turn than 0.15
            // rad.
            corner[k] = dot(in, out) / (magnitude(in) * magnitude(out)) < cornerCosine;
        }
        const auto first = std::find(corner.begin(), corner.end(), true);
        // Numbering starts at a corner, if there is one, so that the smooth stretch holding the
        // loop's first vertex is not split in two.
        const std::size_t s = first == corner.end() ? 0 : std::size_t(first - corner.begin());
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t k = (s + j) % n;
            // The first edge keeps the current id although it starts at a corner. A square with
            // the counter at 2 gets ids 2, 3, 4 and 5, and the next loop begins at 6.
            if (j > 0 && corner[k])
                ++counter;
            ids[{loop[k], loop[(k + 1) % n]}] = counter;
        }
        ++counter;
    }
    return ids;
}

}  // namespace

// An edge shared by two triangles of equal winding appears once in each direction, and the two
// cancel. Triangles 0 1 2 and 0 2 3 cancel 2-0 against 0-2 and leave 0-1, 1-2, 2-3 and 3-0,
// directed as in their triangles.
std::set<DirectedEdge> profileBoundaryEdges(const std::vector<Triangle>& triangles)
{
    std::set<DirectedEdge> edges;
    for (const Triangle& t : triangles)
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = t[k];
            const std::uint64_t b = t[(k + 1) % 3];
            const auto reverse = edges.find({b, a});
            if (reverse != edges.end())
                edges.erase(reverse);
            else
                edges.insert({a, b});
        }
    return edges;
}

// Uses the distance to the triangle's plane when the foot of the perpendicular falls inside the
// triangle, else the distance to the nearest side. A triangle without area has no plane and goes
// straight to its sides.
double pointTriangleDistance(Point3 p, Point3 a, Point3 b, Point3 c)
{
    const Point3 n = cross(subtract(b, a), subtract(c, a));
    const double nn = dot(n, n);
    const double toEdges = std::min({pointSegmentDistance(p, a, b), pointSegmentDistance(p, b, c),
                                     pointSegmentDistance(p, c, a)});
    if (!(nn > 0))
        return toEdges;
    const Point3 q = subtract(p, scale(n, dot(subtract(p, a), n) / nn));
    // Weights of the foot point q relative to the corners; they sum to 1, and a negative one means
    // q lies beyond the opposite side. The small negative limit lets points on a side count as
    // inside despite rounding.
    const double wa = dot(cross(subtract(b, q), subtract(c, q)), n) / nn;
    const double wb = dot(cross(subtract(c, q), subtract(a, q)), n) / nn;
    const double wc = 1.0 - wa - wb;
    if (std::min({wa, wb, wc}) >= -1e-10)
        return distanceBetween(p, q);
    return toEdges;
}

// Rotates v by the turn that takes one direction into the other, about their common perpendicular,
// with no added twist. From x to y, the vector x becomes y and z stays z. Both directions must
// have unit length.
Point3 transportVector(Point3 v, Point3 from, Point3 to)
{
    const Point3 k = cross(from, to);
    const double s = magnitude(k);
    const double c = std::clamp(dot(from, to), -1.0, 1.0);
    // Without a perpendicular there is no axis, so v is returned as it is. This is right for equal
    // directions; opposite ones have to be ruled out by the caller, as sweepProfile does.
    if (s < 1e-12)
        return v;
    const Point3 u = scale(k, 1.0 / s);
    return add(add(scale(u, dot(u, v) * (1.0 - c)), scale(cross(u, v), s)), scale(v, c));
}

// Swapping the last two corners reverses the winding. The mesh keeps one face id per triangle, so
// the two lists must grow together.
void appendSweepTriangle(SolidMesh& mesh, std::uint64_t i0, std::uint64_t i1, std::uint64_t i2,
                         std::int32_t face, bool flip)
{
    mesh.triangles.push_back(flip ? Triangle{i0, i2, i1} : Triangle{i0, i1, i2});
    mesh.face_index.push_back(face);
}

bool pathEndAttached(SweepAttachment& at, Point3 point)
{
    const std::vector<Point3>& v = *at.vertices;
    if (at.planar) {
        // A planar face needs the point in its plane first, then either inside its loops or within
        // the tolerance of the boundary.
        if (!(std::abs(dot(subtract(point, at.face->origin), at.normal)) <= at.tolerance))
            return false;
        if (pointInsideSurface(point, *at.face))
            return true;
        for (const auto& [a, b] : *at.boundary)
            if (pointSegmentDistance(point, v[a], v[b]) < at.tolerance)
                return true;
        return false;
    }
    for (const Triangle& t : *at.triangles) {
        const Point3 c0 = v[t[0]], c1 = v[t[1]], c2 = v[t[2]];
        if (pointTriangleDistance(point, c0, c1, c2) <= at.tolerance) {
            // On a curved face the normal is that of the first triangle close enough to the point.
            // It is written into the attachment, and sweepProfile reads it later as the profile
            // normal, so the call has a lasting effect when it succeeds.
            at.normal = unit(cross(subtract(c1, c0), subtract(c2, c0)));
            return true;
        }
    }
    return false;
}

BooleanResult sweepProfile(const Surface& face, const SolidMesh& mesh, int region, double distance,
                           const std::optional<Edge>& path, double deflection, bool planar)
{
    BooleanResult result;
    try {
        // With a path the distance is not used to build the points, but it must still be finite.
        if (!std::isfinite(distance) || (!path && std::abs(distance) < 1e-12))
            refuse("Enter a nonzero pull distance.");

        std::vector<Triangle> triangles;
        for (std::size_t i = 0; i < mesh.triangles.size(); ++i)
            if (i < mesh.face_index.size() && mesh.face_index[i] == region)
                triangles.push_back(mesh.triangles.at(i));
        // Corner numbers are checked before anything indexes the vertices with them.
        for (const Triangle& t : triangles)
            for (const std::uint64_t c : t)
                if (c >= mesh.vertices.size())
                    refuse("The selected face has no valid perimeter.");
        const std::set<DirectedEdge> boundary = profileBoundaryEdges(triangles);
        if (triangles.empty() || boundary.empty())
            refuse("The selected face has no valid perimeter.");

        Bounds box;
        for (const Point3& p : mesh.vertices)
            expandBounds(box, p);
        // Grows with the model: a box diagonal of 100 gives 1e-6, while small models stay at the
        // floor of 1e-7.
        const double tolerance = std::max(1e-8 * distanceBetween(box.max, box.min), 1e-7);
        SweepAttachment attachment{&face,     planar,    &triangles, &mesh.vertices,
                                   &boundary, tolerance, normal(face)};

        std::vector<Point3> points;
        bool reversedPath = false;
        if (path) {
            if (!isValid(*path))
                refuse("Invalid sweep edge.");
            points = path->sample(2e-4);
            // The path's start is tried first. If only its end touches the face, the points are
            // reversed so that the sweep always begins at the profile.
            if (points.empty() || !pathEndAttached(attachment, points.front())) {
                if (points.empty() || !pathEndAttached(attachment, points.back()))
                    refuse("The sweep edge must be attached to the selected face.");
                std::reverse(points.begin(), points.end());
                reversedPath = true;
            }
        } else {
            // A straight pull needs just two stations; a negative distance goes against the
            // normal.
            points = {face.origin, add(face.origin, scale(attachment.normal, distance))};
        }
        const std::size_t N = points.size();
        if (N < 2)
            refuse("The sweep path is empty.");
        const std::size_t T = triangles.size();
        const std::size_t B = boundary.size();
        // Counts the triangles to come before building them: two caps of T and two per boundary
        // edge and step. A square of 2 triangles and 4 edges pulled straight gives 2 * (2 + 4) =
        // 12. Doubles keep the product from overflowing.
        if (2.0 * (double(T) + double(N - 1) * double(B)) > 1e6)
            refuse("The sweep exceeds the mesh complexity limit.");
        const bool closed = distanceBetween(points.front(), points.back()) <= tolerance;

        std::vector<Point3> tangents(N);
        tangents[0] = subtract(points[1], points[0]);
        // Inner points take the chord between their neighbours, the last one the chord from its
        // predecessor.
        for (std::size_t i = 1; i < N; ++i)
            tangents[i] = subtract(points[std::min(i + 1, N - 1)], points[i - 1]);
        if (path && !closed) {
            // The ends of an open path take the curve's own direction: a one-sided chord would
            // lag half a sample step and tilt every section and the end cap with it.
            const Point3 d0 = edgeDerivative(*path, 0.0);
            const Point3 d1 = edgeDerivative(*path, 1.0);
            // On a reversed path the new start is the edge's old end, so the two derivatives
            // change places and sign.
            tangents.front() = reversedPath ? scale(d1, -1.0) : d0;
            tangents.back() = reversedPath ? scale(d0, -1.0) : d1;
        }
        for (Point3& t : tangents) {
            const double length = magnitude(t);
            // A vanishing tangent gives no direction to carry the profile along; the negated test
            // also catches NaN.
            if (!(length >= 1e-12))
                refuse("The sweep path contains a cusp.");
            t = scale(t, 1.0 / length);
        }
        if (closed) {
            // On a closed path the first and last point coincide, so both take the mean of their
            // directions and the two sections can match.
            const Point3 seam = add(tangents.front(), tangents.back());
            if (!(magnitude(seam) >= 1e-12))
                refuse("The closed sweep has an invalid seam.");
            tangents.front() = tangents.back() = unit(seam);
        }
        const Point3 n = attachment.normal;
        // A path that runs within the profile plane would sweep out no volume. The sign tells
        // whether it leaves along the normal or against it, and the winding of caps and sides
        // depends on that.
        const double d = dot(tangents.front(), n);
        if (!(std::abs(d) >= 1e-6))
            refuse("The sweep path must leave the profile plane.");
        const bool orientation = d > 0;

        // Profile vertices in order of first appearance, with their offsets from the path start.
        std::vector<std::int64_t> local(mesh.vertices.size(), -1);
        std::vector<std::uint64_t> profile;
        for (const Triangle& t : triangles)
            for (const std::uint64_t c : t)
                if (local[c] < 0) {
                    local[c] = std::int64_t(profile.size());
                    profile.push_back(c);
                }
        const std::size_t V = profile.size();
        std::vector<Point3> offsets(V);
        for (std::size_t j = 0; j < V; ++j)
            offsets[j] = subtract(mesh.vertices[profile[j]], points[0]);

        SolidMesh out;
        out.vertices.reserve(N * V);
        // Output vertex number of profile vertex j at path point i, stored at i * V + j.
        std::vector<std::uint64_t> stations(N * V);
        // The offsets are carried on from station to station, so the rotation builds up along the
        // path, while the originals stay for the closing test.
        std::vector<Point3> working = offsets;
        for (std::size_t i = 0; i < N; ++i) {
            if (i >= 1) {
                // Must come before the transport, which has no rotation axis for opposite
                // directions.
                if (dot(tangents[i], tangents[i - 1]) < -0.999999)
                    refuse("The sweep path reverses direction.");
                for (Point3& o : working)
                    o = transportVector(o, tangents[i - 1], tangents[i]);
            }
            if (closed && i == N - 1) {
                // A path that leaves its plane can bring the section back rotated. It must land on
                // the first one within the tolerance, or the tube could not be joined.
                for (std::size_t j = 0; j < V; ++j)
                    if (!(distanceBetween(working[j], offsets[j]) <= tolerance))
                        refuse("The sweep frame does not close without twisting.");
                // The last station reuses the vertices of the first, so a closed tube joins up
                // without doubled vertices.
                std::copy_n(stations.begin(), V, stations.begin() + std::ptrdiff_t(i * V));
                continue;
            }
            for (std::size_t j = 0; j < V; ++j) {
                stations[i * V + j] = out.vertices.size();
                out.vertices.push_back(add(points[i], working[j]));
            }
        }
        const auto at = [&](std::size_t station, std::uint64_t vertex) {
            return stations[station * V + std::size_t(local[vertex])];
        };

        if (!closed)
            for (const Triangle& t : triangles) {
                // The start cap faces back from the path and the end cap forward, hence the
                // opposite flips. Caps take ids 0 and 1, so side ids start at 2 when the sweep is
                // open.
                appendSweepTriangle(out, at(0, t[0]), at(0, t[1]), at(0, t[2]), 0, orientation);
                appendSweepTriangle(out, at(N - 1, t[0]), at(N - 1, t[1]), at(N - 1, t[2]), 1,
                                    !orientation);
            }
        const std::map<DirectedEdge, std::int32_t> ids =
            sideFaceIds(boundary, mesh.vertices, closed ? 0 : 2);
        for (std::size_t i = 1; i < N; ++i)
            for (const DirectedEdge& e : boundary) {
                const std::int32_t id = ids.at(e);
                const std::uint64_t A0 = at(i - 1, e.first), B0 = at(i - 1, e.second);
                const std::uint64_t A1 = at(i, e.first), B1 = at(i, e.second);
                // Splits the strip between two stations along the diagonal A0 to B1. Both orders
                // use the same diagonal and differ in winding, to agree with the caps.
                if (orientation) {
                    appendSweepTriangle(out, A0, B0, B1, id, false);
                    appendSweepTriangle(out, A0, B1, A1, id, false);
                } else {
                    appendSweepTriangle(out, A0, B1, B0, id, false);
                    appendSweepTriangle(out, A0, A1, B1, id, false);
                }
            }

        if (path && path->kind != EdgeKind::Line) {
            double size = 2.0 * path->radius;
            if (path->kind == EdgeKind::BSpline) {
                Bounds poles;
                for (const Point3& p : path->poles)
                    expandBounds(poles, p);
                // For a spline the size is the diagonal of the box around its poles, for other
                // curves the diameter.
                size = distanceBetween(poles.max, poles.min);
            }
            // A curved path is itself an approximation by samples, so the deflection is raised to
            // 2e-4 of its size and never lowered. A radius of 5 gives 0.002.
            deflection = std::max(deflection, std::max(2e-4 * size, 1e-7));
        }

        result = rebuildClosedMesh(std::move(out), deflection);
        // A failed rebuild, or one with several solids, is returned as it came, without the checks
        // below.
        if (result.status != 0 || result.solids.size() != 1)
            return result;
        const Solid& solid = result.solids[0];
        if (!isValidSolid(solid) || selfIntersects(rebuiltTriangles(solid)))
            refuse("The sweep intersects itself. Reduce the profile size or change the path.");
        for (auto& sources : result.faceSources[0]) {
            // Rebuilt faces first refer to the ids of the temporary mesh. Caps are pointed back to
            // the selected region, and side faces end up without a source. On a closed sweep ids 0
            // and 1 are side faces, so the test excludes it.
            const bool cap = !closed && !sources.empty() &&
                             (sources.front().face == 0 || sources.front().face == 1);
            sources.clear();
            if (cap)
                sources.push_back({0, region});
        }
    } catch (...) {
        setFailed(result, std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
