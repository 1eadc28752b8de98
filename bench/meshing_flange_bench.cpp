// The native mesher on flange.stl (read in place; skipped when absent), one core: the surface
// stage alone, the volume mesh of the prepared surface without quality optimisation, with the
// time from the start of Delaunay insertion to the end of interior refinement read from the
// attempt's log, and the whole run with the native job's options from reading the STL to the
// written polyMesh.
//
// The fixed bench cell size is 0.7 mm. A uniform mesh of that edge length would have about
// 390,000 cells in the flange; this mesher's boundary-normal seeds and gradation make 1,000,449.
// The two stage benchmarks also run at 0.92 mm, where it makes about 450,000 cells (445,692), so
// a stage's time can be read against a budget set for that many cells.

#include "benchmemory.h"
#include "flangesample.h"
#include "meshing/native/attempt.h"
#include "meshing/native/dihedral.h"
#include "meshing/native/stlinput.h"
#include "meshing/native/writers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace vrix::meshing;

constexpr double kFlangeCellSize = 0.0007;       // metres
constexpr double kFlange450kCellSize = 0.00092;  // metres; about 450,000 cells here

// Every solid of the sample, each a patch named as the solid ("wall" when unnamed).
bool readFlange(Surface& surface)
{
    std::map<std::string, std::int32_t> patches;
    return vrix::bench::readFlangeSample(surface, [&](const std::string& name) {
        const std::string patch = name.empty() ? "wall" : name;
        const auto [it, added] = patches.try_emplace(patch, std::int32_t(surface.patches.size()));
        if (added)
            surface.patches.push_back({patch, patchTypeForName(patch)});
        return it->second;
    });
}

struct FlangeSurface {
    Surface surface;
    bool loaded = readFlange(surface);
};

// The stage benchmarks' argument is the cell size in micrometres.
Options flangeOptions(const benchmark::State& state)
{
    Options o;
    o.cellSize = double(state.range(0)) * 1e-6;
    o.qualityOptimization = false;
    o.maxNonOrthogonality = 0.0;
    return o;
}

// The stage benchmarks run at the fixed size and at the size of about 450,000 cells.
void atStageSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(std::lround(kFlangeCellSize * 1e6))->Arg(std::lround(kFlange450kCellSize * 1e6));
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
        prepared = generateSurface(flange().surface, flangeOptions(state), {}, {});
        benchmark::DoNotOptimize(prepared.surface.triangles.data());
    }
    if (!prepared.message.empty())
        state.SkipWithError(prepared.message.c_str());
    state.counters["prepared_triangles"] = double(prepared.surface.triangles.size());
}
BENCHMARK(BM_NativeFlangeSurfaceStage)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Apply(atStageSizes);

void BM_NativeFlangeInsertRecoverRefine(benchmark::State& state)
{
    if (!flange().loaded) {
        state.SkipWithError("flange.stl.gz not installed (openfoam-examples)");
        return;
    }
    const SurfaceResult prepared = generateSurface(flange().surface, flangeOptions(state), {}, {});
    if (!prepared.message.empty()) {
        state.SkipWithError(prepared.message.c_str());
        return;
    }
    Result result;
    for (auto _ : state) {
        result = generateMesh(prepared, flangeOptions(state), {}, {});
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
BENCHMARK(BM_NativeFlangeInsertRecoverRefine)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Apply(atStageSizes);

// The headline run: the native job's options (the defaults), from reading the sample to the
// written polyMesh. Counters: cells, tetrahedra per CPU second, the process's peak resident bytes
// per cell above its size before the run, and the quality figures the job is judged by.
void BM_NativeFlangeFullRun(benchmark::State& state)
{
    if (!std::filesystem::exists(vrix::bench::kFlange)) {
        state.SkipWithError("flange.stl.gz not installed (openfoam-examples)");
        return;
    }
    char pattern[] = "/tmp/vrix-flange-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    const std::filesystem::path polyMesh = pattern;
    Result result;
    double baseMB = 0.0;
    double peakMB = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        result = {};
        vrix::bench::resetPeakMemory();
        baseMB = vrix::bench::peakMemoryMB();
        state.ResumeTiming();
        Surface surface;
        readFlange(surface);
        Options options;
        options.cellSize = kFlangeCellSize;
        const SurfaceResult prepared = generateSurface(surface, options, {}, {});
        if (!prepared.message.empty()) {
            state.SkipWithError(prepared.message.c_str());
            break;
        }
        result = generateMesh(prepared, options, {}, {});
        if (!result.message.empty()) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        for (const char* object : {"points", "faces", "owner", "neighbour", "boundary"}) {
            std::ofstream out(polyMesh / object, std::ios::binary | std::ios::trunc);
            writePolyMeshFile(out, result, object);
        }
        peakMB = vrix::bench::peakMemoryMB();
    }
    std::filesystem::remove_all(polyMesh);
    const double cells = double(result.cells.size());
    double smallestSine = 1.0;
    std::size_t below10 = 0;
    for (const Cell& cell : result.cells) {
        const double sine = minDihedralSine(cell, result.points);
        smallestSine = std::min(smallestSine, sine);
        below10 += sine < kSine10Degrees ? 1 : 0;
    }
    state.counters["cells"] = cells;
    state.counters["tets_per_s"] =
        benchmark::Counter(cells * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_bytes_per_cell"] =
        cells > 0 ? (peakMB - baseMB) * 1024.0 * 1024.0 / cells : 0.0;
    state.counters["min_dihedral_deg"] = std::asin(std::min(smallestSine, 1.0)) * 57.29577951308232;
    state.counters["cells_under_10_deg"] = double(below10);
}
BENCHMARK(BM_NativeFlangeFullRun)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
