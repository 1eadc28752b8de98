#pragma once

// The stages of one attempt after the input checks, each reading and filling the attempt state.

#include "meshing/native/attemptstate.h"

#include <set>

namespace vrix::meshing {

// Smooth regions, reference surface, domain quantities, surface constraint, adaptation (unless
// skipped) and the checks of the prepared surface; fills the prepared surface of the state and
// the Result's surface.
void runSurfaceStage(AttemptState& state);

// Delaunay insertion of the prepared points and boundary recovery until every prepared triangle
// is covered; marks the recovered faces protected.
void recoverBoundary(AttemptState& state);

// Interior refinement, the cells of the domain, the numerical boundary band and the output.
void runVolumeStage(AttemptState& state);

// The surface-point context of the state's working points.
SurfacePointContext surfacePointContext(AttemptState& state);

// Area A and enclosed volume V of a closed triangle set.
void surfaceAreaAndVolume(const std::vector<Triangle>& triangles, const std::vector<Point>& points,
                          double& area, double& volume);

}  // namespace vrix::meshing
