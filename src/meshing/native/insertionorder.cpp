#include "meshing/native/insertionorder.h"

#include "geometry/kernel/mortonkey.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace vrix::meshing {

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
