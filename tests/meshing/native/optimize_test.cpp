// Quality optimisation by vertex moves on a star of tetrahedra: the cube's 2 x 2 surface grids
// joined to one interior vertex.

#include "fixtures.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/optimize.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/scorebar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vrix::meshing {
namespace {

bool same(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool same(const std::vector<Point>& a, const std::vector<Point>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Point& p, const Point& q) { return same(p, q); });
}

struct Star {
    Surface cube = test::cubeSurface(2);
    std::vector<Point> points = cube.points;
    std::vector<Cell> cells;
    std::map<FaceKey, std::int32_t> facets;
    std::int32_t centre = 0;

    explicit Star(Point at = {0.5, 0.5, 0.5})
    {
        centre = std::int32_t(points.size());
        points.push_back(at);
        for (const Triangle& t : cube.triangles) {
            Cell c{t.v[0], t.v[1], t.v[2], centre}, out;
            EXPECT_TRUE(positiveCell(c, points, out));
            cells.push_back(out);
            facets[sortedKey(t.v)] = t.patch;
        }
    }
    std::int32_t vertexAt(Point p) const { return test::indexOf(points, p); }
    double worstQuality() const
    {
        double worst = 0;
        for (const Cell& c : cells)
            worst = std::max(worst, tetQuality(c, points));
        return worst;
    }
};

TEST(QualityOptimization, CleanMeshStaysAsItIs)
{
    Star star;
    const auto before = star.points;
    int polls = 0;
    EXPECT_EQ(
        optimizeQuality(star.cells, star.points, star.facets, [&] { ++polls; }, 0, false, {}, {}),
        0u);
    EXPECT_TRUE(same(star.points, before));
    EXPECT_GE(polls, 1);
}

TEST(QualityOptimization, InteriorVertexMovesAndBoundaryStaysWhenFixed)
{
    Star star({0.5, 0.5, 0.97});
    const auto before = star.points;
    const double worst = star.worstQuality();
    const auto moves = optimizeQuality(star.cells, star.points, star.facets, {}, 0, true, {}, {});
    EXPECT_GT(moves, 0u);
    for (std::size_t v = 0; v + 1 < before.size(); ++v)
        EXPECT_TRUE(same(star.points[v], before[v])) << v;
    EXPECT_LT(star.points.back().z, 0.97);
    EXPECT_LT(star.worstQuality(), worst);
    for (const Cell& c : star.cells)
        EXPECT_GT(orient3d(c, star.points), 0.0);
}

TEST(QualityOptimization, BoundaryVerticesSlideInTheirPatchPlaneOnly)
{
    Star star;
    // The centre of the top face pushed towards an edge of it, within its plane.
    const std::int32_t top = star.vertexAt({0.5, 0.5, 1});
    star.points[std::size_t(top)].x = 0.92;
    const auto before = star.points;
    EXPECT_GT(optimizeQuality(star.cells, star.points, star.facets, {}, 0, false, {}, {}), 0u);
    EXPECT_LT(star.points[std::size_t(top)].x, 0.92);
    EXPECT_EQ(star.points[std::size_t(top)].z, 1.0);
    // Edge midpoints (two patches) and corners (three) never move.
    for (const Point p : {Point{0.5, 0, 0}, Point{1, 0.5, 1}, Point{0, 0, 0}, Point{1, 1, 1}}) {
        const std::int32_t v = star.vertexAt(p);
        EXPECT_TRUE(same(star.points[std::size_t(v)], before[std::size_t(v)]));
    }
    for (const Cell& c : star.cells)
        EXPECT_GT(orient3d(c, star.points), 0.0);

    // The same with three independent constraint directions, or none at all, for every vertex:
    // only the interior vertex may move.
    for (const std::vector<Point>& normals :
         {std::vector<Point>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, std::vector<Point>{}}) {
        Star constrained;
        constrained.points[std::size_t(top)].x = 0.92;
        const auto start = constrained.points;
        optimizeQuality(constrained.cells, constrained.points, constrained.facets, {}, 0, false, {},
                        [&](std::int32_t) { return normals; });
        for (std::size_t v = 0; v + 1 < start.size(); ++v)
            EXPECT_TRUE(same(constrained.points[v], start[v])) << v;
    }

    // A face predicate that refuses everything keeps the boundary where it is.
    Star refused;
    refused.points[std::size_t(top)].x = 0.92;
    optimizeQuality(refused.cells, refused.points, refused.facets, {}, 0, false,
                    [](const std::array<std::int32_t, 3>&, std::int32_t) { return false; }, {});
    EXPECT_EQ(refused.points[std::size_t(top)].x, 0.92);
}

