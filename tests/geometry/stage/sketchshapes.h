#pragma once

// Sketch edges in the XY plane, a box and a point comparison, for the stage commands' tests.

#include "geometry/kernel/edge.h"
#include "geometry/kernel/solid.h"
#include "geometry/model/shapebuilders.h"

#include <gtest/gtest.h>

namespace sketchshapes {

using vrix::geometry::Point3;

inline vrix::geometry::Edge line(Point3 a, Point3 b)
{
    vrix::geometry::Edge e;
    EXPECT_TRUE(vrix::geometry::lineEdge(a, b, e));
    return e;
}

// Starting at angle 0 on the +X side, counter-clockwise seen from +Z.
inline vrix::geometry::Edge circle(Point3 centre, double radius)
{
    vrix::geometry::Edge e;
    EXPECT_TRUE(vrix::geometry::circleEdge(centre, vrix::geometry::add(centre, {radius, 0, 0}),
                                           {0, 0, 1}, e));
    return e;
}

inline vrix::geometry::Solid box(Point3 low, Point3 high)
{
    vrix::geometry::Solid solid;
    EXPECT_TRUE(vrix::geometry::boxFromCorners(low, high, solid));
    return solid;
}

inline bool near(Point3 p, Point3 q, double tolerance = 1e-9)
{
    return vrix::geometry::magnitude(vrix::geometry::subtract(p, q)) <= tolerance;
}

}  // namespace sketchshapes
