#include "meshing/native/surfacepoints.h"

#include <cmath>
#include <stdexcept>

namespace vrix::meshing {

namespace {

constexpr double kMergeDistance = 1e-10;

}  // namespace

PointKey pointKeyOf(const Point& p)
{
    return {std::int64_t(std::floor(p.x * 1e10)), std::int64_t(std::floor(p.y * 1e10)),
            std::int64_t(std::floor(p.z * 1e10))};
}

std::int32_t addSurfacePoint(SurfacePointContext& context, const Point& p)
{
    const PointKey key = pointKeyOf(p);
    std::int32_t candidate = -1;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto it = context.keys.find({key.x + dx, key.y + dy, key.z + dz});
                if (it == context.keys.end())
                    continue;
                for (const std::int32_t i : it->second) {
                    if (geometry::magnitude(geometry::subtract(
                            p, context.points[std::size_t(i)])) <= kMergeDistance)
                        candidate = i;
                }
            }
        }
    }
    if (candidate >= 0)
        return candidate;
    if (context.points.size() >= context.pointBudget)
        throw std::runtime_error("Native point budget exceeded.");
    const std::int32_t index = std::int32_t(context.points.size());
    context.points.push_back(p);
    context.keys[key].push_back(index);
    return index;
}

void compactSurfacePoints(CompactionContext& context)
{
    context.remap.assign(context.points.size(), -1);
    std::vector<Point> kept;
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
    context.keys.clear();
    for (std::size_t i = 0; i < context.points.size(); ++i)
        context.keys[pointKeyOf(context.points[i])].push_back(std::int32_t(i));
}

}  // namespace vrix::meshing
