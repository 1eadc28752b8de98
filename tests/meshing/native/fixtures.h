#pragma once

// Small shapes for the mesher tests: the unit cube with faces split into n x n grids of squares,
// its six-tetrahedron split, and the sample files read in place.

#include "meshing/native/delaunay.h"
#include "meshing/native/predicates.h"
#include "meshing/native/records.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace vrix::meshing::test {

// The cube [0, 1]^3 (shifted by `offset`) with each face an n x n grid of squares, two outward
// triangles per square, one patch per face ("xmin", "xmax", "ymin", "ymax", "zmin", "zmax").
// Points are shared between triangles.
inline Surface cubeSurface(int n, Point offset = {0, 0, 0})
{
    Surface s;
    std::map<std::tuple<int, int, int>, std::int32_t> index;
    auto point = [&](int i, int j, int k) {
        const auto [it, added] = index.try_emplace({i, j, k}, std::int32_t(s.points.size()));
        if (added)
            s.points.push_back(
                {offset.x + double(i) / n, offset.y + double(j) / n, offset.z + double(k) / n});
        return it->second;
    };
    // Per face: the fixed axis and its value, then in-plane axes u and v with u x v outward.
    struct Face {
        const char* name;
        int axis;
        int value;
        int u;
        int v;
    };
    const Face faces[6] = {{"xmin", 0, 0, 2, 1}, {"xmax", 0, 1, 1, 2}, {"ymin", 1, 0, 0, 2},
                           {"ymax", 1, 1, 2, 0}, {"zmin", 2, 0, 1, 0}, {"zmax", 2, 1, 0, 1}};
    for (int f = 0; f < 6; ++f) {
        s.patches.push_back({faces[f].name, "wall"});
        auto at = [&](int a, int b) {
            int c[3];
            c[faces[f].axis] = faces[f].value * n;
            c[faces[f].u] = a;
            c[faces[f].v] = b;
            return point(c[0], c[1], c[2]);
        };
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b) {
                const std::int32_t p00 = at(a, b), p10 = at(a + 1, b), p11 = at(a + 1, b + 1),
                                   p01 = at(a, b + 1);
                s.triangles.push_back({{p00, p10, p11}, f, -1});
                s.triangles.push_back({{p00, p11, p01}, f, -1});
            }
        }
    }
    return s;
}

// The cube surface of n divisions with a cavity: the cube of m divisions scaled to [0.4, 0.6]^3
// inside it, its triangles turned to face into the cavity (the cavity's walls share the outer
// cube's patches).
inline Surface hollowCubeSurface(int n, int m)
{
    Surface hollow = cubeSurface(n);
    const Surface inner = cubeSurface(m);
    const std::int32_t base = std::int32_t(hollow.points.size());
    for (Point p : inner.points)
        hollow.points.push_back({0.4 + 0.2 * p.x, 0.4 + 0.2 * p.y, 0.4 + 0.2 * p.z});
    for (Triangle t : inner.triangles)
        hollow.triangles.push_back({{t.v[0] + base, t.v[2] + base, t.v[1] + base}, t.patch, -1});
    return hollow;
}

inline std::int32_t indexOf(const std::vector<Point>& points, Point p)
{
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].x == p.x && points[i].y == p.y && points[i].z == p.z)
            return std::int32_t(i);
    }
    return -1;
}

// The six tetrahedra around the diagonal (0, 0, 0) - (1, 1, 1) of the unit cube surface above
// (n = 1), positively oriented.
inline std::vector<Cell> cubeTetrahedra(const std::vector<Point>& points, Point offset = {0, 0, 0})
{
    auto corner = [&](int bits) {
        return indexOf(points, {offset.x + double(bits & 1), offset.y + double((bits >> 1) & 1),
                                offset.z + double((bits >> 2) & 1)});
    };
    const int paths[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7},
                             {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};
    std::vector<Cell> cells;
    for (const auto& path : paths) {
        Cell cell{corner(path[0]), corner(path[1]), corner(path[2]), corner(path[3])};
        Cell out{};
        positiveCell(cell, points, out);
        cells.push_back(out);
    }
    return cells;
}

// The cell across each face of each cell by brute force (four a cell, face k as tetFace gives
// it, -1 on the boundary); a cell whose first index is negative is dead and has no neighbours.
inline std::vector<std::int32_t> facePairing(const std::vector<Cell>& cells)
{
    std::vector<std::int32_t> across(4 * cells.size(), -1);
    for (std::size_t c = 0; c < cells.size(); ++c)
        for (std::size_t d = 0; d < cells.size() && cells[c][0] >= 0; ++d) {
            if (d == c || cells[d][0] < 0)
                continue;
            for (int k = 0; k < 4; ++k) {
                int shared = 0;
                for (int j = 0; j < 4; ++j)
                    for (const std::int32_t v : cells[d])
                        shared += j != k && v == cells[c][std::size_t(j)];
                if (shared == 3)
                    across[4 * c + std::size_t(k)] = std::int32_t(d);
            }
        }
    return across;
}

