// The in-view rotation and translation tools: their setters, the context they are handed
// before each render, the presses, moves, releases and keys that drive them, and the pointer
// drags of the hover router.
#include "geometry/window/geowindow.h"

#include "geometry/window/sketchtransformtools.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>

// Creates both tools on the same view widget and renderer, then routes their signals: a change
// only asks for a render, edits and accepts go on to the window's own members, and a cancel from
// either tool ends in cancelSketchInteraction. It must run before the other methods here that use
// the tools, because they dereference both pointers unconditionally.
void geoWindow::buildTransformTools()
{
    sketchRotation = new SketchRotation(vtkWidget, renderer);
    sketchTranslation = new SketchTranslation(vtkWidget, renderer);
    connect(sketchRotation, &SketchRotation::changed, this, &geoWindow::requestRender);
    connect(sketchRotation, &SketchRotation::edited, this, &geoWindow::sketchRotationEdited);
    connect(sketchRotation, &SketchRotation::accepted, this, &geoWindow::sketchRotationRequested);
    connect(sketchRotation, &SketchRotation::canceled, this,
            [this] { cancelSketchInteraction(); });
    connect(sketchTranslation, &SketchTranslation::changed, this, &geoWindow::requestRender);
    connect(sketchTranslation, &SketchTranslation::offsetEdited, this,
            &geoWindow::sketchTranslationEdited);
    connect(sketchTranslation, &SketchTranslation::accepted, this,
            &geoWindow::sketchTranslationRequested);
    connect(sketchTranslation, &SketchTranslation::canceled, this,
            [this] { cancelSketchInteraction(); });
}

// The mode flag alone is not enough: editing, dimensions and the face-picking modes each suspend
// the tool while leaving rotationMode set. The setters do not clear each other's flag, so where
// both modes are on, transformToolEvent and hoverTransformTools let rotation win.
bool geoWindow::sketchRotationActive() const
{
    return sketchMode && rotationMode && !editMode && !dimensionsMode && !facePicking &&
           !faceSelectionMode && !wholeShapeFaceMode;
}

bool geoWindow::sketchTranslationActive() const
{
    return sketchMode && translationMode && !editMode && !dimensionsMode && !facePicking &&
           !faceSelectionMode && !wholeShapeFaceMode;
}

// Hands both tools the current sketch plane. The active flag leaves rotationMode and
// translationMode out, so a tool can hold a context before its mode is switched on.
void geoWindow::refreshTransformTools()
{
    const bool active = sketchMode && !editMode && !facePicking && !dimensionsMode;
    sketchRotation->setContext(active, plane.origin, plane.u, plane.v);
    // Translation also needs an axis index for the plane's normal. A negative result turns off its
    // context only, and rotation keeps working on the same plane.
    const int axis = sketchNormalAxis();
    sketchTranslation->setContext(active && axis >= 0, plane.normal(), axis, gridMetresPerUnit,
                                  gridUnitLabel);
}

void geoWindow::resetTransformTools()
{
    // A drag that was pressed leaves its release behind: it must not select anything.
    if (rotationPressed || translationPressed)
        swallowNextRelease = true;
    // Cleared only after the check above, which needs the old values to know that a drag was under
    // way.
    rotationPressed = false;
    translationPressed = false;
    sketchRotation->reset();
    sketchTranslation->reset();
}

// Resets whichever tool carries the named entity and leaves a tool that holds another one
// untouched.
void geoWindow::releaseTransformEntity(const QString& name)
{
    if (sketchRotation->entity() == name)
        sketchRotation->reset();
    if (sketchTranslation->entity() == name) {
        // With the press gone, transformToolEvent no longer claims the remaining moves or the
        // release of this drag.
        translationPressed = false;
        sketchTranslation->reset();
    }
}

QString geoWindow::sketchRotationEntity() const
{
    return sketchRotation->entity();
}

QString geoWindow::sketchTranslationEntity() const
{
    return sketchTranslation->entity();
}

// Switching off drops the press and the tool's state. Switching on sets just the flag, so the
// entity has to arrive separately through setSketchRotationEntity.
void geoWindow::setSketchRotationMode(bool enabled)
{
    rotationMode = enabled;
    if (!enabled) {
        rotationPressed = false;
        sketchRotation->reset();
    }
}

void geoWindow::setSketchTranslationMode(bool enabled)
{
    translationMode = enabled;
    if (!enabled) {
        translationPressed = false;
        sketchTranslation->reset();
    }
    updateViewCursor();
}

void geoWindow::setSketchRotationEntity(const QString& name)
{
    // The context goes first, so the tool already has the current plane when it receives the
    // entity and its geometry.
    refreshTransformTools();
    sketchRotation->setEntity(name, entityPolyData(name));
    requestRender();
}

