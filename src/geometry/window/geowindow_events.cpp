// Input of the geometry view: the reset of every transient tool state, the cancel action, the
// value panel's closing and the event dispatch.
#include "geometry/window/geowindow.h"

#include "geometry/window/dimensionoverlay.h"
#include "geometry/window/sketchpattern.h"
#include "geometry/window/sketchtransformtools.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>

#include <cmath>
#include <cstdlib>

// Routes input for the geometry view. The event filter splits events between the value panel and
// the render widget, where the pattern, transform and handle tools are asked before the general
// key and mouse handlers. A press stores its position and clears a drag flag, moves may set the
// flag, and the release judges from both whether it was a click for the active tool or mode.
// Swallow flags carry a decision made on a press over to its release. Name requests run from
// zero-delay timers, once the triggering event is done.
void geoWindow::resetSketchConstruction()
{
    resetPatternTool();
    resetTransformTools();
    resetHandleEditor();
    resetTrimHighlight();
    dimensionOverlay->resetPending();
    clearSketchRoundPreview();
    closeSketchValueInput();
    clearSketchMirrorReference();
    clearSpatialMirrorReference();

    // Has to be read before construction is replaced on the next line, which discards the old
    // progress.
    const bool wasInProgress = construction.inProgress();
    construction = SketchConstruction{};
    constructionPreviewActor->SetVisibility(false);
    constructionPointsActor->SetVisibility(false);
    // Only an interrupted construction costs the user the highlight and the selected names; this
    // block leaves them alone when nothing was under way.
    if (wasInProgress) {
        highlightedPoint.clear();
        selectedNames.clear();
        emit pointSelectionCleared();
        restyleActors();
    }
}

// Cancels one level per call: a handle edit first, then face picking, and only with neither active
// the selection modes and the selection itself. Escape and right clicks lead here, and so does
// Delete while the dimension tool is on.
void geoWindow::cancelSketchInteraction()
{
    if (cancelHandleEdit())
        return;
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
    // The first match wins, so the order matters. Edit mode goes before the sketch tools, and the
    // branches after the plain return are texts for a sketch only. The mode flags were read after
    // the setters above had run.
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

// Sends the faces gathered by Ctrl+right clicks as one request. It runs from a timer, so a focus
// loss may have dropped the request in the meantime; hence the second look at the flag.
void geoWindow::flushFacesNameRequest()
{
    if (!pendingFacesRequest)
        return;
    pendingFacesRequest = false;
    const FaceSets faces = pickedFaces;
    // While this is set, a focus loss of the render widget leaves the picks alone. Without it, a
    // slot that moves the focus elsewhere would clear them in the middle of the emit.
    emittingPickSignal = true;
    emit facesNameRequested(faces);
    emittingPickSignal = false;
    pickedFaces.clear();
    restyleActors();
}

bool geoWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == valuePanel || watched == valueEditor) {
        if (valuePanelEvent(watched, event))
            return true;
    } else if (watched == vtkWidget && renderWidgetEvent(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Measures in render window pixels, not widget units, so the tolerance does not grow on a scaled
// display. With a widget 800 wide and a window of 1600 pixels, fx is 2: a move of 2 units gives 4
// and counts as a drag, while 1.5 units give exactly 3 and do not. Each axis is tested alone. A
// widget without width or height uses a factor of 1 instead of dividing by zero.
bool geoWindow::movedBeyondClickThreshold(QPointF press, QPointF pos) const
{
    const int* size = vtkWidget->renderWindow()->GetActualSize();
    const double fx = vtkWidget->width() > 0 ? double(size[0]) / vtkWidget->width() : 1.0;
    const double fy = vtkWidget->height() > 0 ? double(size[1]) / vtkWidget->height() : 1.0;
    return std::abs(pos.x() - press.x()) * fx > 3.0 || std::abs(pos.y() - press.y()) * fy > 3.0;
}

bool geoWindow::valuePanelEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        cancelSketchInteraction();
        return true;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
            return false;
        // The release may reach the render widget instead of the panel. mouseRelease then sees
        // this mark and cancels rather than starting to name a face. The preview flag is read
        // before the cancel, which might change it.
        if (pullPreviewActive)
            panelRightPressed = true;
        cancelSketchInteraction();
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton || !panelRightPressed)
            return false;
        panelRightPressed = false;
        return true;
    case QEvent::ContextMenu: return true;
    case QEvent::FocusOut:
        if (watched == valueEditor)
            QTimer::singleShot(0, this, [this] {
                // Tested when the timer fires, after the focus has settled: the input may be
                // closed already, or the editor may have the focus back.
                if (!valueTyping || valueEditor->hasFocus())
                    return;
                closeSketchValueInput();
                updateSketchPreview();
                requestRender();
            });
        return false;
    default: return false;
    }
}

