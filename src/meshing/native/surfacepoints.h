#pragma once

// Every point of the working surface enters through addSurfacePoint: points within 1e-10 of one
// already stored become that point. The key index files points by cells of that width, so a
// merge looks at the 27 cells around the new point only.

#include "meshing/native/records.h"

#include <compare>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

// floor(coordinate x 1e10) of a normalised point, ordered x, then y, then z.
struct PointKey {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t z = 0;
    auto operator<=>(const PointKey&) const = default;
};

PointKey pointKeyOf(const Point& p);

// Key to the indices of the points filed under it, in insertion order: a flat table of keys
// probed linearly, each heading a list of its points chained by point index. A point index is
// filed once.
class PointKeyIndex {
public:
    // Empties the index, keeping room for `points` points without growing.
    void clear(std::size_t points = 0);
    void add(const PointKey& key, std::int32_t index);
    // Calls f(index) for every point filed under the key, in insertion order.
    template <class F> void forEach(const PointKey& key, F&& f) const
    {
        if (slots.empty())
            return;
        const Slot& slot = slots[probe(key)];
        if (!slot.used)
            return;
        for (std::int32_t i = slot.first; i >= 0; i = next[std::size_t(i)])
            f(i);
    }
    std::size_t pointCount() const { return points; }
    // False when no point is filed under any key from low to high (each coordinate inclusive);
    // true means some may be. Answers by blocks of 2^16 cells per axis, so a small range
    // costs a look or two where asking each key would cost a probe per key.
    bool mayHoldAny(const PointKey& low, const PointKey& high) const;

private:
    struct Slot {
        PointKey key;
        bool used = false;
        std::int32_t first = -1, last = -1;
    };
    static constexpr int kBlockShift = 16;
    std::size_t probe(const PointKey& key) const;
    // The bit of a block in `blockBits`; blocks may share one.
    std::size_t blockBit(const PointKey& block) const;
    void markBlockOf(const PointKey& key);

    std::vector<Slot> slots;
    std::size_t filled = 0;
    std::size_t points = 0;
    std::vector<std::int32_t> next;  // per point index, the next under its key or -1
    // One bit per block that holds a filed key (eight bits per slot, remade when the slots
    // grow): a clear bit proves the block empty.
    std::vector<std::uint64_t> blockBits;
};

struct SurfacePointContext {
    PointKeyIndex& keys;
    std::vector<Point>& points;
    std::uint64_t pointBudget;  // as clamped by the attempt
};

// The index of the stored point within 1e-10 of p (the last found over the 27 neighbouring key
// cells, x outermost), or of p appended. Throws "Native point budget exceeded." when a new point
// would pass the budget.
std::int32_t addSurfacePoint(SurfacePointContext& context, const Point& p);

struct CompactionContext {
    std::vector<std::int32_t>& remap;  // old point index to new, -1 for a dropped point
    std::vector<Point>& points;
    std::vector<Triangle>& triangles;
    PointKeyIndex& keys;
};

// Drops the points no triangle uses and numbers the rest in order of first use; the key index is
// rebuilt without merging.
void compactSurfacePoints(CompactionContext& context);

}  // namespace vrix::meshing
