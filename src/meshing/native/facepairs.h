#pragma once

// Which cells meet across each face, found without a table of all faces: the face slots (cell x 4
// + k, face k as tetFace gives it) are dealt into one bucket per smallest vertex of their face,
// reading the cells once in order, and each short bucket is paired on its own. The volume passes
// that scan every face once use it in place of a hash table, whose probes land on scattered
// memory for every face of a large mesh.

#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

// The size of the small hash table that pairs one bucket's faces (a power of two at least twice
// the largest bucket, 16 at the least) and the shift that takes a multiplicative hash to it.
struct BucketTable {
    std::size_t size = 16;
    int shift = 60;
};

inline BucketTable bucketTableFor(std::int32_t largest)
{
    BucketTable table;
    while (table.size < 2 * std::size_t(largest))
        table.size *= 2;
    table.shift = 64;
    for (std::size_t n = table.size; n > 1; n /= 2)
        --table.shift;
    return table;
}

// For every face slot the slot of the same face in the other cell that has it, -1 when no other
// cell does. Throws std::runtime_error(nonManifold) when three or more cells share a face. Every
// vertex index must be non-negative.
LargeVector<std::int32_t> matchFaceSlots(const std::vector<Cell>& cells, const char* nonManifold);

}  // namespace vrix::meshing
