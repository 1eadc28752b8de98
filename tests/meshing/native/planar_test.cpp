// The planar Delaunay triangulation: insertion order, failures, and the constrained flips.

#include "meshing/native/planar.h"
#include "meshing/native/planardelaunay.h"
#include "meshing/native/predicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace vrix::meshing {
namespace {

void expectCounterclockwise(const PlanarTriangulation& t)
{
    for (const PlanarTriangle& tri : t.triangles)
        ASSERT_EQ(orient2d(t.points[std::size_t(tri[0])], t.points[std::size_t(tri[1])],
                           t.points[std::size_t(tri[2])]),
                  1);
}

bool hasEdge(const PlanarTriangulation& t, std::int32_t a, std::int32_t b)
{
    PlanarEdgeIndex index;
    countTriangleEdges(index, t);
    return index.count({std::min(a, b), std::max(a, b)}) != 0;
}

TEST(NativePlanar, InsertionKeepsOldTrianglesFirstAndAppendsTheFan)
{
    PlanarTriangulation t({});
    EXPECT_EQ(t.points.size(), 3u);
    EXPECT_EQ(t.triangles, (std::vector<PlanarTriangle>{{0, 1, 2}}));
    EXPECT_EQ(t.insertPoint({0, 0}), 3);
    EXPECT_EQ(t.triangles, (std::vector<PlanarTriangle>{{0, 1, 3}, {2, 0, 3}, {1, 2, 3}}));

    PlanarTriangulation fresh({});
    try {
        fresh.insertPoint({100, 100});
        ADD_FAILURE() << "a point outside every circumcircle was inserted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Planar surface point insertion failed.");
    }
    EXPECT_EQ(fresh.points.size(), 4u);  // the point stays appended

    // A point exactly on a circumcircle removes that triangle too: (7, 1) lies on the circle
    // through the corners (+-5, +-5), so both triangles of the square go; the kept triangles are
    // exactly those whose circle leaves the point outside, in their old order.
    PlanarTriangulation square({});
    for (UV p : {UV{-5, -5}, UV{5, -5}, UV{5, 5}, UV{-5, 5}})
        square.insertPoint(p);
    const auto old = square.triangles;
    const UV q{7, 1};
    std::vector<PlanarTriangle> kept;
    int onCircle = 0;
    for (const PlanarTriangle& tri : old) {
        const int s =
            inCircle(square.points[std::size_t(tri[0])], square.points[std::size_t(tri[1])],
                     square.points[std::size_t(tri[2])], q);
        if (s < 0)
            kept.push_back(tri);
        onCircle += s == 0;
    }
    EXPECT_EQ(onCircle, 2);
    const std::int32_t r = square.insertPoint(q);
    ASSERT_GT(square.triangles.size(), kept.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), square.triangles.begin()));
    for (std::size_t i = kept.size(); i < square.triangles.size(); ++i)
        EXPECT_EQ(square.triangles[i][2], r);
    expectCounterclockwise(square);

    int polls = 0;
    PlanarTriangulation random([&polls] { ++polls; });
    std::mt19937_64 generator(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int i = 0; i < 300; ++i)
        random.insertPoint({unit(generator), unit(generator)});
    expectCounterclockwise(random);
    EXPECT_GE(polls, 300);
    // Delaunay: no point strictly inside a triangle's circumcircle.
    for (const PlanarTriangle& tri : random.triangles) {
        for (std::size_t p = 0; p < random.points.size(); p += 7)
            EXPECT_LE(inCircle(random.points[std::size_t(tri[0])],
                               random.points[std::size_t(tri[1])],
                               random.points[std::size_t(tri[2])], random.points[p]),
                      0);
    }
    // Without constraints only the Delaunay pass runs, and it finds nothing to flip.
    const auto triangles = random.triangles;
    EXPECT_TRUE(makeConstrainedDelaunay(random, {}));
    EXPECT_EQ(random.triangles, triangles);
}

