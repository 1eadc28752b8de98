// vrix-mesh [options] <input.stl | -> <case>
//
// Meshes the closed surface of an ASCII STL file (or standard input) with the native mesher and
// writes an OpenFOAM case: constant/polyMesh and system/controlDict, fvSchemes and fvSolution.
// Each "solid <name>" block is a patch (distinct names in order of first appearance). The mesher
// runs as the meshing job runs it: the surface stage first, then the volume mesh of the prepared
// surface; its log lines go to standard error as they arrive.
//
//   --cell-size <m>        target cell size in metres
//   --quality on|off       quality optimisation (default on)
//   --max-non-ortho <deg>  non-orthogonality limit, 0 reports only (default 70)
//   --surface-only <file>  stop after the surface stage and write the prepared surface as STL
//                          (no case is written; the case argument may be left out)
//   --delaunay-only        insert the surface points into the Delaunay tetrahedralisation, keep
//                          the cells inside the surface and assemble them (convex inputs only)
//   --check                run checkMesh on the written case
//   --stats                print cells, seconds, cells per second, peak resident bytes per cell,
//                          the input and prepared volumes and the sampled surface deviation, the
//                          smallest dihedral angle or supplement and the cells under 10 degrees
//
// Exit codes: 0 meshed (and checked), 1 the mesher refused the input (nothing written),
// 2 bad arguments, unreadable or binary input, or a file that could not be written,
// 3 checkMesh did not pass the mesh.

#include "caseoutput.h"
#include "delaunayonly.h"

#include "meshing/native/attempt.h"
#include "meshing/native/dihedral.h"
#include "meshing/native/predicates.h"
#include "meshing/native/records.h"
#include "meshing/native/stlinput.h"
#include "meshing/native/writers.h"
#include "platform/system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace {

using vrix::meshing::Surface;

int usage()
{
    std::cerr << "usage: vrix-mesh [--cell-size <m>] [--quality on|off] [--max-non-ortho <deg>]\n"
                 "                 [--surface-only <file>] [--delaunay-only] [--check] [--stats]\n"
                 "                 <input.stl | -> <case>\n";
    return 2;
}

// Every solid block of the input; throws std::runtime_error for unreadable input.
Surface readInput(std::istream& in, const std::string& name)
{
    Surface surface;
    std::map<std::string, std::int32_t> patches;
    auto patchOf = [&](const std::string& solid) {
        const std::string patch = solid.empty() ? "wall" : solid;
        const auto [it, added] = patches.try_emplace(patch, std::int32_t(surface.patches.size()));
        if (added)
            surface.patches.push_back({patch, vrix::meshing::patchTypeForName(patch)});
        return it->second;
    };
    do {
        vrix::meshing::readStlSolid(in, name, surface, patchOf);
        in >> std::ws;
    } while (in.good() && in.peek() != std::char_traits<char>::eof());
    return surface;
}

long peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// The summed volume of the cells, in the units of the points.
double meshVolume(const vrix::meshing::Result& result)
{
    double volume = 0.0;
    for (const auto& cell : result.cells)
        volume += vrix::meshing::orient3d(cell, result.points);
    return volume;
}

