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

struct SweepChanges;

std::uint64_t collapseFeatureVertices(std::vector<Triangle>& triangles, std::vector<Point>& points,
                                      const SurfaceConstraint& c,
                                      const std::function<void()>& cancel,
                                      const BoundarySizeField* sizeField);

// With `sweep` (optional, the same spacing, constraint, planes and field at every call) a
// collapse touches the corners of the triangles it rewrites or removes, and a run after one
// that settled tries only the vertices with a corner of their fan touched since.
std::uint64_t
collapseShortSurfaceEdges(std::vector<Triangle>& triangles, std::vector<Point>& points,
                          double spacing, const std::function<void()>& cancel,
                          const SurfaceConstraint* constraint, const std::map<int, Plane>* planes,
                          const BoundarySizeField* sizeField, SweepChanges* sweep = nullptr);

// What one relocation call leaves for the next over the same points: when each vertex was last
// tried and last moved, and the triangles around it then. A trial reads only the vertex's fan
// and the positions of the fan's vertices, so a vertex whose fan is unchanged since a trial that
// failed, with none of its fan moved since, would fail again: the next call does not retry it.
// Collapses and flips between the calls change some fans; those vertices are tried afresh.
struct RelocationMemory {
    std::vector<std::uint64_t> tried;    // step of the last trial, 0 for none
    std::vector<std::uint64_t> movedAt;  // step of the last move
    std::uint64_t clock = 0;
    std::vector<std::size_t> fanStart;  // per vertex, its fan's first entry in `fans`
    std::vector<Triangle> fans;         // the fans at the end of the last call
    std::vector<std::int32_t> anchor;   // per vertex, the input triangle of its last projection
    // Per vertex the other vertices of its fan at the end of the last call, ascending, in one
    // list: `neighbourStart` holds each vertex's first entry, and the end.
    std::vector<std::int32_t> neighbourStart, neighbourItems;
    // Per vertex, whether it lay within the tolerance of a face when last measured for it, and
    // the step then: the answer holds while the vertex stays.
    struct Verdict {
        std::uint64_t at = 0;
        int face = 0;
        bool near = false;
    };
    std::vector<Verdict> verdicts;
};

// A caller that relocates several times passes one `memory` (optional) so that later calls skip
// the trials that cannot succeed and reuse earlier measures. Points may be removed between the
// calls (collapses) but not renumbered nor moved.
std::uint64_t relocateSurfaceVertices(std::vector<Triangle>& triangles, std::vector<Point>& points,
                                      const SurfaceConstraint& c,
                                      const std::function<void()>& cancel,
                                      const std::map<int, Plane>* planes,
                                      const BoundarySizeField* sizeField,
                                      RelocationMemory* memory = nullptr);

}  // namespace vrix::meshing
