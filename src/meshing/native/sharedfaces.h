#pragma once

// The faces two cells share, each handed over once, bucket by bucket. The grading checks read
// every shared face once and keep nothing per face, so they take the pairs as they are found
// instead of a partner table for every slot (a third of the pairing's memory, and the checks run
// when the mesh is at its largest); matchFaceSlots fills its table from the same pairs.

#include "meshing/native/cellfaces.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vrix::meshing {

// Calls visit(lower, upper) for every face slot pair (slot = cell x 4 + k, face k as tetFace
// gives it) of a face that two cells have, lower < upper, in no particular order. Throws
// std::runtime_error(nonManifold) when three or more cells share a face. Every vertex index must
// be non-negative.
template <class Visit>
void forEachSharedFace(const std::vector<Cell>& cells, const char* nonManifold, Visit&& visit)
{
    if (cells.size() >= (std::size_t(1) << 29))
        throw std::runtime_error("Native face addressing capacity exceeded.");
    std::int32_t top = -1;
    for (const Cell& cell : cells)
        for (const std::int32_t v : cell)
            top = std::max(top, v);
    // end[v] first counts the slots of the buckets before v + 1, then serves as the fill cursor
    // of bucket v, which leaves it at the bucket's end.
    std::vector<std::int32_t> end(std::size_t(top) + 2, 0);
    for (const Cell& cell : cells) {
        const SortedCell sorted = sortCell(cell);
        end[std::size_t(sorted.v[0])] += 3;
        ++end[std::size_t(sorted.v[1])];
    }
    std::int32_t total = 0;
    for (std::int32_t& e : end) {
        const std::int32_t n = e;
        e = total;
        total += n;
    }
    using Slot = BucketSlot;
    LargeVector<Slot> slots(cells.size() * 4);
    for (std::size_t c = 0; c < cells.size(); ++c)
        dealFaceSlots(cells[c], c, end.data(), slots.data());
    // The faces of one bucket go into a small hash table, emptied after the bucket: the first
    // slot on a face waits there for the second.
    std::int32_t largest = 0, first = 0;
    for (const std::int32_t last : end) {
        largest = std::max(largest, last - first);
        first = last;
    }
    const auto [size, shift] = bucketTableFor(largest);
    struct Seen {
        std::uint64_t face;  // b << 32 | d, kNone when free
        std::int32_t slot;
        bool paired;
    };
    constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::vector<Seen> table(size, Seen{kNone, -1, false});
    std::vector<std::size_t> used;
    first = 0;
    for (const std::int32_t last : end) {
        for (std::int32_t i = first; i < last; ++i) {
            const Slot& s = slots[std::size_t(i)];
            const std::uint64_t face = std::uint64_t(std::uint32_t(s.b)) << 32 | std::uint32_t(s.d);
            std::size_t h = std::size_t((face * 0x9E3779B97F4A7C15ULL) >> shift);
            while (table[h].face != kNone && table[h].face != face)
                h = (h + 1) & (size - 1);
            Seen& seen = table[h];
            if (seen.face == kNone) {
                seen = {face, s.slot, false};
                used.push_back(h);
            } else if (seen.paired) {
                throw std::runtime_error(nonManifold);
            } else {
                seen.paired = true;
                visit(std::min(seen.slot, s.slot), std::max(seen.slot, s.slot));
            }
        }
        for (const std::size_t h : used)
            table[h].face = kNone;
        used.clear();
        first = last;
    }
}

}  // namespace vrix::meshing
