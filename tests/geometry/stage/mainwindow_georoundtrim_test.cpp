// Sketch editing, Round and Trim in the main window, driven by the view's requests.
#include "geometry/kernel/occtbridge.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/sketchedits.h"
#include "sketchshapes.h"
#include "stagefixture.h"
#include "ui_MainWindow.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Tool.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepFilletAPI_MakeFillet2d.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt.hxx>

#include <QCheckBox>

#include <cmath>

namespace g = vrix::geometry;
using g::Point3;
using namespace vrix::geostage;
using namespace sketchshapes;

namespace {

// The area of a unit square whose corner at the origin OpenCASCADE rounds with the radius.
double occtRoundedSquareArea(double radius)
{
    // The last argument closes the outline, so the fourth side from (0, 1) back to the origin
    // needs no repeated point.
    BRepBuilderAPI_MakePolygon polygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0),
                                       gp_Pnt(0, 1, 0), Standard_True);
    const TopoDS_Face square = BRepBuilderAPI_MakeFace(polygon.Wire()).Face();
    BRepFilletAPI_MakeFillet2d fillet(square);
    // Neighbouring edges share their vertices, and the indexed map lists each one once, so the
    // corner gets a single fillet. Its indices run from 1 to Extent().
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(square, TopAbs_VERTEX, vertices);
    for (int i = 1; i <= vertices.Extent(); ++i) {
        const TopoDS_Vertex& vertex = TopoDS::Vertex(vertices(i));
        // The corner is found by its position, because the order in which the map lists the
        // vertices is not something to count on.
        if (BRep_Tool::Pnt(vertex).Distance(gp_Pnt(0, 0, 0)) < 1e-12)
            fillet.AddFillet(vertex, radius);
    }
    fillet.Build();
    EXPECT_TRUE(fillet.IsDone());
    // Surface properties are computed with unit density, so the mass is the area.
    GProp_GProps props;
    BRepGProp::SurfaceProperties(fillet.Shape(), props);
    return props.Mass();
}

// Starts each test in sketch mode with an empty tool choice of its own. The check in SetUp is
// fatal, so a test body does not run if the sketch button did not stay down.
class GeoSketchEditTest : public GeoStageTest {
protected:
    void SetUp() override
    {
        GeoStageTest::SetUp();
        click(ui.pushButton_sketch);
        ASSERT_TRUE(ui.pushButton_sketch->isChecked());
    }
    const QMap<QString, g::Edge>& edges() { return p.store().edgeMap(); }
    // The names the body's faces bounded by the circle carry, outer loop first.
    QStringList circleFaceNames(const QString& body, const g::Edge& c)
    {
        // Looping over the map yields the face keys. A face that has lost its name adds an empty
        // string, so the comparison shows which name is missing instead of just a shorter list.
        const CircleFaceMap faces =
            nativeCircleFaceMap(body, p.store().solidMap().value(body), c);
        QStringList names;
        for (const QString& key : faces)
            names << p.store().faceNameMap().value(key);
        return names;
    }
    // A handle edit moving the shared corner of Lin1 and Lin2 with the point Pnt1 there.
    bool moveCorner(Point3 corner)
    {
        // Lin1 keeps its start at the origin and Lin2 its end at (1, 1, 0); only the corner they
        // share moves. The result says whether the page accepted the edit.
        QMap<QString, Point3> points{{"Pnt1", corner}};
        QMap<QString, g::Edge> moved{{"Lin1", line({0, 0, 0}, corner)},
                                     {"Lin2", line(corner, {1, 1, 0})}};
        return p.editSketch("Pnt1", points, moved);
    }
};

}  // namespace

