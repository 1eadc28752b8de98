// The modelling commands in the main window: Finish sketch, Unite and Subtract / Cut, Translate
// and Rotate, and the open body edges offered to Edge surface.
#include "geometry/kernel/solid.h"
#include "geometry/model/shapebuilders.h"
#include "platform/settings.h"
#include "sketchshapes.h"
#include "stagefixture.h"
#include "base/logger.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"

#include <QRadioButton>

#include <cmath>

namespace g = vrix::geometry;
using g::Point3;
using namespace sketchshapes;

namespace {

constexpr double kPi = 3.141592653589793;

class GeoCommandsTest : public GeoStageTest {
protected:
    void SetUp() override
    {
        GeoStageTest::SetUp();
        vrix::platform::setSetting(QStringLiteral("geometry/booleanSurfaceDeflection"), 0.0);
    }
    void storeRectangle(double x0, double y0, double x1, double y1)
    {
        const Point3 c[] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        for (int k = 0; k < 4; ++k)
            p.store().loadEdge(QStringLiteral("Lin%1").arg(k + 1), line(c[k], c[(k + 1) % 4]));
    }
    // Sketch mode on and off again with the real button: off finishes the sketch.
    void finishSketch()
    {
        click(ui.pushButton_sketch);
        ASSERT_TRUE(ui.pushButton_sketch->isChecked());
        click(ui.pushButton_sketch);
        ASSERT_FALSE(ui.pushButton_sketch->isChecked());
    }
};

}  // namespace

TEST_F(GeoCommandsTest, FinishSketchMakesSurfacesOnceAndUndoRestoresThem)
{
    storeRectangle(0, 0, 0.02, 0.01);
    finishSketch();
    ASSERT_TRUE(p.store().surfaceMap().contains("Sur1"));
    EXPECT_EQ(lastOperation(), "Finish sketch");
    EXPECT_EQ(p.status(), "Sketch finished: 1 closed regions are surfaces. Open outlines remain "
                          "edges. Use Undo to restore the previous surfaces.");
    EXPECT_NE(p.treeItem("Sur1"), nullptr);
    const qsizetype steps = p.undoStack().size();
    ui.statusBar->clearMessage();
    finishSketch();
    EXPECT_EQ(p.undoStack().size(), steps) << "nothing changed, nothing recorded";
    EXPECT_TRUE(p.status().isEmpty());

    g::Edge circle;
    ASSERT_TRUE(g::circleEdge({0.01, 0.005, 0}, {0.013, 0.005, 0}, {0, 0, 1}, circle));
    p.store().loadEdge("Cir1", circle);
    p.store().loadEdge("Lin9", line({0.03, 0, 0}, {0.04, 0, 0}));  // open: stays an edge
    finishSketch();
    EXPECT_EQ(p.status(), "Sketch finished: 2 closed regions are surfaces. Open outlines remain "
                          "edges. Use Undo to restore the previous surfaces.");
    EXPECT_EQ(p.store().sketchSurfaceEdges().size(), 2);
    EXPECT_TRUE(p.store().edgeMap().contains("Lin9"));

    // A finished surface whose outline no longer closes goes; Undo brings it back hidden as it
    // was, with its boundary name.
    const QStringList twoSurfaces = p.store().sketchSurfaceEdges().keys();
    QString disc;
    for (const QString& name : twoSurfaces)
        if (p.store().sketchSurfaceEdges().value(name) == QStringList{"Cir1"})
            disc = name;
    ASSERT_FALSE(disc.isEmpty());
    p.store().setGeometryVisible(disc, false);
    p.store().setFaceNameMap({{p.store().faceKey(disc, 0), "outlet"}});
    p.store().discardGeometry("Cir1");
    finishSketch();
    EXPECT_FALSE(p.store().surfaceMap().contains(disc));
    ui.action_Undo->trigger();
    ASSERT_TRUE(p.store().surfaceMap().contains(disc));
    EXPECT_FALSE(p.store().isGeometryVisible(disc));
    EXPECT_EQ(faceNames(disc).value(0), "outlet");
}

