#pragma once

// The spatial layer under every triangulated operation: validated triangle sets with per-region
// planes and straight boundary lines, and the box and ray search tree over their triangles.

#include "geometry/kernel/largepages.h"
#include "geometry/kernel/solid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace vrix::geometry {

// Axis-aligned box; the default value is the empty box, so that the first expansion sets both
// corners.
struct Bounds {
    Point3 min{1e100, 1e100, 1e100};
    Point3 max{-1e100, -1e100, -1e100};
};

// A unit normal with a point: a face region's plane, a region's straight boundary line (as the
// plane through it at right angles to the region, normal pointing inwards) or a cutting plane.
struct OrientedPlane {
    Point3 normal{0, 0, 0};
    Point3 point{0, 0, 0};
};

struct TriangleRecord {
    Point3 p0{0, 0, 0};
    Point3 p1{0, 0, 0};
    Point3 p2{0, 0, 0};
    Point3 normal{0, 0, 0};
    Point3 planePoint{0, 0, 0};
    Bounds bounds;
    std::int32_t region = 0;
};

Bounds& emptyBounds(Bounds& box);

// Inline: every triangle corner of every large operation passes through it.
inline void expandBounds(Bounds& box, const Point3& p)
{
    // Written as comparisons that fail for NaN, so a NaN coordinate leaves its axis alone.
    if (p.x < box.min.x)
        box.min.x = p.x;
    if (p.y < box.min.y)
        box.min.y = p.y;
    if (p.z < box.min.z)
        box.min.z = p.z;
    if (p.x > box.max.x)
        box.max.x = p.x;
    if (p.y > box.max.y)
        box.max.y = p.y;
    if (p.z > box.max.z)
        box.max.z = p.z;
}

inline std::pair<std::uint64_t, std::uint64_t> sortedPair(std::uint64_t a, std::uint64_t b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// Box and ray search over a list of boxes that it borrows: the list must neither move nor change
// while the tree is used.
class BoundingVolumeTree {
public:
    struct Node {
        Bounds bounds;
        std::int32_t left = -1;
        std::int32_t right = -1;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };

    BoundingVolumeTree() = default;
    explicit BoundingVolumeTree(std::span<const Bounds> items);

    std::vector<std::uint64_t> queryBox(const Bounds& box, double margin) const;
    std::vector<std::uint64_t> queryBoxSorted(const Bounds& box, double margin) const;
    // The same searches into a caller's buffer (cleared first), for loops that query often.
    void queryBox(const Bounds& box, double margin, std::vector<std::uint64_t>& out) const;
    void queryBoxSorted(const Bounds& box, double margin, std::vector<std::uint64_t>& out) const;

    // Calls the visitor with every item whose grown bounds the half-line origin + t·direction,
    // t >= 0, meets.
    void traverseRay(const Point3& origin, const Point3& direction, double margin,
                     const std::function<void(std::uint64_t)>& visitor) const;
    // The same for several parallel rays at once (a node is entered when any of them may meet
    // it): the visitor gets the ray's position in the list and the item.
    void traverseRays(const Point3* origins, std::size_t count, const Point3& direction,
                      double margin,
                      const std::function<void(std::size_t, std::uint64_t)>& visitor) const;

    LargeList<Node> nodes;
    LargeList<std::uint64_t> order;
    const Bounds* items = nullptr;

private:
    std::int32_t build(void* work, std::uint64_t a, std::uint64_t b);
};

// The validated triangles of one body. Owns its lists; the tree points into triangleBounds, so a
// set is held through a pointer and never moved.
struct TriangleSet {
    TriangleSet() = default;
    TriangleSet(const TriangleSet&) = delete;
    TriangleSet& operator=(const TriangleSet&) = delete;

    double tolerance = 0;
    LargeList<TriangleRecord> triangles;
    LargeList<Bounds> triangleBounds;
    BoundingVolumeTree tree;
    std::vector<OrientedPlane> regionPlanes;
    std::vector<bool> regionPlanar;
    std::vector<bool> regionKeepSeparate;
    std::vector<std::vector<OrientedPlane>> regionBoundaryLines;
    // The mesh's vertex numbers of every triangle and the mesh's vertex count: which triangles
    // touch each other.
    LargeList<std::array<std::uint64_t, 3>> meshTriangles;
    std::uint64_t meshVertexCount = 0;
};

// Throws std::runtime_error with a user message (or std::out_of_range for bad indices).
std::unique_ptr<TriangleSet> buildTriangleSet(const SolidMesh& mesh, int regionCount,
                                              const std::vector<int>& keepSeparate,
                                              bool withBoundaryLines, double tolerance);

bool pointInTriangle(const TriangleRecord& triangle, const Point3& p, double tolerance);

// Whether side < -tolerance · |e|, the edge test of pointInTriangle. The length lies between the
// largest coordinate of e and twice that, which mostly settles the test without it.
inline bool beyondEdgeBand(double side, const Point3& e, double tolerance)
{
    const double largest = std::max({std::abs(e.x), std::abs(e.y), std::abs(e.z)});
    if (tolerance >= 0 && std::isfinite(largest)) {
        // The rounded products keep the order of the exact ones.
        if (side < -tolerance * (2 * largest))
            return true;
        if (side >= -tolerance * largest)
            return false;
    }
    return side < -tolerance * magnitude(e);
}

}  // namespace vrix::geometry
