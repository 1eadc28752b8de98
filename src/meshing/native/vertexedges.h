#pragma once

// A value per edge of a triangle surface, listed under the edge's smaller vertex: one array
// holds every vertex's list, each with some room to grow in place, moved to the end of the array
// when it outgrows it. A pass that walks the edges in vertex order reads lists that lie close
// together, where a hashed table would miss the cache on nearly every probe.

#include "meshing/native/surfacetopology.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vrix::meshing {

template <class Value>
class VertexEdges {
public:
    struct Entry {
        std::int32_t other = -1;  // the larger vertex
        Value value{};
    };

    // Room for the edges of the triangles over pointCount vertices: a closed surface uses each
    // edge twice, so half the uses at the smaller vertex (and a little more) suffices.
    VertexEdges(const std::vector<Triangle>& triangles, std::size_t pointCount) : lists(pointCount)
    {
        for (const Triangle& t : triangles) {
            for (const EdgeKey& key : triangleEdgeKeys(t))
                ++lists[std::size_t(key.first)].room;
        }
        makeRoom();
    }

    // The table the constructor above and fillSorted(triangles, add) leave, counting the uses
    // once for both.
    template <class Add>
    VertexEdges(const std::vector<Triangle>& triangles, std::size_t pointCount, Add add)
        : lists(pointCount)
    {
        const std::vector<std::size_t> start = useStarts(triangles);
        for (std::size_t v = 0; v < lists.size(); ++v)
            lists[v].room = start[v + 1] - start[v];
        makeRoom();
        fillFrom(triangles, start, add);
    }

    std::size_t vertexCount() const { return lists.size(); }

    // The edges at v whose other vertex is larger, in the order they were added.
    std::span<const Entry> list(std::size_t v) const
    {
        return {entries.data() + lists[v].first, lists[v].size};
    }

    // The k-th edge at v, which keeps its place while edges are added.
    Entry& at(std::size_t v, std::size_t k) { return entries[lists[v].first + k]; }

    // Puts every vertex's list in increasing order of the other vertex (a list holds each
    // other vertex once, and holds few).
    void sortLists()
    {
        for (const List& l : lists)
            sortByOther(entries.data() + l.first, entries.data() + l.first + l.size);
    }

    // Fills the empty lists with the edges of `triangles` (those given to the constructor) at
    // once: each vertex's list in increasing order of the other vertex, each value made by
    // add(value, triangle) for the edge's uses in increasing triangle order. It leaves what
    // adding every use through operator[] and then sortLists would, without a search per use.
    template <class Add>
    void fillSorted(const std::vector<Triangle>& triangles, Add add)
    {
        fillFrom(triangles, useStarts(triangles), add);
    }

    const Value* find(const EdgeKey& key) const
    {
        for (const Entry& e : list(std::size_t(key.first))) {
            if (e.other == key.second)
                return &e.value;
        }
        return nullptr;
    }

    Value* find(const EdgeKey& key)
    {
        return const_cast<Value*>(std::as_const(*this).find(key));
    }

    // The key's value; a value-initialised one is added first when the key is new.
    Value& operator[](const EdgeKey& key)
    {
        if (Value* value = find(key))
            return *value;
        List& l = lists[std::size_t(key.first)];
        if (l.size == l.room)
            grow(l);
        Entry& e = entries[l.first + l.size++];
        e = Entry{key.second, Value{}};
        return e.value;
    }

private:
    // Per vertex v, where the uses of `triangles` at v as the smaller vertex start in a list of
    // all uses grouped by vertex; one past the last at the end.
    std::vector<std::size_t> useStarts(const std::vector<Triangle>& triangles) const
    {
        std::vector<std::size_t> start(lists.size() + 1, 0);
        for (const Triangle& t : triangles) {
            for (const EdgeKey& key : triangleEdgeKeys(t))
                ++start[std::size_t(key.first) + 1];
        }
        for (std::size_t v = 0; v < lists.size(); ++v)
            start[v + 1] += start[v];
        return start;
    }

    // Gives every list its room (from the number of uses counted there) and its place.
    void makeRoom()
    {
        std::size_t total = 0;
        for (List& l : lists) {
            l.room = l.room / 2 + 2;
            l.first = total;
            total += l.room;
        }
        entries.resize(total);
    }

    template <class Add>
    void fillFrom(const std::vector<Triangle>& triangles, const std::vector<std::size_t>& start,
                  Add add)
    {
        struct Use {
            std::int32_t other;
            std::int32_t triangle;
        };
        std::vector<Use> uses(start.back());
        {
            std::vector<std::size_t> fill(start.begin(), start.end() - 1);
            for (std::size_t i = 0; i < triangles.size(); ++i) {
                for (const EdgeKey& key : triangleEdgeKeys(triangles[i]))
                    uses[fill[std::size_t(key.first)]++] = {key.second, std::int32_t(i)};
            }
        }
        for (std::size_t v = 0; v < lists.size(); ++v) {
            Use* begin = uses.data() + start[v];
            Use* end = uses.data() + start[v + 1];
            sortByOther(begin, end);
            List& l = lists[v];
            for (const Use* u = begin; u < end;) {
                if (l.size == l.room)
                    grow(l);
                Entry& e = entries[l.first + l.size++];
                e = Entry{u->other, Value{}};
                for (const std::int32_t other = u->other; u < end && u->other == other; ++u)
                    add(e.value, u->triangle);
            }
        }
    }

    // Insertion sort on `other`, for the few items a vertex holds; it moves an item only past
    // larger others, so items with the same other keep their order.
    template <class Item> static void sortByOther(Item* begin, Item* end)
    {
        if (end - begin < 2)
            return;
        for (Item* i = begin + 1; i < end; ++i) {
            const Item item = *i;
            Item* j = i;
            for (; j > begin && item.other < (j - 1)->other; --j)
                *j = *(j - 1);
            *j = item;
        }
    }

    // Where a vertex's list lies in `entries`, how long it is and how long it may grow in place;
    // kept together, as every look-up reads all three.
    struct List {
        std::size_t first = 0;
        std::size_t size = 0;
        std::size_t room = 0;
    };

    // Moves a full list to the end of the array with more room.
    void grow(List& l)
    {
        const std::size_t moved = entries.size();
        l.room = 2 * l.room + 4;
        entries.resize(moved + l.room);
        std::copy_n(entries.begin() + std::ptrdiff_t(l.first), l.size,
                    entries.begin() + std::ptrdiff_t(moved));
        l.first = moved;
    }

    std::vector<Entry> entries;
    std::vector<List> lists;
};

}  // namespace vrix::meshing
