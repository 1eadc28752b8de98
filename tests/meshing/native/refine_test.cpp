// Conforming quality refinement on the six-tetrahedron unit cube and on two-cell meshes.

#include "fixtures.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/gradation.h"
#include "meshing/native/predicates.h"
#include "meshing/native/refine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace vrix::meshing {
namespace {

// The boundary facets of two cells sharing the face (0, 1, 2): every face but that one.
std::map<FaceKey, std::int32_t> outerFacets(const std::vector<Cell>& cells)
{
    std::map<FaceKey, std::int32_t> facets;
    for (const Cell& c : cells)
        for (int k = 0; k < 4; ++k)
            if (sortedKey(tetFace(c, k)) != FaceKey{0, 1, 2})
                facets[sortedKey(tetFace(c, k))] = 0;
    return facets;
}

struct Cube {
    Surface surface = test::cubeSurface(1);
    std::vector<Point> points = surface.points;
    std::vector<Cell> cells = test::cubeTetrahedra(surface.points);
    std::map<FaceKey, std::int32_t> facets;
    Cube()
    {
        for (const Triangle& t : surface.triangles)
            facets[sortedKey(t.v)] = t.patch;
    }
    // The surface triangles joined to one interior vertex instead.
    explicit Cube(Point centre) : Cube()
    {
        cells.clear();
        points.push_back(centre);
        for (const Triangle& t : surface.triangles) {
            Cell c{t.v[0], t.v[1], t.v[2], std::int32_t(points.size() - 1)}, out;
            EXPECT_TRUE(positiveCell(c, points, out));
            cells.push_back(out);
        }
    }