TEST(NativePlanar, ConstrainedEdges)
{
    // Cocircular corners: the diagonal of the square is not flipped (in-circle 0 is not > 0).
    PlanarTriangulation square({});
    for (UV p : {UV{-1, -1}, UV{1, -1}, UV{1, 1}, UV{-1, 1}})
        square.insertPoint(p);
    const auto triangles = square.triangles;
    EXPECT_TRUE(makeConstrainedDelaunay(square, {}));
    EXPECT_EQ(square.triangles, triangles);

    // The other diagonal, forced in, stays.
    const bool diagonal35 = hasEdge(square, 3, 5);
    const std::int32_t a = diagonal35 ? 4 : 3;
    const std::int32_t b = diagonal35 ? 6 : 5;
    ASSERT_FALSE(hasEdge(square, a, b));
    EXPECT_TRUE(makeConstrainedDelaunay(square, {{a, b}}));
    EXPECT_TRUE(hasEdge(square, a, b));
    expectCounterclockwise(square);

    // A thin fan: a long edge across several triangles is restored by several flips.
    PlanarTriangulation fan({});
    const std::int32_t left = fan.insertPoint({-2, 0});
    for (double x : {-1.0, 0.0, 1.0})
        fan.insertPoint({x, 0.05});
    for (double x : {-1.5, -0.5, 0.5, 1.5})
        fan.insertPoint({x, -0.05});
    const std::int32_t right = fan.insertPoint({2, 0});
    ASSERT_FALSE(hasEdge(fan, left, right));
    EXPECT_TRUE(makeConstrainedDelaunay(fan, {{right, left}}));
    EXPECT_TRUE(hasEdge(fan, left, right));
    expectCounterclockwise(fan);

    // An edge crossing one already restored can never appear.
    EXPECT_FALSE(
        makeConstrainedDelaunay(square, {{a, b}, {diagonal35 ? 3 : 4, diagonal35 ? 5 : 6}}));
}

// The neighbour-walking insertion against the exhaustive one, after every point: the same
// triangles in the same order, the same errors, and the same points after an error.
TEST(NativePlanar, IncrementalInsertionMatchesTheExhaustiveOne)
{
    std::mt19937_64 generator(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<UV> random, grid, shuffled, circle, line, repeats;
    for (int i = 0; i < 400; ++i)
        random.push_back({unit(generator), unit(generator)});
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j)
            grid.push_back({0.1 * i, 0.1 * j});  // many cocircular quadruples
    }
    shuffled = grid;
    std::shuffle(shuffled.begin(), shuffled.end(), generator);
    for (int i = 0; i < 64; ++i) {
        const double a = 0.0981747704246810387 * i;  // 2 pi / 64
        circle.push_back({std::cos(a), std::sin(a)});
    }
    circle.push_back({0.0, 0.0});
    for (int i = 0; i < 40; ++i)
        line.push_back({0.05 * i - 1.0, 0.025 * i - 0.5});
    line.push_back({0.3, 0.9});
    for (int i = 0; i < 60; ++i)
        repeats.push_back(random[std::size_t(i % 20)]);
    // On the enclosing triangle's edge, then outside it: every later insertion is exhaustive.
    std::vector<UV> outside(random.begin(), random.begin() + 30);
    outside.insert(outside.begin() + 10, UV{0.0, -32.0});
    outside.insert(outside.begin() + 20, UV{40.0, 40.0});

    const std::pair<const char*, const std::vector<UV>*> cases[] = {
        {"random", &random}, {"grid", &grid},           {"shuffled grid", &shuffled},
        {"circle", &circle}, {"collinear", &line},      {"repeated points", &repeats},
        {"outside", &outside}};
    // The walk to each point starts at the last fan or, as asked, at a triangle of some point
    // (any one, or none that exists): the triangles never depend on it.
    std::uniform_int_distribution<std::int32_t> anyPoint(-2, 600);
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        PlanarTriangulation exhaustive({});
        PlanarDelaunay incremental({});
        for (const UV& q : *input) {
            std::string expected, found;
            std::int32_t a = -1, b = -1;
            try {
                a = exhaustive.insertPoint(q);
            } catch (const std::runtime_error& e) {
                expected = e.what();
            }
            try {
                b = incremental.insertPoint(q, anyPoint(generator));
            } catch (const std::runtime_error& e) {
                found = e.what();
            }
            ASSERT_EQ(found, expected);
            ASSERT_EQ(b, a);
            const PlanarTriangulation copy = incremental.triangulation();
            ASSERT_EQ(copy.triangles, exhaustive.triangles) << "after point " << a;
            ASSERT_EQ(copy.points.size(), exhaustive.points.size());
        }
        // Its edges are found (until an insertion was exhaustive), a missing one is not, and
        // holding every constrained edge, the triangulation is its own constrained Delaunay
        // triangulation.
        PlanarTriangulation copy = incremental.triangulation();
        PlanarEdgeIndex index;
        countTriangleEdges(index, copy);
        std::vector<PlanarEdge> present;
        for (const auto& [edge, users] : index)
            present.push_back(edge);
        EXPECT_EQ(incremental.hasEdges(present), input != &outside);
        EXPECT_FALSE(incremental.hasEdges({{3, 3}}));
        const auto before = copy.triangles;
        EXPECT_TRUE(makeConstrainedDelaunay(copy, present));
        EXPECT_EQ(copy.triangles, before);
    }
}

