#pragma once

// A Delaunay triangulation of points in a parameter plane that always covers one fixed enclosing
// triangle, built by Bowyer-Watson insertion, and the flips that force constrained edges into it
// and restore the constrained Delaunay property. Every decision uses the exact 2-D predicates.

#include "meshing/native/records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vrix::meshing {

using PlanarTriangle = std::array<std::int32_t, 3>;
using PlanarEdge = std::pair<std::int32_t, std::int32_t>;  // smaller index first
// Edge key to the triangles that use it, in the order they were added.
using PlanarEdgeIndex = std::map<PlanarEdge, std::vector<std::int32_t>>;

class PlanarTriangulation {
public:
    // The enclosing triangle (-32, -32), (32, -32), (0, 32) as points 0, 1, 2 and triangle 0.
    explicit PlanarTriangulation(std::function<void()> cancel);

    // Inserts q and returns its index; afterwards the kept triangles come first in their old
    // order, followed by the new fan (counterclockwise) in cavity-edge key order. Throws
    // "Planar surface point insertion failed." when no triangle could be made (q appended).
    std::int32_t insertPoint(const UV& q);

    std::vector<UV> points;
    std::vector<PlanarTriangle> triangles;
    std::function<void()> cancel;
};

// Clears the index and rebuilds it from the triangles.
void countTriangleEdges(PlanarEdgeIndex& index, const PlanarTriangulation& triangulation);

// Forces every constrained edge (a, b) into the triangulation by flips, then flips the others
// until the constrained Delaunay property holds. False when an edge cannot be restored or a flip
// limit is reached; the triangulation is left as far as the flips got.
bool makeConstrainedDelaunay(PlanarTriangulation& triangulation,
                             const std::vector<PlanarEdge>& constrained);

// makeConstrainedDelaunay run again and again on one triangulation whose triangles change only
// through these runs (its points may move in between): after a run that flipped nothing the
// next one reuses its edge table and edge order instead of building them again.
class ConstrainedDelaunay {
public:
    ConstrainedDelaunay();
    ~ConstrainedDelaunay();
    bool run(PlanarTriangulation& triangulation, const std::vector<PlanarEdge>& constrained);

private:
    struct Kept;
    std::unique_ptr<Kept> kept;
};

}  // namespace vrix::meshing
