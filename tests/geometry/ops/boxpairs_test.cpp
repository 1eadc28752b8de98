/*
 * Compares the pairs that BoxPairs reports with those of a plain double loop over the same boxes,
 * on random boxes and on boxes whose gap sits right at the margin. The helper boxPairs takes the
 * search through its steps and maps the result back to input indices, so the two sets can be
 * compared directly. Two further tests hold beyondEdgeBand against the formula it must agree with,
 * and WeldGrid against its reach of 1e-9. The random engines have fixed seeds, so a failure
 * repeats on the next run.
 */
#include "geometry/ops/boxpairs.h"
#include "geometry/ops/weldgrid.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

using PairSet = std::set<std::pair<std::uint32_t, std::uint32_t>>;

// The pairs as a box search of a tree finds them: box j overlaps box i grown by the margin.
PairSet searchedPairs(const std::vector<Bounds>& boxes, double m)
{
    PairSet pairs;
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        for (std::uint32_t j = i + 1; j < boxes.size(); ++j) {
            const Bounds& n = boxes[j];
            const Bounds& b = boxes[i];
            // The comparisons are closed, so a gap of exactly m counts as an overlap. The margin
            // is added to box i alone, and the rounding of b.max.x + m decides the cases that lie
            // one double away from the limit.
            if (n.min.x <= b.max.x + m && n.max.x >= b.min.x - m && n.min.y <= b.max.y + m &&
                n.max.y >= b.min.y - m && n.min.z <= b.max.z + m && n.max.z >= b.min.z - m)
                pairs.insert({i, j});
        }
    }
    return pairs;
}

// The steps depend on each other: the curve codes need the extent of the whole list, the search is
// built from the codes, and setBoxes takes the boxes laid out in search.order(). The batches then
// hold positions in that order, which are mapped back to indices into boxes.
PairSet boxPairs(const std::vector<Bounds>& boxes, double m)
{
    Bounds extent;
    for (const Bounds& b : boxes) {
        expandBounds(extent, b.min);
        expandBounds(extent, b.max);
    }
    LargeList<std::uint32_t> codes;
    for (const Bounds& b : boxes)
        codes.push_back(BoxPairs::curveCode(b, extent));
    BoxPairs search(codes, m);
    LargeList<Bounds> laidOut;
    for (std::uint32_t i : search.order())
        laidOut.push_back(boxes[i]);
    search.setBoxes(laidOut);
    PairSet pairs;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> batch;
    while (search.next(batch)) {
        for (const auto& [p, q] : batch) {
            const std::uint32_t i = search.order()[p];
            const std::uint32_t j = search.order()[q];
            // Positions follow the curve order, yet the lower input index must come first in a
            // pair. It names the box that is grown by the margin, which matters where rounding
            // decides.
            EXPECT_LT(i, j);
            EXPECT_TRUE(pairs.insert({i, j}).second) << "pair reported twice";
        }
    }
    return pairs;
}

}  // namespace

TEST(BoxPairs, FindsExactlyThePairsABoxSearchFinds)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-0.5, 0.5);
    std::uniform_real_distribution<double> size(0, 0.04);
    const double m = 2e-11;
    for (int round = 0; round < 4; ++round) {
        std::vector<Bounds> boxes;
        for (int k = 0; k < 1500; ++k) {
            const Point3 lo{unit(random), unit(random), unit(random)};
            boxes.push_back(boxOf(lo, add(lo, {size(random), size(random), size(random)})));
        }
        // Boxes whose gap to the one before is the margin itself or the nearest values around it,
        // on either side, and in the largest coordinates of the range.
        for (int k = 0; k < 200; ++k) {
            const Bounds& before = boxes[random() % boxes.size()];
            // With k % 3 == 0 the gap stays at the rounded sum max.x + m, which still overlaps;
            // one double further up it no longer does, and one double down it does again.
            double lo = before.max.x + m;
            if (k % 3 == 1)
                lo = std::nextafter(lo, 1.0);
            if (k % 3 == 2)
                lo = std::nextafter(lo, -1.0);
            // Copying the box keeps y and z identical, so x alone decides whether the two overlap.
            Bounds touching = before;
            touching.min.x = lo;
            touching.max.x = lo + size(random);
            // A random place makes the new box sometimes the lower and sometimes the higher index
            // of its pair. The reference before is not read after this point, since insert may
            // move the elements.
            boxes.insert(boxes.begin() + static_cast<std::ptrdiff_t>(random() % boxes.size()),
                         touching);
        }
        // Two boxes of no size, m apart in z, and then an exact copy of the first box.
        boxes.push_back(boxOf({0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}));
        boxes.push_back(boxOf({0.5, 0.5, 0.5 + m}, {0.5, 0.5, 0.5 + m}));
        boxes.push_back(boxes.front());
        EXPECT_EQ(boxPairs(boxes, m), searchedPairs(boxes, m)) << "round " << round;
    }
}

