/*
 * Stores cells by linear probing in a power-of-two table kept at most half full, with a bit filter
 * in front that answers most misses without touching the slots. Lookups hash once and use that
 * value for both filter and slot. Entries are never removed, so a probe can stop at the first
 * empty slot.
 */
#include "geometry/kernel/cellmap.h"

namespace vrix::geometry::detail {

namespace {

std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

bool sameCell(const CellMap::Cell& a, const CellMap::Cell& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

std::size_t CellMap::hash(const Cell& cell)
{
    return std::size_t(
        mix(std::uint64_t(cell[0]) + mix(std::uint64_t(cell[1]) + mix(std::uint64_t(cell[2])))));
}

// The slot holding the cell, or the empty slot where it would go.
std::size_t CellMap::slotOf(const Cell& cell, std::size_t h) const
{
    // Needs a non-empty table with a free slot, or the mask is wrong or the loop endless; the
    // callers ensure both.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i].used && !sameCell(slots_[i].cell, cell))
        i = (i + 1) & mask;
    return i;
}

const std::uint64_t* CellMap::find(const Cell& cell) const
{
    if (size_ == 0)
        return nullptr;
    const std::size_t h = hash(cell);
    if (!maybe(h))
        return nullptr;
    const Slot& s = slots_[slotOf(cell, h)];
    return s.used ? &s.value : nullptr;
}

void CellMap::grow()
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    // 64 slots get 8 words, or 512 bits. The new word mask moves the bits, so each entry is marked
    // again.
    bits_.assign(slots_.size() / 8, 0);
    wordMask_ = bits_.size() - 1;
    for (const Slot& s : old)
        if (s.used) {
            const std::size_t h = hash(s.cell);
            slots_[slotOf(s.cell, h)] = s;
            mark(h);
        }
}

std::pair<std::uint64_t, bool> CellMap::emplace(const Cell& cell, std::uint64_t value)
{
    if (2 * (size_ + 1) > slots_.size())
        grow();
    const std::size_t h = hash(cell);
    Slot& s = slots_[slotOf(cell, h)];
    if (s.used)
        return {s.value, false};
    s = {cell, value, true};
    mark(h);
    ++size_;
    return {value, true};
}

std::uint64_t& CellMap::operator[](const Cell& cell)
{
    // Growing moves the slots, so references and pointers handed out earlier become invalid. The
    // 33rd entry takes the table from 64 to 128.
    if (2 * (size_ + 1) > slots_.size())
        grow();
    const std::size_t h = hash(cell);
    Slot& s = slots_[slotOf(cell, h)];
    if (!s.used) {
        s = {cell, 0, true};
        mark(h);
        ++size_;
    }
    return s.value;
}

}  // namespace vrix::geometry::detail
