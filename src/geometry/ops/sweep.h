#pragma once

// The triangulated core of Pull and Sweep: one face region of a triangulation moved along a
// straight offset or a path edge, closed with caps and side walls and rebuilt into one body.

#include "geometry/ops/records.h"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vrix::geometry {

using DirectedEdge = std::pair<std::uint64_t, std::uint64_t>;

// The boundary of a set of triangles, oriented like them: an edge whose reverse was met before
// cancels it, every other is kept.
std::set<DirectedEdge> profileBoundaryEdges(const std::vector<Triangle>& triangles);

// Moves the triangles of the region along the path edge, or by distance along the face normal
// when there is none. Face sources of the result: the caps (0, region), every other face none.
// Never throws; the inputs are not changed.
BooleanResult sweepProfile(const Surface& face, const SolidMesh& mesh, int region, double distance,
                           const std::optional<Edge>& path, double deflection, bool planar);

double pointTriangleDistance(Point3 p, Point3 a, Point3 b, Point3 c);

// v turned by the rotation that takes the unit direction from into the unit direction to.
Point3 transportVector(Point3 v, Point3 from, Point3 to);

// Appends (i0, i1, i2), or (i0, i2, i1) when flipped, with its face id.
void appendSweepTriangle(SolidMesh& mesh, std::uint64_t i0, std::uint64_t i1, std::uint64_t i2,
                         std::int32_t face, bool flip);

// What the attachment test of a path end reads: the face, its region triangles with their
// boundary, the sweep tolerance and the normal, which a curved face replaces by the normal of the
// triangle that the end touches.
struct SweepAttachment {
    const Surface* face = nullptr;
    bool planar = true;
    const std::vector<Triangle>* triangles = nullptr;
    const std::vector<Point3>* vertices = nullptr;
    const std::set<DirectedEdge>* boundary = nullptr;
    double tolerance = 0.0;
    Point3 normal;
};

bool pathEndAttached(SweepAttachment& attachment, Point3 point);

}  // namespace vrix::geometry
