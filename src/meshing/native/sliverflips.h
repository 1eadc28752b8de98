#pragma once

// Sliver removal by edge flips: for a nearly flat tetrahedron, each of its edges in turn is
// replaced, together with the ring of cells around it, by the best triangulation of the ring
// polygon joined to the edge's two ends (the 3-2 flip for three cells, n cells by 2(n - 2) in
// general). No point moves or is added, and the mesh boundary stays as it is.

#include "meshing/native/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vrix::meshing {

// 6 V / L^3 of a positive cell (L its longest edge), 0 when the cell is flat or inverted.
double sliverMeasure(const std::vector<Point>& points, const Cell& cell);

// True only when sliverMeasure of the cell is above `threshold` (1e-12 <= threshold < 1); false
// when that is not certain. Without its roots, division and exact path: most cells are far
// above the thresholds the flips use.
bool sliverMeasureSurelyAbove(const std::vector<Point>& points, const Cell& cell,
                              double threshold);

// sliverMeasureSurelyAbove of two cells, evaluated together.
std::array<bool, 2> sliverMeasuresSurelyAbove(const std::vector<Point>& points, const Cell& first,
                                              const Cell& second, double threshold);

// The six edges of a cell, vertex positions (0,1), (0,2), (0,3), (1,2), (1,3), (2,3), each sorted.
std::array<std::pair<std::int32_t, std::int32_t>, 6> cellEdges(const Cell& cell);

// The boundary faces of a set of cells under their sorted keys, with +1 when the outward vertex
// order is an even permutation of the key and -1 when odd; empty when the set is not a proper
// cavity (a face used twice the same way round, or more than twice).
std::map<FaceKey, int> orientedBoundaryFaces(const std::vector<Cell>& cells);

// Appends the two positive cells made of the ring triangle (a, b, c) and each end of `edge`;
// returns the smaller of their sliver measures, or -1 when the ends do not lie strictly on
// opposite sides of the triangle.
double ringTriangleCells(std::int32_t a, std::int32_t b, std::int32_t c,
                         const std::pair<std::int32_t, std::int32_t>& edge,
                         const std::vector<Point>& points, std::vector<Cell>& out);

// The vertices around the edge (u, w) in walk order, starting at the smallest, given the cells
// that share the edge (indices into `cells`); false when they do not close one ring. `scratch`
// holds each vertex's two neighbours (kept by the caller to reuse its memory).
bool edgeRing(const std::vector<Cell>& cells, std::int32_t u, std::int32_t w,
              const std::vector<std::int32_t>& around,
              std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>>& scratch,
              std::vector<std::int32_t>& ring);

// Flips away the cells whose sliver measure is at most `threshold`; returns the number of edge
// removals. The list holds only live cells on return.
std::size_t removeSlivers(std::vector<Cell>& cells, const std::vector<Point>& points,
                          const std::function<void()>& cancel, double threshold);

}  // namespace vrix::meshing