TEST_F(GeoCommandsTest, FinishSketchDoesNothingWhileAProjectLoads)
{
    storeRectangle(0, 0, 1, 1);
    p.projectLoading() = true;
    finishSketch();
    p.projectLoading() = false;
    EXPECT_TRUE(p.store().surfaceMap().isEmpty());
}

TEST_F(GeoCommandsTest, UniteAndSubtractPickTwoBodiesAndCarryBoundaryNames)
{
    vrix::test::ScopedPrompt prompt;
    p.store().loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    p.store().loadSolid("Body2", box({0.5, 0, 0}, {1.5, 1, 1}));
    // Face 0..5 of Body1: name them all so that the union has something to carry.
    QMap<QString, QString> names;
    for (const QString& key : p.store().faceKeys("Body1"))
        names.insert(key, "wall");
    p.store().setFaceNameMap(names);

    click(ui.pushButton_geoCombine);
    emit p.view().surfaceSelected("Body1");
    EXPECT_EQ(p.status(), "Select the second body to unite.");
    emit p.view().surfaceSelected("Body1");
    EXPECT_EQ(p.status(), "Select a different second body.");
    EXPECT_EQ(p.firstBooleanPick(), "Body1");

    // A failed union shows its box and changes nothing.
    vrix::platform::setSetting(QStringLiteral("geometry/booleanSurfaceDeflection"), -1.0);
    const qsizetype steps = p.undoStack().size();
    emit p.view().surfaceSelected("Body2");
    vrix::platform::setSetting(QStringLiteral("geometry/booleanSurfaceDeflection"), 0.0);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Unite");
    EXPECT_EQ(prompt->messages[0].text, "The bodies could not be united.");
    EXPECT_EQ(p.undoStack().size(), steps);
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    EXPECT_TRUE(p.store().solidMap().contains("Body2"));
    EXPECT_TRUE(p.firstBooleanPick().isEmpty());

    emit p.view().surfaceSelected("Body1");
    emit p.view().surfaceSelected("Body2");
    EXPECT_EQ(p.status(), "Unite created 1 body/bodies.");
    ASSERT_TRUE(p.store().solidMap().contains("Body3"));
    EXPECT_FALSE(p.store().solidMap().contains("Body1"));
    EXPECT_FALSE(p.store().solidMap().contains("Body2"));
    EXPECT_NEAR(g::volume(p.store().solidMap().value("Body3")), 1.5, 1e-9);
    EXPECT_EQ(lastOperation(), "Unite");
    EXPECT_TRUE(p.undoStack().last().description.startsWith("Unite\nInputs: Body1, Body2"));
    // The faces that came only from Body1 keep its name; Body2's unnamed faces give none.
    EXPECT_FALSE(faceNames("Body3").isEmpty());
    EXPECT_LT(faceNames("Body3").size(), g::faceCount(p.store().solidMap().value("Body3")));

    ui.action_Undo->trigger();
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    EXPECT_TRUE(p.store().solidMap().contains("Body2"));
    EXPECT_FALSE(p.store().solidMap().contains("Body3"));
    EXPECT_EQ(faceNames("Body1").size(), 6);

    // Subtract with "Keep original": the inputs stay, the result is added, and the log says
    // which body was taken out of which and what came of it.
    click(ui.pushButton_geoExtract);
    ui.radioButton_geoKeep->setChecked(true);
    emit p.view().surfaceSelected("Body1");
    EXPECT_EQ(p.status(), "Select a construction plane to cut, or a second body to subtract.");
    vrix::test::LogCapture log;
    emit p.view().surfaceSelected("Body2");
    EXPECT_EQ(p.status(), "Subtraction created 1 body/bodies.");
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    const QString result = p.undoStack().last().nativeResults.firstKey();
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.last().startsWith(Logger::formatLine(0, {}, {})));
    EXPECT_TRUE(log.lines.last().endsWith("Subtract: Body2 taken out of Body1, result " + result +
                                      "; the inputs were kept."))
        << log.lines.join('|').toStdString();
    EXPECT_NEAR(g::volume(p.store().solidMap().value(result)), 0.5, 1e-9);
    EXPECT_EQ(faceNames("Body1").size(), 6) << "kept inputs keep their names";
}

