// Edge/spacing ratios and the neighbouring-cell volume grading of a finished mesh.

#include "fixtures.h"

#include "meshing/native/gradation.h"
#include "meshing/native/sizingfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>

namespace vrix::meshing {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(Gradation, SizeRatioOfPositiveSizesOnly)
{
    struct Case {
        double a, b, ratio;
    };
    for (const Case& c : {Case{2, 1, 2}, Case{1, 2, 2}, Case{3, 3, 1}, Case{0, 1, kInf},
                          Case{1, 0, kInf}, Case{-1, -2, kInf}})
        EXPECT_EQ(sizeRatio(c.a, c.b), c.ratio) << c.a << " " << c.b;
}

TEST(Gradation, EdgeRatioIsBoundByTheGradedMidpointTerms)
{
    const SizingFunction unit = [](const Point&) {
        return 1.0;
    };
    EXPECT_DOUBLE_EQ(edgeSpacingRatio({0, 0, 0}, {1, 0, 0}, 1, 1, unit), 1.25);
    // A small end spacing dominates.
    EXPECT_DOUBLE_EQ(edgeSpacingRatio({0, 0, 0}, {1, 0, 0}, 0.5, 1, unit), 2.0);
    EXPECT_EQ(edgeSpacingRatio({0, 0, 0}, {1, 0, 0}, 0, 1, unit), kInf);
    for (double bad : {0.0, -1.0, std::nan("")}) {
        const SizingFunction invalid = [bad](const Point&) {
            return bad;
        };
        try {
            edgeSpacingRatio({0, 0, 0}, {1, 0, 0}, 1, 1, invalid);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid native local mesh spacing.");
        }
    }
}

// Two cells over the face (0, 1, 2): volume 1 above and `below` under it.
struct TwoCells {
    std::vector<Point> points;
    std::vector<Cell> cells{{0, 1, 2, 3}, {0, 2, 1, 4}};
    explicit TwoCells(double below)
        : points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 6}, {0, 0, -6 * below}}
    {
    }
};

TEST(Gradation, GradientBoundSkipsOnlyMidpointsThatCannotMatter)
{
    // A jittered block of cubes, six cells each, against a boundary field that grades from
    // small samples on one side to the global spacing: with the field's gradient the counts,
    // the largest ratio and the oversized edges are those of looking every midpoint up, for
    // limits that catch many, few and no edges, while fewer lookups are made.
    const int n = 7;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::vector<Point> points;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                points.push_back({i + jitter(random), j + jitter(random), k + jitter(random)});
    auto at = [&](int i, int j, int k) { return std::int32_t((i * n + j) * n + k); };
    std::vector<Cell> cells;
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j)
            for (int k = 0; k + 1 < n; ++k) {
                const std::int32_t c[8] = {at(i, j, k),         at(i + 1, j, k),
                                           at(i + 1, j + 1, k), at(i, j + 1, k),
                                           at(i, j, k + 1),     at(i + 1, j, k + 1),
                                           at(i + 1, j + 1, k + 1), at(i, j + 1, k + 1)};
                for (const auto& t : {Cell{c[0], c[1], c[2], c[6]}, Cell{c[0], c[2], c[3], c[6]},
                                      Cell{c[0], c[3], c[7], c[6]}, Cell{c[0], c[7], c[4], c[6]},
                                      Cell{c[0], c[4], c[5], c[6]}, Cell{c[0], c[5], c[1], c[6]}})
                    cells.push_back(t);
            }
    std::vector<Point> samplePoints;
    std::vector<Triangle> sampleTriangles;
    std::vector<double> sampleSpacings;
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const std::int32_t b = std::int32_t(samplePoints.size());
            samplePoints.push_back({-0.5, double(j), double(k)});
            samplePoints.push_back({-0.5, j + 0.5, double(k)});
            samplePoints.push_back({-0.5, double(j), k + 0.5});
            sampleTriangles.push_back({{b, b + 1, b + 2}, 0, -1});
            sampleSpacings.push_back(0.3 + 0.05 * ((j + k) % 3));
        }
    const BoundarySizeField field(samplePoints, sampleTriangles, 3.0, 0.8, &sampleSpacings);
    int lookups = 0;
    const SizingFunction sizing = [&](const Point& p) {
        ++lookups;
        return field.spacingAt(p);
    };
    for (const double limit : {1.0, 2.0, 3.0, 100.0}) {
        std::set<Edge> plainEdges, boundEdges;
        lookups = 0;
        const auto plain = computeLocalSpacing(cells, points, sizing, {}, &plainEdges, limit);
        const int plainLookups = lookups;
        lookups = 0;
        const auto bound =
            computeLocalSpacing(cells, points, sizing, {}, &boundEdges, limit, field.gradation);
        EXPECT_EQ(bound, plain) << limit;
        EXPECT_EQ(boundEdges, plainEdges) << limit;
        EXPECT_LT(lookups, plainLookups) << limit;
        if (limit == 2.0) {
            EXPECT_GT(plain.first, 0u);
            EXPECT_LT(plain.first, collectCellEdges(cells, {}).size());
        }
    }
}

