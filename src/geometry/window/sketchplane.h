#pragma once

#include "geometry/kernel/point3.h"

#include <vector>

// The sketch plane of the geometry view and the plane arithmetic of drawing on it: the dominant
// axis of its normal, moving points onto it, the view ray's point on it with grid snapping, the
// plane of a flat body face and the cursor constraints of the arc and ellipse tools. Pure: no
// view, no Qt.
namespace vrix::geoview {

using geometry::Point3;

// Distance within which a point counts as lying on the sketch plane (metres).
constexpr double kOnPlaneTolerance = 1e-7;

// Origin and two orthonormal in-plane axes; the normal is U x V.
struct SketchPlane {
    Point3 origin{0.0, 0.0, 0.0};
    Point3 u{1.0, 0.0, 0.0};
    Point3 v{0.0, 1.0, 0.0};

    Point3 normal() const { return geometry::cross(u, v); }
    // The world point of plane coordinates (a, b).
    Point3 at(double a, double b) const;
    // |(p - origin) . normal| <= 1e-7.
    bool contains(Point3 p) const;
};

// The fixed planes 0 XY, 1 YZ, 2 XZ through the world origin; other indices give XY.
SketchPlane presetPlane(int index);

// Index 0, 1 or 2 of the largest |n_i|; a tie goes to the lower index.
int dominantAxis(Point3 n);

// p with its coordinate along `axis` replaced so that it lies on the plane; unchanged for an
// axis of -1.
Point3 snapPointToPlane(Point3 p, const SketchPlane& plane, int axis);
// v with its coordinate along `axis` replaced so that it is parallel to a plane of normal n.
Point3 snapVectorToPlane(Point3 v, Point3 n, int axis);

// Rounds the plane coordinates to the nearest multiple of the spacing, halves away from zero.
// False for a spacing that is not finite or not positive.
bool snapToGrid(double& a, double& b, double spacing);

// Where the view ray from `nearPoint` (depth 0) to `farPoint` (depth 1) meets the plane, the
// plane coordinates snapped to the grid when `gridSpacing` is given (> 0 means snap). False when
// the ray runs along the plane, meets it outside the near-far segment, the spacing is unusable
// or the result is not finite.
bool planePointOnRay(Point3 nearPoint, Point3 farPoint, const SketchPlane& plane, bool snap,
                     double gridSpacing, Point3& out);

// The plane of a face given by its polygons (corner points in order): origin at the first
// corner of the first polygon with a non-degenerate fan triangle, normal turned towards the
// camera, V as close to world Z as possible (world Y for a horizontal face), U = V x n. False,
// out untouched, when no polygon has a usable triangle or a corner lies off the plane by more
// than max(1e-10, 1e-7 x the face's extent, 64 ulp of its largest coordinate).
bool planeFromFacePolygons(const std::vector<std::vector<Point3>>& polygons,
                           Point3 cameraPosition, SketchPlane& out);

// Unit direction of the ellipse's minor axis: n x (major point - centre), normalised.
Point3 ellipseMinorDirection(Point3 normal, Point3 centre, Point3 majorPoint);

// The arc tool's end point: p moved radially onto the circle about the centre through the start.
// False when p lies on the centre (within 1e-7); `moved` tells whether p was off the circle by
// more than 1e-7.
bool constrainToArc(Point3 p, Point3 centre, Point3 start, Point3& out, bool& moved);
// The ellipse tool's minor point: p moved onto the minor axis line through the centre, no
// farther out than the major radius. `moved` tells whether p moved by more than 1e-7.
Point3 constrainToEllipseMinor(Point3 p, Point3 normal, Point3 centre, Point3 majorPoint,
                               bool& moved);

// Whether a curve end point may be snapped to while the arc waits for its end (it lies on the
// arc's circle) or the ellipse for its minor point (it lies on the minor axis within the major
// radius).
bool onArcCircle(Point3 candidate, Point3 centre, Point3 start);
bool onEllipseMinorAxis(Point3 candidate, Point3 normal, Point3 centre, Point3 majorPoint);

// Unit vector of v, or (0, 0, 0) when its length is zero or not finite.
Point3 normalized(Point3 v);

}  // namespace vrix::geoview
