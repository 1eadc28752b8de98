#pragma once

// Flat open-addressing tables keyed by an edge's two vertex numbers, as the surface passes keep
// them instead of ordered maps: a power-of-two vector of slots, each with a `key` pair and a
// `used` flag, probed linearly from a multiplicative hash.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

// The slot that holds key, or the free slot where it belongs.
template <class Slot, class Key>
std::size_t probeEdgeSlot(const std::vector<Slot>& slots, const Key& key)
{
    std::uint64_t h = (std::uint64_t(std::uint32_t(key.first)) << 32) | std::uint32_t(key.second);
    h *= 0x9e3779b97f4a7c15ULL;
    const std::size_t mask = slots.size() - 1;
    std::size_t i = std::size_t(h >> 20) & mask;
    while (slots[i].used && slots[i].key != key)
        i = (i + 1) & mask;
    return i;
}

// Doubles the table, every used slot moving to its place in the larger one.
template <class Slot>
void growEdgeSlots(std::vector<Slot>& slots)
{
    std::vector<Slot> old(2 * slots.size(), Slot{});
    old.swap(slots);
    for (const Slot& slot : old) {
        if (slot.used)
            slots[probeEdgeSlot(slots, slot.key)] = slot;
    }
}

}  // namespace vrix::meshing