TEST(Gradation, EdgesAreDistinctSortedAndSkipDeadCells)
{
    TwoCells mesh(1);
    int polls = 0;
    const auto edges = collectCellEdges(mesh.cells, [&] { ++polls; });
    const std::vector<Edge> expected{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                     {1, 3}, {1, 4}, {2, 3}, {2, 4}};
    EXPECT_EQ(std::vector<Edge>(edges.begin(), edges.end()), expected);
    EXPECT_EQ(polls, 1);
    mesh.cells[1] = {-1, -1, -1, -1};
    EXPECT_EQ(collectCellEdges(mesh.cells, {}).size(), 6u);
}

// Cells with repeated vertices, vertices in every order and edges shared by several cells, and
// a hub vertex whose many neighbours come in scrambled order (more than a short sort takes): the
// edges are those of every pair of distinct vertices of a live cell, each once, ascending.
TEST(Gradation, EdgesOfDegenerateAndUnorderedCellsAreDistinctAndSorted)
{
    std::vector<Cell> hub;
    for (std::int32_t k = 0; k < 60; ++k) {
        const std::int32_t a = 1 + (k * 37) % 61, b = 1 + (k * 37 + 11) % 61;
        hub.push_back(k % 2 ? Cell{a, 0, b, 62 + k % 3} : Cell{b, a, 62 + k % 3, 0});
    }
    const std::vector<std::vector<Cell>> cases{
        {{3, 1, 1, 0}, {5, 2, 4, 0}, {2, 2, 2, 2}, {-1, -1, -1, -1},
         {4, 0, 5, 2}, {6, 6, 3, 6}, {1, 3, 0, 3}, {7, 5, 2, 4}},
        hub};
    for (const std::vector<Cell>& cells : cases) {
        std::set<Edge> expected;
        for (const Cell& cell : cells)
            if (cell[0] >= 0)
                for (int i = 0; i < 4; ++i)
                    for (int j = i + 1; j < 4; ++j)
                        if (cell[std::size_t(i)] != cell[std::size_t(j)])
                            expected.insert(
                                {std::min(cell[std::size_t(i)], cell[std::size_t(j)]),
                                 std::max(cell[std::size_t(i)], cell[std::size_t(j)])});
        const auto edges = collectCellEdges(cells, {});
        EXPECT_EQ(std::vector<Edge>(edges.begin(), edges.end()),
                  std::vector<Edge>(expected.begin(), expected.end()))
            << cells.size() << " cells";
    }
}