// The first tool to return true ends the event, so the switch sees only what no tool took. A press
// taken by the handle editor, for example, never reaches mousePress, which is why that editor
// records the left press position itself.
bool geoWindow::renderWidgetEvent(QEvent* event)
{
    // To do, before the pattern tool: the loop pick.
    if (patternToolEvent(event))
        return true;
    if (event->type() == QEvent::MouseButtonDblClick && isDimensionToolActive() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Qt delivers the second press of a double click as this event, and its release is still
        // to come. Without the mark that release would count as another measuring click.
        swallowNextRelease = true;
        editSketchDimensionAt(static_cast<QMouseEvent*>(event)->position());
        return true;
    }
    if (transformToolEvent(event))
        return true;
    if (handleEditorEvent(event))
        return true;
    switch (event->type()) {
    case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Control || !pendingFacesRequest)
            return false;
        // Faces collected with Ctrl held go out together once Ctrl is let go.
        QTimer::singleShot(0, this, [this] { flushFacesNameRequest(); });
        return true;
    }
    case QEvent::FocusOut:
        // Losing the focus gives up the faces gathered with Ctrl, except while a pick signal is
        // being emitted or a value is being typed.
        if (!emittingPickSignal && !valueTyping) {
            pickedFaces.clear();
            pendingFacesRequest = false;
            clearSketchHover(false);
            restyleActors();
        }
        return false;
    case QEvent::Leave: clearSketchHover(false); return false;
    case QEvent::MouseMove: return mouseMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonPress: return mousePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease: return mouseRelease(static_cast<QMouseEvent*>(event));
    default: return false;
    }
}

bool geoWindow::keyPress(QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    switch (key) {
    case Qt::Key_Delete:
        if (isDimensionToolActive())
            cancelSketchInteraction();
        else
            emit deleteRequested();
        return true;
    case Qt::Key_Escape: cancelSketchInteraction(); return true;
    default: break;
    }
    // A running handle drag goes before a ready round. With neither, Enter falls through and opens
    // an empty value input further down.
    if (enter && !valueTyping && handleDragActive()) {
        commitSketchHandleEdit();
        return true;
    }
    if (enter && !valueTyping && sketchRoundReady()) {
        applySketchRound();
        return true;
    }

    // Typed input: a digit, a sign or a point starts it with that text; Tab or Enter empty.
    constexpr Qt::KeyboardModifiers held =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Shift is not in the mask, so a plus sign typed with Shift still starts the input, while
    // Ctrl, Alt and Meta combinations are passed on.
    if (valueTyping || (event->modifiers() & held) || !typedInputAvailable())
        return false;
    if (key == Qt::Key_Tab || enter)
        return openSketchValueInput(QString());
    const QString text = event->text();
    const bool starts = !text.isEmpty() &&
                        ((text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) ||
                         text == QLatin1String(".") || text == QLatin1String("-") ||
                         text == QLatin1String("+"));
    return starts && openSketchValueInput(text);
}

// Without a button a move updates the hover; with one it sets the drag flags that the release
// reads. A flag stays set until the next press, so a pointer that leaves and returns to its start
// has still dragged.
bool geoWindow::mouseMove(QMouseEvent* event)
{
    if (valueTyping)
        return false;
    const QPointF pos = event->position();
    const Qt::MouseButtons buttons = event->buttons();
    // The round radius follows the pointer, or a left drag that started on the round.
    if (roundDragValid && sketchRoundReady() &&
        (buttons == Qt::NoButton || ((buttons & Qt::LeftButton) && roundDragging))) {
        if ((buttons & Qt::LeftButton) && movedBeyondClickThreshold(leftPressPosition, pos))
            leftDragged = true;
        dragRoundRadius(pos);
        if (buttons != Qt::NoButton)
            requestRender();
        else
            updateHover(pos);
        return true;
    }
    if (buttons == Qt::NoButton) {
        updateHover(pos);
        return false;
    }
    // The camera moves: nothing is hovered meanwhile.
    clearSketchHover(false);
    if ((buttons & Qt::LeftButton) && movedBeyondClickThreshold(leftPressPosition, pos))
        leftDragged = true;
    if ((buttons & Qt::RightButton) && movedBeyondClickThreshold(rightPressPosition, pos))
        rightDragged = true;
    if ((buttons & Qt::MiddleButton) && movedBeyondClickThreshold(middlePressPosition, pos))
        middleDragged = true;
    return false;
}

