// Handle editing of sketch points and edges: choosing the entity, the drag that reshapes it
// and what is joined to it, typed handle values, the commit and the cancel.
#include "geometry/window/geowindow.h"

#include "geometry/window/sketchhandleeditor.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>

#include <vtkActor.h>

#include <cmath>
#include <numbers>

using vrix::geoview::HandleValueMode;
using vrix::geoview::PanelNumber;
using vrix::geoview::ValueKind;

namespace {

// Spacing of the samples that must all lie on the sketch plane for an edge to be edited there.
constexpr double kOnPlaneSampling = 0.01;

}  // namespace

// Reshapes sketch points and edges through handles. selectSketchEntity gives an entity to
// handleEditor, startSketchHandleDrag adds the geometry around it, dragEditHandle moves the active
// handle, and commitSketchHandleEdit emits the result or refuses it. The stored points and edges
// are only read here, so a cancel has nothing to write back. The pressed, moved and hovered handle
// state links the mouse events of one gesture and is reset when the edit ends. Typed values move
// the handle by the same call as the pointer.
bool geoWindow::handleEditorHasEntity() const
{
    return handleEditor->hasEntity();
}

bool geoWindow::handleDragActive() const
{
    return handleEditor->dragging();
}

// One sample off the plane is enough to reject the edge, so a curve that merely crosses the plane
// does not count. An edge without samples is rejected as well; the loop alone would accept it.
bool geoWindow::edgeOnSketchPlane(const Edge& edge) const
{
    const auto samples = edge.sample(kOnPlaneSampling);
    if (samples.empty())
        return false;
    for (const Point3& p : samples)
        if (!plane.contains(p))
            return false;
    return true;
}

// Returns false when edit mode is not active or the name is no visible point or edge on the sketch
// plane. The press handler answers that by clearing the selection.
bool geoWindow::selectSketchEntity(const QString& name)
{
    if (sketchMode && !facePicking && !faceSelectionMode && !wholeShapeFaceMode && !editMode)
        setSketchEditMode(true);
    if (!isEditModeActive())
        return false;
    // Must come before the handles are set, because this reset also clears handleEditor and would
    // take the new entity away again.
    resetSketchConstruction();

    auto point = points.constFind(name);
    if (point != points.constEnd() && pointVisibility.value(name, true) &&
        plane.contains(*point)) {
        handleEditor->setPoint(name, *point);
    } else {
        auto edge = nativeEdges.constFind(name);
        auto curve = curves.constFind(name);
        // The edge needs an entry in both maps: nativeEdges holds the geometry, curves the actor
        // that tells whether it is shown. setEdge comes last and may still refuse it.
        if (edge == nativeEdges.constEnd() || curve == curves.constEnd() ||
            !curve->actor->GetVisibility() || !edgeOnSketchPlane(*edge) ||
            !handleEditor->setEdge(name, *edge))
            return false;
    }
    highlightGeometry(name);
    emit sketchHandleSelected(name);
    vtkWidget->setFocus(Qt::OtherFocusReason);
    emit sketchViewMessage(tr("Drag a handle, or click it and move. Type an exact value. "
                              "Release a drag, click again or Enter to apply; Esc/RMB cancels."));
    requestRender();
    return true;
}

// Hidden geometry and geometry off the plane are left out, so they take no part in the drag. The
// two maps are collected anew for each drag and handed over before it begins, since visibility may
// have changed since the last one.
bool geoWindow::startSketchHandleDrag(int index)
{
    QMap<QString, Edge> edges;
    for (auto it = nativeEdges.cbegin(); it != nativeEdges.cend(); ++it) {
        auto curve = curves.constFind(it.key());
        if (curve != curves.constEnd() && curve->actor->GetVisibility() &&
            edgeOnSketchPlane(*it))
            edges.insert(it.key(), *it);
    }
    QMap<QString, Point3> shown;
    for (auto it = points.cbegin(); it != points.cend(); ++it)
        if (pointVisibility.value(it.key(), true) && plane.contains(*it))
            shown.insert(it.key(), *it);
    handleEditor->setPlaneGeometry(std::move(edges), std::move(shown));
    return handleEditor->beginDrag(index);
}

