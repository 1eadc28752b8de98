#pragma once

// Revolve of a bounded planar profile about an axis in its plane, through a signed angle of at
// most one full turn: an exact solid of revolution for a full turn of straight edges, otherwise
// a triangulated body with one station every 1/128 of a turn.

#include "geometry/ops/records.h"

#include <cstdint>
#include <string>

namespace vrix::geometry {

// What the revolve knows of a checked profile and axis.
struct RevolveSetup {
    SurfaceMesh mesh;  // the profile triangulated at 2e-4
    Point3 minimum;
    Point3 maximum;
    Point3 axis;    // unit
    Point3 radial;  // unit, in the profile plane, towards the profile
    double size = 0.0;
    double tolerance = 0.0;  // max(size·1e-9, 1e-7)
    double maxRadius = 0.0;  // largest distance of a profile vertex from the axis
};

// False with the message when the profile and axis cannot form a solid of revolution; the
// setup is meaningful only after true. Never throws.
bool prepareRevolve(RevolveSetup& setup, const Surface& profile, Point3 axisPoint,
                    Point3 axisDirection, std::string& message);

// The same checks, leaving nothing behind.
bool checkRevolveAxis(const Surface& profile, Point3 axisPoint, Point3 axisDirection,
                      std::string& message);

// Face sources: a partial turn's two caps (0, 0), every other face none. Never throws.
BooleanResult revolveProfile(const Surface& profile, Point3 axisPoint, Point3 axisDirection,
                             double angle);

// (distance from the axis along radial, height along the axis, 0).
Point3 revolveCoordinates(const RevolveSetup& setup, Point3 axisPoint, Point3 point);

// Appends (i0, i1, i2), or (i0, i2, i1) when flipped, unless its area vanishes against size.
void appendRevolveTriangle(SolidMesh& mesh, double size, std::uint64_t i0, std::uint64_t i1,
                           std::uint64_t i2, std::int32_t face, bool flip);

}  // namespace vrix::geometry
