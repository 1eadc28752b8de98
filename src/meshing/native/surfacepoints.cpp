/*
 * Stores the working surface's points so that near-equal ones share an index, and drops unused
 * ones. A new point is turned into an integer cell key, a coarse bit test rules out empty
 * surroundings, and only then are neighbouring cells probed for a point to merge with. The hash
 * table, the per-point chains and the block bits describe the same filed keys, so they are resized
 * and refilled together. Compaction renumbers the points and must therefore refile them all.
 */
#include "meshing/native/surfacepoints.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vrix::meshing {

namespace {

// Tied to the 1e10 scale in pointKeyOf: a larger distance or finer cells would put mergeable
// points outside the 27 cells searched.
constexpr double kMergeDistance = 1e-10;

// The products carry key differences into the higher bits, which is why probe and blockBit drop
// the low 24 before masking.
std::uint64_t hashKey(const PointKey& key)
{
    std::uint64_t h = std::uint64_t(key.x) * 0x9e3779b97f4a7c15ULL;
    h = (h ^ (h >> 29) ^ std::uint64_t(key.y)) * 0xbf58476d1ce4e5b9ULL;
    return (h ^ (h >> 31) ^ std::uint64_t(key.z)) * 0x94d049bb133111ebULL;
}

}  // namespace

// Floor, not truncation, keeps the cells on both sides of zero apart: -0.5e-10 gives -1 and
// 0.5e-10 gives 0. Coordinates must stay below about 9.2e8 in size, or the scaled value no longer
// fits 64 bits.
PointKey pointKeyOf(const Point& p)
{
    return {std::int64_t(std::floor(p.x * 1e10)), std::int64_t(std::floor(p.y * 1e10)),
            std::int64_t(std::floor(p.z * 1e10))};
}

// The capacity is a power of two, as the masks in probe and blockBit need. Room for 1000 points
// gives 2048 slots and 256 bit words; no room gives an empty table that the first add grows.
void PointKeyIndex::clear(std::size_t room)
{
    std::size_t capacity = 1024;
    while (capacity < 2 * room + 2)
        capacity *= 2;
    slots.assign(room > 0 ? capacity : 0, Slot{});
    filled = 0;
    points = 0;
    next.assign(room, -1);
    blockBits.assign(slots.size() / 8, 0);
}

void PointKeyIndex::add(const PointKey& key, std::int32_t index)
{
    // At most half the slots are ever used, so probe always meets a free one and ends. With 1024
    // slots, adding when 512 are used doubles the table.
    if (2 * (filled + 1) > slots.size()) {
        std::vector<Slot> old(std::max<std::size_t>(1024, 2 * slots.size()));
        old.swap(slots);
        // A block's bit position depends on the table size, so old bits cannot be copied. The
        // chains in next go by point index and survive the move.
        blockBits.assign(slots.size() / 8, 0);
        for (const Slot& slot : old) {
            if (slot.used) {
                slots[probe(slot.key)] = slot;
                markBlockOf(slot.key);
            }
        }
    }
    if (next.size() <= std::size_t(index))
        next.resize(std::max(std::size_t(index) + 1, 2 * next.size()), -1);
    // The new point becomes the tail of its chain, so a stale link from before must not remain.
    next[std::size_t(index)] = -1;
    Slot& slot = slots[probe(key)];
    if (!slot.used) {
        slot.used = true;
        slot.key = key;
        slot.first = index;
        ++filled;
        markBlockOf(key);
    } else {
        next[std::size_t(slot.last)] = index;
    }
    slot.last = index;
    ++points;
}

// Returns the key's slot or the free slot where it belongs. The table must not be empty.
std::size_t PointKeyIndex::probe(const PointKey& key) const
{
    const std::uint64_t h = hashKey(key);
    const std::size_t mask = slots.size() - 1;
    std::size_t i = std::size_t(h >> 24) & mask;
    while (slots[i].used && slots[i].key != key)
        i = (i + 1) & mask;
    return i;
}

std::size_t PointKeyIndex::blockBit(const PointKey& block) const
{
    return std::size_t(hashKey(block) >> 24) & (64 * blockBits.size() - 1);
}

void PointKeyIndex::markBlockOf(const PointKey& key)
{
    const std::size_t bit =
        blockBit({key.x >> kBlockShift, key.y >> kBlockShift, key.z >> kBlockShift});
    blockBits[bit / 64] |= std::uint64_t(1) << (bit % 64);
}

// A range of one cell either way lies in one block, or in up to eight at a block corner.
bool PointKeyIndex::mayHoldAny(const PointKey& low, const PointKey& high) const
{
    if (filled == 0)
        return false;
    // Arithmetic shifts: the blocks of negative keys round down like the keys themselves.
    for (std::int64_t x = low.x >> kBlockShift; x <= high.x >> kBlockShift; ++x) {
        for (std::int64_t y = low.y >> kBlockShift; y <= high.y >> kBlockShift; ++y) {
            for (std::int64_t z = low.z >> kBlockShift; z <= high.z >> kBlockShift; ++z) {
                const std::size_t bit = blockBit({x, y, z});
                if (blockBits[bit / 64] & (std::uint64_t(1) << (bit % 64)))
                    return true;
            }
        }
    }
    return false;
}

std::int32_t addSurfacePoint(SurfacePointContext& context, const Point& p)
{
    const PointKey key = pointKeyOf(p);
    // Most new points have no stored point in any of the 27 cells around them.
    const bool near = context.keys.mayHoldAny({key.x - 1, key.y - 1, key.z - 1},
                                              {key.x + 1, key.y + 1, key.z + 1});
    // The last point within reach over the cells taken x outermost, each cell in filing order,
    // is the first cell's last such point when the cells are taken the other way round: the
    // search stops at the first cell that has one (a repeated point, the common case, is found
    // in its own cell, the middle one).
    for (std::int64_t dx = 1; near && dx >= -1; --dx) {
        for (std::int64_t dy = 1; dy >= -1; --dy) {
            for (std::int64_t dz = 1; dz >= -1; --dz) {
                std::int32_t candidate = -1;
                context.keys.forEach({key.x + dx, key.y + dy, key.z + dz}, [&](std::int32_t i) {
                    if (geometry::magnitude(geometry::subtract(
                            p, context.points[std::size_t(i)])) <= kMergeDistance)
                        candidate = i;
                });
                if (candidate >= 0)
                    return candidate;
            }
        }
    }
    // Tested only after the search, so a point that merges is still accepted when the budget is
    // full.
    if (context.points.size() >= context.pointBudget)
        throw std::runtime_error("Native point budget exceeded.");
    const std::int32_t index = std::int32_t(context.points.size());
    context.points.push_back(p);
    context.keys.add(key, index);
    return index;
}

void compactSurfacePoints(CompactionContext& context)
{
    context.remap.assign(context.points.size(), -1);
    std::vector<Point> kept;
    kept.reserve(context.points.size());
    for (Triangle& t : context.triangles) {
        for (std::int32_t& v : t.v) {
            std::int32_t& target = context.remap[std::size_t(v)];
            if (target < 0) {
                target = std::int32_t(kept.size());
                kept.push_back(context.points[std::size_t(v)]);
            }
            v = target;
        }
    }
    context.points = std::move(kept);
    // Refiled with add, not addSurfacePoint: merging two close points here would shift the numbers
    // already written to the triangles and remap.
    context.keys.clear(context.points.size());
    for (std::size_t i = 0; i < context.points.size(); ++i)
        context.keys.add(pointKeyOf(context.points[i]), std::int32_t(i));
}

}  // namespace vrix::meshing
