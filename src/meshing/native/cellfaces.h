#pragma once

// Face lookups through the cells around each vertex, for passes that read only a few faces and
// already keep those lists: a face's cells are the cells its three vertices have in common.

#include "meshing/native/records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

// The cells holding all three vertices of `face`, ascending: the intersection of the three
// vertices' cell lists in `around` (indexable by vertex, each entry an ascending range of cell
// numbers). Stores at most `capacity` of them in `out` and returns how many there are. Merging
// the short sorted lists reads no cell, which keeps the lookups within a few cache lines.
template <class Around>
int cellsOnFace(const Around& around, const FaceKey& face, std::int32_t* out, int capacity)
{
    const auto& a = around[face[0]];
    const auto& b = around[face[1]];
    const auto& c = around[face[2]];
    auto i = a.begin(), j = b.begin(), k = c.begin();
    int found = 0;
    while (i != a.end() && j != b.end() && k != c.end()) {
        const std::int32_t top = std::max({*i, *j, *k});
        if (*i < top) {
            ++i;
        } else if (*j < top) {
            ++j;
        } else if (*k < top) {
            ++k;
        } else {
            if (found < capacity)
                out[found] = top;
            ++found;
            ++i;
            ++j;
            ++k;
        }
    }
    return found;
}

}  // namespace vrix::meshing
