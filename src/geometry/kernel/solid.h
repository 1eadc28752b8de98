#pragma once

#include "geometry/kernel/analyticbody.h"
#include "geometry/kernel/mesh.h"
#include "geometry/kernel/surface.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vrix::geometry {

// Kind codes of Solid::kind; any other value is invalid.
struct SolidKind {
    enum : std::int32_t {
        Box = 8,
        Cylinder = 9,
        Cone = 10,  // pointed cone or frustum
        Sphere = 11,
        Block = 12,     // six planar faces
        FaceList = 13,  // 4 to 4096 planar faces with straight edges
        Revolved = 14,  // planar profile revolved about axis_z
        Analytic = 15,
        Mesh = 16
    };
};

// The native body record. The local point (a, b, c) is origin + a·axis_x + b·axis_y + c·axis_z;
// primitives, the profile and the coordinates inside the two bodies are local, the faces of
// Block and FaceList solids are world coordinates. The two bodies are shared, never changed.
struct Solid {
    std::int32_t kind = SolidKind::Box;
    Point3 origin;
    Point3 axis_x{1.0, 0.0, 0.0};
    Point3 axis_y{0.0, 1.0, 0.0};
    Point3 axis_z{0.0, 0.0, 1.0};
    Point3 dimensions;  // Box edge lengths; Cylinder and Cone height in z
    double radius = 0.0;
    double top_radius = 0.0;  // Cone; 0 for a pointed cone
    std::vector<Surface> faces;
    Surface profile;  // Revolved: x the distance from the axis, y the height along axis_z
    std::shared_ptr<const AnalyticBody> analytic_body;
    std::shared_ptr<const MeshBody> mesh_body;
};

// Axis-aligned bounds: minimum corner, maximum corner. The empty box is
// (1e300, 1e300, 1e300), (-1e300, -1e300, -1e300).
using SolidBounds = std::pair<Point3, Point3>;

// Measures (record, kinds and face numbering)
Point3 pointInFrame(const Solid& solid, double a, double b, double c);
int faceCount(const Solid& solid);
double analyticFaceArea(const AnalyticBody& body, int n);
Point3 faceCenter(const Solid& solid, int n);
Point3 faceNormalAt(const Solid& solid, int n);
bool revolvedFaceEdge(const Solid& solid, int n, BoundaryEdge& out);
double volume(const Solid& solid);
std::pair<double, double> revolvedVolume(const Solid& solid);  // volume, axial first moment
double signedVolume(const SolidMesh& mesh);

// Validity, construction, equality, transforms, tessellation and bounds
bool isValidSolid(const Solid& solid);
bool sameSolid(const Solid& a, const Solid& b);
Solid transformSolid(const Solid& solid, double x, double y, double z, bool rotate);
SolidMesh tessellateSolid(const Solid& solid, int segments);
SolidBounds boundingBox(const Solid& solid);
bool boxFromCorners(Point3 p, Point3 q, Solid& out);
bool cylinderFromPoints(Point3 base, Point3 radiusPoint, Point3 axisPoint, Solid& out);
bool sphereFromPoints(Point3 centre, Point3 radiusPoint, Solid& out);
bool blockFromFaces(const std::vector<Surface>& faces, Solid& out);
bool bodyFromFaces(const std::vector<Surface>& faces, Solid& out);

// Sets the solid's placement from an origin, a radius point and an axis point: axis_z towards
// the axis point, axis_x towards the radius point (made perpendicular), radius and height the
// two distances. False, solid untouched, for non-finite points, a distance below minLength or
// directions with |cos| > 0.01.
bool frameFromPoints(Solid& solid, Point3 origin, Point3 radiusPoint, Point3 axisPoint,
                     double minLength);

// Faces as surfaces, face areas and analytic faces
bool faceSurface(const Solid& solid, int n, Surface& out);
bool meshRegionSurface(const MeshBody& body, int n, Surface& out);
double faceArea(const Solid& solid, int n);
// The solid's faces in the local frame of reference (a default solid gives world coordinates);
// empty when a face cannot be expressed.
std::vector<AnalyticFace> analyticFaces(const Solid& solid, const Solid& reference);

}  // namespace vrix::geometry
