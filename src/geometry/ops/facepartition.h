#pragma once

// Division of one planar face of a body whose faces all have an analytic form: the face is
// replaced by the planar faces of the two regions that divider edges cut out of it, and the body
// is rebuilt as an analytic body whose face sources name the input faces (body 0).

#include "geometry/ops/records.h"

#include <vector>

namespace vrix::geometry {

// The body's faces in world coordinates, in face order; empty when the body must be divided as a
// triangle mesh (a mesh body of more than 256 faces, or a face without analytic form).
std::vector<AnalyticFace> dividerFaces(const Solid& solid);

// A probe point just inside the region, next to the middle of one of its outline's curves,
// lies inside the face.
bool regionLiesInSurface(const Surface& region, const Surface& face);

// Face `face` (from dividerFaces) divided by the edges; the two regions take indices face and
// face + 1, later faces move up by one. Never throws.
BooleanResult divideAnalyticFace(const Solid& solid, const std::vector<AnalyticFace>& faces,
                                 int face, const std::vector<Edge>& dividers);

// The analytic body of the faces, refused unless it keeps the input's volume and surface area
// (relative 1e-8). Never throws.
BooleanResult assemblePartitionedBody(const Solid& input, std::vector<AnalyticFace> faces,
                                      std::vector<std::vector<FaceSource>> sources);

}  // namespace vrix::geometry