void geoWindow::setSketchRotationCenter(vrix::geometry::Point3 pivot)
{
    sketchRotation->setPivot(pivot);
    requestRender();
}

void geoWindow::setSketchRotationAngle(double degrees, bool valid)
{
    sketchRotation->setTypedAngle(degrees, valid);
    requestRender();
}

void geoWindow::setSketchTranslationEntity(const QString& name)
{
    refreshTransformTools();
    sketchTranslation->setEntity(name, entityPolyData(name));
    requestRender();
}

void geoWindow::setSketchTranslationDelta(vrix::geometry::Point3 delta, bool valid)
{
    sketchTranslation->setTypedOffset(delta, valid);
    requestRender();
}

// A tool that shows nothing counts as valid, since there is no input to object to. The answer is
// false only for a shown tool that cannot apply its value.
bool geoWindow::validSketchRotationInput() const
{
    return !sketchRotation->shows() || sketchRotation->canApply();
}

bool geoWindow::validSketchTranslationInput() const
{
    return !sketchTranslation->shows() || sketchTranslation->canApply();
}

void geoWindow::applySketchRotation()
{
    sketchRotation->apply();
}

// Works on the position it is given, not on a remembered one. The point in out may be used only
// when the result is true.
bool geoWindow::lastPointerPick(QPointF pos, Point3& out, bool snap) const
{
    return displayToSketchPlane(pos, snap, out);
}

void geoWindow::beginSketchRotation()
{
    if (!sketchRotationActive() || !sketchRotation->shows())
        return;
    // The tool's own pointer point is the fallback. It is replaced only when a press is known and
    // that press also hits the sketch plane, so rotation can start without a mouse position.
    Point3 start = sketchRotation->pointerPoint();
    Point3 picked;
    if (transformPressKnown && lastPointerPick(transformPressPosition, picked, snapEnabled))
        start = picked;
    sketchRotation->trackPointer(start);
    requestRender();
}

void geoWindow::beginSketchTranslation()
{
    if (!sketchTranslationActive() || !sketchTranslation->shows())
        return;
    Point3 start;
    // With no press recorded, the drag starts at the tool's anchor, snapped to the plane. A
    // recorded press that misses the plane abandons the start instead of falling back to the
    // anchor as well.
    if (!transformPressKnown) {
        start = snapPointToSketchPlane(sketchTranslation->anchorPoint());
    } else if (!lastPointerPick(transformPressPosition, start, snapEnabled)) {
        return;
    }
    if (sketchTranslation->canApply())
        sketchTranslation->startDrag(start);
    requestRender();
}

void geoWindow::dragRotation(QPointF pos)
{
    Point3 p;
    // A position that gives no point on the plane leaves the rotation as it was, so the preview
    // does not jump.
    if (!snappedDragPoint(pos, false, p))
        return;
    sketchRotation->dragTo(p);
}

void geoWindow::dragTranslation(QPointF pos)
{
    Point3 p;
    if (snappedDragPoint(pos, false, p))
        sketchTranslation->trackPointer(p);
}

// Tries a sketch point, then an edge, then a shape, and runs each pick only if the earlier ones
// found nothing. A click on a point that lies on an edge therefore selects the point. A miss on
// all three clears the selection.
bool geoWindow::pickAndSelectAt(QPointF pos)
{
    // Stays set through the picks and the signals, so a slot called directly by one of the emits
    // below still sees it as true.
    emittingPickSignal = true;
    const QString point = pickSketchPoint(pos, true);
    const QString curve = point.isEmpty() ? pickGeometryEdge(pos, true) : QString();
    const QString shape = point.isEmpty() && curve.isEmpty() ? pickShape(pos, false, false).name
                                                             : QString();
    if (!point.isEmpty()) {
        highlightGeometry(point);
        emit pointSelected(point);
    } else if (!curve.isEmpty()) {
        highlightGeometry(curve);
        emit edgeSelected(curve);
    } else if (!shape.isEmpty()) {
        highlightGeometry(shape);
        emit surfaceSelected(shape);
    } else {
        clearSelection();
        emit pointSelectionCleared();
    }
    emittingPickSignal = false;
    // Asked after the signals have gone out, so the answer includes a preview that a directly
    // connected slot has just set up.
    return sketchTranslationActive() ? sketchTranslation->hasPreview()
                                     : sketchRotation->hasPreview();
}

QSet<QString> geoWindow::draggedEntities() const
{
    // A transform drag never snaps onto the entity it carries.
    QSet<QString> moved;
    if (sketchRotation->followsPointer())
        moved.insert(sketchRotation->entity());
    if (sketchTranslation->followsPointer())
        moved.insert(sketchTranslation->entity());
    return moved;
}

