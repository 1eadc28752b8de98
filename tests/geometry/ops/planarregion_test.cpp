#include "geometry/ops/planarregion.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

BoundaryLoop polygonLoop(const std::vector<Point3>& corners)
{
    BoundaryLoop loop;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        Edge e;
        e.a = corners[i];
        e.b = corners[(i + 1) % corners.size()];
        loop.push_back({e, false});
    }
    return loop;
}

// A 4 x 4 square about the origin with a 2 x 2 hole, the hole running the given way.
Surface squareWithHole(bool holeAgainstOuter)
{
    Surface s;
    s.loops.push_back(polygonLoop({{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}}));
    std::vector<Point3> hole{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    if (holeAgainstOuter)
        std::reverse(hole.begin(), hole.end());
    s.loops.push_back(polygonLoop(hole));
    return s;
}

}  // namespace

TEST(PlanarRegion, WindingTestOverAllLoops)
{
    const Surface against = squareWithHole(true);
    const Surface along = squareWithHole(false);
    Surface diamond;
    diamond.loops.push_back(polygonLoop({{0, -2, 0}, {2, 0, 0}, {0, 2, 0}, {-2, 0, 0}}));
    const struct {
        const char* name;
        const Surface& surface;
        Point3 p;
        bool inside;
    } cases[] = {
        {"in the ring", against, {1.5, 0.3, 0}, true},
        {"in a hole against the outer loop", against, {0.2, 0.3, 0}, false},
        {"in a hole along the outer loop", along, {0.2, 0.3, 0}, true},
        {"above the ring: the offset from the plane is ignored", against, {1.5, 0.3, 7}, true},
        {"outside", along, {3, 0.3, 0}, false},
        // The ray along +u meets the diamond's corners exactly: through (2, 0) it passes and
        // counts once, at (0, 2) it only touches and counts nothing.
        {"ray through a corner", diamond, {-1, 0, 0}, true},
        {"ray touching a corner", diamond, {-3, 2, 0}, false},
        // On the boundary: a vertex on the ray counts as below it, and a crossing at the point
        // itself does not count, so the bottom and left sides are in, the top and right out.
        {"on the bottom side", along, {0.5, -2, 0}, true},
        {"on the top side", along, {0.5, 2, 0}, false},
        {"on the left side", along, {-2, 0.5, 0}, true},
        {"on the right side", along, {2, 0.5, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pointInsideSurface(c.p, c.surface), c.inside) << c.name;

    // A loop whose curves sample to nothing adds nothing.
    Surface empty = against;
    empty.loops.push_back({{Edge{}, false}});
    const auto polylines = loopPolylines(empty);
    ASSERT_EQ(polylines.size(), 3u);
    EXPECT_EQ(polylines[0].size(), 4u);
    EXPECT_TRUE(polylines[2].empty());
    EXPECT_TRUE(pointInsideSurface({1.5, 0.3, 0}, empty));
}

TEST(PlanarRegion, PlaneCoordinatesAndAnalyticFace)
{
    Surface s;
    s.origin = {1, 2, 3};
    s.axis_u = {0, 1, 0};
    s.axis_v = {0, 0, 1};
    s.reversed = true;
    s.loops.push_back(polygonLoop({{1, 2, 3}, {1, 4, 3}, {1, 4, 6}, {1, 2, 6}}));
    expectNear(toPlaneCoordinates(s, {5, 3, 4}), {1, 1, 0}, 0);

    const Surface plane = surfaceToPlaneCoordinates(s);
    EXPECT_FALSE(plane.reversed);
    expectNear(plane.origin, {0, 0, 0}, 0);
    expectNear(plane.loops[0][2].curve.a, {2, 3, 0}, 0);
    EXPECT_NEAR(area(plane), 6, 1e-12);

    const AnalyticFace face = planarAnalyticFace(s);
    EXPECT_EQ(face.kind, AnalyticFaceKind::Plane);
    EXPECT_TRUE(face.reversed);
    expectNear(face.axis_z, {1, 0, 0}, 0);  // not negated for the reversed surface
    expectNear(face.valueAt(2, 3), {1, 4, 6}, 1e-15);

    Edge arc;
    arc.kind = EdgeKind::Arc;
    arc.center = {1, 3, 4};
    arc.axis_x = {0, 1, 0};
    arc.axis_y = {0, 0, 1};
    arc.radius = 0.5;
    arc.first = 0;
    arc.last = 1;
    const Edge mapped = edgeToPlaneCoordinates(s, arc);
    expectNear(mapped.center, {1, 1, 0}, 0);
    expectNear(mapped.axis_x, {1, 0, 0}, 0);
    expectNear(mapped.axis_y, {0, 1, 0}, 0);
    EXPECT_EQ(mapped.radius, 0.5);
    EXPECT_EQ(mapped.last, 1.0);
}

TEST(PlanarRegion, SegmentDistanceAndFailedResult)
{
    const Point3 a{0, 0, 0}, b{2, 0, 0};
    EXPECT_DOUBLE_EQ(pointSegmentDistance({1, 3, 0}, a, b), 3);
    EXPECT_DOUBLE_EQ(pointSegmentDistance({5, 4, 0}, a, b), 5);   // beyond the end: to b
    EXPECT_DOUBLE_EQ(pointSegmentDistance({-3, 4, 0}, a, b), 5);  // before the start: to a
    EXPECT_DOUBLE_EQ(pointSegmentDistance({3, 4, 0}, a, a), 5);   // a point segment

    const BooleanResult r = failedResult("");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.message.empty() && r.solids.empty() && r.faceSources.empty());
    EXPECT_EQ(failedResult("Invalid divider.").message, "Invalid divider.");
}
