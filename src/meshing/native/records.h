#pragma once

// The records that cross the native mesher's public boundary, and the small records that most of
// its passes share. Plain C++: no Qt, no VTK.

#include "geometry/kernel/point3.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vrix::meshing {

// A mesher point: metres outside the mesher, normalised coordinates inside an attempt.
using Point = geometry::Point3;

// Whether two points are the same bits, so that -0.0 and 0.0 count as different positions: the
// memos that keep a result while its points stay ask this, not whether the points compare equal.
inline bool sameBits(const Point& a, const Point& b)
{
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

// A parameter-plane point of the planar triangulation and the surface remeshers.
struct UV {
    double u = 0.0;
    double v = 0.0;
};

// A surface triangle: three vertex indices (their order gives the normal (p1 - p0) x (p2 - p0)),
// the patch index and the geometric face (0 or more a face the projectors understand, -1 none,
// -2 and below a smooth region).
struct Triangle {
    std::array<std::int32_t, 3> v{0, 0, 0};
    std::int32_t patch = 0;
    std::int32_t face = -1;
};

// A boundary patch; the mesher accepts only the types "wall" and "patch".
struct Patch {
    std::string name;
    std::string type;
};

// The mesher's input (and prepared) surface. A value: copies share the projectors' state.
struct Surface {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    std::vector<Patch> patches;
    // Projects p (metres) onto geometric face `face`; empty without exact geometry.
    std::function<bool(int face, Point p, Point& out)> faceProjector;
    // Projects p onto the curves shared by two faces; may be empty.
    std::function<bool(int faceA, int faceB, Point p, Point& out)> curveProjector;
    // Not interpreted by the mesher; copied into the prepared surface.
    std::string text;
};

// The largest point budget the 32-bit topology can address (four bounding vertices on top).
inline constexpr std::uint64_t kMaxPointBudget = 2147483643ULL;

struct Options {
    double cellSize = 0.0;             // metres, finite and > 0
    std::uint64_t pointBudget = 0;     // 0: none (treated as kMaxPointBudget)
    std::int32_t recoveryPasses = 48;  // 0 to 64
    bool qualityOptimization = true;
    double maxNonOrthogonality = 70.0;  // degrees; 0 reports only
    bool useSurfaceConstraint = true;
    bool skipSurfacePreparation = false;
    double surfaceDeviation = 0.0;  // metres; 0 automatic
    double featureAngle = 30.0;     // degrees
    double timeLimit = 0.0;         // seconds; 0 none
    std::function<void(const std::string&)> log;
};

// A face of the output mesh; the normal of its three points points out of the owner.
struct OutputFace {
    std::array<std::int32_t, 3> v{0, 0, 0};
    std::int32_t owner = -1;
    std::int32_t neighbour = -1;  // -1 on the boundary; otherwise the larger cell index
    std::int32_t patch = -1;      // -1 for an internal face
};

using Cell = std::array<std::int32_t, 4>;

struct Result {
    // The mesh: internal faces first (sorted by owner, then neighbour), then the boundary faces
    // grouped by patch in patch order.
    std::vector<Point> points;
    std::vector<Cell> cells;
    std::vector<OutputFace> faces;
    std::vector<Patch> patches;
    std::size_t internalFaceCount = 0;

    Surface surface;      // the prepared surface in metres
    std::string message;  // empty after a successful attempt

    std::uint64_t redundantFacets = 0;
    std::uint64_t recoveryPoints = 0;
    std::int32_t recoveryPasses = 0;
    std::uint64_t localFlips = 0;
    std::uint64_t collapsedVertices = 0;
    std::uint64_t bandCellsRemoved = 0;
    std::uint64_t smoothingMoves = 0;
    std::uint64_t surfaceFlips = 0;
    std::uint64_t surfaceCollapses = 0;
    std::uint64_t projectedSurfaceMoves = 0;
    std::uint64_t featureVerticesCollapsed = 0;
    std::uint64_t planarPatchesRebuilt = 0;
    std::uint64_t interiorPoints = 0;
    std::int32_t refinementPasses = 0;
    double sampledDeviation = 0.0;
    double boundaryMatchDeviation = 0.0;
    double deviationTolerance = 0.0;
    double inputVolume = 0.0;
    double preparedVolume = 0.0;

    std::string note;
    std::string log;
};

struct SurfaceResult {
    Surface surface;
    std::string message;
    std::string log;
    std::uint64_t surfaceFlips = 0;
    std::uint64_t surfaceCollapses = 0;
    std::uint64_t projectedSurfaceMoves = 0;
    std::uint64_t featureVerticesCollapsed = 0;
    std::uint64_t planarPatchesRebuilt = 0;
    double minimumAngle = 0.0;  // degrees
    double maximumAspect = 0.0;
    double sampledDeviation = 0.0;
    double deviationTolerance = 0.0;
    double inputVolume = 0.0;
    double preparedVolume = 0.0;
};

// Origin and scale of an attempt's normalised coordinates.
struct Normalization {
    Point origin;
    double scale = 1.0;

    Point toWorld(Point p) const
    {
        return {origin.x + scale * p.x, origin.y + scale * p.y, origin.z + scale * p.z};
    }
};

// An axis-aligned box: minimum x, y, z, then maximum x, y, z.
using Box = std::array<double, 6>;

// A point of a plane and its unit normal.
struct Plane {
    Point origin;
    Point normal;
};

// Sorted vertex triple of a face, the key of the face maps.
using FaceKey = std::array<std::int32_t, 3>;

// A hash of face keys for the passes' face maps (none of them depends on iteration order).
struct FaceKeyHash {
    std::size_t operator()(const FaceKey& k) const noexcept
    {
        std::uint64_t h = std::uint32_t(k[0]);
        h = h * 0x9E3779B97F4A7C15ULL ^ std::uint32_t(k[1]);
        h = h * 0x9E3779B97F4A7C15ULL ^ std::uint32_t(k[2]);
        return std::size_t(h ^ (h >> 29));
    }
};

// Key equality written out: std::array's operator== becomes a call to memcmp that the compiler
// does not inline, and the face maps compare keys on every probe.
inline bool sameKey(const FaceKey& x, const FaceKey& y)
{
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

// Two triangles with the same corners in the same order, patch and face.
inline bool sameTriangle(const Triangle& a, const Triangle& b)
{
    return sameKey(a.v, b.v) && a.patch == b.patch && a.face == b.face;
}

// The ascending order of face keys, as std::array's operator< gives it, written out: that
// operator goes through a three-way comparison that costs several times more.
inline bool keyBefore(const FaceKey& x, const FaceKey& y)
{
    return x[0] != y[0] ? x[0] < y[0] : x[1] != y[1] ? x[1] < y[1] : x[2] < y[2];
}

inline FaceKey sortedKey(std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (a > b)
        std::swap(a, b);
    if (b > c)
        std::swap(b, c);
    if (a > b)
        std::swap(a, b);
    return {a, b, c};
}

inline FaceKey sortedKey(const std::array<std::int32_t, 3>& f)
{
    return sortedKey(f[0], f[1], f[2]);
}

// True for a valid OpenFOAM patch name: an ASCII letter or "_" first, then letters, digits, "_"
// or "-".
bool isFoamIdentifier(const std::string& name);

// The patch type of a boundary name: "patch" when the name, lowered, begins with "inlet",
// "outlet", "sym" or "free"; "wall" otherwise.
std::string patchTypeForName(const std::string& name);

}  // namespace vrix::meshing
