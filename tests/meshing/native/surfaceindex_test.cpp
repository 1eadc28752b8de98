// The surface search tree: build, box queries, closest points, and the point-in-domain
// classification.

#include "fixtures.h"

#include "meshing/native/surfaceindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>

namespace vrix::meshing {
namespace {

TEST(NativeSurfaceIndex, EmptyTreeAndRejectingFilter)
{
    const std::vector<Point> points;
    const std::vector<Triangle> triangles;
    const SurfaceIndex empty(points, triangles);
    EXPECT_TRUE(empty.nodes.empty());
    const auto hit = empty.closestPoint({1, 2, 3});
    EXPECT_EQ(hit.triangle, -1);
    EXPECT_EQ(hit.distance2, std::numeric_limits<double>::infinity());
    EXPECT_EQ(hit.point.x, 0.0);
    EXPECT_EQ(hit.point.y, 0.0);
    EXPECT_EQ(hit.point.z, 0.0);
    int visits = 0;
    empty.visitBox({0, 0, 0, 1, 1, 1}, 10.0, [&visits](std::int32_t) { ++visits; });
    EXPECT_EQ(visits, 0);

    const Surface cube = test::cubeSurface(1);
    const SurfaceIndex index(cube.points, cube.triangles);
    const auto none = index.closestPoint({0.5, 0.5, 3}, [](std::int32_t) { return false; });
    EXPECT_EQ(none.triangle, -1);
    EXPECT_EQ(none.distance2, std::numeric_limits<double>::infinity());
}

TEST(NativeSurfaceIndex, ClosestPoints)
{
    const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                       {2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // Two triangles sharing the edge (1, 2), one with all corners equal, one collinear.
    const std::vector<Triangle> triangles = {
        {{0, 1, 2}, 0, -1}, {{1, 3, 2}, 1, -1}, {{4, 5, 6}, 0, -1}, {{4, 7, 4}, 0, -1}};
    EXPECT_DOUBLE_EQ(pointTriangleDistance2({0.25, 0.25, 2}, points[0], points[1], points[2]), 4.0);
    EXPECT_DOUBLE_EQ(pointTriangleDistance2({2, 3, 0}, points[4], points[5], points[6]), 9.0);
    EXPECT_DOUBLE_EQ(pointTriangleDistance2({2.5, 1, 0}, points[4], points[7], points[4]), 1.0);
    EXPECT_DOUBLE_EQ(pointTriangleDistance2({-1, -1, 0}, points[0], points[1], points[2]), 2.0);

    const SurfaceIndex index(points, triangles);
    // On the shared edge: distance 0 from both; the first found stays the hit.
    const auto onEdge = index.closestPoint({0.5, 0.5, 0});
    EXPECT_EQ(onEdge.distance2, 0.0);
    EXPECT_TRUE(onEdge.triangle == 0 || onEdge.triangle == 1);
    const auto above = index.closestPoint({0.8, 0.8, 1});
    EXPECT_EQ(above.triangle, 1);
    EXPECT_DOUBLE_EQ(above.distance2, 1.0);
    EXPECT_DOUBLE_EQ(above.point.x, 0.8);
    const auto filtered = index.closestPoint(
        {0.8, 0.8, 1}, [&](std::int32_t t) { return triangles[std::size_t(t)].patch == 0; });
    EXPECT_EQ(filtered.triangle, 0);
    EXPECT_DOUBLE_EQ(filtered.distance2, 1.0 + 0.09 + 0.09 - 0.0);
    EXPECT_EQ(norm({3, 4, 12}), 13.0);
}

TEST(NativeSurfaceIndex, FilteredClosestPointMatchesFullScan)
{
    // A soup of small triangles in four tagged groups, queried near and far from it, at the
    // origin and far from it: the tree's hit is as near as the nearest triangle of the group,
    // bit for bit, however the leaves are pruned.
    for (const double offset : {0.0, 1e6}) {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(-0.5, 0.5);
        std::uniform_real_distribution<double> small(-0.02, 0.02);
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        for (int i = 0; i < 3000; ++i) {
            const Point c{offset + unit(random), unit(random), 0.1 * unit(random)};
            const std::int32_t b = std::int32_t(points.size());
            for (int k = 0; k < 3; ++k)
                points.push_back({c.x + small(random), c.y + small(random), c.z + small(random)});
            triangles.push_back({{b, b + 1, b + 2}, 0, i % 4});
        }
        const SurfaceIndex index(points, triangles);
        for (int i = 0; i < 400; ++i) {
            const double lift = i % 2 == 0 ? 0.001 : 0.7;
            const Point q{offset + unit(random), unit(random), lift * unit(random)};
            const int face = i % 4;
            double best = std::numeric_limits<double>::infinity();
            for (const Triangle& t : triangles) {
                if (t.face == face)
                    best = std::min(best, pointTriangleDistance2(q, points[std::size_t(t.v[0])],
                                                                 points[std::size_t(t.v[1])],
                                                                 points[std::size_t(t.v[2])]));
            }
            const auto hit = index.closestPoint(
                q, [&](std::int32_t t) { return triangles[std::size_t(t)].face == face; });
            ASSERT_GE(hit.triangle, 0);
            EXPECT_EQ(triangles[std::size_t(hit.triangle)].face, face);
            EXPECT_EQ(hit.distance2, best) << offset << " " << i;
            // The early-stopping query answers "within the limit" as the nearest hit does, at
            // the nearest distance itself and just below it.
            auto ofFace = [&](std::int32_t t) { return triangles[std::size_t(t)].face == face; };
            EXPECT_TRUE(index.anyWithin(q, best, ofFace)) << offset << " " << i;
            EXPECT_FALSE(index.anyWithin(q, std::nextafter(best, 0.0), ofFace)) << offset << " " << i;
            EXPECT_EQ(index.anyWithin(q, 4.0 * best, ofFace), true);
        }
        EXPECT_FALSE(index.anyWithin({offset, 0, 0}, 100.0, [](std::int32_t) { return false; }));
    }
}

TEST(NativeSurfaceIndex, PreparedTrianglesMeasureAsTheirCorners)
{
    // Ordinary, needle, sliver and degenerate triangles, against points inside, beside edges and
    // corners, exactly at corners and edge midpoints (where edges tie) and off the plane: a
    // prepared triangle's closest point and distance are those of its corners bit for bit, and
    // its early-stopping "within a limit" answers as that distance does.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto point = [&] {
        return Point{unit(random), unit(random), unit(random)};
    };
    auto mix = [](const Point& a, const Point& b, double t) {
        return geometry::add(a, geometry::scale(geometry::subtract(b, a), t));
    };
    for (int i = 0; i < 4000; ++i) {
        Point a = point(), b = point(), c = point();
        if (i % 6 == 1)
            c = mix(a, b, 0.3);  // collinear
        if (i % 6 == 2)
            c = geometry::add(b, {1e-9, -2e-9, 1e-9});  // a needle
        if (i % 6 == 3)
            b = a;  // a repeated corner
        const Point corners[3] = {a, b, c};
        const PreparedTriangle prepared(a, b, c);
        const Point inside =
            mix(mix(a, b, std::fabs(unit(random))), c, 0.5 * std::fabs(unit(random)));
        const Point queries[] = {point(),
                                 geometry::add(inside, geometry::scale(point(), 1e-3)),
                                 corners[i % 3],
                                 mix(corners[i % 3], corners[(i + 1) % 3], 0.5),
                                 mix(corners[i % 3], corners[(i + 1) % 3], 1.5)};
        for (const Point& q : queries) {
            Point expected, got;
            double expected2 = 0.0, got2 = 0.0;
            closestPointOnTriangle(q, a, b, c, expected, expected2);
            prepared.closest(q, got, got2);
            ASSERT_EQ(got2, expected2) << i;
            ASSERT_EQ(got.x, expected.x) << i;
            ASSERT_EQ(got.y, expected.y) << i;
            ASSERT_EQ(got.z, expected.z) << i;
            // The early-stopping answer agrees with the distance at it and just below it.
            for (const double limit : {expected2, std::nextafter(expected2, 0.0), 4.0 * expected2})
                ASSERT_EQ(prepared.within(q, limit), expected2 <= limit) << i;
        }
    }
}

TEST(NativeSurfaceIndex, BarycentricTestAnswersAsItsQuotients)
{
    // Numerators around the edges of the triangle (zero, tiny of either sign, underflowing
    // quotients), sums at and a few units in the last place around w, huge and non-finite
    // values, for small, unit and large w: the test that divides only where it must answers as
    // the quotients do.
    auto byQuotients = [](double nb, double ng, double w) {
        const double beta = nb / w, gamma = ng / w;
        return beta >= 0.0 && gamma >= 0.0 && beta + gamma <= 1.0;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    for (const double w : {2e-30, 1e-12, 0.37, 1.0, 3e5, 1e300}) {
        std::vector<double> values{0.0, -0.0, tiny, -tiny, 1e-310, -1e-310, 1e-300 * w,
                                   -1e-300 * w, 0.5 * w, w, -w, 2.0 * w, 1e308, inf, -inf, nan};
        for (int i = 0; i < 200; ++i)
            values.push_back(share(random) * w);
        for (const double nb : values) {
            // Partners that put the sum at w and a few units around it.
            std::vector<double> partners = values;
            double at = w - nb;
            for (int k = 0; k < 6; ++k) {
                partners.push_back(at);
                partners.push_back(-at);
                at = std::nextafter(at, inf);
            }
            at = w - nb;
            for (int k = 0; k < 6; ++k)
                partners.push_back(at = std::nextafter(at, -inf));
            for (const double ng : partners) {
                ASSERT_EQ(barycentricInside(nb, ng, w), byQuotients(nb, ng, w))
                    << nb << " " << ng << " " << w;
                ASSERT_EQ(barycentricInside(ng, nb, w), byQuotients(ng, nb, w))
                    << ng << " " << nb << " " << w;
            }
        }
    }
}

TEST(NativeSurfaceIndex, BoxDistanceAnswersAsThePerAxisSum)
{
    // The box distance every search prunes by, bit for bit the per-axis sum of the larger of
    // (min - q), 0 and (q - max) squared, taken in axis order: points inside, on a face, off a
    // corner, at signed zeros, far out, not finite, and boxes with NaN or inverted bounds. The
    // order of the sum and which operand a NaN or a tie leaves decide whether a box is pruned.
    auto expected = [](const double* min, const double* max, const Point& q) {
        const double c[3] = {q.x, q.y, q.z};
        double sum = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double d = std::max({min[a] - c[a], 0.0, c[a] - max[a]});
            sum += d * d;
        }
        return sum;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Box> boxes = {{0.0, 0.0, 0.0, 1.0, 1.0, 1.0},
                                    {-0.0, -0.0, -0.0, 0.0, 0.0, 0.0},
                                    {0.1, 1e-300, -3.0, 0.3, 2e-300, 1e300},
                                    {nan, 0.0, 0.0, 1.0, nan, 1.0},
                                    {1.0, 1.0, 1.0, 0.0, 0.0, 0.0},
                                    {-inf, 0.0, 0.5, inf, 0.0, 0.5}};
    std::vector<Point> queries = {{0.5, 0.5, 0.5}, {-0.0, 0.0, -0.0}, {1.0, 2.0, -1.0},
                                  {0.2, 1.5e-300, 7.0}, {1e200, -1e200, 3e-200},
                                  {nan, 0.5, 0.5}, {0.5, inf, -inf}, {-inf, 0.5, nan}};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-2.0, 3.0);
    for (int i = 0; i < 200; ++i)
        queries.push_back({coordinate(random), coordinate(random), coordinate(random)});
    for (const Box& box : boxes) {
        for (const Point& q : queries) {
            const double want = expected(box.data(), box.data() + 3, q);
            const double got = SurfaceIndex::boxDistance2(box.data(), box.data() + 3, q);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << q.x << " " << q.y << " " << q.z;
            else
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
                    << box[0] << " " << q.x << " " << q.y << " " << q.z;
        }
    }
}

TEST(NativeSurfaceIndex, TreeShapeAndBoxQueries)
{
    // Ranges of eight or fewer triangles are leaves; nine or more are split.
    for (int n : {1, 8, 9, 200}) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        for (int i = 0; i < n; ++i) {
            const std::int32_t b = std::int32_t(points.size());
            points.push_back({double(i), 0, 0});
            points.push_back({i + 0.5, 1, 0});
            points.push_back({double(i), 0, 1});
            triangles.push_back({{b, b + 1, b + 2}, 0, -1});
        }
        const SurfaceIndex index(points, triangles);
        for (const auto& node : index.nodes) {
            const bool leaf = node.children[0] < 0;
            EXPECT_EQ(leaf, node.last - node.first <= 8);
        }
        // A point box with d = 0 visits exactly the triangles whose boxes hold the point.
        const Point q{3.25, 0.5, 0.5};
        std::set<std::int32_t> visited;
        index.visitBox({q.x, q.y, q.z, q.x, q.y, q.z}, 0.0,
                       [&visited](std::int32_t t) { EXPECT_TRUE(visited.insert(t).second); });
        std::set<std::int32_t> expected;
        for (std::int32_t t = 0; t < n; ++t) {
            if (q.x >= t && q.x <= t + 0.5)
                expected.insert(t);
        }
        EXPECT_EQ(visited, expected) << n;
        // Grown by 0.75 the box reaches x in [2.5, 4]: triangles 2 (touching), 3 and 4.
        std::vector<std::int32_t> near;
        index.collectNear({q.x, q.y, q.z, q.x, q.y, q.z}, 0.75, near);
        std::set<std::int32_t> expectedNear;
        for (std::int32_t t = 2; t <= 4 && t < n; ++t)
            expectedNear.insert(t);
        EXPECT_EQ(std::set<std::int32_t>(near.begin(), near.end()), expectedNear) << n;
        EXPECT_EQ(near.size(), expectedNear.size());
    }
}

// A box query visits exactly the triangles whose own box meets the grown query box on every
// axis, bounds included; a NaN anywhere in the query meets nothing. Each axis is checked on its
// own (a query wide on the other two), against a scan of the triangles with the comparisons
// written out.
TEST(NativeSurfaceIndex, BoxQueriesTestEveryAxisAndBound)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cell(0, 9);
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    for (std::int32_t t = 0; t < 300; ++t) {
        // Corners on a grid of quarters, so that query bounds fall exactly on box bounds.
        for (int k = 0; k < 3; ++k)
            points.push_back({cell(random) * 0.25, cell(random) * 0.25, cell(random) * 0.25});
        triangles.push_back({{3 * t, 3 * t + 1, 3 * t + 2}, 0, -1});
    }
    const SurfaceIndex index(points, triangles);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int axis = 0; axis < 3; ++axis) {
        for (double low : {-1.0, 0.5, 1.0, 1.25, 2.25, 3.0, nan}) {
            for (double width : {0.0, 0.25, 1.0}) {
                for (double d : {0.0, 0.25}) {
                    Box box{-10, -10, -10, 10, 10, 10};
                    box[std::size_t(axis)] = low;
                    box[std::size_t(axis) + 3] = low + width;
                    std::set<std::int32_t> visited;
                    index.visitBox(box, d, [&](std::int32_t t) {
                        EXPECT_TRUE(visited.insert(t).second);
                    });
                    std::set<std::int32_t> expected;
                    for (std::int32_t t = 0; t < 300; ++t) {
                        bool meets = true;
                        for (std::size_t a = 0; a < 3; ++a) {
                            double mn = 1e100, mx = -1e100;
                            for (int k = 0; k < 3; ++k) {
                                const Point& p = points[std::size_t(3 * t + k)];
                                const double c = a == 0 ? p.x : a == 1 ? p.y : p.z;
                                mn = std::min(mn, c);
                                mx = std::max(mx, c);
                            }
                            meets = meets && mn <= box[a + 3] + d && mx >= box[a] - d;
                        }
                        if (meets)
                            expected.insert(t);
                    }
                    EXPECT_EQ(visited, expected) << axis << " " << low << " " << width << " " << d;
                    if (std::isnan(low)) {
                        EXPECT_TRUE(visited.empty());
                    }
                }
            }
        }
    }
}

