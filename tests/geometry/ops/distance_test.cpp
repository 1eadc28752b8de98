/*
 * Measures the closest points of two straight edges with closestPointsOfLines and of two triangle
 * meshes with minimumDistance. Both return an optional result that holds the distance, one point
 * on either input and a touching flag, and both return nothing for input that cannot be measured.
 * The cases concentrate on the limit between near and touching, and on which pair of points is
 * returned when several are equally close.
 */
#include "geometry/ops/distance.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Sets the two ends and leaves the other fields at their defaults, which closestPointsOfLines
// accepts as a straight line.
Edge segment(Point3 a, Point3 b)
{
    Edge e;
    e.a = a;
    e.b = b;
    return e;
}

}  // namespace

TEST(ClosestPointsOfLines, CandidateOrderAndTouching)
{
    struct Case {
        const char* name;
        Edge a, b;
        double distance;
        Point3 first, second;
        bool touching;
    };
    // Parallel and overlapping edges have many closest pairs, so those cases also fix which one is
    // returned. In "parallel" any x from 0.5 to 1 gives distance 2, and the pair at x = 1, the end
    // A.b, is expected. The last three cases show that the touching limit grows with the
    // coordinates: a gap of 5e-7 is apart near the origin but touching at x = 1e8.
    const std::vector<Case> cases = {
        {"crossing",
         segment({-1, 0, 0}, {1, 0, 0}),
         segment({0, -1, 0}, {0, 1, 0}),
         0,
         {0, 0, 0},
         {0, 0, 0},
         true},
        // A.a projects inside B: the first end-point candidate already reaches the distance.
        {"parallel",
         segment({0, 0, 0}, {1, 0, 0}),
         segment({0.5, 2, 0}, {3, 2, 0}),
         2,
         {1, 0, 0},
         {1, 2, 0},
         false},
        {"collinear overlap",
         segment({0, 0, 0}, {2, 0, 0}),
         segment({1, 0, 0}, {3, 0, 0}),
         0,
         {2, 0, 0},
         {2, 0, 0},
         true},
        {"skew, ends decide",
         segment({0, 0, 0}, {1, 0, 0}),
         segment({2, -1, 1}, {2, 1, 1}),
         std::sqrt(2.0),
         {1, 0, 0},
         {2, 0, 1},
         false},
        {"skew, interior",
         segment({-1, 0, 0}, {1, 0, 0}),
         segment({0, -1, 3}, {0, 1, 3}),
         3,
         {0, 0, 0},
         {0, 0, 3},
         false},
        {"5e-8 apart",
         segment({0, 0, 0}, {1, 0, 0}),
         segment({0.5, 5e-8, -1}, {0.5, 5e-8, 1}),
         5e-8,
         {0.5, 0, 0},
         {0.5, 5e-8, 0},
         true},
        {"5e-7 apart",
         segment({0, 0, 0}, {1, 0, 0}),
         segment({0.5, 5e-7, -1}, {0.5, 5e-7, 1}),
         5e-7,
         {0.5, 0, 0},
         {0.5, 5e-7, 0},
         false},
        {"5e-7 apart far out",
         segment({1e8, 0, 0}, {1e8 + 1, 0, 0}),
         segment({1e8 + 0.5, 5e-7, -1}, {1e8 + 0.5, 5e-7, 1}),
         5e-7,
         {1e8 + 0.5, 0, 0},
         {1e8 + 0.5, 5e-7, 0},
         true},
    };
    for (const Case& c : cases) {
        const auto r = closestPointsOfLines(c.a, c.b);
        ASSERT_TRUE(r) << c.name;
        // A touching pair keeps its measured distance here: the 5e-8 case must give 5e-8 to within
        // 1e-9, not 0.
        EXPECT_NEAR(r->distance, c.distance, 1e-9) << c.name;
        expectNear(r->first, c.first, 1e-9);
        expectNear(r->second, c.second, 1e-9);
        EXPECT_EQ(r->touching, c.touching) << c.name;
    }

    Edge arc;
    arc.kind = 3;
    arc.center = {0, 0, 0};
    arc.axis_x = {1, 0, 0};
    arc.axis_y = {0, 1, 0};
    arc.radius = 1;
    arc.last = 1;
    const Edge unit = segment({0, 0, 0}, {1, 0, 0});
    // A segment of no length, an arc and a NaN coordinate each give no result, even though the
    // other edge is a good one.
    EXPECT_FALSE(closestPointsOfLines(unit, segment({1, 1, 1}, {1, 1, 1})));
    EXPECT_FALSE(closestPointsOfLines(arc, unit));
    EXPECT_FALSE(closestPointsOfLines(unit, segment({0, 0, 0}, {0, 0, NAN})));
}

