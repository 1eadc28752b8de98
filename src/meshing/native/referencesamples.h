#pragma once

// The reference samples of the input surface, kept for box queries one face at a time. Triangles
// next to each other share corners and edge midpoints, and so most samples occur several times
// with the same bits: each distinct point of a face is kept once. A query visits the points of
// one face in a closed box, in no particular order, through a tree of boxes over that face only.

#include "meshing/native/records.h"

#include <cstdint>
#include <vector>

namespace vrix::meshing {

class ReferenceSamples {
public:
    // Over samples[k] on faces[k] (the same length), leaving out samples that are not finite.
    ReferenceSamples(const std::vector<Point>& samples, const std::vector<int>& faces);

    // Calls visit(point) for each distinct sample of `face` with box[a] <= point[a] <= box[a + 3]
    // on every axis, until visit returns false.
    template <class Visit> void visitIn(const Box& box, int face, Visit&& visit) const;

    // The number of distinct samples of `face`.
    std::size_t countOf(int face) const;

private:
    struct Node {
        double min[3], max[3];                // of its points
        std::int32_t children[2] = {-1, -1};  // both -1 in a leaf
        std::int32_t first = 0, last = 0;     // a leaf's points
    };
    std::int32_t build(std::int32_t first, std::int32_t last);
    std::int32_t rootOf(int face) const;

    std::vector<int> faces;           // the distinct faces, ascending
    std::vector<std::int32_t> roots;  // per face, its tree's root
    std::vector<std::int32_t> ends;   // per face, the end of its points
    std::vector<Node> nodes;
    std::vector<Point> points;  // by face, then in leaf order
};

template <class Visit> void ReferenceSamples::visitIn(const Box& box, int face, Visit&& visit) const
{
    const std::int32_t root = rootOf(face);
    if (root < 0)
        return;
    auto apart = [&box](const Node& node) {
        return node.max[0] < box[0] || node.max[1] < box[1] || node.max[2] < box[2] ||
               node.min[0] > box[3] || node.min[1] > box[4] || node.min[2] > box[5];
    };
    if (apart(nodes[std::size_t(root)]))
        return;
    // Only nodes that meet the box go on the stack: a child is checked by its parent rather
    // than put there and taken off again for nothing.
    std::int32_t stack[64];
    int top = 0;
    stack[top++] = root;
    while (top > 0) {
        const Node& node = nodes[std::size_t(stack[--top])];
        if (node.children[0] < 0) {
            for (std::int32_t i = node.first; i < node.last; ++i) {
                const Point& s = points[std::size_t(i)];
                if (s.x < box[0] || s.y < box[1] || s.z < box[2] || s.x > box[3] ||
                    s.y > box[4] || s.z > box[5])
                    continue;
                if (!visit(s))
                    return;
            }
            continue;
        }
        for (const std::int32_t child : node.children) {
            if (!apart(nodes[std::size_t(child)]))
                stack[top++] = child;
        }
    }
}

}  // namespace vrix::meshing
