// vrix-mesh [options] <input.stl | -> <case>
//
// Meshes the closed surface of an ASCII STL file (or standard input) with the native mesher and
// writes an OpenFOAM case: constant/polyMesh and system/controlDict, fvSchemes and fvSolution.
// Each "solid <name>" block is a patch (distinct names in order of first appearance).
//
//   --delaunay-only  insert the surface points into the Delaunay tetrahedralisation, keep the
//                    cells inside the surface and assemble them (convex inputs only)
//   --check          run checkMesh on the written case
//   --stats          print cells, seconds, cells per second and peak resident bytes per cell
//
// Exit codes: 0 meshed (and checked), 1 the mesher refused the input (nothing written),
// 2 bad arguments, unreadable or binary input, or a file that could not be written,
// 3 checkMesh did not pass the mesh.

#include "caseoutput.h"
#include "delaunayonly.h"

#include "meshing/native/records.h"
#include "meshing/native/stlinput.h"

#include <chrono>
#include <cstdio>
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
    std::cerr << "usage: vrix-mesh [--delaunay-only] [--check] [--stats] <input.stl | -> <case>\n";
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

}  // namespace

int main(int argc, char** argv)
{
    bool delaunayOnly = false;
    bool check = false;
    bool stats = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--delaunay-only")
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
    if (positional.size() != 2)
        return usage();
    if (!delaunayOnly) {
        std::cerr << "vrix-mesh: only --delaunay-only is available in this build\n";
        return 2;
    }
    const std::string inputName = positional[0];
    const std::filesystem::path caseDir = positional[1];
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
    try {
        for (const auto& patch : surface.patches) {
            if (!vrix::meshing::isFoamIdentifier(patch.name))
                throw std::runtime_error("Native patch names must be unique OpenFOAM identifiers.");
        }
        result = vrix::tools::meshDelaunayOnly(surface,
                                               [](const std::string& line) { std::cerr << line; });
    } catch (const std::bad_alloc&) {
        std::cerr << "Native meshing ran out of available memory.\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }

    const std::string error = vrix::tools::writeCase(caseDir, result);
    if (!error.empty()) {
        std::cerr << "vrix-mesh: " << error << "\n";
        return 2;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stats) {
        const double cells = double(result.cells.size());
        std::printf("cells %zu\nseconds %.3f\ncells per second %.0f\n"
                    "peak resident bytes per cell %.0f\n",
                    result.cells.size(), seconds, seconds > 0 ? cells / seconds : 0.0,
                    cells > 0 ? double(peakResidentBytes()) / cells : 0.0);
        std::fflush(stdout);
    }
    if (check) {
        std::string output;
        const bool ok = vrix::tools::runCheckMesh(caseDir, output);
        std::fwrite(output.data(), 1, output.size(), stdout);
        std::fflush(stdout);
        if (!ok)
            return 3;
    }
    return 0;
}
