// Mouse and keyboard through the view's event filter: clicks, naming picks, keys, the cancel.
#include "windowfixture.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QTest>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;

namespace {

// Sends events to the render widget, so they take the route of real input through the view's event
// filter.
class GeoWindowEvents : public GeoWindowTest {
protected:
    // Delivers one press or one release, not a pair, because some behaviour hangs on the release
    // alone. Sending straight to the widget makes the result independent of keyboard focus.
    void key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(type, code, modifiers);
        QApplication::sendEvent(window.renderWidget(), &event);
        settle();
    }

    // A unit cube seen from its (3, 3, 3) corner: faces +X (1), +Y (3) and +Z (5) in view.
    void showCube()
    {
        // In these tests the first flag is true for bodies and false for surfaces.
        window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
        settle();
    }

    // A pixel near the top left corner, where the tests expect no geometry under the pointer.
    QPointF empty() { return {10, 10}; }
};

}  // namespace

// The distance is the sum of the horizontal and vertical moves, with 4 still allowed. (2, 2) adds
// up to 4 and clicks; (3, 2) adds up to 5 and does not, although its straight distance is only
// about 3.6.
TEST_F(GeoWindowEvents, LeftReleaseWithinFourPixelsIsAClick)
{
    showCube();
    const QPointF at = probe.widgetPoint({0.5, 0.5, 1});
    QSignalSpy selected(&window, &geoWindow::surfaceSelected);
    struct Case {
        QPointF move;
        bool click;
    };
    const Case cases[] = {{{2, 2}, true}, {{4, 0}, true}, {{-1, -3}, true},
                          {{3, 2}, false}, {{0, 5}, false}};
    for (const Case& c : cases) {
        // Selection and spy are both reset, so each case is judged by its own count of 0 or 1.
        window.clearSelection();
        selected.clear();
        // Press and release are sent separately because they differ in position. As in Qt's own
        // events, the held buttons include the left one on the press and no longer on the release.
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at + c.move, Qt::LeftButton, Qt::NoButton);
        settle();
        EXPECT_EQ(selected.count(), c.click ? 1 : 0) << c.move.x() << "," << c.move.y();
    }
    // The last case was not a click, so the selection cleared at its start is still empty.
    EXPECT_EQ(probe.selectedShape(), "");
    click(Qt::LeftButton, at);
    EXPECT_EQ(probe.selectedShape(), "Body1");
    // Created after the loop, so nothing emitted there is counted.
    QSignalSpy cleared(&window, &geoWindow::pointSelectionCleared);
    click(Qt::LeftButton, empty());
    EXPECT_TRUE(probe.selectedShape().isEmpty());
    EXPECT_EQ(cleared.count(), 1);
}

// With a face tool active a click reports shape and face number. The two tools differ in what they
// keep between clicks.
TEST_F(GeoWindowEvents, FaceToolsTakeTheClickedFace)
{
    showCube();
    QSignalSpy faces(&window, &geoWindow::faceSelected);
    window.setSketchActiveTool(geoWindow::FacePick);
    click(Qt::LeftButton, probe.widgetPoint({0.5, 0.5, 1}));
    click(Qt::LeftButton, probe.widgetPoint({1, 0.5, 0.5}));
    ASSERT_EQ(faces.count(), 2);
    // The clicked points are the centres of the +Z and +X faces, numbered 5 and 1.
    EXPECT_EQ(faces.at(0).at(1).toInt(), 5);
    EXPECT_EQ(faces.at(1).at(1).toInt(), 1);
    // The body-from-faces tool collects; the pull tool keeps one face.
    EXPECT_EQ(probe.selectedFaces().value("Body1"), (QSet<int>{1, 5}));
    window.setSketchActiveTool(geoWindow::PullFacePick);
    click(Qt::LeftButton, probe.widgetPoint({0.5, 1, 0.5}));
    click(Qt::LeftButton, probe.widgetPoint({0.5, 0.5, 1}));
    // Neither face 1 from the earlier tool nor face 3 from the click before remains, so each pick
    // replaces the last.
    EXPECT_EQ(probe.selectedFaces().value("Body1"), QSet<int>{5});
    EXPECT_EQ(probe.selectedShape(), "Body1");
}