    // Every cell positive, the volume kept, every face on one or two cells, and the boundary
    // faces exactly the facet keys, each on the plane of its patch.
    void expectConforming() const
    {
        double volume = 0;
        std::map<FaceKey, int> uses;
        for (const Cell& c : cells) {
            EXPECT_GT(orient3d(c, points), 0.0);
            volume += orient3d(c, points);
            for (int k = 0; k < 4; ++k)
                ++uses[sortedKey(tetFace(c, k))];
        }
        EXPECT_NEAR(volume, 1.0, 1e-12);
        std::size_t boundary = 0;
        for (const auto& [key, count] : uses) {
            ASSERT_LE(count, 2);
            if (count == 2)
                continue;
            ++boundary;
            const auto it = facets.find(key);
            ASSERT_NE(it, facets.end());
            // Patches in order xmin, xmax, ymin, ymax, zmin, zmax.
            const int axis = it->second / 2;
            const double value = it->second % 2;
            for (std::int32_t v : key)
                EXPECT_EQ((&points[std::size_t(v)].x)[axis], value);
        }
        EXPECT_EQ(boundary, facets.size());
    }
};

TEST(ConformingRefinement, NothingMarkedChangesNothing)
{
    Cube cube;
    const auto cells = cube.cells;
    RefinementTally oversized{7, 7}, grading{7, 7};
    // Spacing 2 allows the cube's edges (the longest, the diagonal, has ratio below 2).
    EXPECT_EQ(refineConformingQuality(
                  cube.cells, cube.points, cube.facets, {}, 1000, 0, {},
                  [](const Point&) { return 2.0; }, &oversized, &grading),
              0u);
    EXPECT_EQ(cube.cells, cells);
    EXPECT_EQ(oversized.count, 0u);
    // All six cells have the same volume.
    EXPECT_EQ(grading.count, 0u);
    EXPECT_EQ(grading.maximum, 1.0);

    // One cell: no face with two cells, so the grading tally reads (0, 1).
    std::vector<Cell> one{cells[0]};
    EXPECT_EQ(refineConformingQuality(one, cube.points, cube.facets, {}, 1000, 0, {}, {}, nullptr,
                                      &grading),
              0u);
    EXPECT_EQ(grading.count, 0u);
    EXPECT_EQ(grading.maximum, 1.0);
}

TEST(ConformingRefinement, OversizedEdgesSplitConformingWithTheirPatches)
{
    Cube cube;
    RefinementTally oversized;
    int polls = 0;
    const auto splits = refineConformingQuality(
        cube.cells, cube.points, cube.facets, [&] { ++polls; }, 1000, 0, {},
        [](const Point&) { return 0.45; }, &oversized, nullptr);
    EXPECT_GT(oversized.count, 0u);
    EXPECT_GT(oversized.maximum, 2.0);
    EXPECT_GT(splits, 0u);
    EXPECT_GT(polls, int(splits));
    EXPECT_EQ(cube.points.size(), 8 + splits);
    EXPECT_GT(cube.facets.size(), 12u);
    cube.expectConforming();

    // The measure mapping judges in other coordinates but the split stays on the working points.
    Cube scaled;
    refineConformingQuality(
        scaled.cells, scaled.points, scaled.facets, {}, 1000, 0,
        [](const Point& p) { return geometry::scale(p, 10.0); }, [](const Point&) { return 0.45; },
        nullptr, nullptr);
    scaled.expectConforming();
}

TEST(ConformingRefinement, NonOrthogonalFacesSplitTheirLongestEdge)
{
    // An off-centre star has faces steeper than 30 degrees; the six-tetrahedron cube has none.
    Cube cube;
    EXPECT_EQ(refineConformingQuality(cube.cells, cube.points, cube.facets, {}, 1000, 30, {}, {},
                                      nullptr, nullptr),
              0u);
    Cube star({0.3, 0.4, 0.8});
    const auto splits = refineConformingQuality(star.cells, star.points, star.facets, {}, 1000, 30,
                                                {}, {}, nullptr, nullptr);
    EXPECT_GT(splits, 0u);
    EXPECT_EQ(star.points.size(), 9 + splits);
    star.expectConforming();
}

TEST(ConformingRefinement, FullPointListStopsAtTheBudget)
{
    Cube cube;
    try {
        refineConformingQuality(
            cube.cells, cube.points, cube.facets, {}, cube.points.size(), 0, {},
            [](const Point&) { return 0.45; }, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Native quality refinement reached the point budget.");
    }
}

// A split whose point would fall within the tolerance of a vertex of the mesh is refused, wherever
// that vertex lies along x: here one of a small cell apart from the cube, at (or just off) the
// midpoint of the cube's edge from (0, 0, 0) to (1, 0, 0), which is too long for the spacing.
TEST(ConformingRefinement, SplitsOntoAnExistingVertexAreRefused)
{
    const Point midpoint{0.5, 0.0, 0.0};
    struct Case {
        double offset;  // of the small cell's vertex from the midpoint, along y
        bool split;     // whether a point is put at the midpoint
    };
    for (const Case c : {Case{0.0, false}, Case{-5e-11, false}, Case{-1e-6, true}}) {
        Cube cube;
        // The small cell lies on the side y < 0, clear of the cube.
        const std::int32_t first = std::int32_t(cube.points.size());
        const double y = c.offset;
        for (const Point& p : {Point{0.5, y, 0.0}, Point{0.5, y - 0.1, 0.0},
                               Point{0.6, y - 0.1, 0.0}, Point{0.5, y - 0.1, -0.1}})
            cube.points.push_back(p);
        Cell small{first, first + 1, first + 2, first + 3}, oriented;
        ASSERT_TRUE(positiveCell(small, cube.points, oriented));
        cube.cells.push_back(oriented);
        const std::size_t before = cube.points.size();
        const auto splits = refineConformingQuality(
            cube.cells, cube.points, cube.facets, {}, 1000, 0, {},
            [](const Point&) { return 0.45; }, nullptr, nullptr);
        EXPECT_GT(splits, 0u);
        bool atMidpoint = false;
        for (std::size_t v = before; v < cube.points.size(); ++v)
            atMidpoint = atMidpoint || (cube.points[v].x == midpoint.x &&
                                        cube.points[v].y == midpoint.y &&
                                        cube.points[v].z == midpoint.z);
        EXPECT_EQ(atMidpoint, c.split) << "offset " << c.offset;
    }
}

// Refinements in a row with one spacing memo (the later ones take the edges, volumes and steepest
// faces the earlier ones left) split, count and report exactly what refinements without one do,
// round after round, also when vertices move between two calls of the row; on the six-cell cube
// and on a star around an off-centre vertex, whose volumes jump across many faces.
TEST(ConformingRefinement, MeasuresKeptForTheNextCallGiveAFreshCallsResults)
{
    // The spacing grows with x at most 0.25 per unit: the gradient bound skips most edges.
    const SizingFunction sizing = [](const Point& p) {
        return 0.3 + 0.25 * p.x;
    };
    // With `paired` the kept call also takes its cells' face pairing, as an earlier pass that
    // listed them among dead cells leaves it.
    for (const auto& [star, paired] : {std::pair{false, false}, std::pair{true, false},
                                       std::pair{false, true}, std::pair{true, true}}) {
        const Point centre{0.1, 0.15, 0.12};
        Cube kept = star ? Cube(centre) : Cube(), fresh = kept;
        VertexSpacingMemo memo;
        bool steep = false;
        for (int round = 0; round < 8; ++round) {
            if (round == 4) {
                // Cells reordered and an interior vertex moved keep the edges: the row goes on.
                bool moved = false;
                for (Cube* cube : {&kept, &fresh}) {
                    std::swap(cube->cells.front(), cube->cells.back());
                    for (Point& p : cube->points) {
                        if (p.x > 0 && p.x < 1 && p.y > 0 && p.y < 1 && p.z > 0 && p.z < 1) {
                            p.x += 1e-3;
                            moved = true;
                            break;
                        }
                    }
                }
                EXPECT_TRUE(moved);
            }
            std::vector<Cell> listed;
            for (const Cell& c : kept.cells) {
                listed.push_back(c);
                if (listed.size() % 3 == 1)
                    listed.push_back({-1, -1, -1, -1});
            }
            const std::vector<std::int32_t> across = test::facePairing(listed);
            const FacePairing pairing{listed, across};
            RefinementTally keptSpacing, keptGrading, freshSpacing, freshGrading;
            const auto a = refineConformingQuality(kept.cells, kept.points, kept.facets, {},
                                                   100000, 0, {}, sizing, &keptSpacing,
                                                   &keptGrading, 0.25, &memo,
                                                   paired ? &pairing : nullptr);
            const auto b =
                refineConformingQuality(fresh.cells, fresh.points, fresh.facets, {}, 100000, 0,
                                        {}, sizing, &freshSpacing, &freshGrading);
            EXPECT_EQ(a, b) << star << paired << round;
            EXPECT_EQ(keptSpacing.count, freshSpacing.count) << star << paired << round;
            EXPECT_EQ(keptSpacing.maximum, freshSpacing.maximum) << star << paired << round;
            EXPECT_EQ(keptGrading.count, freshGrading.count) << star << paired << round;
            EXPECT_EQ(keptGrading.maximum, freshGrading.maximum) << star << paired << round;
            ASSERT_EQ(kept.cells, fresh.cells) << star << paired << round;
            ASSERT_EQ(kept.facets, fresh.facets) << star << paired << round;
            if (round == 0) {
                EXPECT_GT(a, 0u);
            }
            steep = steep || (round > 0 && freshGrading.count > 0);
            // A call that split leaves its measures for the next.
            EXPECT_EQ(memo.carriedEdges.empty(), a == 0) << star << paired << round;
            EXPECT_EQ(memo.carriedRefinement == nullptr, a == 0) << star << paired << round;
        }
        // The star's later rounds still find steep faces among the kept ones.
        EXPECT_EQ(steep, star);
        kept.expectConforming();
    }
}

TEST(ConformingRefinement, AbruptGradingIsCountedAndRepairedAtAGradedPosition)
{
    // A large cell on a small one: volume ratio 20 across the shared face.
    std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 20}, {0.2, 0.2, -1}};
    std::vector<Cell> cells{{0, 1, 2, 3}, {0, 2, 1, 4}};
    std::map<FaceKey, std::int32_t> facets = outerFacets(cells);
    RefinementTally grading;
    const auto splits =
        refineConformingQuality(cells, points, facets, {}, 1000, 0, {}, {}, nullptr, &grading);
    EXPECT_EQ(grading.count, 1u);
    EXPECT_NEAR(grading.maximum, 20.0, 1e-9);
    EXPECT_GT(splits, 0u);
    // Split on an edge of the larger cell's apex; the jump across the face is smaller now.
    EXPECT_EQ(points.size(), 5 + splits);
    EXPECT_EQ(points[5].z, 10.0);
    EXPECT_LT(measureVolumeGrading(cells, points, {}).second, 20.0);
    double volume = 0;
    for (const Cell& c : cells) {
        EXPECT_GT(orient3d(c, points), 0.0);
        volume += orient3d(c, points);
    }
    EXPECT_NEAR(volume, 20.0 / 6 + 1.0 / 6, 1e-12);
}