TEST(Gradation, LocalSpacingEvaluatesEachPointOnceAndCountsOversizedEdges)
{
    TwoCells mesh(1);
    int calls = 0;
    const SizingFunction sizing = [&](const Point&) {
        ++calls;
        return 2.0;
    };
    std::set<Edge> oversized;
    const auto [count, largest] =
        computeLocalSpacing(mesh.cells, mesh.points, sizing, {}, &oversized, 2.0);
    // Five point evaluations and one midpoint per edge.
    EXPECT_EQ(calls, 5 + 9);
    // Edges 0-3 and 1-3 (lengths 6 and sqrt 37) against 2.
    EXPECT_EQ(count, oversized.size());
    EXPECT_TRUE(oversized.count({0, 3}) && oversized.count({0, 4}));
    EXPECT_FALSE(oversized.count({0, 1}));
    const double l13 = std::sqrt(37.0);
    EXPECT_DOUBLE_EQ(largest, l13 / std::min(2.0, (2.0 + 2.0 - 0.4 * l13) * 0.5));

    // The limit is inclusive up to a relative 1e-10.
    const std::vector<Cell> one{{0, 1, 2, 3}};
    const std::vector<Point> unitEdge{{0, 0, 0}, {1, 0, 0}, {0.5, 0.1, 0}, {0.5, 0, 0.1}};
    const SizingFunction unit = [](const Point&) {
        return 1.0;
    };
    const auto [atLimit, ratio] = computeLocalSpacing(one, unitEdge, unit, {}, nullptr, 1.25);
    EXPECT_EQ(atLimit, 0u);
    EXPECT_DOUBLE_EQ(ratio, 1.25);
    EXPECT_EQ(computeLocalSpacing(one, unitEdge, unit, {}, nullptr, 1.2).first, 1u);

    // Without a sizing function nothing is looked at; an invalid point fails the whole call.
    EXPECT_EQ(computeLocalSpacing(mesh.cells, mesh.points, {}, {}, nullptr, 2.0),
              std::make_pair(std::uint64_t(0), 0.0));
    const SizingFunction badAtOrigin = [](const Point& p) {
        return p.x == 0 && p.y == 0 && p.z == 0 ? -1.0 : 1.0;
    };
    EXPECT_THROW(computeLocalSpacing(one, unitEdge, badAtOrigin, {}, nullptr, 100.0),
                 std::runtime_error);

    // maxSpacingRatio takes the caller's spacings as they are.
    std::vector<double> spacing(unitEdge.size(), 1.0);
    EXPECT_DOUBLE_EQ(maxSpacingRatio(one, unitEdge, spacing, unit, {}), 1.25);
    spacing[1] = 0.5;
    EXPECT_DOUBLE_EQ(maxSpacingRatio(one, unitEdge, spacing, unit, {}), 2.0);
    EXPECT_EQ(maxSpacingRatio({}, unitEdge, spacing, unit, {}), 0.0);
}

TEST(Gradation, SpacingMemoLooksUpOnlyMovedAndNewVertices)
{
    // A field that grows with x, counting the lookups at vertices (no edge midpoint below is a
    // vertex).
    std::vector<Cell> cells{{0, 1, 2, 3}};
    std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {0.5, 0.1, 0}, {0.5, 0, 0.1}};
    int vertexCalls = 0;
    const SizingFunction sizing = [&](const Point& p) {
        for (const Point& v : points)
            if (p.x == v.x && p.y == v.y && p.z == v.z)
                ++vertexCalls;
        return 1.0 + p.x;
    };
    VertexSpacingMemo memo;
    const auto first = computeLocalSpacing(cells, points, sizing, {}, nullptr, 1.0, 0.0, &memo);
    EXPECT_EQ(vertexCalls, 4);
    EXPECT_EQ(computeLocalSpacing(cells, points, sizing, {}, nullptr, 1.0, 0.0, &memo), first);
    EXPECT_EQ(vertexCalls, 4);

    // A moved vertex and a new one are looked up again and give what a fresh call gives.
    points[1].x = 1.5;
    points.push_back({0.5, 0.1, 0.1});
    cells.push_back({1, 2, 3, 4});
    const auto fresh = computeLocalSpacing(cells, points, sizing, {}, nullptr, 1.0);
    vertexCalls = 0;
    EXPECT_EQ(computeLocalSpacing(cells, points, sizing, {}, nullptr, 1.0, 0.0, &memo), fresh);
    EXPECT_EQ(vertexCalls, 2);
    EXPECT_EQ(memo.spacing[1], 2.5);
    EXPECT_EQ(memo.spacing[4], 1.5);

    // A lookup that fails leaves no value behind to be reused.
    const SizingFunction failing = [](const Point& p) {
        return p.x > 1.4 ? -1.0 : 1.0;
    };
    VertexSpacingMemo other;
    EXPECT_THROW(computeLocalSpacing(cells, points, failing, {}, nullptr, 1.0, 0.0, &other),
                 std::runtime_error);
    EXPECT_THROW(computeLocalSpacing(cells, points, failing, {}, nullptr, 1.0, 0.0, &other),
                 std::runtime_error);
}

