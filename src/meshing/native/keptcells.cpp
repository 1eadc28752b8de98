#include "meshing/native/keptcells.h"

#include <algorithm>

namespace vrix::meshing {

std::vector<std::int32_t> matchKeptCells(std::span<const Cell> before,
                                         std::span<const Cell> after)
{
    // Far enough for the cells a cavity of a collapse or a split takes out of one stretch of the
    // list, short enough that a new cell costs little.
    constexpr std::size_t kLookahead = 256;
    auto same = [](const Cell& a, const Cell& b) {
        return ((a[0] == b[0]) & (a[1] == b[1]) & (a[2] == b[2]) & (a[3] == b[3])) != 0;
    };
    std::vector<std::int32_t> found(after.size(), -1);
    std::size_t next = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Cell& cell = after[i];
        // Most cells follow the previous match directly.
        if (next < before.size() && same(before[next], cell)) {
            found[i] = std::int32_t(next++);
            continue;
        }
        const std::size_t end = std::min(before.size(), next + kLookahead);
        for (std::size_t j = next + 1; j < end; ++j)
            if (same(before[j], cell)) {
                found[i] = std::int32_t(j);
                next = j + 1;
                break;
            }
    }
    return found;
}

}  // namespace vrix::meshing
