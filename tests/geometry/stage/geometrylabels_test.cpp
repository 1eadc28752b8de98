/*
 * Checks the small text and lookup functions behind the geometry tree and tools: entity labels in
 * the display units, their shortened form, tree categories, role names and the selection mode of
 * each tool. Coordinates go in as metres and are scaled by the factor from displayLength, whose
 * unit text is passed on with it. Apart from the edge, square and plane that are built first, the
 * functions are called directly with plain values, so no window is needed.
 */
#include "geometry/kernel/edge.h"
#include "geometry/kernel/surface.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/stage/geometrylabels.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/geometrytree.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrix::geostage;
using vrix::geometry::Point3;

// The same point and edge are written in four units, which differ in scale and in the number of
// decimals.
TEST(GeometryLabels, PointsAndEdgesReadInEachDisplayUnit)
{
    struct Case {
        int system;
        bool small;
        const char* point;  // Pnt1 at (0.01, 0.02, -0.03) m
        const char* edge;   // Lin1 from the origin to (0.1, 0, 0) m
    };
    // In order: millimetres with no decimals, metres with three, inches with one and feet with
    // two. For example, 0.1 m is 3.937 inches, shown as 3.9, and 0.328 feet, shown as 0.33.
    const Case cases[] = {
        {0, true, "Pnt1 [Point]: (10, 20, -30)", "Lin1 [Edge]: (0, 0, 0), (100, 0, 0)"},
        {0, false, "Pnt1 [Point]: (0.010, 0.020, -0.030)",
         "Lin1 [Edge]: (0.000, 0.000, 0.000), (0.100, 0.000, 0.000)"},
        {1, true, "Pnt1 [Point]: (0.4, 0.8, -1.2)", "Lin1 [Edge]: (0.0, 0.0, 0.0), (3.9, 0.0, 0.0)"},
        {1, false, "Pnt1 [Point]: (0.03, 0.07, -0.10)",
         "Lin1 [Edge]: (0.00, 0.00, 0.00), (0.33, 0.00, 0.00)"},
    };
    vrix::geometry::Edge line;
    ASSERT_TRUE(vrix::geometry::lineEdge({0, 0, 0}, {0.1, 0, 0}, line));
    for (const Case& c : cases) {
        const DisplayLength length = displayLength(c.system, c.small);
        // Adds the unit to any failure message, as the loop otherwise gives no hint which case
        // failed.
        SCOPED_TRACE(length.unit.toStdString());
        EXPECT_EQ(pointEntityLabel("Pnt1", {0.01, 0.02, -0.03}, length.factor, length.unit),
                  QString::fromUtf8(c.point));
        EXPECT_EQ(edgeEntityLabel("Lin1", line, length.factor, length.unit),
                  QString::fromUtf8(c.edge));
    }
}

// Small negative values can round to zero and would then print as "-0".
TEST(GeometryLabels, ARoundedNegativeZeroShowsNoSign)
{
    // Here -0.0001 m is -0.1 mm and rounds to zero, so the sign goes; below, -0.6 mm rounds to -1
    // and must keep it.
    EXPECT_EQ(pointEntityLabel("P", {-0.0001, -0.0, 0.0004}, 1000.0, "mm"), "P [Point]: (0, 0, 0)");
    EXPECT_EQ(pointEntityLabel("P", {-0.0006, 0, 0}, 1000.0, "mm"), "P [Point]: (-1, 0, 0)");
}

