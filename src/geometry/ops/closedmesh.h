#pragma once

// The rebuild of an edited mesh that already is one closed body, as pull, sweep and revolve
// build theirs: the general rebuild's result without its fragment reconstruction.

#include "geometry/ops/records.h"

namespace vrix::geometry {

// Welds the mesh as the general rebuild does and, when it is one closed, consistently oriented
// body, makes the body of it directly: faces in order of first use, each tracing to (0, its
// region), a face list when every face is flat. Any other mesh goes through rebuildEditedMesh.
// Without weld the caller vouches that the weld would join nothing. Never throws.
BooleanResult rebuildClosedMesh(SolidMesh mesh, double deflection, bool weld = true);

// The triangles of a rebuilt body as it stands (its own for a mesh body), for the checks that
// follow a rebuild.
SolidMesh rebuiltTriangles(const Solid& solid);

}  // namespace vrix::geometry
