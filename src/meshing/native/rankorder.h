#pragma once

// Interior refinement's candidates in the order they are taken: largest priority first, ties by
// cell. Sorted by the keys' bits, a digit at a time, rather than by comparisons: a pass ranks up
// to a hundred thousand candidates and the comparison sort spent some twenty comparisons on each.

#include "geometry/kernel/radixsort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

struct RankedCandidate {
    double priority;
    std::int32_t cell;    // at most once in a ranking
    std::uint32_t index;  // the caller's
};

inline bool rankedBefore(const RankedCandidate& x, const RankedCandidate& y)
{
    return x.priority != y.priority ? x.priority > y.priority : x.cell < y.cell;
}

// Sorts `ranking` by rankedBefore; `scratch` and `counts` are reused between calls.
inline void rankLargestFirst(std::vector<RankedCandidate>& ranking,
                             std::vector<RankedCandidate>& scratch,
                             std::vector<std::uint32_t>& counts)
{
    // A positive double orders as its bits do, so that the complemented bits put the largest
    // first; cells are not negative. Anything else is sorted by comparisons.
    bool bitwise = ranking.size() > 64;
    // A scan gathers its candidates in ascending cells: then the stable sort by priority alone
    // leaves ties by cell.
    bool ascending = true;
    for (std::size_t k = 0; k < ranking.size(); ++k) {
        const RankedCandidate& r = ranking[k];
        bitwise = bitwise && r.priority > 0.0 && r.cell >= 0;
        ascending = ascending && (k == 0 || ranking[k - 1].cell < r.cell);
    }
    if (!bitwise) {
        std::sort(ranking.begin(), ranking.end(), rankedBefore);
        return;
    }
    // The complemented priority's 64 bits in six digits, after the cell's 31 in three unless the
    // cells ascend already.
    auto priorityDigit = [](const RankedCandidate& r, std::size_t d) -> std::uint32_t {
        const std::uint64_t key = ~std::bit_cast<std::uint64_t>(r.priority);
        return std::uint32_t(key >> (geometry::kRadixDigitBits * d)) & geometry::kRadixDigitMask;
    };
    if (ascending) {
        geometry::radixSort(ranking, scratch, counts, 6, priorityDigit);
        return;
    }
    geometry::radixSort(ranking, scratch, counts, 9,
                        [&](const RankedCandidate& r, std::size_t d) -> std::uint32_t {
                            if (d < 3)
                                return (std::uint32_t(r.cell) >> (geometry::kRadixDigitBits * d)) &
                                       geometry::kRadixDigitMask;
                            return priorityDigit(r, d - 3);
                        });
}

}  // namespace vrix::meshing
