// The geometry view's members that its later tools bring (the handle editor, the rotation,
// translation and pattern tools, the loop and pull previews and the placed measurements). The
// stage reaches each through one call here, so that when the view gains a member only this file
// changes; until then the call does nothing.
#include "app/mainwindow.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

// The view's requests and edits: the finished sketch shapes of the creation tools and the round
// radius it sizes go to their handlers. Still to come from the view: sketchHandleSelected,
// sketchRotationEdited and sketchTranslationEdited to the onSketch... handlers of the same names.
void MainWindow::connectLaterViewSignals()
{
    connect(geoView, &geoWindow::sketchRoundRadiusEdited, this,
            &MainWindow::onSketchRoundRadiusEdited);
    connect(geoView, &geoWindow::sketchPointRequested, this,
            &MainWindow::onSketchPointRequested);
    connect(geoView, &geoWindow::sketchLineRequested, this, &MainWindow::onSketchLineRequested);
    connect(geoView, &geoWindow::sketchArcRequested, this, &MainWindow::onSketchArcRequested);
    connect(geoView, &geoWindow::sketchCircleRequested, this,
            &MainWindow::onSketchCircleRequested);
    connect(geoView, &geoWindow::sketchEllipseRequested, this,
            &MainWindow::onSketchEllipseRequested);
    connect(geoView, &geoWindow::sketchCurveRequested, this,
            &MainWindow::onSketchCurveRequested);
    connect(geoView, &geoWindow::sketchRectangleRequested, this,
            &MainWindow::onSketchRectangleRequested);
    connect(geoView, &geoWindow::sketchPolygonRequested, this,
            &MainWindow::onSketchPolygonRequested);
}

// The loop preview of Edge surface and Fill: setLoopPreview with no polylines, no pass-through.
void MainWindow::viewClearLoopPreview() {}

// The Pull tool's revolve-axis pick: setPullMode.
void MainWindow::viewSetPullMode(bool revolveAxisPick)
{
    Q_UNUSED(revolveAxisPick);
}

// The in-view translation and rotation tools: setSketchTranslationMode, setSketchRotationMode.
void MainWindow::viewSetTransformModes(bool translation, bool rotation)
{
    Q_UNUSED(translation);
    Q_UNUSED(rotation);
}

// The pattern tool's inputs: setSketchPatternInputs with the coordinate group, and
// setSketchPatternTypeButtons with the linear and circular buttons.
void MainWindow::viewSetPatternInputs() {}

// A tree selection handed to the pattern tool: selectSketchPatternEntity (name, false).
void MainWindow::viewSelectPatternEntity(const QString& name)
{
    Q_UNUSED(name);
}

// A typed polygon centre or vertex, taken by the view as if clicked.
void MainWindow::viewPlacePolygonPoint(const vrix::geometry::Point3& point)
{
    geoView->placeSketchPolygonPoint(point.x, point.y, point.z);
}

// The placed measurements and dimensions for the project file: measurementsToJson.
bool MainWindow::viewMeasurementsJson(QJsonArray& out) const
{
    Q_UNUSED(out);
    return false;
}

// The picked edges of the Revolve edge pick, shown in the view: setPickEdges with the picked
// edge numbers and no caps.
void MainWindow::viewSetPickEdges() {}
