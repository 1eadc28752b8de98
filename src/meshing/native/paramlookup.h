#pragma once

// Lookups of the parameter-plane remesher: points near a candidate, the boundary edges a ray from
// a point may cross, and the short boundary edges whose spacing boxes may hold a point. Each
// files its items by cells or slabs so that a query reads the few that can matter and decides
// exactly as a test of every item would. Also a table of values per triangle.

#include "meshing/native/facemap.h"
#include "meshing/native/paramremesh.h"
#include "meshing/native/planar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vrix::meshing {

// The points of the plane bucketed in square cells of half the global spacing. A candidate's
// clearance radius (0.48 times a spacing never above the global one) is below one cell, so every
// point nearer than it lies in the 3 x 3 cells around the candidate's.
class ClearanceGrid {
public:
    // Without a usable spacing every point shares one cell.
    explicit ClearanceGrid(double spacing);

    void add(std::int32_t index, const std::vector<UV>& points);

    // Whether no point lies nearer to x than rho (rho below the cell size).
    bool clear(const UV& x, double rho, const std::vector<UV>& points) const;

private:
    std::int64_t cellOf(double c) const { return std::int64_t(std::floor(c / size)); }
    static std::uint64_t key(std::int64_t i, std::int64_t j)
    {
        return (std::uint64_t(i) << 32) ^ (std::uint64_t(j) & 0xffffffffULL);
    }

    double size;
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> cells;
};

// The constrained edges filed by horizontal slabs of the plane. A ray from q towards +u crosses
// only edges whose v-range holds q.v, and each such edge is filed under q's slab, so the parity
// of the crossings comes out as over all edges.
class RayCrossings {
public:
    void build(const std::vector<PlanarEdge>& edges, const std::vector<UV>& points);

    // Odd crossings of a ray towards +u with the edges.
    bool inside(const UV& q) const;

private:
    struct Segment {
        UV p, r;
    };

    // Monotone in v, so an edge spans the slabs between those of its ends.
    std::size_t slabOf(double v) const
    {
        const double f = std::floor((v - low) * slabs);
        const double last = double(start.size() - 2);
        return f >= 0.0 ? std::size_t(std::min(f, last)) : 0;
    }

    double low = 0.0, high = 0.0;
    double slabs = 0.0;  // per unit of v
    std::vector<std::size_t> start;
    std::vector<Segment> filed;
};

// The spacing segments filed by the square cells their boxes meet. A segment lowers the spacing
// only at points inside its box, and every such point lies in a cell the box meets, so the
// minimum over the segments of a point's cell is the minimum over all segments.
class SegmentGrid {
public:
    // The segments are borrowed and must outlive the grid unchanged.
    void build(const std::vector<SpacingSegment>& segments, double cellSize);

    // parameterSpacing(q, spacing, spacingFunction, segments).
    double spacingAt(const UV& q, double spacing,
                     const std::function<double(const UV&)>& spacingFunction) const;

private:
    // Monotone in the coordinate, clamped to the grid.
    std::size_t cellOf(double x, int axis) const
    {
        const double f = std::floor((x - origin[axis]) / size);
        const double last = double(cells[axis] - 1);
        return f >= 0.0 ? std::size_t(std::min(f, last)) : 0;
    }

    const std::vector<SpacingSegment>* segments = nullptr;
    double origin[2] = {0.0, 0.0};
    double size = 1.0;
    std::size_t cells[2] = {0, 0};
    std::vector<std::size_t> start;  // per cell, u fastest
    std::vector<std::int32_t> filed;
};

// A value per triangle (corners in order, every corner index non-negative), made once.
template <typename Value>
class TriangleTable {
public:
    // The triangle's value, made by make() when the triangle is new; good until the next call.
    template <typename Make>
    const Value& of(const PlanarTriangle& tri, Make&& make)
    {
        const auto [at, fresh] = values.try_emplace(tri);
        if (fresh)
            at->second = make();
        return at->second;
    }

private:
    FaceMap<Value> values;
};

}  // namespace vrix::meshing
