#include "meshing/native/insertionorder.h"

#include "geometry/kernel/mortonkey.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace vrix::meshing {

namespace {

// An index with its key beside it: the comparisons and moves are those of sorting the indices
// by a key looked up in a table, without the lookups' scattered loads.
struct Keyed {
    std::uint64_t key;
    std::int32_t index;
};

// Sorts [first, last) by key into the order std::sort gives. With no two keys equal that is the
// one sorted order, which a least-significant-digit radix sort finds in a few linear passes
// (only over the digits where the keys differ); equal keys are left to std::sort, whose order
// among them is its own.
void sortByKey(Keyed* first, Keyed* last, std::vector<Keyed>& scratch)
{
    const std::size_t n = std::size_t(last - first);
    if (n < 4096) {
        std::sort(first, last, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        return;
    }
    constexpr int kDigitBits = 11;
    constexpr std::size_t kBuckets = std::size_t(1) << kDigitBits;
    constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
    std::uint64_t differing = 0;
    for (std::size_t i = 0; i < n; ++i)
        differing |= first[i].key ^ first[0].key;
    std::vector<std::uint32_t> counts(std::size_t(kDigits) * kBuckets, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = first[i].key;
        for (int d = 0; d < kDigits; ++d)
            ++counts[std::size_t(d) * kBuckets + ((key >> (d * kDigitBits)) & (kBuckets - 1))];
    }
    if (scratch.size() < 2 * n)
        scratch.resize(2 * n);
    Keyed* from = scratch.data();
    Keyed* to = scratch.data() + n;
    std::copy(first, last, from);
    for (int d = 0; d < kDigits; ++d) {
        if (((differing >> (d * kDigitBits)) & (kBuckets - 1)) == 0)
            continue;
        std::uint32_t* const offsets = counts.data() + std::size_t(d) * kBuckets;
        std::uint32_t sum = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            const std::uint32_t count = offsets[b];
            offsets[b] = sum;
            sum += count;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[offsets[(from[i].key >> (d * kDigitBits)) & (kBuckets - 1)]++] = from[i];
        std::swap(from, to);
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (from[i - 1].key == from[i].key) {
            std::sort(first, last, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
            return;
        }
    }
    std::copy(from, from + n, first);
}

}  // namespace

std::uint64_t mortonKey(const Point& p)
{
    auto quantised = [](double c) {
        return std::uint64_t(std::clamp(c + 0.5, 0.0, 1.0) * 2097151.0);
    };
    return geometry::mortonKey(quantised(p.x), quantised(p.y), quantised(p.z));
}

std::vector<std::int32_t> insertionOrder(const std::vector<Point>& points, std::int32_t n,
                                         const std::function<void()>& cancelPoll)
{
    std::vector<std::int32_t> order(std::size_t(std::max(n, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 generator(3325);
    std::shuffle(order.begin(), order.end(), generator);
    if (n <= 4096)
        return order;
    std::vector<Keyed> keyed(order.size());
    constexpr std::size_t ahead = 16;  // the shuffle scatters the reads: ask for them ahead
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i + ahead < keyed.size())
            __builtin_prefetch(&points[std::size_t(order[i + ahead])]);
        keyed[i] = {mortonKey(points[std::size_t(order[i])]), order[i]};
    }
    std::vector<Keyed> scratch;
    std::size_t start = 0;
    std::size_t batch = 64;
    while (start < keyed.size()) {
        if (cancelPoll)
            cancelPoll();
        const std::size_t end = std::min(start + batch, keyed.size());
        sortByKey(keyed.data() + start, keyed.data() + end, scratch);
        start = end;
        batch *= 2;
    }
    for (std::size_t i = 0; i < keyed.size(); ++i)
        order[i] = keyed[i].index;
    return order;
}

}  // namespace vrix::meshing
