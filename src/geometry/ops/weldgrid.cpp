/*
 * Gives a point the number of a vertex within one cell size of it, or appends it as a new vertex,
 * by means of open-addressed hash tables over a growing vertex list. A point is looked up first by
 * its exact bits, then screened by two levels of hashed occupancy bits, for blocks and for single
 * cells, and only then searched for in the cell table, whose entries start chains of vertices
 * linked through next_. The tables have power-of-two lengths and grow together; growing rebuilds
 * tables and bits but leaves vertex numbers and chains as they are.
 */
#include "geometry/ops/weldgrid.h"

#include "geometry/kernel/largepages.h"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vrix::geometry {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kNoVertex = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kCoarse = 16;  // cells per block side

// Multiplication carries changes only towards higher bits, while the tables index by the lowest
// ones, so the shifts between the products bring the high bits back down.
inline std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

inline std::uint64_t hash3(std::uint64_t x, std::uint64_t y, std::uint64_t z)
{
    // A different odd multiplier per coordinate keeps permuted cells such as (1, 2, 3) and (3, 2,
    // 1) from hashing alike by construction. Negative cell numbers wrap to unsigned, which is well
    // defined.
    return mix(x * 0x9E3779B97F4A7C15ULL ^ y * 0xC2B2AE3D27D4EB4FULL ^ z * 0x165667B19E3779F9ULL);
}

inline std::uint64_t pointHash(const Point3& p)
{
    return hash3(std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y),
                 std::bit_cast<std::uint64_t>(p.z));
}

// Compares bits to agree with pointHash. 0.0 and -0.0 therefore differ here, and such a pair is
// left to the distance search in weld.
inline bool sameBits(const Point3& a, const Point3& b)
{
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

// The block of a cell: its number divided by the block side, rounded towards minus infinity
// (an arithmetic shift, the side being 16).
inline std::int64_t blockOf(std::int64_t cell)
{
    static_assert(kCoarse == 16);
    // Cells 0 to 15 give block 0 and cells -16 to -1 give block -1, where a plain division would
    // put cell -1 into block 0.
    return cell >> 4;
}

// Smallest power of two, from 64 up, that holds one and a half times the entries: 100 entries need
// 150 slots and get 256. The power of two lets a mask replace the modulo.
std::size_t tableSize(std::size_t entries)
{
    std::size_t size = 64;
    while (size < entries + entries / 2)
        size *= 2;
    return size;
}

}  // namespace

template <typename Vertices>
BasicWeldGrid<Vertices>::BasicWeldGrid(Vertices& vertices, double cellSize,
                                       std::size_t expectedPoints)
    : vertices_(vertices)
    , cellSize_(cellSize)
    , nearSquared_(cellSize * cellSize * (1.0 - 1e-9))
    , farSquared_(cellSize * cellSize * (1.0 + 1e-9))
{
    next_.reserve(std::max(expectedPoints, vertices_.size()));
    // Vertices already in the list get a link only to keep next_ indexed by vertex number; they
    // are not entered in the tables, so no point welds to them.
    next_.assign(vertices_.size(), kNoVertex);
    reserve(expectedPoints);
}

// Never shrinks. One length check covers both tables because cells_ and exact_ always have the
// same length. Even zero points give 64 slots, so the masks are valid from construction on.
template <typename Vertices> void BasicWeldGrid<Vertices>::reserve(std::size_t points)
{
    const std::size_t size = tableSize(points);
    if (size <= cells_.size())
        return;
    LargeList<Cell> oldCells(size, Cell{{0, 0, 0}, kNoVertex, kNoVertex});
    oldCells.swap(cells_);
    cellCount_ = 0;
    // Eight block bits and sixteen cell bits per table slot: 64 slots come with 512 and 1024 bits.
    // Both sets start clear and are filled again by the loop below.
    blocks_.assign(size / 8, 0);
    cellBits_.assign(size / 4, 0);
    for (const Cell& c : oldCells) {
        if (c.head != kNoVertex) {
            // The assignment restores head and tail, which insertCell leaves unset. Chains survive
            // because they link vertex numbers, not slots.
            insertCell(c.key) = c;
            markBlock({blockOf(c.key.x), blockOf(c.key.y), blockOf(c.key.z)});
        }
    }
    LargeList<std::uint32_t> oldExact(size, 0);
    oldExact.swap(exact_);
    exactCount_ = 0;
    for (std::uint32_t e : oldExact) {
        if (e != 0)
            insertExact(e - 1);
    }
}

