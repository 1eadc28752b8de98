#include "geometry/ops/weldgrid.h"

#include <bit>
#include <cmath>
#include <limits>

namespace vrix::geometry {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

inline std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

inline std::uint64_t cellHash(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return mix(static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^
               static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL ^
               static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ULL);
}

inline std::uint64_t pointHash(const Point3& p)
{
    return cellHash(std::bit_cast<std::int64_t>(p.x), std::bit_cast<std::int64_t>(p.y),
                    std::bit_cast<std::int64_t>(p.z));
}

inline bool sameBits(const Point3& a, const Point3& b)
{
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

}  // namespace

WeldGrid::WeldGrid(std::vector<Point3>& vertices, double cellSize)
    : vertices_(vertices)
    , cellSize_(cellSize)
    , nearSquared_(cellSize * cellSize * (1.0 - 1e-9))
    , farSquared_(cellSize * cellSize * (1.0 + 1e-9))
    , cells_(64)
    , exact_(64)
{
    next_.assign(vertices_.size(), kNone);
}

WeldGrid::Cell* WeldGrid::findCell(std::int64_t x, std::int64_t y, std::int64_t z)
{
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = cellHash(x, y, z) & mask;; i = (i + 1) & mask) {
        Cell& c = cells_[i];
        if (!c.used)
            return nullptr;
        if (c.x == x && c.y == y && c.z == z)
            return &c;
    }
}

WeldGrid::Cell& WeldGrid::insertCell(std::int64_t x, std::int64_t y, std::int64_t z)
{
    if (2 * (cellCount_ + 1) > cells_.size())
        growCells();
    const std::size_t mask = cells_.size() - 1;
    std::size_t i = cellHash(x, y, z) & mask;
    while (cells_[i].used)
        i = (i + 1) & mask;
    cells_[i] = Cell{x, y, z, kNone, kNone, true};
    ++cellCount_;
    return cells_[i];
}

void WeldGrid::growCells()
{
    std::vector<Cell> old(cells_.size() * 2);
    old.swap(cells_);
    const std::size_t mask = cells_.size() - 1;
    for (const Cell& c : old) {
        if (!c.used)
            continue;
        std::size_t i = cellHash(c.x, c.y, c.z) & mask;
        while (cells_[i].used)
            i = (i + 1) & mask;
        cells_[i] = c;
    }
}

void WeldGrid::growExact()
{
    std::vector<Exact> old(exact_.size() * 2);
    old.swap(exact_);
    const std::size_t mask = exact_.size() - 1;
    for (const Exact& e : old) {
        if (!e.used)
            continue;
        std::size_t i = pointHash(e.p) & mask;
        while (exact_[i].used)
            i = (i + 1) & mask;
        exact_[i] = e;
    }
}

std::uint64_t WeldGrid::weld(const Point3& p)
{
    // A point that itself created a vertex welds to that vertex again: no vertex added later can
    // lie within reach of it without having been welded to it. Remembering those points spares
    // the 27-cell search for the many exact repeats of mesh vertices.
    const std::size_t exactMask = exact_.size() - 1;
    std::size_t slot = pointHash(p) & exactMask;
    for (; exact_[slot].used; slot = (slot + 1) & exactMask) {
        if (sameBits(exact_[slot].p, p))
            return exact_[slot].index;
    }

    const std::int64_t cx = std::llround(p.x / cellSize_);
    const std::int64_t cy = std::llround(p.y / cellSize_);
    const std::int64_t cz = std::llround(p.z / cellSize_);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const Cell* cell = findCell(cx + dx, cy + dy, cz + dz);
                if (!cell)
                    continue;
                for (std::uint64_t v = cell->head; v != kNone; v = next_[v]) {
                    const Point3& q = vertices_[v];
                    const double ex = q.x - p.x;
                    const double ey = q.y - p.y;
                    const double ez = q.z - p.z;
                    const double d2 = ex * ex + ey * ey + ez * ez;
                    if (d2 > farSquared_)
                        continue;
                    if (d2 < nearSquared_ || std::hypot(ex, ey, ez) <= cellSize_)
                        return v;
                }
            }
        }
    }

    const std::uint64_t index = vertices_.size();
    vertices_.push_back(p);
    next_.resize(vertices_.size(), kNone);
    Cell* cell = findCell(cx, cy, cz);
    if (!cell)
        cell = &insertCell(cx, cy, cz);
    if (cell->tail == kNone)
        cell->head = index;
    else
        next_[cell->tail] = index;
    cell->tail = index;

    if (2 * (exactCount_ + 1) > exact_.size()) {
        growExact();
    }
    const std::size_t mask = exact_.size() - 1;
    slot = pointHash(p) & mask;
    while (exact_[slot].used)
        slot = (slot + 1) & mask;
    exact_[slot] = Exact{p, index, true};
    ++exactCount_;
    return index;
}

VertexWeldGrid::VertexWeldGrid(double size) : cellSize(size), grid_(points, size) {}

}  // namespace vrix::geometry
