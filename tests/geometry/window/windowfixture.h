/*
 * Gives display tests a live geoWindow and direct reach into its members. The fixture owns the
 * window and a probe bound to it; the probe hands out actors and state, much of it as mutable
 * references, so a test can set up a situation without mouse input and then read what the view
 * made of it. SetUp has to run before the camera, mouse and render helpers are of use. The sketch
 * fixture adds a signal spy on top, from which lastMessage reads the newest text shown to the
 * user.
 */
#pragma once

// A shown geometry view for the display tests, and a probe into its state.

#include "geometry/window/dimensionoverlay.h"
#include "geometry/window/geowindow.h"
#include "geometry/window/sketchhandleeditor.h"
#include "geometry/window/sketchpattern.h"
#include "geometry/window/sketchtransformtools.h"
#include "shapefixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <array>
#include <functional>
#include <memory>

class vtkRenderWindow;

// The view's state, for tests.
struct GeoWindowProbe {
    // Borrowed, not owned: the probe must not outlive the view it was built from.
    geoWindow& w;

    // These pointers carry no reference of their own. Each call reads the member again, so fetch
    // an actor anew after a change that may have replaced it.
    vtkActor* originAxes() { return w.originAxesActor; }
    vtkActor* pointActor() { return w.pointActor; }
    vtkActor* gridActor() { return w.gridActor; }
    vtkTextActor* gridLabel() { return w.gridLabel; }
    vtkActor* selectedEdgeActor() { return w.selectedEdgeActor; }
    QFrame* valuePanel() { return w.valuePanel; }
    // value() does not insert: asking for an unknown name gives a null pointer and leaves the map
    // as it was, so a test can check that a shape is gone.
    vtkActor* shapeActor(const QString& name) { return w.shapes.value(name); }
    vtkActor* curveActor(const QString& name) { return w.curves.value(name).actor; }
    vtkActor* bodyEdgeActor(const QString& name) { return w.bodyEdgeActors.value(name); }
    bool hasNativeEdge(const QString& name) { return w.nativeEdges.contains(name); }
    const QStringList& pointNames() { return w.pointNames; }

    // A write through one of these references only stores the value. No setter of the view runs,
    // so nothing is restyled or drawn until the test asks for it.
    geoWindow::SketchPlane& plane() { return w.plane; }
    double& viewOpacity() { return w.viewOpacity; }
    double& roundRadius() { return w.roundRadius; }
    double& gridSpacing() { return w.gridSpacing; }
    int& activeToolId() { return w.activeToolId; }
    bool& faceSelectionMode() { return w.faceSelectionMode; }
    bool& wholeShapeFaceMode() { return w.wholeShapeFaceMode; }
    bool& facePicking() { return w.facePicking; }
    bool& pendingFacesRequest() { return w.pendingFacesRequest; }

    QString& highlightedPoint() { return w.highlightedPoint; }
    QString& selectedCurve() { return w.selectedCurve; }
    QString& selectedShape() { return w.selectedShape; }
    QSet<QString>& selectedNames() { return w.selectedNames; }
    geoWindow::FaceSets& selectedFaces() { return w.selectedFaces; }
    geoWindow::FaceSets& highlightedFaces() { return w.highlightedFaces; }
    geoWindow::FaceSets& pickedFaces() { return w.pickedFaces; }
    QString& hoveredPoint() { return w.hoveredPoint; }
    QString& hoveredCurve() { return w.hoveredCurve; }
    QString& hoveredShape() { return w.hoveredShape; }
    int& hoveredFace() { return w.hoveredFace; }
    QString& selectedEdgeName() { return w.selectedEdgeName; }

    QString& mirrorLineName() { return w.mirrorLineName; }
    QString& mirrorHoverName() { return w.mirrorHoverName; }
    QString& spatialMirrorSource() { return w.spatialMirrorSource; }
    QString& spatialMirrorHoverName() { return w.spatialMirrorHoverName; }
    bool& spatialMirrorPlaneChosen() { return w.spatialMirrorPlaneChosen; }

