// Sketch mirror and patterns in the main window, driven by the view's requests.
#include "geometry/kernel/solid.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/stage/geometrytools.h"
#include "sketchshapes.h"
#include "stagefixture.h"
#include "ui_MainWindow.h"

#include <QRadioButton>

#include <cmath>

namespace g = vrix::geometry;
using g::Point3;
using namespace vrix::geostage;
using namespace sketchshapes;

namespace {

// Drives the mirror through the view's signal, and the patterns either through a signal or by
// calling patternSketch() for its return value. The edges() and points() helpers ask the store
// again on each call, so they show the state after the latest step or undo.
class GeoPatternTest : public GeoStageTest {
protected:
    const QMap<QString, g::Edge>& edges() { return p.store().edgeMap(); }
    const QMap<QString, Point3>& points() { return p.store().pointMap(); }
    void enterSketch(int tool)
    {
        click(ui.pushButton_sketch);
        // A failed ASSERT leaves only this helper, not the test that called it; the tool then
        // stays as it was.
        ASSERT_TRUE(ui.pushButton_sketch->isChecked());
        p.activeTool() = tool;
    }
    // Mirrors across the line through the origin with the direction.
    void mirror(const QString& name, Point3 origin, Point3 direction)
    {
        // The tests read the status and the store right after this call, so they rely on the slot
        // having finished when the emit returns.
        emit p.view().sketchMirrorRequested(name, origin.x, origin.y, origin.z, direction.x,
                                            direction.y, direction.z);
    }
    // The count includes the source: a count of 3 gives two copies, shifted by one and by two
    // steps.
    static g::SketchPatternOptions linear(int count, Point3 step)
    {
        g::SketchPatternOptions options;
        options.count = count;
        options.step = step;
        return options;
    }
    // No angle is set, so the option's default spacing applies; four instances about Z land a
    // quarter turn apart in the test below.
    static g::SketchPatternOptions circular(int count, Point3 centre, Point3 axis)
    {
        g::SketchPatternOptions options;
        options.circular = true;
        options.count = count;
        options.center = centre;
        options.axis = axis;
        return options;
    }
};

}  // namespace

TEST_F(GeoPatternTest, ALineMirroredOntoItselfIsRefusedAndKeepOriginalMakesANewLine)
{
    p.store().loadEdge("Lin1", line({0, 0, 0}, {2, 0, 0}));
    enterSketch(ToolMirror);
    const qsizetype steps = p.undoStack().size();

    // The mirror line is x = 1, so x becomes 2 - x: the ends 0 and 2 swap places. The image is the
    // same segment run backwards, and it counts as coincident although its direction differs.
    mirror("Lin1", {1, 5, 0}, {0, 1, 0});
    EXPECT_EQ(p.status(),
              "The mirrored primitive coincides with the original. Select another primitive.");
    EXPECT_EQ(p.undoStack().size(), steps);

    // An axis leaving the sketch plane is refused silently.
    ui.statusBar->clearMessage();
    // A Z part of 1e-6 in the direction is already too much. The status bar was cleared first, so
    // an empty status proves that no text was shown.
    mirror("Lin1", {3, 0, 0}, {0, 1, 1e-6});
    EXPECT_TRUE(p.status().isEmpty());
    EXPECT_EQ(p.undoStack().size(), steps);

    ui.radioButton_geoKeep->setChecked(true);
    // Across x = 3, x becomes 6 - x: the start goes from 0 to 6 and the end from 2 to 4, each end
    // keeping its role. The image takes the next number, Lin2.
    mirror("Lin1", {3, 0, 0}, {0, 1, 0});
    EXPECT_EQ(p.status(), "Primitive mirrored. Select a straight line or sketch axis to start "
                          "another mirror.");
    EXPECT_EQ(lastOperation(), "Mirror sketch");
    ASSERT_TRUE(edges().contains("Lin2"));
    EXPECT_TRUE(near(edges().value("Lin2").a, {6, 0, 0}));
    EXPECT_TRUE(near(edges().value("Lin2").b, {4, 0, 0}));
    EXPECT_TRUE(near(edges().value("Lin1").b, {2, 0, 0})) << "the source stays";

    // Without it the source is replaced under its own name; Undo brings it back.
    ui.radioButton_geoKeep->setChecked(false);
    // Mirroring across y = x swaps the coordinates, so the end (2, 0, 0) becomes (0, 2, 0). The
    // count stays at two edges, Lin1 and the Lin2 made before.
    mirror("Lin1", {0, 0, 0}, {1, 1, 0});
    EXPECT_TRUE(near(edges().value("Lin1").b, {0, 2, 0}));
    EXPECT_EQ(edges().size(), 2);
    ui.action_Undo->trigger();
    EXPECT_TRUE(near(edges().value("Lin1").b, {2, 0, 0}));
}

