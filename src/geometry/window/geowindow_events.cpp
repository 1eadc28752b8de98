// Input of the geometry view: the reset of every transient tool state, the cancel action, the
// value panel's closing and the event dispatch.
#include "geometry/window/geowindow.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QFrame>
#include <QLineEdit>

#include <vtkActor.h>

void geoWindow::resetSketchConstruction()
{
    resetTrimHighlight();
    closeSketchValueInput();
    clearSketchMirrorReference();
    clearSpatialMirrorReference();

    const bool wasInProgress = construction.inProgress();
    construction = SketchConstruction{};
    constructionPreviewActor->SetVisibility(false);
    constructionPointsActor->SetVisibility(false);
    if (wasInProgress) {
        highlightedPoint.clear();
        selectedNames.clear();
        emit pointSelectionCleared();
        restyleActors();
    }
}

void geoWindow::closeSketchValueInput()
{
    const bool hadFocus = valueEditor->hasFocus();
    valueTyping = false;
    valueKind = -1;
    valueEditor->setReadOnly(true);
    valueEditor->setFocusPolicy(Qt::NoFocus);
    valuePanel->hide();
    if (hadFocus)
        vtkWidget->setFocus(Qt::OtherFocusReason);
}

void geoWindow::cancelSketchInteraction()
{
    closeSketchValueInput();
    if (facePicking) {
        setSketchFacePicking(false);
        emit sketchViewMessage(tr("Face selection cancelled."));
        return;
    }
    setWholeShapeFaceMode(false);
    setFaceSelectionMode(false);
    clearSelection();
    emit pointSelectionCleared();

    const bool otherMode = dimensionsMode || faceSelectionMode || wholeShapeFaceMode;
    QString message;
    if (sketchMode && editMode)
        message = tr("Edit mode: selection cleared. Creation remains disabled.");
    else if (sketchMode && mirrorPlacement && !otherMode)
        message = tr("Mirror reference cleared. Select a straight line or visible sketch axis, "
                     "then a primitive.");
    else if (patternPlacement && !otherMode && !(sketchMode && editMode) && !facePicking)
        message = tr("Pattern cancelled. Select geometry; Ctrl+click adds more primitives.");
    else if (spatialMirrorPlacement && !sketchMode && !otherMode)
        message = tr("Mirror plane cleared. Choose XY, YZ, XZ or pick a planar face.");
    else if (!sketchMode)
        return;
    else if (roundPlacement && !otherMode && !facePicking)
        message = tr("Round cancelled. Select two connected straight edges.");
    else if (trimPlacement && !otherMode && !facePicking)
        message = tr("Trim preview cancelled. Select another edge segment.");
    else
        message = tr("Sketch construction cancelled. Click to start again.");
    emit sketchViewMessage(message);
}

void geoWindow::flushFacesNameRequest()
{
    if (!pendingFacesRequest)
        return;
    pendingFacesRequest = false;
    const FaceSets faces = pickedFaces;
    emittingPickSignal = true;
    emit facesNameRequested(faces);
    emittingPickSignal = false;
    pickedFaces.clear();
    restyleActors();
}

bool geoWindow::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}
