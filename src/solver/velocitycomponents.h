#pragma once

#include <QString>

// The Cartesian velocity components a case's mesh resolves, as bits: 1 for x, 2 for y, 4 for z.
constexpr unsigned kAllVelocityComponents = 7;

// A mesh that is a slab across an axis, its two sides on empty, symmetry or symmetryPlane
// patches and every other boundary face standing square to the axis, carries no flow along the
// axis: that velocity component is zero by the geometry (the solver does not even solve it
// between empty sides), and its residual, normalised by next to nothing, says nothing about
// convergence. The slab may be one cell thick or several (Generate refines a thin slab across
// its gap). The components of the other axes are resolved. All three are when the polyMesh
// folder cannot be read, is no such slab, or would leave none.
unsigned resolvedVelocityComponents(const QString& polyMeshFolder);
// The same for a case, where a slab of several layers still carries flow along its axis when
// the case drives it: a swirling fan, a zone rotating about another axis, or a velocity given
// with a component along it. A slab one cell thick lets none through its sides.
unsigned resolvedVelocityComponentsOfCase(const QString& caseFolder);