    SketchConstruction& construction() { return w.construction; }
    bool& valueTyping() { return w.valueTyping; }
    // Returned by value, unlike its neighbours: tests can read the panel kind but not force it.
    int valuePanelKind() { return w.valuePanelKind; }
    QLineEdit* valueEditor() { return w.valueEditor; }
    QLabel* valueCaption() { return w.valueCaption; }
    QLabel* valueHint() { return w.valueHint; }
    bool lastCursorValid() { return w.lastCursorValid; }
    int polygonSides() { return w.polygonSideCount; }

    vtkActor* cursorMarker() { return w.cursorMarkerActor; }
    vtkActor* placedPoints() { return w.constructionPointsActor; }
    vtkActor* rubberBand() { return w.constructionPreviewActor; }
    vtkActor* roundPreview() { return w.roundPreviewActor; }
    vtkActor* trimHighlight() { return w.trimHighlightActor; }
    QStringList& roundEdges() { return w.roundEdges; }
    double roundMaxRadius() { return w.roundMaxRadius; }
    bool roundDragValid() { return w.roundDragValid; }
    QString& trimEdgeName() { return w.trimEdgeName; }
    // Dereferences the view's helper object, which must therefore exist by the time of the call;
    // the same holds for the four tools below.
    SketchHandleEditor& handles() { return *w.handleEditor; }
    int hoveredHandle() { return w.hoveredHandle; }
    SketchRotation& rotation() { return *w.sketchRotation; }
    SketchPattern& pattern() { return *w.sketchPattern; }
    SketchTranslation& translation() { return *w.sketchTranslation; }
    DimensionOverlay& dimensions() { return *w.dimensionOverlay; }

    // Runs the restyling step by hand, for tests that wrote selection or hover fields through the
    // references above.
    void restyle() { w.restyleActors(); }
    // Where a world point shows in the render widget (logical pixels).
    QPointF widgetPoint(vrix::geometry::Point3 p)
    {
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failure
        // the test goes on with whatever point is left here, (0, 0) if nothing was written.
        QPointF widget;
        EXPECT_TRUE(w.worldToWidget(p, widget));
        return widget;
    }
    // Goes straight to the hover update with a widget position; no mouse event is sent.
    void hover(QPointF pos) { w.updateHover(pos); }
};

namespace vrix::geoview::test {

// Plain copies of the numbers, so a pose taken earlier stays put while the camera moves on and the
// two can be compared.
struct CameraPoseValues {
    std::array<double, 3> position;
    std::array<double, 3> focalPoint;
    std::array<double, 3> viewUp;
};

// A geometry view of 400 x 400 pixels, shown and drawn once.
class GeoWindowTest : public ::testing::Test {
protected:
    // Declared before the probe, which refers to it: members are destroyed in reverse order, so
    // the probe goes first.
    geoWindow window;
    GeoWindowProbe probe{window};

    void SetUp() override;

    // Runs the zero-delay timers and the deferred render they lead to.
    void settle();
    // Number of renders the call leads to, once the event loop has run.
    int rendersDuring(const std::function<void()>& call);
    QImage frame();

    vtkCamera* camera() { return window.viewRenderer()->GetActiveCamera(); }
    CameraPoseValues cameraPose();

    // Mouse events as the window system delivers them to the render widget.
    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(Qt::MouseButton button, QPointF pos,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void drag(Qt::MouseButton button, QPointF from, QPointF to, int steps = 4);
};

// The view in sketch mode, with the messages it shows the user recorded.
class GeoWindowSketchTest : public GeoWindowTest {
protected:
    void SetUp() override;
    // The latest message, empty when none came.
    QString lastMessage()
    {
        // Argument 0 of the newest emission. The empty check comes first because last() needs an
        // element, and the spy itself must already exist.
        return messages->isEmpty() ? QString() : messages->last().at(0).toString();
    }

    // Null until a spy is assigned. As a member of the derived class it is destroyed before the
    // window it listens to.
    std::unique_ptr<QSignalSpy> messages;
};

double maxDifference(const std::array<double, 3>& a, const std::array<double, 3>& b);
// Unit vector from position to focal point.
std::array<double, 3> viewDirection(const CameraPoseValues& pose);

}  // namespace vrix::geoview::test
