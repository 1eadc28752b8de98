// Sliver removal by edge flips on small hand-built rings of cells around one edge.

#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/sliverflips.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace vrix::meshing {
namespace {

// Cells around the edge 0-1 from (0, 0, -1) to (0, 0, 1), one per consecutive pair of ring
// points (closed or open), each made positive.
struct Ring {
    std::vector<Point> points{{0, 0, -1}, {0, 0, 1}};
    std::vector<Cell> cells;

    Ring(const std::vector<Point>& ring, bool closed)
    {
        for (const Point& p : ring)
            points.push_back(p);
        const int n = int(ring.size());
        for (int i = 0; i < (closed ? n : n - 1); ++i) {
            Cell c{0, 1, 2 + i, 2 + (i + 1) % n}, out;
            EXPECT_TRUE(positiveCell(c, points, out));
            cells.push_back(out);
        }
    }
    double volume() const
    {
        double v = 0;
        for (const Cell& c : cells)
            v += orient3d(c, points);
        return v;
    }
    double smallest() const
    {
        double m = 1e100;
        for (const Cell& c : cells)
            m = std::min(m, sliverMeasure(points, c));
        return m;
    }
};

// Three ring points whose side 1-2 passes 0.02 from the axis: the cell on it is a sliver.
const std::vector<Point> kThinTriangle{{0, -1, 0}, {-1, 0.02, 0}, {1, 0.02, 0}};

std::vector<Point> regularRing(int n, double radius)
{
    std::vector<Point> ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        ring.push_back({radius * std::cos(a), radius * std::sin(a), 0});
    }
    return ring;
}