// A plain right click asks for one face name at once. With Ctrl held the faces are gathered, and
// one request for the whole set goes out when Ctrl is released.
TEST_F(GeoWindowEvents, RightClickAsksForTheFaceNameCtrlCollectsFaces)
{
    showCube();
    QSignalSpy one(&window, &geoWindow::faceNameRequested);
    QSignalSpy many(&window, &geoWindow::facesNameRequested);
    click(Qt::RightButton, probe.widgetPoint({0.5, 0.5, 1}));
    ASSERT_EQ(one.count(), 1);
    EXPECT_EQ(one.last().at(0).toString(), "Body1");
    EXPECT_EQ(one.last().at(1).toInt(), 5);
    EXPECT_TRUE(probe.faceSelectionMode());
    // BitmapCursor is the shape Qt reports for a cursor made from an image, so this shows that the
    // pick has its own cursor.
    EXPECT_EQ(window.renderWidget()->cursor().shape(), Qt::BitmapCursor);

    click(Qt::RightButton, probe.widgetPoint({1, 0.5, 0.5}), Qt::ControlModifier);
    click(Qt::RightButton, probe.widgetPoint({0.5, 1, 0.5}), Qt::ControlModifier);
    // Nothing may be sent while Ctrl is still down, since more faces could follow; the request is
    // only pending.
    EXPECT_EQ(many.count(), 0);
    EXPECT_TRUE(probe.pendingFacesRequest());
    key(QEvent::KeyRelease, Qt::Key_Control);
    ASSERT_EQ(many.count(), 1);
    // The type must match the signal's argument exactly, because value() returns an empty map for
    // a type it cannot convert.
    const auto faces = many.last().at(0).value<QMap<QString, QSet<int>>>();
    // Face 5 from the plain right click is not carried into the set. The collection is emptied
    // once it has been sent, so the next round starts fresh.
    EXPECT_EQ(faces.value("Body1"), (QSet<int>{1, 3}));
    EXPECT_TRUE(probe.pickedFaces().isEmpty());
    EXPECT_EQ(one.count(), 1);

    // A right drag pans and asks for nothing.
    drag(Qt::RightButton, probe.widgetPoint({0.5, 0.5, 1}), probe.widgetPoint({0.5, 0.5, 1}) +
                                                               QPointF(20, 0));
    // Still 1 after the Ctrl picks and after the 20-pixel drag, which is well over the click limit
    // of 4.
    EXPECT_EQ(one.count(), 1);

    // A left click on empty space leaves the face-naming pick.
    click(Qt::LeftButton, empty());
    EXPECT_FALSE(probe.faceSelectionMode());
    EXPECT_EQ(window.renderWidget()->cursor().shape(), Qt::ArrowCursor);
}

