/*
 * Turns the raw samples into one sorted, duplicate-free point array with a box tree per face. The
 * constructor fills points face by face, then has build reorder each face's run in place and
 * append its nodes to the shared node array. The faces, roots and ends arrays run in parallel, one
 * entry per face in ascending order, so rootOf and countOf find a face by binary search.
 */
#include "meshing/native/referencesamples.h"

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>

namespace vrix::meshing {

ReferenceSamples::ReferenceSamples(const std::vector<Point>& samples,
                                   const std::vector<int>& sampleFaces)
{
    // By face, then by the bits of the coordinates: equal points end up side by side. The key
    // holds the point itself, so the sort reads nothing else.
    struct Key {
        int face;
        std::uint64_t x, y, z;
        auto operator<=>(const Key&) const = default;
    };
    // A sample that is not finite lies within no distance of anything: it is left out.
    std::vector<Key> keys;
    keys.reserve(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const Point& p = samples[k];
        if (geometry::isFinite(p))
            keys.push_back({sampleFaces[k], std::bit_cast<std::uint64_t>(p.x),
                            std::bit_cast<std::uint64_t>(p.y), std::bit_cast<std::uint64_t>(p.z)});
    }
    // The bits compare as unsigned integers, so negative coordinates sort after positive ones;
    // only the grouping matters here. 0.0 and -0.0 differ in their bits and both stay.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    points.reserve(keys.size());
    for (const Key& k : keys)
        points.push_back({std::bit_cast<double>(k.x), std::bit_cast<double>(k.y),
                          std::bit_cast<double>(k.z)});
    // Each face's points are contiguous: a tree is built over each run.
    for (std::size_t i = 0; i < keys.size();) {
        const int face = keys[i].face;
        std::size_t end = i;
        while (end < keys.size() && keys[end].face == face)
            ++end;
        faces.push_back(face);
        ends.push_back(std::int32_t(end));
        roots.push_back(build(std::int32_t(i), std::int32_t(end)));
        i = end;
    }
}

// Needs first < last, since the box starts from the first point. Reordering stays within [first,
// last), so the boxes of enclosing nodes and the runs of other faces remain valid.
std::int32_t ReferenceSamples::build(std::int32_t first, std::int32_t last)
{
    const auto index = std::int32_t(nodes.size());
    Node node;
    for (int a = 0; a < 3; ++a) {
        node.min[a] = (&points[std::size_t(first)].x)[a];
        node.max[a] = node.min[a];
    }
    for (std::int32_t i = first; i < last; ++i) {
        for (int a = 0; a < 3; ++a) {
            const double x = (&points[std::size_t(i)].x)[a];
            node.min[a] = std::min(node.min[a], x);
            node.max[a] = std::max(node.max[a], x);
        }
    }
    node.first = first;
    node.last = last;
    // Pushed before the recursion to fix its index; the children are filled in later through that
    // index, as the recursive calls may reallocate nodes.
    nodes.push_back(node);
    if (last - first <= 8)
        return index;
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        if (node.max[a] - node.min[a] > node.max[axis] - node.min[axis])
            axis = a;
    }
    // Halving by count leaves neither side empty even when all coordinates tie: 9 points split
    // into 4 and 5. It also keeps the depth well within visitIn's 64-entry stack.
    const std::int32_t mid = first + (last - first) / 2;
    std::nth_element(points.begin() + first, points.begin() + mid, points.begin() + last,
                     [axis](const Point& a, const Point& b) { return (&a.x)[axis] < (&b.x)[axis]; });
    const std::int32_t a = build(first, mid);
    const std::int32_t b = build(mid, last);
    nodes[std::size_t(index)].children[0] = a;
    nodes[std::size_t(index)].children[1] = b;
    return index;
}

std::int32_t ReferenceSamples::rootOf(int face) const
{
    const auto at = std::lower_bound(faces.begin(), faces.end(), face);
    // -1 for a face without kept samples, which visitIn takes as nothing to visit.
    return at != faces.end() && *at == face ? roots[std::size_t(at - faces.begin())] : -1;
}

std::size_t ReferenceSamples::countOf(int face) const
{
    const auto at = std::lower_bound(faces.begin(), faces.end(), face);
    if (at == faces.end() || *at != face)
        return 0;
    const std::size_t f = std::size_t(at - faces.begin());
    // A run starts where the previous face's ends: with ends 5 and 12, the second face has 7
    // points.
    return std::size_t(ends[f] - (f == 0 ? 0 : ends[f - 1]));
}

}  // namespace vrix::meshing
