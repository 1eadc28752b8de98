#pragma once

#include "geometry/kernel/largepages.h"

#include "geometry/kernel/point3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vrix::geometry {

// Vertex numbers of one triangle.
using Triangle = std::array<std::uint64_t, 3>;

// A plain triangle surface.
struct SurfaceMesh {
    std::vector<Point3> vertices;
    std::vector<Triangle> triangles;
};

// The triangulation of a solid: each triangle carries the number of the face it belongs to (for
// a mesh body: its region). Triangles run counter-clockwise seen from outside.
struct SolidMesh {
    std::vector<Point3> vertices;
    std::vector<Triangle> triangles;
    std::vector<std::int32_t> face_index;
};

// A validated closed triangulated body with face regions and its measures. Made only by
// createMeshBody, shared by handle and never changed afterwards. Coordinates are local to the
// frame of the Solid that holds the body.
struct MeshBody {
    std::vector<Point3> vertices;
    std::vector<Triangle> triangles;
    std::vector<std::int32_t> regions;  // one per triangle, 0 .. 99999
    double deflection = 0.0;            // surface tolerance the triangulation was made at
    double volume = 0.0;
    Point3 centroid;
    std::vector<double> region_areas;
    std::vector<Point3> region_centres;
    std::vector<Point3> region_normals;  // unit, or (0, 0, 0) when the sum vanishes

    // Inside by the solid-angle sum over all triangles (a point on the surface may go either way).
    bool contains(Point3 point) const;
    // A point inside the body: the centroid when it is inside, else a point just under one of the
    // largest triangles. False, out untouched, when none is found.
    bool interiorPoint(Point3& out) const;
};

// Validates a closed, consistently oriented, manifold mesh with one outer shell into a body. The
// mesh's lists are taken over. On failure the handle is empty and error holds the user message.
std::shared_ptr<const MeshBody> createMeshBody(SolidMesh mesh, double tolerance,
                                               std::string& error);
// The same for a mesh whose edges the caller has matched already: across is what
// matchOppositeEdges gave for these very triangles (it then need not be worked out again).
std::shared_ptr<const MeshBody> createMeshBody(SolidMesh mesh, double tolerance,
                                               const LargeList<std::uint32_t>& across,
                                               std::string& error);
// The same checks without making the body: true when createMeshBody would accept the mesh, else
// error holds its message.
bool isValidMeshBody(const SolidMesh& mesh, double tolerance, std::string& error);

// The triangle across each edge of each triangle (across[3·t + k] for the edge from corner k to
// corner k + 1), when every edge is used exactly once in each direction; false otherwise, also
// for an edge whose two ends are one vertex. Up to 1,400,000,000 triangles.
bool matchOppositeEdges(std::span<const Triangle> triangles, std::size_t vertexCount,
                        LargeList<std::uint32_t>& across);
// Each triangle's three neighbours from matchOppositeEdges, ordered by the key (smaller vertex,
// larger vertex) of the shared edge.
LargeList<std::array<std::uint32_t, 3>> neighboursByEdgeKey(std::span<const Triangle> triangles,
                                                            const LargeList<std::uint32_t>& across);

}  // namespace vrix::geometry
