/*
 * Reads the store to produce entity counts with an overall box, and separately the box of what is
 * visible. Both feed points, curve and surface samples and solid corners into one widening Box, so
 * curved edges and surfaces are bounded by their samples, not by an exact extent. The statistics
 * start from the CAD shapes' totals and add the native entities without asking about visibility,
 * while the visible box starts at the origin and skips hidden names.
 */
#include "geometry/stage/modelextent.h"

#include "geometry/kernel/solid.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/model/geometryqueries.h"
#include "geometry/model/geostore.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <variant>

namespace vrix::geostage {

namespace {

// Sampling of edges and surfaces for the status bar's extent (metres).
constexpr double kSampleSpacing = 0.0002;

// A box that starts empty or from given bounds and widens by points.
struct Box {
    geometry::Point3 lower;
    geometry::Point3 upper;
    // While this is false the corners mean nothing and the first point replaces both, so their
    // initial values never widen the box.
    bool begun = false;

    void take(const geometry::Point3& p)
    {
        if (!begun) {
            lower = upper = p;
            begun = true;
            return;
        }
        lower = {std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z)};
        upper = {std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z)};
    }
    // Both corners of a solid's box; an empty box (an invalid solid) adds nothing.
    void takeSolid(const geometry::SolidBounds& b)
    {
        // take orders each coordinate by itself, so an inverted box would come out looking valid:
        // corners x = 1 and x = -1 would widen an empty Box to -1..1.
        if (b.first.x > b.second.x || b.first.y > b.second.y || b.first.z > b.second.z)
            return;
        take(b.first);
        take(b.second);
    }
};

// A native solid's edges are the polylines its tree items and edge overlay show; its vertices the
// distinct points where open polylines end (a closed loop, such as a cylinder's rim, has none).
void countSolidEdges(const geometry::EdgePolylines& polylines, ModelStatistics& stats)
{
    // Ends match on exact coordinates, and the set belongs to one solid. A cuboid's 12 edges give
    // 24 ends but 8 vertices if the doubles are identical; a corner touching another solid is
    // counted again there.
    std::set<std::tuple<double, double, double>> ends;
    for (const std::vector<geometry::Point3>& line : polylines) {
        if (line.empty())
            continue;
        ++stats.counts[2];
        const geometry::Point3& first = line.front();
        const geometry::Point3& last = line.back();
        // A closed loop has already been counted as an edge; only its end points are left out.
        if (std::tie(first.x, first.y, first.z) == std::tie(last.x, last.y, last.z))
            continue;
        ends.emplace(first.x, first.y, first.z);
        ends.emplace(last.x, last.y, last.z);
    }
    stats.counts[3] += std::int32_t(ends.size());
}

}  // namespace

ModelStatistics modelStatistics(const geoStore& store)
{
    ModelStatistics stats;
    geometry::geometryStatistics(store.shapeMap(), stats.counts, stats.bounds);

    Box box;
    box.lower = {stats.bounds[0], stats.bounds[1], stats.bounds[2]};
    box.upper = {stats.bounds[3], stats.bounds[4], stats.bounds[5]};
    // Without CAD shapes the zero bounds must not count as a point: a lone native point at (5, 5,
    // 5) then gives a box of 5..5, not 0..5.
    box.begun = !store.shapeMap().isEmpty();

    for (const geometry::Point3& p : store.pointMap()) {
        ++stats.counts[3];
        box.take(p);
    }
    for (const geometry::Edge& edge : store.edgeMap()) {
        ++stats.counts[2];
        // Ends are not matched between native edges: two lines that meet add four vertices, and a
        // circle adds two as well.
        stats.counts[3] += 2;
        for (const geometry::Point3& p : edge.sample(kSampleSpacing))
            box.take(p);
    }
    for (const geometry::Surface& surface : store.surfaceMap()) {
        ++stats.counts[1];
        for (const geometry::Point3& p :
             geometry::tessellateSurface(surface, kSampleSpacing).vertices)
            box.take(p);
    }
    for (auto solid = store.solidMap().cbegin(); solid != store.solidMap().cend(); ++solid) {
        ++stats.counts[0];
        stats.counts[1] += geometry::faceCount(solid.value());
        if (const auto polylines = store.solidEdges(solid.key()))
            countSolidEdges(*polylines, stats);
        box.takeSolid(store.solidBounds(solid.key()));
    }
    if (box.begun)
        stats.bounds = {box.lower.x, box.lower.y, box.lower.z,
                        box.upper.x, box.upper.y, box.upper.z};
    return stats;
}

void visibleModelBounds(const geoStore& store, geometry::Point3& lower, geometry::Point3& upper)
{
    Box box;
    // Beginning with the origin also gives both corners defined values when nothing is visible.
    box.take({0.0, 0.0, 0.0});
    for (const QString& name : store.allNames()) {
        if (!store.isGeometryVisible(name))
            continue;
        NativeEntity entity;
        if (!store.nativeGeometry(name, entity))
            continue;
        if (const auto* point = std::get_if<geometry::Point3>(&entity)) {
            box.take(*point);
        } else if (const auto* edge = std::get_if<geometry::Edge>(&entity)) {
            // Five times coarser than kSampleSpacing, so on curved geometry this box can differ
            // slightly from the one in modelStatistics.
            for (const geometry::Point3& p : edge->sample(0.001))
                box.take(p);
        } else if (const auto* surface = std::get_if<geometry::Surface>(&entity)) {
            if (surface->construction)
                continue;
            for (const geometry::Point3& p : geometry::tessellateSurface(*surface, 0.001).vertices)
                box.take(p);
        } else if (const auto* solid = std::get_if<geometry::Solid>(&entity)) {
            box.takeSolid(geometry::boundingBox(*solid));
        }
    }
    lower = box.lower;
    upper = box.upper;
}

}  // namespace vrix::geostage
