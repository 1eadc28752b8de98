// Searches of one face: the same answers as the whole tree's searches filtered to that face.

#include "fixtures.h"

#include "meshing/native/facesearch.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vrix::meshing