TEST(QualityOptimization, MissingBoundaryFaceStopsBeforeAnyMove)
{
    // The first, a middle and the last facet in key order.
    for (const std::size_t missing : {std::size_t(0), std::size_t(23), std::size_t(47)}) {
        Star star({0.5, 0.5, 0.97});
        ASSERT_EQ(star.facets.size(), 48u);
        star.facets.erase(std::next(star.facets.begin(), std::ptrdiff_t(missing)));
        const auto before = star.points;
        try {
            optimizeQuality(star.cells, star.points, star.facets, {}, 0, true, {}, {});
            ADD_FAILURE() << "no error without facet " << missing;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Quality optimization changed a boundary facet.");
        }
        EXPECT_TRUE(same(star.points, before)) << missing;
    }
}

TEST(QualityOptimization, FacetsOffTheMeshAreIgnored)
{
    // Facets between and after the mesh's own in key order change no patch and no move.
    Star plain, extra;
    const std::int32_t top = plain.vertexAt({0.5, 0.5, 1});
    plain.points[std::size_t(top)].x = 0.92;
    extra.points[std::size_t(top)].x = 0.92;
    const auto n = std::int32_t(extra.points.size());
    for (const FaceKey key : {FaceKey{0, 1, n}, FaceKey{2, 3, n + 1}, FaceKey{n, n + 1, n + 2}})
        extra.facets[key] = 7;
    const auto moves = optimizeQuality(plain.cells, plain.points, plain.facets, {}, 0, false, {}, {});
    EXPECT_GT(moves, 0u);
    EXPECT_EQ(optimizeQuality(extra.cells, extra.points, extra.facets, {}, 0, false, {}, {}), moves);
    EXPECT_TRUE(same(plain.points, extra.points));
}

TEST(QualityOptimization, HandsOutTheFacePairing)
{
    Star star({0.5, 0.5, 0.97});
    LargeVector<std::int32_t> pairing;
    optimizeQuality(star.cells, star.points, star.facets, {}, 0, true, {}, {}, &pairing);
    EXPECT_EQ(pairing, matchFaceSlots(star.cells, "unused"));

    // A face of three cells: no pairing.
    star.cells.push_back(star.cells[0]);
    pairing.assign(3, 0);
    optimizeQuality(star.cells, star.points, star.facets, {}, 0, true, {}, {}, &pairing);
    EXPECT_TRUE(pairing.empty());
}

TEST(QualityOptimization, TakesEarlierVerdictsOnlyWhereTheyStand)
{
    // After a first pass, a second one with the verdicts it left moves exactly as one without:
    // on the same mesh, with the interior vertex put back where its cells offend, with the
    // cells in another order, and put back with the boundary vertices then free to slide in
    // their planes.
    for (int variant = 0; variant < 4; ++variant) {
        const bool fixBoundary = variant != 3;
        Star star({0.5, 0.5, 0.97});
        QualityVerdicts verdicts;
        EXPECT_GT(optimizeQuality(star.cells, star.points, star.facets, {}, 0, true, {}, {},
                                  nullptr, nullptr, &verdicts),
                  0u);
        EXPECT_TRUE(std::ranges::equal(verdicts.cells, star.cells));
        if (variant == 1 || variant == 3)
            star.points.back() = {0.5, 0.5, 0.97};
        if (variant == 2)
            std::rotate(star.cells.begin(), star.cells.begin() + 5, star.cells.end());
        Star fresh = star;
        const auto moves =
            optimizeQuality(fresh.cells, fresh.points, fresh.facets, {}, 0, fixBoundary, {}, {});
        EXPECT_EQ(optimizeQuality(star.cells, star.points, star.facets, {}, 0, fixBoundary, {},
                                  {}, nullptr, &verdicts, nullptr),
                  moves)
            << variant;
        EXPECT_TRUE(same(star.points, fresh.points)) << variant;
        EXPECT_TRUE(verdicts.cells.empty());
        if (variant == 1 || variant == 3) {
            EXPECT_GT(moves, 0u);
        }
    }
}

