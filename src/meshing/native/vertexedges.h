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
        std::size_t total = 0;
        for (List& l : lists) {
            l.room = l.room / 2 + 2;
            l.first = total;
            total += l.room;
        }
        entries.resize(total);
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
        for (const List& l : lists) {
            Entry* begin = entries.data() + l.first;
            for (std::size_t i = 1; i < l.size; ++i) {
                const Entry e = begin[i];
                std::size_t j = i;
                for (; j > 0 && e.other < begin[j - 1].other; --j)
                    begin[j] = begin[j - 1];
                begin[j] = e;
            }
        }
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
        if (l.size == l.room) {
            const std::size_t moved = entries.size();
            l.room = 2 * l.room + 4;
            entries.resize(moved + l.room);
            std::copy_n(entries.begin() + std::ptrdiff_t(l.first), l.size,
                        entries.begin() + std::ptrdiff_t(moved));
            l.first = moved;
        }
        Entry& e = entries[l.first + l.size++];
        e = Entry{key.second, Value{}};
        return e.value;
    }

private:
    // Where a vertex's list lies in `entries`, how long it is and how long it may grow in place;
    // kept together, as every look-up reads all three.
    struct List {
        std::size_t first = 0;
        std::size_t size = 0;
        std::size_t room = 0;
    };

    std::vector<Entry> entries;
    std::vector<List> lists;
};

}  // namespace vrix::meshing