// A block of n^3 unit cubes, six cells each around the cube diagonal, with the interior points
// shifted by a fixed pseudo-random amount of up to 0.2 of the edge along each axis.
struct JitteredBlock {
    std::vector<Point> points;
    std::vector<Cell> cells;
    explicit JitteredBlock(int n)
    {
        std::uint32_t state = 12345;
        auto jitter = [&state] {
            state = state * 1664525u + 1013904223u;
            return (double(state >> 8) / double(1u << 24) - 0.5) * 0.4;
        };
        auto index = [n](int i, int j, int k) {
            return std::int32_t((k * (n + 1) + j) * (n + 1) + i);
        };
        for (int k = 0; k <= n; ++k)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    Point p{double(i), double(j), double(k)};
                    if (i > 0 && i < n && j > 0 && j < n && k > 0 && k < n)
                        p = {p.x + jitter(), p.y + jitter(), p.z + jitter()};
                    points.push_back(p);
                }
        const int paths[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7},
                                 {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    for (const auto& path : paths) {
                        Cell cell;
                        for (int v = 0; v < 4; ++v)
                            cell[std::size_t(v)] =
                                index(i + (path[v] & 1), j + ((path[v] >> 1) & 1),
                                      k + ((path[v] >> 2) & 1));
                        cells.push_back(cell);
                    }
        for (Cell& cell : cells) {
            Cell out;
            if (!positiveCell(cell, points, out))
                throw std::logic_error("A flat cell in the jittered block.");
            cell = out;
        }
    }
};

// A log with its "<seconds> s: " prefixes removed, for comparing the logs of two runs.
inline std::string withoutTimes(const std::string& log)
{
    return std::regex_replace(log, std::regex("[0-9]+\\.[0-9]{3} s: "), "");
}

// The surface as ASCII STL text, one solid per patch.
inline std::string stlText(const Surface& s)
{
    std::ostringstream out;
    out.precision(17);
    for (std::size_t p = 0; p < s.patches.size(); ++p) {
        out << "solid " << s.patches[p].name << "\n";
        for (const Triangle& t : s.triangles) {
            if (t.patch != std::int32_t(p))
                continue;
            out << "  facet normal 0 0 0\n    outer loop\n";
            for (std::int32_t v : t.v) {
                const Point& q = s.points[std::size_t(v)];
                out << "      vertex " << q.x << " " << q.y << " " << q.z << "\n";
            }
            out << "    endloop\n  endfacet\n";
        }
        out << "endsolid " << s.patches[p].name << "\n";
    }
    return out.str();
}

inline const char* const kExamples = "/usr/share/doc/openfoam-examples/examples";

inline std::string examplePath(const std::string& relative)
{
    const std::string path = std::string(kExamples) + "/" + relative;
    return std::filesystem::exists(path) ? path : std::string();
}

// `count` tilted triangles in the slab [0, 1]^2 x [0, 0.2], of side sizeBase + sizeSpan u for a
// random u in [0, 1), each with the spacing spacingOf(i, unit) gives, unit drawing the next
// random number in [0, 1): a sizing field's samples of varied size and spacing.
struct TiltedTriangles {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    std::vector<double> spacings;
};

template <class SpacingOf>
TiltedTriangles tiltedTriangles(std::mt19937& random, int count, double sizeBase, double sizeSpan,
                                SpacingOf spacingOf)
{
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    const auto unit = [&] {
        return distribution(random);
    };
    TiltedTriangles t;
    for (int i = 0; i < count; ++i) {
        const Point base{unit(), unit(), unit() * 0.2};
        const double size = sizeBase + sizeSpan * unit();
        const std::int32_t k = std::int32_t(t.points.size());
        t.points.push_back(base);
        t.points.push_back({base.x + size, base.y + 0.3 * size, base.z + 0.1 * size});
        t.points.push_back({base.x - 0.2 * size, base.y + size, base.z - 0.4 * size});
        t.triangles.push_back({{k, k + 1, k + 2}, 0, -1});
        t.spacings.push_back(spacingOf(i, unit));
    }
    return t;
}

// Two cells on the triangle (0,0,0), (1,0,0), (0,1,0), their apexes at (dx, 0, +-h), all
// scaled by s and each made positive; `facets` holds their six outer faces, on patch 0.
struct TwoCells {
    std::vector<Point> points;
    std::vector<Cell> cells;
    std::map<FaceKey, std::int32_t> facets;
};

inline TwoCells twoCellsOnTriangle(double dx, double h, double s)
{
    TwoCells t;
    for (const Point p : {Point{0, 0, 0}, Point{1, 0, 0}, Point{0, 1, 0}, Point{dx, 0, h},
                          Point{dx, 0, -h}})
        t.points.push_back({p.x * s, p.y * s, p.z * s});
    for (const std::int32_t apex : {3, 4}) {
        Cell cell{0, 1, 2, apex}, out{};
        if (!positiveCell(cell, t.points, out))
            throw std::runtime_error("A flat cell in the two-cell fixture.");
        t.cells.push_back(out);
        for (int k = 0; k < 4; ++k)
            if (sortedKey(tetFace(out, k)) != FaceKey{0, 1, 2})
                t.facets[sortedKey(tetFace(out, k))] = 0;
    }
    return t;
}

}  // namespace vrix::meshing::test
