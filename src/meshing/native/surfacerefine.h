#pragma once

// Adapting the working surface to the sizing field and the input geometry: edges too long for
// the local spacing or whose midpoints stray from a curved face are split (with the midpoint
// projected back onto the face while the surface is being adapted), diagonals are flipped to
// better shapes, short edges collapsed and vertices slid along curved faces; planar faces are
// rebuilt last.

#include "meshing/native/attempt.h"
#include "meshing/native/sizingfield.h"
#include "meshing/native/surfaceconstraint.h"
#include "meshing/native/surfacepoints.h"
#include "meshing/native/surfacetopology.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace vrix::meshing {

class SurfaceChanges;
struct SweepChanges;

struct SurfaceRefinementContext {
    bool adaptation = false;  // project new midpoints onto the input faces
    const Options* options = nullptr;
    const Surface* surface = nullptr;     // the attempt's input
    std::vector<Triangle>* triangles = nullptr;
    std::vector<Point>* points = nullptr;
    const SurfaceConstraint* constraint = nullptr;
    SurfacePointContext* pointContext = nullptr;
};

// Splits every marked edge of the context's triangles at its (projected) midpoint; a triangle
// with k marked edges becomes k + 1 triangles by successive bisection. Throws when a projection
// fails or the triangle count passes the 32-bit topology. `changes` (optional) learns the new
// points and the corners of every split triangle's pieces. The marked edges come sorted and
// unique, or as a set.
void refineProjectedSurface(SurfaceRefinementContext& context,
                            const std::vector<EdgeKey>& marked,
                            SurfaceChanges* changes = nullptr);
void refineProjectedSurface(SurfaceRefinementContext& context, const std::set<EdgeKey>& marked,
                            SurfaceChanges* changes = nullptr);

// Flips diagonals of same-region triangle pairs that are coplanar (or, with a pass constraint,
// within 30 degrees) when the smaller shape measure improves; faces with a plane-table entry are
// left alone. Returns the number of flips. With `sweep` (optional, the same constraint and
// planes at every call) the first sweep passes over the edges whose two ends were not touched
// since the last run, and the flips touch their corners.
std::uint64_t flipSurfaceEdges(std::vector<Triangle>& triangles, const std::vector<Point>& points,
                               const std::function<void()>& cancel,
                               const SurfaceConstraint* passConstraint,
                               const std::map<int, Plane>* planes, SweepChanges* sweep = nullptr);

// Whether the triangle's edge i (corner i to i + 1) must be split, with the rule's bookkeeping.
struct SurfaceAdaptation {
    const SurfaceConstraint& constraint;
    const SurfaceConstraint* passConstraint;  // the constraint when the options use it
    const BoundarySizeField& sizeField;
    SurfaceRefinementContext& refinement;
    PointKeyIndex& keys;
};

// The whole adaptation sequence; writes its counts into the attempt's Result and reports the
// progress 9 to 15.
void adaptSurface(AttemptContext& attempt, SurfaceAdaptation& adaptation);

// Sorts the keys and drops their repeats, as std::sort and std::unique would, for keys whose
// vertices are below pointCount.
void sortUniqueEdgeKeys(std::vector<EdgeKey>& keys, std::size_t pointCount);

// The edges of the triangles that the marking rule splits in one refinement iteration, sorted
// and unique. With
// `sweep` (optional, the same constraint, field and points that do not move between the runs)
// only the triangles with a corner touched since the last run are judged: the others gave no
// edge then (an edge they gave was split, which touches its ends) and would give none now.
std::vector<EdgeKey> markSurfaceEdges(const std::vector<Triangle>& triangles,
                                      const std::vector<Point>& points,
                                      const SurfaceConstraint& c,
                                      const BoundarySizeField& sizeField, bool curvedFaces,
                                      SweepChanges* sweep = nullptr);

}  // namespace vrix::meshing
