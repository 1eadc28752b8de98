// STL import of the largest closed sample surfaces, against the bare time to
// read their bytes, and STEP import of a small solid. Samples are read in
// place; missing ones skip their bench.
//   build/bench/vrix_bench --benchmark_filter=Stl\|Step
#include "geometry/model/geo.h"
#include "geometry/model/stlimport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>

namespace {

const std::string occtStl = "/usr/share/opencascade/data/stl/TR12J_OCC.stl";
const std::string dtcGz = "/usr/share/doc/openfoam-examples/examples/resources/"
                          "geometry/DTC-scaled.stl.gz";
const std::string screwStep = "/usr/share/opencascade/data/step/screw.step";

std::string tempFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// The DTC hull decompressed once (ASCII as shipped) and converted once to
// binary.
const std::string& dtcAscii()
{
    static const std::string path = [] {
        const std::string out = tempFile("vrix-bench-dtc.stl");
        if (!std::filesystem::exists(dtcGz))
            return std::string();
        const std::string command = "gzip -dc '" + dtcGz + "' > '" + out + "'";
        return std::system(command.c_str()) == 0 ? out : std::string();
    }();
    return path;
}

const std::string& dtcBinary()
{
    static const std::string path = [] {
        if (dtcAscii().empty())
            return std::string();
        std::ifstream in(dtcAscii(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const auto triangles = vrix::geometry::parseStl(text.str(), 2000000);
        const std::string out = tempFile("vrix-bench-dtc-binary.stl");
        std::ofstream file(out, std::ios::binary);
        char header[84] = "binary copy of DTC-scaled";
        const std::uint32_t n = std::uint32_t(triangles.size());
        std::memcpy(header + 80, &n, 4);
        file.write(header, 84);
        for (const auto& t : triangles) {
            float record[12] = {};
            for (int v = 0; v < 3; ++v) {
                record[3 + 3 * v] = float(t[v].x);
                record[4 + 3 * v] = float(t[v].y);
                record[5 + 3 * v] = float(t[v].z);
            }
            file.write(reinterpret_cast<const char*>(record), 48);
            file.write("\0\0", 2);
        }
        return out;
    }();
    return path;
}

long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}

void readBytes(benchmark::State& state, const std::string& path)
{
    if (path.empty() || !std::filesystem::exists(path)) {
        state.SkipWithError("sample file missing");
        return;
    }
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(std::filesystem::file_size(path), '\0');
        in.read(bytes.data(), std::streamsize(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}

void importStl(benchmark::State& state, const std::string& path, double metresPerUnit)
{
    if (path.empty() || !std::filesystem::exists(path)) {
        state.SkipWithError("sample file missing");
        return;
    }
    vrix::geometry::StlImportOptions options;
    options.metresPerUnit = metresPerUnit;
    std::uint64_t triangles = 0;
    double bytesPerTriangle = 0;
    for (auto _ : state) {
        // The peak resident size is reset before each import, so the peak it
        // reaches is the import's own.
        state.PauseTiming();
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKilobytes("VmRSS:");
        state.ResumeTiming();
        std::ifstream in(path, std::ios::binary);
        const auto result = vrix::geometry::readStl(in, options);
        state.PauseTiming();
        if (result.bodies.empty()) {
            state.SkipWithError(result.message.c_str());
            return;
        }
        triangles = result.triangleCount;
        bytesPerTriangle = 1024.0 * double(statusKilobytes("VmHWM:") - before) / double(triangles);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(triangles));
    state.counters["triangles"] = double(triangles);
    state.counters["peak_bytes_per_triangle"] = bytesPerTriangle;
}

void BM_StlReadBytes_DtcAscii(benchmark::State& state)
{
    readBytes(state, dtcAscii());
}
void BM_StlImport_DtcAscii(benchmark::State& state)
{
    importStl(state, dtcAscii(), 1.0);
}
void BM_StlReadBytes_DtcBinary(benchmark::State& state)
{
    readBytes(state, dtcBinary());
}
void BM_StlImport_DtcBinary(benchmark::State& state)
{
    importStl(state, dtcBinary(), 1.0);
}
void BM_StlReadBytes_TR12J(benchmark::State& state)
{
    readBytes(state, occtStl);
}
void BM_StlImport_TR12J(benchmark::State& state)
{
    importStl(state, occtStl, 0.001);
}

void BM_StepImport_Screw(benchmark::State& state)
{
    if (!std::filesystem::exists(screwStep)) {
        state.SkipWithError("sample file missing");
        return;
    }
    for (auto _ : state) {
        Geo geo;
        geo.importStep(QString::fromStdString(screwStep));
        if (geo.bodies().size() != 1) {
            state.SkipWithError("screw.step did not import");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_StlReadBytes_DtcAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlImport_DtcAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlReadBytes_DtcBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlImport_DtcBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlReadBytes_TR12J)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlImport_TR12J)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepImport_Screw)->Unit(benchmark::kMillisecond);
