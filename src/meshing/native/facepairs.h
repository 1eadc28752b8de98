#pragma once

// Which cells meet across each face, found without a table of all faces: the face slots (cell x 4
// + k, face k as tetFace gives it) are dealt into one bucket per smallest vertex of their face,
// reading the cells once in order, and each short bucket is paired on its own. The volume passes
// that scan every face once use it in place of a hash table, whose probes land on scattered
// memory for every face of a large mesh.

#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"

#include <algorithm>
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

// The four faces of a cell as one sort of its vertices gives them, in place of a sort of each
// face: face k holds every vertex but the cell's k-th, so the face without the i-th smallest
// vertex is keyed by the other three in their sorted order. Calls emit(key, k) for each face,
// key ascending as sortedKey(tetFace(cell, k)) gives it, in the order of the left-out vertex
// from the smallest up. The vertices must be distinct and non-negative.
template <class Emit>
inline void forEachFaceKey(const Cell& cell, Emit&& emit)
{
    // Each vertex carries its place in the cell in the two low bits, which the sort leaves
    // below the vertex, so that no two keys tie and the places travel with the vertices.
    std::int64_t x[4];
    for (int j = 0; j < 4; ++j)
        x[j] = std::int64_t(cell[std::size_t(j)]) * 4 + j;
    const auto order = [&x](int i, int j) {
        const std::int64_t low = std::min(x[i], x[j]);
        x[j] = std::max(x[i], x[j]);
        x[i] = low;
    };
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
    std::int32_t v[4];
    int k[4];
    for (int j = 0; j < 4; ++j) {
        v[j] = std::int32_t(x[j] >> 2);
        k[j] = int(x[j] & 3);
    }
    emit(FaceKey{v[1], v[2], v[3]}, k[0]);
    emit(FaceKey{v[0], v[2], v[3]}, k[1]);
    emit(FaceKey{v[0], v[1], v[3]}, k[2]);
    emit(FaceKey{v[0], v[1], v[2]}, k[3]);
}

// For every face slot the slot of the same face in the other cell that has it, -1 when no other
// cell does. Throws std::runtime_error(nonManifold) when three or more cells share a face. Every
// vertex index must be non-negative.
LargeVector<std::int32_t> matchFaceSlots(const std::vector<Cell>& cells, const char* nonManifold);

}  // namespace vrix::meshing
