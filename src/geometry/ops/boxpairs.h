#pragma once

// All pairs of boxes from one list that come within a margin of each other, found with a binary
// tree over the boxes laid out along a space-filling curve (so that neighbours sit together in
// memory). Which pairs qualify is exactly what a box search of a BoundingVolumeTree finds:
// box j overlaps box i grown by the margin, for i < j.

#include "geometry/kernel/largepages.h"
#include "geometry/ops/triangleset.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vrix::geometry {

class BoxPairs {
public:
    // The place of a box on the curve, for boxes that lie within the extent.
    static std::uint32_t curveCode(const Bounds& box, const Bounds& extent);

    // Lays the boxes out by their curve codes (taken over).
    BoxPairs(LargeList<std::uint32_t> codes, double margin);

    // The box at each position of the layout; positions are what the pairs name.
    const LargeList<std::uint32_t>& order() const { return order_; }

    // The boxes at the positions of the layout (taken over), before the first pairs are asked for.
    void setBoxes(LargeList<Bounds> boxes);

    // The next pairs of positions (p, q) with order()[p] < order()[q], whose boxes qualify, in
    // batches of a few thousand; false when there are none left. The out list is cleared first.
    bool next(std::vector<std::pair<std::uint32_t, std::uint32_t>>& out);

private:
    struct Node {
        Bounds bounds;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::int32_t left = -1;
        std::int32_t right = -1;
    };

    std::int32_t build(std::uint32_t a, std::uint32_t b);
    Bounds grown(const Bounds& b) const;
    void offer(std::uint32_t p, std::uint32_t q,
               std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) const;
    void leafPair(const Node& x, const Node& y,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>>& out);

    double margin_;
    double reach_ = 0;
    LargeList<std::uint32_t> order_;
    LargeList<Bounds> boxes_;
    LargeList<std::uint32_t> code_;
    LargeList<Node> nodes_;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack_;
    std::vector<std::uint32_t> nearX_;
    std::vector<std::uint32_t> nearY_;
};

}  // namespace vrix::geometry
