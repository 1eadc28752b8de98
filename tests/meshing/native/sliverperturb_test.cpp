// Sliver perturbation and the angle-based flips on small hand-built meshes.

#include "fixtures.h"

#include "meshing/native/dihedral.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/sliverperturb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vrix::meshing {
namespace {

double totalVolume(const std::vector<Cell>& cells, const std::vector<Point>& points)
{
    double v = 0;
    for (const Cell& c : cells)
        v += orient3d(c, points);
    return v;
}

double smallestSine(const std::vector<Cell>& cells, const std::vector<Point>& points)
{
    double s = 1;
    for (const Cell& c : cells)
        s = std::min(s, minDihedralSine(c, points));
    return s;
}

std::vector<Cell> positive(std::vector<Cell> cells, const std::vector<Point>& points)
{
    for (Cell& c : cells) {
        Cell out;
        EXPECT_TRUE(positiveCell(c, points, out));
        c = out;
    }
    return cells;
}

SliverStats run(std::vector<Cell>& cells, std::vector<Point>& points, int passes,
                std::vector<std::string>* lines = nullptr, double limit = 70,
                const ConstraintNormals& normals = {}, const BoundaryFaceCheck& onPatch = {},
                SliverMemory* memory = nullptr, const SizingFunction& sizing = {},
                bool grading = false)
{
    LogFunction log;
    if (lines)
        log = [lines](const std::string& line) {
            lines->push_back(line);
        };
    return perturbSlivers(cells, points, {}, log, {}, passes, 0, normals, onPatch, sizing, limit,
                          grading, memory);
}

TEST(SliverPerturbation, ZeroPassesOnlyMeasures)
{
    std::vector<Point> points{{1, 1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, 1}};
    std::vector<Cell> cells{{0, 1, 2, 3}};
    std::vector<std::string> lines;
    const SliverStats stats = run(cells, points, 0, &lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Sliver optimization: minimum dihedral/supplement 70.52877937 degrees; maximum "
              "non-orthogonality 0 degrees; 0 cells below 10 degrees; 0 faces above 70 degrees, 0 "
              "above the requested 70 degrees.");
    EXPECT_EQ(stats.vertexMoves + stats.angleFlips, 0u);
    EXPECT_NEAR(stats.minDihedralDegrees, 70.52877937, 1e-8);
    EXPECT_EQ(cells, (std::vector<Cell>{{0, 1, 2, 3}}));
    // A mesh without a shared face leaves a memory without cosines, which the next call takes
    // over all the same.
    SliverMemory memory;
    std::vector<std::string> again;
    run(cells, points, 0, nullptr, 70, {}, {}, &memory);
    EXPECT_TRUE(memory.cosines.empty());
    run(cells, points, 1, &again, 70, {}, {}, &memory);
    EXPECT_EQ(again, (std::vector<std::string>{"Sliver perturbation pass 0: 0 vertex moves, 0 "
                                               "angle-based flips; 0 faces above 70 degrees.",
                                               lines[0]}));

    for (double limit : {0.0, 90.0, std::nan(""), -5.0, std::numeric_limits<double>::infinity()}) {
        try {
            run(cells, points, 4, nullptr, limit);
            ADD_FAILURE() << "no error for " << limit;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid native optimizer face-angle limit.");
        }
    }
}

// Congruent cells all tie the smallest estimate of their sine: the statistics measure every
// tie, whether a few cells tie or more than the candidates kept during the sweep.
TEST(SliverPerturbation, StatisticsMeasureEveryTiedEstimate)
{
    for (const int n : {1, 3}) {
        std::vector<Point> points;
        for (int z = 0; z <= n; ++z)
            for (int y = 0; y <= n; ++y)
                for (int x = 0; x <= n; ++x)
                    points.push_back({double(x), double(y), double(z)});
        std::vector<Cell> cells;
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    for (const Cell& c :
                         test::cubeTetrahedra(points, {double(x), double(y), double(z)}))
                        cells.push_back(c);
        const double expected = std::asin(smallestSine(cells, points)) * 180.0 / std::acos(-1.0);
        const SliverStats stats = run(cells, points, 0);
        EXPECT_EQ(cells.size(), std::size_t(6 * n * n * n));
        EXPECT_NEAR(stats.minDihedralDegrees, expected, 1e-9) << n;
        EXPECT_NEAR(stats.minDihedralDegrees, 45.0, 1e-9) << n;
        EXPECT_EQ(stats.cellsBelow10Degrees, 0u) << n;
    }
}

// A face held by three cells is refused before anything changes, whether the third cell's apex
// numbers below the face's vertices or above them.
TEST(SliverPerturbation, FaceOfThreeCellsIsRefused)
{
    const std::vector<Point> points{{0, 0, 1},   {1, 0, 0},  {0, 1, 0},
                                    {-1, -1, 0}, {0, 0, -1}, {0.2, 0.2, 2}};
    for (const std::vector<Cell>& input :
         {std::vector<Cell>{{0, 1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 5}},
          std::vector<Cell>{{1, 2, 3, 4}, {1, 2, 3, 5}, {0, 1, 2, 3}}}) {
        std::vector<Point> p = points;
        std::vector<Cell> cells = positive(input, p);
        const std::vector<Cell> given = cells;
        try {
            run(cells, p, 2);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Non-manifold sliver-optimization face.");
        }
        EXPECT_EQ(cells, given);
    }
}

TEST(SliverPerturbation, TwoFlatCellsBecomeThreeByAFaceFlip)
{
    const double r = 1.0;
    std::vector<Point> points{{0, 0, 0.08},
                              {0, 0, -0.08},
                              {r, 0, 0},
                              {-0.5 * r, 0.8660254037844386 * r, 0},
                              {-0.5 * r, -0.8660254037844386 * r, 0}};
    std::vector<Cell> cells = positive({{0, 2, 3, 4}, {1, 2, 3, 4}}, points);
    const double volume = totalVolume(cells, points);
    const double before = smallestSine(cells, points);
    ASSERT_LT(before, kSine10Degrees);
    const SliverStats stats = run(cells, points, 2);
    EXPECT_EQ(stats.angleFlips, 1u);
    EXPECT_EQ(stats.vertexMoves, 0u);  // every vertex is on the boundary, without normals
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_NEAR(totalVolume(cells, points), volume, 1e-14);
    EXPECT_GT(smallestSine(cells, points), before);
    for (const Cell& c : cells)  // all three new cells hold the new edge
        EXPECT_TRUE(std::count(c.begin(), c.end(), 0) && std::count(c.begin(), c.end(), 1));
}

TEST(SliverPerturbation, EdgeOfThreeCellsIsRemoved)
{
    // The ring 2, 3, 4 around the edge 0-1, with the cell on side 3-4 a sliver; a face flip would
    // recreate an existing edge, so the edge removal does it: three cells become two.
    std::vector<Point> points{{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {-1, 0.02, 0}, {1, 0.02, 0}};
    std::vector<Cell> cells = positive({{0, 1, 2, 3}, {0, 1, 3, 4}, {0, 1, 4, 2}}, points);
    const double volume = totalVolume(cells, points);
    const SliverStats stats = run(cells, points, 2);
    EXPECT_EQ(stats.angleFlips, 1u);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_NEAR(totalVolume(cells, points), volume, 1e-14);
    EXPECT_EQ(stats.cellsBelow10Degrees, 0u);
}

// The cube's 2 x 2 surface grids joined to one interior vertex near the top face.
struct Star {
    Surface cube = test::cubeSurface(2);
    std::vector<Point> points = cube.points;
    std::vector<Cell> cells;
    explicit Star(Point centre)
    {
        points.push_back(centre);
        for (const Triangle& t : cube.triangles)
            cells.push_back({t.v[0], t.v[1], t.v[2], std::int32_t(points.size() - 1)});
        cells = positive(cells, points);
    }
};

TEST(SliverPerturbation, InteriorVertexMovesAndBoundaryStaysWithoutNormals)
{
    Star star({0.5, 0.5, 0.96});
    const auto before = star.points;
    const double sine = smallestSine(star.cells, star.points);
    std::vector<std::string> lines;
    const SliverStats stats = run(star.cells, star.points, 8, &lines);
    EXPECT_GT(stats.vertexMoves, 0u);
    for (std::size_t v = 0; v + 1 < before.size(); ++v)
        EXPECT_TRUE(star.points[v].x == before[v].x && star.points[v].y == before[v].y &&
                    star.points[v].z == before[v].z)
            << v;
    EXPECT_LT(star.points.back().z, 0.96);
    EXPECT_GT(smallestSine(star.cells, star.points), sine);
    EXPECT_NEAR(totalVolume(star.cells, star.points), 1.0, 1e-12);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Sliver perturbation pass 0: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" faces above 70 degrees."), std::string::npos) << lines[0];
    EXPECT_EQ(lines.back().rfind("Sliver optimization: minimum dihedral/supplement ", 0), 0u);