bool geoWindow::mousePress(QMouseEvent* event)
{
    const QPointF pos = event->position();
    // A press during typing closes the input first. A left press does no more, and its release is
    // swallowed so that it cannot select or place anything. Other buttons go on below, where their
    // position must still be recorded.
    if (valueTyping) {
        closeSketchValueInput();
        updateSketchPreview();
        requestRender();
        if (event->button() == Qt::LeftButton) {
            swallowNextRelease = true;
            return true;
        }
    }
    clearSketchHover(false);
    switch (event->button()) {
    case Qt::LeftButton:
        leftPressPosition = pos.toPoint();
        leftDragged = false;
        if (isRoundToolActive() || isTrimToolActive() || isMirrorToolActive()) {
            vtkWidget->setFocus(Qt::MouseFocusReason);
            if (sketchRoundReady()) {
                if (roundDragValid)
                    dragRoundRadius(pos);
                roundDragging = beginSketchRoundDrag(pos);
            }
            return true;
        }
        return false;
    case Qt::RightButton:
        rightPressPosition = pos.toPoint();
        rightDragged = false;
        // A right press in the view begins a new click; a mark left over from the panel would turn
        // it into a cancel.
        panelRightPressed = false;
        return false;
    case Qt::MiddleButton:
        middlePressPosition = pos;
        middleDragged = false;
        return false;
    default: return false;
    }
}

bool geoWindow::mouseRelease(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton) {
        // Set by the press that chose an entity in handleEditorEvent. The other mark is cleared
        // too, or it would stay behind and consume the release of a later click.
        if (swallowSelectionRelease) {
            swallowSelectionRelease = false;
            swallowNextRelease = false;
            return true;
        }
        if (sketchMode && editMode && !facePicking) {
            swallowNextRelease = false;
            return true;
        }
        if (swallowNextRelease) {
            swallowNextRelease = false;
            return true;
        }
        if (roundDragging) {
            // The release point gives the final radius, as the pointer may have moved since the
            // last move event.
            dragRoundRadius(pos);
            roundDragging = false;
            applySketchRound();
            requestRender();
            return true;
        }
    }

    // Both tests are needed: the flag catches a pointer that went away and came back, the distance
    // a release with no move event before it.
    const bool rightClick = button == Qt::RightButton && !rightDragged &&
                            !movedBeyondClickThreshold(rightPressPosition, pos);
    const bool middleClick = button == Qt::MiddleButton && !middleDragged &&
                             !movedBeyondClickThreshold(middlePressPosition, pos);
    if (sketchMode) {
        if (rightClick)
            cancelSketchInteraction();
    } else if (middleClick) {
        // Deferred so that the widget gets this release first and can end its camera motion before
        // the picking starts. The position is captured by value because the event no longer exists
        // by then.
        if (!isSpatialMirrorToolActive())
            QTimer::singleShot(0, this, [this, pos] { runMiddleClick(pos); });
    } else if (rightClick) {
        if (isSpatialMirrorToolActive()) {
            cancelSketchInteraction();
        } else if (pullPreviewActive || panelRightPressed || isDimensionToolActive()) {
            panelRightPressed = false;
            cancelSketchInteraction();
        } else {
            // Read now, because Ctrl may be up when the timer fires, and it decides whether the
            // face is collected or named at once.
            const Qt::KeyboardModifiers modifiers = event->modifiers();
            QTimer::singleShot(0, this,
                               [this, pos, modifiers] { runRightClickNaming(pos, modifiers); });
        }
    }

    if (button != Qt::LeftButton)
        return false;
    const QPoint released = pos.toPoint();
    const QPoint moved = released - leftPressPosition;
    // A second limit, in widget units and summed over both axes: 2 and 2 give 4 and pass, 3 and 2
    // give 5 and are dropped. A move of 4 along one axis at scale 1 passes here although
    // leftDragged is set, so the tools below test that flag themselves.
    if (std::abs(moved.x()) + std::abs(moved.y()) > 4)
        return false;
    return leftClick(event);
}

bool geoWindow::leftClick(QMouseEvent* event)
{
    const QPointF pos = event->position();
    // To do: the spatial mirror and sketch mirror clicks come first.
    if (isRoundToolActive()) {
        if (!leftDragged)
            handleRoundClick(pos);
        requestRender();
        return true;
    }
    if (isTrimToolActive()) {
        if (!leftDragged)
            handleTrimClick(pos);
        requestRender();
        return true;
    }
    if (isDimensionToolActive())
        return measuringClick(pos, event->modifiers());
    if (facePicking) {
        const ShapePick pick = pickShape(pos, true, false);
        // The short circuit avoids setting a plane without a face. A miss and a refused face give
        // the same message, and this branch does not end the picking mode.
        if (pick.name.isEmpty() || !setSketchPlaneFromFace(pick.name, pick.face))
            emit sketchViewMessage(tr("Select a planar face. Curved faces cannot define a "
                                      "sketch plane. Right-click or Esc cancels."));
        return true;
    }
    if (wholeShapeFaceMode) {
        const ShapePick pick = pickShape(pos, false, true);
        if (pick.name.isEmpty()) {
            setWholeShapeFaceMode(false);
            clearSelection();
            emit pointSelectionCleared();
        } else {
            highlightGeometry(pick.name);
            emit surfaceSelected(pick.name);
        }
        return false;
    }
    if (faceSelectionMode) {
        const ShapePick pick = pickShape(pos, true, true);
        // A left click starts the choice anew, so faces gathered with Ctrl and their waiting
        // request are dropped before the new face goes in.
        pickedFaces.clear();
        pendingFacesRequest = false;
        if (pick.name.isEmpty()) {
            setFaceSelectionMode(false);
            clearSelection();
            emit pointSelectionCleared();
        } else {
            pickedFaces[pick.name].insert(pick.face);
            restyleActors();
        }
        return false;
    }
    // A release that ended a drag creates nothing but is still consumed, so it does not fall
    // through to a selection.
    if (isMultiClickToolArmed() && sketchCreationReady()) {
        if (!leftDragged)
            creationClick(pos);
        return true;
    }
    return selectAtPlainClick(pos);
}

