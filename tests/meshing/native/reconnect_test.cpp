// Quality reconnection on the six-tetrahedron cube, on a star with one nearly flat cell and on
// two cells across one skewed face.

#include "fixtures.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/optimize.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/reconnect.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vrix::meshing {
namespace {

std::map<FaceKey, int> faceUses(const std::vector<Cell>& cells)
{
    std::map<FaceKey, int> uses;
    for (const Cell& c : cells)
        for (int k = 0; k < 4; ++k)
            ++uses[sortedKey(tetFace(c, k))];
    return uses;
}

TEST(QualityReconnection, CleanMeshIsLeftAlone)
{
    const Surface cube = test::cubeSurface(1);
    std::vector<Point> points = cube.points;
    std::vector<Cell> cells = test::cubeTetrahedra(points);
    const auto before = cells;
    std::vector<std::string> lines;
    EXPECT_EQ(reconnectQuality(cells, points, {}, 1000,
                               [&](const std::string& line) { lines.push_back(line); }, {}),
              0u);
    EXPECT_EQ(cells, before);
    EXPECT_EQ(points.size(), 8u);
    // Nothing changed: the pairing made at the start is handed back, stale contents replaced.
    LargeVector<std::int32_t> unchanged(3, 7);
    reconnectQuality(cells, points, {}, 1000, {}, {}, {}, nullptr, &unchanged);
    EXPECT_TRUE(unchanged == matchFaceSlots(before, "unused"));
    ASSERT_EQ(lines.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lines[std::size_t(k)], "Quality reconnection pass " + std::to_string(k) +
                                             ": 0 repaired cavities (0 star insertions), 0 "
                                             "search states.");

    // Three cells on one face.
    std::vector<Cell> broken = before;
    broken.push_back(before[0]);
    try {
        reconnectQuality(broken, points, {}, 1000, {}, {});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Non-manifold quality-reconnection face.");
    }
}

TEST(QualityReconnection, FlatCellIsRepairedWithTheVolumeAndBoundaryKept)
{
    // The cube's surface joined to an interior vertex just under the top face: the two top
    // cells are nearly flat.
    const Surface cube = test::cubeSurface(1);
    std::vector<Point> points = cube.points;
    points.push_back({0.5, 0.5, 1 - 1e-4});
    std::vector<Cell> cells;
    for (const Triangle& t : cube.triangles) {
        Cell c{t.v[0], t.v[1], t.v[2], 8}, out;
        ASSERT_TRUE(positiveCell(c, points, out));
        cells.push_back(out);
    }
    double worst = 0;
    for (const Cell& c : cells)
        worst = std::max(worst, tetQuality(c, points));
    ASSERT_GT(worst, 1000);
    const auto boundaryBefore = [&] {
        std::set<FaceKey> keys;
        for (const auto& [key, count] : faceUses(cells))
            if (count == 1)
                keys.insert(key);
        return keys;
    }();

    const std::vector<Cell> startCells = cells;
    const std::vector<Point> startPoints = points;
    const PointMap doubled = [](const Point& p) { return geometry::scale(p, 2.0); };
    int polls = 0;
    std::vector<std::string> lines;
    const auto repaired = reconnectQuality(
        cells, points, [&] { ++polls; }, 1000,
        [&](const std::string& line) { lines.push_back(line); }, doubled);
    EXPECT_GT(repaired, 0u);
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_GT(polls, 0);
    double volume = 0;
    for (const Cell& c : cells) {
        ASSERT_GE(c[0], 0);
        EXPECT_GT(orient3d(c, points), 0.0);
        EXPECT_LE(tetQuality(c, points), 1000);
        volume += orient3d(c, points);
    }
    EXPECT_NEAR(volume, 1.0, 1e-12);
    std::set<FaceKey> boundaryAfter;
    for (const auto& [key, count] : faceUses(cells)) {
        EXPECT_LE(count, 2);
        if (count == 1)
            boundaryAfter.insert(key);
    }
    EXPECT_EQ(boundaryAfter, boundaryBefore);

    // Handed the face pairing, it repairs alike, and hands back none: the cells changed.
    std::vector<Cell> again = startCells;
    std::vector<Point> againPoints = startPoints;
    std::vector<std::string> againLines;
    LargeVector<std::int32_t> unchanged(3, 7);
    EXPECT_EQ(reconnectQuality(
                  again, againPoints, {}, 1000,
                  [&](const std::string& line) { againLines.push_back(line); }, doubled,
                  matchFaceSlots(startCells, "unused"), nullptr, &unchanged),
              repaired);
    EXPECT_TRUE(unchanged.empty());
    EXPECT_EQ(again, cells);
    EXPECT_EQ(againLines, lines);
    ASSERT_EQ(againPoints.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_TRUE(againPoints[i].x == points[i].x && againPoints[i].y == points[i].y &&
                    againPoints[i].z == points[i].z);
}

TEST(QualityReconnection, SkewedSharedFaceIsFoundFromEitherCell)
{
    // Two cells on the triangle (0,0,0), (1,0,0), (0,1,0) with their apexes at (dx, 0, +-0.5):
    // far to the side, the line between their centres passes far from the face's centre. Their
    // aspect ratio stays far below 1000, so only the shared face's skewness makes them offend.
    struct Case {
        double dx;
        bool reversed;  // the cells in the other order
        bool paired;    // the face pairing handed in
        std::uint64_t repaired;
    };
    // The second cell's vertices swapped in pairs (which keeps its orientation), so that the
    // shared face, judged when that cell is met, stands at each of its four places.
    constexpr int kSwaps[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    for (const Case& t :
         {Case{0.3, false, false, 0}, Case{0.3, true, true, 0}, Case{30, false, false, 1},
          Case{30, true, false, 1}, Case{30, false, true, 1}, Case{30, true, true, 1}}) {
        for (const auto& swap : kSwaps) {
            SCOPED_TRACE(testing::Message()
                         << t.dx << " " << t.reversed << " " << t.paired << " " << swap[0]);
            std::vector<Point> points{
                {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {t.dx, 0, 0.5}, {t.dx, 0, -0.5}};
            std::vector<Cell> cells;
            for (const std::int32_t apex : {3, 4}) {
                Cell cell{0, 1, 2, apex}, out;
                ASSERT_TRUE(positiveCell(cell, points, out));
                ASSERT_LT(tetQuality(out, points), 100);
                cells.push_back(out);
            }
            if (t.reversed)
                std::swap(cells[0], cells[1]);
            const Cell second = cells[1];
            for (int j = 0; j < 4; ++j)
                cells[1][std::size_t(j)] = second[std::size_t(swap[j])];
            LargeVector<std::int32_t> pairing;
            if (t.paired)
                pairing = matchFaceSlots(cells, "unused");
            EXPECT_EQ(reconnectQuality(cells, points, {}, 1000, {}, {}, std::move(pairing)),
                      t.repaired);
            double volume = 0;
            for (const Cell& c : cells)
                volume += orient3d(c, points);
            EXPECT_NEAR(volume, 1.0 / 6.0, 1e-12);
        }
    }
}

// With the cells the smoothing leaves in doubt handed in, the passes repair and log exactly as
// without them: when there are none, when none of them offends (the cells scaled by 1e-9, near
// the degeneracy guards) and, judging every cell in full, when one does (dx 30).
// The pairing is handed back only while no cell changed.
TEST(QualityReconnection, SuspectsLeaveTheRepairsAlike)
{
    for (const auto& [dx, s] : {std::pair{0.3, 1.0}, std::pair{0.3, 1e-9}, std::pair{30.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << dx << " " << s);
        auto [points, cells, facets] = test::twoCellsOnTriangle(dx, 0.5, s);
        LargeVector<std::int32_t> pairing;
        std::vector<std::int32_t> suspects;
        optimizeQuality(cells, points, facets, {}, 0, true, {}, {}, &pairing, nullptr, nullptr,
                        &suspects);
        EXPECT_EQ(suspects.size(), dx < 1 && s == 1 ? 0u : 2u);
        const PointMap doubled = [](const Point& p) { return geometry::scale(p, 2.0); };
        std::vector<Cell> plainCells = cells, fastCells = cells;
        std::vector<Point> plainPoints = points, fastPoints = points;
        std::vector<std::string> plainLines, fastLines;
        const auto plain = reconnectQuality(
            plainCells, plainPoints, {}, 1000,
            [&](const std::string& line) { plainLines.push_back(line); }, doubled);
        const LargeVector<std::int32_t> given = pairing;
        LargeVector<std::int32_t> unchanged{-1};
        EXPECT_EQ(reconnectQuality(
                      fastCells, fastPoints, {}, 1000,
                      [&](const std::string& line) { fastLines.push_back(line); }, doubled,
                      std::move(pairing), &suspects, &unchanged),
                  plain);
        EXPECT_EQ(plain > 0, dx > 10);
        // The pairing handed in comes back while the cells are as they were, and only then.
        EXPECT_EQ(unchanged, plain > 0 ? LargeVector<std::int32_t>() : given);
        EXPECT_EQ(fastCells, plainCells);
        EXPECT_EQ(fastLines, plainLines);
        EXPECT_EQ(fastPoints.size(), plainPoints.size());
    }
}

}  // namespace
}  // namespace vrix::meshing
