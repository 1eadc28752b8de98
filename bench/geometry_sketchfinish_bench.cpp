// Finish sketch's collecting phase on a sketch of 400 circles (r 4 mm, pitch 10 mm) inside a
// 210 mm square, finished once, one circle moved, then collected again; beside sketchRegions
// alone on the same edges, which the collecting phase calls and which bounds what it may add.
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/ops/sketchregions.h"
#include "geometry/stage/sketchfinish.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vrix::geometry;

namespace {

constexpr double kSide = 0.21;

Edge circleAt(double x, double y)
{
    Edge e;
    circleEdge({x, y, 0}, {x + 0.004, y, 0}, {0, 0, 1}, e);
    return e;
}

// The sketch after its first finish, with circle 0 moved by 1 mm.
struct FinishedSketch {
    geoStore store;
    Geo geo;

    FinishedSketch()
    {
        const Point3 c[] = {{0, 0, 0}, {kSide, 0, 0}, {kSide, kSide, 0}, {0, kSide, 0}};
        for (int k = 0; k < 4; ++k) {
            Edge e;
            lineEdge(c[k], c[(k + 1) % 4], e);
            store.loadEdge(QStringLiteral("Lin%1").arg(k + 1), e);
        }
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j)
                store.loadEdge(QStringLiteral("Cir%1").arg(20 * i + j + 1),
                               circleAt(0.015 + 0.01 * i, 0.015 + 0.01 * j));
        const auto plan =
            vrix::geostage::planSketchSurfaces(store, geo, {}, {0, 0, 1});
        vrix::geostage::applySketchFinishPlan(plan, store);
        store.loadEdge(QStringLiteral("Cir1"), circleAt(0.016, 0.015));
    }
};

FinishedSketch& sketch()
{
    static FinishedSketch s;
    return s;
}

void BM_SketchFinishCollect400Circles(benchmark::State& state)
{
    FinishedSketch& s = sketch();
    std::size_t surfaces = 0;
    for (auto _ : state) {
        const auto plan = vrix::geostage::planSketchSurfaces(
            s.store, s.geo, vrix::geostage::sketchReferenceFaces(s.store), {0, 0, 1});
        surfaces = std::size_t(plan.surfacesAfter.size());
        benchmark::DoNotOptimize(plan.changed);
    }
    state.counters["surfaces"] = double(surfaces);
}
BENCHMARK(BM_SketchFinishCollect400Circles)->Unit(benchmark::kMillisecond);

void BM_SketchRegions400Circles(benchmark::State& state)
{
    FinishedSketch& s = sketch();
    std::vector<Edge> edges;
    for (const Edge& e : s.store.edgeMap())
        edges.push_back(e);
    std::size_t regions = 0;
    for (auto _ : state) {
        regions = sketchRegions(edges).size();
        benchmark::DoNotOptimize(regions);
    }
    state.counters["regions"] = double(regions);
}
BENCHMARK(BM_SketchRegions400Circles)->Unit(benchmark::kMillisecond);

}  // namespace
