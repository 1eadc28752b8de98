#pragma once

// Which cells meet across each face, found without a table of all faces: the face slots (cell x 4
// + k, face k as tetFace gives it) are dealt into one bucket per smallest vertex of their face,
// reading the cells once in order, and each short bucket is paired on its own. The volume passes
// that scan every face once use it in place of a hash table, whose probes land on scattered
// memory for every face of a large mesh.

#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"
#include "meshing/native/sortfour.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A cell's vertices ascending, each with its place in the cell. Face k holds every vertex but
// the cell's k-th, so the face without v[j] is face k[j], keyed (as sortedKey(tetFace(cell,
// k[j])) keys it) by the other three in their order here: one sort in place of one per face.
// The smallest vertex of faces k[1], k[2] and k[3] is v[0], that of face k[0] is v[1].
struct SortedCell {
    std::int32_t v[4];
    std::int32_t k[4];
};

// The vertices must be distinct and non-negative.
inline SortedCell sortCell(const Cell& cell)
{
    // Each vertex carries its place in the two low bits, below the vertex, so that the sort
    // moves the places with the vertices and meets no tie.
    std::uint64_t x[4];
    for (int j = 0; j < 4; ++j)
        x[j] = std::uint64_t(std::uint32_t(cell[std::size_t(j)])) << 2 | std::uint64_t(j);
    sortFour(x);
    SortedCell sorted;
    for (int j = 0; j < 4; ++j) {
        sorted.v[j] = std::int32_t(x[j] >> 2);
        sorted.k[j] = std::int32_t(x[j] & 3);
    }
    return sorted;
}

// A face slot in the bucket of the face's smallest vertex: the face's other two vertices,
// ascending, and the slot (cell x 4 + k).
struct BucketSlot {
    // Made unset: the fill writes every slot, and clearing them first costs a pass.
    BucketSlot() {}
    BucketSlot(std::int32_t second, std::int32_t third, std::int32_t faceSlot)
        : b(second), d(third), slot(faceSlot)
    {
    }
    std::int32_t b, d, slot;
};

// A bucket slot's two face vertices as one word, read in one load: a key of the face within its
// bucket (vertex indices fit in 32 bits, so the word tells the pairs apart).
inline std::uint64_t faceWord(const BucketSlot& s)
{
    static_assert(offsetof(BucketSlot, d) == offsetof(BucketSlot, b) + sizeof(std::int32_t));
    std::uint64_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&s) + offsetof(BucketSlot, b),
                sizeof word);
    return word;
}

// Deals the four face slots of cell number c into the buckets of their smallest vertices,
// cursor[v] being bucket v's fill position (advanced past what is dealt). A cell's own slots may
// stand in any order within a bucket: no two are on one face.
inline void dealFaceSlots(const Cell& cell, std::size_t c, std::int32_t* cursor,
                          BucketSlot* slots)
{
    const auto [v, k] = sortCell(cell);
    const auto base = std::int32_t(c * 4);
    // Both cursors moved before any slot is written, which the compiler could not otherwise
    // keep in registers across the stores.
    const std::int32_t one = cursor[std::size_t(v[1])]++;
    const std::int32_t first = cursor[std::size_t(v[0])];
    cursor[std::size_t(v[0])] = first + 3;
    slots[std::size_t(one)] = {v[2], v[3], base + k[0]};
    BucketSlot* const three = slots + std::size_t(first);
    three[0] = {v[2], v[3], base + k[1]};
    three[1] = {v[1], v[3], base + k[2]};
    three[2] = {v[1], v[2], base + k[3]};
}

// For every face slot the slot of the same face in the other cell that has it, -1 when no other
// cell does. Throws std::runtime_error(nonManifold) when three or more cells share a face. Every
// vertex index must be non-negative.
LargeVector<std::int32_t> matchFaceSlots(const std::vector<Cell>& cells, const char* nonManifold);

}  // namespace vrix::meshing
