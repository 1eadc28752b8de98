#pragma once

// Enclosures: a box, cylinder or sphere around selected bodies, and the fluid body that is left
// once the bodies are subtracted from it.

#include "geometry/ops/boolean.h"

#include <array>
#include <string>
#include <vector>

namespace vrix::geometry {

// Below x, y, z, then above x, y, z of the sources' common bounding box.
using EnclosureClearances = std::array<double, 6>;

struct EnclosureCylinder {
    int axis = 2;  // 0 X, 1 Y, 2 Z; always centred on the sources
    double radius = 0;
    double length = 0;
};

struct EnclosureSphere {
    Point3 centre{0, 0, 0};
    double radius = 0;
};

// The bodies an enclosure must contain; a source's position is its index (counted from 1 in the
// face sources of the fluid body, 0 being the enclosure).
struct EnclosureSources : std::vector<Solid> {
    using std::vector<Solid>::vector;

    bool boxEnclosure(const EnclosureClearances& clearances, Solid& out,
                      std::string& message) const;
    // The centre, radius and length of the tightest cylinder along the axis; all three are
    // written even on failure.
    bool fitCylinder(int axis, Point3& centre, double& radius, double& length,
                     std::string& message) const;
    bool cylinderEnclosure(const EnclosureCylinder& cylinder, Solid& out,
                           std::string& message) const;
    // The radius a sphere about the centre needs; +infinity when it cannot be computed.
    double farthestDistance(const Point3& centre) const;
    bool sphereEnclosure(const EnclosureSphere& sphere, Solid& out, std::string& message) const;
};

// Faces of each source whose identity the subtraction keeps apart: empty, or one list per
// source.
using EnclosureAssignments = std::vector<std::vector<int>>;

BooleanResult createBoxEnclosure(const EnclosureSources& sources,
                                 const EnclosureClearances& clearances,
                                 const EnclosureAssignments& assignments,
                                 const BooleanOptions& options);
BooleanResult createCylinderEnclosure(const EnclosureSources& sources,
                                      const EnclosureCylinder& cylinder,
                                      const EnclosureAssignments& assignments,
                                      const BooleanOptions& options);
BooleanResult createSphereEnclosure(const EnclosureSources& sources, const EnclosureSphere& sphere,
                                    const EnclosureAssignments& assignments,
                                    const BooleanOptions& options);
// The enclosure minus every source; face sources are (0, enclosure face) or (k, face of source k).
BooleanResult enclosureFluidBody(const Solid& enclosure, const EnclosureSources& sources,
                                 const EnclosureAssignments& assignments,
                                 const BooleanOptions& options);

}  // namespace vrix::geometry