TEST_F(GeoPatternTest, ArcsAndPointsAreMirroredAndAPointOnTheLineCoincides)
{
    g::Edge arc;
    ASSERT_TRUE(g::circleEdge({1, 0, 0}, {1.5, 0, 0}, {0, 0, 1}, arc));
    // The full circle of radius 0.5 is cut to a quarter by setting its kind and its parameter
    // range in radians; valueAt() then runs from 0 to 1 over that range.
    arc.kind = g::EdgeKind::Arc;
    arc.first = 0;
    arc.last = 1.5707963267948966;  // from (1.5, 0) to (1, 0.5)
    p.store().loadEdge("Arc1", arc);
    p.store().loadPoint("Pnt1", {2, 1, 0});
    p.store().loadPoint("Pnt2", {1, 3, 0});
    enterSketch(ToolMirror);
    // With the option off, each image replaces its source, so the results are read back under the
    // source names.
    ui.radioButton_geoKeep->setChecked(false);

    // An arc centred on the line is mirrored, not refused.
    mirror("Arc1", {1, 0, 0}, {0, 1, 0});
    const g::Edge image = edges().value("Arc1");
    // Here x becomes 2 - x: the start (1.5, 0) moves to (0.5, 0), while the end (1, 0.5) lies on
    // the mirror line and stays. One fixed end does not make the arc coincident.
    EXPECT_TRUE(near(image.valueAt(0), {0.5, 0, 0}));
    EXPECT_TRUE(near(image.valueAt(1), {1, 0.5, 0}));

    mirror("Pnt1", {1, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(near(points().value("Pnt1"), {0, 1, 0}));
    EXPECT_EQ(p.status(), "Primitive mirrored. Select a straight line or sketch axis to start "
                          "another mirror.");
    // Pnt2 has x = 1 and lies on the mirror line, so its image is the point itself.
    mirror("Pnt2", {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(p.status(),
              "The mirrored primitive coincides with the original. Select another primitive.");
}

TEST_F(GeoPatternTest, ALinearSketchPatternIsOneStepAndPlaneChecksRefuse)
{
    p.store().loadEdge("Lin1", line({0, 0, 0}, {1, 0, 0}));
    p.store().loadPoint("Pnt1", {1, 0, 0});
    enterSketch(ToolPattern);
    const qsizetype steps = p.undoStack().size();

    // Leaving the sketch plane, a tilted axis, a centre off the plane: refused silently.
    ui.statusBar->clearMessage();
    // Each entry breaks one plane rule and keeps the others. The centre is only 2e-7 off the
    // plane, so a looser plane tolerance would let it through and fail the test.
    for (const g::SketchPatternOptions& options :
         {linear(3, {0, 0.5, 1e-6}), circular(4, {0, 0, 0}, {0, 0.01, 1}),
          circular(4, {0, 0, 2e-7}, {0, 0, 1})})
        EXPECT_FALSE(p.patternSketch({"Lin1"}, options));
    EXPECT_TRUE(p.status().isEmpty());
    // The kernel's refusals are shown.
    EXPECT_FALSE(p.patternSketch({"Lin1"}, linear(1, {0, 0.5, 0})));
    EXPECT_EQ(p.status(), "Use 2 to 512 instances, with at most 2000 copied primitives.");
    // 513 is the first count above the upper limit, as 1 above is the last below the lower one.
    EXPECT_FALSE(p.patternSketch({"Lin1"}, linear(513, {0, 0.5, 0})));
    EXPECT_EQ(p.undoStack().size(), steps);

    // The same name twice is patterned once.
    emit p.view().sketchPatternRequested({"Lin1", "Lin1"}, linear(3, {0, 0.5, 0}));
    // Three instances less the source make 2 new primitives; had the repeated name been patterned
    // twice, there would be more copies or some skipped as coincident.
    EXPECT_EQ(p.status(), "Pattern created: 2 new primitives. 0 coincident copies skipped. Undo "
                          "removes the whole pattern.");
    EXPECT_EQ(lastOperation(), "Linear pattern");
    EXPECT_EQ(edges().size(), 3);
    // The third instance is two steps away: 2 x 0.5 = 1 in Y.
    EXPECT_TRUE(near(edges().value("Lin3").a, {0, 1, 0}));

    ui.action_Undo->trigger();
    EXPECT_EQ(edges().keys(), QStringList{"Lin1"});

    // A circular pattern of a point, four instances about the Z axis.
    EXPECT_TRUE(p.patternSketch({"Pnt1"}, circular(4, {0, 0, 0}, {0, 0, 1})));
    EXPECT_EQ(lastOperation(), "Circular pattern");
    ASSERT_EQ(points().size(), 4);
    // The copies of (1, 0, 0) after 90, 180 and 270 degrees are searched among all points, so the
    // test does not depend on which copy got which name.
    for (Point3 expected : {Point3{0, 1, 0}, Point3{-1, 0, 0}, Point3{0, -1, 0}})
        EXPECT_TRUE(std::any_of(points().cbegin(), points().cend(),
                                [&](Point3 q) { return near(q, expected); }));
}

TEST_F(GeoPatternTest, APatternedBodyCarriesItsBoundaryNamesAndUndoRemovesEveryCopy)
{
    g::Solid box;
    ASSERT_TRUE(g::boxFromCorners({0, 0, 0}, {1, 1, 1}, box));
    p.store().loadSolid("Body1", box);
    const QStringList keys = p.store().faceKeys("Body1");
    ASSERT_EQ(keys.size(), 6);
    p.store().setFaceNameMap({{keys[0], "inlet"}, {keys[3], "outlet"}});
    const QMap<QString, QString> namesBefore = p.store().faceNameMap();
    // The tool is armed without entering a sketch, which is how the request comes to pattern a
    // body; the status then speaks of entities instead of primitives.
    p.activeTool() = ToolPattern;

    emit p.view().sketchPatternRequested({"Body1"}, linear(3, {2, 0, 0}));
    EXPECT_EQ(p.status(), "Pattern created: 2 new entities. 0 coincident copies skipped. Undo "
                          "removes the whole pattern.");
    for (const QString& copy : {QStringLiteral("Body2"), QStringLiteral("Body3")}) {
        ASSERT_TRUE(p.store().solidMap().contains(copy)) << copy.toStdString();
        // The names are expected at the same positions in the copy's key list, so a copy has to
        // keep the face order of its source.
        const QStringList copyKeys = p.store().faceKeys(copy);
        EXPECT_EQ(p.store().faceNameMap().value(copyKeys[0]), "inlet");
        EXPECT_EQ(p.store().faceNameMap().value(copyKeys[3]), "outlet");
    }
    // Body3 is the third instance, two steps of 2 along X, so its low corner is at x = 4.
    EXPECT_TRUE(near(g::boundingBox(p.store().solidMap().value("Body3")).first, {4, 0, 0}));

    ui.action_Undo->trigger();
    EXPECT_EQ(p.store().solidMap().keys(), QStringList{"Body1"});
    // Undo has to drop the names given to the copies as well; entries left under keys of removed
    // bodies would make the maps differ.
    EXPECT_EQ(p.store().faceNameMap(), namesBefore);
}
