/*
 * Gives touching regions triangulations that can agree where they meet, by taking the free choices
 * away from the single region. A first pass collects the regions' analytic faces, tracks the
 * largest radius on the curved ones, and moves seams and circle start points to places that follow
 * from axis directions. One segment count then comes from that radius and the tolerance, and a
 * second pass meshes the regions with it. The passes cannot be merged, because the count depends
 * on all regions.
 */
#include "geometry/ops/sharedsurfaces.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vrix::geometry {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

constexpr const char* kTooFine = "Shared curved interfaces exceed the native tessellation limit.";

// The band test and the seam move of a curved face whose trim is one loop of straight edges.
void alignCurvedFace(AnalyticFace& face)
{
    // A face is a full band when its straight-edged trim spans 2 pi in x and fills its bounding
    // rectangle by area. Such a band may start its turn at any angle, so turning the axes and
    // rewriting the trim as 0 to 2 pi leaves the surface unchanged.
    if (face.trim.loops.size() != 1)
        return;
    double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
    for (const BoundaryEdge& entry : face.trim.loops[0]) {
        if (entry.curve.kind != EdgeKind::Line)
            return;
        for (const Point3& p : {entry.curve.a, entry.curve.b}) {
            umin = std::min(umin, p.x);
            umax = std::max(umax, p.x);
            vmin = std::min(vmin, p.y);
            vmax = std::max(vmax, p.y);
        }
    }
    const double a = area(face.trim);
    const double du = umax - umin;
    if (!(std::abs(du - kTwoPi) < 1e-8 &&
          std::abs(a - (vmax - vmin) * du) < std::max(a, 1.0) * 1e-9))
        return;
    face.axis_x = seamAxis(face.axis_z);
    face.axis_y = cross(face.axis_z, face.axis_x);
    face.trim = rectangleTrim(0, kTwoPi, vmin, vmax);
}

// The canonical normal of a circle's plane: its largest component (x before y before z on ties)
// is positive.
Point3 canonicalNormal(const Point3& m)
{
    // The comparisons are strict, so the earlier component wins a tie. In (0.6, 0, -0.8) the
    // largest is z, and the result is (-0.6, 0, 0.8).
    double largest = m.x;
    if (std::abs(m.y) > std::abs(largest))
        largest = m.y;
    if (std::abs(m.z) > std::abs(largest))
        largest = m.z;
    return largest < 0 ? scale(m, -1.0) : m;
}

void alignPlanarFace(AnalyticFace& face)
{
    for (auto& loop : face.trim.loops) {
        for (BoundaryEdge& entry : loop) {
            const Edge& curve = entry.curve;
            if (curve.kind != EdgeKind::Circle ||
                std::abs(curve.last - curve.first - kTwoPi) > 1e-8)
                continue;
            Edge world;
            face.worldEdge(entry, world);
            const Point3 m = cross(world.axis_x, world.axis_y);
            const Point3 o = canonicalNormal(m);
            const bool flipped = o.x != m.x || o.y != m.y || o.z != m.z;
            const Point3 x = seamAxis(o);
            const Point3 y = cross(o, x);
            const Point3 c = subtract(world.center, face.origin);
            Edge circle;
            circle.kind = EdgeKind::Circle;
            circle.center = {dot(c, face.axis_x), dot(c, face.axis_y), 0};
            circle.axis_x = {dot(x, face.axis_x), dot(x, face.axis_y), 0};
            circle.axis_y = {dot(y, face.axis_x), dot(y, face.axis_y), 0};
            circle.radius = world.radius;
            circle.first = 0;
            circle.last = kTwoPi;
            entry.curve = circle;
            // Turning the normal over reverses the sense in which the angle grows, so the flag is
            // switched to keep the loop running the same way.
            if (flipped)
                entry.backward = !entry.backward;
        }
    }
}

}  // namespace

Point3 seamAxis(const Point3& z)
{
    // Switching to y when z is close to x keeps v well away from zero length before the division.
    // z and -z give the same result, so faces with opposite axes share a seam.
    const Point3 r = std::abs(z.x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
    const Point3 v = subtract(r, scale(z, dot(r, z)));
    return scale(v, 1.0 / magnitude(v));
}

void alignFaceSeams(std::vector<AnalyticFace>& faces)
{
    for (AnalyticFace& face : faces) {
        if (face.kind != AnalyticFaceKind::Plane)
            alignCurvedFace(face);
        else
            alignPlanarFace(face);
    }
}

std::vector<SolidMesh> prepareSharedSurfaces(const std::vector<Solid>& regions, double t)
{
    double a = 0;
    std::vector<std::vector<AnalyticFace>> faceLists;
    faceLists.reserve(regions.size());
    for (const Solid& region : regions) {
        std::vector<AnalyticFace> faces = analyticFaces(region, Solid{});
        for (const AnalyticFace& face : faces) {
            if (face.kind == AnalyticFaceKind::Plane)
                continue;
            a = std::max(a, face.radius);
            if (face.kind != AnalyticFaceKind::Cone)
                continue;
            // A cone's radius is linear in p.y, so along a straight trim edge its largest size is
            // at an end.
            for (const auto& loop : face.trim.loops) {
                for (const BoundaryEdge& entry : loop) {
                    for (double end : {0.0, 1.0}) {
                        const Point3 p = entry.curve.valueAt(entry.backward ? 1.0 - end : end);
                        a = std::max(a, std::abs(face.radius + p.y * face.slope));
                    }
                }
            }
        }
        alignFaceSeams(faces);
        faceLists.push_back(std::move(faces));
    }

    double alpha = kPi / 16;
    if (a > 0) {
        // A chord spanning the angle 2 alpha on radius a strays from the arc by a(1 - cos alpha),
        // which is set equal to t. With a = 10 and t = 0.01, alpha is about 0.0447 and n is 71,
        // rounded up to 72 segments below.
        alpha = std::acos(std::clamp(1.0 - t / a, -1.0, 1.0));
        if (!(alpha > 0))
            throw std::runtime_error(kTooFine);
    }
    const double n = std::ceil(kPi / alpha);
    // Tested before the cast, while n is still a double. 512 is a multiple of 4, so the rounding
    // below cannot pass the limit.
    if (n > 512)
        throw std::runtime_error(kTooFine);
    int segments = std::max(16, static_cast<int>(n));
    if (segments % 4 != 0)
        segments += 4 - segments % 4;

    std::vector<SolidMesh> meshes;
    meshes.reserve(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (faceLists[i].empty()) {
            meshes.push_back(tessellateSolid(regions[i], segments));
            continue;
        }
        std::string message;
        const auto body = createAnalyticBody(std::move(faceLists[i]), message);
        if (!body)
            throw std::runtime_error("Shared native surface preparation failed: " + message);
        meshes.push_back(tessellateAnalyticBody(*body, segments, t, true));
    }
    return meshes;
}

}  // namespace vrix::geometry
