#pragma once

// Merging of coincident points into one vertex list through a hashed grid: a point becomes the
// first earlier vertex within one cell size of it, searched over the 27 cells around its own.

#include "geometry/kernel/solid.h"

#include <cstdint>
#include <vector>

namespace vrix::geometry {

class WeldGrid {
public:
    // Appends to the given list, which must outlive the grid; cells of 1e-9 unless told.
    explicit WeldGrid(std::vector<Point3>& vertices, double cellSize = 1e-9);
    WeldGrid(const WeldGrid&) = delete;
    WeldGrid& operator=(const WeldGrid&) = delete;

    // Index of the vertex that stands for the point, appending it when none lies within the
    // cell size.
    std::uint64_t weld(const Point3& p);

private:
    struct Cell {
        std::int64_t x, y, z;
        std::uint64_t head, tail;
        bool used;
    };
    struct Exact {
        Point3 p;
        std::uint64_t index;
        bool used;
    };

    Cell* findCell(std::int64_t x, std::int64_t y, std::int64_t z);
    Cell& insertCell(std::int64_t x, std::int64_t y, std::int64_t z);
    void growCells();
    void growExact();

    std::vector<Point3>& vertices_;
    double cellSize_;
    double nearSquared_;
    double farSquared_;
    std::vector<Cell> cells_;
    std::size_t cellCount_ = 0;
    std::vector<Exact> exact_;
    std::size_t exactCount_ = 0;
    std::vector<std::uint64_t> next_;  // the next vertex of the same cell, in insertion order
};

// The weld of the topology rebuild: a grid that owns its points (the welded vertices, later also
// the fan centres of the triangulation).
class VertexWeldGrid {
public:
    explicit VertexWeldGrid(double cellSize);
    VertexWeldGrid(const VertexWeldGrid&) = delete;
    VertexWeldGrid& operator=(const VertexWeldGrid&) = delete;

    std::uint64_t findOrAdd(const Point3& p) { return grid_.weld(p); }

    double cellSize;
    std::vector<Point3> points;

private:
    WeldGrid grid_;
};

}  // namespace vrix::geometry
