#pragma once

// The flange sample the native mesher's benchmarks run on: every solid block of the
// decompressed STL read into one surface (empty, and false, when the sample is not installed).

#include "meshing/native/stlinput.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

namespace vrix::bench {

inline const char* const kFlange = "/usr/share/doc/openfoam-examples/examples/resources/geometry/"
                                   "flange.stl.gz";

// Reads the sample's solids into surface; patchOf gives each solid's patch number.
inline bool readFlangeSample(meshing::Surface& surface,
                             const std::function<std::int32_t(const std::string&)>& patchOf)
{
    if (!std::filesystem::exists(kFlange))
        return false;
    std::string text;
    if (FILE* pipe = popen((std::string("gzip -dc '") + kFlange + "'").c_str(), "r")) {
        char buffer[65536];
        std::size_t k = 0;
        while ((k = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, k);
        pclose(pipe);
    }
    std::istringstream in(text);
    while (in >> std::ws, in.peek() != std::char_traits<char>::eof())
        meshing::readStlSolid(in, "flange.stl", surface, patchOf);
    return true;
}

}  // namespace vrix::bench
