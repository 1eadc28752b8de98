// What lies under the pointer: the hover router and the clearing of every hover preview.
#include "geometry/window/geowindow.h"

#include <QFrame>

#include <vtkActor.h>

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
