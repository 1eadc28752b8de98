#pragma once

// Rebuild of closed bodies from planar polygon fragments: weld, group into faces, repair
// T-junctions, triangulate, check the 2-manifold, split into shells and attach cavities.

#include "geometry/ops/records.h"
#include "geometry/ops/triangleset.h"

#include <span>
#include <vector>

namespace vrix::geometry {

// One planar polygon of a result, counter-clockwise seen from outside, in normalised coordinates.
struct MeshFragment {
    std::vector<Point3> polygon;
    std::int32_t operand = 0;
    std::int32_t region = 0;
};

// One output face under construction.
struct FaceGroup {
    std::vector<FaceSource> sources;
    Point3 normal{0, 0, 0};
    Point3 point{0, 0, 0};
    bool mergeable = false;
};

double signedPlaneDistance(const FaceGroup& group, const Point3& point);

// True when the closed component (triangles of the mesh listed by index) surrounds the point.
bool componentEnclosesPoint(std::span<const Point3> vertices,
                            std::span<const std::array<std::uint64_t, 3>> triangles,
                            std::span<const std::uint64_t> component, const Point3& q);

// Appends one solid per rebuilt body, with the sources of each of its faces, to the result.
// Throws std::runtime_error with a user message; what was appended before stays in the result.
void reconstructTopology(const std::vector<MeshFragment>& fragments, const TriangleSet& firstSet,
                         const TriangleSet& secondSet, const Point3& centre, double scale,
                         double deflection, BooleanResult& result, double weldTolerance);

}  // namespace vrix::geometry