// The point and the two lines meet at (1, 0, 0). They have to move together or not at all,
// otherwise the outline would come apart at that corner.
TEST_F(GeoSketchEditTest, AGroupEditIsOneStepAndAHiddenMemberRefusesTheWholeGroup)
{
    p.store().loadPoint("Pnt1", {1, 0, 0});
    p.store().loadEdge("Lin1", line({0, 0, 0}, {1, 0, 0}));
    p.store().loadEdge("Lin2", line({1, 0, 0}, {1, 1, 0}));
    const qsizetype steps = p.undoStack().size();

    // Neither edit mode nor dimensions: refused.
    EXPECT_FALSE(moveCorner({1.2, 0, 0}));
    ui.checkBox_geoEdit->setChecked(true);
    ASSERT_TRUE(p.view().sketchEditModeEnabled());

    // A hidden member refuses the group before anything moves.
    p.store().setGeometryVisible("Lin2", false);
    // Pnt1 and Lin1 are visible and could move on their own. That they stay put, with no new undo
    // step, shows that the whole group is checked before anything is written.
    EXPECT_FALSE(moveCorner({1.2, 0, 0}));
    EXPECT_TRUE(near(p.store().pointMap().value("Pnt1"), {1, 0, 0}));
    EXPECT_TRUE(near(edges().value("Lin1").b, {1, 0, 0}));
    EXPECT_EQ(p.undoStack().size(), steps);
    p.store().setGeometryVisible("Lin2", true);

    // Values equal to the stored ones are accepted without a step or a message.
    ui.statusBar->clearMessage();
    EXPECT_TRUE(moveCorner({1, 0, 0}));
    EXPECT_EQ(p.undoStack().size(), steps);
    EXPECT_TRUE(p.status().isEmpty());

    // The three entities are the point and both lines. They make one undo step, so one Undo below
    // takes all of them back and one Redo moves them again.
    EXPECT_TRUE(moveCorner({1.2, 0, 0}));
    EXPECT_EQ(p.status(), "Sketch edited: 3 entities updated together. Undo restores the group. "
                          "Finish sketch to refresh generated surfaces.");
    EXPECT_EQ(p.undoStack().size(), steps + 1);
    EXPECT_EQ(lastOperation(), "Edit sketch");
    EXPECT_TRUE(near(p.store().pointMap().value("Pnt1"), {1.2, 0, 0}));
    EXPECT_TRUE(near(edges().value("Lin2").a, {1.2, 0, 0}));

    ui.action_Undo->trigger();
    EXPECT_TRUE(near(p.store().pointMap().value("Pnt1"), {1, 0, 0}));
    EXPECT_TRUE(near(edges().value("Lin1").b, {1, 0, 0}));
    EXPECT_TRUE(near(edges().value("Lin2").a, {1, 0, 0}));
    ui.action_Redo->trigger();
    EXPECT_TRUE(near(edges().value("Lin1").b, {1.2, 0, 0}));

    // A typed dimension: edit mode off, dimensions on, through the view's signal.
    ui.checkBox_geoEdit->setChecked(false);
    ui.checkBox_dim->setChecked(true);
    // The point map is empty and Lin1 is the only edge sent, so the count in the message is 1. The
    // mode decides the step's name: "Edit dimension" here, "Edit sketch" with the edit box ticked.
    emit p.view().sketchGeometryEdited("Lin1", {}, {{"Lin1", line({0, 0, 0}, {1.5, 0, 0})}});
    EXPECT_EQ(lastOperation(), "Edit dimension");
    EXPECT_TRUE(near(edges().value("Lin1").b, {1.5, 0, 0}));
    EXPECT_EQ(p.status(), "Sketch edited: 1 entities updated together. Undo restores the group. "
                          "Finish sketch to refresh generated surfaces.");
}

