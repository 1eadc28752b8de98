/*
 * Builds the box, cylinder or sphere that encloses a list of solids, or refuses with a message
 * when the requested size does not contain them. The box comes from the merged bounding boxes plus
 * clearances. The cylinder check measures the needed radius and length with fitCylinder, which
 * itself starts from a box without clearances, and the sphere check compares its radius with
 * farthestDistance. Nothing is cached between calls, and exceptions end as a message or, for the
 * distance, as infinity.
 */
#include "geometry/ops/enclosure.h"

#include "geometry/ops/failure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrix::geometry {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr const char* kNoSources = "Select at least one visible solid body for the enclosure.";

Point3 axisDirection(int axis)
{
    return axis == 0 ? Point3{1, 0, 0} : (axis == 1 ? Point3{0, 1, 0} : Point3{0, 0, 1});
}

double component(const Point3& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

bool finiteBounds(const SolidBounds& box)
{
    return isFinite(box.first) && isFinite(box.second);
}

// The eight corners of the local box (0..dx, 0..dy, 0..dz) of a solid's frame.
std::array<Point3, 8> frameCorners(const Solid& s, const Point3& size)
{
    std::array<Point3, 8> corners;
    int n = 0;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k)
                corners[n++] = pointInFrame(s, i * size.x, j * size.y, k * size.z);
        }
    }
    return corners;
}

// These corners lie on a box along the model axes, whereas frameCorners follows the solid's own
// frame and so stays tight for a rotated box.
std::array<Point3, 8> boundsCorners(const SolidBounds& box)
{
    std::array<Point3, 8> corners;
    int n = 0;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k)
                corners[n++] = {i ? box.second.x : box.first.x, j ? box.second.y : box.first.y,
                                k ? box.second.z : box.first.z};
        }
    }
    return corners;
}

// The radius of the end circle at the top of a cylinder or cone.
double topRadius(const Solid& s)
{
    return s.kind == SolidKind::Cone ? s.top_radius : s.radius;
}

}  // namespace

bool EnclosureSources::boxEnclosure(const EnclosureClearances& clearances, Solid& out,
                                    std::string& message) const
try {
    message.clear();
    if (empty()) {
        message = kNoSources;
        return false;
    }
    // Zero is allowed and puts that side of the box exactly on the sources' bounds. NaN needs the
    // isfinite test, since NaN < 0 is false.
    for (double c : clearances) {
        if (!std::isfinite(c) || c < 0) {
            message = "Enclosure clearances must be finite and nonnegative.";
            return false;
        }
    }
    // The limits start inverted so that the first source replaces them; the empty test above keeps
    // them from reaching the box. For example, sources spanning x 0 to 2 and 5 to 6 merge to 0 to
    // 6, and clearances of 1 below and 2 above give -1 to 8.
    Point3 lo{1e300, 1e300, 1e300};
    Point3 hi{-1e300, -1e300, -1e300};
    for (const Solid& source : *this) {
        if (!isValidSolid(source)) {
            message = "The enclosure selection contains an invalid solid body.";
            return false;
        }
        const SolidBounds box = boundingBox(source);
        if (!finiteBounds(box)) {
            message = "A selected body's bounds are invalid.";
            return false;
        }
        lo = {std::min(lo.x, box.first.x), std::min(lo.y, box.first.y),
              std::min(lo.z, box.first.z)};
        hi = {std::max(hi.x, box.second.x), std::max(hi.y, box.second.y),
              std::max(hi.z, box.second.z)};
    }
    const Point3 corner1 = subtract(lo, {clearances[0], clearances[1], clearances[2]});
    const Point3 corner2 = add(hi, {clearances[3], clearances[4], clearances[5]});
    if (!boxFromCorners(corner1, corner2, out)) {
        message = "The enclosure dimensions are invalid or too small.";
        return false;
    }
    return true;
} catch (...) {
    message = failureMessage(std::current_exception());
    return false;
}

bool EnclosureSources::fitCylinder(int axis, Point3& centre, double& radius, double& length,
                                   std::string& message) const
