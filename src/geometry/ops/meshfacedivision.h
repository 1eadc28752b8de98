#pragma once

// Division of one face on a body's triangulation, for bodies that the analytic route does not
// take. The divided face keeps its index for one part; the other part is labelled with the
// body's face count while the mesh is rebuilt, and its sources are mapped back to the face.

#include "geometry/ops/polygonsplit.h"
#include "geometry/ops/records.h"

#include <functional>
#include <vector>

namespace vrix::geometry {

// Length of the diagonal of the solid's bounding box: the scale of the mesh routes' tolerances.
double boundsDiagonal(const Solid& solid);

// Appends the polygon as a fan (a triangle as itself) with the face index; zero-area triangles
// are left out, their vertices stay. Vertices are not shared with earlier polygons.
void appendPolygon(SolidMesh& mesh, const Polygon& polygon, int face);

// Cuts the face's triangles by the planes and labels each piece by the side test at its mean
// point (true: the new part). Refuses more than 500,000 triangles. Never throws.
BooleanResult divideMeshFaceByPlanes(const Solid& solid, int face,
                                     const std::vector<OrientedPlane>& planes,
                                     const std::function<bool(Point3)>& side);

// Replaces the face by the triangulations of the planar regions; the first keeps the index.
// Never throws.
BooleanResult divideMeshFaceByRegions(const Solid& solid, int face,
                                      const std::vector<Surface>& regions);

}  // namespace vrix::geometry
