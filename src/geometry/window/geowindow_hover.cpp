// What lies under the pointer: the hover router and the clearing of every hover preview.
#include "geometry/window/geowindow.h"

#include <QFrame>

#include <vtkActor.h>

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

void geoWindow::updateHover(QPointF pos)
{
    // While a face or body name is being asked for, the pointer changes nothing.
    if (emittingPickSignal)
        return;
    if (isEditModeActive()) {
        const QString point = pickSketchPoint(pos, true);
        const QString curve = point.isEmpty() ? pickGeometryEdge(pos, true) : QString();
        setHover(point, curve, {}, -1);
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
        const bool faceWanted = !wholeShapeFaceMode &&
                                (faceSelectionMode || activeToolId == FacePick ||
                                 activeToolId == PullFacePick);
        shape = pickShape(pos, faceWanted, naming);
    }
    setHover(point, curve, shape.name, shape.face);
}

void geoWindow::clearSketchHover(bool keepAxisHover)
{
    Q_UNUSED(keepAxisHover);
    if (valueTyping)
        return;

    mirrorHover = false;
    mirrorHoverName.clear();
    mirrorHoverAxis = -1;
    mirrorPreviewActor->SetVisibility(false);
    if (mirrorLineName.isEmpty())
        mirrorLineActor->SetVisibility(false);
    spatialMirrorHoverName.clear();
    spatialMirrorHoverWidget = -1;
    const bool hadTrimHover = trimHover;
    trimHover = false;
    trimHighlightActor->SetVisibility(false);

    const bool somethingShown = cursorMarkerActor->GetVisibility() || valuePanel->isVisible() ||
                                constructionPreviewActor->GetVisibility();
    constructionPreviewActor->SetVisibility(false);
    cursorMarkerActor->SetVisibility(false);
    if (!pullPreviewActive)
        valuePanel->hide();
    lastCursorValid = false;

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
