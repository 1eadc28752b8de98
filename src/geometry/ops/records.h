#pragma once

// Records shared by the modelling operations and their callers: the result of the Boolean-type
// operations with the origin of every result face, a picked face for body assembly, one native
// geometry value of any kind, and the request of a linear or circular pattern.

#include "geometry/kernel/solid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vrix::geometry {

// The origin of one face of a result: the input it came from and the face number there. The
// input comes first, so the pair packs into one 64-bit value with the input in the low half.
struct FaceSource {
    std::int32_t operand = 0;
    std::int32_t face = 0;

    friend auto operator<=>(const FaceSource&, const FaceSource&) = default;
};
static_assert(sizeof(FaceSource) == 8);

struct BooleanResult {
    // 0 completed, 2 selection or input rejected, 3 failed.
    std::int32_t status = 3;
    std::string message;
    std::vector<Solid> solids;
    // Per solid, per face in face order: the faces it came from (empty: from no input face).
    std::vector<std::vector<std::vector<FaceSource>>> faceSources;
};

// One picked face: its exact form when it has one, its own triangles and how far they may
// deviate from the true face.
struct BodyFace {
    std::optional<AnalyticFace> analyticFace;
    SurfaceMesh mesh;
    double deflection = 0;
};

using NativeGeometry = std::variant<Point3, Edge, Surface, Solid>;

// A pattern request. Instance c (1 to count - 1) of a linear pattern is the selection moved by
// c·step; of a circular one, the selection turned by 2·pi·c/count about the axis through center.
struct SketchPatternOptions {
    bool circular = false;
    std::int32_t count = 3;  // instances, the selection itself included
    Point3 step{0.01, 0.0, 0.0};
    Point3 center{0.0, 0.0, 0.0};
    Point3 axis{0.0, 0.0, 1.0};  // any non-zero length
};

}  // namespace vrix::geometry
