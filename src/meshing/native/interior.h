#pragma once

// Interior refinement: seeds a short way inside the boundary, then passes in which every inside
// cell much longer than the local spacing proposes its circumcentre (or centroid), largest
// first, inserted with the recovered boundary protected unless it comes too close to a point or
// to the boundary. `spacings`, when given, receives the spacing looked up for every point (each
// being the size field's spacingAt there, to the bit) for the later passes to reuse.

#include "meshing/native/delaunay.h"
#include "meshing/native/gradation.h"
#include "meshing/native/sizingfield.h"
#include "meshing/native/surfaceindex.h"

#include <functional>
#include <string>
#include <vector>

namespace vrix::meshing {

void refineInterior(DelaunayMesh& mesh, std::vector<Point>& points, const SurfaceIndex& boundary,
                    double spacing, const Options& options, Result& result,
                    const std::function<void()>& cancel,
                    const std::function<void(const std::string&)>& log,
                    const BoundarySizeField& sizeField, const std::vector<Point>& surfacePoints,
                    const std::vector<Triangle>& surfaceTriangles,
                    VertexSpacingMemo* spacings = nullptr);

}  // namespace vrix::meshing
