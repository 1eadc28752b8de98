#pragma once

// Pull of a face of a body or of a bounded planar surface through a signed distance along its
// normal, or along a path edge. Face sources of a result: the two caps (0, 0) for a surface and
// (0, face) for a body face; every other face comes from no input face.

#include "geometry/ops/records.h"

#include <optional>

namespace vrix::geometry {

// Through the body's triangulation; a curved face needs a path. Never throws.
BooleanResult linearPull(const Solid& body, int face, double distance,
                         const std::optional<Edge>& path);

// An exact prism when there is no path and every boundary edge is a line, arc or circle; the
// triangulated route otherwise. Never throws.
BooleanResult pullSurface(const Surface& profile, double distance,
                          const std::optional<Edge>& path);

// The triangulated route for a planar surface. Never throws.
BooleanResult sweepSurface(const Surface& profile, double distance,
                           const std::optional<Edge>& path);

}  // namespace vrix::geometry