TEST_F(GeoCommandsTest, CutByAPlanePickedFirstKeepsThePlaneAndAConsumedBodyIsReported)
{
    p.store().loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    g::Surface plane;
    Point3 low{0, 0, 0}, high{1, 1, 1};
    std::string message;
    ASSERT_TRUE(g::planeFromIntercepts({0, 0, 0.25}, {false, false, true}, low, high, plane,
                                       message));
    p.store().loadSurface("Plane1", plane);

    click(ui.pushButton_geoExtract);
    emit p.view().surfaceSelected("Plane1");
    EXPECT_EQ(p.status(), "Select the body to cut with this plane.");
    vrix::test::LogCapture cutLog;
    emit p.view().surfaceSelected("Body1");
    EXPECT_EQ(p.status(), "Plane cut created 2 body/bodies; the construction plane was retained.");
    EXPECT_TRUE(p.store().surfaceMap().contains("Plane1"));
    EXPECT_FALSE(p.store().solidMap().contains("Body1"));
    EXPECT_EQ(lastOperation(), "Cut by plane");
    ASSERT_FALSE(cutLog.lines.isEmpty());
    EXPECT_TRUE(cutLog.lines.last().endsWith(
        "Cut by plane: Body1 cut by Plane1, result " +
        p.undoStack().last().nativeResults.keys().join(", ") + "; the body was replaced."))
        << cutLog.lines.join('|').toStdString();
    double total = 0;
    for (const QString& body : p.undoStack().last().nativeResults.keys())
        total += g::volume(p.store().solidMap().value(body));
    EXPECT_NEAR(total, 1.0, 1e-9);

    // A small body inside a larger one is consumed by subtraction; both inputs go.
    p.store().loadSolid("Small", box({0.4, 0.4, 0.4}, {0.6, 0.6, 0.6}));
    p.store().loadSolid("Large", box({0, 0, 0}, {2, 2, 2}));
    vrix::test::LogCapture log;
    emit p.view().surfaceSelected("Small");
    emit p.view().surfaceSelected("Large");
    EXPECT_EQ(p.status(), "The subtraction result is empty.");
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.last().endsWith(
        "Subtract: Large taken out of Small, nothing is left; the inputs were replaced."))
        << log.lines.join('|').toStdString();
    EXPECT_FALSE(p.store().solidMap().contains("Small"));
    EXPECT_FALSE(p.store().solidMap().contains("Large"));
    ui.action_Undo->trigger();
    EXPECT_TRUE(p.store().solidMap().contains("Small"));
    EXPECT_TRUE(p.store().solidMap().contains("Large"));
}

