#pragma once

// The coincidence search of the patterns: every possible instance (the selection, then every
// copy in creation order) gets a box that two coinciding instances always share within the
// margin, so that a copy is compared only with the instances near it, and still with the first
// coinciding one in list order.

#include "geometry/ops/triangleset.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vrix::geometry {

class InstanceSearch {
public:
    // One box per possible instance, in list order; a box with a non-finite corner never matches.
    explicit InstanceSearch(std::vector<Bounds> boxes)
        : boxes_(std::move(boxes))
        , exists_(boxes_.size(), false)
    {
        for (Bounds& b : boxes_)
            if (!isFinite(b.min) || !isFinite(b.max))
                b = Bounds{};
        tree_ = BoundingVolumeTree(boxes_);
    }
    InstanceSearch(const InstanceSearch&) = delete;
    InstanceSearch& operator=(const InstanceSearch&) = delete;

    void add(std::size_t i) { exists_[i] = true; }

    // The first existing instance, in list order, for which coincides(j) holds; -1 when none.
    template <class Test> std::int64_t firstMatch(std::size_t i, Test&& coincides)
    {
        tree_.queryBoxSorted(boxes_[i], kMargin, found_);
        for (const std::uint64_t j : found_)
            if (exists_[j] && coincides(std::size_t(j)))
                return std::int64_t(j);
        return -1;
    }

private:
    // Twice the coincidence tolerance of the patterns: the margin only adds candidates.
    static constexpr double kMargin = 2e-7;

    std::vector<Bounds> boxes_;
    std::vector<bool> exists_;
    BoundingVolumeTree tree_;
    std::vector<std::uint64_t> found_;
};

}  // namespace vrix::geometry