template <typename Vertices>
typename BasicWeldGrid<Vertices>::Cell* BasicWeldGrid<Vertices>::findCell(const Key& key,
                                                                           std::uint64_t hash)
{
    const std::size_t mask = cells_.size() - 1;
    // Linear probing ends only at a free slot, so the table must never fill up; weld sees to that
    // by growing it in time. The returned pointer is valid until the next reserve.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Cell& c = cells_[i];
        if (c.head == kNoVertex)
            return nullptr;
        if (c.key == key)
            return &c;
    }
}

// Takes the first free slot without looking for the key, so the caller must know that the key is
// absent. It must also set head at once, since a slot without a head still counts as free.
template <typename Vertices>
typename BasicWeldGrid<Vertices>::Cell& BasicWeldGrid<Vertices>::insertCell(const Key& key)
{
    const std::size_t mask = cells_.size() - 1;
    const std::uint64_t hash = hash3(key.x, key.y, key.z);
    const std::size_t bit = hash & (64 * cellBits_.size() - 1);
    cellBits_[bit / 64] |= std::uint64_t(1) << (bit % 64);
    std::size_t i = hash & mask;
    while (cells_[i].head != kNoVertex)
        i = (i + 1) & mask;
    cells_[i].key = key;
    ++cellCount_;
    return cells_[i];
}

template <typename Vertices>
bool BasicWeldGrid<Vertices>::cellMayBeOccupied(std::uint64_t hash) const
{
    const std::size_t bit = hash & (64 * cellBits_.size() - 1);
    return (cellBits_[bit / 64] >> (bit % 64)) & 1;
}

template <typename Vertices> std::size_t BasicWeldGrid<Vertices>::blockBit(const Key& block) const
{
    return hash3(block.x, block.y, block.z) & (64 * blocks_.size() - 1);
}

template <typename Vertices>
bool BasicWeldGrid<Vertices>::blockMayBeOccupied(const Key& block) const
{
    const std::size_t bit = blockBit(block);
    return (blocks_[bit / 64] >> (bit % 64)) & 1;
}

template <typename Vertices> void BasicWeldGrid<Vertices>::markBlock(const Key& block)
{
    const std::size_t bit = blockBit(block);
    blocks_[bit / 64] |= std::uint64_t(1) << (bit % 64);
}

template <typename Vertices> std::uint64_t BasicWeldGrid<Vertices>::findExact(const Point3& p) const
{
    const std::size_t mask = exact_.size() - 1;
    for (std::size_t i = pointHash(p) & mask; exact_[i] != 0; i = (i + 1) & mask) {
        if (sameBits(vertices_[exact_[i] - 1], p))
            return exact_[i] - 1;
    }
    return kNone;
}

template <typename Vertices> void BasicWeldGrid<Vertices>::insertExact(std::uint64_t index)
{
    const std::size_t mask = exact_.size() - 1;
    std::size_t i = pointHash(vertices_[index]) & mask;
    while (exact_[i] != 0)
        i = (i + 1) & mask;
    // Stored plus one, because zero marks a free slot.
    exact_[i] = static_cast<std::uint32_t>(index + 1);
    ++exactCount_;
}

