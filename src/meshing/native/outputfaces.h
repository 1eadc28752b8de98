#pragma once

// Every face of the output cells under its sorted vertex triple, in ascending key order, held in
// one sorted array. A node per face cost about 80 bytes, this costs 36, and the cleanup of the
// numerical boundary band and the output assembly read it in the same key order as before. It is
// filled once in key order; afterwards faces are only looked up, edited in place or erased (an
// erased entry keeps its place and is skipped, so lookups stay binary searches).
//
// A table may hold the boundary faces alone (the faces of one cell), for the passes that read
// only those until they need the rest: it then says so, and is filled afresh to hold every face.

#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vrix::meshing {

class OutputFaceMap {
public:
    using Entry = std::pair<FaceKey, OutputFace>;

    template <class E> class Cursor {
    public:
        Cursor(E* at, E* end)
            : at(at)
            , end(end)
        {
            skipErased();
        }
        E& operator*() const { return *at; }
        E* operator->() const { return at; }
        Cursor& operator++()
        {
            ++at;
            skipErased();
            return *this;
        }
        bool operator==(const Cursor& other) const { return at == other.at; }

    private:
        void skipErased()
        {
            while (at != end && isErased(*at))
                ++at;
        }
        E* at;
        E* end;
    };
    using iterator = Cursor<Entry>;
    using const_iterator = Cursor<const Entry>;

    iterator begin() { return {entries.data(), entries.data() + entries.size()}; }
    iterator end() { return {entries.data() + entries.size(), entries.data() + entries.size()}; }
    const_iterator begin() const { return {entries.data(), entries.data() + entries.size()}; }
    const_iterator end() const
    {
        return {entries.data() + entries.size(), entries.data() + entries.size()};
    }

    // The number of faces held (erased ones not counted).
    std::size_t size() const { return live; }

    iterator find(const FaceKey& key)
    {
        const std::size_t at = locate(key);
        Entry* const stop = entries.data() + entries.size();
        return at == kMissing ? end() : iterator(entries.data() + at, stop);
    }
    const_iterator find(const FaceKey& key) const
    {
        const std::size_t at = locate(key);
        const Entry* const stop = entries.data() + entries.size();
        return at == kMissing ? end() : const_iterator(entries.data() + at, stop);
    }
    const OutputFace& at(const FaceKey& key) const
    {
        const std::size_t i = locate(key);
        if (i == kMissing)
            throw std::out_of_range("No output face with this key.");
        return entries[i].second;
    }

    void erase(iterator it)
    {
        it->second.owner = kErased;
        --live;
    }

    // Empties the table and gives its memory back.
    void clear()
    {
        LargeVector<Entry>().swap(entries);
        live = 0;
        boundaryOnly_ = false;
    }

    // Whether the faces of two cells were left out (set after filling).
    bool boundaryOnly() const { return boundaryOnly_; }
    void markBoundaryOnly() { boundaryOnly_ = true; }

    // Filling: room for n faces, then each face in strictly ascending key order.
    void reserve(std::size_t n) { entries.reserve(n); }
    void append(const FaceKey& key, const OutputFace& face)
    {
        entries.emplace_back(key, face);
        ++live;
    }

private:
    static constexpr std::int32_t kErased = std::numeric_limits<std::int32_t>::min();
    static constexpr std::size_t kMissing = ~std::size_t(0);

    static bool isErased(const Entry& e) { return e.second.owner == kErased; }

    std::size_t locate(const FaceKey& key) const
    {
        std::size_t low = 0, count = entries.size();
        while (count > 0) {
            const std::size_t half = count / 2;
            if (keyBefore(entries[low + half].first, key)) {
                low += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        if (low == entries.size() || !sameKey(entries[low].first, key) || isErased(entries[low]))
            return kMissing;
        return low;
    }

    LargeVector<Entry> entries;
    std::size_t live = 0;
    bool boundaryOnly_ = false;
};

}  // namespace vrix::meshing
