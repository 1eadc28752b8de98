// The handle editor's geometry without a display: handles by entity, the reshaping drag, the
// sketch geometry joined to it and the typed handle values.
#include "geometry/window/sketchhandleeditor.h"

#include "geometry/model/shapebuilders.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkRenderer.h>

#include <cmath>
#include <numbers>

using vrix::geometry::Edge;
using vrix::geometry::Point3;
using Kind = SketchHandleEditor::HandleKind;

namespace {

double distance(Point3 p, Point3 q)
{
    return vrix::geometry::magnitude(vrix::geometry::subtract(p, q));
}

Edge line(Point3 a, Point3 b)
{
    Edge e;
    EXPECT_TRUE(vrix::geometry::lineEdge(a, b, e));
    return e;
}

Edge arc(Point3 centre, Point3 start, Point3 end)
{
    Edge e;
    EXPECT_TRUE(vrix::geometry::circularArc(centre, start, end, false, e));
    return e;
}

void expectNear(Point3 p, Point3 q, double tolerance = 1e-9)
{
    EXPECT_LT(distance(p, q), tolerance) << "(" << p.x << ", " << p.y << ", " << p.z << ") vs ("
                                         << q.x << ", " << q.y << ", " << q.z << ")";
}

class HandleEditor : public ::testing::Test {
protected:
    vtkNew<vtkRenderer> renderer;
    SketchHandleEditor editor{renderer};
};

}  // namespace