// Tries a point, then an edge, then a face or whole shape, so that small targets lying on larger
// ones can still be hit. Returns true only when a new sketch point was placed.
bool geoWindow::selectAtPlainClick(QPointF pos)
{
    // To do: with the revolve-axis pick on, an origin axis under the cursor
    // comes first.
    const QString point = pickSketchPoint(pos, false);
    if (!point.isEmpty()) {
        highlightGeometry(point);
        emit pointSelected(point);
        return false;
    }
    // After the point pick, so a click on an existing point selects it instead of adding another;
    // before the edge pick, so a point can be placed on a curve.
    if (!leftDragged && pointPlacement && placeSketchPointAt(pos))
        return true;
    const QString curve = pickGeometryEdge(pos, false);
    if (!curve.isEmpty()) {
        highlightGeometry(curve);
        emit edgeSelected(curve);
        return false;
    }
    const bool facePick = activeToolId == FacePick || activeToolId == PullFacePick;
    const ShapePick pick = pickShape(pos, facePick, false);
    if (facePick && !pick.name.isEmpty()) {
        selectedEdgeName.clear();
        if (selectedEdgeActor)
            selectedEdgeActor->SetVisibility(false);
        highlightedFaces.clear();
        highlightedFacesBody.clear();
        // FacePick keeps earlier faces: clicking faces 2 and 5 of a shape leaves both selected.
        // The other tool that gets here, PullFacePick, starts empty and holds only the last one.
        if (activeToolId != FacePick) {
            selectedNames.clear();
            selectedFaces.clear();
        }
        highlightedPoint.clear();
        selectedCurve.clear();
        selectedShape = pick.name;
        selectedFaces[pick.name].insert(pick.face);
        restyleActors();
        emit faceSelected(pick.name, pick.face);
        return false;
    }
    highlightGeometry(pick.name);
    if (pick.name.isEmpty())
        emit pointSelectionCleared();
    else
        emit surfaceSelected(pick.name);
    return false;
}

// The first middle click switches to whole-shape mode; a further one asks for the name of the body
// under the pointer. On empty space that further click changes nothing.
void geoWindow::runMiddleClick(QPointF pos)
{
    if (wholeShapeFaceMode) {
        const ShapePick pick = pickShape(pos, false, true);
        if (pick.name.isEmpty())
            return;
        highlightGeometry(pick.name);
        emittingPickSignal = true;
        emit bodyNameRequested(pick.name);
        emittingPickSignal = false;
        return;
    }
    setFaceSelectionMode(false);
    setWholeShapeFaceMode(true);
    updateHover(pos);
}

// Switches to face mode and picks under the pointer. Without Ctrl the face is named at once. With
// Ctrl it joins pickedFaces and waits, so Ctrl+right clicks on faces 2 and 5 end in one request
// when the key is released.
void geoWindow::runRightClickNaming(QPointF pos, Qt::KeyboardModifiers modifiers)
{
    faceSelectionMode = true;
    wholeShapeFaceMode = false;
    updateViewCursor();
    clearSketchHover(false);
    restyleActors();
    updateHover(pos);
    const ShapePick pick = pickShape(pos, true, true);
    if (!pick.name.isEmpty()) {
        if (modifiers & Qt::ControlModifier) {
            pickedFaces[pick.name].insert(pick.face);
            pendingFacesRequest = true;
        } else {
            pickedFaces.clear();
            pendingFacesRequest = false;
            // These two members hold the face only for the duration of the emit, with a restyle
            // before and after it.
            pickFaceShape = pick.name;
            pickFace = pick.face;
            restyleActors();
            emittingPickSignal = true;
            emit faceNameRequested(pick.name, pick.face);
            emittingPickSignal = false;
            pickFaceShape.clear();
            pickFace = -1;
        }
    }
    restyleActors();
}