// Prefers an existing point, then, with snapping on, the end of an edge, then the plain position
// on the plane. If the pointer has no position there, the handle stays where it is.
void geoWindow::dragEditHandle(QPointF pos)
{
    Point3 target;
    if (!displayToSketchPlane(pos, snapEnabled, target))
        return;
    // Never onto what the drag itself moves: the entity's own ends and what follows them.
    const QSet<QString> moving = handleEditor->referencedNames();
    const QString hit = pickSketchPoint(pos, true);
    if (!hit.isEmpty() && !moving.contains(hit) && plane.contains(points.value(hit))) {
        target = points.value(hit);
    } else if (snapEnabled) {
        Point3 end;
        QString edge;
        if (snapToEdgeEndpoint(pos, moving, end, edge))
            target = end;
    }
    handleEditor->moveActiveHandle(target);
    requestRender();
}

// Each refusal returns with the drag still running, so the user can correct the text or move on to
// another position. Typed text is applied to the handle first and then passes the same validity
// check as a pointer drag.
void geoWindow::commitSketchHandleEdit()
{
    if (!handleEditor->dragging())
        return;
    if (valueTyping) {
        Point3 target;
        QString message;
        if (!parseSketchHandleInput(target, message)) {
            markValueEditorInvalid();
            emit sketchViewMessage(message);
            return;
        }
        if (!handleEditor->moveActiveHandle(target)) {
            markValueEditorInvalid();
            emit sketchViewMessage(tr("This handle position does not produce valid geometry."));
            return;
        }
    }
    if (!handleEditor->dragValid()) {
        emit sketchViewMessage(tr("Choose a valid handle position without collapsing connected "
                                  "geometry. Esc/RMB restores the original."));
        return;
    }
    // The results are copied before endDrag finishes the edit they belong to. All gesture state is
    // reset before the signal goes out, so a slot that changes the entity finds no half-finished
    // drag.
    const QString name = handleEditor->name();
    const bool changed = handleEditor->hasChanged();
    const auto editedPoints = handleEditor->editedPointMap();
    const auto editedEdges = handleEditor->editedEdgeMap();
    // Enter can commit while the mouse button is still down; the release that follows must not
    // count as a click.
    if (handlePressed)
        swallowNextRelease = true;
    handlePressed = false;
    handleDragMoved = false;
    hoveredHandle = -1;
    closeSketchValueInput();
    handleEditor->endDrag();
    if (changed)
        emit sketchGeometryEdited(name, editedPoints, editedEdges);
    requestRender();
}

void geoWindow::resetHandleEditor()
{
    handleEditor->clear();
    hoveredHandle = -1;
    handlePressed = false;
    handleDragMoved = false;
}

// A running drag is only ended, without clearing the entity; with no drag, the entity and its
// selection are dropped. True tells cancelSketchInteraction that this cancel is used up.
bool geoWindow::cancelHandleEdit()
{
    if (!handleEditor->hasEntity())
        return false;
    if (handlePressed)
        swallowNextRelease = true;
    closeSketchValueInput();
    if (handleEditor->dragging()) {
        handleEditor->endDrag();
    } else {
        handleEditor->clear();
        highlightedPoint.clear();
        selectedCurve.clear();
        selectedNames.clear();
    }
    hoveredHandle = -1;
    handlePressed = false;
    handleDragMoved = false;
    restyleActors();
    return true;
}

// Ends a drag that carries the named edge or point along. Without a drag, or for a name it does
// not carry, nothing happens.
void geoWindow::cancelHandleEditIfReferenced(const QString& name)
{
    if (handleEditor->dragging() && (handleEditor->connected().contains(name) ||
                                     handleEditor->connectedPointMap().contains(name)))
        cancelSketchInteraction();
}

void geoWindow::handleEntityChanged(const QString& name)
{
    if (!handleEditor->hasEntity() || handleEditor->name() != name)
        return;
    // The stored entity changed under the handles: they start again from it.
    closeSketchValueInput();
    hoveredHandle = -1;
    handlePressed = false;
    handleDragMoved = false;
    if (auto point = points.constFind(name); point != points.constEnd()) {
        handleEditor->setPoint(name, *point);
        return;
    }
    auto edge = nativeEdges.constFind(name);
    // An entity found in neither map, or an edge that setEdge refuses, loses its handles instead
    // of keeping those of its old shape.
    if (edge == nativeEdges.constEnd() || !handleEditor->setEdge(name, *edge))
        handleEditor->clear();
}