TEST(SliverFlips, MeasuresEdgesAndCavityBoundary)
{
    const std::vector<Point> regular{{1, 1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, 1}};
    EXPECT_NEAR(sliverMeasure(regular, {0, 1, 2, 3}), 1 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(sliverMeasure(regular, {0, 2, 1, 3}), 0.0);
    const auto edges = cellEdges({7, 3, 5, 1});
    EXPECT_EQ(edges[0], std::make_pair(3, 7));
    EXPECT_EQ(edges[5], std::make_pair(1, 5));

    const Ring ring(kThinTriangle, true);
    EXPECT_EQ(orientedBoundaryFaces(ring.cells).size(), 6u);
    EXPECT_EQ(orientedBoundaryFaces({ring.cells[0]}).size(), 4u);
    // The same cell twice uses each face twice the same way round: not a cavity.
    EXPECT_TRUE(orientedBoundaryFaces({ring.cells[0], ring.cells[0]}).empty());

    std::vector<Cell> out;
    EXPECT_GT(ringTriangleCells(2, 3, 4, {0, 1}, ring.points, out), 0.0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_GT(orient3d(out[0], ring.points), 0.0);
    EXPECT_GT(orient3d(out[1], ring.points), 0.0);
    // Both ends on one side of the triangle.
    out.clear();
    EXPECT_EQ(ringTriangleCells(0, 2, 3, {1, 4}, ring.points, out), -1.0);
}

TEST(SliverFlips, ThreeCellsWithASliverBecomeTwo)
{
    Ring ring(kThinTriangle, true);
    const double volume = ring.volume();
    const double before = ring.smallest();
    ASSERT_LT(before, 0.02);
    int polls = 0;
    EXPECT_EQ(removeSlivers(
                  ring.cells, ring.points, [&] { ++polls; }, 0.02),
              1u);
    EXPECT_GT(polls, 0);
    ASSERT_EQ(ring.cells.size(), 2u);
    EXPECT_NEAR(ring.volume(), volume, 1e-12);
    EXPECT_GT(ring.smallest(), 0.02);
    // The two new cells stand on the ring triangle, one per end of the removed edge.
    for (const Cell& c : ring.cells)
        EXPECT_EQ(std::count_if(c.begin(), c.end(), [](std::int32_t v) { return v >= 2; }), 3);
}

TEST(SliverFlips, LeavesWhatItMayNotOrNeedNotChange)
{
    std::vector<Cell> none;
    EXPECT_EQ(removeSlivers(none, {}, {}, 0.02), 0u);
    EXPECT_TRUE(none.empty());

    // Every cell above the threshold: nothing changes, order kept.
    Ring fine(regularRing(4, 1), true);
    const auto cells = fine.cells;
    EXPECT_EQ(removeSlivers(fine.cells, fine.points, {}, 0.02), 0u);
    EXPECT_EQ(fine.cells, cells);

    // The sliver's ring is open (the edge lies on the mesh boundary).
    Ring open(kThinTriangle, false);
    std::swap(open.cells[0], open.cells[1]);
    const auto openCells = open.cells;
    EXPECT_EQ(removeSlivers(open.cells, open.points, {}, 0.02), 0u);
    EXPECT_EQ(open.cells, openCells);

    // Sixteen cells around an edge are a candidate (each is looked at, with a cancel poll);
    // seventeen never are. Every cell is a sliver here and the ring is regular, so no
    // triangulation with fewer slivers exists and nothing changes either way.
    Ring sixteen(regularRing(16, 1), true);
    int polls = 0;
    EXPECT_EQ(removeSlivers(
                  sixteen.cells, sixteen.points, [&] { ++polls; }, 0.5),
              0u);
    EXPECT_EQ(polls, 1 + 16);
    Ring seventeen(regularRing(17, 1), true);
    const auto many = seventeen.cells;
    polls = 0;
    EXPECT_EQ(removeSlivers(
                  seventeen.cells, seventeen.points, [&] { ++polls; }, 0.5),
              0u);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(seventeen.cells, many);
}

TEST(SliverFlips, ReplacementThatWorsensTheWorstCellIsRefused)
{
    // Every cell counts as a sliver, so the count never improves and only the worst measure can
    // decide. A square ring around a short edge: both diagonal splits are worse than the ring.
    Ring tall({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, true);
    for (Point& p : tall.points)
        p.z *= 0.5;
    const auto cells = tall.cells;
    EXPECT_EQ(removeSlivers(tall.cells, tall.points, {}, 10.0), 0u);
    EXPECT_EQ(tall.cells, cells);
}

TEST(SliverFlips, QuickTestNeverVouchesForACellAtOrBelowTheThreshold)
{
    const Cell cell{0, 1, 2, 3};
    std::mt19937_64 random(20261215);
    auto unit = [&] {
        return double(random() >> 11) * 0x1.0p-53;
    };
    int decided = 0, clear = 0, near = 0;
    std::vector<Point> previous{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const double threshold : {0.002, 0.02})
        for (int i = 0; i < 40000; ++i) {
            // A base triangle and an apex whose height puts the measure near the threshold
            // (within a few units in the last place for a quarter of the cells) or anywhere up
            // to fifty times it, at several scales and off the origin.
            const double scale = std::pow(10.0, -4.0 + 3.0 * unit());
            const Point offset{0.2 * unit() - 0.1, 0.2 * unit() - 0.1, 0.2 * unit() - 0.1};
            std::vector<Point> points{{0, 0, 0},
                                      {1, 0, 0},
                                      {0.3 + 0.4 * unit(), 0.6 + 0.4 * unit(), 0},
                                      {0.2 + 0.6 * unit(), 0.2 + 0.6 * unit(), 1}};
            const double target =
                threshold * (i % 4 == 0 ? 1.0 + 1e-13 * (unit() * 2.0 - 1.0) : 50.0 * unit());
            // The measure grows with the apex height as the height does while the longest edge
            // stays put: a few corrections bring it to the target.
            for (int step = 0; step < 4; ++step)
                points[3].z *= target / sliverMeasure(points, cell);
            for (Point& p : points)
                p = {offset.x + scale * p.x, offset.y + scale * p.y, offset.z + scale * p.z};
            const double measure = sliverMeasure(points, cell);
            const bool above = sliverMeasureSurelyAbove(points, cell, threshold);
            // Two at a time, beside the cell before and beside itself turned inside out, it
            // gives each the verdict it gives alone.
            std::vector<Point> both = previous;
            both.insert(both.end(), points.begin(), points.end());
            const Cell last{0, 1, 2, 3}, now{4, 5, 6, 7}, inverted{4, 6, 5, 7};
            ASSERT_EQ(sliverMeasuresSurelyAbove(both, last, now, threshold),
                      (std::array<bool, 2>{sliverMeasureSurelyAbove(both, last, threshold), above}))
                << i;
            ASSERT_EQ(sliverMeasuresSurelyAbove(both, now, inverted, threshold),
                      (std::array<bool, 2>{above, false}))
                << i;
            previous = points;
            if (above) {
                ++decided;
                ASSERT_GT(measure, threshold) << i;
            }
            clear += measure > threshold * 1.001;
            near += std::fabs(measure / threshold - 1.0) < 1e-10;
        }
    // It decides nearly every cell clearly above the threshold.
    EXPECT_GT(decided, clear * 99 / 100);
    EXPECT_GT(clear, 40000);
    EXPECT_GT(near, 15000);
}

// Cells out of the quick test's range, flat or with a coordinate that is not finite get the same
// verdict two at a time as alone, in either lane and beside each of the others.
TEST(SliverFlips, PairedQuickTestAgreesOnCellsOutOfRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<Point>> shapes = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},              // clear
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 0.5, 0}},          // flat
        {{0, 0, 0}, {1e-40, 0, 0}, {0, 1e-40, 0}, {0, 0, 1e-40}},  // too small
        {{0, 0, 0}, {1e40, 0, 0}, {0, 1e40, 0}, {0, 0, 1e40}},     // too large
        {{0, 0, 0}, {inf, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{inf, 0, 0}, {inf, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}, {0, nan, 0}, {0, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},             // inverted
    };
    std::vector<Point> points;
    for (const auto& shape : shapes)
        points.insert(points.end(), shape.begin(), shape.end());
    auto cellOf = [](std::size_t i) {
        const std::int32_t b = std::int32_t(4 * i);
        return Cell{b, b + 1, b + 2, b + 3};
    };
    for (std::size_t i = 0; i < shapes.size(); ++i)
        for (std::size_t j = 0; j < shapes.size(); ++j) {
            const std::array<bool, 2> alone{sliverMeasureSurelyAbove(points, cellOf(i), 0.02),
                                            sliverMeasureSurelyAbove(points, cellOf(j), 0.02)};
            EXPECT_EQ(sliverMeasuresSurelyAbove(points, cellOf(i), cellOf(j), 0.02), alone)
                << i << " " << j;
        }
    EXPECT_TRUE(sliverMeasureSurelyAbove(points, cellOf(0), 0.02));
}

}  // namespace
}  // namespace vrix::meshing