// A finite number spelled out whole, or false.
bool parseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// The surface stage, then the volume mesh of the prepared surface. Throws the mesher's message
// when either refuses.
vrix::meshing::Result meshSurface(const Surface& surface, const vrix::meshing::Options& options,
                                  const std::string& surfaceOutput,
                                  vrix::meshing::SurfaceResult& prepared)
{
    prepared = vrix::meshing::generateSurface(surface, options, {}, {});
    if (!prepared.message.empty())
        throw std::runtime_error(prepared.message);
    vrix::meshing::Result result;
    if (surfaceOutput.empty())
        result = vrix::meshing::generateMesh(prepared, options, {}, {});
    if (!result.message.empty())
        throw std::runtime_error(result.message);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    // The mesher runs inside the application's process, so its time and peak memory are
    // measured with the allocator set up as the application's is.
    vrix::platform::useHugePageHeap(argv);
    vrix::platform::keepFreedMemoryForReuse();
    bool delaunayOnly = false;
    bool check = false;
    bool stats = false;
    std::string surfaceOutput;
    vrix::meshing::Options options;
    options.log = [](const std::string& line) {
        std::cerr << line << std::flush;
    };
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((arg == "--cell-size" || arg == "--max-non-ortho") && hasValue) {
            double value = 0.0;
            if (!parseNumber(argv[++i], value))
                return usage();
            (arg == "--cell-size" ? options.cellSize : options.maxNonOrthogonality) = value;
        } else if (arg == "--quality" && hasValue) {
            const std::string value = argv[++i];
            if (value != "on" && value != "off")
                return usage();
            options.qualityOptimization = value == "on";
        } else if (arg == "--surface-only" && hasValue) {
            surfaceOutput = argv[++i];
            if (surfaceOutput.empty())
                return usage();
        } else if (arg == "--delaunay-only")
            delaunayOnly = true;
        else if (arg == "--check")
            check = true;
        else if (arg == "--stats")
            stats = true;
        else if (arg.size() > 1 && arg[0] == '-')
            return usage();
        else
            positional.push_back(arg);
    }
    const bool surfaceOnly = !surfaceOutput.empty();
    if (positional.size() != 2 && !(surfaceOnly && positional.size() == 1))
        return usage();
    if (delaunayOnly && surfaceOnly)
        return usage();
    const std::string inputName = positional[0];
    const std::filesystem::path caseDir = 
        surfaceOnly ? std::filesystem::path() : std::filesystem::path(positional[1]);
    const auto start = std::chrono::steady_clock::now();

    Surface surface;
    try {
        if (inputName == "-") {
            surface = readInput(std::cin, "-");
        } else {
            std::ifstream file(inputName, std::ios::binary);
            if (!file) {
                std::cerr << "vrix-mesh: cannot open " << inputName << "\n";
                return 2;
            }
            surface = readInput(file, std::filesystem::path(inputName).filename().string());
        }
    } catch (const std::exception& e) {
        std::cerr << "vrix-mesh: " << inputName << ": " << e.what() << "\n";
        return 2;
    }

    vrix::meshing::Result result;
    vrix::meshing::SurfaceResult prepared;
    try {
        if (delaunayOnly) {
            for (const auto& patch : surface.patches) {
                if (!vrix::meshing::isFoamIdentifier(patch.name))
                    throw std::runtime_error(
                        "Native patch names must be unique OpenFOAM identifiers.");
            }
            result = vrix::tools::meshDelaunayOnly(
                surface, [](const std::string& line) { std::cerr << line; });
        } else {
            result = meshSurface(surface, options, surfaceOutput, prepared);
        }
    } catch (const std::bad_alloc&) {
        std::cerr << "Native meshing ran out of available memory.\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }

    if (surfaceOnly) {
        std::ofstream out(surfaceOutput, std::ios::binary | std::ios::trunc);
        if (!out || !vrix::meshing::writeSurfaceStl(out, prepared.surface) || !out.flush()) {
            std::cerr << "vrix-mesh: cannot write " << surfaceOutput << "\n";
            return 2;
        }
    } else {
        const std::string error = vrix::tools::writeCase(caseDir, result);
        if (!error.empty()) {
            std::cerr << "vrix-mesh: " << error << "\n";
            return 2;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stats) {
        const double cells = double(result.cells.size());
        std::printf("cells %zu\nseconds %.3f\ncells per second %.0f\n"
                    "peak resident bytes per cell %.0f\n",
                    result.cells.size(), seconds, seconds > 0 ? cells / seconds : 0.0,
                    cells > 0 ? double(peakResidentBytes()) / cells : 0.0);
        if (!delaunayOnly)
            std::printf("input volume %.17g\nprepared volume %.17g\nsampled deviation %.17g\n"
                        "mesh volume %.17g\n",
                        prepared.inputVolume, prepared.preparedVolume, prepared.sampledDeviation,
                        meshVolume(result));
        double smallestSine = 1.0;
        std::size_t below10 = 0;
        for (const vrix::meshing::Cell& cell : result.cells) {
            const double sine = vrix::meshing::minDihedralSine(cell, result.points);
            smallestSine = std::min(smallestSine, sine);
            if (sine < vrix::meshing::kSine10Degrees)
                ++below10;
        }
        const double degrees =
            result.cells.empty() ? 0.0 : std::asin(std::min(smallestSine, 1.0)) * 57.29577951308232;
        std::printf("minimum dihedral angle or supplement %.6g\ncells under 10 degrees %zu\n",
                    degrees, below10);
        std::fflush(stdout);
    }
    if (check && !surfaceOnly) {
        std::string output;
        const bool ok = vrix::tools::runCheckMesh(caseDir, output);
        std::fwrite(output.data(), 1, output.size(), stdout);
        std::fflush(stdout);
        if (!ok)
            return 3;
    }
    return 0;
}
