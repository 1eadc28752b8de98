#pragma once

// What one conforming refinement that split edges leaves for the next one with the same spacing
// memo, so that the next one reads again only what the splits changed: the edges with their
// gradient bounds, the measured points and cell volumes, and the faces with the largest volume
// ratios.

#include "meshing/native/gradation.h"
#include "meshing/native/records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

// The measured points and the cell volumes there as the splits left them, the faces the last scan
// read whose volume ratio may exceed `bound` (every other face's ratio was at most that), the
// cells the splits changed after the scan, and where the splits put the points they added.
struct RefinementCarry {
    struct Face {
        double ratio;
        std::int32_t lower, upper;  // cells
    };
    std::vector<Point> measured;
    LargeVector<double> volumes;
    std::vector<Face> faces;
    double bound = 0.0;
    std::vector<std::int32_t> changed;  // ascending, distinct
    std::size_t scanPoints = 0;
    std::vector<Point> added;  // points scanPoints onwards
};

// The faces with the largest ratios a full scan reads, at most `capacity`, and the least of them
// once full (0 before): no face left out has a larger ratio.
class SteepestFaces {
public:
    explicit SteepestFaces(std::size_t capacity) : capacity(capacity) {}

    // A ratio that is not a number fails the set: nothing can be carried from that scan.
    void offer(double ratio, std::int32_t lower, std::int32_t upper)
    {
        if (faces.size() == capacity && ratio <= faces.front().ratio)
            return;
        admit(ratio, lower, upper);
    }
    bool failed() const { return unordered; }
    double bound() const { return faces.size() == capacity ? faces.front().ratio : 0.0; }
    std::vector<RefinementCarry::Face>& all() { return faces; }
    void clear()
    {
        faces.clear();
        unordered = false;
    }

private:
    void admit(double ratio, std::int32_t lower, std::int32_t upper);

    std::size_t capacity;
    std::vector<RefinementCarry::Face> faces;  // a heap with the least ratio in front
    bool unordered = false;
};

// Whether the carry still describes `points` and `cellCount` cells: each vertex where the last
// scan looked it up (its spacing kept in `memo`) or where the splits put it.
bool carryHolds(const RefinementCarry& carry, const std::vector<Point>& points,
                std::size_t cellCount, const VertexSpacingMemo& memo);

// `edges` (ascending) less `removed` and with `added` (unbounded), ascending; the lists of changes
// are sorted in place.
LargeVector<VertexSpacingMemo::BoundedEdge> edgesAfterSplits(
    const LargeVector<VertexSpacingMemo::BoundedEdge>& edges, std::vector<Edge>& removed,
    std::vector<Edge>& added);

}  // namespace vrix::meshing
