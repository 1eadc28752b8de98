#pragma once

// Recognition of the ellipses that the kernel stores as closed nine-pole rational quadratic
// B-splines, so that sketch tools can treat such an edge as an ellipse again.

#include "geometry/kernel/edge.h"

namespace vrix::geometry {

// True when the edge is a full ellipse in the standard nine-pole form; then center is its centre
// and majorAxis and minorAxis the semi-axis vectors, the longer first (pole 0's first on a tie).
// The outputs are written while the test runs and mean nothing when it fails.
bool ellipseFromSpline(const Edge& edge, Point3& center, Point3& majorAxis, Point3& minorAxis);

}  // namespace vrix::geometry
