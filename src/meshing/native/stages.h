#pragma once

// The stages of one attempt after the input checks, each reading and filling the attempt state.

#include "meshing/native/attemptstate.h"

#include <cstdint>
#include <functional>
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

// With quality optimisation: sliver flips, redundant-vertex collapse, smoothing and quality
// reconnection of the domain cells, surface vertices fixed.
void optimizeVolumeQuality(AttemptState& state);

// With quality optimisation, after the band cleanup: when a cell is numerically bad in metres,
// collapses auxiliary vertices within the boundary tolerance and cleans the band again through
// `cleanBand` (which returns the cells it removed).
void sourceBoundedCleanup(AttemptState& state, const std::function<std::uint64_t()>& cleanBand);

// Patch assignment, the source-checked cleanup, the resolution loop for the spacing and grading
// bounds and the non-orthogonality gate; leaves the world points and the boundary faces current.
void resolveVolumeQuality(AttemptState& state);

// The surface-point context of the state's working points.
SurfacePointContext surfacePointContext(AttemptState& state);

// Area A and enclosed volume V of a closed triangle set.
void surfaceAreaAndVolume(const std::vector<Triangle>& triangles, const std::vector<Point>& points,
                          double& area, double& volume);

}  // namespace vrix::meshing