void geoWindow::releaseHandleEntity(const QString& name)
{
    cancelHandleEditIfReferenced(name);
    if (!handleEditor->hasEntity() || handleEditor->name() != name)
        return;
    // Must be tested before resetHandleEditor clears handlePressed.
    if (handleEditor->dragging() && handlePressed)
        swallowNextRelease = true;
    closeSketchValueInput();
    resetHandleEditor();
}

// Supports two gestures: press, drag and release, or click, move and click again. At the release
// handleDragMoved tells them apart: when set, the edit is committed, otherwise the handle keeps
// following the pointer.
bool geoWindow::handleEditorEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouseEvent = static_cast<QMouseEvent*>(event);
        if (mouseEvent->button() != Qt::LeftButton || !sketchMode || facePicking ||
            faceSelectionMode || wholeShapeFaceMode || valueTyping)
            return false;
        const QPointF pos = mouseEvent->position();
        const bool control = mouseEvent->modifiers() & Qt::ControlModifier;
        // Ctrl skips the handle test below, so a Ctrl+press picks an entity anew even on top of a
        // handle.
        if (control) {
            setSketchEditMode(true);
        } else if (!isEditModeActive()) {
            return false;
        } else if (handleEditor->hasEntity()) {
            leftPressPosition = pos.toPoint();
            leftDragged = false;
            if (handleEditor->dragging()) {
                // The second click of a click-and-move puts the handle there.
                dragEditHandle(pos);
                // Needed here because handlePressed is already false at the second click, so the
                // commit would not mark this release itself.
                swallowNextRelease = true;
                commitSketchHandleEdit();
                return true;
            }
            const int hit = handleEditor->handleAt(pos, vtkWidget->size());
            if (hit >= 0) {
                hoveredHandle = hit;
                startSketchHandleDrag(hit);
                handlePressed = true;
                handlePressPosition = pos;
                vtkWidget->setFocus(Qt::MouseFocusReason);
                requestRender();
                return true;
            }
            handleEditor->clear();
            hoveredHandle = -1;
            closeSketchValueInput();
        }
        // The selection happens on the press; this mark makes mouseRelease consume the release
        // instead of selecting again.
        swallowSelectionRelease = true;
        QString name = pickSketchPoint(pos, true);
        if (name.isEmpty())
            name = pickGeometryEdge(pos, true);
        if (!selectSketchEntity(name)) {
            clearSelection();
            emit pointSelectionCleared();
            requestRender();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouseEvent = static_cast<QMouseEvent*>(event);
        const Qt::MouseButtons buttons = mouseEvent->buttons();
        if (!handleEditor->dragging() || valueTyping ||
            (buttons != Qt::NoButton && buttons != Qt::LeftButton))
            return false;
        const QPointF pos = mouseEvent->position();
        if (handlePressed && movedBeyondClickThreshold(handlePressPosition, pos))
            handleDragMoved = true;
        dragEditHandle(pos);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouseEvent = static_cast<QMouseEvent*>(event);
        if (mouseEvent->button() != Qt::LeftButton || swallowSelectionRelease || !handlePressed)
            return false;
        handlePressed = false;
        // A release outside the view cancels rather than applies. handlePressed is cleared
        // beforehand, so the cancel does not mark a further release for swallowing.
        if (!vtkWidget->rect().contains(mouseEvent->position().toPoint())) {
            cancelSketchInteraction();
        } else if (handleDragMoved) {
            commitSketchHandleEdit();
        } else {
            // A plain click on a handle: it follows the pointer until the next click or Enter.
            requestRender();
        }
        return true;
    }
    default: return false;
    }
}

// Returns true whenever an entity has handles in edit mode, even with none under the pointer.
// During a drag the handle follows the pointer, except while a value is typed, which would
// otherwise be overridden.
bool geoWindow::hoverHandles(QPointF pos)
{
    if (!isEditModeActive() || !handleEditor->hasEntity())
        return false;
    if (handleEditor->dragging()) {
        if (!valueTyping)
            dragEditHandle(pos);
        return true;
    }
    const int hit = handleEditor->handleAt(pos, vtkWidget->size());
    hoveredHandle = hit;
    handleEditor->setActiveHandle(hit);
    if (hit >= 0)
        takeFocusFromPointer();
    requestRender();
    return true;
}

void geoWindow::clearHandleHover()
{
    hoveredHandle = -1;
    handleEditor->setActiveHandle(-1);
}

bool geoWindow::handleValueInputAvailable() const
{
    return handleEditor->hasEntity() && (handleEditor->dragging() || hoveredHandle >= 0);
}