// Entities already selected in the tree when Subtract / Cut is pressed are its picks: one as the
// first pick, a body and a construction plane (in either order) at once; anything else leaves
// the picks to the view. A plane picked in the view right after shows what the tool held.
TEST_F(GeoCommandsTest, SubtractTakesTheTreeSelection)
{
    const QString cut = "Plane cut created 2 body/bodies; the construction plane was retained.";
    const QString pickBody = "Select the body to cut with this plane.";
    const struct {
        const char* name;
        QStringList selected;  // in selection order
        QString held;          // the tool's first pick after the click
        QString viewPick;      // picked in the view after the click, if any
        QString status;
        QString cutBody;  // the body the plane cut, if any
    } cases[] = {
        {"nothing", {}, "", "Plane1", pickBody, ""},
        {"one body", {"Body1"}, "Body1", "Plane1", cut, "Body1"},
        {"one plane", {"Plane1"}, "Plane1", "Body2", cut, "Body2"},
        {"body, plane", {"Body2", "Plane1"}, "", "", cut, "Body2"},
        {"plane, body", {"Plane1", "Body2"}, "", "", cut, "Body2"},
        {"two bodies", {"Body1", "Body2"}, "", "Plane1", pickBody, ""},
        {"two planes", {"Plane1", "Plane2"}, "", "Plane1", pickBody, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : p.store().solidMap().keys())
            p.store().discardGeometry(name);
        p.store().loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
        p.store().loadSolid("Body2", box({2, 0, 0}, {3, 1, 1}));
        for (const auto& [name, z] : {std::pair{"Plane1", 0.25}, std::pair{"Plane2", 0.75}}) {
            Point3 low{0, 0, 0}, high{3, 1, 1};
            g::Surface plane;
            std::string message;
            ASSERT_TRUE(g::planeFromIntercepts({0, 0, z}, {false, false, true}, low, high, plane,
                                               message));
            p.store().loadSurface(name, plane);
        }
        ui.treeWidget_geo->clearSelection();
        for (const QString& name : c.selected) {
            QTreeWidgetItem* item = p.treeItem(name);
            ASSERT_NE(item, nullptr) << name.toStdString();
            item->setSelected(true);
        }

        click(ui.pushButton_geoExtract);
        EXPECT_EQ(p.activeTool(), 14);
        EXPECT_EQ(p.firstBooleanPick(), c.held);
        if (!c.viewPick.isEmpty())
            emit p.view().surfaceSelected(c.viewPick);
        EXPECT_EQ(p.status(), c.status);
        for (const char* body : {"Body1", "Body2"})
            EXPECT_EQ(p.store().solidMap().contains(body), body != c.cutBody) << body;
        EXPECT_TRUE(p.store().surfaceMap().contains("Plane1"));
    }
}

TEST_F(GeoCommandsTest, TranslateAndRotateWithTheirUndoKeepBoundaryNames)
{
    p.store().loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    const QStringList keys = p.store().faceKeys("Body1");
    p.store().setFaceNameMap({{keys[0], "inlet"}, {keys[1], "outlet"}});
    const QMap<QString, QString> namesBefore = p.store().faceNameMap();

    click(ui.pushButton_geoTranslation);
    emit p.view().surfaceSelected("Body1");
    EXPECT_EQ(p.transformEntityName(), "Body1");
    typeCoordinates("10", "0", "0");  // mm
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Body translated.");
    EXPECT_EQ(lastOperation(), "Translate");
    EXPECT_NEAR(g::boundingBox(p.store().solidMap().value("Body1")).first.x, 0.01, 1e-12);
    EXPECT_EQ(faceNames("Body1"), (QMap<int, QString>{{0, "inlet"}, {1, "outlet"}}));
    EXPECT_TRUE(p.transformEntityName().isEmpty());
    EXPECT_EQ(fields(), (QStringList{"", "", ""}));

    // Undoing the move of a native body puts its boundary names back, not an empty map.
    ui.action_Undo->trigger();
    EXPECT_NEAR(g::boundingBox(p.store().solidMap().value("Body1")).first.x, 0, 1e-12);
    EXPECT_EQ(p.store().faceNameMap(), namesBefore);
    ui.action_Redo->trigger();
    EXPECT_EQ(faceNames("Body1"), (QMap<int, QString>{{0, "inlet"}, {1, "outlet"}}));

    // A zero rotation changes nothing; with "Keep original" it makes an unmoved copy that
    // keeps the names face by face.
    click(ui.pushButton_geoRotate);
    emit p.view().surfaceSelected("Body1");
    const qsizetype steps = p.undoStack().size();
    typeCoordinates("0", "0", "0");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.undoStack().size(), steps);
    EXPECT_EQ(p.store().solidMap().size(), 1);
    emit p.view().surfaceSelected("Body1");
    ui.radioButton_geoKeep->setChecked(true);
    typeCoordinates("0", "0", "0");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Body rotated.");
    ASSERT_TRUE(p.store().solidMap().contains("Body2"));
    EXPECT_TRUE(g::sameSolid(p.store().solidMap().value("Body2"),
                             p.store().solidMap().value("Body1")));
    EXPECT_EQ(faceNames("Body2"), faceNames("Body1"));
    EXPECT_EQ(faceNames("Body1").size(), 2);

    // 90 degrees about Z turns the body (at x 0.01 to 1.01) into negative x.
    ui.radioButton_geoKeep->setChecked(false);
    emit p.view().surfaceSelected("Body2");
    typeCoordinates("0", "0", "90");
    click(ui.pushButton_geoCoordAdd);
    const auto bounds = g::boundingBox(p.store().solidMap().value("Body2"));
    EXPECT_NEAR(bounds.first.x, -1, 1e-9);
    EXPECT_NEAR(bounds.first.y, 0.01, 1e-9);
    EXPECT_NEAR(bounds.second.y, 1.01, 1e-9);
    EXPECT_EQ(faceNames("Body2").size(), 2);

    // Without a selection nothing moves and the fields keep their text.
    typeCoordinates("5", "0", "0");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Select a visible geometry entity to transform.");
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "5");
}

