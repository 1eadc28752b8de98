#include "mesh/workflow/cellestimate.h"

#include "mesh/workflow/surfacetopology.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace vrix::mesh {

namespace {

constexpr int kLevels = 6;

// The refined region round a surface cut at `level`, measured from the surface on one side, as
// far as it holds cells of level `j` or finer: the cut cells themselves (the fluid side of the
// parent cells split round the surface, nearly a parent cell where the grid lies along a flat
// wall) and, for each coarser level up to j, the buffer that keeps neighbouring cells within
// one level of each other. Both measured on snappyHexMesh's meshes of walls refined by one and
// two levels.
double bandThickness(double cellSize, int level, int j)
{
    double thickness = 1.75 * cellSize / std::ldexp(1.0, level);
    for (int k = j; k < level; ++k)
        thickness += 1.5 * cellSize / std::ldexp(1.0, k);
    return thickness;
}

}  // namespace

double estimatedCellCount(const RefinementDemand& d)
{
    const double h = d.cellSize, v = d.fluidVolume;
    if (!std::isfinite(h) || !std::isfinite(v) || !(h > 0) || !(v > 0))
        return 0.0;
    // The volume refined to each level or finer.
    std::array<double, kLevels + 1> refined{};
    for (int j = 1; j <= kLevels; ++j) {
        double w = 0.0;
        for (const RefinementDemand::Surface& s : d.surfaces)
            if (s.level >= j)
                w += s.sides * s.area * bandThickness(h, std::min(s.level, kLevels), j);
        // Cells whose centres lie within the distance: half a cell beyond it on average.
        for (const RefinementDemand::Surface& s : d.distanceBands)
            if (s.level == j)
                w += s.sides * s.area *
                     (curvatureBandDistance(h, j) + 0.5 * h / std::ldexp(1.0, j));
        for (const RefinementDemand::Volume& z : d.volumes)
            if (z.level >= j)
                w += z.volume;
        refined[std::size_t(j)] = std::min(w, v);
    }
    // Each refined cell of level j stands for eight of level j - 1's cells' volume in one.
    double cells = v;
    for (int j = 1; j <= kLevels; ++j)
        cells += refined[std::size_t(j)] * (std::ldexp(1.0, 3 * j) - std::ldexp(1.0, 3 * (j - 1)));
    cells /= h * h * h;
    return std::isfinite(cells) && cells > 0 ? cells : 0.0;
}

namespace {

Vec3 centroid(const WeldedStl& s, std::size_t t)
{
    Vec3 c{};
    for (std::uint64_t v : s.triangles[t])
        for (std::size_t k = 0; k < 3; ++k)
            c[k] += s.points[v][k] / 3.0;
    return c;
}

double triangleArea(const WeldedStl& s, std::size_t t)
{
    const TriangleIndices& tri = s.triangles[t];
    const Vec3 c = crossProduct(sub(s.points[tri[1]], s.points[tri[0]]),
                                sub(s.points[tri[2]], s.points[tri[0]]));
    return 0.5 * std::sqrt(dotProduct(c, c));
}

// Distance along the ray to the first triangle it meets beyond `from` whose normal faces the
// start's normal (an opposite face, not a neighbour bending away); 0 when none.
double opposingDistance(const WeldedStl& s, std::size_t from, const Vec3& origin, const Vec3& dir)
{
    const Vec3& normal = s.triangleNormals[from];
    double nearest = 0.0;
    for (std::size_t t = 0; t < s.triangles.size(); ++t) {
        if (t == from || dotProduct(s.triangleNormals[t], normal) > -0.5)
            continue;
        const TriangleIndices& tri = s.triangles[t];
        const Vec3& a = s.points[tri[0]];
        const Vec3 e1 = sub(s.points[tri[1]], a), e2 = sub(s.points[tri[2]], a);
        const Vec3 p = crossProduct(dir, e2);
        const double det = dotProduct(e1, p);
        if (std::abs(det) < 1e-30)
            continue;
        const Vec3 q = sub(origin, a);
        const double u = dotProduct(q, p) / det;
        if (u < 0 || u > 1)
            continue;
        const Vec3 r = crossProduct(q, e1);
        const double w = dotProduct(dir, r) / det;
        if (w < 0 || u + w > 1)
            continue;
        const double distance = dotProduct(e2, r) / det;
        if (distance > 0 && (nearest == 0.0 || distance < nearest))
            nearest = distance;
    }
    return nearest;
}

void measureGaps(SurfaceMeasures& m)
{
    const WeldedStl& s = m.surface;
    const std::size_t n = s.triangles.size();
    if (n == 0)
        return;
    // Outward or inward normals: the sign of the enclosed volume tells.
    double volume6 = 0.0;
    for (const TriangleIndices& tri : s.triangles)
        volume6 += dotProduct(s.points[tri[0]], crossProduct(s.points[tri[1]], s.points[tri[2]]));
    const double inward = volume6 >= 0 ? -1.0 : 1.0;
    // Every ray meets every triangle: a large surface is sampled evenly, each sample standing
    // for the area of the triangles it was picked among.
    constexpr double kBudget = 2e7;
    const std::size_t samples =
        std::clamp<std::size_t>(std::size_t(kBudget / double(n)), std::min<std::size_t>(n, 200), n);
    const double stride = double(n) / double(samples);
    std::size_t next = 0;
    for (std::size_t k = 0; k < samples; ++k) {
        const std::size_t first = next;
        next = std::min(n, std::size_t(std::llround((k + 1) * stride)));
        if (next <= first)
            continue;
        double share = 0.0;
        for (std::size_t t = first; t < next; ++t)
            share += m.triangleArea[t];
        const Vec3 centre = centroid(s, first);
        Vec3 dir = s.triangleNormals[first];
        for (double& c : dir)
            c *= inward;
        m.gaps.push_back({share, opposingDistance(s, first, centre, dir)});
    }
}

struct CacheEntry {
    qint64 size = -1;
    QDateTime modified;
    std::shared_ptr<SurfaceMeasures> measures;
};

}  // namespace

