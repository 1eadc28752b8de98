// Searches of one face: the same answers as the whole tree's searches filtered to that face.

#include "fixtures.h"

#include "meshing/native/facesearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vrix::meshing {
namespace {

TEST(NativeFaceSearch, AnswersAsTheFilteredTreeSearches)
{
    // A cube of 8 x 8 squares a side, its triangles spread over fourteen faces in bands and
    // checkerboards, so that every face is split across the tree, and then over 300 faces, too
    // many for a bit per face and node. Queries at random points near and far and at the
    // corners and edge midpoints of the triangles, where neighbours of one face tie: the
    // nearest hit (triangle, point and distance bit for bit) and the first triangle within a
    // limit are those of the filtered searches, also when the nearest search is bounded by the
    // distance to a triangle of the face. Faces without triangles find nothing. The fourteen
    // faces are numbered once from -3 up and once far apart.
    Surface s = test::cubeSurface(8);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-0.5, 1.5);
    std::vector<Point> queries;
    for (int i = 0; i < 300; ++i)
        queries.push_back({coordinate(random), coordinate(random), coordinate(random)});
    // A signed zero on the boxes' planes and coordinates that are not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Point& q : {Point{-0.0, 0.3, 0.7}, Point{0.25, -0.0, -0.0}, Point{nan, 0.5, 0.5},
                           Point{0.5, inf, 0.5}, Point{-inf, -inf, 0.2}})
        queries.push_back(q);
    for (const Triangle& t : s.triangles) {
        const Point& a = s.points[std::size_t(t.v[0])];
        const Point& b = s.points[std::size_t(t.v[1])];
        queries.push_back(a);
        queries.push_back({(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5});
    }
    struct Labels {
        int faces;   // faces used, from -3 up
        int spread;  // the factor of the face numbers
        std::vector<int> asked;
    };
    for (const Labels& labels :
         {Labels{14, 1, {-4, -3, -1, 0, 2, 5, 9, 10}}, Labels{300, 1, {-4, -3, 7, 150, 296, 297}},
          Labels{14, 100000, {-4, -3, 0, 9, 10}}}) {
        for (std::size_t t = 0; t < s.triangles.size(); ++t) {
            s.triangles[t].face =
                labels.spread * (labels.faces == 14 ? int((t / 2) % 7 + (t % 5 == 0 ? 7 : 0)) - 3
                                                    : int((t * 7) % 300) - 3);
        }
        const SurfaceIndex tree(s.points, s.triangles);
        const FaceSearch search(tree, s.triangles);
        // Per face (from -4), its last triangle.
        std::vector<std::int32_t> lastOf(std::size_t(labels.faces) + 4, -1);
        for (std::size_t t = 0; t < s.triangles.size(); ++t)
            lastOf[std::size_t(s.triangles[t].face / labels.spread + 4)] = std::int32_t(t);
        int hits = 0;
        for (const Point& q : queries) {
            for (const int label : labels.asked) {
                const int face = label * labels.spread;
                auto onFace = [&](std::int32_t t) {
                    return s.triangles[std::size_t(t)].face == face;
                };
                const auto expected = tree.closestPoint(q, onFace);
                const auto hit = search.closestPoint(q, face);
                ASSERT_EQ(hit.triangle, expected.triangle) << labels.faces << " " << face;
                EXPECT_EQ(hit.point.x, expected.point.x);
                EXPECT_EQ(hit.point.y, expected.point.y);
                EXPECT_EQ(hit.point.z, expected.point.z);
                EXPECT_EQ(hit.distance2, expected.distance2);
                hits += hit.triangle >= 0 ? 1 : 0;
                // Bounded by the distance to a triangle of the face (the nearest itself, where
                // the bound is tightest and neighbours tie, and some other), also with that
                // triangle's measure handed over, the same hit.
                if (hit.triangle >= 0) {
                    const std::int32_t others[] = {hit.triangle,
                                                   lastOf[std::size_t(label + 4)]};
                    for (const std::int32_t other : others) {
                        Point p;
                        double bound2 = 0.0;
                        search.entryOf(other)->shape.closest(q, p, bound2);
                        const SurfaceIndex::ClosestHit measured{p, other, bound2};
                        for (const auto& bounded : {search.closestPoint(q, face, bound2),
                                                    search.closestPoint(q, face, measured)}) {
                            ASSERT_EQ(bounded.triangle, expected.triangle) << face << " " << other;
                            EXPECT_EQ(bounded.point.x, expected.point.x);
                            EXPECT_EQ(bounded.point.y, expected.point.y);
                            EXPECT_EQ(bounded.point.z, expected.point.z);
                            EXPECT_EQ(bounded.distance2, expected.distance2);
                        }
                    }
                }
                for (const double limit2 : {0.0, 1e-4, 0.05})
                    ASSERT_EQ(search.firstWithin(q, limit2, face),
                              tree.firstWithin(q, limit2, onFace))
                        << labels.faces << " " << face << " " << limit2;
            }
        }
        EXPECT_GT(hits, 1000) << labels.faces;
    }
}