TEST(MinimumDistance, BoxesApartTouchingAndNested)
{
    const SolidMesh unit = boxMesh({0, 0, 0}, {1, 1, 1});
    // The two flags say whether the first and the second mesh count as solid bodies. The facing
    // sides lie at x = 1 and x = 2 and any y and z between them fit, so only x is checked on the
    // points.
    const auto apart = minimumDistance(unit, boxMesh({2, 0, 0}, {3, 1, 1}), true, true);
    ASSERT_TRUE(apart);
    EXPECT_NEAR(apart->distance, 1, 1e-12);
    EXPECT_FALSE(apart->touching);
    EXPECT_NEAR(apart->first.x, 1, 1e-12);
    EXPECT_NEAR(apart->second.x, 2, 1e-12);

    // The first box shares the side x = 1 with the unit box and the second cuts through its faces.
    // The surfaces meet in both cases, so contact is found with both flags off, and the two points
    // must be identical.
    for (const SolidMesh& other :
         {boxMesh({1, 0, 0}, {2, 1, 1}), boxMesh({0.5, 0.3, 0.2}, {2, 2, 2})}) {
        const auto r = minimumDistance(unit, other, false, false);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->distance, 0);
        EXPECT_TRUE(r->touching);
        expectNear(r->first, r->second, 0);
    }

    // A small cube inside a large one touches it only when the large one counts as a body.
    const SolidMesh large = boxMesh({0, 0, 0}, {10, 10, 10});
    const SolidMesh small = boxMesh({4, 4, 4}, {5, 5, 5});
    const auto solid = minimumDistance(large, small, true, false);
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->distance, 0);
    EXPECT_TRUE(solid->touching);
    expectNear(solid->first, {4, 4, 4}, 1e-12);
    // With faces alone the gap counts: 4 from the low sides of the large cube, against 10 - 5 = 5
    // from the high sides.
    const auto faces = minimumDistance(large, small, false, false);
    ASSERT_TRUE(faces);
    EXPECT_NEAR(faces->distance, 4, 1e-12);

    // Within 1e-7 in world units counts as touching.
    const auto near = minimumDistance(unit, boxMesh({1 + 5e-8, 0, 0}, {2, 1, 1}), false, false);
    ASSERT_TRUE(near);
    // A gap of 5e-8 is reported as exactly 0, so the distance agrees with the touching state.
    EXPECT_EQ(near->distance, 0);
}

TEST(MinimumDistance, UnmeasurableInputsGiveNothing)
{
    const SolidMesh unit = boxMesh({0, 0, 0}, {1, 1, 1});
    SolidMesh collapsed;
    // Vertices 0 and 1 coincide, so the mesh's one triangle has no area and leaves nothing to
    // measure.
    collapsed.vertices = {{5, 0, 0}, {5, 0, 0}, {6, 0, 0}};
    collapsed.triangles = {{0, 1, 2}};
    collapsed.face_index = {0};
    EXPECT_FALSE(minimumDistance(unit, collapsed, false, false));

    SolidMesh badIndex = boxMesh({3, 0, 0}, {4, 1, 1});
    // The index equals the number of vertices, which is one past the last valid one.
    badIndex.triangles[3][1] = badIndex.vertices.size();
    EXPECT_FALSE(minimumDistance(unit, badIndex, false, false));

    SolidMesh unusedNaN = boxMesh({3, 0, 0}, {4, 1, 1});
    // No triangle uses this vertex, but a NaN anywhere in the vertex list must still refuse the
    // mesh.
    unusedNaN.vertices.push_back({std::numeric_limits<double>::quiet_NaN(), 0, 0});
    EXPECT_FALSE(minimumDistance(unit, unusedNaN, false, false));
    EXPECT_FALSE(minimumDistance(unit, SolidMesh{}, false, false));
}