try {
    message.clear();
    if (axis < 0 || axis > 2) {
        message = "Select a valid X, Y or Z cylinder axis.";
        return false;
    }
    Solid tight;
    // With zero clearances this gives the common bounds, and it also turns away an empty selection
    // or an invalid body before the loop below reads the solids.
    if (!boxEnclosure({0, 0, 0, 0, 0, 0}, tight, message))
        return false;
    // The cylinder's axis runs through the middle of the common box, and its length is the box's
    // extent along that axis. Only the radius has to be measured body by body.
    centre = add(tight.origin, scale(tight.dimensions, 0.5));
    length = component(tight.dimensions, axis);
    radius = 0;
    const Point3 a = axisDirection(axis);
    const Point3 c = centre;
    // Distance of p from the axis line: the part of d along the axis is removed and the length of
    // the rest is taken. With the Z axis through the origin, (3, 4, 9) gives 5.
    auto radial = [&](const Point3& p) {
        const Point3 d = subtract(p, c);
        return magnitude(subtract(d, scale(a, dot(d, a))));
    };
    for (const Solid& s : *this) {
        double reach = 0;
        const bool round = s.kind == SolidKind::Cylinder || s.kind == SolidKind::Cone;
        if (s.kind == SolidKind::Sphere) {
            // The absolute value accepts a body whose axis points the opposite way. Its end
            // circles then lie square to the enclosing axis, so each reaches its centre's offset
            // plus its radius; the larger of the two also covers the side between them.
            reach = radial(s.origin) + s.radius;
        } else if (round && std::abs(dot(s.axis_z, a)) > 0.9999999999) {
            const Point3 top = pointInFrame(s, 0, 0, s.dimensions.z);
            reach = std::max(radial(s.origin) + s.radius, radial(top) + topRadius(s));
        } else if (s.kind == SolidKind::Box) {
            // Distance from a line is a convex function, so over a flat-sided body it is greatest
            // at a corner. The mesh branch relies on the same fact when it visits only the
            // vertices.
            for (const Point3& p : frameCorners(s, s.dimensions))
                reach = std::max(reach, radial(p));
        } else if (s.kind == SolidKind::Mesh) {
            // Mesh vertices are stored in the solid's own frame and must be mapped to model
            // coordinates before they are measured.
            for (const Point3& v : s.mesh_body->vertices)
                reach = std::max(reach, radial(pointInFrame(s, v.x, v.y, v.z)));
        } else {
            // A tilted cylinder or cone also ends up here. The corners of its bounding box contain
            // it but can lie outside the body, so this radius may be larger than the body itself
            // needs.
            for (const Point3& p : boundsCorners(boundingBox(s)))
                reach = std::max(reach, radial(p));
        }
        radius = std::max(radius, reach);
    }
    if (!isFinite(centre) || !std::isfinite(radius) || !std::isfinite(length)) {
        message = "The source bounds exceed the cylinder numerical range.";
        return false;
    }
    return true;
} catch (...) {
    message = failureMessage(std::current_exception());
    return false;
}

bool EnclosureSources::cylinderEnclosure(const EnclosureCylinder& cylinder, Solid& out,
                                         std::string& message) const
try {
    message.clear();
    if (!std::isfinite(cylinder.radius) || !std::isfinite(cylinder.length) ||
        cylinder.radius <= 1e-7 || cylinder.length <= 1e-7) {
        message = "Enter a positive, finite cylinder radius and length.";
        return false;
    }
    Point3 centre;
    double radius = 0;
    double length = 0;
    if (!fitCylinder(cylinder.axis, centre, radius, length, message))
        return false;
    // Exact equality passes. A lone box of 6 by 8 by 10 along Z needs radius 5, half the diagonal
    // of its 6 by 8 side, and length 10.
    if (radius > cylinder.radius || length > cylinder.length) {
        message = "The cylinder must fully enclose the selected bodies. Increase its radius or "
                  "length.";
        return false;
    }
    const Point3 a = axisDirection(cylinder.axis);
    // Extra length is shared equally between both ends: needing 10 and asking for 14 leaves 2
    // beyond the sources at each end.
    const Point3 base = subtract(centre, scale(a, cylinder.length / 2));
    const Point3 top = add(centre, scale(a, cylinder.length / 2));
    // The rim point must be offset square to the axis. X serves for the Y and Z axes, but would
    // run along the X axis itself, so Y is used there.
    const Point3 rimDirection = cylinder.axis == 0 ? Point3{0, 1, 0} : Point3{1, 0, 0};
    const Point3 rim = add(base, scale(rimDirection, cylinder.radius));
    if (!cylinderFromPoints(base, rim, top, out)) {
        message = "The cylinder dimensions are invalid or too small.";
        return false;
    }
    return true;
} catch (...) {
    message = failureMessage(std::current_exception());
    return false;
}

