// The native mesher on flange.stl (read in place; skipped when absent) at the cell size that
// gives about 450,000 cells, one core: the surface stage alone, and the volume mesh of the
// prepared surface without quality optimisation, with the time from the start of Delaunay
// insertion to the end of interior refinement read from the attempt's log.

#include "flangesample.h"
#include "meshing/native/attempt.h"
#include "meshing/native/stlinput.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

using namespace vrix::meshing;

constexpr double kFlangeCellSize = 0.0007;  // metres; about 450,000 cells

struct FlangeSurface {
    Surface surface;
    bool loaded = false;
    FlangeSurface()
    {
        std::map<std::string, std::int32_t> patches;
        loaded = vrix::bench::readFlangeSample(surface, [&](const std::string& name) {
            const std::string patch = name.empty() ? "wall" : name;
            const auto [it, added] =
                patches.try_emplace(patch, std::int32_t(surface.patches.size()));
            if (added)
                surface.patches.push_back({patch, patchTypeForName(patch)});
            return it->second;
        });
    }
};

Options flangeOptions()
{
    Options o;
    o.cellSize = kFlangeCellSize;
    o.qualityOptimization = false;
    o.maxNonOrthogonality = 0.0;
    return o;
}

// Seconds of the first log line that holds `text`, or -1.
double logTime(const std::string& log, const std::string& text)
{
    const std::size_t at = log.find(text);
    if (at == std::string::npos)
        return -1.0;
    const std::size_t start = log.rfind('\n', at);
    return std::stod(log.substr(start == std::string::npos ? 0 : start + 1));
}

const FlangeSurface& flange()
{
    static const FlangeSurface surface;
    return surface;
}

void BM_NativeFlangeSurfaceStage(benchmark::State& state)
{
    if (!flange().loaded) {
        state.SkipWithError("flange.stl.gz not installed (openfoam-examples)");
        return;
    }
    SurfaceResult prepared;
    for (auto _ : state) {
        prepared = generateSurface(flange().surface, flangeOptions(), {}, {});
        benchmark::DoNotOptimize(prepared.surface.triangles.data());
    }
    if (!prepared.message.empty())
        state.SkipWithError(prepared.message.c_str());
    state.counters["prepared_triangles"] = double(prepared.surface.triangles.size());
}
BENCHMARK(BM_NativeFlangeSurfaceStage)->Unit(benchmark::kSecond)->Iterations(1);

void BM_NativeFlangeInsertRecoverRefine(benchmark::State& state)
{
    if (!flange().loaded) {
        state.SkipWithError("flange.stl.gz not installed (openfoam-examples)");
        return;
    }
    const SurfaceResult prepared = generateSurface(flange().surface, flangeOptions(), {}, {});
    if (!prepared.message.empty()) {
        state.SkipWithError(prepared.message.c_str());
        return;
    }
    Result result;
    for (auto _ : state) {
        result = generateMesh(prepared.surface, flangeOptions(), {}, {});
        benchmark::DoNotOptimize(result.cells.data());
    }
    // From the prepared surface (the start of insertion) to the end of interior refinement.
    const double start = logTime(result.log, "Prepared surface: ");
    const double recovered = logTime(result.log, "Boundary recovered; ");
    const double refined = logTime(result.log, "Interior refinement finished: ");
    state.counters["insertion_recovery_s"] = recovered - start;
    state.counters["insertion_recovery_interior_s"] = refined - start;
    state.counters["interior_points"] = double(result.interiorPoints);
    state.counters["cells"] = double(result.cells.size());
    if (!result.message.empty())
        state.SetLabel(result.message);
}
BENCHMARK(BM_NativeFlangeInsertRecoverRefine)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
