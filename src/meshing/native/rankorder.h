#pragma once

// Interior refinement's candidates in the order they are taken: largest priority first, ties by
// cell. Sorted by the keys' bits, a digit at a time, rather than by comparisons: a pass ranks up
// to a hundred thousand candidates and the comparison sort spent some twenty comparisons on each.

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
    for (const RankedCandidate& r : ranking)
        bitwise = bitwise && r.priority > 0.0 && r.cell >= 0;
    if (!bitwise) {
        std::sort(ranking.begin(), ranking.end(), rankedBefore);
        return;
    }
    // Eleven-bit digits, least significant first: the cell's 31 bits in three, then the
    // priority's 63 in six. The counts of every digit come from one pass over the keys.
    constexpr int kBits = 11;
    constexpr std::size_t kDigits = 9;
    constexpr std::size_t kBuckets = std::size_t(1) << kBits;
    constexpr std::uint32_t kMask = std::uint32_t(kBuckets - 1);
    auto digit = [](const RankedCandidate& r, std::size_t d) -> std::uint32_t {
        if (d < 3)
            return (std::uint32_t(r.cell) >> (kBits * d)) & kMask;
        const std::uint64_t key = ~std::bit_cast<std::uint64_t>(r.priority);
        return std::uint32_t(key >> (kBits * (d - 3))) & kMask;
    };
    scratch.resize(ranking.size());
    counts.assign(kDigits * kBuckets, 0u);
    for (const RankedCandidate& r : ranking) {
        for (std::size_t d = 0; d < kDigits; ++d)
            ++counts[d * kBuckets + digit(r, d)];
    }
    for (std::size_t d = 0; d < kDigits; ++d) {
        std::uint32_t* count = counts.data() + d * kBuckets;
        // A digit every key shares leaves the order as it is.
        if (count[digit(ranking.front(), d)] == ranking.size())
            continue;
        std::uint32_t sum = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            const std::uint32_t n = count[b];
            count[b] = sum;
            sum += n;
        }
        for (const RankedCandidate& r : ranking)
            scratch[count[digit(r, d)]++] = r;
        ranking.swap(scratch);
    }
}

}  // namespace vrix::meshing
