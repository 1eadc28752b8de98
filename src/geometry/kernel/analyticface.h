#pragma once

#include "geometry/kernel/surface.h"

#include <cstdint>

namespace vrix::geometry {

// Kind codes of AnalyticFace::kind.
struct AnalyticFaceKind {
    enum : std::int32_t { Plane = 0, Cylinder = 1, Cone = 2, Sphere = 3 };
};

// An exact face: a plane, cylinder, cone or sphere restricted to a region of its (u, v)
// parameter plane by a trim surface. u and v are radians for angles, metres for lengths:
//   plane      S = origin + u·axis_x + v·axis_y
//   curved     S = origin + rho(v)·(cos u·axis_x + sin u·axis_y) + h(v)·axis_z with
//              cylinder rho = radius, h = v; cone rho = radius + slope·v, h = v;
//              sphere rho = radius·cos v, h = radius·sin v (v the latitude).
// Any other kind evaluates like a cylinder. Outward is along S_u x S_v unless reversed.
struct AnalyticFace {
    std::int32_t kind = AnalyticFaceKind::Plane;
    Point3 origin;
    Point3 axis_x{1.0, 0.0, 0.0};
    Point3 axis_y{0.0, 1.0, 0.0};
    Point3 axis_z{0.0, 0.0, 1.0};
    double radius = 0.0;  // cylinder, sphere; cone radius at v = 0
    double slope = 0.0;   // growth of a cone's radius per unit of v
    Surface trim;         // loops in the (u, v) plane at z = 0, default frame, no mesh
    bool reversed = false;

    struct Partials {
        Point3 su;
        Point3 sv;
    };

    Point3 valueAt(double u, double v) const;
    Partials partials(double u, double v) const;
    // (u, v, 0) of a world point; for curved kinds the branch of u nearest to referenceU.
    Point3 project(Point3 point, double referenceU) const;
    // The point (u, v, ·) lies in the trim region.
    bool contains(Point3 p) const;
    // World-space curve of one trim entry (its backward flag is not used). Always true; a curve
    // that must be fitted may throw the fitting error of fitCubicCurve.
    bool worldEdge(const BoundaryEdge& boundary, Edge& out) const;
    // Gradient of the face's equation at a point: the normal direction, pointing away from the
    // axis or centre, not normalised and not negated for a reversed face.
    Point3 normalAt(Point3 point) const;
};

}  // namespace vrix::geometry