std::shared_ptr<const SurfaceMeasures> surfaceMeasures(const QString& path, bool gaps)
{
    static QMutex mutex;
    static QHash<QString, CacheEntry> cache;
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    QMutexLocker lock(&mutex);
    CacheEntry& entry = cache[info.absoluteFilePath()];
    if (!entry.measures || entry.size != info.size() || entry.modified != info.lastModified()) {
        static const StlReadMessages messages{"", "", "", "", "", "", "", "", ""};
        auto measures = std::make_shared<SurfaceMeasures>();
        try {
            measures->surface = readWeldedStl(path, messages, CancelTest());
        } catch (const std::exception&) {
            cache.remove(info.absoluteFilePath());
            return nullptr;
        }
        measures->triangleArea.resize(measures->surface.triangles.size());
        for (std::size_t t = 0; t < measures->triangleArea.size(); ++t)
            measures->area += measures->triangleArea[t] = triangleArea(measures->surface, t);
        entry = {info.size(), info.lastModified(), measures};
    }
    if (gaps && entry.measures->gaps.empty())
        measureGaps(*entry.measures);
    return entry.measures;
}

std::vector<int> smoothRegionLevels(const WeldedStl& surface, std::vector<int> levels,
                                    double angleDeg)
{
    const std::size_t n = std::min(levels.size(), surface.triangles.size());
    std::vector<std::size_t> parent(n);
    for (std::size_t t = 0; t < n; ++t)
        parent[t] = t;
    const auto root = [&parent](std::size_t t) {
        while (parent[t] != t)
            t = parent[t] = parent[parent[t]];
        return t;
    };
    const double cosLimit = std::cos(std::min(angleDeg, 30.0) * 3.14159265358979323846 / 180.0);
    const SurfaceTopology topology(surface.triangles, surface.points.size());
    topology.forEachEdge([&](std::uint64_t, std::uint64_t, const std::uint64_t* users,
                             std::uint32_t count) {
        if (count != 2 || users[0] >= n || users[1] >= n ||
            dotProduct(surface.triangleNormals[users[0]], surface.triangleNormals[users[1]]) <
                cosLimit)
            return;
        parent[root(users[0])] = root(users[1]);
    });
    std::vector<int> finest(n, 0);
    for (std::size_t t = 0; t < n; ++t)
        finest[root(t)] = std::max(finest[root(t)], levels[t]);
    for (std::size_t t = 0; t < n; ++t)
        levels[t] = finest[root(t)];
    return levels;
}

double curvatureBandDistance(double cellSize, int level)
{
    return std::sqrt(3.0) * cellSize / std::ldexp(1.0, level - 1);
}

std::vector<double> curvatureBandAreas(const SurfaceMeasures& m, const std::vector<int>& levels,
                                       double cellSize)
{
    const WeldedStl& s = m.surface;
    std::vector<double> areas(kLevels + 1, 0.0);
    const std::size_t n = std::min(levels.size(), s.triangles.size());
    std::vector<Vec3> centres(n);
    std::vector<double> reach(n, 0.0);
    for (std::size_t t = 0; t < n; ++t) {
        centres[t] = centroid(s, t);
        for (std::uint64_t v : s.triangles[t]) {
            const Vec3 d = sub(s.points[v], centres[t]);
            reach[t] = std::max(reach[t], std::sqrt(dotProduct(d, d)));
        }
    }
    for (int j = 1; j <= kLevels; ++j) {
        const double band = curvatureBandDistance(cellSize, j);
        // The bends of this level or finer, hashed in cells of twice the band: whatever lies
        // within reach of a triangle is in its cell or a neighbouring one.
        const double cellEdge = 2.0 * band;
        const auto key = [cellEdge](const Vec3& p, int dx, int dy, int dz) {
            const auto index = [cellEdge](double x, int d) {
                return std::uint64_t(std::int64_t(std::floor(x / cellEdge)) + d) & 0x1fffff;
            };
            return index(p[0], dx) | index(p[1], dy) << 21 | index(p[2], dz) << 42;
        };
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> grid;
        for (std::size_t t = 0; t < n; ++t)
            if (levels[t] >= j)
                grid[key(centres[t], 0, 0, 0)].push_back(t);
        if (grid.empty())
            break;
        // The triangles within reach of a bend.
        for (std::size_t t = 0; t < n; ++t) {
            bool near = levels[t] >= j;
            const double limit = band + std::min(reach[t], band);
            for (int dx = -1; dx <= 1 && !near; ++dx)
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dz = -1; dz <= 1 && !near; ++dz) {
                        const auto cell = grid.find(key(centres[t], dx, dy, dz));
                        if (cell == grid.end())
                            continue;
                        for (std::size_t b : cell->second) {
                            const Vec3 d = sub(centres[b], centres[t]);
                            if (dotProduct(d, d) <= limit * limit) {
                                near = true;
                                break;
                            }
                        }
                    }
            // A bend counts whole; a large neighbour for the strip of it along the bend.
            if (near)
                areas[std::size_t(j)] += levels[t] >= j
                                             ? m.triangleArea[t]
                                             : std::min(m.triangleArea[t], 2.0 * band * reach[t]);
        }
    }
    return areas;
}

}  // namespace vrix::mesh
