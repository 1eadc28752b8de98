// The measure tool of the geometry view: the overlay's frame, its hover and clicks, the
// measurements of the project file and the typed edit of a sketch dimension.
#include "geometry/window/geowindow.h"

#include "geometry/ops/sketchdimension.h"
#include "geometry/window/dimensionoverlay.h"
#include "platform/gui/vtkrenderwidget.h"
#include "platform/prompt.h"

#include <QApplication>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <vector>

namespace g = vrix::geometry;

namespace {

// Connects the dimension overlay to the view. The overlay holds the measurements, while this code
// supplies its drawing frame, forwards hover and clicks, and announces changes by signal.
// syncDimensionView has to run before the overlay is hit-tested or redrawn, since the camera, the
// plane or the widget size may have changed. Editing a dimension goes from the label under the
// pointer through a prompt to the geometry solver, and the outcome leaves as a signal; no stored
// edge or point is changed here.
g::Point3 unit(g::Point3 v)
{
    const double length = g::magnitude(v);
    return length > 0.0 ? g::scale(v, 1.0 / length) : v;
}

}  // namespace

// In sketch mode the overlay works on the sketch plane, otherwise on a plane facing the viewer
// that is rebuilt from the camera on each call.
void geoWindow::syncDimensionView()
{
    Point3 origin = plane.origin;
    Point3 u = plane.u;
    Point3 v = plane.v;
    if (!sketchMode) {
        // The camera's view plane through its focal point.
        vtkCamera* camera = renderer->GetActiveCamera();
        const double* focal = camera->GetFocalPoint();
        const double* normal = camera->GetViewPlaneNormal();
        const double* viewUp = camera->GetViewUp();
        const Point3 towardsViewer{normal[0], normal[1], normal[2]};
        origin = {focal[0], focal[1], focal[2]};
        // View up crossed with the direction to the viewer points right: (0,1,0) x (0,0,1) =
        // (1,0,0). The second cross product gives (0,1,0) again and keeps v perpendicular to u
        // even if view up is tilted.
        u = unit(g::cross({viewUp[0], viewUp[1], viewUp[2]}, towardsViewer));
        v = unit(g::cross(towardsViewer, u));
    }
    dimensionOverlay->setView(origin, u, v, !sketchMode, isDimensionToolActive(),
                              vtkWidget->devicePixelRatioF(), vtkWidget->width(),
                              vtkWidget->height());
}

void geoWindow::updateDimensionFrame()
{
    syncDimensionView();
    dimensionOverlay->redraw();
}

QJsonArray geoWindow::measurementsToJson() const
{
    return dimensionOverlay->toJson();
}

void geoWindow::loadMeasurementsJson(const QJsonArray& measurements)
{
    dimensionOverlay->fromJson(measurements);
    // Sent after the overlay has its new contents, so a directly connected listener reads the
    // loaded measurements.
    emit sketchDimensionsChanged();
    requestRender();
}

// Empty outside sketch mode, and also when the position cannot be mapped onto the sketch plane.
std::optional<g::Point3> geoWindow::measuringPlanePoint(QPointF pos) const
{
    Point3 point;
    if (sketchMode && displayToSketchPlane(pos, false, point))
        return point;
    return std::nullopt;
}

bool geoWindow::hoverMeasuring(QPointF pos)
{
    if (!isDimensionToolActive())
        return false;
    syncDimensionView();
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    const QString name = dimensionOverlay->hoverAt(pos, measuringPlanePoint(pos), ctrl);
    vtkWidget->setCursor(dimensionOverlay->labelAt(pos) ? Qt::IBeamCursor : Qt::ArrowCursor);
    // The hover fields are written directly instead of through setHover. A curve name counts in
    // both modes, a shape name only in sketch mode; any other name clears the field.
    hoveredPoint.clear();
    hoveredFace = -1;
    hoveredCurve = curves.contains(name) ? name : QString();
    hoveredShape = sketchMode && shapes.contains(name) ? name : QString();
    restyleActors();
    requestRender();
    return true;
}

// Returns true on each path, so the click counts as handled even if nothing was placed.
bool geoWindow::measuringClick(QPointF pos, Qt::KeyboardModifiers modifiers)
{
    syncDimensionView();
    // A click on a placed label is kept for its double click.
    if (dimensionOverlay->labelAt(pos))
        return true;
    const std::optional<Point3> point = measuringPlanePoint(pos);
    // A sketch measurement needs a point on the plane; outside sketch mode the overlay gets an
    // empty point and works from the position.
    if (!leftDragged && (!sketchMode || point) &&
        dimensionOverlay->clickAt(pos, point, modifiers & Qt::ControlModifier)) {
        emit sketchDimensionsChanged();
        emit sketchViewMessage(tr("Measurement placed; select another edge or face, or "
                                  "Ctrl+click a body for volume."));
    }
    requestRender();
    return true;
}

