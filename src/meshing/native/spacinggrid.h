#pragma once

// The points of interior refinement with the spacing each was inserted at, for the test that a
// new point keeps clear of them: no point i may lie nearer to it than 0.45 min(s_i, s).
//
// A point of spacing s (at most h) sits on level floor(log2(h / s)), in cells of 0.9 h 2^-level,
// so that its exclusion radius is at most half a cell: on every level, the two cells along each
// axis nearest a position hold every point that could be too close. The cells of all levels
// share one flat hash table, each heading a list of its points.

#include "meshing/native/records.h"

#include <cstdint>
#include <vector>

namespace vrix::meshing {

class PointSpacingGrid {
public:
    // Room for `count` points, each of spacing h until recorded.
    PointSpacingGrid(std::size_t count, double h);

    // Enters point `index` of `points` with spacing s in (0, h]; each point once.
    void record(std::int32_t index, const std::vector<Point>& points, double s);

    // The spacing recorded for point i (h where none was).
    double spacingOf(std::int32_t i) const { return spacing[std::size_t(i)]; }
    // Asks for point i's spacing ahead of a spacingOf(i).
    void prefetchSpacing(std::int32_t i) const
    {
        if (std::size_t(i) < spacing.size())
            __builtin_prefetch(&spacing[std::size_t(i)]);
    }

    // The spacings recorded for the first `count` points, 0 for a point never recorded; the
    // grid is done with afterwards.
    std::vector<double> takeSpacings(std::size_t count);

    // Whether no entered point lies nearer to q than 0.45 min(its spacing, s), each where it
    // lay when entered.
    bool isClear(const Point& q, double s) const { return !(firstTooClose(q, s) >= 0.0); }
    // The squared distance to q of the first point found too close as isClear(q, s) finds it,
    // or -1 when none is. That point is too close for every spacing t <= s at which
    // blocks(t, distance) holds as well.
    double firstTooClose(const Point& q, double s) const;
    // Whether spacing t makes a circle of 0.45 t, squared as the clearance test rounds it,
    // reach past the squared distance d2.
    static bool blocks(double t, double d2)
    {
        const double r = 0.45 * t;
        return r * r > d2;
    }

private:
    struct alignas(32) Slot {  // never across two cache lines
        std::int64_t x = 0, y = 0, z = 0;
        std::int32_t level = -1;  // -1: empty
        std::int32_t head = -1;   // the cell's last entry in `entries`
    };
    // An entered point as the clearance test reads it, in one record rather than three lists:
    // the test walks a cell's points in scattered order.
    struct Entry {
        Point at;
        double spacing = 0.0;
        std::int32_t next = -1;  // the cell's entry before this one
    };
    static constexpr int kLevels = 64;

    std::int32_t levelOf(double s) const;
    double cellSize(std::int32_t level) const;
    inline std::size_t find(std::size_t hash, std::int32_t level, std::int64_t x, std::int64_t y,
                            std::int64_t z) const;
    // find, for a cell about to be entered: marks its hash as occupied.
    std::size_t place(std::int32_t level, std::int64_t x, std::int64_t y, std::int64_t z);
    void grow();

    std::vector<double> spacing;
    std::vector<std::uint8_t> recorded;  // by point
    std::vector<Entry> entries;         // in the order entered
    std::vector<Slot> slots;  // a power of two, at most half full
    // A bit for every eighth of a slot, set where a cell's hash falls: most cells a test looks
    // at hold no point, and this small table says so without reaching into the large one.
    std::vector<std::uint64_t> occupied;
    std::size_t used = 0;
    double largest[kLevels] = {};  // the largest spacing on each level
    bool present[kLevels] = {};    // whether a point was entered on the level
    std::int32_t levels[kLevels] = {};  // the levels present, in the order they came
    std::int32_t levelCount = 0;
    double sizes[kLevels] = {};    // the cell size of each level
    double h;
};

}  // namespace vrix::meshing