TEST(ConformingRefinement, CellsTooLargeToMeasureAreCountedSteep)
{
    // Both volumes overflow to +infinity, so the ratio across their face is NaN: no bound is
    // known to hold, and the face counts as steep.
    const double s = 1e110;
    std::vector<Point> points{{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, s}, {0, 0, -s}};
    std::vector<Cell> cells{{0, 1, 2, 3}, {0, 2, 1, 4}};
    ASSERT_TRUE(std::isinf(orient3d(cells[0], points)));
    ASSERT_TRUE(std::isinf(orient3d(cells[1], points)));
    std::map<FaceKey, std::int32_t> facets = outerFacets(cells);
    RefinementTally grading;
    refineConformingQuality(cells, points, facets, {}, 1000, 0, {}, {}, nullptr, &grading);
    EXPECT_EQ(grading.count, 1u);
}

TEST(ConformingRefinement, PairedFacesGiveTheMarksOfAFreshPairing)
{
    // A large cell on a small one, listed either way round and with its vertices rotated (the
    // shared face in each slot of the lower cell), and the cube's star around off-centre
    // vertices; graded, and with a non-orthogonality limit: a call given the faces paired
    // among dead cells marks and splits as a call that pairs them itself.
    struct Case {
        std::vector<Point> points;
        std::vector<Cell> cells;
        double limit;
    };
    std::vector<Case> cases;
    for (int rotation = 0; rotation < 4; ++rotation)
        for (const bool reversed : {false, true}) {
            Case c{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 20}, {0.2, 0.2, -1}},
                   {{0, 1, 2, 3}, {0, 2, 1, 4}},
                   0.0};
            for (Cell& cell : c.cells)
                for (int r = 0; r < rotation; ++r)
                    cell = {cell[1], cell[2], cell[0], cell[3]};
            for (Cell& cell : c.cells)
                if (orient3d(cell, c.points) < 0)
                    std::swap(cell[0], cell[1]);
            if (reversed)
                std::swap(c.cells[0], c.cells[1]);
            cases.push_back(c);
        }
    for (const Point centre : {Point{0.1, 0.15, 0.12}, Point{0.8, 0.3, 0.6}})
        for (const double limit : {0.0, 30.0}) {
            const Cube star(centre);
            cases.push_back({star.points, star.cells, limit});
        }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case own = cases[i], given = cases[i];
        std::vector<Cell> listed{{-1, -1, -1, -1}};
        for (const Cell& c : given.cells) {
            listed.push_back(c);
            listed.push_back({-1, -1, -1, -1});
        }
        const std::vector<std::int32_t> across = test::facePairing(listed);
        const FacePairing pairing{listed, across};
        std::map<FaceKey, std::int32_t> ownFacets, givenFacets;
        RefinementTally ownGrading, givenGrading;
        const bool graded = own.limit == 0.0;
        const auto a = refineConformingQuality(own.cells, own.points, ownFacets, {}, 1000,
                                               own.limit, {}, {}, nullptr,
                                               graded ? &ownGrading : nullptr);
        const auto b = refineConformingQuality(
            given.cells, given.points, givenFacets, {}, 1000, given.limit, {}, {}, nullptr,
            graded ? &givenGrading : nullptr, 0.0, nullptr, &pairing);
        EXPECT_EQ(b, a) << i;
        EXPECT_EQ(givenGrading.count, ownGrading.count) << i;
        EXPECT_EQ(givenGrading.maximum, ownGrading.maximum) << i;
        EXPECT_EQ(given.cells, own.cells) << i;
        EXPECT_EQ(given.points.size(), own.points.size()) << i;
        if (i < 8) {
            EXPECT_EQ(ownGrading.count, 1u) << i;
        }
    }
}

}  // namespace
}  // namespace vrix::meshing
