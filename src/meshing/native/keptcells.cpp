#include "meshing/native/keptcells.h"

#include <algorithm>

namespace vrix::meshing {

std::vector<std::int32_t> matchKeptCells(std::span<const Cell> before,
                                         std::span<const Cell> after)
{
    // Far enough for the cells a cavity of a collapse or a split takes out of one stretch of the
    // list, short enough that a new cell costs little.
    constexpr std::size_t kLookahead = 256;
    std::vector<std::int32_t> found(after.size(), -1);
    std::size_t next = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::size_t end = std::min(before.size(), next + kLookahead);
        const Cell& cell = after[i];
        for (std::size_t j = next; j < end; ++j)
            if (before[j][0] == cell[0] && before[j][1] == cell[1] && before[j][2] == cell[2] &&
                before[j][3] == cell[3]) {
                found[i] = std::int32_t(j);
                next = j + 1;
                break;
            }
    }
    return found;
}

}  // namespace vrix::meshing