TEST(NativeSurfaceIndex, ClassifiesAgainstClosedShells)
{
    Surface cube = test::cubeSurface(3);
    const SurfaceIndex index(cube.points, cube.triangles);
    const std::pair<Point, int> cases[] = {{{0.5, 0.5, 0.5}, 1},    {{1.5, 0.5, 0.5}, -1},
                                           {{-1e-9, 0.5, 0.5}, -1}, {{0.5, 0.5, 0.0}, 0},
                                           {{0.2, 0.7, 1.0}, 0},    {{1, 1, 1}, 0},
                                           {{1.0 / 3, 0.5, 1}, 0},  {{0.999, 0.001, 0.5}, 1}};
    for (const auto& [q, expected] : cases)
        EXPECT_EQ(index.classifyPoint(q), expected) << q.x << " " << q.y << " " << q.z;

    // The first ray from this point runs straight through the corner (1, 1, 1): that crossing is
    // ambiguous and the next ray decides.
    const Point corner{1, 1, 1};
    const Point ray{0.873231, 0.437113, 0.215709};
    const Point q{corner.x - 0.5 * ray.x, corner.y - 0.5 * ray.y, corner.z - 0.5 * ray.z};
    EXPECT_EQ(index.classifyPoint(q), 1);

    // A cavity: a small cube inside the unit cube, facing into the cavity.
    Surface hollow = test::cubeSurface(1);
    const Surface inner = test::cubeSurface(1, {0.25, 0.25, 0.25});
    const std::int32_t base = std::int32_t(hollow.points.size());
    for (Point p : inner.points)
        hollow.points.push_back(
            {0.25 + (p.x - 0.25) * 0.5, 0.25 + (p.y - 0.25) * 0.5, 0.25 + (p.z - 0.25) * 0.5});
    for (Triangle t : inner.triangles) {
        hollow.triangles.push_back({{t.v[0] + base, t.v[2] + base, t.v[1] + base}, t.patch, -1});
    }
    const SurfaceIndex shells(hollow.points, hollow.triangles);
    EXPECT_EQ(shells.classifyPoint({0.5, 0.5, 0.5}), -1);  // inside the cavity
    EXPECT_EQ(shells.classifyPoint({0.1, 0.1, 0.1}), 1);   // between the shells
    EXPECT_EQ(shells.classifyPoint({0.5, 0.5, 0.25}), 0);  // on the cavity's wall
    EXPECT_EQ(shells.classifyPoint({2, 2, 2}), -1);
    EXPECT_TRUE(shells.notInside({0.5, 0.5, 0.5}));
    EXPECT_EQ(shells.firstNotInside({{0.1, 0.1, 0.1}, {0.6, 0.6, 0.6}}), 1);
    EXPECT_EQ(shells.firstNotInside({{0.1, 0.1, 0.1}}), -1);
}

