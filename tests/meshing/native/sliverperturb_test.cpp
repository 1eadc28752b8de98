// Sliver perturbation and the angle-based flips on small hand-built meshes.

#include "fixtures.h"

#include "meshing/native/dihedral.h"
#include "meshing/native/predicates.h"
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
                const ConstraintNormals& normals = {}, const BoundaryFaceCheck& onPatch = {})
{
    LogFunction log;
    if (lines)
        log = [lines](const std::string& line) {
            lines->push_back(line);
        };
    return perturbSlivers(cells, points, {}, log, {}, passes, 0, normals, onPatch, {}, limit,
                          false);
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

    for (double limit : {0.0, 90.0, std::nan(""), -5.0, std::numeric_limits<double>::infinity()}) {
        try {
            run(cells, points, 4, nullptr, limit);
            ADD_FAILURE() << "no error for " << limit;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid native optimizer face-angle limit.");
        }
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

}  // namespace
}  // namespace vrix::meshing