// Runs that keep their edge table between point moves give the triangles of fresh runs, with
// moves that flip nothing, moves that flip, and a constrained edge among them.
TEST(NativePlanar, RepeatedConstrainedRunsMatchFreshOnes)
{
    PlanarDelaunay d({});
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int i = 0; i < 200; ++i)
        d.insertPoint({unit(generator), unit(generator)});
    PlanarTriangulation reused = d.triangulation();
    PlanarEdgeIndex index;
    countTriangleEdges(index, reused);
    const std::vector<PlanarEdge> constrained{index.rbegin()->first};
    ConstrainedDelaunay runs;
    ASSERT_TRUE(runs.run(reused, constrained));
    for (const double step : {1e-9, 1e-9, 0.2, 1e-9, 0.3, 0.0, 1e-9}) {
        for (std::size_t v = 3; v < reused.points.size(); v += 5) {
            reused.points[v].u += step * unit(generator);
            reused.points[v].v += step * unit(generator);
        }
        PlanarTriangulation fresh = reused;
        const bool a = makeConstrainedDelaunay(fresh, constrained);
        ASSERT_EQ(runs.run(reused, constrained), a) << step;
        ASSERT_EQ(reused.triangles, fresh.triangles) << step;
    }
}

// A rhombus whose short diagonal joins 4 and 6: moving 3 or 5 (the third corner of one of the
// diagonal's triangles) into the circle of the other triangle must flip the diagonal on a
// reused run, while the diagonal's other three corners stay where they were.
TEST(NativePlanar, ReusedRunFlipsForAMovedThirdCorner)
{
    for (const bool moveFirst : {true, false}) {
        PlanarDelaunay d({});
        for (const UV& p : {UV{0, 0}, UV{1, -0.9}, UV{2, 0}, UV{1, 0.9}})
            d.insertPoint(p);
        PlanarTriangulation reused = d.triangulation();
        ConstrainedDelaunay runs;
        ASSERT_TRUE(runs.run(reused, {}));
        if (moveFirst)
            reused.points[3] = {0.21, 0};
        else
            reused.points[5] = {1.79, 0};
        PlanarTriangulation fresh = reused;
        ASSERT_TRUE(makeConstrainedDelaunay(fresh, {}));
        // Only the diagonal flips: to 3-5, the other triangles as they were.
        const PlanarTriangulation before = d.triangulation();
        std::size_t changed = 0;
        for (std::size_t t = 0; t < before.triangles.size(); ++t)
            changed += fresh.triangles[t] != before.triangles[t];
        ASSERT_EQ(changed, 2u) << moveFirst;
        ASSERT_TRUE(runs.run(reused, {}));
        EXPECT_EQ(reused.triangles, fresh.triangles) << moveFirst;
    }
}

}  // namespace
}  // namespace vrix::meshing
