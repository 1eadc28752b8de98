#pragma once

// Ascending lists, one a vertex, in one flat array with a little room per vertex for what a local
// change adds; a list that outgrows its room moves to a vector of its own. Thousands of
// separately allocated lists would each be placed on fresh heap pages, and faulting those in
// costs more than a pass over the mesh otherwise spends on them.

#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vrix::meshing {

template <class T> class SortedLists {
public:
    SortedLists() = default;

    // Empty lists with room for counts[v] values around each vertex v, and `extra` more where
    // counts[v] is not 0.
    SortedLists(const std::vector<std::int32_t>& counts, std::size_t extra)
        : start(counts.size() + 1, 0)
        , count(counts.size(), 0)
        , own(counts.size(), -1)
    {
        for (std::size_t v = 0; v < counts.size(); ++v)
            start[v + 1] = start[v] + std::size_t(counts[v]) + (counts[v] > 0 ? extra : 0);
        data.resize(start.back());
    }

    // Adds c at the end of v's list, within the room asked for; the caller adds in ascending
    // order.
    void append(std::int32_t v, const T& c)
    {
        data[start[std::size_t(v)] + std::size_t(count[std::size_t(v)]++)] = c;
    }

    // For every live cell c in order (a negative first index marks a dead cell), c at the end
    // of the lists of its vertices, as append would put it: the lists must be empty, with room
    // for these values. One cursor a vertex in `scratch` (any contents, overwritten) instead of
    // a list's start and length: the fill's stores land all over the lists, and each touches
    // one cache line fewer.
    void appendCells(const std::vector<Cell>& cells, std::vector<std::int32_t>& scratch)
    {
        std::vector<std::int32_t>& cursor = scratch;
        if (start.back() > std::size_t(INT32_MAX) || cursor.size() < count.size()) {
            for (std::size_t c = 0; c < cells.size(); ++c)
                if (cells[c][0] >= 0)
                    for (std::int32_t v : cells[c])
                        append(v, T(std::int32_t(c)));
            return;
        }
        for (std::size_t v = 0; v < count.size(); ++v)
            cursor[v] = std::int32_t(start[v]);
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (cells[c][0] >= 0)
                for (std::int32_t v : cells[c])
                    data[std::size_t(cursor[std::size_t(v)]++)] = T(std::int32_t(c));
        for (std::size_t v = 0; v < count.size(); ++v)
            count[v] = cursor[v] - std::int32_t(start[v]);
    }

    // One more vertex, with an empty list and no room of its own in the flat array.
    void addVertex()
    {
        start.push_back(start.back());
        count.push_back(0);
        own.push_back(-1);
    }

    std::span<const T> of(std::int32_t v) const
    {
        if (own[std::size_t(v)] >= 0)
            return spilled[std::size_t(own[std::size_t(v)])];
        return {data.data() + start[std::size_t(v)], std::size_t(count[std::size_t(v)])};
    }
    std::span<const T> operator[](std::int32_t v) const { return of(v); }

    void insert(std::int32_t v, const T& c)
    {
        if (own[std::size_t(v)] >= 0) {
            auto& list = spilled[std::size_t(own[std::size_t(v)])];
            const auto it = std::lower_bound(list.begin(), list.end(), c);
            if (it == list.end() || *it != c)
                list.insert(it, c);
            return;
        }
        T* first = data.data() + start[std::size_t(v)];
        T* last = first + count[std::size_t(v)];
        T* at = std::lower_bound(first, last, c);
        if (at != last && *at == c)
            return;
        if (start[std::size_t(v)] + std::size_t(count[std::size_t(v)]) ==
            start[std::size_t(v) + 1]) {
            own[std::size_t(v)] = std::int32_t(spilled.size());
            auto& list = spilled.emplace_back(first, last);
            list.insert(list.begin() + (at - first), c);
            return;
        }
        std::copy_backward(at, last, last + 1);
        *at = c;
        ++count[std::size_t(v)];
    }

    void erase(std::int32_t v, const T& c)
    {
        if (own[std::size_t(v)] >= 0) {
            auto& list = spilled[std::size_t(own[std::size_t(v)])];
            const auto it = std::lower_bound(list.begin(), list.end(), c);
            if (it != list.end() && *it == c)
                list.erase(it);
            return;
        }
        T* first = data.data() + start[std::size_t(v)];
        T* last = first + count[std::size_t(v)];
        T* at = std::lower_bound(first, last, c);
        if (at == last || *at != c)
            return;
        std::copy(at + 1, last, at);
        --count[std::size_t(v)];
    }

private:
    std::vector<std::size_t> start = {0};  // the room of v: [start[v], start[v + 1])
    std::vector<std::int32_t> count;
    std::vector<std::int32_t> own;  // index in spilled, -1 while in the flat array
    HeapUnsetVector<T> data;  // read only below count[v] in each room, which is written first
    std::vector<std::vector<T>> spilled;
};

// The live cells around each vertex (a negative first index marks a dead cell), ascending, with
// room for `extra` more at each vertex that has any.
inline SortedLists<std::int32_t> cellsAroundVertices(const std::vector<Cell>& cells,
                                                     std::size_t vertices, std::size_t extra)
{
    std::vector<std::int32_t> counts(vertices, 0);
    for (const Cell& cell : cells)
        if (cell[0] >= 0)
            for (std::int32_t v : cell)
                ++counts[std::size_t(v)];
    SortedLists<std::int32_t> lists(counts, extra);
    lists.appendCells(cells, counts);
    return lists;
}

}  // namespace vrix::meshing
