#pragma once

// Merging of coincident points into one vertex list through a hashed grid: a point becomes the
// first earlier vertex within one cell size of it, searched over the 27 cells around its own.

#include "geometry/kernel/largepages.h"
#include "geometry/kernel/solid.h"

#include <cstdint>
#include <vector>

namespace vrix::geometry {

// Vertices: the list type the welded vertices are appended to.
template <typename Vertices> class BasicWeldGrid {
public:
    // Appends to the given list, which must outlive the grid; cells of 1e-9 unless told.
    // expectedPoints sizes the tables up front.
    explicit BasicWeldGrid(Vertices& vertices, double cellSize = 1e-9,
                           std::size_t expectedPoints = 0);
    BasicWeldGrid(const BasicWeldGrid&) = delete;
    BasicWeldGrid& operator=(const BasicWeldGrid&) = delete;

    // Index of the vertex that stands for the point, appending it when none lies within the
    // cell size.
    std::uint64_t weld(const Point3& p);
    // Starts loading the table entries that the weld of p reads first, and changes nothing
    // else: a caller welding many points in a row names a point some way ahead, so that the
    // cache misses of the large tables overlap instead of coming one after another.
    void prefetch(const Point3& p) const;

private:
    struct Key {
        std::int64_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct Cell {
        Key key;
        std::uint32_t head, tail;  // first and last vertex of the cell, in insertion order
    };

    Cell* findCell(const Key& key, std::uint64_t hash);
    Cell& insertCell(const Key& key);
    bool cellMayBeOccupied(std::uint64_t hash) const;
    std::size_t blockBit(const Key& block) const;
    bool blockMayBeOccupied(const Key& block) const;
    void markBlock(const Key& block);
    std::uint64_t findExact(const Point3& p) const;
    void insertExact(std::uint64_t index);
    void reserve(std::size_t points);

    Vertices& vertices_;
    double cellSize_;
    double nearSquared_;
    double farSquared_;
    LargeList<Cell> cells_;
    std::size_t cellCount_ = 0;
    // Blocks of 16 x 16 x 16 cells that may hold a vertex, as hashed bits: a set bit may be shared
    // with an empty block (which only costs a search), a clear one is certain.
    LargeList<std::uint64_t> blocks_;
    // The same for single cells, so that the search around a point in an occupied block probes
    // the table (far larger, and so mostly out of cache) only for cells that may hold a vertex.
    LargeList<std::uint64_t> cellBits_;
    LargeList<std::uint32_t> exact_;  // vertex index + 1 of the points that created vertices
    std::size_t exactCount_ = 0;
    LargeList<std::uint32_t> next_;  // the next vertex of the same cell, in insertion order
};

using WeldGrid = BasicWeldGrid<std::vector<Point3>>;

// The weld of the topology rebuild: a grid that owns its points (the welded vertices, later also
// the fan centres of the triangulation).
class VertexWeldGrid {
public:
    explicit VertexWeldGrid(double cellSize, std::size_t expectedPoints = 0);
    VertexWeldGrid(const VertexWeldGrid&) = delete;
    VertexWeldGrid& operator=(const VertexWeldGrid&) = delete;

    std::uint64_t findOrAdd(const Point3& p) { return grid_.weld(p); }

    double cellSize;
    LargeList<Point3> points;

private:
    BasicWeldGrid<LargeList<Point3>> grid_;
};

}  // namespace vrix::geometry
