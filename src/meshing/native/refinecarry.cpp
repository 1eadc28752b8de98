/*
 * Keeps what one refinement pass can hand to the next and decides whether it still applies. A
 * bounded heap collects the steepest faces of a scan, and one NaN ratio marks the whole set as
 * failed. A carry holds only if its sizes agree and its points match bit for bit. The sorted edge
 * list is then updated by merging in the changes rather than being rebuilt.
 */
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
    // Reversed on purpose: the standard heap keeps its greatest element in front, so this order
    // puts the least ratio there, where offer() and bound() read it.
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
    // The sizes come first because the loops below index by them, and scanPoints must not exceed
    // the point count or the unsigned subtraction would wrap.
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

LargeVector<VertexSpacingMemo::BoundedEdge> edgesAfterSplits(
    const LargeVector<VertexSpacingMemo::BoundedEdge>& edges, std::vector<Edge>& removed,
    std::vector<Edge>& added)
{
    std::sort(removed.begin(), removed.end());
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    LargeVector<VertexSpacingMemo::BoundedEdge> next;
    next.reserve(edges.size() + added.size());
    // The changes are few: the kept edges between two of them are copied as one block.
    const auto before = [](const VertexSpacingMemo::BoundedEdge& kept, const Edge& edge) {
        return kept.edge < edge;
    };
    const double unbounded = std::numeric_limits<double>::quiet_NaN();
    auto from = edges.begin();
    auto gone = removed.begin();
    auto fresh = added.begin();
    while (gone != removed.end() || fresh != added.end()) {
        // On a tie the addition goes first. With edges A, B, C and B both removed and added, A is
        // copied, B enters unbounded, then the old B is skipped.
        const bool removal = fresh == added.end() || (gone != removed.end() && *gone < *fresh);
        const Edge& edge = removal ? *gone : *fresh;
        const auto at = std::lower_bound(from, edges.end(), edge, before);
        next.insert(next.end(), from, at);
        from = at;
        if (removal) {
            // A removal that matches no remaining edge, such as a repeated one, changes nothing.
            if (from != edges.end() && from->edge == edge)
                ++from;
            ++gone;
        } else {
            next.push_back({edge, unbounded});
            ++fresh;
        }
    }
    next.insert(next.end(), from, edges.end());
    return next;
}

}  // namespace vrix::meshing
