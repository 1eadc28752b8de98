#pragma once

// Comparisons of planar surfaces by their loops. The first surface is the reference (the
// existing surface or the candidate container), the second the one tested against it.

#include "geometry/kernel/surface.h"

namespace vrix::geometry {

// Same plane, coinciding outer loops and a one-to-one pairing of coinciding holes (2e-7).
bool sameLoops(const Surface& a, const Surface& b);

// Same plane and coinciding outer loops within max(tolerance, 2e-7); holes are not compared.
bool regionMatchesSurface(const Surface& a, const Surface& b, double tolerance);

// Same plane, and seven samples of every curve of b's outer loop lie on a's outer loop or
// inside a. Both surfaces need an outer loop.
bool edgesLieOn(const Surface& a, const Surface& b);

// Same plane, and b's outer loop, split at all its contacts with a's edges, lies on a's edges or
// inside a at every contact and between every two contacts.
bool regionCoversSurface(const Surface& a, const Surface& b);

}  // namespace vrix::geometry