TEST(QualityOptimization, TakesTheEarlierPairingOfTheCellsStillThere)
{
    // A second call that takes the faces of the cells still there as paired by the first moves
    // and pairs exactly as one that pairs every face afresh: with the cells as they were, with
    // most cells out of the order the earlier ones are matched in, with a cell split in four
    // (new cells on each other's faces and on faces whose other cell is gone), and with a cell
    // repeated, which puts its faces on three cells.
    struct Case {
        const char* name;
        void (*change)(Star&);
    };
    const Case cases[] = {
        {"unchanged", [](Star&) {}},
        {"reordered",
         [](Star& s) { std::rotate(s.cells.begin(), s.cells.begin() + 20, s.cells.end()); }},
        {"split",
         [](Star& s) {
             const Cell cell = s.cells[3];
             Point m{0, 0, 0};
             for (const std::int32_t v : cell)
                 m = geometry::add(m, geometry::scale(s.points[std::size_t(v)], 0.25));
             s.points.push_back(m);
             for (std::size_t k = 0; k < 4; ++k) {
                 Cell part = cell;
                 part[k] = std::int32_t(s.points.size() - 1);
                 if (k == 0)
                     s.cells[3] = part;
                 else
                     s.cells.push_back(part);
             }
         }},
        {"repeated", [](Star& s) { s.cells.push_back(s.cells[7]); }},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.name);
        Star star({0.5, 0.5, 0.97});
        QualityVerdicts verdicts;
        ASSERT_GT(optimizeQuality(star.cells, star.points, star.facets, {}, 0, true, {}, {},
                                  nullptr, nullptr, &verdicts),
                  0u);
        EXPECT_EQ(verdicts.links, matchFaceSlots(star.cells, "unused"));
        star.points[std::size_t(star.centre)] = {0.5, 0.5, 0.97};
        change.change(star);
        Star fresh = star;
        LargeVector<std::int32_t> freshPairing, pairing;
        const auto moves = optimizeQuality(fresh.cells, fresh.points, fresh.facets, {}, 0, true,
                                           {}, {}, &freshPairing);
        EXPECT_EQ(optimizeQuality(star.cells, star.points, star.facets, {}, 0, true, {}, {},
                                  &pairing, &verdicts),
                  moves);
        EXPECT_GT(moves, 0u);
        EXPECT_TRUE(same(star.points, fresh.points));
        EXPECT_EQ(pairing, freshPairing);
        EXPECT_EQ(pairing.empty(), std::string(change.name) == "repeated");
    }
}

// Two cells on the triangle (0,0,0), (1,0,0), (0,1,0), their apexes at (dx, 0, +-h), all scaled
// by s (twoCellsOnTriangle), every vertex on the boundary and fixed. All faces are clearly within the limits at dx
// 0.3; the shared face alone needs the exact measures to be cleared at 1.5, the outer faces at 3,
// neither near the degeneracy guards; at s 1e-9 every face is; the shared face is skewed far
// beyond the reconnection's limit at dx 30, and the cells are flat beyond its aspect-ratio limit
// at h 1e-4.
// The cells left in doubt hold every cell the reconnection's own judgement would take, from the
// first call and from a second that takes the first one's verdicts.
TEST(QualityOptimization, SuspectsHoldEveryCellTheReconnectionTakes)
{
    struct Case {
        double dx, h, s;
        std::vector<std::int32_t> suspects;
        bool offends;  // by the reconnection's limits
    };
    for (const Case& t : {Case{0.3, 0.5, 1, {}, false}, Case{1.5, 0.75, 1, {}, false},
                          Case{3, 0.5, 1, {}, false}, Case{0.3, 0.5, 1e-9, {0, 1}, false},
                          Case{30, 0.5, 1, {0, 1}, true}, Case{0.3, 1e-4, 1, {0, 1}, true}}) {
        SCOPED_TRACE(testing::Message() << t.dx << " " << t.s);
        auto [points, cells, facets] = test::twoCellsOnTriangle(t.dx, t.h, t.s);
        bool offends = false;
        for (int c = 0; c < 2; ++c) {
            const Point x = cellCentroid(cells[std::size_t(c)], points);
            const Point y = cellCentroid(cells[std::size_t(1 - c)], points);
            offends = offends || tetQualityExceeds(cells[std::size_t(c)], points, 1000);
            for (int k = 0; k < 4; ++k) {
                const auto face = tetFace(cells[std::size_t(c)], k);
                const bool shared = sortedKey(face) == FaceKey{0, 1, 2};
                offends = offends || faceSkewnessExceeds(face, points, x, shared ? &y : nullptr, 4);
            }
        }
        EXPECT_EQ(offends, t.offends);

        QualityVerdicts verdicts;
        std::vector<std::int32_t> first{-1}, second{-1};
        EXPECT_EQ(optimizeQuality(cells, points, facets, {}, 0, true, {}, {}, nullptr, nullptr,
                                  &verdicts, &first),
                  0u);
        EXPECT_EQ(first, t.suspects);
        optimizeQuality(cells, points, facets, {}, 0, true, {}, {}, nullptr, &verdicts, nullptr,
                        &second);
        EXPECT_EQ(second, t.suspects);
    }
}

