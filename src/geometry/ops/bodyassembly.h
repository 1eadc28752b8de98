#pragma once

// Picked faces for body assembly, and the assembly of a closed body from them.

#include "geometry/ops/records.h"

#include <string>
#include <vector>

namespace vrix::geometry {

// Face i of a native solid: its analytic form when it has one, its own triangles and their
// deflection. False, out untouched, for an invalid solid or face number.
bool solidBodyFace(const Solid& solid, int face, BodyFace& out);
// A whole native surface; false for a construction plane or an invalid surface.
bool surfaceBodyFace(const Surface& surface, BodyFace& out);

struct BodyAssemblyResult {
    // 0 the shell is still open (or nothing is selected), 1 a body was made, 2 error.
    int status = 0;
    Solid body;
    std::string message;
};

// Prefers an exact analytic body when every face has an analytic form and they close a shell;
// otherwise stitches the faces' triangles into a mesh body. Never throws.
BodyAssemblyResult assembleBody(const std::vector<BodyFace>& faces);

}  // namespace vrix::geometry
