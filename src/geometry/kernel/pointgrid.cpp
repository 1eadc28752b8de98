#include "geometry/kernel/pointgrid.h"

#include <cmath>

namespace vrix::geometry::detail {

// The cells are a little larger than the radius, so that rounding in the division can never put
// two points within the radius more than one cell apart.
PointGrid::PointGrid(double cell)
    : radius_(cell)
    , cell_(cell > 0.0 && std::isfinite(cell) ? cell * 1.000001 : 0.0)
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
    const double limit = 4e18;
    if (!(std::abs(fx) < limit && std::abs(fy) < limit && std::abs(fz) < limit))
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
    Key key;
    if (!keyOf(p, key) || !(radius <= radius_)) {
        for (const auto& [k, entries] : cells_)
            for (const Entry& e : entries)
                consider(e);
        return best;
    }
    for (std::int64_t di = -1; di <= 1; ++di)
        for (std::int64_t dj = -1; dj <= 1; ++dj)
            for (std::int64_t dk = -1; dk <= 1; ++dk) {
                const auto it = cells_.find({key.i + di, key.j + dj, key.k + dk});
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