TEST(QualityOptimization, TakesEarlierVerdictsOfFacesOnlyWhereTheBoundaryStands)
{
    // With either cell of the two gone, the shared face is on the boundary: the one left, whose
    // verdict on that face was taken with its neighbour there, leaves the suspects a call
    // without earlier verdicts leaves.
    for (const double dx : {0.3, 1.5, 3.0, 30.0})
        for (int dropped = 0; dropped < 2; ++dropped) {
            SCOPED_TRACE(testing::Message() << dx << " " << dropped);
            auto [points, cells, facets] = test::twoCellsOnTriangle(dx, 0.5, 1);
            QualityVerdicts verdicts;
            optimizeQuality(cells, points, facets, {}, 0, true, {}, {}, nullptr, nullptr,
                            &verdicts);
            cells.erase(cells.begin() + dropped);
            facets[FaceKey{0, 1, 2}] = 0;
            std::vector<std::int32_t> fresh{-1}, taken{-1};
            optimizeQuality(cells, points, facets, {}, 0, true, {}, {}, nullptr, nullptr, nullptr,
                            &fresh);
            optimizeQuality(cells, points, facets, {}, 0, true, {}, {}, nullptr, &verdicts,
                            nullptr, &taken);
            EXPECT_EQ(taken, fresh);
        }
}

TEST(QualityOptimization, ScoreComparisonOrder)
{
    QualityScore base;
    base.maxCellRatio = 0.5;
    QualityScore worse = base;
    worse.maxCellRatio = 1.5;
    EXPECT_TRUE(betterScore(base, worse));
    EXPECT_FALSE(betterScore(worse, base));
    // A tie in every step is not better.
    EXPECT_FALSE(betterScore(base, base));
    QualityScore skewed = base;
    skewed.skewedFaces = 1;
    EXPECT_TRUE(betterScore(base, skewed));
    QualityScore lessExcess = base;
    lessExcess.cellExcess = -1;
    EXPECT_TRUE(betterScore(lessExcess, base));
    // Defects below 70 degrees do not decide.
    QualityScore defect = base;
    defect.maxDefect = 0.5;
    EXPECT_FALSE(betterScore(base, defect));
}

// A trial's faces are first scored on their non-orthogonality alone, against a bar whose first
// checks were settled once: the shortcut must give surelyLoses' verdict on every such score,
// and a face of small non-orthogonality must leave that verdict as it was.
TEST(QualityOptimization, DefectOnlyVerdictMatchesTheFullOne)
{
    struct Bar {
        int badCells, skewedFaces;
        double maxCellRatio, maxSkewness;
    };
    const Bar bars[] = {{0, 0, 0.5, 1.0}, {0, 0, 1.0, 3.8}, {0, 0, 1.00000005, 0.0},
                        {0, 0, 1.2, 0.0}, {0, 0, 0.0, 4.5},  {1, 0, 0.5, 0.0},
                        {0, 2, 0.5, 0.0}};
    const double defects[] = {0.0, 0.15, 0.3, scoring::kDefect65, 0.66, 0.7, 0.9, 1.5};
    for (const Bar& b : bars)
        for (const int barNonOrthogonal : {0, 1})
            for (const double barDefect : defects) {
                QualityScore bar;
                bar.badCells = b.badCells;
                bar.skewedFaces = b.skewedFaces;
                bar.maxCellRatio = b.maxCellRatio;
                bar.maxSkewness = b.maxSkewness;
                bar.nonOrthogonalFaces = barNonOrthogonal;
                bar.maxDefect = barDefect;
                bar.defectExcess = barDefect * barDefect;
                const scoring::ScoreBar scoreBar(bar);
                for (const double d1 : defects)
                    for (const double d2 : defects) {
                        QualityScore probe;
                        scoring::addDefect(probe, d1);
                        const bool lostBefore = scoreBar.surelyLoses(probe);
                        scoring::addDefect(probe, d2);
                        const bool loses = scoreBar.surelyLoses(probe);
                        // A face up to 0.2 never changes the verdict, so it is not asked.
                        if (d2 <= 0.2) {
                            EXPECT_EQ(loses, lostBefore);
                        }
                        if (scoreBar.defectsCanLose()) {
                            EXPECT_EQ(scoreBar.surelyLosesOnDefects(probe), loses);
                        } else {
                            EXPECT_FALSE(loses);
                        }
                    }
            }
}

}  // namespace
}  // namespace vrix::meshing
