#include "geometry/kernel/pointgrid.h"

#include <cmath>

namespace vrix::geometry::detail {

namespace {

// Cells four radii wide: a query then looks at one or two cells per axis.
constexpr double kCellsPerRadius = 4.0;
constexpr double kKeyLimit = 4e18;

}  // namespace

PointGrid::PointGrid(double radius)
    : radius_(radius)
    , cell_(radius > 0.0 && std::isfinite(radius) ? radius * kCellsPerRadius : 0.0)
{
}

std::size_t PointGrid::KeyHash::operator()(const Key& key) const
{
    std::uint64_t h = std::uint64_t(key.i) * 0x9E3779B97F4A7C15ull;
    h ^= std::uint64_t(key.j) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= std::uint64_t(key.k) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return std::size_t(h);
}

bool PointGrid::keyOf(Point3 p, Key& key) const
{
    if (cell_ == 0.0)
        return false;
    const double fx = std::floor(p.x / cell_);
    const double fy = std::floor(p.y / cell_);
    const double fz = std::floor(p.z / cell_);
    if (!(std::abs(fx) < kKeyLimit && std::abs(fy) < kKeyLimit && std::abs(fz) < kKeyLimit))
        return false;
    key = {std::int64_t(fx), std::int64_t(fy), std::int64_t(fz)};
    return true;
}

std::int64_t PointGrid::firstWithin(Point3 p, double radius) const
{
    std::int64_t best = -1;
    const auto consider = [&](const Entry& e) {
        if ((best < 0 || e.id < best) && magnitude(subtract(e.p, p)) <= radius)
            best = e.id;
    };
    for (const Entry& e : loose_)
        consider(e);
    // The box of p grown by the radius (a little more, against rounding) covers every point
    // within the radius; its cells are the only ones to look at.
    const double r = radius * 1.000001;
    Key lo, hi;
    if (!(radius <= radius_) || !keyOf(subtract(p, {r, r, r}), lo) ||
        !keyOf(add(p, {r, r, r}), hi)) {
        for (const auto& [k, entries] : cells_)
            for (const Entry& e : entries)
                consider(e);
        return best;
    }
    for (std::int64_t i = lo.i; i <= hi.i; ++i)
        for (std::int64_t j = lo.j; j <= hi.j; ++j)
            for (std::int64_t k = lo.k; k <= hi.k; ++k) {
                const auto it = cells_.find({i, j, k});
                if (it == cells_.end())
                    continue;
                for (const Entry& e : it->second)
                    consider(e);
            }
    return best;
}

void PointGrid::insert(Point3 p, std::int64_t id)
{
    Key key;
    if (keyOf(p, key))
        cells_[key].push_back({p, id});
    else
        loose_.push_back({p, id});
}

}  // namespace vrix::geometry::detail
