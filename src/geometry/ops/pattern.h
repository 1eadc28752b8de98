#pragma once

// Linear and circular patterns of spatial geometry (points, edges, surfaces and solids), and the
// instance transform that the sketch pattern shares. The selection is instance 0; only new copies
// are returned, and a copy that coincides with an existing instance is left out.

#include "geometry/ops/records.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vrix::geometry {

// Angles about x, then y, then z, in the order rotatePointXYZ applies them.
struct XyzAngles {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The angles of the same rotation about the origin (the record's origin is not used), for the
// kernel's transforms: rotatePointXYZ(p, x, y, z) equals rotation.rotateVector(p).
XyzAngles axisAngleToXYZ(const AxisRotation& rotation);

// The transform of one instance: a translation by offset (linear), or the rotation about the
// axis through the centre, applied to records as the three angles about the origin followed by
// the translation centreCorrection = centre - R(centre).
struct PatternInstance {
    SketchPatternOptions options;
    AxisRotation rotation;  // the identity for a linear pattern
    Point3 offset;
    XyzAngles angles;
    Point3 centreCorrection;
};

// Instance c (1 to count - 1) of a checked request.
PatternInstance patternInstance(const SketchPatternOptions& options, int c);

Point3 transformPatternPoint(const PatternInstance& instance, Point3 point);
Edge transformPatternEdge(const PatternInstance& instance, const Edge& edge);
Surface transformPatternSurface(const PatternInstance& instance, const Surface& surface);
Solid transformPatternSolid(const PatternInstance& instance, const Solid& solid);
NativeGeometry transformPatternEntity(const PatternInstance& instance,
                                      const NativeGeometry& entity);

bool isValidEntity(const NativeGeometry& entity);

// The edge's points at the normalised parameters 0, 1/8, ..., 1.
std::array<Point3, 9> edgeNineSamples(const Edge& edge);
// Every sample within 1e-7 of the other's sample of the same index, or of the mirrored index.
bool ninePointsCoincide(const std::array<Point3, 9>& a, const std::array<Point3, 9>& b);

// Whether a copy coincides with an existing instance of its kind.
bool patternEdgesCoincide(const Edge& copy, const Edge& other);
bool patternSolidsCoincide(const Solid& copy, const Solid& other);

struct PatternCopy {
    std::uint64_t source = 0;  // position of the copied entity in the selection
    NativeGeometry entity;
};

struct PatternResult {
    // Instance by instance and, within an instance, in selection order.
    std::vector<PatternCopy> copies;
    std::int32_t skipped = 0;  // copies left out because they coincide with an instance
    std::string message;       // empty on success
};

// Never throws; on failure the copies are empty and the message says why.
PatternResult patternGeometry(const std::vector<NativeGeometry>& selection,
                              const SketchPatternOptions& options);

}  // namespace vrix::geometry