// Returns true whenever the active tool holds an entity, even if nothing is dragged, so the caller
// can tell that the move belongs to the tool.
bool geoWindow::hoverTransformTools(QPointF pos)
{
    // While a line edit has the focus the pointer is ignored, otherwise moving the mouse would
    // overwrite the value being typed.
    const bool editing = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
    if (sketchRotationActive() && !sketchRotation->entity().isEmpty()) {
        if (sketchRotation->followsPointer() && !editing)
            dragRotation(pos);
        return true;
    }
    if (sketchTranslationActive() && !sketchTranslation->entity().isEmpty()) {
        if (sketchTranslation->followsPointer() && !editing)
            dragTranslation(pos);
        return true;
    }
    return false;
}

namespace {

// Keys that open a tool's typed entry with their text.
bool startsTypedValue(const QString& text)
{
    // A digit needs to be only the first character, but a point or sign must be the whole text:
    // "5" and "-" pass, "-5" does not. A key press normally delivers one character.
    return !text.isEmpty() && (text.front().isDigit() || text == QLatin1String(".") ||
                               text == QLatin1String("-") || text == QLatin1String("+"));
}

}  // namespace

// Returns true for an event the tool has consumed and false for one left to other handling. One
// body serves both tools, with the lambdas choosing between them.
bool geoWindow::transformToolEvent(QEvent* event)
{
    const bool rotation = sketchRotationActive();
    if (!rotation && !sketchTranslationActive())
        return false;
    // A reference, so setting or clearing it below changes the member that resetTransformTools and
    // the mode setters also use.
    bool& pressed = rotation ? rotationPressed : translationPressed;
    auto follows = [&] {
        return rotation ? sketchRotation->followsPointer() : sketchTranslation->followsPointer();
    };
    auto hasPreview = [&] {
        return rotation ? sketchRotation->hasPreview() : sketchTranslation->hasPreview();
    };
    auto track = [&](QPointF pos) {
        if (rotation)
            dragRotation(pos);
        else
            dragTranslation(pos);
    };

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || (mouse->modifiers() & Qt::ControlModifier))
            return false;
        const QPointF pos = mouse->position();
        vtkWidget->setFocus(Qt::MouseFocusReason);
        // Recorded before the pick, so that a begin method called from a slot of the pick's
        // signals already starts from this press.
        transformPressPosition = pos;
        transformPressKnown = true;
        // Three cases: without a preview the press selects an entity, with a preview that follows
        // the pointer it places the entity, and with a resting preview it picks the drag up again.
        if (!hasPreview()) {
            pickAndSelectAt(pos);
            transformPressWasPick = true;
        } else if (follows()) {
            track(pos);
            transformPressWasPick = false;
        } else {
            Point3 p;
            if (lastPointerPick(pos, p, snapEnabled)) {
                if (rotation)
                    sketchRotation->trackPointer(p);
                else
                    sketchTranslation->startDrag(p);
            }
            transformPressWasPick = true;
        }
        // Set after the pick. If a slot of the pick's signals called resetTransformTools with the
        // flag already up, the reset would take this press for an abandoned drag and swallow its
        // release.
        pressed = true;
        transformMoved = false;
        requestRender();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed || mouse->buttons() != Qt::LeftButton)
            return false;
        // Never goes back to false during a press, so a drag that returns to its starting point
        // still counts as a drag.
        if (movedBeyondClickThreshold(transformPressPosition, mouse->position()))
            transformMoved = true;
        if (follows())
            track(mouse->position());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressed)
            return false;
        // Lowered before anything else, so a reset reached from the cancel or apply below does not
        // ask to swallow a release that has already arrived.
        pressed = false;
        const QPointF pos = mouse->position();
        if (!vtkWidget->rect().contains(pos.toPoint())) {
            cancelSketchInteraction();
            return true;
        }
        // Supports two gestures. Press, drag and release applies at once, because transformMoved
        // is set. With click, move, click, the first release applies nothing since that press was
        // a pick, while the second press only tracked, so its release applies even without
        // movement.
        if ((transformMoved || !transformPressWasPick) && follows()) {
            // Takes the release position itself, which may differ from that of the last move
            // event.
            track(pos);
            if (rotation)
                sketchRotation->apply();
            else
                sketchTranslation->apply();
        }
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift is allowed through, because some keyboard layouts need it to type a plus sign.
        if (!hasPreview() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter accepts a preview that follows the pointer. On a resting preview it falls through
        // and opens the typed entry with no initial text, as Tab does.
        if (enter && follows()) {
            if (rotation)
                sketchRotation->apply();
            else
                sketchTranslation->apply();
            return true;
        }
        QString first;
        if (enter || key->key() == Qt::Key_Tab)
            first.clear();
        else if (startsTypedValue(key->text()))
            first = key->text();
        else
            return false;
        if (rotation)
            sketchRotation->beginTyping(first);
        else
            sketchTranslation->beginTyping(first);
        requestRender();
        return true;
    }
    default: return false;
    }
}
