#pragma once

// An open-addressing hash map from integer grid cells to a 64-bit value, for the vertex welds
// of the tessellations: far fewer memory hops per lookup than a node-based map.

#include <array>
#include <cstdint>
#include <vector>

namespace vrix::geometry::detail {

class CellMap {
public:
    using Cell = std::array<std::int64_t, 3>;

    // The value stored for the cell, or nullptr.
    const std::uint64_t* find(const Cell& cell) const;
    // Inserts value for a new cell; returns the stored value and whether it was inserted.
    std::pair<std::uint64_t, bool> emplace(const Cell& cell, std::uint64_t value);
    // The value of the cell, inserted as value when missing.
    std::uint64_t& operator[](const Cell& cell);

private:
    struct Slot {
        Cell cell;
        std::uint64_t value;
        bool used = false;
    };
    static std::size_t hash(const Cell& cell);
    std::size_t slotOf(const Cell& cell, std::size_t h) const;
    void grow();

    // One bit per hash value (8 per slot): most lookups are of empty cells and end here.
    bool maybe(std::size_t h) const { return (bits_[(h >> 6) & wordMask_] >> (h & 63)) & 1u; }
    void mark(std::size_t h) { bits_[(h >> 6) & wordMask_] |= std::uint64_t(1) << (h & 63); }

    std::vector<Slot> slots_;
    std::vector<std::uint64_t> bits_;
    std::size_t wordMask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace vrix::geometry::detail
