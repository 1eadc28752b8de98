#pragma once

#include "mesh/workflow/stlsurface.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vrix::mesh {

// Edge incidence of a triangle list through the triangles around each vertex (in triangle
// order). Two triangles are neighbours when they share an edge that no third triangle uses;
// each triangle's neighbours are listed in ascending order of the shared edge's (lower, higher)
// vertex pair, as a walk over an ordered edge table would append them.
class SurfaceTopology {
public:
    // Throws std::runtime_error for more than 2^32 - 1 triangles.
    SurfaceTopology(const std::vector<TriangleIndices>& triangles, std::size_t pointCount);

    const std::array<std::uint32_t, 3>& neighbours(std::uint64_t t) const { return neighbours_[t]; }
    std::uint32_t neighbourCount(std::uint64_t t) const { return neighbourCount_[t]; }

    // Triangles using the edge (a, b), in triangle order, written to `out`; returns their number.
    std::uint32_t edgeTriangles(std::uint64_t a, std::uint64_t b,
                                std::vector<std::uint64_t>& out) const;

    // Number of triangles using the edge (a, b) for which keep(triangle) holds.
    template <class Keep>
    std::uint32_t countEdgeUses(std::uint64_t a, std::uint64_t b, Keep keep) const
    {
        const std::uint64_t from = scanned(a, b);
        const std::uint64_t other = from == a ? b : a;
        std::uint32_t count = 0;
        for (std::uint64_t i = start_[from]; i < start_[from + 1]; ++i) {
            const std::uint64_t t = around_[i];
            const TriangleIndices& tri = triangles_[t];
            if ((tri[0] == other || tri[1] == other || tri[2] == other) && keep(t))
                ++count;
        }
        return count;
    }

    // Calls visit(lower, higher, triangles, count) once per distinct edge, edges in the order
    // of the first triangle that uses them; the triangles are in triangle order. Triangles have
    // three distinct corners (the readers refuse zero areas), so no triangle repeats an edge.
    template <class Visit> void forEachEdge(Visit visit) const
    {
        std::vector<std::uint64_t> users;
        for (std::uint64_t t = 0; t < triangles_.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                std::uint64_t a = triangles_[t][k];
                std::uint64_t b = triangles_[t][(k + 1) % 3];
                if (a > b)
                    std::swap(a, b);
                const std::uint32_t count = edgeTriangles(a, b, users);
                if (users.front() == t)
                    visit(a, b, users.data(), count);
            }
    }

private:
    // The end point of the edge with fewer triangles around it: a fan centre of a finely
    // divided disc can carry hundreds of thousands.
    std::uint64_t scanned(std::uint64_t a, std::uint64_t b) const
    {
        return start_[a + 1] - start_[a] <= start_[b + 1] - start_[b] ? a : b;
    }

    const std::vector<TriangleIndices>& triangles_;
    std::vector<std::uint64_t> start_;
    std::vector<std::uint32_t> around_;  // triangle numbers, 32 bits to halve the lists
    std::vector<std::array<std::uint32_t, 3>> neighbours_;
    std::vector<std::uint8_t> neighbourCount_;
};

}  // namespace vrix::mesh
