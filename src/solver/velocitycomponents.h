#pragma once

#include <QString>

// The Cartesian velocity components a case's mesh resolves, as bits: 1 for x, 2 for y, 4 for z.
constexpr unsigned kAllVelocityComponents = 7;

// A mesh one cell thick along an axis, with both sides of that layer on empty, symmetry or
// symmetryPlane patches, carries no flow along the axis: that velocity component is zero by the
// geometry (the solver does not even solve it between empty sides), and its residual, normalised
// by next to nothing, says nothing about convergence. Such an axis is one whose mesh points all
// lie on two planes across it, whose faces either lie in those planes, on those patches, or
// stand square to them. The components of the other axes are resolved. All three are when the
// polyMesh folder cannot be read, is no such layer, or would leave none.
unsigned resolvedVelocityComponents(const QString& polyMeshFolder);
