#pragma once

// Surface passes that remove or move vertices of the working surface without leaving the input
// geometry: collapses along nearly straight feature curves, collapses of short edges inside a
// region, and relocation of vertices along curved faces. Removed points stay in the point list
// (the caller compacts); removed triangles are dropped when a pass ends.

#include "meshing/native/sizingfield.h"
#include "meshing/native/surfaceconstraint.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace vrix::meshing {

std::uint64_t collapseFeatureVertices(std::vector<Triangle>& triangles, std::vector<Point>& points,
                                      const SurfaceConstraint& c,
                                      const std::function<void()>& cancel,
                                      const BoundarySizeField* sizeField);

std::uint64_t collapseShortSurfaceEdges(std::vector<Triangle>& triangles,
                                        std::vector<Point>& points, double spacing,
                                        const std::function<void()>& cancel,
                                        const SurfaceConstraint* constraint,
                                        const std::map<int, Plane>* planes,
                                        const BoundarySizeField* sizeField);

// `nearFace` (optional) answers SurfaceConstraint::within at the squared tolerance: a caller
// that relocates several times passes one cache so that later calls reuse earlier measures.
std::uint64_t relocateSurfaceVertices(std::vector<Triangle>& triangles, std::vector<Point>& points,
                                      const SurfaceConstraint& c,
                                      const std::function<void()>& cancel,
                                      const std::map<int, Plane>* planes,
                                      const BoundarySizeField* sizeField,
                                      FaceToleranceCache* nearFace = nullptr);

}  // namespace vrix::meshing
