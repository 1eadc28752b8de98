#include "meshing/native/refinecarry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrix::meshing {

void SteepestFaces::admit(double ratio, std::int32_t lower, std::int32_t upper)
{
    if (std::isnan(ratio)) {
        unordered = true;
        return;
    }
    const auto less = [](const RefinementCarry::Face& x, const RefinementCarry::Face& y) {
        return x.ratio > y.ratio;
    };
    if (faces.size() == capacity) {
        if (!(ratio > faces.front().ratio))
            return;
        std::pop_heap(faces.begin(), faces.end(), less);
        faces.pop_back();
    }
    faces.push_back({ratio, lower, upper});
    std::push_heap(faces.begin(), faces.end(), less);
}

bool carryHolds(const RefinementCarry& carry, const std::vector<Point>& points,
                std::size_t cellCount, const VertexSpacingMemo& memo)
{
    if (carry.measured.size() != points.size() || carry.volumes.size() != cellCount ||
        carry.scanPoints > points.size() || memo.at.size() < carry.scanPoints ||
        carry.added.size() != points.size() - carry.scanPoints)
        return false;
    for (std::size_t v = 0; v < carry.scanPoints; ++v)
        if (memo.spacing[v] != 0.0 && !sameBits(memo.at[v], points[v]))
            return false;
    for (std::size_t v = carry.scanPoints; v < points.size(); ++v)
        if (!sameBits(carry.added[v - carry.scanPoints], points[v]))
            return false;
    return true;
}

std::vector<VertexSpacingMemo::BoundedEdge> edgesAfterSplits(
    const std::vector<VertexSpacingMemo::BoundedEdge>& edges, std::vector<Edge>& removed,
    std::vector<Edge>& added)
{
    std::sort(removed.begin(), removed.end());
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    std::vector<VertexSpacingMemo::BoundedEdge> next;
    next.reserve(edges.size() + added.size());
    auto gone = removed.begin();
    auto fresh = added.begin();
    const double unbounded = std::numeric_limits<double>::quiet_NaN();
    for (const VertexSpacingMemo::BoundedEdge& kept : edges) {
        while (gone != removed.end() && *gone < kept.edge)
            ++gone;
        if (gone != removed.end() && *gone == kept.edge)
            continue;
        for (; fresh != added.end() && *fresh < kept.edge; ++fresh)
            next.push_back({*fresh, unbounded});
        next.push_back(kept);
    }
    for (; fresh != added.end(); ++fresh)
        next.push_back({*fresh, unbounded});
    return next;
}

}  // namespace vrix::meshing