TEST_F(GeoSketchEditTest, AResizedCircleKeepsTheNamesOfTheDiscAndTheHoleItBounds)
{
    g::Solid plate;
    // The plate's top lies at z = 0, the plane of the circle, so the circle can split that face.
    ASSERT_TRUE(g::boxFromCorners({-1, -1, -0.2}, {1, 1, 0}, plate));
    p.store().loadSolid("Body1", plate);
    const g::Edge small = circle({0, 0, 0}, 0.3);
    p.store().loadEdge("Cir1", small);
    // Cuts the top face along the circle into a disc and a plate with a hole. In the map read
    // next, key 0 is the disc and key 1 the plate around it.
    p.store().autoSplitConstructionEdge("Cir1");
    const CircleFaceMap faces =
        nativeCircleFaceMap("Body1", p.store().solidMap().value("Body1"), small);
    ASSERT_EQ(faces.keys(), (QList<int>{0, 1})) << "the circle splits the top face";
    p.store().setFaceNameMap({{faces[0], "disc"}, {faces[1], "plate"}});

    ui.checkBox_geoEdit->setChecked(true);
    // The larger circle still lies inside the plate, which reaches 1 m from the centre, so there
    // is again a disc and a surrounding face to carry the two names.
    const g::Edge large = circle({0, 0, 0}, 0.5);
    emit p.view().sketchGeometryEdited("Cir1", {}, {{"Cir1", large}});
    EXPECT_EQ(lastOperation(), "Edit sketch");
    // The faces are looked up with the circle as it is now. After Undo the same lookup has to use
    // the small circle again.
    EXPECT_EQ(circleFaceNames("Body1", large), (QStringList{"disc", "plate"}));

    ui.action_Undo->trigger();
    EXPECT_EQ(circleFaceNames("Body1", small), (QStringList{"disc", "plate"}));
}

TEST_F(GeoSketchEditTest, RoundingARightAngleShortensBothLinesAndMatchesOpenCascadesArea)
{
    // The four lines run head to tail around the unit square: Lin4 ends at the origin, where Lin1
    // starts. That is the corner rounded below.
    p.store().loadEdge("Lin1", line({0, 0, 0}, {1, 0, 0}));
    p.store().loadEdge("Lin2", line({1, 0, 0}, {1, 1, 0}));
    p.store().loadEdge("Lin3", line({1, 1, 0}, {0, 1, 0}));
    p.store().loadEdge("Lin4", line({0, 1, 0}, {0, 0, 0}));
    const qsizetype steps = p.undoStack().size();

    // Only with the Round tool armed, and never the same edge twice.
    EXPECT_FALSE(p.roundSketch("Lin4", "Lin1", 0.5));
    // The tool is set through the reference the accessor returns, so no button is clicked and no
    // click handler runs.
    p.activeTool() = ToolRound;
    EXPECT_FALSE(p.roundSketch("Lin1", "Lin1", 0.5));
    EXPECT_EQ(p.undoStack().size(), steps);

    // The kernel's refusals reach the status bar and change nothing.
    struct Refusal {
        const char* first;
        const char* second;
        double radius;
        const char* message;
    };
    // At a right angle the arc touches each line one radius away from the corner, so a radius of 2
    // does not fit on lines of length 1. Lin4 and Lin2 are opposite sides of the square and have
    // no corner in common.
    for (const Refusal& r :
         {Refusal{"Lin4", "Lin1", 2.0,
                  "The radius is too large for these edges. Enter a smaller radius."},
          Refusal{"Lin4", "Lin2", 0.5, "The edges must share an endpoint."}}) {
        EXPECT_FALSE(p.roundSketch(r.first, r.second, r.radius)) << r.message;
        EXPECT_EQ(p.status(), r.message);
    }
    EXPECT_EQ(p.undoStack().size(), steps);

    emit p.view().sketchRoundRequested("Lin4", "Lin1", 0.5);
    EXPECT_EQ(p.status(), "Corner rounded. Undo restores both original edges. Select another "
                          "corner to round.");
    EXPECT_EQ(lastOperation(), "Round sketch corner");
    // With a radius of 0.5 both lines lose 0.5 at the origin: Lin1 now starts at (0.5, 0, 0), Lin4
    // ends at (0, 0.5, 0), and Arc1 joins the two points.
    EXPECT_TRUE(near(edges().value("Lin1").a, {0.5, 0, 0}));
    EXPECT_TRUE(near(edges().value("Lin4").b, {0, 0.5, 0}));
    ASSERT_TRUE(edges().contains("Arc1"));
    EXPECT_EQ(edges().value("Arc1").kind, g::EdgeKind::Arc);
    EXPECT_NEAR(edges().value("Arc1").radius, 0.5, 1e-12);

    // Finished, the outline is one surface of OpenCASCADE's filleted area.
    click(ui.pushButton_sketch);
    ASSERT_EQ(p.store().surfaceMap().size(), 1);
    EXPECT_NEAR(g::area(p.store().surfaceMap().first()), occtRoundedSquareArea(0.5), 1e-6);
    // Checks the reference value itself. Rounding takes away a 0.5 x 0.5 corner, 0.25, and puts
    // back a quarter disc, 0.0625 pi, which gives about 0.94635.
    EXPECT_NEAR(occtRoundedSquareArea(0.5), 1 - 0.25 + 0.0625 * 3.141592653589793, 1e-9);

    ui.action_Undo->trigger();  // the finish
    ui.action_Undo->trigger();  // the round
    EXPECT_TRUE(near(edges().value("Lin1").a, {0, 0, 0}));
    EXPECT_TRUE(near(edges().value("Lin4").b, {0, 0, 0}));
    EXPECT_FALSE(edges().contains("Arc1"));
}

