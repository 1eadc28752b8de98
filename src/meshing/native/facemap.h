#pragma once

// A hash map from face keys to small values in one flat table (open addressing, linear probing),
// for the volume passes that look faces up millions of times: one probe usually lands on the
// entry instead of walking a chain of separately allocated nodes. Iteration order is the table's
// and carries no meaning; callers only use it for order-free sums, minima and flags.
//
// Inserting may move every entry and erasing may move some: pointers and iterators do not
// survive either.

#include "meshing/native/largeblocks.h"
#include "meshing/native/records.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vrix::meshing {

template <class Value> class FaceMap {
public:
    using Entry = std::pair<FaceKey, Value>;

    template <class E> class Cursor {
    public:
        Cursor(E* at, E* end)
            : at(at)
            , end(end)
        {
            skipEmpty();
        }
        E& operator*() const { return *at; }
        E* operator->() const { return at; }
        Cursor& operator++()
        {
            ++at;
            skipEmpty();
            return *this;
        }
        bool operator==(const Cursor& other) const { return at == other.at; }

    private:
        void skipEmpty()
        {
            while (at != end && at->first[0] < 0)
                ++at;
        }
        E* at;
        E* end;
    };
    using iterator = Cursor<Entry>;
    using const_iterator = Cursor<const Entry>;

    // Room for n entries without growing.
    void reserve(std::size_t n)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * n)
            capacity *= 2;
        if (capacity > slots.size())
            rehash(capacity);
    }

    std::size_t size() const { return count; }

    iterator begin() { return {slots.data(), slots.data() + slots.size()}; }
    iterator end() { return {slots.data() + slots.size(), slots.data() + slots.size()}; }
    const_iterator begin() const { return {slots.data(), slots.data() + slots.size()}; }
    const_iterator end() const
    {
        return {slots.data() + slots.size(), slots.data() + slots.size()};
    }

    iterator find(const FaceKey& key)
    {
        const std::size_t at = locate(key);
        return at == kMissing ? end() : iterator(slots.data() + at, slots.data() + slots.size());
    }
    const_iterator find(const FaceKey& key) const
    {
        const std::size_t at = locate(key);
        return at == kMissing ? end()
                              : const_iterator(slots.data() + at, slots.data() + slots.size());
    }

    // The entry of key, made from args when absent; true when it was made.
    template <class... Args> std::pair<iterator, bool> try_emplace(const FaceKey& key, Args&&... args)
    {
        if (2 * (count + 1) > slots.size())
            rehash(slots.empty() ? 16 : 2 * slots.size());
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = home(key);; i = (i + 1) & mask) {
            Entry& slot = slots[i];
            if (slot.first[0] < 0) {
                slot.first = key;
                slot.second = Value(std::forward<Args>(args)...);
                ++count;
                return {iterator(&slot, slots.data() + slots.size()), true};
            }
            if (sameKey(slot.first, key))
                return {iterator(&slot, slots.data() + slots.size()), false};
        }
    }

    // Removes the entry `it` points at, moving later entries of its probe run back so that no
    // lookup needs a tombstone.
    void erase(iterator it)
    {
        const std::size_t mask = slots.size() - 1;
        std::size_t hole = std::size_t(&*it - slots.data());
        for (std::size_t i = (hole + 1) & mask; slots[i].first[0] >= 0; i = (i + 1) & mask) {
            const std::size_t h = home(slots[i].first);
            // The entry at i may fill the hole when its home does not lie in (hole, i].
            const bool between = hole <= i ? (hole < h && h <= i) : (hole < h || h <= i);
            if (!between) {
                slots[hole] = std::move(slots[i]);
                hole = i;
            }
        }
        slots[hole].first = kEmpty;
        slots[hole].second = Value();
        --count;
    }

private:
    static constexpr FaceKey kEmpty{-1, -1, -1};
    static constexpr std::size_t kMissing = ~std::size_t(0);

    std::size_t locate(const FaceKey& key) const
    {
        if (slots.empty())
            return kMissing;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = home(key);; i = (i + 1) & mask) {
            const Entry& slot = slots[i];
            if (sameKey(slot.first, key))
                return i;
            if (slot.first[0] < 0)
                return kMissing;
        }
    }

    // The first slot to probe: the top bits of the key's hash spread once more, since
    // neighbouring faces share vertices and a plain mask would crowd them into runs.
    std::size_t home(const FaceKey& key) const
    {
        return std::size_t((std::uint64_t(FaceKeyHash{}(key)) * 0x9E3779B97F4A7C15ULL) >> shift);
    }

    void rehash(std::size_t capacity)
    {
        LargeVector<Entry> old(capacity, Entry{kEmpty, Value()});
        old.swap(slots);
        shift = 64;
        for (std::size_t c = capacity; c > 1; c /= 2)
            --shift;
        const std::size_t mask = slots.size() - 1;
        for (Entry& entry : old) {
            if (entry.first[0] < 0)
                continue;
            std::size_t i = home(entry.first);
            while (slots[i].first[0] >= 0)
                i = (i + 1) & mask;
            slots[i] = std::move(entry);
        }
    }

    LargeVector<Entry> slots;
    std::size_t count = 0;
    int shift = 64;  // 64 - log2 of the table size
};

}  // namespace vrix::meshing
