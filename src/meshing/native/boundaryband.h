#pragma once

// Removal of numerical caps: thin groups of cells between the input surface and the mesh
// boundary, every vertex within the matching tolerance of one input triangle, where the mesh
// boundary folds over itself. A cap goes only when the faces it uncovers match the input and
// face outward, surface vertices keep cells and boundary faces, the coverage of every input
// triangle stays within its tolerance, and the removed volume stays within 1e-11 of the mesh's.

#include "meshing/native/matchmemo.h"
#include "meshing/native/surfaceindex.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vrix::meshing {

// Returns the number of removed cells; `cells` loses them (the others keep their order) and
// `faces` is kept consistent with the cells, renumbered. Throws when `faces` does not describe
// the cells. The boundary faces' matches go through `memo` when there is one. `cellsClear`, when
// given, is set to whether every cell was positive with quality (tetQuality on `worldPoints`) at
// most 1000 on entry: the cells left are then too.
std::uint64_t removeBoundaryBandCells(std::vector<Cell>& cells, const std::vector<Point>& points,
                                      const std::vector<Triangle>& triangles,
                                      const std::vector<Plane>& planes, const SurfaceIndex& index,
                                      double tolerance, std::int32_t surfacePointCount,
                                      OutputFaceMap& faces, const std::function<void()>& cancel,
                                      const std::vector<Point>& worldPoints,
                                      MatchMemo* memo = nullptr, bool* cellsClear = nullptr);

}  // namespace vrix::meshing
