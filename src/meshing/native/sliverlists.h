#pragma once

// The cells around each vertex in one flat array instead of one small list a vertex: each list
// has a run of the array sized for it at the start, and a list that outgrows its run moves to
// the end of the array with more room. Order within a list is kept as cells come and go.

#include "meshing/native/largeblocks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace vrix::meshing::sliver {

// The first index from `from` on, before `end`, whose flag byte is not `settled`, or `end`. The
// sweeps that ask look for the few cells that need them among many settled ones, so runs of
// settled flags are passed eight bytes at a time.
inline std::size_t firstNot(const std::uint8_t* flags, std::size_t from, std::size_t end,
                            std::uint8_t settled)
{
    const std::uint64_t allSettled = 0x0101010101010101ULL * settled;
    while (from + 8 <= end) {
        std::uint64_t eight;
        std::memcpy(&eight, flags + from, sizeof eight);
        if (eight != allSettled)
            break;
        from += 8;
    }
    while (from < end && flags[from] == settled)
        ++from;
    return from;
}

inline std::size_t firstNotOne(const std::uint8_t* flags, std::size_t from, std::size_t end)
{
    return firstNot(flags, from, end, 1);
}

class VertexCellLists {
public:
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

    // The lists of the live cells of `list` (those whose first vertex is set) around each of
    // `vertexCount` vertices, each in ascending cell order, with room for those cells only.
    // One sweep counts, one enters the cells through a write cursor a vertex, four bytes wide
    // where the lists allow: the cursors are then a table a quarter of the size of the lists',
    // and the sweep's one lookup a vertex stays in the cache while its stores go far apart.
    template <class Cells> void build(const Cells& list, std::size_t vertexCount)
    {
        length.assign(vertexCount, 0);
        for (const auto& cell : list)
            if (cell[0] >= 0)
                for (const std::int32_t v : cell)
                    ++length[std::size_t(v)];
        start.resize(vertexCount);
        room.resize(vertexCount);
        std::size_t total = 0;
        for (std::size_t v = 0; v < vertexCount; ++v) {
            start[v] = total;
            room[v] = length[v];
            total += length[v];
        }
        reserveBeyond(total);
        cells.resize(total);
        if (total <= std::numeric_limits<std::uint32_t>::max())
            enter<std::uint32_t>(list);
        else
            enter<std::size_t>(list);
    }

    void erase(std::size_t v, std::int32_t c)
    {
        std::int32_t* first = cells.data() + start[v];
        length[v] = std::uint32_t(std::remove(first, first + length[v], c) - first);
    }

private:
    // Room for the lists that move to the end: growing past the capacity would copy the whole
    // array while the old one is still held. The room's pages stay untouched until used.
    void reserveBeyond(std::size_t total)
    {
        cells.clear();
        cells.reserve(total + total / 8 + 4096);
    }

    template <class Cursor, class Cells> void enter(const Cells& list)
    {
        std::vector<Cursor> next(start.begin(), start.end());
        std::int32_t* const out = cells.data();
        // The slots the cells a few on will fill are asked for ahead.
        constexpr std::size_t kAhead = 8;
        const std::size_t n = list.size();
        for (std::size_t c = 0; c < n; ++c) {
            if (c + kAhead < n && list[c + kAhead][0] >= 0)
                for (const std::int32_t v : list[c + kAhead])
                    __builtin_prefetch(out + next[std::size_t(v)], 1);
            if (list[c][0] < 0)
                continue;
            for (const std::int32_t v : list[c])
                out[next[std::size_t(v)]++] = std::int32_t(c);
        }
    }

    // Unset where no list is: each list's slots are written before they are read.
    UnsetVector<std::int32_t> cells;
    std::vector<std::size_t> start;
    std::vector<std::uint32_t> length, room;
};

}  // namespace vrix::meshing::sliver