TEST(BoxPairs, SmallAndFarOffLists)
{
    EXPECT_TRUE(boxPairs({}, 1e-3).empty());
    const std::vector<Bounds> one{boxOf({0, 0, 0}, {1, 1, 1})};
    EXPECT_TRUE(boxPairs(one, 1e-3).empty());
    std::vector<Bounds> far;
    for (int k = 0; k < 50; ++k)
        far.push_back(boxOf({1e6 + k * 0.5, 2e6, -3e6}, {1e6 + k * 0.5 + 0.5, 2e6 + 1, -3e6 + 1}));
    EXPECT_EQ(boxPairs(far, 1e-9), searchedPairs(far, 1e-9));
    // Steps of 0.5 are exact at 1e6, so box k ends where box k + 1 begins, while box k + 2 is 0.5
    // away. Fifty boxes in a row therefore make 49 pairs.
    EXPECT_EQ(searchedPairs(far, 1e-9).size(), 49u);
}

TEST(EdgeBand, BracketedTestAgreesWithTheLength)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Point3> edges{{0, 0, 0},           {1, 0, 0},   {1, 1, 1},
                              {3e-9, -1e-9, 2e-9}, {inf, 0, 0}, {nan, 1, 0}};
    for (int k = 0; k < 200; ++k)
        edges.push_back({unit(random), unit(random), unit(random)});
    for (const Point3& e : edges) {
        for (double tolerance : {2e-11, 0.0, 1e-3, -1e-3, inf}) {
            const double band = -tolerance * magnitude(e);
            // The comparison is strict: band itself is not beyond, the next double below it is,
            // and the next above is not. A NaN on either side of the comparison gives false, as
            // does the zero edge with an infinite tolerance, whose band is NaN.
            for (double side : {band, std::nextafter(band, -inf), std::nextafter(band, inf),
                                2 * band, band / 2, 0.0, -0.0, -1.0, 1.0, nan, -inf}) {
                EXPECT_EQ(beyondEdgeBand(side, e, tolerance), side < band)
                    << side << " " << e.x << " " << tolerance;
            }
        }
    }
}

TEST(WeldGrid, EveryPointWeldsWithinReachAndNoVertexIsWithinReachOfAnother)
{
    // Clusters of points within and just beyond the cell size, welded into tables that start
    // small and grow.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(-0.5, 0.5);
    std::uniform_real_distribution<double> jitter(-1.2e-9, 1.2e-9);
    std::vector<Point3> points;
    for (int k = 0; k < 3000; ++k) {
        const Point3 centre{unit(random), unit(random), unit(random)};
        for (int j = 0; j < 4; ++j)
            points.push_back(add(centre, {jitter(random), jitter(random), jitter(random)}));
    }
    std::vector<Point3> vertices;
    WeldGrid grid(vertices, 1e-9);
    for (const Point3& p : points) {
        const std::uint64_t v = grid.weld(p);
        // Stops the test on a bad index, because the next line reads vertices[v].
        ASSERT_LT(v, vertices.size());
        EXPECT_LE(magnitude(subtract(vertices[v], p)), 1e-9);
    }
    // Sorted along x, only near neighbours need comparing.
    std::vector<Point3> sorted = vertices;
    std::sort(sorted.begin(), sorted.end(), [](Point3 a, Point3 b) { return a.x < b.x; });
    // A distance is never less than its x part, so the inner loop can stop once x differs by more
    // than 1e-9. The factor 1 - 1e-9 leaves room for rounding in the length.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = i + 1; j < sorted.size() && sorted[j].x - sorted[i].x <= 1e-9; ++j)
            EXPECT_GT(magnitude(subtract(sorted[j], sorted[i])), 1e-9 * (1 - 1e-9));
    // There are 3000 clusters of four points. More than 3000 vertices means that some clusters
    // split, and fewer than 12000 that some points were welded.
    EXPECT_GT(vertices.size(), 3000u);
    EXPECT_LT(vertices.size(), points.size());
}
