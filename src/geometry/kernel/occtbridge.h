#pragma once

// Conversion between the native geometry records and OpenCASCADE shapes. The only place where
// the two meet; every failure is a null shape, false or an empty list, never an exception.

#include "geometry/kernel/solid.h"

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <vector>

namespace vrix::geometry {

// Native to OpenCASCADE.
TopoDS_Edge edgeToOcct(const Edge& edge);
TopoDS_Face surfaceToOcct(const Surface& surface);
// A TopoDS_Solid in a shape; the faces of a Mesh solid carry triangulations only.
TopoDS_Shape solidToOcct(const Solid& solid);
// Face n of a Revolved or an Analytic solid.
TopoDS_Face revolvedFaceToOcct(const Solid& solid, int n);
TopoDS_Face analyticFaceToOcct(const Solid& solid, int n);

// OpenCASCADE to native.
bool edgeFromOcct(const TopoDS_Edge& edge, Edge& out);
// Planar faces only.
bool surfaceFromOcctFace(const TopoDS_Face& face, Surface& out);
bool triangulateOcctFace(const TopoDS_Face& face, SurfaceMesh& out);
// A valid solid as an exact FaceList when all its faces are planar, else as a Mesh solid meshed
// at the deflection (0: automatic) and the angular deflection (0 < angle <= 0.5 radians).
bool meshFromOcctShape(const TopoDS_Shape& shape, Solid& out, double deflection,
                       double angularDeflection);
// The faces of a shape made from the solid by solidToOcct, in the solid's face order; empty when
// they cannot be matched.
std::vector<TopoDS_Shape> matchOcctFaces(const Solid& solid, const TopoDS_Shape& shape);

// A solid whose faces carry only triangulations rebuilt as a faceted B-rep solid (one planar
// face per triangle), for STEP export; a null shape on failure.
TopoDS_Shape meshToOcctSolid(const TopoDS_Shape& shape);

}  // namespace vrix::geometry
