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
    VertexEdges(const std::vector<Triangle>& triangles, std::size_t pointCount)
        : first(pointCount, 0), size(pointCount, 0), room(pointCount, 0)
    {
        for (const Triangle& t : triangles) {
            for (const EdgeKey& key : triangleEdgeKeys(t))
                ++room[std::size_t(key.first)];
        }
        std::size_t total = 0;
        for (std::size_t v = 0; v < pointCount; ++v) {
            room[v] = room[v] / 2 + 2;
            first[v] = total;
            total += room[v];
        }
        entries.resize(total);
    }

    std::size_t vertexCount() const { return size.size(); }

    // The edges at v whose other vertex is larger, in the order they were added.
    std::span<const Entry> list(std::size_t v) const
    {
        return {entries.data() + first[v], size[v]};
    }

    // The k-th edge at v, which keeps its place while edges are added.
    Entry& at(std::size_t v, std::size_t k) { return entries[first[v] + k]; }

    // Puts every vertex's list in increasing order of the other vertex.
    void sortLists()
    {
        for (std::size_t v = 0; v < size.size(); ++v) {
            const auto begin = entries.begin() + std::ptrdiff_t(first[v]);
            std::sort(begin, begin + std::ptrdiff_t(size[v]),
                      [](const Entry& x, const Entry& y) { return x.other < y.other; });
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
        const std::size_t v = std::size_t(key.first);
        if (size[v] == room[v]) {
            const std::size_t moved = entries.size();
            room[v] = 2 * room[v] + 4;
            entries.resize(moved + room[v]);
            std::copy_n(entries.begin() + std::ptrdiff_t(first[v]), size[v],
                        entries.begin() + std::ptrdiff_t(moved));
            first[v] = moved;
        }
        Entry& e = entries[first[v] + size[v]++];
        e = Entry{key.second, Value{}};
        return e.value;
    }

private:
    std::vector<Entry> entries;
    std::vector<std::size_t> first, size, room;
};

}  // namespace vrix::meshing
