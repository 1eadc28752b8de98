#pragma once

// Searches of a surface tree restricted to the triangles of one face. They walk the tree exactly
// as SurfaceIndex::closestPoint and SurfaceIndex::firstWithin walk it with a filter accepting
// that face, and so find the same triangle and point, ties included; but they do not enter the
// parts of the tree that hold no triangle of the face, where those walks find nothing and change
// nothing. A surface of many faces keeps most of its tree out of each search.

#include "meshing/native/surfaceindex.h"

#include <cstdint>
#include <vector>

namespace vrix::meshing {

class FaceSearch {
public:
    // Over the tree's triangles with the faces of `triangles` (indexed as the tree's). Both are
    // borrowed and must outlive the search unchanged.
    FaceSearch(const SurfaceIndex& tree, const std::vector<Triangle>& triangles);

    // tree.closestPoint(q, accepting the triangles of `face`).
    SurfaceIndex::ClosestHit closestPoint(const Point& q, int face) const;
    // tree.firstWithin(q, limit2, accepting the triangles of `face`).
    std::int32_t firstWithin(const Point& q, double limit2, int face) const;

private:
    // Whether the subtree under `node` may hold a triangle of the face with dense index `slot`
    // (exactly whether it does while the faces are few enough for a bit each).
    bool holds(std::int32_t node, std::size_t slot) const
    {
        if (words > 0)
            return (holding[std::size_t(node) * words + slot / 64] >> (slot % 64)) & 1U;
        const auto& [low, high] = slots[std::size_t(node)];
        return slot >= low && slot <= high;
    }
    // The dense index of a face, or -1 for a face without triangles.
    std::ptrdiff_t slotOf(int face) const;

    const SurfaceIndex& tree;
    std::vector<int> faces;  // the distinct faces, ascending
    // Per node, the least and greatest dense index of its faces (for too many faces).
    std::vector<std::pair<std::size_t, std::size_t>> slots;
    std::size_t words = 0;                 // 64-bit words per node, 0 for too many faces
    std::vector<std::uint64_t> holding;    // per node, a bit per face
    std::vector<std::int32_t> orderFaces;  // the face of tree.order[i]
};

}  // namespace vrix::meshing
