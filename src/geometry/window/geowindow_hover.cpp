// What lies under the pointer: the hover router and the clearing of every hover preview.
#include "geometry/window/geowindow.h"

#include "geometry/window/dimensionoverlay.h"
#include "geometry/window/sketchpattern.h"
#include "geometry/window/sketchtransformtools.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>

#include <vtkActor.h>

// Pointer movement enters at updateHover, which offers the position to the tools in a fixed order;
// the first branch that claims it ends the pass, so the order of the branches is their priority.
// The picks made here end in setHover, which restyles the actors only if the hovered names or face
// differ from the stored ones. hoverCreationTool also feeds the sketch preview with a snapped
// cursor. clearSketchHover takes the highlights and previews down again, but leaves them alone
// while a value is typed or a handle is dragged.
bool geoWindow::setHover(const QString& point, const QString& curve, const QString& shape,
                         int face)
{
    if (point == hoveredPoint && curve == hoveredCurve && shape == hoveredShape &&
        face == hoveredFace) {
        requestRender();
        return false;
    }
    hoveredPoint = point;
    hoveredCurve = curve;
    hoveredShape = shape;
    hoveredFace = face;
    restyleActors();
    return true;
}

// Moves keyboard focus to the render widget unless a text entry, an input-method widget or a
// widget of another window holds it. When nothing has focus the pointer is null and the view takes
// it.
void geoWindow::takeFocusFromPointer()
{
    QWidget* focused = QApplication::focusWidget();
    if (focused == vtkWidget)
        return;
    if (focused && (qobject_cast<QLineEdit*>(focused) ||
                    focused->testAttribute(Qt::WA_InputMethodEnabled) ||
                    focused->window() != window()))
        return;
    vtkWidget->setFocus(Qt::MouseFocusReason);
}

void geoWindow::updateHover(QPointF pos)
{
    // While a face or body name is being asked for, the pointer changes nothing.
    if (emittingPickSignal)
        return;
    // Returns true whenever the dimension tool is active, so none of the branches below run during
    // measuring.
    if (hoverMeasuring(pos))
        return;
    // To do, next in this order: the revolve-axis pick and the pickable-edge overlay.
    if (hoverPatternTool(pos))
        return;
    if (hoverTransformTools(pos))
        return;
    if (hoverHandles(pos))
        return;
    if (isEditModeActive()) {
        // A point wins over an edge: the edge pick runs only when no point was hit, so at most one
        // of the two names is set.
        const QString point = pickSketchPoint(pos, true);
        const QString curve = point.isEmpty() ? pickGeometryEdge(pos, true) : QString();
        setHover(point, curve, {}, -1);
        return;
    }
    // This only moves the focus; the pass goes on into the branches below.
    if ((pullValueInputAvailable() || sketchRoundReady()) && !valueTyping)
        takeFocusFromPointer();
    // To do: the spatial mirror and sketch mirror hovers.
    if (isTrimToolActive() || isRoundToolActive()) {
        trimHover = true;
        // The round tool looks for the nearest edge on each move. The trim tool does so only until
        // trimEdgeName is set and then keeps that edge, wherever the pointer is.
        const QString edge = isRoundToolActive() || trimEdgeName.isEmpty()
                                 ? pickNearestSketchEdge(pos)
                                 : trimEdgeName;
        setHover({}, edge, {}, -1);
        requestRender();
        return;
    }
    if (sketchCreationReady()) {
        hoverCreationTool(pos);
        return;
    }
    if (facePicking) {
        const ShapePick pick = pickShape(pos, true, false);
        setHover({}, {}, pick.name, pick.face);
        return;
    }
    // Plain selection; the naming picks look at shapes only.
    const bool naming = faceSelectionMode || wholeShapeFaceMode;
    QString point;
    QString curve;
    if (!naming) {
        point = pickSketchPoint(pos, false);
        if (point.isEmpty())
            curve = pickGeometryEdge(pos, false);
    }
    ShapePick shape;
    if (point.isEmpty() && curve.isEmpty()) {
        // Whole-shape naming overrides the other conditions, so no face is asked for even if
        // faceSelectionMode is set too.
        const bool faceWanted = !wholeShapeFaceMode &&
                                (faceSelectionMode || activeToolId == FacePick ||
                                 activeToolId == PullFacePick);
        shape = pickShape(pos, faceWanted, naming);
    }
    setHover(point, curve, shape.name, shape.face);
}

void geoWindow::hoverCreationTool(QPointF pos)
{
    lastCursorPosition = pos;
    CursorPoint cursor;
    QString hovered;
    bool valid = false;
    if (isMultiClickToolArmed()) {
        valid = constrainedSketchPoint(pos, cursor.point, cursor.pointName, cursor.edgeName);
        hovered = cursor.pointName;
    } else {
        // The point tool over an existing point selects it instead of placing one.
        hovered = pickSketchPoint(pos, false);
        if (hovered.isEmpty())
            valid = snappedSketchPoint(pos, cursor.point, cursor.edgeName);
    }
    // Drops whatever a failed snap may have written, so that no edge name is left for setHover
    // below to highlight.
    if (!valid)
        cursor = CursorPoint{};
    lastCursorValid = valid;
    if (valid && !valueTyping)
        takeFocusFromPointer();
    updateSketchPreview(valid ? &cursor : nullptr);
    setHover(hovered, cursor.edgeName, {}, -1);
}

void geoWindow::clearSketchHover(bool keepAxisHover)
{
    // To do: unless keepAxisHover, un-highlight the origin axes and forget a
    // hovered loop; forget the pattern tool's hovered axis.
    Q_UNUSED(keepAxisHover);
    if (valueTyping || handleDragActive())
        return;
    clearHandleHover();

    mirrorHover = false;
    mirrorHoverName.clear();
    mirrorHoverAxis = -1;
    mirrorPreviewActor->SetVisibility(false);
    // The line of an already chosen reference edge is no hover and stays visible.
    if (mirrorLineName.isEmpty())
        mirrorLineActor->SetVisibility(false);
    spatialMirrorHoverName.clear();
    spatialMirrorHoverWidget = -1;
    // Remembered before the reset, because it decides below whether a render is due.
    const bool hadTrimHover = trimHover;
    trimHover = false;
    trimHighlightActor->SetVisibility(false);
    dimensionOverlay->clearHover();

    // Read before the actors are hidden; afterwards there would be no telling whether the picture
    // changed.
    const bool somethingShown = cursorMarkerActor->GetVisibility() || valuePanel->isVisible() ||
                                constructionPreviewActor->GetVisibility();
    constructionPreviewActor->SetVisibility(false);
    cursorMarkerActor->SetVisibility(false);
    if (!pullPreviewActive)
        valuePanel->hide();
    lastCursorValid = false;

    // With no hovered name there is nothing to restyle, so a render is requested only if something
    // visible was removed.
    if (hoveredPoint.isEmpty() && hoveredCurve.isEmpty() && hoveredShape.isEmpty()) {
        if (somethingShown || hadTrimHover)
            requestRender();
        return;
    }
    hoveredPoint.clear();
    hoveredCurve.clear();
    hoveredShape.clear();
    hoveredFace = -1;
    restyleActors();
}
