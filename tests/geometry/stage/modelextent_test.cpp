/*
 * Loads points, edges, solids, a surface and a CAD shape into a store and checks the entity counts
 * and bounding boxes computed from it. The four counts stand for bodies, faces, edges and
 * vertices, in that order, and the six bounds hold the lower corner followed by the upper one. The
 * first test keeps adding to one store, so each expectation includes everything loaded before it.
 */
#include "geometry/kernel/solid.h"
#include "geometry/model/geostore.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/stage/modelextent.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pnt.hxx>

#include <string>

using namespace vrix::geostage;
using vrix::geometry::Point3;

namespace {

vrix::geometry::Solid box(Point3 p, Point3 q)
{
    vrix::geometry::Solid solid;
    EXPECT_TRUE(vrix::geometry::boxFromCorners(p, q, solid));
    return solid;
}

void expectBounds(const std::array<double, 6>& bounds, const std::array<double, 6>& expected)
{
    // The index is printed on failure: 0 to 2 are the lower x, y, z and 3 to 5 the upper ones.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(bounds[std::size_t(i)], expected[std::size_t(i)], 1e-9) << i;
}

}  // namespace

TEST(ModelExtent, CountsAndBoxOfNativeAndCadEntities)
{
    geoStore store;
    ModelStatistics empty = modelStatistics(store);
    EXPECT_EQ(empty.counts, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    expectBounds(empty.bounds, {0, 0, 0, 0, 0, 0});

    // A lone point far from the origin: the box is the point, not the origin.
    store.loadPoint("Pnt1", {5, 6, 7});
    ModelStatistics point = modelStatistics(store);
    EXPECT_EQ(point.counts, (std::array<std::int32_t, 4>{0, 0, 0, 1}));
    expectBounds(point.bounds, {5, 6, 7, 5, 6, 7});

    store.loadSolid("Body1", box({1, 1, 1}, {2, 3, 4}));
    vrix::geometry::Edge line;
    ASSERT_TRUE(vrix::geometry::lineEdge({0, 0, -1}, {1, 0, -1}, line));
    store.loadEdge("Lin1", line);
    ModelStatistics native = modelStatistics(store);
    // The box body's 12 edges and 8 corners beside the line's edge and two end points.
    EXPECT_EQ(native.counts, (std::array<std::int32_t, 4>{1, 6, 13, 11}));
    // The line supplies the lower z of -1, and the point (5, 6, 7) lies beyond the body's upper
    // corner (2, 3, 4).
    expectBounds(native.bounds, {0, 0, -1, 5, 6, 7});

    // A CAD box counts its distinct faces, edges and vertices and widens the box.
    store.addGeometry("Body2", BRepPrimAPI_MakeBox(gp_Pnt(-2, 0, 0), 1.0, 1.0, 1.0).Shape());
    ModelStatistics all = modelStatistics(store);
    // The CAD box adds 1, 6, 12 and 8 to the previous 1, 6, 13 and 11. Counting edges face by face
    // would add 24 instead of 12, because two faces share each edge.
    EXPECT_EQ(all.counts, (std::array<std::int32_t, 4>{2, 12, 25, 19}));
    EXPECT_NEAR(all.bounds[0], -2.0, 1e-6);
    EXPECT_NEAR(all.bounds[5], 7.0, 1e-9);

    // A native cylinder's rims are closed loops: two edges, no corner.
    vrix::geometry::Solid cylinder;
    ASSERT_TRUE(vrix::geometry::cylinderFromPoints({10, 0, 0}, {11, 0, 0}, {10, 0, 2}, cylinder));
    store.loadSolid("Cyl1", cylinder);
    // The side and two caps raise the faces from 12 to 15, the two rims raise the edges from 25 to
    // 27, and the vertices stay at 19.
    EXPECT_EQ(modelStatistics(store).counts, (std::array<std::int32_t, 4>{3, 15, 27, 19}));
}

TEST(ModelExtent, PlaneBoundsHoldTheOriginAndOnlyVisibleModelGeometry)
{
    geoStore store;
    // Starting at 9 shows that an empty store still overwrites both corners.
    Point3 lower{9, 9, 9}, upper{9, 9, 9};
    visibleModelBounds(store, lower, upper);
    EXPECT_EQ(lower.x, 0.0);
    EXPECT_EQ(upper.z, 0.0);

    store.loadSolid("Body1", box({1, 1, 1}, {2, 2, 2}));
    store.loadSolid("Hidden", box({-5, -5, -5}, {-4, -4, -4}));
    // Were the hidden box counted, the lower corner would drop to -5.
    store.setGeometryVisible("Hidden", false);
    vrix::geometry::Surface plane;
    Point3 planeLower{0, 0, 0}, planeUpper{0, 0, 0};
    std::string message;
    ASSERT_TRUE(vrix::geometry::planeFromIntercepts({0, 0, 10}, {false, false, true}, planeLower,
                                                    planeUpper, plane, message))
        << message;
    // The plane crosses the z axis at 10, so an upper z of 2 below shows that it was left out.
    store.loadSurface("Plane1", plane);

    visibleModelBounds(store, lower, upper);
    // The body starts at 1, so a lower corner of 0 can only come from the origin.
    EXPECT_NEAR(lower.x, 0.0, 1e-12);
    EXPECT_NEAR(lower.z, 0.0, 1e-12);
    EXPECT_NEAR(upper.x, 2.0, 1e-9);
    EXPECT_NEAR(upper.z, 2.0, 1e-9);
}
