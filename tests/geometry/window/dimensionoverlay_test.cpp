#include "geometry/window/dimensionoverlay.h"

#include "geometry/model/shapebuilders.h"

#include <gtest/gtest.h>

using vrix::geometry::Edge;
using vrix::geometry::EdgeKind;
using vrix::geometry::Point3;

namespace {

Edge line(Point3 a, Point3 b)
{
    Edge e;
    EXPECT_TRUE(vrix::geometry::lineEdge(a, b, e));
    return e;
}

// A cubic Bezier as a B-spline with unit weights.
Edge bezier(std::vector<Point3> poles)
{
    Edge e;
    e.kind = EdgeKind::BSpline;
    e.degree = 3;
    e.poles = std::move(poles);
    e.weights.assign(4, 1.0);
    e.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    return e;
}

}  // namespace

TEST(DimensionOverlay, OnlyCurvesWithEndsOrConicsCarryDimensions)
{
    Edge circle, arc, ellipse;
    ASSERT_TRUE(vrix::geometry::circleEdge({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, circle));
    ASSERT_TRUE(vrix::geometry::circularArc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false, arc));
    ASSERT_TRUE(vrix::geometry::ellipseEdge({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, ellipse));
    const Edge openCurve = bezier({{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 0}});
    const Edge closedCurve = bezier({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
    ASSERT_TRUE(vrix::geometry::isValid(closedCurve));

    struct Case {
        const char* what;
        Edge edge;
        bool measurable;
    };
    const Case cases[] = {{"line", line({0, 0, 0}, {1, 0, 0}), true},
                          {"arc", arc, true},
                          {"circle", circle, true},
                          {"ellipse", ellipse, true},
                          {"open B-spline", openCurve, true},
                          {"closed B-spline", closedCurve, false}};
    DimensionOverlay overlay(nullptr);
    std::vector<Edge> edges;
    for (const Case& c : cases) {
        EXPECT_EQ(DimensionOverlay::isMeasurable(c.edge), c.measurable) << c.what;
        edges.push_back(c.edge);
    }
    Edge invalid = line({0, 0, 0}, {1, 0, 0});
    invalid.kind = 42;
    edges.insert(edges.begin() + 2, invalid);
    overlay.setEdges("Sketch", edges);

    const DimensionOverlay::Entity* entity = overlay.entity("Sketch");
    ASSERT_NE(entity, nullptr);
    ASSERT_EQ(entity->edges.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(entity->edges[i].edge.kind, cases[i].edge.kind) << cases[i].what;
        EXPECT_EQ(entity->edges[i].samples.empty(), !cases[i].measurable) << cases[i].what;
    }
}

TEST(DimensionOverlay, EntitiesAreRenamedHiddenAndForgottenByName)
{
    DimensionOverlay overlay(nullptr);
    vrix::geometry::SolidMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.triangles = {{0, 1, 2}};
    mesh.face_index = {0};
    overlay.setSurface("Body1", mesh, true);
    overlay.setBody("Body1", {0.5}, {{0.3, 0.3, 0}}, 2.0, {1, 1, 1});
    ASSERT_NE(overlay.entity("Body1"), nullptr);
    EXPECT_TRUE(overlay.entity("Body1")->mesh);
    EXPECT_EQ(overlay.entity("Body1")->closedSolid, 1);
    EXPECT_EQ(overlay.entity("Body1")->volume, 2.0);

    overlay.setSurface("Sur1", {}, false);
    EXPECT_FALSE(overlay.entity("Sur1")->mesh);

    overlay.setEntityVisible("Body1", false);
    overlay.setEntityVisible("Nowhere", false);
    EXPECT_FALSE(overlay.entity("Body1")->visible);
    EXPECT_EQ(overlay.entity("Nowhere"), nullptr);

    overlay.renameEntity("Body1", "Hull");
    EXPECT_EQ(overlay.entity("Body1"), nullptr);
    ASSERT_NE(overlay.entity("Hull"), nullptr);
    EXPECT_EQ(overlay.entity("Hull")->faceAreas, std::vector<double>{0.5});
    EXPECT_FALSE(overlay.entity("Hull")->visible);

    overlay.removeEntity("Hull");
    EXPECT_EQ(overlay.entity("Hull"), nullptr);
    overlay.clear();
    EXPECT_TRUE(overlay.entities().isEmpty());
}
