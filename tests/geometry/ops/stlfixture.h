#pragma once

// Reads real STL sample files (ASCII or binary, optionally gzipped) into a triangulation for the
// tests and benchmarks of the geometry operations. Vertices with identical coordinates are
// merged; each "solid" block of an ASCII file becomes one face region.

#include "geometry/kernel/mesh.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace vrix::geometry::test {

inline std::string readWholeFile(const std::string& path)
{
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
        std::string command = "gzip -dc '" + path + "'";
        std::string data;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[65536];
            std::size_t n = 0;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                data.append(buffer, n);
            pclose(pipe);
        }
        return data;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Empty when the file cannot be read. The names of an ASCII file's solids, in region order, go
// to solidNames when asked for.
inline SolidMesh readStl(const std::string& path, std::vector<std::string>* solidNames = nullptr)
{
    const std::string data = readWholeFile(path);
    SolidMesh mesh;
    std::map<std::tuple<double, double, double>, std::uint64_t> index;
    auto vertex = [&](double x, double y, double z) {
        const auto [it, added] = index.try_emplace({x, y, z}, mesh.vertices.size());
        if (added)
            mesh.vertices.push_back({x, y, z});
        return it->second;
    };
    auto triangle = [&](const double* c, std::int32_t region) {
        mesh.triangles.push_back(
            {vertex(c[0], c[1], c[2]), vertex(c[3], c[4], c[5]), vertex(c[6], c[7], c[8])});
        mesh.face_index.push_back(region);
    };
    if (data.size() >= 84) {
        std::uint32_t count = 0;
        std::memcpy(&count, data.data() + 80, 4);
        if (84 + 50ull * count == data.size()) {
            for (std::uint32_t t = 0; t < count; ++t) {
                float f[12];
                std::memcpy(f, data.data() + 84 + 50ull * t, sizeof f);
                const double c[9] = {f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]};
                triangle(c, 0);
            }
            return mesh;
        }
    }
    std::istringstream in(data);
    std::string word;
    std::int32_t region = -1;
    double c[9];
    int corner = 0;
    while (in >> word) {
        if (word == "solid") {
            ++region;
            std::getline(in, word);
            if (solidNames) {
                const auto start = word.find_first_not_of(" \t");
                const auto end = word.find_last_not_of(" \t\r");
                solidNames->push_back(start == std::string::npos ? std::string()
                                                                 : word.substr(start, end - start + 1));
            }
        } else if (word == "vertex") {
            in >> c[3 * corner] >> c[3 * corner + 1] >> c[3 * corner + 2];
            if (++corner == 3) {
                triangle(c, region < 0 ? 0 : region);
                corner = 0;
            }
        }
    }
    return mesh;
}

}  // namespace vrix::geometry::test