// Edge midpoints are looked up again only on edges with a moved or new end, also after another
// pass (here a plain lookup, as the collapses make) has seen the move first; the results stay
// those of a fresh call.
TEST(Gradation, SpacingMemoLooksUpOnlyMidpointsOfChangedEdges)
{
    std::vector<Cell> cells{{0, 1, 2, 3}};
    std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {0.5, 0.1, 0}, {0.5, 0, 0.1}};
    int calls = 0;
    const SizingFunction sizing = [&](const Point& p) {
        ++calls;
        return 1.0 + p.x * p.x;
    };
    VertexSpacingMemo memo;
    std::set<Edge> oversized, expected;
    auto run = [&] {
        oversized.clear();
        expected.clear();
        const auto fresh = computeLocalSpacing(cells, points, sizing, {}, &expected, 1.0);
        calls = 0;
        EXPECT_EQ(computeLocalSpacing(cells, points, sizing, {}, &oversized, 1.0, 0.0, &memo),
                  fresh);
        EXPECT_EQ(oversized, expected);
        return calls;
    };
    EXPECT_EQ(run(), 4 + 6);
    EXPECT_EQ(run(), 0);
    points[1].x = 1.5;  // three edges end at vertex 1
    EXPECT_EQ(run(), 1 + 3);
    EXPECT_EQ(run(), 0);
    points[2].y = 0.2;
    memo.cover(points.size());
    memo.lookup(2, points[2], sizing);
    EXPECT_EQ(run(), 3);
    points.push_back({0.5, 0.1, 0.1});
    cells.push_back({1, 2, 3, 4});
    EXPECT_EQ(run(), 1 + 3);
    // Back where it was: the kept values are for other positions and are not reused.
    points[1].x = 1.0;
    EXPECT_EQ(run(), 1 + 4);
    // A midpoint lookup failing partway through the edges leaves the memo consistent: the next
    // call gives a fresh call's results, looking up the four midpoints of the moved vertex's
    // edges again (its own spacing, taken before the failure, is kept).
    points[3].z = 0.3;
    const SizingFunction failing = [&](const Point& p) {
        return std::fabs(p.z - 0.15) < 1e-9 ? -1.0 : sizing(p);
    };
    EXPECT_THROW(computeLocalSpacing(cells, points, failing, {}, nullptr, 1.0, 0.0, &memo),
                 std::runtime_error);
    EXPECT_EQ(run(), 4);
}

