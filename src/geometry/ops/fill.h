#pragma once

// Fill: the fluid volume inside selected walls. The walls (bodies and surfaces) are merged into
// one welded triangle mesh with one face region per wall face, the edge chains around the
// openings are offered for picking, the picked chains become planar caps, and the closed volumes
// that walls and caps bound become new bodies.

#include "geometry/ops/edgepolylines.h"
#include "geometry/ops/records.h"

#include <string>
#include <vector>

namespace vrix::geometry {

struct FillWalls {
    SolidMesh mesh;  // welded wall triangles in model coordinates, face_index the region
    // Per region: the wall (bodies 0 .. B - 1, then surfaces B ..) and its face there.
    std::vector<FaceSource> regionSources;
    std::vector<bool> regionFromBody;  // per region: a body face, not a wall surface
    std::vector<VertexChain> openings;  // the pickable chains; a closed one repeats its start
    double tolerance = 0.0;             // the largest deflection of the walls
};

// False, the record emptied, with the message when the walls cannot be filled. Never throws.
bool prepareFillWalls(const std::vector<Solid>& bodies, const std::vector<Surface>& surfaces,
                      FillWalls& walls, std::string& message);

// One planar cap per opening (an island inside an opening makes a hole). False, the list
// empty, with the message when the picked chains do not close planar loops. Never throws.
bool fillOpeningLoops(const FillWalls& walls, const std::vector<std::int32_t>& picked,
                      std::vector<Surface>& caps, std::string& message);

// Caps the picked openings and returns every enclosed fluid volume as a mesh body, with the
// source of each face: the wall face, or (-1, cap number) for a cap. Status 0 with "Capped fluid
// volume created." on success. Never throws; the walls are not changed.
BooleanResult capFluidVolume(const FillWalls& walls, const std::vector<std::int32_t>& picked);

}  // namespace vrix::geometry
