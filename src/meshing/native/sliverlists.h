#pragma once

// The cells around each vertex in one flat array instead of one small list a vertex: each list
// has a run of the array sized for it at the start, and a list that outgrows its run moves to
// the end of the array with more room. Order within a list is kept as cells come and go.

#include "meshing/native/largeblocks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vrix::meshing::sliver {

class VertexCellLists {
public:
    // Empty lists with room for counts[v] cells around each vertex v.
    void reset(const std::vector<std::int32_t>& counts)
    {
        start.resize(counts.size());
        length.assign(counts.size(), 0);
        room.resize(counts.size());
        std::size_t total = 0;
        for (std::size_t v = 0; v < counts.size(); ++v) {
            start[v] = total;
            room[v] = std::uint32_t(counts[v]);
            total += room[v];
        }
        // Room for the lists that move to the end: growing past the capacity would copy the
        // whole array while the old one is still held. The room's pages stay untouched until
        // used.
        cells.reserve(total + total / 8 + 4096);
        cells.resize(total);
    }

    std::size_t vertexCount() const { return start.size(); }

    std::span<const std::int32_t> operator[](std::size_t v) const
    {
        return {cells.data() + start[v], length[v]};
    }

    void push(std::size_t v, std::int32_t c)
    {
        if (length[v] == room[v]) {
            const std::size_t from = start[v];
            start[v] = cells.size();
            room[v] = 2 * room[v] + 4;
            cells.resize(cells.size() + room[v]);
            std::copy_n(cells.begin() + std::ptrdiff_t(from), length[v],
                        cells.begin() + std::ptrdiff_t(start[v]));
        }
        cells[start[v] + length[v]++] = c;
    }

    // push for a list that has room for it, as every list has while the cells it was sized for
    // by reset are entered.
    void append(std::size_t v, std::int32_t c) { cells[start[v] + length[v]++] = c; }

    // Asks for the slot the next append to list v fills: the lists of a cell's vertices lie
    // far apart, and entering cells in list order would otherwise wait on each.
    void prefetchAppend(std::size_t v) const
    {
        __builtin_prefetch(cells.data() + start[v] + length[v], 1);
    }

    void erase(std::size_t v, std::int32_t c)
    {
        std::int32_t* first = cells.data() + start[v];
        length[v] = std::uint32_t(std::remove(first, first + length[v], c) - first);
    }

private:
    LargeVector<std::int32_t> cells;
    std::vector<std::size_t> start;
    std::vector<std::uint32_t> length, room;
};

}  // namespace vrix::meshing::sliver
