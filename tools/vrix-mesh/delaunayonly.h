#pragma once

// The --delaunay-only mode: the input surface's points inserted into the Delaunay store in the
// driver's order, the cells whose centroid lies inside kept, and the mesher's output assembly
// over them. Without boundary recovery this meshes only inputs whose boundary the Delaunay
// tetrahedralisation of their points already conforms to (convex ones); the assembly refuses the
// others.

#include "meshing/native/records.h"

#include <functional>
#include <string>

namespace vrix::tools {

// Throws std::runtime_error with the mesher's message when the surface is refused.
meshing::Result meshDelaunayOnly(const meshing::Surface& input,
                                 const std::function<void(const std::string&)>& log);

}  // namespace vrix::tools
