#pragma once

// Trim of a sketch edge: the segment between the neighbouring intersections with the other
// sketch edges around a clicked point is removed, or a given parameter interval. Parameters are
// the edge's normalised ones.

#include "geometry/kernel/edge.h"

#include <string>
#include <vector>

namespace vrix::geometry {

struct TrimResult {
    bool ok = false;  // the trim is possible and removes something
    // The removed interval; on a closed curve last may exceed 1 (through the start point).
    double first = 0.0;
    double last = 1.0;
    std::vector<Edge> removed;
    std::vector<Edge> kept;
    std::string message;  // empty on success
};

// The segment of the edge around the click point, cut by the other edges that lie in the plane
// through the edge's start with normal n. Never throws.
TrimResult trimSketchEdge(const Edge& edge, const std::vector<Edge>& others, Point3 click,
                          Point3 n);

// Removes [a, b] from the edge (b up to a + 1 on a closed curve). Never throws.
TrimResult trimSketchSegment(const Edge& edge, double a, double b);

// Not a line, and its ends within 1e-7.
bool isClosedCurve(const Edge& edge);

// Appends the pieces of the edge between a and b that are valid and longer than 1e-6.
void appendEdgePieces(const Edge& edge, double a, double b, std::vector<Edge>& pieces);

// Every point of the edge sampled at 2e-4 lies within 1e-7 of the plane (n of unit length).
bool edgeLiesInPlane(Point3 origin, Point3 n, const Edge& edge);

}  // namespace vrix::geometry
