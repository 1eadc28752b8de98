#include "meshing/native/insertionorder.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace vrix::meshing {

namespace {
// Spreads the low 21 bits of x so that bit i lands on bit 3i.
std::uint64_t spreadBits(std::uint64_t x)
{
    x &= 0x1fffff;
    x = (x | x << 32) & 0x1f00000000ffffULL;
    x = (x | x << 16) & 0x1f0000ff0000ffULL;
    x = (x | x << 8) & 0x100f00f00f00f00fULL;
    x = (x | x << 4) & 0x10c30c30c30c30c3ULL;
    x = (x | x << 2) & 0x1249249249249249ULL;
    return x;
}
}  // namespace

std::uint64_t mortonKey(const Point& p)
{
    auto quantised = [](double c) {
        return std::uint64_t(std::clamp(c + 0.5, 0.0, 1.0) * 2097151.0);
    };
    return spreadBits(quantised(p.x)) | (spreadBits(quantised(p.y)) << 1) |
           (spreadBits(quantised(p.z)) << 2);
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
    // Each index sorts with its key beside it: the comparisons and moves are those of sorting
    // the indices by a key looked up in a table, without the lookups' scattered loads.
    struct Keyed {
        std::uint64_t key;
        std::int32_t index;
    };
    std::vector<Keyed> keyed(order.size());
    constexpr std::size_t ahead = 16;  // the shuffle scatters the reads: ask for them ahead
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i + ahead < keyed.size())
            __builtin_prefetch(&points[std::size_t(order[i + ahead])]);
        keyed[i] = {mortonKey(points[std::size_t(order[i])]), order[i]};
    }
    std::size_t start = 0;
    std::size_t batch = 64;
    while (start < keyed.size()) {
        if (cancelPoll)
            cancelPoll();
        const std::size_t end = std::min(start + batch, keyed.size());
        std::sort(keyed.begin() + std::ptrdiff_t(start), keyed.begin() + std::ptrdiff_t(end),
                  [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        start = end;
        batch *= 2;
    }
    for (std::size_t i = 0; i < keyed.size(); ++i)
        order[i] = keyed[i].index;
    return order;
}

}  // namespace vrix::meshing
