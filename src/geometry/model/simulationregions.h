#pragma once

#include "geometry/kernel/mesh.h"
#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The named bodies of the store turned into the input of meshing: closed triangle surfaces
// whose triangles know their face, faces that know their boundary name and the region on
// their other side, and a seed point inside each region.
namespace vrix::geometry {

// One closed body offered for simulation, with the boundary name of each face (trimmed; empty
// for an unnamed face).
struct SimulationBody {
    std::string name;
    Solid solid;
    std::vector<std::string> faceNames;
};

// The triangles of one solid and the face of each triangle.
struct SolidTessellation {
    SurfaceMesh surface;
    std::vector<int> triangleFaces;
};

// One prepared region. faceNames is never empty per face ("wall" for an unnamed face);
// faceNeighbours holds the index of the region on the other side, -1 for an outer face.
struct SimulationRegion {
    std::string name;
    SurfaceMesh surface;
    std::vector<int> triangleFaces;
    std::vector<std::string> faceNames;
    std::vector<int> faceNeighbours;
    Point3 seed;
};

// The contact of two regions (region1 < region2): the area and face count on region1's side
// and its triangles (three vertices of their own per triangle).
struct RegionInterface {
    std::uint64_t region1 = 0;
    std::uint64_t region2 = 0;
    double area = 0.0;
    std::uint64_t facePairs = 0;
    SurfaceMesh surface;
};

struct PreparedSimulation {
    std::vector<SimulationRegion> regions;
    std::vector<RegionInterface> interfaces;
    // Boundary name to the triangles of every outer face that bears it (byte-wise order).
    std::map<std::string, SurfaceMesh> patches;
    // The outer boundary of all regions together.
    SurfaceMesh closedSurface;
    double interfaceArea = 0.0;
    std::uint64_t interfaceFacePairs = 0;
    std::string message;
    bool ok = false;
};

// Checks the bodies and makes one region of each, with the interfaces, patches and closed
// classification surface. Never throws; a failure gives ok false and the message.
PreparedSimulation prepareSimulationRegions(const std::vector<SimulationBody>& bodies);

// The body's triangles at the tolerance (metres; 0 selects 5e-4 of its bounding-box diagonal).
// Throws std::runtime_error.
SolidTessellation checkSimulationBody(const Solid& solid, double tolerance);

// Returns for a closed, non-intersecting surface; throws std::runtime_error otherwise.
void validateRegionSurface(const SolidTessellation& tessellation);

// The one name that the listed faces agree on ("wall" for unnamed ones), else "wall".
std::string regionFaceName(const std::vector<std::string>& faceNames,
                           const std::vector<int>& faces);

// Copies one triangle of the source, with three vertices of its own, to the target.
void appendTriangle(SurfaceMesh& target, const SurfaceMesh& source, const Triangle& triangle);

}  // namespace vrix::geometry
