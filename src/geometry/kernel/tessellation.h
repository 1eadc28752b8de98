#pragma once

#include "geometry/kernel/surface.h"

#include <vector>

namespace vrix::geometry {

// Triangles of one surface (counter-clockwise about its normal); the sampling tolerance is
// relative to each curve's size (callers pass 2e-4). Empty on failure.
SurfaceMesh tessellateSurface(const Surface& s, double tolerance);

// The surfaces' tessellations with welded vertices and the list position of each triangle's
// surface as its face number. Empty on failure.
SolidMesh tessellateFaces(const std::vector<Surface>& faces);

// True when the mesh's faces 0 .. n-1 form one closed, connected, consistently orientable shell;
// flips then holds n entries, 1 for the faces that must be reversed to agree with face 0.
bool orientShellFaces(const SolidMesh& mesh, int n, std::vector<int>& flips);

// Area-weighted centroid of the surface's tessellation at 2e-4; its origin when that is empty.
Point3 surfaceCentroid(const Surface& s);

}  // namespace vrix::geometry
