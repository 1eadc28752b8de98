#pragma once

// Linear and circular patterns of sketch points and edges. Closed curves are compared as
// curves, so a circle or an ellipse that maps onto itself counts as coincident whatever its start.

#include "geometry/ops/pattern.h"

namespace vrix::geometry {

struct SketchPatternResult {
    // The new points and edges, instance by instance and within an instance in selection order.
    std::vector<Point3> points;
    std::vector<Edge> edges;
    std::int32_t skipped = 0;  // copies left out because they coincide with a primitive
    std::string message;       // empty on success
};

// Never throws; on failure both lists are empty and the message says why.
SketchPatternResult patternSketch(const std::vector<Point3>& points, const std::vector<Edge>& edges,
                                  const SketchPatternOptions& options);

// Whether the copied edge a runs along the existing edge b (samples: their nine samples).
bool sketchEdgesCoincide(const Edge& a, const Edge& b, const std::array<Point3, 9>& aSamples,
                         const std::array<Point3, 9>& bSamples);

}  // namespace vrix::geometry
