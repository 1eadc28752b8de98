#pragma once

// Face dividers: a construction line across a planar face, or a closed loop of construction
// edges inside one, divides the face into two faces; removing the divider merges them again.
// Each result holds one solid whose face sources name the input body's faces (body 0). The
// input is never changed, and no function here throws.

#include "geometry/ops/records.h"

#include <utility>
#include <vector>

namespace vrix::geometry {

// Divides the planar face whose outer boundary holds both points along the line between them.
BooleanResult splitFaceByLine(const Solid& solid, Point3 p, Point3 q);
// The same on the body's triangulation, for bodies without an analytic face list.
BooleanResult splitMeshLine(const Solid& solid, Point3 p, Point3 q);
// The point lies on a curve of the loop within 1e-6.
bool loopContainsPoint(const BoundaryLoop& loop, Point3 point);

// Divides the planar face that holds the loop surface's one loop strictly inside into the region
// inside the loop and the face with the loop as a new hole.
BooleanResult splitFaceByLoop(const Solid& solid, const Surface& loop);
// The same on the body's triangulation; the divider runs along the loop's sampled polygon.
BooleanResult splitMeshLoop(const Solid& solid, const Surface& loop);

// The planar surface bounded by the one closed chain of edges through edge `index` (end points
// within 1e-6 join); false, out untouched, when there is no such chain, it is not unique, an
// edge is invalid or the chain bounds no planar surface.
bool splitFaceByEdges(const std::vector<Edge>& edges, int index, Surface& out);
// Shortest chain of edges from vertex t back to s over the edges' (start, end) vertex pairs,
// leaving out edge `index` and edge `without` (-1 for none); empty when there is none.
std::vector<int> findEdgePath(int vertexCount, const std::vector<std::pair<int, int>>& ends,
                              int index, int s, int t, int without);

// Merges the faces that the divider separated back into one face on each side of it.
BooleanResult mergeDividerRegions(const Solid& solid, const Edge& divider);
// The same on the body's triangulation, for bodies without an analytic face list.
BooleanResult mergeMeshDividerRegions(const Solid& solid, const Edge& divider);
// Five points of each edge lie on the other within 1e-6.
bool edgesCoincide(const Edge& a, const Edge& b);

}  // namespace vrix::geometry
