#pragma once

// Searches of a surface tree restricted to the triangles of one face. They walk the tree exactly
// as SurfaceIndex::closestPoint and SurfaceIndex::firstWithin walk it with a filter accepting
// that face, and so find the same triangle and point, ties included; but they do not enter the
// parts of the tree that hold no triangle of the face, where those walks find nothing and change
// nothing. A surface of many faces keeps most of its tree out of each search.

#include "meshing/native/surfaceindex.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace vrix::meshing {

class FaceSearch {
public:
    // Over the tree's triangles with the faces of `triangles` (indexed as the tree's). Both are
    // borrowed and must outlive the search unchanged.
    FaceSearch(const SurfaceIndex& tree, const std::vector<Triangle>& triangles);

    // tree.closestPoint(q, accepting the triangles of `face`). A caller that has measured a
    // triangle of the face (its `closest` squared distance, `bound2`) knows the answer lies no
    // farther: parts of the tree clearly beyond it are not entered (see the definition).
    SurfaceIndex::ClosestHit closestPoint(
        const Point& q, int face,
        double bound2 = std::numeric_limits<double>::infinity()) const
    {
        return closestFrom(q, face, bound2, nullptr);
    }
    // The same for a caller that has measured a triangle of the face from q with its entry's
    // shape.closest (`measured`: that point, triangle and squared distance): bounded by that
    // distance, and the walk takes the triangle's measure from it rather than again.
    SurfaceIndex::ClosestHit closestPoint(const Point& q, int face,
                                          const SurfaceIndex::ClosestHit& measured) const
    {
        return closestFrom(q, face, measured.distance2, &measured);
    }
    // tree.firstWithin(q, limit2, accepting the triangles of `face`).
    std::int32_t firstWithin(const Point& q, double limit2, int face) const;

    // A triangle of the tree prepared for measures, with the tree's box for it.
    struct Entry {
        PreparedTriangle shape;
        std::int32_t triangle;
        int face;
    };
    // The entry of triangle t of the tree, or null for a triangle the tree leaves out.
    const Entry* entryOf(std::int32_t t) const
    {
        const std::int32_t at = std::size_t(t) < entryAt.size() ? entryAt[std::size_t(t)] : -1;
        return at >= 0 ? &entries[std::size_t(at)] : nullptr;
    }

private:
    // Each face has its own copy of the part of the tree that holds its triangles. A node of the
    // tree with a single child holding the face only passes the walk on to that child: the copy
    // joins such a run of nodes into one. Its walk checks only the last box of the run (every box
    // of the run contains it, so it is the farthest: when it is within reach, so are the others),
    // and the first one where the run's parent orders its two children by their boxes. The
    // parent keeps those first boxes of its two children side by side, axis by axis (in
    // `childBoxes`), so that it measures both at once without reading the children.
    struct Node {
        double min[3], max[3];                // the box of the run's last node
        std::int32_t children[2] = {-1, -1};  // both -1 when the run ends at a leaf
        // A leaf's triangles of the face in `entries`, [first, last); an inner node's
        // children's first boxes at childBoxes[first].
        std::int32_t first = 0, last = 0;
        bool run = false;  // more than one node
    };
    struct ChildBoxes {
        alignas(16) double min[3][2];  // per axis, of children 0 and 1
        alignas(16) double max[3][2];
    };

    // The root of the face's copy, or -1 for a face without triangles.
    std::int32_t rootOf(int face) const;
    SurfaceIndex::ClosestHit closestFrom(const Point& q, int face, double bound2,
                                         const SurfaceIndex::ClosestHit* measured) const;
    std::int32_t copy(std::int32_t node, const std::vector<std::int32_t>& holding,
                      std::int32_t mark, int face, const std::vector<std::int32_t>& orderFaces);

    const SurfaceIndex& tree;
    std::vector<int> faces;           // the distinct faces, ascending
    // Per face, its copy's root in `nodes`; by face number from faces.front() when `byNumber`
    // (-1 for a number without triangles), otherwise in the order of `faces`.
    std::vector<std::int32_t> roots;
    bool byNumber = false;
    std::vector<Node> nodes;
    std::vector<ChildBoxes> childBoxes;
    std::vector<Entry> entries;         // by face, then in leaf order
    std::vector<std::int32_t> entryAt;  // per triangle of the tree, its entry (-1 for none)
};

}  // namespace vrix::meshing