// A surface's face is named as a body's is (its name becomes an internal surface name).
TEST_F(GeoWindowEvents, RightClickNamesASurface)
{
    // One square made of two triangles. Both carry face index 0, so a hit on either triangle names
    // the same face.
    vrix::geometry::SolidMesh square;
    square.vertices = {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    square.face_index = {0, 0};
    window.showShape("Sur1", vrix::geoview::solidMeshPolyData(square), false, false);
    settle();
    QSignalSpy one(&window, &geoWindow::faceNameRequested);
    click(Qt::RightButton, probe.widgetPoint({2.5, 0.5, 0}));
    ASSERT_EQ(one.count(), 1);
    EXPECT_EQ(one.last().at(0).toString(), "Sur1");
    EXPECT_EQ(one.last().at(1).toInt(), 0);
}

// The first middle click only switches the mode on; later ones name the body under the pointer.
// The square stands beside the cube as a shape that must be ignored.
TEST_F(GeoWindowEvents, MiddleClickStartsTheBodyNamingPick)
{
    showCube();
    vrix::geometry::SolidMesh square;
    square.vertices = {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    square.face_index = {0, 0};
    window.showShape("Sur1", vrix::geoview::solidMeshPolyData(square), false, false);
    settle();
    QSignalSpy body(&window, &geoWindow::bodyNameRequested);
    click(Qt::MiddleButton, empty());
    EXPECT_TRUE(probe.wholeShapeFaceMode());
    EXPECT_FALSE(probe.faceSelectionMode());
    EXPECT_EQ(body.count(), 0);
    // Only bodies are hovered and named.
    probe.hover(probe.widgetPoint({2.5, 0.5, 0}));
    EXPECT_TRUE(probe.hoveredShape().isEmpty());
    click(Qt::MiddleButton, probe.widgetPoint({2.5, 0.5, 0}));
    // A click on the surface asks for nothing and keeps the mode, as the next click on the cube
    // still works.
    EXPECT_EQ(body.count(), 0);
    click(Qt::MiddleButton, probe.widgetPoint({0.5, 0.5, 1}));
    ASSERT_EQ(body.count(), 1);
    EXPECT_EQ(body.last().at(0).toString(), "Body1");

    // A click on empty space leaves the mode and clears the selection.
    QSignalSpy cleared(&window, &geoWindow::pointSelectionCleared);
    click(Qt::LeftButton, empty());
    EXPECT_FALSE(probe.wholeShapeFaceMode());
    EXPECT_TRUE(probe.selectedShape().isEmpty());
    // At least one emission is required, not exactly one.
    EXPECT_GE(cleared.count(), 1);
}

// Picking a sketch plane from a cylinder: the curved side and empty space are refused with a
// message and picking stays on; the flat top is accepted and ends it.
TEST_F(GeoWindowEvents, FacePickingTakesOnlyFlatFaces)
{
    window.showShape("Cyl1", cylinderPolyData({0, 0, 0}, 0.5, 1.0, 36), true, false);
    window.setSketchMode(true);
    window.setSketchFacePicking(true);
    settle();
    QSignalSpy messages(&window, &geoWindow::sketchViewMessage);
    QSignalSpy picked(&window, &geoWindow::sketchFacePicked);
    // A point on the side at 45 degrees and half height, about (0.354, 0.354, 0.5).
    const QPointF side = probe.widgetPoint({0.5 / std::sqrt(2.0), 0.5 / std::sqrt(2.0), 0.5});
    // Makes sure that the pixel really hits the curved side, face 0. Without this the message
    // below could come from a miss, because a click on empty space also gives one.
    ASSERT_EQ(window.pickShape(side, true, false).face, 0);
    click(Qt::LeftButton, side);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().at(0).toString(),
              "Select a planar face. Curved faces cannot define a sketch plane. Right-click or "
              "Esc cancels.");
    EXPECT_TRUE(probe.facePicking());
    click(Qt::LeftButton, empty());
    EXPECT_EQ(messages.count(), 2);

    click(Qt::LeftButton, probe.widgetPoint({0.1, 0.1, 1}));
    ASSERT_EQ(picked.count(), 1);
    // Face 1 is the top cap at height 1, so the sketch plane must move to z = 1 with its normal
    // pointing up.
    EXPECT_EQ(picked.last().at(1).toInt(), 1);
    EXPECT_FALSE(probe.facePicking());
    EXPECT_NEAR(probe.plane().origin.z, 1.0, 1e-12);
    EXPECT_NEAR(window.sketchPlaneNormal().z, 1.0, 1e-12);
}

// Checks which action Delete, Esc and a right click trigger in each mode. Each mode is switched
// off before the next, except that sketch mode stays on.
TEST_F(GeoWindowEvents, KeysAndRightClickCancel)
{
    QSignalSpy deletes(&window, &geoWindow::deleteRequested);
    QSignalSpy messages(&window, &geoWindow::sketchViewMessage);
    key(QEvent::KeyPress, Qt::Key_Delete);
    EXPECT_EQ(deletes.count(), 1);
    // While measuring, Delete cancels the measurement instead.
    window.setSketchDimensionsEnabled(true);
    key(QEvent::KeyPress, Qt::Key_Delete);
    EXPECT_EQ(deletes.count(), 1);
    window.setSketchDimensionsEnabled(false);

    window.setSketchMode(true);
    // Drops whatever entering sketch mode may have reported, so the count belongs to Esc.
    messages.clear();
    key(QEvent::KeyPress, Qt::Key_Escape);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().at(0).toString(),
              "Sketch construction cancelled. Click to start again.");
    window.setSketchTrimPlacement(true);
    // Here the right click does the work of Esc. The last message is compared instead of a count,
    // so messages from switching modes do not matter.
    click(Qt::RightButton, {200, 200});
    EXPECT_EQ(messages.last().at(0).toString(),
              "Trim preview cancelled. Select another edge segment.");
    window.setSketchTrimPlacement(false);
    window.setSketchEditMode(true);
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(messages.last().at(0).toString(),
              "Edit mode: selection cleared. Creation remains disabled.");
    // A right drag pans and cancels nothing.
    const int before = messages.count();
    // A 40-pixel move is no click, so the cancel must not fire.
    drag(Qt::RightButton, {200, 200}, {240, 200});
    EXPECT_EQ(messages.count(), before);

    // Face picking: Esc leaves it.
    window.setSketchEditMode(false);
    window.setSketchFacePicking(true);
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(probe.facePicking());
    EXPECT_EQ(messages.last().at(0).toString(), "Face selection cancelled.");
}

// Puts the view directly into a half-typed line through the probe, without clicks. Esc in the
// panel must then end both the typing and the line behind it, in one press.
TEST_F(GeoWindowEvents, EscapeInTheValuePanelCancelsTheWholeConstruction)
{
    window.setSketchMode(true);
    window.setSketchLinePlacement(true);
    probe.construction().lineStartPlaced = true;
    probe.valueTyping() = true;
    QFrame* panel = probe.valuePanel();
    // Shown by hand, so that the hidden state checked below is a real change.
    panel->show();
    QSignalSpy cleared(&window, &geoWindow::pointSelectionCleared);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the panel, not to the render widget, because this is the route Esc takes while a
    // value is being typed.
    QApplication::sendEvent(panel, &escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(probe.valueTyping());
    EXPECT_FALSE(window.sketchConstructionInProgress());
    EXPECT_GE(cleared.count(), 1);
}