TEST_F(GeoCommandsTest, AMovedSurfaceStopsFollowingItsSketchEdgesUntilUndone)
{
    storeRectangle(0, 0, 1, 1);
    finishSketch();
    ASSERT_TRUE(p.store().sketchSurfaceEdges().contains("Sur1"));
    p.store().setFaceNameMap({{p.store().faceKey("Sur1", 0), "inlet"}});
    click(ui.pushButton_geoTranslation);
    emit p.view().surfaceSelected("Sur1");
    typeCoordinates("0", "0", "5");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Surface translated.");
    EXPECT_FALSE(p.store().sketchSurfaceEdges().contains("Sur1"));
    EXPECT_EQ(faceNames("Sur1").value(0), "inlet");
    ui.action_Undo->trigger();
    EXPECT_TRUE(p.store().sketchSurfaceEdges().contains("Sur1"));
    EXPECT_EQ(faceNames("Sur1").value(0), "inlet");
}

TEST_F(GeoCommandsTest, EdgeSurfaceOffersTheEdgesOfVisibleBodiesAndBuildsASurfaceFromThem)
{
    p.store().loadSolid("Body2", box({0, 0, 0}, {1, 1, 1}));
    p.store().loadSolid("Hidden", box({3, 0, 0}, {4, 1, 1}));
    p.store().setGeometryVisible("Hidden", false);
    click(ui.pushButton_geoESurface);
    EXPECT_EQ(p.edgePickBodies(), QStringList{"Body2"});
    const auto& openings = p.edgePickWalls().openings;
    ASSERT_EQ(openings.size(), 12u) << "a closed box offers its feature edges";
    EXPECT_EQ(p.edgePickOwners(), QStringList(12, "Body2"));

    // The four edges of the bottom face close a loop: the surface is made from the box's own
    // lines.
    const auto& points = p.edgePickWalls().mesh.vertices;
    const qsizetype before = p.store().surfaceMap().size();
    int picked = 0;
    for (std::size_t i = 0; i < openings.size(); ++i) {
        bool bottom = true;
        for (std::uint64_t v : openings[i])
            bottom = bottom && std::abs(points[v].z) < 1e-9;
        if (!bottom)
            continue;
        p.pickBodyEdge(int(i));
        p.pickBodyEdge(int(i));  // the same edge twice is taken once
        ++picked;
    }
    EXPECT_EQ(picked, 4);
    ASSERT_EQ(p.store().surfaceMap().size(), before + 1);
    const g::Surface made = p.store().surfaceMap().last();
    EXPECT_NEAR(g::area(made), 1.0, 1e-9);
    for (const g::BoundaryEdge& entry : made.loops.at(0))
        EXPECT_EQ(entry.curve.kind, g::EdgeKind::Line);

    // Showing the hidden body and arming the tool again offers both.
    p.store().setGeometryVisible("Hidden", true);
    click(ui.pushButton_geoESurface);
    EXPECT_EQ(p.edgePickBodies(), (QStringList{"Body2", "Hidden"}));
    EXPECT_EQ(p.edgePickWalls().openings.size(), 24u);
}
