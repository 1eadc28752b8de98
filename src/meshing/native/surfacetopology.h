#pragma once

// Adjacency on the working surface shared by the surface passes: edge keys, the triangles around
// each vertex, vertex neighbours, the triangle shape measure, and the smooth regions that give
// every triangle without a CAD face a region of its own.

#include "meshing/native/records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vrix::meshing {

// (smaller vertex index, larger vertex index).
using EdgeKey = std::pair<std::int32_t, std::int32_t>;

inline EdgeKey edgeKey(std::int32_t a, std::int32_t b)
{
    return a < b ? EdgeKey{a, b} : EdgeKey{b, a};
}

// The keys of (first, second), (second, third) and (third, first).
inline std::array<EdgeKey, 3> triangleEdgeKeys(const Triangle& t)
{
    return {edgeKey(t.v[0], t.v[1]), edgeKey(t.v[1], t.v[2]), edgeKey(t.v[2], t.v[0])};
}

// Per point, the indices of the triangles that use it.
using VertexIncidence = std::vector<std::set<std::int32_t>>;

VertexIncidence vertexIncidence(const std::vector<Triangle>& triangles, std::size_t pointCount);

// Every vertex other than v of the triangles around v.
std::set<std::int32_t> vertexNeighbours(const VertexIncidence& incidence,
                                        const std::vector<Triangle>& triangles, std::int32_t v);

// Whether a face has an entry in the plane table, by a flat lookup over the range of its keys.
class PlanarFaces {
public:
    explicit PlanarFaces(const std::map<int, Plane>* planes)
    {
        if (!planes || planes->empty())
            return;
        first = planes->begin()->first;
        flags.assign(std::size_t(std::int64_t(planes->rbegin()->first) - first + 1), 0);
        for (const auto& [face, plane] : *planes) {
            (void)plane;
            flags[std::size_t(std::int64_t(face) - first)] = 1;
        }
    }

    bool contains(int face) const
    {
        const std::int64_t i = std::int64_t(face) - first;
        return i >= 0 && i < std::int64_t(flags.size()) && flags[std::size_t(i)];
    }

private:
    std::int64_t first = 0;
    std::vector<char> flags;
};

// Twice the area over the sum of the squared edge lengths: 0.288675 for an equilateral
// triangle, 0 for a degenerate one.
double shapeMeasure(const Point& p0, const Point& p1, const Point& p2);
// The same given the magnitude of (p1 - p0) x (p2 - p0), the measure's own numerator, by a caller
// that has formed that normal already.
inline double shapeMeasure(const Point& p0, const Point& p1, const Point& p2, double twiceArea)
{
    const Point a = geometry::subtract(p1, p0);
    const Point b = geometry::subtract(p2, p1);
    const Point c = geometry::subtract(p0, p2);
    return twiceArea / (geometry::dot(a, a) + geometry::dot(b, b) + geometry::dot(c, c));
}

// Gives every connected group of triangles without a CAD face (same patch and face, bent by less
// than the feature angle across each shared edge) its own face index, counting down from -2; CAD
// regions use up an index too. Polls `cancel` once per region.
void labelSmoothRegions(std::vector<Triangle>& triangles, const std::vector<Point>& points,
                        double featureAngle, const std::function<void()>& cancel);

}  // namespace vrix::meshing