// Infinity is the only failure signal here, for an empty list, a centre that is not finite, an
// invalid body or an exception. Callers must test for it before using the value as a radius.
double EnclosureSources::farthestDistance(const Point3& c) const
try {
    if (empty() || !isFinite(c))
        return kInfinity;
    double farthest = 0;
    for (const Solid& s : *this) {
        if (!isValidSolid(s))
            return kInfinity;
        double reach = 0;
        if (s.kind == SolidKind::Sphere) {
            reach = magnitude(subtract(s.origin, c)) + s.radius;
        } else if (s.kind == SolidKind::Cylinder || s.kind == SolidKind::Cone) {
            // The farthest point of a cylinder or cone lies on one of its end circles. For each
            // circle, h is the offset of its plane from c along the body's axis and rho the offset
            // of its centre across it; the farthest rim point is at rho plus the radius. With
            // radius 1, height 2 and c at the base centre, the base gives 1 and the top hypot(2,
            // 1), about 2.236.
            const Point3 centres[2] = {s.origin, pointInFrame(s, 0, 0, s.dimensions.z)};
            const double radii[2] = {s.radius, topRadius(s)};
            for (int e = 0; e < 2; ++e) {
                const Point3 d = subtract(centres[e], c);
                const double h = dot(d, s.axis_z);
                const double rho = magnitude(subtract(d, scale(s.axis_z, h)));
                reach = std::max(reach, std::hypot(h, rho + radii[e]));
            }
        } else if (s.kind == SolidKind::Box) {
            for (const Point3& p : frameCorners(s, s.dimensions))
                reach = std::max(reach, magnitude(subtract(p, c)));
        } else if (s.kind == SolidKind::Mesh) {
            for (const Point3& v : s.mesh_body->vertices)
                reach = std::max(reach, magnitude(subtract(pointInFrame(s, v.x, v.y, v.z), c)));
        } else {
            for (const Point3& p : boundsCorners(boundingBox(s)))
                reach = std::max(reach, magnitude(subtract(p, c)));
        }
        farthest = std::max(farthest, reach);
    }
    return farthest;
} catch (...) {
    return kInfinity;
}

bool EnclosureSources::sphereEnclosure(const EnclosureSphere& sphere, Solid& out,
                                       std::string& message) const
try {
    message.clear();
    if (empty()) {
        message = kNoSources;
        return false;
    }
    if (!isFinite(sphere.centre) || !std::isfinite(sphere.radius) || sphere.radius <= 1e-7) {
        message = "Enter a finite sphere centre and a positive radius.";
        return false;
    }
    // An infinite result is reported as bad geometry before the size comparison, which would
    // otherwise ask for a larger radius that could never be enough.
    const double needed = farthestDistance(sphere.centre);
    if (!std::isfinite(needed)) {
        message = "The enclosure selection contains invalid solid geometry.";
        return false;
    }
    if (needed > sphere.radius) {
        message = "The sphere must fully enclose the selected bodies. Increase its radius or "
                  "change its centre.";
        return false;
    }
    // The sphere is defined by its centre and one surface point, here one radius away along X.
    if (!sphereFromPoints(sphere.centre, add(sphere.centre, {sphere.radius, 0, 0}), out)) {
        message = "The sphere dimensions are invalid or too small.";
        return false;
    }
    return true;
} catch (...) {
    message = failureMessage(std::current_exception());
    return false;
}

}  // namespace vrix::geometry
