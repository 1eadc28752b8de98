#pragma once

#include "geometry/kernel/analyticface.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vrix::geometry {

// One use of a shared edge by a trim entry.
struct EdgeUse {
    int face = 0;
    int loop = 0;
    int entry = 0;
    // The use, in its face's loop direction and before the face's reversed flag is applied,
    // runs against the shared edge's curve.
    bool sense = false;
};

// A world edge shared by the trim entries of the faces that meet along it.
struct ShellEdge {
    Edge curve;               // world space, reversed false
    bool degenerate = false;  // an arc or circle of radius below 1e-12 (a pole or an apex)
    std::vector<EdgeUse> uses;
};

// Surface integrals over a face region (see integrateEdgeMoments): area, first moments of area
// about the reference point, the face's volume term and its three first-moment-of-volume terms.
using FaceMoments = std::array<double, 8>;

// A closed body of analytic faces with its shared edges, shells and measures. Built and tested
// once by createAnalyticBody or assembleShell, then shared read-only.
struct AnalyticBody {
    std::vector<AnalyticFace> faces;
    std::vector<ShellEdge> edges;
    std::vector<std::vector<int>> shells;  // face indices of each shell, breadth-first order
    std::vector<double> face_areas;
    std::vector<double> face_volumes;
    std::vector<Point3> face_centroids;
    double volume = 0.0;
    Point3 centroid;
    bool built = false;

    // Refines the trim loops at shared vertices, matches the shared edges, optionally repairs
    // the face orientations, checks closure and groups the faces into shells.
    bool buildShells(std::string& message, bool orient);
    // Face areas, centroids and volume terms, the volume and the centroid.
    bool measure(std::string& message);
};

// Faces that already form a consistently oriented closed body. The message is cleared first
// and written only on failure (empty handle).
std::shared_ptr<const AnalyticBody> createAnalyticBody(std::vector<AnalyticFace> faces,
                                                       std::string& message);
// Faces picked by the user: their orientation is repaired and they must form one shell.
std::shared_ptr<const AnalyticBody> assembleShell(std::vector<AnalyticFace> faces,
                                                  std::string& message);

bool isValidAnalyticFace(const AnalyticFace& face);

FaceMoments integrateEdgeMoments(const AnalyticFace& face, const BoundaryEdge& entry,
                                 Point3 reference, double t0, double t1, int depth);
FaceMoments gaussEdgeMoments(const AnalyticFace& face, const BoundaryEdge& entry, Point3 reference,
                             double t0, double t1);
FaceMoments columnMoments(const AnalyticFace& face, double u, double v, Point3 reference);

// One SolidMesh of the body whose faces share the points of their common edges. N is the segment
// count, deflection <= 0 asks for the automatic value; structured tessellates full-rectangle
// curved faces as regular grids. Empty on failure.
SolidMesh tessellateAnalyticBody(const AnalyticBody& body, int segments, double deflection,
                                 bool structured);

// Bounds (minimum, maximum corner) of the body placed by origin p and axes X, Y, Z.
std::pair<Point3, Point3> analyticBodyBounds(const AnalyticBody& body, Point3 p, Point3 X, Point3 Y,
                                             Point3 Z);

// Strip triangulation of a polygon surface in the (u, v) plane whose points all lie on the
// sides of its bounding rectangle (cylinder and cone faces). Empty on failure.
SurfaceMesh stripMesh(const Surface& polygon);

}  // namespace vrix::geometry
