#include "meshing/native/facepairs.h"

#include "meshing/native/delaunay.h"

#include <algorithm>
#include <stdexcept>

namespace vrix::meshing {

LargeVector<std::int32_t> matchFaceSlots(const std::vector<Cell>& cells, const char* nonManifold)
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
    for (const Cell& cell : cells)
        for (int k = 0; k < 4; ++k)
            ++end[std::size_t(sortedKey(tetFace(cell, k))[0])];
    std::int32_t total = 0;
    for (std::int32_t& e : end) {
        const std::int32_t n = e;
        e = total;
        total += n;
    }
    struct Slot {
        std::int32_t b, d, slot;
    };
    LargeVector<Slot> slots(cells.size() * 4);
    for (std::size_t c = 0; c < cells.size(); ++c)
        for (int k = 0; k < 4; ++k) {
            const FaceKey key = sortedKey(tetFace(cells[c], k));
            slots[std::size_t(end[std::size_t(key[0])]++)] = {key[1], key[2],
                                                              std::int32_t(c * 4 + std::size_t(k))};
        }
    LargeVector<std::int32_t> partner(cells.size() * 4, -1);
    std::int32_t first = 0;
    for (const std::int32_t last : end) {
        Slot* const from = slots.data() + first;
        Slot* const to = slots.data() + last;
        std::sort(from, to, [](const Slot& x, const Slot& y) {
            return x.b != y.b ? x.b < y.b : x.d != y.d ? x.d < y.d : x.slot < y.slot;
        });
        for (Slot* i = from; i != to;) {
            Slot* j = i + 1;
            while (j != to && j->b == i->b && j->d == i->d)
                ++j;
            if (j - i > 2)
                throw std::runtime_error(nonManifold);
            if (j - i == 2) {
                partner[std::size_t(i[0].slot)] = i[1].slot;
                partner[std::size_t(i[1].slot)] = i[0].slot;
            }
            i = j;
        }
        first = last;
    }
    return partner;
}

}  // namespace vrix::meshing