template <typename Vertices> std::uint64_t BasicWeldGrid<Vertices>::weld(const Point3& p)
{
    // A point that itself created a vertex welds to that vertex again: no vertex added later can
    // lie within reach of it without having been welded to it. Remembering those points spares
    // the cell search for the many exact repeats of mesh vertices.
    if (exactCount_ > 0) {
        const std::uint64_t known = findExact(p);
        if (known != kNone)
            return known;
    }

    // Rounds to the nearest cell: with a cell size of 1e-9, an x of 2.6e-9 falls in cell 3.
    const Key cell{std::llround(p.x / cellSize_), std::llround(p.y / cellSize_),
                   std::llround(p.z / cellSize_)};
    // Every vertex within reach lies in the 3 x 3 x 3 cells around; when none of the blocks
    // that hold them is occupied, the search can be skipped.
    bool occupied = false;
    // One or two blocks per axis: cell 5 has its neighbours 4 to 6 in block 0, while cell 15
    // reaches cell 16 and so block 1 as well.
    for (std::int64_t bx = blockOf(cell.x - 1); bx <= blockOf(cell.x + 1) && !occupied; ++bx) {
        for (std::int64_t by = blockOf(cell.y - 1); by <= blockOf(cell.y + 1) && !occupied; ++by) {
            for (std::int64_t bz = blockOf(cell.z - 1); bz <= blockOf(cell.z + 1) && !occupied;
                 ++bz)
                occupied = blockMayBeOccupied({bx, by, bz});
        }
    }
    if (occupied) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const Key near{cell.x + dx, cell.y + dy, cell.z + dz};
                    const std::uint64_t hash = hash3(near.x, near.y, near.z);
                    if (!cellMayBeOccupied(hash))
                        continue;
                    const Cell* c = findCell(near, hash);
                    if (!c)
                        continue;
                    // The first vertex within reach wins, not the nearest. Cells are visited in
                    // ascending x, y and z and chains in insertion order, so changing either order
                    // can change the numbering.
                    for (std::uint32_t v = c->head; v != kNoVertex; v = next_[v]) {
                        const Point3& q = vertices_[v];
                        const double ex = q.x - p.x;
                        const double ey = q.y - p.y;
                        const double ez = q.z - p.z;
                        const double d2 = ex * ex + ey * ey + ez * ez;
                        if (d2 > farSquared_)
                            continue;
                        // The squared limits settle nearly every distance; only within about one
                        // part in 1e9 of the squared cell size does the slower hypot decide, which
                        // avoids the rounding of the squares.
                        if (d2 < nearSquared_ || std::hypot(ex, ey, ez) <= cellSize_)
                            return v;
                    }
                }
            }
        }
    }

    const std::uint64_t index = vertices_.size();
    // Checked before anything changes. The bound keeps index + 1 within 32 bits and the index
    // distinct from the end-of-chain mark.
    if (index >= kNoVertex)
        throw std::length_error("Too many vertices to weld.");
    // Both lists must grow in step, since next_ is indexed by vertex number.
    vertices_.push_back(p);
    next_.push_back(kNoVertex);
    // Keeps at most three quarters of the slots in use: 64 slots take 48 entries, and the next
    // vertex doubles them. This has to precede the lookup below, because growing moves every cell.
    if (4 * (std::max(cellCount_, exactCount_) + 1) > 3 * cells_.size())
        reserve(cells_.size());  // doubles every table
    const std::uint64_t hash = hash3(cell.x, cell.y, cell.z);
    // With no occupied block around, the point's own cell cannot exist either, so the lookup is
    // skipped.
    Cell* c = occupied && cellMayBeOccupied(hash) ? findCell(cell, hash) : nullptr;
    if (!c) {
        c = &insertCell(cell);
        c->head = static_cast<std::uint32_t>(index);
    } else {
        next_[c->tail] = static_cast<std::uint32_t>(index);
    }
    c->tail = static_cast<std::uint32_t>(index);
    markBlock({blockOf(cell.x), blockOf(cell.y), blockOf(cell.z)});
    insertExact(index);
    return index;
}

template <typename Vertices> void BasicWeldGrid<Vertices>::prefetch(const Point3& p) const
{
    if (exactCount_ > 0)
        __builtin_prefetch(&exact_[pointHash(p) & (exact_.size() - 1)]);
    const double x = p.x / cellSize_;
    const double y = p.y / cellSize_;
    const double z = p.z / cellSize_;
    // Far outside the grid's range llround is undefined; weld itself then goes its own way.
    constexpr double kRange = 9e18;
    // Written as a negated test so that NaN returns here too.
    if (!(std::abs(x) < kRange && std::abs(y) < kRange && std::abs(z) < kRange))
        return;
    const std::uint64_t hash = hash3(std::llround(x), std::llround(y), std::llround(z));
    // Of the 27 cells only the point's own is requested, at the slot where probing for it starts.
    __builtin_prefetch(&cells_[hash & (cells_.size() - 1)]);
    const std::size_t bit = hash & (64 * cellBits_.size() - 1);
    __builtin_prefetch(&cellBits_[bit / 64]);
}

// The member definitions are visible only here, so another list type needs its own instantiation.
template class BasicWeldGrid<std::vector<Point3>>;
template class BasicWeldGrid<LargeList<Point3>>;

// The grid keeps a reference to points, which must therefore stay declared before grid_ to exist
// when the grid reads its size.
VertexWeldGrid::VertexWeldGrid(double size, std::size_t expectedPoints)
    : cellSize(size)
    , grid_(points, size, expectedPoints)
{
}

}  // namespace vrix::geometry
