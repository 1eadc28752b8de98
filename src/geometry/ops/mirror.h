#pragma once

// Mirror images of points, edges, surfaces and solids in a plane.

#include "geometry/ops/records.h"

#include <string>

namespace vrix::geometry {

struct MirrorPlane {
    Point3 origin{0, 0, 0};
    Point3 normal{0, 0, 1};  // any non-zero length

    bool isValid() const;
    Point3 reflectVector(const Point3& v) const;
    Point3 reflect(const Point3& p) const;
    // Arcs and circles get a left-handed frame, so every parameter maps to the mirror image of
    // the source's point at that parameter.
    Edge reflectEdge(const Edge& edge) const;
    Surface reflectSurface(const Surface& surface) const;
    bool reflectSolid(const Solid& source, Solid& out, std::string& message) const;
};

// Writes the image, holding the source's alternative, only on success. Only an invalid plane and
// the solid branch write a message.
bool mirrorGeometry(const MirrorPlane& plane, const NativeGeometry& source, NativeGeometry& out,
                    std::string& message);

}  // namespace vrix::geometry
