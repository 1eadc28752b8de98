#pragma once

// A stable least-significant-digit radix sort in eleven-bit digits, for lists long enough that a
// few linear counting passes beat some twenty comparisons per item.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrix::geometry {

constexpr int kRadixDigitBits = 11;
constexpr std::uint32_t kRadixDigitMask = (std::uint32_t(1) << kRadixDigitBits) - 1;

// Sorts `items` stably by `digitCount` digits, `digit(item, d)` giving digit d (0 the least
// significant, each below 2^11). The counts of every digit come from one pass over the items; a
// digit every item shares leaves the order as it is and is skipped. `spare` and `counts` are
// working room that callers may keep between calls; List is a vector-like list of items.
template <class List, class Digit>
void radixSort(List& items, List& spare, std::vector<std::uint32_t>& counts, std::size_t digitCount,
               Digit digit)
{
    constexpr std::size_t kBuckets = std::size_t(1) << kRadixDigitBits;
    const std::size_t n = items.size();
    if (n < 2)
        return;
    counts.assign(digitCount * kBuckets, 0u);
    for (const auto& item : items) {
        for (std::size_t d = 0; d < digitCount; ++d)
            ++counts[d * kBuckets + digit(item, d)];
    }
    spare.resize(n);
    for (std::size_t d = 0; d < digitCount; ++d) {
        std::uint32_t* count = counts.data() + d * kBuckets;
        if (count[digit(items[0], d)] == n)
            continue;
        std::uint32_t sum = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            const std::uint32_t here = count[b];
            count[b] = sum;
            sum += here;
        }
        for (const auto& item : items)
            spare[count[digit(item, d)]++] = item;
        items.swap(spare);
    }
}

}  // namespace vrix::geometry
