#include "meshing/native/gradation.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/facemap.h"
#include "meshing/native/predicates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vrix::meshing {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool usableSpacing(double s)
{
    return std::isfinite(s) && s > 0.0;
}

[[noreturn]] void invalidSpacing()
{
    throw std::runtime_error("Invalid native local mesh spacing.");
}

}  // namespace

double sizeRatio(double a, double b)
{
    if (a > 0.0 && b > 0.0)
        return std::max(a, b) / std::min(a, b);
    return kInfinity;
}

double edgeSpacingRatio(const Point& pA, const Point& pB, double sA, double sB,
                        const SizingFunction& sizing)
{
    const Point d = geometry::subtract(pB, pA);
    const double length = geometry::magnitude(d);
    const double u = sizing(geometry::add(pA, geometry::scale(d, 0.5)));
    if (!usableSpacing(u))
        invalidSpacing();
    // The spacing may grow from each end at most by the grading over the edge's own length.
    const double g = length * 0.8 * 0.5;
    const double w = std::min({sA, sB, u, (u + sA - g) * 0.5, (u + sB - g) * 0.5});
    return w > 0.0 ? length / w : kInfinity;
}

std::vector<Edge> collectCellEdges(const std::vector<Cell>& cells,
                                   const std::function<void()>& cancel)
{
    if (cells.size() > 384307168202282325ULL)
        throw std::runtime_error("Native edge addressing capacity exceeded.");
    std::vector<Edge> edges;
    edges.reserve(cells.size() * 6);
    static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if ((c & 1023) == 0 && cancel)
            cancel();
        const Cell& cell = cells[c];
        if (cell[0] < 0)
            continue;
        for (const auto& pair : kPairs) {
            const std::int32_t a = cell[std::size_t(pair[0])], b = cell[std::size_t(pair[1])];
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

double maxSpacingRatio(const std::vector<Cell>& cells, const std::vector<Point>& points,
                       const std::vector<double>& spacing, const SizingFunction& sizing,
                       const std::function<void()>& cancel)
{
    double largest = 0.0;
    const std::vector<Edge> edges = collectCellEdges(cells, cancel);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if ((e & 255) == 0 && cancel)
            cancel();
        const auto [a, b] = edges[e];
        const double r = edgeSpacingRatio(points[std::size_t(a)], points[std::size_t(b)],
                                          spacing[std::size_t(a)], spacing[std::size_t(b)], sizing);
        largest = std::max(largest, r);
    }
    return largest;
}

std::pair<std::uint64_t, double> computeLocalSpacing(const std::vector<Cell>& cells,
                                                     const std::vector<Point>& points,
                                                     const SizingFunction& sizing,
                                                     const std::function<void()>& cancel,
                                                     std::set<Edge>* oversized, double limit)
{
    if (!sizing)
        return {0, 0.0};
    std::vector<double> spacing(points.size(), 0.0);
    auto spacingOf = [&](std::int32_t v) {
        double& s = spacing[std::size_t(v)];
        if (s == 0.0) {
            s = sizing(points[std::size_t(v)]);
            if (!usableSpacing(s))
                invalidSpacing();
        }
        return s;
    };
    const std::vector<Edge> edges = collectCellEdges(cells, cancel);
    std::uint64_t count = 0;
    double largest = 0.0;
    const double threshold = limit * 1.0000000001;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if ((e & 255) == 0 && cancel)
            cancel();
        const auto [a, b] = edges[e];
        const double sA = spacingOf(a);
        const double sB = spacingOf(b);
        const double r =
            edgeSpacingRatio(points[std::size_t(a)], points[std::size_t(b)], sA, sB, sizing);
        largest = std::max(largest, r);
        if (r > threshold) {
            ++count;
            if (oversized)
                oversized->insert(edges[e]);
        }
    }
    return {count, largest};
}

std::pair<std::uint64_t, double> measureVolumeGrading(const std::vector<Cell>& cells,
                                                      const std::vector<Point>& points,
                                                      const std::function<void()>& cancel)
{
    FaceMap<std::int32_t> faces;
    faces.reserve(cells.size() * 2 + 8);
    std::vector<double> volume(cells.size());
    std::uint64_t steep = 0;
    double largest = 1.0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if ((c & 1023) == 0 && cancel)
            cancel();
        volume[c] = orient3d(cells[c], points);
        for (int k = 0; k < 4; ++k) {
            const auto [it, added] =
                faces.try_emplace(sortedKey(tetFace(cells[c], k)), std::int32_t(c));
            if (added)
                continue;
            if (it->second < 0)
                throw std::runtime_error("Non-manifold gradation face.");
            const double r = sizeRatio(volume[c], volume[std::size_t(it->second)]);
            largest = std::max(largest, r);
            if (r > 8.0000000008)
                ++steep;
            it->second = -1;
        }
    }
    return {steep, largest};
}

}  // namespace vrix::meshing