bool geoWindow::openHandleValueInput()
{
    if (!handleValueInputAvailable())
        return false;
    // Typing on a hovered handle starts its drag.
    if (!handleEditor->dragging() && !startSketchHandleDrag(hoveredHandle))
        return false;
    showSketchHandleValue(true);
    return true;
}

void geoWindow::showSketchHandleValue(bool typing)
{
    // parseSketchHandleInput reads the text back with this factor. At 0.001 a radius of 0.025 is
    // shown as 25, and a typed 25 becomes 0.025 again.
    panelUnitFactor = gridMetresPerUnit;
    const bool mm = gridUnitLabel == QLatin1String("mm");
    QString caption;
    QString value;
    QString units = gridUnitLabel;
    const Edge& edge = handleEditor->edited();
    switch (handleEditor->valueMode()) {
    case HandleValueMode::Radius:
        caption = QStringLiteral("R");
        value = vrix::geoview::formatPanelValue(edge.radius / gridMetresPerUnit,
                                                PanelNumber::Length, typing, mm);
        break;
    case HandleValueMode::Sweep:
        caption = tr("Sweep");
        // first and last are in radians: 0 and pi/2 show as 90.
        value = vrix::geoview::formatPanelValue((edge.last - edge.first) * 180.0 / std::numbers::pi,
                                                PanelNumber::Angle, typing, mm);
        units = QStringLiteral("°");
        break;
    case HandleValueMode::Coordinates: {
        const int normalAxis = sketchNormalAxis();
        const auto axes = vrix::geoview::inPlaneAxes(normalAxis);
        const Point3 at = handleEditor->isPoint() ? handleEditor->editedPosition()
                                                   : handleEditor->activeHandlePosition();
        const double coordinates[3] = {at.x, at.y, at.z};
        caption = vrix::geoview::inPlaneAxisLetters(normalAxis);
        value = QStringLiteral("%1, %2").arg(
            vrix::geoview::formatPanelValue(coordinates[axes[0]] / gridMetresPerUnit,
                                            PanelNumber::Length, typing, mm),
            vrix::geoview::formatPanelValue(coordinates[axes[1]] / gridMetresPerUnit,
                                            PanelNumber::Length, typing, mm));
        break;
    }
    }
    fillValuePanel(ValueKind::Handle, caption, value, units,
                   tr("Edit %1 (%2)").arg(caption, units),
                   tr("Type coordinates, radius or sweep. Enter applies the edit; Esc/RMB "
                      "restores the original."));
}

// Coordinates come out of the parser as a position. A radius or sweep comes out as a number, which
// pointForTypedValue turns into the handle position that yields it, so callers can move the handle
// the same way in each mode. On failure message is meant for the user.
bool geoWindow::parseSketchHandleInput(Point3& out, QString& message) const
{
    const HandleValueMode mode = handleEditor->valueMode();
    double value = 0.0;
    if (!vrix::geoview::parseHandleText(mode, valueEditor->text(), plane, sketchNormalAxis(),
                                        panelUnitFactor, out, value, message))
        return false;
    if (mode != HandleValueMode::Coordinates)
        out = handleEditor->pointForTypedValue(value);
    return true;
}

// Takes the same path as the commit, so the geometry follows the typing. Text that does not parse,
// or a position the editor refuses, only marks the field; the message waits for Enter.
void geoWindow::previewHandleValueInput()
{
    Point3 target;
    QString message;
    if (parseSketchHandleInput(target, message) && handleEditor->moveActiveHandle(target))
        valueEditor->setStyleSheet(QString());
    else
        markValueEditorInvalid();
}

void geoWindow::updateEditHandlesOverlay()
{
    const bool shown = isEditModeActive() && !construction.inProgress();
    handleEditor->setView(shown, plane.normal(), vtkWidget->devicePixelRatioF());
    // Refreshing the panel now would overwrite the text being entered.
    if (valueTyping)
        return;
    if (shown && handleEditor->hasEntity() &&
        (handleEditor->dragging() || hoveredHandle >= 0)) {
        showSketchHandleValue(false);
        showPassiveValue(tr("Add number"), handleEditor->activeHandlePosition());
    } else if (valuePanelKind == ValueKind::Handle) {
        // Hidden only while it shows a handle value, so a panel in use by another tool stays up.
        valuePanel->hide();
        valuePanelKind = -1;
    }
}