void geoWindow::editSketchDimensionAt(QPointF pos)
{
    if (!sketchMode)
        return;
    // The pending state and the frame are refreshed first, so that the label lookup uses the
    // current view.
    dimensionOverlay->resetPending();
    updateDimensionFrame();
    const auto label = dimensionOverlay->labelAt(pos);
    if (!label)
        return;
    const QString name = label->source;
    // The dimension still measures this very sketch edge on the plane.
    auto stillEditable = [&] {
        // Looks the edge up by name each time and compares it with the one the label measured, so
        // an edge that was replaced or reshaped under the same name fails too. It is called again
        // after the prompt.
        const auto edge = nativeEdges.constFind(name);
        return edge != nativeEdges.constEnd() && isSketchEntityOnPlane(name) &&
               g::sameEdge(*edge, label->measuredEdge);
    };
    if (!label->editable || !stillEditable()) {
        emit sketchViewMessage(tr("Edit the dimension on a sketch edge. Surface boundary "
                                  "dimensions are reference measurements."));
        return;
    }

    const QString rule =
        label->valueCode == vrix::geoview::DimensionValueCode::Length
            ? tr("The start stays fixed. Connected endpoints follow; rectangles keep their shape.")
            : tr("The centre stays fixed. Connected endpoints follow the resized outline.");
    vrix::Prompt::InputRequest request;
    request.title = tr("Edit sketch dimension");
    request.label = QStringLiteral("%1 (%2)\n%3").arg(label->caption, gridUnitLabel, rule);
    // Shown in grid units and converted back after entry: at 0.001 metres per unit, 0.025 appears
    // as 25, and a typed 30 goes on as 0.03.
    request.value = label->value / gridMetresPerUnit;
    request.minimum = 0.0;
    request.maximum = 1e12;
    request.decimals = 1;
    bool ok = false;
    const double typed = vrix::Prompt::current().number(this, request, &ok);
    if (!ok)
        return;
    // The dialog is modal, but the stage may have changed the sketch meanwhile.
    if (!isDimensionToolActive() || !stillEditable())
        return;

    // Edges and names are filled in step, because the solver knows only positions and its result
    // is mapped back to names by index.
    std::vector<Edge> edges;
    QStringList edgeNames;
    int index = -1;
    for (auto it = nativeEdges.cbegin(); it != nativeEdges.cend(); ++it) {
        if (!isSketchEntityOnPlane(it.key()))
            continue;
        // Taken before the push, so it is the position this edge is about to get. The check above
        // guarantees that the loop meets the name.
        if (it.key() == name)
            index = int(edges.size());
        edges.push_back(*it);
        edgeNames.append(it.key());
    }
    std::vector<Point3> pointValues;
    QStringList pointList;
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        if (!isEntityShown(it.key()))
            continue;
        pointValues.push_back(*it);
        pointList.append(it.key());
    }
    const g::DimensionEditResult result = g::editSketchDimension(
        edges, index, label->valueCode, typed * gridMetresPerUnit, pointValues);
    // An empty edge list counts as failure even without a message.
    if (!result.message.empty() || result.edges.empty()) {
        emit sketchViewMessage(QString::fromStdString(result.message));
        return;
    }
    QMap<QString, Edge> changedEdges;
    // Only edges that really differ are passed on.
    for (std::size_t i = 0; i < result.edges.size() && i < edges.size(); ++i)
        if (!g::sameEdge(result.edges[i], edges[i]))
            changedEdges.insert(edgeNames[int(i)], result.edges[i]);
    QMap<QString, Point3> movedPoints;
    for (std::size_t i = 0; i < result.points.size() && i < pointValues.size(); ++i)
        if (g::magnitude(g::subtract(result.points[i], pointValues[i])) > 0.0)
            movedPoints.insert(pointList[int(i)], result.points[i]);
    // If the edited edge itself comes back unchanged nothing is sent, even if other entries
    // differ.
    if (changedEdges.contains(name))
        emit sketchGeometryEdited(name, movedPoints, changedEdges);
    requestRender();
}