    // With normals and a predicate that accepts everything, a boundary vertex at the centre of a
    // face may slide within the face; it never leaves the plane of its single normal.
    Star sliding({0.5, 0.5, 0.5});
    const std::int32_t top = test::indexOf(sliding.points, {0.5, 0.5, 1});
    sliding.points[std::size_t(top)].x = 0.97;
    const auto normals = [&](std::int32_t v) {
        const Point& p = sliding.points[std::size_t(v)];
        std::vector<Point> n;
        for (int axis = 0; axis < 3; ++axis) {
            const double c = (&p.x)[axis];
            if (c == 0 || c == 1)
                n.push_back(axis == 0   ? Point{1, 0, 0}
                            : axis == 1 ? Point{0, 1, 0}
                                        : Point{0, 0, 1});
        }
        return n;
    };
    run(sliding.cells, sliding.points, 8, nullptr, 70, normals,
        [](const std::array<std::int32_t, 3>&) { return true; });
    EXPECT_LT(sliding.points[std::size_t(top)].x, 0.97);
    EXPECT_EQ(sliding.points[std::size_t(top)].z, 1.0);
}

TEST(SliverPerturbation, MemoryOfThePreviousCallChangesNoResult)
{
    // With grading the set-up holds each cell's volume until the sweep reaches it, while the
    // memory supplies sines and cosines.
    const SizingFunction graded = [](const Point& p) {
        return 0.5 + 0.25 * p.x;
    };
    for (const bool grading : {false, true}) {
        SCOPED_TRACE(grading ? "grading" : "no grading");
        const SizingFunction sizing = grading ? graded : SizingFunction{};
        // A low face-angle limit leaves many cells to work on in every call.
        const double limit = 35;
        test::JitteredBlock block(4);
        ASSERT_NEAR(totalVolume(block.cells, block.points), 64, 1e-12);  // no cell turned over
        SliverMemory memory;
        // The first call works without grading either way, as the mesher's does.
        const SliverStats first =
            run(block.cells, block.points, 2, nullptr, limit, {}, {}, &memory);
        EXPECT_GT(first.vertexMoves, 0u);
        EXPECT_GT(first.angleFlips, 0u);
        // The memory keeps the list as the call left it, dead cells included.
        auto live = [](const LargeVector<Cell>& list) {
            std::vector<Cell> kept;
            for (const Cell& c : list)
                if (c[0] >= 0)
                    kept.push_back(c);
            return kept;
        };
        ASSERT_EQ(live(memory.cells), block.cells);

        // What the passes between two calls do: remove a cell (a corner cell, so the mesh stays
        // one), replace a cell in place and append more, and move a point of a kept cell so far
        // that one of its cells becomes the worst, which the statistics show.
        const auto corner = std::find_if(block.cells.begin(), block.cells.end(), [](const Cell& c) {
            return std::count(c.begin(), c.end(), 0) == 1;
        });
        ASSERT_NE(corner, block.cells.end());
        block.cells.erase(corner);
        const std::size_t split = block.cells.size() / 2;
        const Cell old = block.cells[split];
        Point centre{0, 0, 0};
        for (std::int32_t v : old)
            centre = geometry::add(centre, geometry::scale(block.points[std::size_t(v)], 0.25));
        block.points.push_back(centre);
        const std::int32_t p = std::int32_t(block.points.size() - 1);
        block.cells[split] = {old[0], old[1], old[2], p};
        for (const Cell& c : positive({{old[0], old[1], p, old[3]},
                                       {old[0], p, old[2], old[3]},
                                       {p, old[1], old[2], old[3]}},
                                      block.points))
            block.cells.push_back(c);
        const std::vector<Point> unmoved = block.points;
        auto sineOf = [&](const Cell& c) {
            return std::count(c.begin(), c.end(), p) ? 1.0 : minDihedralSine(c, unmoved);
        };
        const Cell worst =
            *std::min_element(block.cells.begin(), block.cells.end(),
                              [&](const Cell& x, const Cell& y) { return sineOf(x) < sineOf(y); });
        // Most of the way to the opposite face, so that a cell of the point is the worst of all.
        Point opposite{0, 0, 0};
        for (int k = 1; k < 4; ++k)
            opposite =
                geometry::add(opposite, geometry::scale(unmoved[std::size_t(worst[k])], 1.0 / 3));
        Point& moved = block.points[std::size_t(worst[0])];
        moved = geometry::add(geometry::scale(moved, 0.2), geometry::scale(opposite, 0.8));
        const Cell now = *std::min_element(
            block.cells.begin(), block.cells.end(), [&](const Cell& x, const Cell& y) {
                return minDihedralSine(x, block.points) < minDihedralSine(y, block.points);
            });
        ASSERT_TRUE(std::count(now.begin(), now.end(), worst[0]) &&
                    !std::count(now.begin(), now.end(), p));
        for (const Cell& c : block.cells)
            ASSERT_GT(orient3d(c, block.points), 0.0);

        std::vector<Cell> cells = block.cells;
        std::vector<Point> points = block.points;
        std::vector<std::string> remembered, fresh;
        // A call that only measures, then one that works, each with and without the memory.
        run(block.cells, block.points, 0, &remembered, limit, {}, {}, &memory, sizing, grading);
        run(cells, points, 0, &fresh, limit, {}, {}, nullptr, sizing, grading);
        const SliverStats a =
            run(block.cells, block.points, 4, &remembered, limit, {}, {}, &memory, sizing, grading);
        const SliverStats b =
            run(cells, points, 4, &fresh, limit, {}, {}, nullptr, sizing, grading);
        EXPECT_GT(a.vertexMoves, 0u);
        EXPECT_EQ(a.vertexMoves, b.vertexMoves);
        EXPECT_EQ(a.angleFlips, b.angleFlips);
        EXPECT_EQ(remembered, fresh);
        EXPECT_EQ(block.cells, cells);
        ASSERT_EQ(block.points.size(), points.size());
        for (std::size_t v = 0; v < points.size(); ++v)
            EXPECT_TRUE(block.points[v].x == points[v].x && block.points[v].y == points[v].y &&
                        block.points[v].z == points[v].z)
                << v;
        EXPECT_EQ(live(memory.cells), cells);
    }
}

