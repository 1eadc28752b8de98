// The native mesher's volume kernel: Delaunay insertion of a million random points in the
// driver's order, protected insertion of cell centroids in no spatial order, the exact
// predicates per call (floating filter and exact path), the point-in-domain classification and
// the input check with its search for crossing triangles on flange.stl (read in place; skipped
// when absent).
//   build/bench/vrix_bench --benchmark_filter=Native
#include "flangesample.h"
#include "geometry/ops/selfintersection.h"
#include "meshing/native/delaunay.h"
#include "meshing/native/inputcheck.h"
#include "meshing/native/insertionorder.h"
#include "meshing/native/normalization.h"
#include "meshing/native/predicates.h"
#include "meshing/native/stlinput.h"
#include "meshing/native/surfaceindex.h"

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace vrix::meshing;

std::vector<Point> randomPoints(std::size_t n, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(-0.5, 0.5);
    std::vector<Point> points(n);
    for (Point& p : points)
        p = {unit(random), unit(random), unit(random)};
    return points;
}

// A million uniformly random points in the normalised box, ordered and inserted as the driver
// does. Reports tetrahedra per second (all cells of the store) and the bytes per tetrahedron of
// the cell store, its per-point table and the points.
void delaunayMillionPoints(benchmark::State& state, bool inWorkerThread)
{
    const std::size_t n = std::size_t(state.range(0));
    const std::vector<Point> base = randomPoints(n, 1);
    std::uint64_t cells = 0;
    double bytes = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Point> points;
        points.reserve(n + 4);
        points = base;
        state.ResumeTiming();
        std::unique_ptr<DelaunayMesh> mesh;
        const auto insert = [&] {
            mesh = std::make_unique<DelaunayMesh>(points, 2147483647ULL, [] {});
            const std::vector<std::int32_t> order = insertionOrder(points, std::int32_t(n), [] {});
            mesh->insertInOrder(order);
        };
        if (inWorkerThread)
            std::thread(insert).join();
        else
            insert();
        cells = mesh->liveCells;
        bytes = double(mesh->cells.capacityBytes()) + double(points.capacity() * sizeof(Point)) +
                double(mesh->vertexCell.capacity() * sizeof(std::int32_t)) +
                double(mesh->freeCells.capacity() * sizeof(std::int32_t));
        state.PauseTiming();
        mesh.reset();  // freeing is not part of the insertion
        state.ResumeTiming();
    }
    state.counters["tetrahedra"] = double(cells);
    state.counters["tets_per_s"] =
        benchmark::Counter(double(cells) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_per_tet"] = bytes / double(cells);
}
void BM_NativeDelaunayMillionPoints(benchmark::State& state)
{
    delaunayMillionPoints(state, false);
}
BENCHMARK(BM_NativeDelaunayMillionPoints)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(3);

// The same on a worker thread of its own, as the window's native mesh job runs: the thread's
// allocations come from a heap of their own instead of the program's main heap.
void BM_NativeDelaunayMillionPointsWorkerThread(benchmark::State& state)
{
    delaunayMillionPoints(state, true);
}
BENCHMARK(BM_NativeDelaunayMillionPointsWorkerThread)
    ->Arg(1000000)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);