TEST(GeometryLabels, SurfacesGiveCentroidAndAreaPlanesOriginAndNormal)
{
    vrix::geometry::Surface square;
    ASSERT_TRUE(vrix::geometry::rectangleEdges({0, 0, 0}, {0.1, 0.1, 0}, {1, 0, 0}, {0, 1, 0},
                                               square));
    // Area scales with the square of the factor: 0.01 square metres times 1000 twice is 10000 mm².
    // The centroid scales once, from 0.05 to 50.
    EXPECT_EQ(surfaceEntityLabel("Sur1", square, 1000.0, "mm"),
              QString::fromUtf8("Sur1 [Surface]: (50, 50, 0); Area 10000 mm²"));

    vrix::geometry::Surface plane;
    // Only the second intercept is switched on, at 2, so the plane is parallel to x and z and its
    // normal lies along y.
    Point3 lower{0, 0, 0}, upper{0, 0, 0};
    std::string message;
    ASSERT_TRUE(vrix::geometry::planeFromIntercepts({0, 2, 0}, {false, true, false}, lower, upper,
                                                    plane, message))
        << message;
    const QString label = surfaceEntityLabel("Plane1", plane, 1.0, "m");
    EXPECT_TRUE(label.startsWith("Plane1 [Plane]: (")) << label.toStdString();
    // The normal may point either way along y, as both describe the same plane.
    EXPECT_TRUE(label.endsWith("; Normal (0, 1, 0)") || label.endsWith("; Normal (0, -1, 0)") ||
                label.endsWith("; Normal (-0, 1, 0)"))
        << label.toStdString();
}

// Only the first bracketed tag is cut; the space before it and the colon after it stay, which
// gives "Pnt1 :".
TEST(GeometryLabels, ShortTextDropsTheFirstTagOnly)
{
    EXPECT_EQ(shortEntityText("Pnt1 [Point]: (10, 20, 30)"), "Pnt1 : (10, 20, 30)");
    EXPECT_EQ(shortEntityText("Plane1 [Plane]: (0, 2, 0); Normal [x]"),
              "Plane1 : (0, 2, 0); Normal [x]");
    EXPECT_EQ(shortEntityText("  Body1  "), "Body1");
    // A closing bracket ahead of the opening one forms no tag, so the text comes back unchanged.
    EXPECT_EQ(shortEntityText("odd ] then [ open"), "odd ] then [ open");
}

// The flag moves a face from surfaces to planes; without it the shape type alone decides.
TEST(GeometryTree, CategoriesByShapeTypeAndRoleWords)
{
    EXPECT_EQ(treeCategoryKey(TopAbs_VERTEX, false), "points");
    EXPECT_EQ(treeCategoryKey(TopAbs_EDGE, false), "curves");
    EXPECT_EQ(treeCategoryKey(TopAbs_WIRE, false), "curves");
    EXPECT_EQ(treeCategoryKey(TopAbs_FACE, false), "surfaces");
    EXPECT_EQ(treeCategoryKey(TopAbs_SHELL, false), "surfaces");
    EXPECT_EQ(treeCategoryKey(TopAbs_FACE, true), "planes");
    for (TopAbs_ShapeEnum type : {TopAbs_SOLID, TopAbs_COMPOUND, TopAbs_COMPSOLID})
        EXPECT_EQ(treeCategoryKey(type, false), "bodies");

    // Matching ignores case, as in OUTLET, and accepts a role word inside a longer name, as in
    // topWall and sym1.
    for (const char* role : {"inlet", "OUTLET", "freestream", "opening", "topWall", "sym1"})
        EXPECT_TRUE(isRoleBoundaryName(role)) << role;
    for (const char* other : {"heater", "fan", "interface"})
        EXPECT_FALSE(isRoleBoundaryName(other)) << other;
}

TEST(GeometryTools, SelectionModeOfEachTool)
{
    // Tools 7 and 12 share buttons whose meaning changes with sketch mode.
    const int threeD[24] = {0, 0, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 3, 5, 6, 4, 2, 1, 0, 0, 0, 0, 0, 0};
    // Both tables are indexed by tool number and differ at two places: 7 gives 2 in 3D but 1 in a
    // sketch, and 12 gives 3 against 2.
    const int sketch[24] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 5, 6, 4, 2, 1, 0, 0, 0, 0, 0, 0};
    for (int tool = 0; tool < 24; ++tool) {
        EXPECT_EQ(toolSelectionMode(tool, false), threeD[tool]) << tool;
        EXPECT_EQ(toolSelectionMode(tool, true), sketch[tool]) << tool;
    }
    EXPECT_EQ(toolSelectionMode(ToolNone, false), 0);
}
