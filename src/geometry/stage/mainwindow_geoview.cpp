// The geometry view's members that its later tools bring (the handle editor, the rotation,
// translation and pattern tools, the loop and pull previews and the placed measurements). The
// stage reaches each through one call here, so that when the view gains a member only this file
// changes; until then the call does nothing (the loop and pull previews).
#include "app/mainwindow.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

// The view's requests and edits: the finished sketch shapes of the creation tools, the round
// radius it sizes, the entity its handles edit and the angle and offset its rotation and
// translation tools follow go to their handlers.
void MainWindow::connectLaterViewSignals()
{
    connect(geoView, &geoWindow::sketchHandleSelected, this, &MainWindow::onSketchHandleSelected);
    connect(geoView, &geoWindow::sketchRotationEdited, this, &MainWindow::onSketchRotationEdited);
    connect(geoView, &geoWindow::sketchTranslationEdited, this,
            &MainWindow::onSketchTranslationEdited);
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

// The offered open edges of Edge surface, Fill and the Revolve axis pick: setLoopPreview; with
// pass-through the view's other picks keep working.
void MainWindow::viewSetLoopPreview(
    const std::vector<std::vector<vrix::geometry::Point3>>& polylines, bool passThrough)
{
    Q_UNUSED(polylines);
    Q_UNUSED(passThrough);
}

// An entity picked for the mirror tool: selectSketchMirrorEntity in sketch mode,
// selectSpatialMirrorEntity in 3-D.
void MainWindow::viewSelectMirrorEntity(const QString& name, bool sketch)
{
    Q_UNUSED(name);
    Q_UNUSED(sketch);
}

// The pulled face's arrow (or the revolve profile), the typed pull distance or angle, and the
// revolve preview about the chosen axis: setPullFace, setPullDistance, setRevolvePreview.
void MainWindow::viewSetPullFace(vrix::geometry::Point3 base, vrix::geometry::Point3 tip,
                                 bool show, bool revolve)
{
    Q_UNUSED(base);
    Q_UNUSED(tip);
    Q_UNUSED(show);
    Q_UNUSED(revolve);
}

void MainWindow::viewSetPullDistance(double value)
{
    Q_UNUSED(value);
}

void MainWindow::viewSetRevolvePreview(vrix::geometry::Point3 axisOrigin,
                                       vrix::geometry::Point3 axisDirection,
                                       vrix::geometry::Point3 profilePoint, double degrees)
{
    Q_UNUSED(axisOrigin);
    Q_UNUSED(axisDirection);
    Q_UNUSED(profilePoint);
    Q_UNUSED(degrees);
}

// The loop pick's clicks (fillEdgeSelected to pickSurfaceBodyEdgeCandidate), Enter
// (fillRequested to applyFill) and Esc (fillCancelled to onFillCancelled), and the origin axis
// picked for Revolve (revolveAxisRequested to selectRevolveOriginAxis).
void MainWindow::connectFillViewSignals() {}

// The Pull tool's revolve-axis pick: setPullMode.
void MainWindow::viewSetPullMode(bool revolveAxisPick)
{
    Q_UNUSED(revolveAxisPick);
}

// The in-view translation and rotation tools: setSketchTranslationMode, setSketchRotationMode.
void MainWindow::viewSetTransformModes(bool translation, bool rotation)
{
    geoView->setSketchTranslationMode(translation);
    geoView->setSketchRotationMode(rotation);
}

// The pattern tool's inputs go into the coordinate group, its kind comes from the linear and
// circular buttons.
void MainWindow::viewSetPatternInputs()
{
    geoView->setSketchPatternInputs(ui->groupBox_geo_coor);
    geoView->setSketchPatternTypeButtons(ui->radioButton_linear, ui->radioButton_circular);
}

// A tree selection handed to the pattern tool.
void MainWindow::viewSelectPatternEntity(const QString& name)
{
    geoView->selectSketchPatternEntity(name, false);
}

// A typed polygon centre or vertex, taken by the view as if clicked.
void MainWindow::viewPlacePolygonPoint(const vrix::geometry::Point3& point)
{
    geoView->placeSketchPolygonPoint(point.x, point.y, point.z);
}

// The placed measurements and dimensions for the project file.
bool MainWindow::viewMeasurementsJson(QJsonArray& out) const
{
    out = geoView->measurementsToJson();
    return true;
}

// The picked edges shown in the view, with the caps that Fill previews for them: setPickEdges.
void MainWindow::viewSetPickEdges(const std::vector<vrix::geometry::Surface>& caps)
{
    Q_UNUSED(caps);
}