TEST(NativeSurfaceIndex, ClearSegmentsJoinPointsOfOneSide)
{
    const Surface hollow = test::hollowCubeSurface(3, 1);
    const SurfaceIndex index(hollow.points, hollow.triangles);
    const double margin = 1e-9;
    const struct {
        Point a, b;
        bool clear;
    } cases[] = {
        {{0.1, 0.1, 0.1}, {0.3, 0.2, 0.1}, true},         // between the shells
        {{0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}, false},        // into the cavity
        {{0.45, 0.5, 0.5}, {0.55, 0.5, 0.5}, true},       // within the cavity
        {{0.5, 0.5, 0.5}, {1.5, 0.5, 0.5}, false},        // through both shells
        {{0.1, 0.5, 0.5}, {0.4 - 1e-10, 0.5, 0.5}, false},  // ends on the cavity wall
        {{0.1, 0.5, 0.5}, {0.4 - 1e-6, 0.5, 0.5}, true},    // stops short of it
        {{0.5, 0.5, 0.4 - 1e-6}, {0.7, 0.5, 0.4 - 1e-6}, true},  // along a wall, just off it
        {{0.1, 0.5, 0.5}, {0.1, 0.5, 0.5}, true},         // a point
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.segmentClear(c.a, c.b, margin), c.clear)
            << c.a.x << " " << c.a.y << " " << c.a.z << " -> " << c.b.x << " " << c.b.y << " "
            << c.b.z;

    // Whatever the points, a clear segment never joins two sides of the boundary.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-0.2, 1.2);
    int clear = 0;
    for (int i = 0; i < 4000; ++i) {
        const Point a{coordinate(random), coordinate(random), coordinate(random)};
        const Point b{a.x + 0.3 * (coordinate(random) - 0.5), a.y + 0.3 * (coordinate(random) - 0.5),
                      a.z + 0.3 * (coordinate(random) - 0.5)};
        if (!index.segmentClear(a, b, margin))
            continue;
        ++clear;
        EXPECT_EQ(index.classifyPoint(a), index.classifyPoint(b));
        EXPECT_NE(index.classifyPoint(a), 0);
    }
    EXPECT_GT(clear, 1000);
}

}  // namespace
}  // namespace vrix::meshing
