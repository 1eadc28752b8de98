#pragma once

// Delaunay insertion in a parameter plane that makes exactly the triangles of
// PlanarTriangulation::insertPoint over the same points, in the same order, in time about
// proportional to each cavity instead of to the whole triangulation.
//
// Every triangle knows its three neighbours. A new point is found by walking from the last fan,
// and its cavity (the triangles whose closed circumcircle holds it) grows over neighbours from
// the triangle that holds it: in a Delaunay triangulation that set is connected and bounded by a
// simple polygon each edge of which has the point strictly on its inner side. Removed triangles
// are only marked, so the live ones keep their order, and the fan is appended in edge-key order.
// When the walk or the cavity does not show those conditions (a point on or outside the
// enclosing triangle), that insertion and every later one tests every triangle instead.

#include "meshing/native/planar.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vrix::meshing {

class PlanarDelaunay {
public:
    explicit PlanarDelaunay(std::function<void()> cancel);

    // As PlanarTriangulation::insertPoint, with the same errors. The search for q starts at a
    // triangle of point `near` when one is live (a point close to q saves time), else at the
    // last fan; the triangles made do not depend on where it starts.
    std::int32_t insertPoint(const UV& q, std::int32_t near = -1);

    const std::vector<UV>& points() const { return points_; }

    // The live triangles in order, as PlanarTriangulation holds them after the same insertions.
    PlanarTriangulation triangulation() const;

    // Whether every edge (a, b) joins two vertices of one live triangle; false when that is not
    // shown (after an exhaustive insertion the neighbours are gone).
    bool hasEdges(const std::vector<PlanarEdge>& edges) const;

private:
    struct Boundary {
        PlanarEdge key;
        std::int32_t s = -1, e = -1;  // directed as in its cavity triangle
        std::int32_t outer = -1;      // the live triangle across it, or -1
    };

    std::int32_t locate(const UV& q, std::int32_t near) const;
    bool collectCavity(const UV& q, std::int32_t start);
    bool linkFan();
    void commitFan(std::int32_t r);
    void compact();
    std::int32_t insertExhaustively(const UV& q);

    std::vector<UV> points_;
    std::vector<PlanarTriangle> slots;  // every triangle made since the last compaction
    std::vector<std::array<std::int32_t, 3>> across;  // neighbour across edge k, or -1
    std::vector<char> alive;
    std::size_t liveCount = 0;
    std::int32_t last = 0;  // a live triangle to start the walk from
    std::vector<std::int32_t> corner;  // per point, a live triangle using it (or a dead one)
    bool exhaustive = false;
    std::function<void()> cancel;

    // Per insertion: 2 epoch + 1 marks a cavity triangle, 2 epoch one tested and kept.
    std::vector<std::uint32_t> stamp;
    std::uint32_t epoch = 0;
    std::vector<std::int32_t> cavity;
    std::vector<Boundary> boundary;
    // Per point, the fan edge starting / ending there (positions in `boundary`), else -1.
    std::vector<std::int32_t> startsAt, endsAt;
    std::vector<std::array<std::int32_t, 2>> fanLinks;  // per boundary edge: next, previous
};

}  // namespace vrix::meshing
