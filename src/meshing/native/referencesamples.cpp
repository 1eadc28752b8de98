#include "meshing/native/referencesamples.h"

#include <algorithm>
#include <bit>
#include <tuple>

namespace vrix::meshing {

ReferenceSamples::ReferenceSamples(const std::vector<Point>& samples,
                                   const std::vector<int>& sampleFaces)
{
    // By face, then by the bits of the coordinates: equal points end up side by side.
    auto key = [&](std::size_t k) {
        const Point& p = samples[k];
        return std::tuple(sampleFaces[k], std::bit_cast<std::uint64_t>(p.x),
                          std::bit_cast<std::uint64_t>(p.y), std::bit_cast<std::uint64_t>(p.z));
    };
    // A sample that is not finite lies within no distance of anything: it is left out.
    std::vector<std::size_t> order;
    order.reserve(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        if (geometry::isFinite(samples[k]))
            order.push_back(k);
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    order.erase(std::unique(order.begin(), order.end(),
                            [&](std::size_t a, std::size_t b) { return key(a) == key(b); }),
                order.end());
    points.reserve(order.size());
    for (const std::size_t k : order)
        points.push_back(samples[k]);
    // Each face's points are contiguous: a tree is built over each run.
    for (std::size_t i = 0; i < order.size();) {
        const int face = sampleFaces[order[i]];
        std::size_t end = i;
        while (end < order.size() && sampleFaces[order[end]] == face)
            ++end;
        faces.push_back(face);
        ends.push_back(std::int32_t(end));
        roots.push_back(build(std::int32_t(i), std::int32_t(end)));
        i = end;
    }
}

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
    nodes.push_back(node);
    if (last - first <= 8)
        return index;
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        if (node.max[a] - node.min[a] > node.max[axis] - node.min[axis])
            axis = a;
    }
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
    return at != faces.end() && *at == face ? roots[std::size_t(at - faces.begin())] : -1;
}

std::size_t ReferenceSamples::countOf(int face) const
{
    const auto at = std::lower_bound(faces.begin(), faces.end(), face);
    if (at == faces.end() || *at != face)
        return 0;
    const std::size_t f = std::size_t(at - faces.begin());
    return std::size_t(ends[f] - (f == 0 ? 0 : ends[f - 1]));
}

}  // namespace vrix::meshing