TEST_F(GeoSketchEditTest, TrimmingKeepsTheNameOnTheFirstPiece)
{
    p.store().loadEdge("Lin1", line({0, 0, 0}, {1, 0, 0}));
    p.store().loadEdge("Lin2", line({0, 1, 0}, {1, 1, 0}));
    p.store().loadEdge("Cir1", circle({3, 0, 0}, 1));
    // In sketch mode the Trim button arms the same tool number as the Body button does outside it,
    // hence ToolBody.
    p.activeTool() = ToolBody;

    // Cutting out the middle leaves two pieces. The one from 0 to 0.25 stays Lin1 and the one from
    // 0.75 to 1 gets a new name, Lin3, because Lin2 is taken.
    emit p.view().sketchTrimRequested("Lin1", 0.25, 0.75);
    EXPECT_EQ(p.status(), "Edge trimmed. Use Undo to restore it, or select another segment.");
    EXPECT_EQ(lastOperation(), "Trim sketch");
    EXPECT_TRUE(near(edges().value("Lin1").b, {0.25, 0, 0}));
    ASSERT_TRUE(edges().contains("Lin3"));
    EXPECT_TRUE(near(edges().value("Lin3").a, {0.75, 0, 0}));

    // One end of a line, the whole of one, a segment of a circle and a bad interval.
    EXPECT_TRUE(p.trimSketch("Lin2", 0.0, 0.5));
    EXPECT_TRUE(near(edges().value("Lin2").a, {0.5, 1, 0}));
    // The interval refers to the line as it is now, already cut to half, so 0 to 1 covers all that
    // is left and the edge is removed.
    EXPECT_TRUE(p.trimSketch("Lin2", 0.0, 1.0));
    EXPECT_FALSE(edges().contains("Lin2"));
    // The circle's parameter starts at (4, 0, 0) and reaches (3, 1, 0) at 0.25 and (2, 0, 0) at
    // 0.5. Taking out that quarter leaves one arc from 0.5 through the start to 0.25. Two thirds
    // of its three-quarter turn is half a turn, which leads from (2, 0, 0) to (4, 0, 0).
    EXPECT_TRUE(p.trimSketch("Cir1", 0.25, 0.5));
    const g::Edge piece = edges().value("Cir1");
    EXPECT_TRUE(near(piece.valueAt(0), {2, 0, 0})) << "the piece wraps around the start";
    EXPECT_TRUE(near(piece.valueAt(2.0 / 3), {4, 0, 0}));
    EXPECT_TRUE(near(piece.valueAt(1), {3, 1, 0}));
    EXPECT_FALSE(p.trimSketch("Lin1", 0.5, 0.25));
    EXPECT_EQ(p.status(), "The trim interval is invalid.");

    // Four trims succeeded: one of Lin1, two of Lin2 and one of Cir1. The refused interval added
    // no step, so four Undos bring back the starting sketch.
    for (int i = 0; i < 4; ++i)
        ui.action_Undo->trigger();
    EXPECT_TRUE(near(edges().value("Lin1").b, {1, 0, 0}));
    EXPECT_FALSE(edges().contains("Lin3"));
    EXPECT_TRUE(near(edges().value("Lin2").a, {0, 1, 0}));
    EXPECT_EQ(edges().value("Cir1").kind, g::EdgeKind::Circle);
}
