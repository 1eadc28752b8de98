/*
 * Checks how polylines and edges are matched to exact shapes, and what a set of CAD shapes adds up
 * to. nativeSolidEdges turns a solid's edge polylines into typed edges, findFaceLoop gives the
 * index of the surface loop that an edge forms, and geometryStatistics fills counts and bounds
 * passed in by the caller. Inputs are small enough to work out the expected kinds and numbers by
 * hand.
 */
#include "geometry/model/geometryqueries.h"

#include "modelfixtures.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

const double pi = std::acos(-1.0);

// Both ends are included, so n must be at least 2: with n = 1 the division by n - 1 gives no
// number. A start above the end runs clockwise; 20 points from pi/2 to 0 step by -pi/38.
std::vector<Point3> arcPoints(double radius, double from, double to, int n, double z = 0)
{
    std::vector<Point3> points;
    for (int i = 0; i < n; ++i) {
        const double a = from + (to - from) * i / (n - 1);
        points.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return points;
}

TEST(GeometryQueries, PolylinesBecomeLinesCirclesArcsOrSplines)
{
    Solid cylinder;
    cylinder.kind = 9;
    cylinder.radius = 1;
    cylinder.dimensions = {0, 0, 2};
    std::vector<std::vector<Point3>> polylines{
        {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {2, 0, 0}},  // straight
        arcPoints(1, 0, 2 * pi, 129, 2),                 // the top rim, closed
        arcPoints(3, pi / 2, 0, 20),                     // a quarter turn, clockwise
        {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}},    // a zigzag
        {{5, 5, 5}},                                     // too short: skipped
    };
    const std::vector<Edge> edges = nativeSolidEdges(cylinder, polylines);
    // Five polylines give four edges. The single point comes last, so dropping it does not shift
    // the indexes used below.
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0].kind, 2);
    EXPECT_EQ(edges[0].b.x, 2.0);
    EXPECT_EQ(edges[1].kind, 4);
    EXPECT_NEAR(edges[1].center.z, 2.0, 1e-12);
    EXPECT_NEAR(edges[1].radius, 1.0, 1e-12);
    EXPECT_EQ(edges[2].kind, 3);
    EXPECT_NEAR(edges[2].last - edges[2].first, pi / 2, 1e-9);
    EXPECT_NEAR(edges[2].valueAt(0).y, 3.0, 1e-9);  // runs the way the polyline runs
    EXPECT_NEAR(edges[2].valueAt(1).x, 3.0, 1e-9);
    EXPECT_EQ(edges[3].kind, 5);
    // At degree 1 the four poles keep the corners of the zigzag; a higher degree would round them.
    EXPECT_EQ(edges[3].degree, 1);
    EXPECT_EQ(edges[3].poles.size(), 4u);

    // On a mesh body the rim is a circle through its points.
    const Solid mesh = meshCube({-1, -1, 0}, 2);
    const std::vector<Edge> fitted = nativeSolidEdges(mesh, {arcPoints(1, 0, 2 * pi, 90, 2)});
    ASSERT_EQ(fitted.size(), 1u);
    EXPECT_EQ(fitted[0].kind, 4);
    EXPECT_TRUE(nativeSolidEdges(Solid(), polylines).empty());
}

TEST(GeometryQueries, FaceLoopOfACircle)
{
    const Edge rim = circle({0, 0, 0}, 1);
    Surface disc;
    ASSERT_TRUE(planarSurfaceFromEdges({rim}, disc));
    EXPECT_EQ(findFaceLoop(disc, rim, 0), 0);

    Surface plate = rectangle({-2, -2, 0}, 4, 4);
    BoundaryLoop hole{BoundaryEdge{rim, true}};
    plate.loops.push_back(hole);
    ASSERT_TRUE(normalizeLoops(plate));
    EXPECT_EQ(findFaceLoop(plate, rim, 0), 1);

    Surface twice = disc;
    twice.loops.push_back(twice.loops[0]);
    // Two loops match the rim, so there is no single answer and -1 is returned, as when none
    // matches.
    EXPECT_EQ(findFaceLoop(twice, rim, 0), -1);
    EXPECT_EQ(findFaceLoop(disc, line({0, 0, 0}, {1, 0, 0}), 0), -1);
    EXPECT_EQ(findFaceLoop(disc, circle({0, 0, 0}, 1.5), 0), -1);
}

TEST(GeometryQueries, StatisticsCountSharedShapesOnce)
{
    // Odd start values show what an empty list does: the counts are set to zero, but the bounds
    // are left as they were.
    std::array<std::int32_t, 4> counts{9, 9, 9, 9};
    std::array<double, 6> bounds{7, 7, 7, 7, 7, 7};
    geometryStatistics({}, counts, bounds);
    EXPECT_EQ(counts, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(bounds[0], 7.0);

    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(1, 2, 3), 1, 1, 1).Shape();
    geometryStatistics({{"Body1", box}, {"Same", box}}, counts, bounds);
    EXPECT_EQ(counts, (std::array<std::int32_t, 4>{1, 6, 12, 8}));
    EXPECT_NEAR(bounds[0], 1.0, 1e-6);
    EXPECT_NEAR(bounds[5], 4.0, 1e-6);
}

}  // namespace
