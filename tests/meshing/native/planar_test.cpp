// The planar Delaunay triangulation: insertion order, failures, and the constrained flips.

#include "meshing/native/planar.h"
#include "meshing/native/predicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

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

}  // namespace
}  // namespace vrix::meshing
