#pragma once

// A uniform grid over registered points that finds, among the points within a distance of a
// query point, the one registered first. It answers exactly what a linear search in
// registration order would answer, without looking at far points.

#include "geometry/kernel/point3.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vrix::geometry::detail {

class PointGrid {
public:
    // radius: the largest search radius the grid is made for (larger queries look at every
    // point).
    explicit PointGrid(double radius);

    // Smallest id among the registered points within radius (distance <= radius) of p, or -1.
    std::int64_t firstWithin(Point3 p, double radius) const;
    void insert(Point3 p, std::int64_t id);

private:
    struct Key {
        std::int64_t i, j, k;
        bool operator==(const Key& o) const { return i == o.i && j == o.j && k == o.k; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        Point3 p;
        std::int64_t id;
    };
    bool keyOf(Point3 p, Key& key) const;

    double radius_;
    double cell_;
    std::unordered_map<Key, std::vector<Entry>, KeyHash> cells_;
    std::vector<Entry> loose_;  // points too far out (or not finite) for a cell key
};

}  // namespace vrix::geometry::detail
