#include "meshing/native/stlinput.h"

#include <locale>
#include <stdexcept>

namespace vrix::meshing {

const char* const kNativeControlDict =
    "FoamFile { version 2.0; format ascii; class dictionary; object controlDict; }\n"
    "application checkMesh; startFrom startTime; startTime 0; stopAt endTime; endTime 1; "
    "deltaT 1; writeControl timeStep; writeInterval 1; functions {} libs ();\n";
const char* const kNativeFvSchemes =
    "FoamFile { version 2.0; format ascii; class dictionary; object fvSchemes; }\n"
    "ddtSchemes { default steadyState; } gradSchemes { default Gauss linear; } divSchemes { "
    "default none; } laplacianSchemes { default Gauss linear corrected; } interpolationSchemes { "
    "default linear; } snGradSchemes { default corrected; }\n";
const char* const kNativeFvSolution =
    "FoamFile { version 2.0; format ascii; class dictionary; object fvSolution; }\n"
    "solvers {}\n";

namespace {

const char* const kIncomplete = "Incomplete or trailing data in exported STL patch.";

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(first, last - first + 1);
}

void readVector(std::istream& in, Point& p, const char* message)
{
    if (!(in >> p.x >> p.y >> p.z))
        throw std::runtime_error(message);
}

}  // namespace

void expectStlToken(std::istream& in, const std::string& expected, const std::string& fileName)
{
    std::string token;
    if (!(in >> token) || token != expected)
        throw std::runtime_error("Malformed exported STL patch: " + fileName);
}

std::string readStlSolid(std::istream& in, const std::string& fileName, Surface& surface,
                         const std::function<std::int32_t(const std::string& name)>& patchOf,
                         const std::function<bool()>& cancelled)
{
    in.imbue(std::locale::classic());
    std::string token;
    if (!(in >> token) || token != "solid")
        throw std::runtime_error("Native meshing expects the ASCII STL patches written by the "
                                 "geometry exporter. Re-export geometry.");
    std::string rest;
    std::getline(in, rest);
    const std::string name = trimmed(rest);
    const std::int32_t patch = patchOf(name);
    if (!(in >> token))
        throw std::runtime_error(kIncomplete);
    for (;;) {
        if (cancelled && cancelled())
            throw std::runtime_error("Native meshing cancelled.");
        if (token == "endsolid")
            break;
        if (token != "facet")
            throw std::runtime_error("Malformed exported STL facet.");
        if (surface.points.size() > 2147483644u)
            throw std::runtime_error("Native STL input exceeds 32-bit vertex addressing capacity.");
        expectStlToken(in, "normal", fileName);
        Point normal;
        readVector(in, normal, "Invalid STL normal.");
        expectStlToken(in, "outer", fileName);
        expectStlToken(in, "loop", fileName);
        Triangle triangle;
        for (int k = 0; k < 3; ++k) {
            expectStlToken(in, "vertex", fileName);
            Point p;
            readVector(in, p, "Invalid STL vertex.");
            triangle.v[std::size_t(k)] = std::int32_t(surface.points.size());
            surface.points.push_back(p);
        }
        expectStlToken(in, "endloop", fileName);
        expectStlToken(in, "endfacet", fileName);
        triangle.patch = patch;
        triangle.face = -1;
        surface.triangles.push_back(triangle);
        if (!(in >> token))
            throw std::runtime_error(kIncomplete);
    }
    std::getline(in, rest);
    return name;
}

void expectStlEnd(std::istream& in)
{
    std::string token;
    if (in >> token)
        throw std::runtime_error(kIncomplete);
}

}  // namespace vrix::meshing
