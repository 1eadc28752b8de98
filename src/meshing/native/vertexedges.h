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

    // The same room, filled at once with every use of an edge by the triangles: each edge's
    // value starts value-initialised and add(value, triangle) folds in its uses in increasing
    // order of triangle. Each list runs in increasing order of the other vertex.
    template <class Add>
    VertexEdges(const std::vector<Triangle>& triangles, std::size_t pointCount, Add add)
        : VertexEdges(useStarts(triangles, pointCount))
    {
        // The uses bucketed by smaller vertex, in triangle order, then sorted by the other
        // vertex with the triangle breaking ties.
        std::vector<std::pair<std::int32_t, std::int32_t>> uses(starts.back());
        std::vector<std::size_t> fill(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            for (const EdgeKey& key : triangleEdgeKeys(triangles[i]))
                uses[fill[std::size_t(key.first)]++] = {key.second, std::int32_t(i)};
        }
        for (std::size_t v = 0; v < pointCount; ++v) {
            const auto begin = uses.begin() + std::ptrdiff_t(starts[v]);
            const auto end = uses.begin() + std::ptrdiff_t(starts[v + 1]);
            // A handful of uses per vertex: sorting by insertion beats a general sort.
            for (auto it = begin + (begin != end); it < end; ++it) {
                const auto use = *it;
                auto to = it;
                for (; to != begin && use < *(to - 1); --to)
                    *to = *(to - 1);
                *to = use;
            }
            Entry* last = nullptr;
            for (auto it = begin; it != end; ++it) {
                if (it == begin || it->first != (it - 1)->first)
                    last = &append(v, it->first);
                add(last->value, it->second);
            }
        }
        starts = {};
    }

    std::size_t vertexCount() const { return size.size(); }

    // The edges at v whose other vertex is larger, in the order they were added.
    std::span<const Entry> list(std::size_t v) const
    {
        return {entries.data() + first[v], size[v]};
    }

    // The k-th edge at v, which keeps its place while edges are added.
    Entry& at(std::size_t v, std::size_t k) { return entries[first[v] + k]; }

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
        return append(std::size_t(key.first), key.second).value;
    }

private:
    // Per vertex, where its uses as the smaller vertex start among all, and their total last.
    static std::vector<std::size_t> useStarts(const std::vector<Triangle>& triangles,
                                              std::size_t pointCount)
    {
        std::vector<std::size_t> out(pointCount + 1, 0);
        for (const Triangle& t : triangles) {
            for (const EdgeKey& key : triangleEdgeKeys(t))
                ++out[std::size_t(key.first) + 1];
        }
        for (std::size_t v = 0; v < pointCount; ++v)
            out[v + 1] += out[v];
        return out;
    }

    explicit VertexEdges(std::vector<std::size_t>&& useStarts_)
        : first(useStarts_.size() - 1, 0), size(useStarts_.size() - 1, 0),
          room(useStarts_.size() - 1, 0), starts(std::move(useStarts_))
    {
        std::size_t total = 0;
        for (std::size_t v = 0; v < room.size(); ++v) {
            room[v] = (starts[v + 1] - starts[v]) / 2 + 2;
            first[v] = total;
            total += room[v];
        }
        entries.resize(total);
    }

    // A new value-initialised edge at v, its list moved to the end when it has no room left.
    Entry& append(std::size_t v, std::int32_t other)
    {
        if (size[v] == room[v]) {
            const std::size_t moved = entries.size();
            room[v] = 2 * room[v] + 4;
            entries.resize(moved + room[v]);
            std::copy_n(entries.begin() + std::ptrdiff_t(first[v]), size[v],
                        entries.begin() + std::ptrdiff_t(moved));
            first[v] = moved;
        }
        Entry& e = entries[first[v] + size[v]++];
        e = Entry{other, Value{}};
        return e;
    }

    std::vector<Entry> entries;
    std::vector<std::size_t> first, size, room;
    std::vector<std::size_t> starts;  // useStarts while the lists are filled at once
};

}  // namespace vrix::meshing