TEST_F(HandleEditor, HandlesFollowTheEntityAndClosedOrInvalidCurvesAreRefused)
{
    editor.setPoint("Pnt1", {1, 2, 0});
    EXPECT_EQ(editor.kinds(), std::vector<int>{Kind::PointHandle});

    Edge circle;
    ASSERT_TRUE(vrix::geometry::circleEdge({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, circle));
    Edge curve;
    ASSERT_TRUE(vrix::geometry::curveThroughPoints({0, 0, 0}, {1, 1, 0}, {3, 0, 0}, curve));
    const struct {
        Edge edge;
        std::vector<int> kinds;
    } cases[] = {{line({0, 0, 0}, {1, 0, 0}), {Kind::Start, Kind::End}},
                 {circle, {Kind::Centre, Kind::RadiusPoint}},
                 {arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                  {Kind::Centre, Kind::Start, Kind::End, Kind::RadiusPoint}},
                 {curve, {Kind::Start, Kind::CurvePoint, Kind::End}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(editor.setEdge("E", c.edge));
        EXPECT_EQ(editor.kinds(), c.kinds) << c.edge.kind;
        EXPECT_FALSE(editor.isPoint());
    }
    // The curve's middle handle sits on the point it was drawn through.
    ASSERT_TRUE(editor.setEdge("Cur1", curve));
    expectNear(editor.handlePositions()[1], {1, 1, 0}, 1e-9);
    EXPECT_GT(editor.curveParameter(), 0.0);
    EXPECT_LT(editor.curveParameter(), 1.0);

    Edge ellipse;
    ASSERT_TRUE(vrix::geometry::ellipseEdge({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                    ellipse));
    EXPECT_FALSE(editor.setEdge("Ell1", ellipse));
    Edge broken = line({0, 0, 0}, {1, 0, 0});
    broken.b = broken.a;
    EXPECT_FALSE(editor.setEdge("Lin9", broken));
    EXPECT_EQ(editor.name(), "Cur1");  // a refusal keeps the entity
}

TEST_F(HandleEditor, DraggingASharedCornerCarriesOnlyWhatTouchesIt)
{
    ASSERT_TRUE(editor.setEdge("Lin1", line({0, 0, 0}, {1, 0, 0})));
    editor.setPlaneGeometry({{"Lin1", line({0, 0, 0}, {1, 0, 0})},
                             {"Lin2", line({1, 0, 0}, {1, 1, 0})},
                             {"Lin3", line({0, 0, 0}, {0, 1, 0})},
                             {"Lin4", line({5, 5, 0}, {6, 5, 0})}},
                            {{"Pnt1", {1, 0, 0}}, {"Pnt2", {3, 3, 0}}});
    ASSERT_TRUE(editor.beginDrag(1));  // the end handle
    EXPECT_EQ(editor.referencedNames(), (QSet<QString>{"Lin1", "Lin2", "Pnt1"}));

    ASSERT_TRUE(editor.moveActiveHandle({2, 0.5, 0}));
    const auto edges = editor.editedEdgeMap();
    ASSERT_EQ(edges.keys(), (QStringList{"Lin1", "Lin2"}));
    expectNear(edges["Lin1"].valueAt(0.0), {0, 0, 0});
    expectNear(edges["Lin1"].valueAt(1.0), {2, 0.5, 0});
    expectNear(edges["Lin2"].valueAt(0.0), {2, 0.5, 0});
    expectNear(edges["Lin2"].valueAt(1.0), {1, 1, 0});
    EXPECT_EQ(editor.editedPointMap().keys(), QStringList{"Pnt1"});

    // Back to where it started: nothing to report.
    ASSERT_TRUE(editor.moveActiveHandle({1, 0, 0}));
    EXPECT_FALSE(editor.hasChanged());
    EXPECT_TRUE(editor.editedEdgeMap().isEmpty());
    EXPECT_TRUE(editor.editedPointMap().isEmpty());

    // A line end onto its other end is refused and reports nothing.
    EXPECT_FALSE(editor.moveActiveHandle({0, 5e-7, 0}));
    EXPECT_FALSE(editor.dragValid());
    EXPECT_TRUE(editor.editedPointMap().isEmpty());
    editor.endDrag();
    EXPECT_TRUE(editor.dragValid());
    EXPECT_FALSE(editor.hasChanged());
}

TEST_F(HandleEditor, AConnectedEdgeThatCannotFollowMakesTheWholeDragInvalid)
{
    editor.setPoint("Pnt1", {0, 0, 0});
    editor.setPlaneGeometry({{"Lin1", line({0, 0, 0}, {1, 0, 0})}}, {});
    ASSERT_TRUE(editor.beginDrag(0));
    EXPECT_TRUE(editor.moveActiveHandle({0.5, 0.5, 0}));
    EXPECT_EQ(editor.editedEdgeMap().keys(), QStringList{"Lin1"});
    // Lin1 would collapse onto its other end.
    EXPECT_FALSE(editor.moveActiveHandle({1, 0, 0}));
    EXPECT_TRUE(editor.editedEdgeMap().isEmpty());
    EXPECT_TRUE(editor.editedPointMap().isEmpty() ||
                editor.editedPointMap().keys() == QStringList{"Pnt1"});
    EXPECT_FALSE(editor.dragValid());
}

TEST_F(HandleEditor, ArcHandlesMoveTheArcAndItsJoinedEnds)
{
    const Edge quarter = arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(editor.setEdge("Arc1", quarter));
    // A pie slice: two radius lines meet the arc's ends and each other at the centre.
    editor.setPlaneGeometry({{"Arc1", quarter},
                             {"Lin1", line({0, 0, 0}, {1, 0, 0})},
                             {"Lin2", line({0, 1, 0}, {0, 0, 0})}},
                            {});

    // The centre handle translates the arc; both radius lines follow whole.
    ASSERT_TRUE(editor.beginDrag(0));
    ASSERT_TRUE(editor.moveActiveHandle({0.5, 0.25, 0}));
    auto edges = editor.editedEdgeMap();
    ASSERT_EQ(edges.keys(), (QStringList{"Arc1", "Lin1", "Lin2"}));
    expectNear(edges["Arc1"].center, {0.5, 0.25, 0});
    expectNear(edges["Lin1"].valueAt(0.0), {0.5, 0.25, 0});
    expectNear(edges["Lin1"].valueAt(1.0), {1.5, 0.25, 0});
    expectNear(edges["Lin2"].valueAt(0.0), {0.5, 1.25, 0});
    editor.endDrag();

    // The end handle dragged round past the start keeps a sweep below a full turn.
    ASSERT_TRUE(editor.beginDrag(2));
    ASSERT_TRUE(editor.moveActiveHandle({1, -1e-3, 0}));
    const Edge swept = editor.editedEdgeMap()["Arc1"];
    EXPECT_GT(swept.last - swept.first, 6.2);
    EXPECT_LT(swept.last - swept.first, 2.0 * std::numbers::pi);
    expectNear(swept.valueAt(0.0), {1, 0, 0});
    editor.endDrag();

    // The radius handle scales about the centre; both ends follow on their own radii.
    ASSERT_TRUE(editor.beginDrag(3));
    ASSERT_TRUE(editor.moveActiveHandle({2, 2, 0}));
    edges = editor.editedEdgeMap();
    EXPECT_NEAR(edges["Arc1"].radius, std::sqrt(8.0), 1e-12);
    expectNear(edges["Lin1"].valueAt(1.0), {std::sqrt(8.0), 0, 0}, 1e-9);
    // A radius of zero is refused.
    EXPECT_FALSE(editor.moveActiveHandle({0, 0, 0}));
}

TEST_F(HandleEditor, TypedValuesBecomeHandlePositions)
{
    using vrix::geoview::HandleValueMode;
    const Edge quarter = arc({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    ASSERT_TRUE(editor.setEdge("Arc1", quarter));
    editor.setActiveHandle(3);
    EXPECT_EQ(editor.valueMode(), HandleValueMode::Radius);
    expectNear(editor.pointForTypedValue(1.0),
               {std::sqrt(0.5), std::sqrt(0.5), 0});  // along the arc's middle
    // A sweep keeps the opposite end fixed.
    editor.setActiveHandle(1);
    EXPECT_EQ(editor.valueMode(), HandleValueMode::Sweep);
    expectNear(editor.pointForTypedValue(180.0), {0, -2, 0});
    editor.setActiveHandle(2);
    expectNear(editor.pointForTypedValue(45.0), {std::sqrt(2.0), std::sqrt(2.0), 0});
    editor.setActiveHandle(0);
    EXPECT_EQ(editor.valueMode(), HandleValueMode::Coordinates);

    ASSERT_TRUE(editor.setEdge("Lin1", line({0, 0, 0}, {1, 0, 0})));
    editor.setActiveHandle(1);
    EXPECT_EQ(editor.valueMode(), HandleValueMode::Coordinates);
}
