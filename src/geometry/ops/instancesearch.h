#pragma once

// The coincidence search of the patterns: every possible instance (the selection, then every
// copy in creation order) gets a box that two coinciding instances always share within the
// margin, so that a copy is compared only with the instances near it, and still with the first
// coinciding one in list order.

#include "geometry/ops/triangleset.h"

#include <cstdint>
#include <vector>

namespace vrix::geometry {

class InstanceSearch {
public:
    // One box per possible instance, in list order; a box with a non-finite corner never matches.
    explicit InstanceSearch(const std::vector<Bounds>& boxes);

    void add(std::size_t i) { exists_[i] = true; }

    // The first existing instance, in list order, for which coincides(j) holds; -1 when none.
    template <class Test> std::int64_t firstMatch(std::size_t i, Test&& coincides) const
    {
        for (std::uint32_t k = start_[i]; k < start_[i + 1]; ++k) {
            const std::uint32_t j = earlier_[k];
            if (exists_[j] && coincides(std::size_t(j)))
                return std::int64_t(j);
        }
        return -1;
    }

private:
    std::vector<bool> exists_;
    // For each instance, the earlier instances whose boxes come within the margin, ascending.
    std::vector<std::uint32_t> start_;
    std::vector<std::uint32_t> earlier_;
};

// Twice the coincidence tolerance of the patterns: the margin only adds candidates.
constexpr double kInstanceMargin = 2e-7;

// A box around everything that the edge coincidence tests compare: the nine samples and, of a
// circle or an ellipse, the centre.
Bounds edgeSearchBox(const Edge& edge);

}  // namespace vrix::geometry