// Protected insertion of cell centroids in no spatial order, as the interior refinement inserts
// its points: a store of random points as above, then the centroids of as many cells picked at
// random, each walked to from its own cell. Reports the points inserted per second.
void BM_NativeDelaunayProtectedCentroids(benchmark::State& state)
{
    const std::size_t n = std::size_t(state.range(0));
    const std::vector<Point> base = randomPoints(n, 2);
    std::uint64_t inserted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Point> points;
        points.reserve(2 * n + 4);
        points = base;
        auto mesh = std::make_unique<DelaunayMesh>(points, 2147483647ULL, [] {});
        mesh->insertInOrder(insertionOrder(points, std::int32_t(n), [] {}));
        std::mt19937 random(5);
        std::uniform_int_distribution<std::int32_t> slot(0, std::int32_t(mesh->cells.size()) - 1);
        std::vector<std::int32_t> picks(n);
        for (std::int32_t& c : picks)
            c = slot(random);
        inserted = 0;
        state.ResumeTiming();
        for (const std::int32_t c : picks) {
            const DelaunayMesh::Cell& cell = mesh->cells[c];
            if (!cell.alive || mesh->touchesBoundingVertex(c))
                continue;
            Point centroid{0.0, 0.0, 0.0};
            for (const std::int32_t v : cell.vertices) {
                centroid.x += 0.25 * points[std::size_t(v)].x;
                centroid.y += 0.25 * points[std::size_t(v)].y;
                centroid.z += 0.25 * points[std::size_t(v)].z;
            }
            points.push_back(centroid);
            mesh->startCell = c;
            if (mesh->insertPoint(std::int32_t(points.size() - 1), true))
                ++inserted;
            else
                points.pop_back();
        }
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["points"] = double(inserted);
    state.counters["points_per_s"] = benchmark::Counter(
        double(inserted) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NativeDelaunayProtectedCentroids)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Inputs for the predicates: random (decided by the floating filter) or exactly degenerate
// (coplanar, cospherical, cocircular, collinear small integers: the exact path).
struct PredicateInputs {
    std::vector<Point> points;
    std::vector<UV> uv;
    explicit PredicateInputs(bool degenerate)
    {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> unit(-1, 1);
        std::uniform_int_distribution<int> small(-4, 4);
        for (int i = 0; i < 4096; ++i) {
            if (!degenerate) {
                points.push_back({unit(random), unit(random), unit(random)});
                uv.push_back({unit(random), unit(random)});
                continue;
            }
            // On the plane z = x + y and the unit sphere's integer multiples (3, 4, 0) / 5
            // cycle; planar points on the circle of radius 5 and the line v = 2u.
            const int u = small(random), v = small(random);
            if (i % 2 == 0)
                points.push_back({0.25 * u, 0.25 * v, 0.25 * (u + v)});
            else
                points.push_back({0.6 * (i % 3 == 0 ? 1 : -1), 0.8, 0.0});
            uv.push_back(i % 2 == 0 ? UV{0.5 * u, 1.0 * u}
                                    : UV{i % 3 == 0 ? 3.0 : -4.0, i % 3 == 0 ? 4.0 : 3.0});
        }
    }
};

template <class Call> void runPredicate(benchmark::State& state, Call call)
{
    const PredicateInputs inputs(state.range(0) != 0);
    std::size_t i = 0;
    long sum = 0;
    for (auto _ : state) {
        sum += call(inputs, i);
        i = (i + 5) & 4095;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_NativeOrient3d(benchmark::State& state)
{
    runPredicate(state, [](const PredicateInputs& in, std::size_t i) {
        const auto& p = in.points;
        const double v = orient3d(p[i], p[(i + 1) & 4095], p[(i + 2) & 4095], p[(i + 4) & 4095]);
        return long(v > 0) - long(v < 0);
    });
}
void BM_NativeOrientSign(benchmark::State& state)
{
    runPredicate(state, [](const PredicateInputs& in, std::size_t i) {
        const auto& p = in.points;
        return long(orientSign(p[i], p[(i + 2) & 4095], p[(i + 4) & 4095], p[(i + 6) & 4095]));
    });
}
void BM_NativeInSphereSign(benchmark::State& state)
{
    runPredicate(state, [](const PredicateInputs& in, std::size_t i) {
        const auto& p = in.points;
        return long(inSphereSign(p[i], p[(i + 1) & 4095], p[(i + 2) & 4095], p[(i + 3) & 4095],
                                 p[(i + 5) & 4095]));
    });
}
void BM_NativeInCircle(benchmark::State& state)
{
    runPredicate(state, [](const PredicateInputs& in, std::size_t i) {
        const auto& p = in.uv;
        return long(inCircle(p[i], p[(i + 1) & 4095], p[(i + 3) & 4095], p[(i + 5) & 4095]));
    });
}
void BM_NativeOrient2d(benchmark::State& state)
{
    runPredicate(state, [](const PredicateInputs& in, std::size_t i) {
        const auto& p = in.uv;
        return long(orient2d(p[i], p[(i + 2) & 4095], p[(i + 4) & 4095]));
    });
}
// Argument 0: random inputs (floating filter); 1: degenerate inputs (exact path).
BENCHMARK(BM_NativeOrient3d)->Arg(0)->Arg(1);
BENCHMARK(BM_NativeOrientSign)->Arg(0)->Arg(1);
BENCHMARK(BM_NativeInSphereSign)->Arg(0)->Arg(1);
BENCHMARK(BM_NativeInCircle)->Arg(0)->Arg(1);
BENCHMARK(BM_NativeOrient2d)->Arg(0)->Arg(1);

// flange.stl: every solid block, vertices welded, coordinates normalised as an attempt does.
struct Flange {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    bool loaded = false;
    Flange()
    {
        Surface surface;
        if (!vrix::bench::readFlangeSample(surface, [](const std::string&) { return 0; }))
            return;
        std::map<std::tuple<double, double, double>, std::int32_t> index;
        std::vector<std::int32_t> map;
        for (const Point& p : surface.points) {
            const auto [it, added] =
                index.try_emplace({p.x, p.y, p.z}, std::int32_t(points.size()));
            if (added)
                points.push_back(p);
            map.push_back(it->second);
        }
        const Normalization n = normalizationOf(points);
        for (Point& p : points)
            p = normalizePoint(p, n);
        for (Triangle t : surface.triangles) {
            for (std::int32_t& v : t.v)
                v = map[std::size_t(v)];
            triangles.push_back(t);
        }
        loaded = true;
    }
};

void BM_NativeClassifyPointFlange(benchmark::State& state)
{
    static const Flange flange;
    if (!flange.loaded) {
        state.SkipWithError("flange.stl.gz not installed (openfoam-examples)");
        return;
    }
    const SurfaceIndex index(flange.points, flange.triangles);
    const std::vector<Point> queries = randomPoints(4096, 3);
    std::size_t i = 0;
    long inside = 0;
    for (auto _ : state) {
        inside += index.classifyPoint(queries[i]) > 0;
        i = (i + 1) & 4095;
    }
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = double(flange.triangles.size());
}
BENCHMARK(BM_NativeClassifyPointFlange);

// The search for two crossing triangles alone, on the welded, normalised flange.
void BM_NativeCrossingPairFlange(benchmark::State& state)
{
    static const Flange flange;
    if (!flange.loaded) {
        state.SkipWithError("flange.stl.gz not installed (openfoam-examples)");
        return;
    }
    std::vector<std::array<std::uint32_t, 3>> numbers;
    for (const Triangle& t : flange.triangles)
        numbers.push_back({std::uint32_t(t.v[0]), std::uint32_t(t.v[1]), std::uint32_t(t.v[2])});
    for (auto _ : state)
        benchmark::DoNotOptimize(vrix::geometry::intersectingPair(flange.points, numbers));
    state.counters["triangles"] = double(numbers.size());
}
BENCHMARK(BM_NativeCrossingPairFlange)->Unit(benchmark::kMillisecond);

// The whole input check of an attempt on the flange as read, the search included.
void BM_NativeInputCheckFlange(benchmark::State& state)
{
    Surface surface;
    std::map<std::string, std::int32_t> patches;
    const bool loaded = vrix::bench::readFlangeSample(surface, [&](const std::string& name) {
        const auto [it, added] = patches.try_emplace(name, std::int32_t(patches.size()));
        if (added)
            surface.patches.push_back({name, "wall"});
        return it->second;
    });
    if (!loaded) {
        state.SkipWithError("flange.stl.gz not installed (openfoam-examples)");
        return;
    }
    Options options;
    options.cellSize = 0.003;
    for (auto _ : state) {
        Result result;
        AttemptContext attempt(options, {}, {}, result);
        benchmark::DoNotOptimize(prepareInputBoundary(attempt, surface));
    }
    state.counters["triangles"] = double(surface.triangles.size());
}
BENCHMARK(BM_NativeInputCheckFlange)->Unit(benchmark::kMillisecond);

}  // namespace
