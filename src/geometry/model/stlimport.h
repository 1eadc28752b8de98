#pragma once

#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vrix::geometry {

// How an STL file is read: its length unit in metres, the feature angle (degrees) that
// separates face regions, and the largest number of triangles accepted.
struct StlImportOptions {
    double metresPerUnit = 1.0;
    double featureAngle = 30.0;
    std::uint64_t triangleLimit = 2000000;
};

// Closed mesh bodies read from one STL file. On failure `bodies` is empty and `message` says
// why; `triangleCount` is the number of triangles the file held (0 when it could not be read).
struct StlImportResult {
    std::vector<Solid> bodies;
    std::uint64_t triangleCount = 0;
    std::string message;
};

using StlTriangle = std::array<Point3, 3>;

// Reads a whole STL stream (binary or ASCII) into closed, outward-facing mesh bodies with
// cavities attached. Nothing is repaired: any defect refuses the file. Never throws.
StlImportResult readStl(std::istream& in, const StlImportOptions& options);

// The triangles of the file, in file units and file order. Throws std::runtime_error.
std::vector<StlTriangle> parseStl(std::string_view bytes, std::uint64_t triangleLimit);

// Welds, checks, orients, nests and groups the triangles into mesh bodies. Throws
// std::runtime_error with the refusal message. The triangles are released on the way.
std::vector<Solid> meshBodiesFromStl(std::vector<StlTriangle> triangles,
                                     const StlImportOptions& options);

[[noreturn]] void raiseStlError(const std::string& message);
std::string lowerAscii(std::string text);

// Whether the closed, outward-facing triangle shell holds the point: the sum of the solid
// angles of its triangles seen from the point exceeds 2 pi in magnitude. Points outside the
// box (closed bounds) are outside.
bool shellContainsPoint(const std::vector<Point3>& vertices,
                        const std::vector<std::array<std::uint32_t, 3>>& triangles,
                        const std::vector<std::uint32_t>& shellTriangles, const Point3& boxMin,
                        const Point3& boxMax, const Point3& point);

}  // namespace vrix::geometry
