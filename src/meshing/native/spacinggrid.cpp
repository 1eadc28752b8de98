#include "meshing/native/spacinggrid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace vrix::meshing {

namespace {

// The floor of x / size as an integer, without the library call: truncation, one lower for a
// negative quotient with a fraction.
std::int64_t cellOf(double x, double size)
{
    const double q = x / size;
    const std::int64_t t = std::int64_t(q);
    return double(t) > q ? t - 1 : t;
}

constexpr std::uint64_t kMixX = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kMixY = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kMixZ = 0x165667B19E3779F9ULL;

// The hash of a cell from its key, a sum over the coordinates that wraps: the key of the next
// cell along an axis is that of the cell plus the axis's multiplier, so that a walk over a block
// of cells adds rather than multiplies.
std::size_t mixKey(std::uint64_t k)
{
    // Neighbouring cells differ in the low bits of one coordinate: the final mixing spreads
    // those over the whole word, so that they do not land in one run of slots.
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDULL;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ULL;
    return std::size_t(k ^ (k >> 33));
}

std::size_t hashOf(std::int32_t level, std::int64_t x, std::int64_t y, std::int64_t z)
{
    return mixKey(std::uint64_t(x) * kMixX + std::uint64_t(y) * kMixY + std::uint64_t(z) * kMixZ +
                  std::uint64_t(level));
}

}  // namespace

PointSpacingGrid::PointSpacingGrid(std::size_t count, double h_)
    : spacing(count, h_)
    , recorded(count, 0)
    , slots(1024)
    , occupied(1024 * 8 / 64)
    , h(h_)
{
    for (std::int32_t level = 0; level < kLevels; ++level)
        sizes[level] = std::ldexp(0.9 * h, -level);
}

std::int32_t PointSpacingGrid::levelOf(double s) const
{
    const double level = std::max(0.0, std::floor(std::log2(h / s)));
    return std::int32_t(std::min(level, double(kLevels - 1)));
}

double PointSpacingGrid::cellSize(std::int32_t level) const
{
    return sizes[level];
}

inline std::size_t PointSpacingGrid::find(std::size_t hash, std::int32_t level, std::int64_t x,
                                          std::int64_t y, std::int64_t z) const
{
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (slot.level < 0 || (slot.level == level && slot.x == x && slot.y == y && slot.z == z))
            return i;
    }
}

std::size_t PointSpacingGrid::place(std::int32_t level, std::int64_t x, std::int64_t y,
                                    std::int64_t z)
{
    const std::size_t hash = hashOf(level, x, y, z);
    const std::size_t bit = hash & (64 * occupied.size() - 1);
    occupied[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    return find(hash, level, x, y, z);
}

void PointSpacingGrid::grow()
{
    std::vector<Slot> old(2 * slots.size());
    old.swap(slots);
    occupied.assign(slots.size() * 8 / 64, 0);
    for (const Slot& slot : old) {
        if (slot.level >= 0)
            slots[place(slot.level, slot.x, slot.y, slot.z)] = slot;
    }
}

std::vector<double> PointSpacingGrid::takeSpacings(std::size_t count)
{
    std::vector<double> taken = std::move(spacing);
    taken.resize(std::min(taken.size(), recorded.size()));
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (!recorded[i] || !(std::isfinite(taken[i]) && taken[i] > 0.0))
            taken[i] = 0.0;
    }
    taken.resize(count, 0.0);
    return taken;
}

void PointSpacingGrid::record(std::int32_t index, const std::vector<Point>& points, double s)
{
    if (spacing.size() < points.size()) {
        spacing.resize(points.size(), h);
        recorded.resize(points.size(), 0);
    }
    if (recorded[std::size_t(index)])
        throw std::logic_error("A point entered twice into the spacing grid.");
    recorded[std::size_t(index)] = 1;
    spacing[std::size_t(index)] = s;
    const std::int32_t level = levelOf(s);
    largest[level] = std::max(largest[level], s);
    if (!present[level])
        levels[levelCount++] = level;
    present[level] = true;
    if (2 * (used + 1) > slots.size())
        grow();
    const double size = cellSize(level);
    const Point& p = points[std::size_t(index)];
    const std::int64_t x = cellOf(p.x, size), y = cellOf(p.y, size), z = cellOf(p.z, size);
    Slot& slot = slots[place(level, x, y, z)];
    if (slot.level < 0) {
        slot = {x, y, z, level, -1};
        ++used;
    }
    entries.push_back({p, s, slot.head});
    slot.head = std::int32_t(entries.size() - 1);
}

double PointSpacingGrid::firstTooClose(const Point& q, double s) const
{
    // Whether a point is too close does not depend on the order the levels are looked at in.
    const double slack = 1e-15 * (1.0 + std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)}));
    for (std::int32_t n = 0; n < levelCount; ++n) {
        const std::int32_t level = levels[n];
        const double size = cellSize(level);
        // No point of this level lies farther than `reach` along any axis from a position it
        // is too close to (the margin far above the rounding of the distances): only the
        // cells within that reach of q, two along an axis at most, are looked at.
        const double reach = 0.45 * std::min(largest[level], s) * (1.0 + 1e-9) + slack;
        std::int64_t first[3], last[3];
        const double c[3] = {q.x, q.y, q.z};
        for (int a = 0; a < 3; ++a) {
            first[a] = cellOf(c[a] - reach, size);
            last[a] = cellOf(c[a] + reach, size);
        }
        const std::size_t mask = 64 * occupied.size() - 1;
        // The heads of the occupied cells are gathered first, their entries fetched at once,
        // and then walked in the same order: the entries lie scattered, and waiting on them
        // one cell after another left the test stalled on memory.
        std::int32_t heads[8];
        int count = 0;
        auto walk = [&]() {
            for (int k = 0; k < count; ++k) {
                for (std::int32_t i = heads[k]; i >= 0;) {
                    const Entry& entry = entries[std::size_t(i)];
                    i = entry.next;
                    const double r = 0.45 * std::min(entry.spacing, s);
                    const Point d = geometry::subtract(q, entry.at);
                    const double d2 = d.x * d.x + d.y * d.y + d.z * d.z;
                    if (r * r > d2)
                        return d2;
                }
            }
            count = 0;
            return -1.0;
        };
        std::uint64_t keyX = std::uint64_t(first[0]) * kMixX + std::uint64_t(first[1]) * kMixY +
                             std::uint64_t(first[2]) * kMixZ + std::uint64_t(level);
        for (std::int64_t x = first[0]; x <= last[0]; ++x, keyX += kMixX) {
            std::uint64_t keyY = keyX;
            for (std::int64_t y = first[1]; y <= last[1]; ++y, keyY += kMixY) {
                std::uint64_t key = keyY;
                for (std::int64_t z = first[2]; z <= last[2]; ++z, key += kMixZ) {
                    const std::size_t hash = mixKey(key);
                    const std::size_t bit = hash & mask;
                    if (!((occupied[bit >> 6] >> (bit & 63)) & 1u))
                        continue;
                    const std::int32_t head = slots[find(hash, level, x, y, z)].head;
                    if (head < 0)
                        continue;
                    __builtin_prefetch(&entries[std::size_t(head)]);
                    heads[count++] = head;
                    if (count == 8) {
                        const double d2 = walk();
                        if (d2 >= 0.0)
                            return d2;
                    }
                }
            }
        }
        const double d2 = walk();
        if (d2 >= 0.0)
            return d2;
    }
    return -1.0;
}

}  // namespace vrix::meshing