// The face cosines a call leaves in its memory are those a fresh measure gives at the points it
// measured: after the moves, whose kept trials hand theirs over, and after the flips, and in the
// first call, whose set-up measures every shared face. With a point map as well, where the
// measured points are not the mesh points, and in grading mode, whose moves read volume ratios.
TEST(SliverPerturbation, RememberedCosinesMatchAFreshMeasure)
{
    const PointMap world = [](const Point& p) {
        return Point{0.001 * p.x + 0.25, 0.001 * p.y - 0.5, 0.001 * p.z + 2};
    };
    const SizingFunction graded = [](const Point& p) {
        return 0.5 + 0.25 * p.x;
    };
    const struct {
        const char* name;
        bool mapped, grading;
    } cases[] = {{"identity", false, false}, {"mapped", true, false}, {"grading", false, true}};
    for (const auto& run : cases) {
        SCOPED_TRACE(run.name);
        test::JitteredBlock block(4);
        SliverMemory memory;
        const SliverStats stats = perturbSlivers(
            block.cells, block.points, {}, {}, run.mapped ? world : PointMap{}, 2, 0, {}, {},
            run.grading ? graded : SizingFunction{}, 35, run.grading, &memory);
        EXPECT_GT(stats.vertexMoves, 0u);
        EXPECT_GT(stats.angleFlips, 0u);
        const LargeVector<Cell>& cells = memory.cells;
        const std::vector<Point> measured(memory.quality.begin(), memory.quality.end());
        ASSERT_EQ(measured.size(), block.points.size());
        std::size_t packed = 0;
        for (std::size_t c = 0; c < cells.size(); ++c)
            for (int k = 0; k < 4; ++k) {
                const std::int32_t d = memory.adjacent[4 * c + std::size_t(k)];
                if (d <= std::int32_t(c))
                    continue;
                ASSERT_LT(packed, memory.cosines.size());
                const double expected = nonOrthogonalityCosine(
                    sortedKey(tetFace(cells[c], k)), measured, cellCentroid(cells[c], measured),
                    cellCentroid(cells[std::size_t(d)], measured));
                EXPECT_EQ(memory.cosines[packed++], expected) << c << " " << k;
            }
        EXPECT_EQ(packed, memory.cosines.size());
    }
}