TEST(NativeFaceSearch, CurvedFacesAndSliversAnswerAsTheFilteredTreeSearch)
{
    // A wavy sheet, where triangles of one face lie in many planes, so that many are ruled out
    // by their distance from their plane, with nearly flat slivers laid over it whose computed
    // normals point anywhere (corners in a line up to a few units in the last place), some far
    // from the rest. Queries near and on the sheet and at the slivers' corners: the nearest
    // hit, also bounded by a triangle's distance, is that of the filtered tree search bit for
    // bit.
    Surface s;
    const int n = 24;
    auto height = [](double x, double y) { return 0.15 * std::sin(9.0 * x) * std::cos(7.0 * y); };
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double x = double(i) / n, y = double(j) / n;
            s.points.push_back({x, y, height(x, y)});
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const std::int32_t p = j * (n + 1) + i;
            const int face = (i / 5 + j / 7) % 4;
            s.triangles.push_back({{p, p + 1, p + n + 2}, 0, face});
            s.triangles.push_back({{p, p + n + 2, p + n + 1}, 0, face});
        }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 60; ++k) {
        // Off the line by nothing up to 0.05; every seventh far out along x.
        const double off[] = {0.0, 1e-15, 1e-13, 1e-9, 1e-3, 0.05};
        const double shift = k % 7 == 0 ? 1e3 : 0.0;
        const Point a{unit(random) + shift, unit(random), unit(random) * 0.4 - 0.2};
        const Point d{unit(random) * 0.3, unit(random) * 0.3, unit(random) * 0.3 - 0.15};
        const Point b{a.x + d.x, a.y + d.y, a.z + d.z};
        const Point c{a.x + 0.5 * d.x, a.y + 0.5 * d.y, a.z + 0.5 * d.z + off[k % 6]};
        const auto first = std::int32_t(s.points.size());
        s.points.insert(s.points.end(), {a, b, c});
        s.triangles.push_back({{first, first + 1, first + 2}, 0, k % 4});
    }
    std::vector<Point> queries;
    for (int i = 0; i < 400; ++i)
        queries.push_back({unit(random) * 1.2 - 0.1, unit(random) * 1.2 - 0.1,
                           unit(random) * 0.8 - 0.4});
    for (std::size_t t = 2 * n * n; t < s.triangles.size(); ++t) {
        for (const std::int32_t v : s.triangles[t].v)
            queries.push_back(s.points[std::size_t(v)]);
    }
    const SurfaceIndex tree(s.points, s.triangles);
    const FaceSearch search(tree, s.triangles);
    for (const Point& q : queries) {
        for (int face = 0; face < 4; ++face) {
            auto onFace = [&](std::int32_t t) { return s.triangles[std::size_t(t)].face == face; };
            const auto expected = tree.closestPoint(q, onFace);
            ASSERT_GE(expected.triangle, 0);
            // Unbounded, then bounded by the nearest (with and without its measure) and by the
            // face's sliver.
            Point p;
            double sliver2 = 0.0;
            const auto sliver = std::int32_t(2 * n * n + face);
            search.entryOf(sliver)->shape.closest(q, p, sliver2);
            for (const auto& hit :
                 {search.closestPoint(q, face), search.closestPoint(q, face, expected),
                  search.closestPoint(q, face, expected.distance2),
                  search.closestPoint(q, face, SurfaceIndex::ClosestHit{p, sliver, sliver2})}) {
                ASSERT_EQ(hit.triangle, expected.triangle) << q.x << " " << q.y << " " << q.z;
                EXPECT_EQ(hit.point.x, expected.point.x);
                EXPECT_EQ(hit.point.y, expected.point.y);
                EXPECT_EQ(hit.point.z, expected.point.z);
                EXPECT_EQ(hit.distance2, expected.distance2);
            }
        }
    }
}

}  // namespace
}  // namespace vrix::meshing
