#pragma once

// Triangulations of whole bodies at a surface tolerance, and the rebuild of a body from an edited
// triangulation.

#include "geometry/ops/records.h"

namespace vrix::geometry {

// Raises deflection to the largest tolerance the result honours. Throws std::runtime_error when
// a curved body would need more than 512 segments per turn at this tolerance.
SolidMesh tessellateAtTolerance(const Solid& solid, double surfaceTolerance, double& deflection);

// At the body's own tolerance; empty for an invalid solid.
SolidMesh tessellateBody(const Solid& solid);

// Validates and normalises the mesh and rebuilds closed bodies from it; every face's source is
// (0, edited region). Never throws.
BooleanResult rebuildEditedMesh(SolidMesh mesh, double deflection);

}  // namespace vrix::geometry