// A first call handed its cells' face pairing links the faces from it; one handed a pairing of
// another list, such as the cells before a cleanup removed one, links them afresh. Either way
// every result is as without a pairing.
TEST(SliverPerturbation, HandedPairingChangesNoResult)
{
    const double limit = 35;
    test::JitteredBlock block(4);
    // The pairing is of these cells; the other call's list has lost a corner cell since.
    std::vector<Cell> fewer = block.cells;
    fewer.erase(std::find_if(fewer.begin(), fewer.end(), [](const Cell& c) {
        return std::count(c.begin(), c.end(), 0) == 1;
    }));
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own cells" : "one cell more");
        std::vector<Cell> handed = own ? block.cells : fewer;
        std::vector<Point> handedPoints = block.points;
        std::vector<Cell> fresh = handed;
        std::vector<Point> freshPoints = block.points;
        SliverMemory memory;
        memory.pairing = matchFaceSlots(block.cells, "non-manifold");
        std::vector<std::string> withPairing, without;
        const SliverStats a = run(handed, handedPoints, 2, &withPairing, limit, {}, {}, &memory);
        const SliverStats b = run(fresh, freshPoints, 2, &without, limit, {}, {}, nullptr);
        EXPECT_TRUE(memory.pairing.empty());
        EXPECT_GT(a.vertexMoves, 0u);
        EXPECT_GT(a.angleFlips, 0u);
        EXPECT_EQ(a.vertexMoves, b.vertexMoves);
        EXPECT_EQ(a.angleFlips, b.angleFlips);
        EXPECT_EQ(withPairing, without);
        EXPECT_EQ(handed, fresh);
        ASSERT_EQ(handedPoints.size(), freshPoints.size());
        for (std::size_t v = 0; v < freshPoints.size(); ++v)
            EXPECT_TRUE(handedPoints[v].x == freshPoints[v].x &&
                        handedPoints[v].y == freshPoints[v].y &&
                        handedPoints[v].z == freshPoints[v].z)
                << v;
    }
}

}  // namespace
}  // namespace vrix::meshing