// Kept edges are measured as gathered ones are; the kept bound of an edge whose end has moved
// since is not trusted (here it would skip the edges that became the longest).
TEST(Gradation, KeptEdgesGiveTheResultsOfGatheredOnes)
{
    std::vector<Cell> cells{{0, 1, 2, 3}};
    std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 0.2}};
    const SizingFunction sizing = [](const Point& p) {
        return 1.0 + 0.1 * p.x;
    };
    VertexSpacingMemo memo;
    LargeVector<VertexSpacingMemo::BoundedEdge> edges;
    std::set<Edge> oversized, expected;
    EXPECT_EQ(computeLocalSpacingOver(cells, points, sizing, {}, &oversized, 0.5, 0.1, memo, edges),
              computeLocalSpacing(cells, points, sizing, {}, &expected, 0.5, 0.1));
    EXPECT_EQ(oversized, expected);
    ASSERT_EQ(edges.size(), 6u);
    EXPECT_EQ(edges[3].edge, Edge(1, 2));
    for (const auto& edge : edges)
        EXPECT_FALSE(std::isnan(edge.cap));

    memo.carriedClock = memo.clock;
    points[3].z = 3.0;
    oversized.clear();
    expected.clear();
    const auto fresh = computeLocalSpacing(cells, points, sizing, {}, &expected, 0.5, 0.1);
    EXPECT_EQ(computeLocalSpacingOver(cells, points, sizing, {}, &oversized, 0.5, 0.1, memo, edges),
              fresh);
    EXPECT_GT(fresh.second, 2.5);
    EXPECT_EQ(oversized, expected);
}

TEST(Gradation, VolumeJumpAboveEightIsSteep)
{
    EXPECT_EQ(measureVolumeGrading(TwoCells(8).cells, TwoCells(8).points, {}),
              std::make_pair(std::uint64_t(0), 8.0));
    const TwoCells steep(8.00000001);
    const auto [count, ratio] = measureVolumeGrading(steep.cells, steep.points, {});
    EXPECT_EQ(count, 1u);
    EXPECT_NEAR(ratio, 8.00000001, 1e-12);

    const TwoCells single(1);
    EXPECT_EQ(measureVolumeGrading({single.cells[0]}, single.points, {}),
              std::make_pair(std::uint64_t(0), 1.0));

    // An inverted cell is infinitely steep against its neighbour.
    TwoCells inverted(1);
    std::swap(inverted.cells[1][1], inverted.cells[1][2]);
    EXPECT_EQ(measureVolumeGrading(inverted.cells, inverted.points, {}).second, kInf);

    TwoCells three(1);
    three.points.push_back({0.2, 0.2, 3});
    three.cells.push_back({0, 1, 2, 5});
    try {
        measureVolumeGrading(three.cells, three.points, {});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Non-manifold gradation face.");
    }
}

TEST(Gradation, PairedFacesGiveTheGradingOfAFreshPairing)
{
    // Cells of unlike volumes (flat, steep against a neighbour, inverted), among dead cells at
    // the front, between and at the end: the grading from the pairing is that of the live cells.
    const Cell dead{-1, -1, -1, -1};
    TwoCells inverted(1);
    std::swap(inverted.cells[1][1], inverted.cells[1][2]);
    const Surface cube = test::cubeSurface(1);
    std::vector<Point> squeezed = cube.points;
    for (Point& p : squeezed)
        if (p.x > 0.5 && p.y > 0.5)
            p.z *= 0.05;  // the cells on that corner shrink
    const std::vector<std::pair<std::vector<Cell>, std::vector<Point>>> meshes = {
        {TwoCells(8).cells, TwoCells(8).points},
        {TwoCells(8.00000001).cells, TwoCells(8.00000001).points},
        {inverted.cells, inverted.points},
        {test::cubeTetrahedra(cube.points), squeezed},
    };
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const auto& [live, points] = meshes[m];
        std::vector<Cell> listed{dead};
        for (const Cell& c : live) {
            listed.push_back(c);
            listed.push_back(dead);
        }
        const std::vector<std::int32_t> across = test::facePairing(listed);
        EXPECT_EQ(measureVolumeGrading(FacePairing{listed, across}, points, {}),
                  measureVolumeGrading(live, points, {}))
            << m;
    }
    const TwoCells two(1);
    const std::vector<std::int32_t> tooFew(4, -1);  // one cell's links for two cells
    EXPECT_THROW(measureVolumeGrading(FacePairing{two.cells, tooFew}, two.points, {}),
                 std::runtime_error);
}

}  // namespace
}  // namespace vrix::meshing
