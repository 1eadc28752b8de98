#pragma once

// Partition of touching volume regions into conjugate-heat-transfer regions whose shared faces
// are separate, identically triangulated and labelled with the region on the other side.

#include "geometry/ops/triangleset.h"

#include <string>
#include <utility>
#include <vector>

namespace vrix::geometry {

struct RegionInterfaceResult {
    // One rebuilt solid per region, in input order; its faces are the new faces.
    std::vector<Solid> regionSolids;
    // The union of all regions (one body when they are all connected through interfaces).
    std::vector<Solid> unionBodies;
    // Per region, per new face: the input faces it comes from (always one).
    std::vector<std::vector<std::vector<int>>> faceOrigins;
    // Per region, per new face: the region on its other side, or -1.
    std::vector<std::vector<int>> faceNeighbours;
    std::string message;
    bool success = false;
    // True only when no region touches another face to face.
    bool noSharedInterface = false;
};

// Never throws: every failure resets the result and sets only its message.
RegionInterfaceResult buildRegionInterfaces(const std::vector<Solid>& regions);

// (curved area, planar area), in normalised units, of the candidate's triangles that lie face to
// face on a triangle of one of the mesh-body sets.
std::pair<double, double>
scoreTessellationMatch(const Point3& centre, double diagonal, const Solid& region,
                       const std::vector<std::unique_ptr<TriangleSet>>& meshBodySets,
                       SolidMesh candidate);

}  // namespace vrix::geometry
