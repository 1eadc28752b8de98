// The pattern tool in the view: its inputs in the stage's panel, the selection by clicks and
// closed loops, the placing click, the pointer that drives spacing and direction, and the keys.
#include "geometry/window/geowindow.h"

#include "geometry/ops/sketchloops.h"
#include "geometry/window/sketchpattern.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>

// Must run before any other pattern method, since they use sketchPattern without checking it. The
// tool's changes come back through syncPatternSelection, and its request to create the pattern is
// passed on as this window's signal.
void geoWindow::buildPatternTool()
{
    sketchPattern = new SketchPattern(vtkWidget, renderer);
    connect(sketchPattern, &SketchPattern::changed, this, [this] { syncPatternSelection(); });
    connect(sketchPattern, &SketchPattern::requested, this, &geoWindow::sketchPatternRequested);
}

void geoWindow::setSketchPatternInputs(QWidget* container)
{
    sketchPattern->setInputsPanel(container);
    requestRender();
}

void geoWindow::setSketchPatternTypeButtons(QAbstractButton* linear, QAbstractButton* circular)
{
    sketchPattern->setTypeButtons(linear, circular);
    requestRender();
}

// Hands the tool its whole context: whether it is active, the plane's frame, the units and whether
// this is the 3-D view. It needs calling again after any of these change.
void geoWindow::refreshPatternTool()
{
    sketchPattern->configure(isPatternToolActive(), plane.origin, plane.u, plane.v,
                             gridMetresPerUnit, gridUnitLabel, !sketchMode);
}

void geoWindow::syncPatternSelection()
{
    const QStringList names = sketchPattern->selectionNames();
    const QSet<QString> selected(names.cbegin(), names.cend());
    // The pattern tool owns the selection and selectedNames only mirrors it for highlighting. When
    // the names are unchanged, or the tool is not active, a repaint is enough and the restyling is
    // saved.
    if (!isPatternToolActive() || selected == selectedNames) {
        requestRender();
        return;
    }
    selectedNames = selected;
    restyleActors();
}

void geoWindow::closePatternLoopMenu()
{
    // The menu may be the sender of the signal that brings us here: it goes once that returns.
    if (!patternLoopMenu)
        return;
    QMenu* menu = patternLoopMenu;
    // Clearing the pointer and disconnecting come before close, so the aboutToHide handler does
    // not run: this path leaves the highlight to the caller.
    patternLoopMenu = nullptr;
    menu->disconnect(this);
    menu->close();
    menu->deleteLater();
}

void geoWindow::resetPatternTool()
{
    // The menu goes first, as its entries would otherwise still offer loops for the selection
    // being reset.
    closePatternLoopMenu();
    sketchPattern->resetPattern();
}

// With `toggle` a second pick removes the entity; without it the call only makes sure that it is
// selected. In sketch mode an edge stands for the closed loop it belongs to.
void geoWindow::selectSketchPatternEntity(const QString& name, bool toggle)
{
    if (!isPatternToolActive() || name.isEmpty())
        return;
    if (sketchMode && !isSketchEntityOnPlane(name))
        return;
    closePatternLoopMenu();
    if (sketchMode && nativeEdges.contains(name)) {
        // candidates and edgeList grow in step, so an index in a found loop leads back to a name.
        // Off-plane edges are left out of both: with A, an off-plane X and then B, clicking B
        // gives index 1. The index is always found, because the clicked edge passed the same plane
        // test above.
        QStringList candidates;
        std::vector<Edge> edgeList;
        int index = -1;
        for (auto it = nativeEdges.cbegin(); it != nativeEdges.cend(); ++it) {
            if (!isSketchEntityOnPlane(it.key()))
                continue;
            if (it.key() == name)
                index = int(edgeList.size());
            candidates.append(it.key());
            edgeList.push_back(it.value());
        }
        const auto loops = vrix::geometry::findClosedLoops(edgeList, index);
        std::vector<QStringList> loopNames;
        for (const auto& loop : loops) {
            QStringList names;
            for (std::size_t i : loop)
                names.append(candidates[int(i)]);
            loopNames.push_back(names);
        }
        // With several loops the choice is left to the menu, which finishes the job through
        // applyPatternLoop. A single loop is taken whole, and an edge in no loop is taken alone.
        if (loopNames.size() >= 2) {
            openPatternLoopMenu(loopNames, toggle);
            return;
        }
        applyPatternLoop(loopNames.empty() ? QStringList{name} : loopNames.front(), toggle);
        return;
    }
    // Returning here for an entity already held is what lets the calls below toggle
    // unconditionally: they can then only add when `toggle` is false.
    if (!toggle && sketchPattern->holds(name))
        return;
    if (points.contains(name))
        sketchPattern->togglePoint(name, points.value(name));
    else if (nativeEdges.contains(name))
        sketchPattern->toggleEdgeGroup({{name, nativeEdges.value(name)}}, true);
    else if (!sketchMode)
        sketchPattern->toggleBody(name, entityPolyData(name));
    // The other kinds of selection are dropped, so that only the pattern's own entities stay
    // highlighted.
    highlightedPoint.clear();
    selectedCurve.clear();
    selectedShape.clear();
    selectedFaces.clear();
    const QStringList names = sketchPattern->selectionNames();
    selectedNames = QSet<QString>(names.cbegin(), names.cend());
    restyleActors();
}

void geoWindow::openPatternLoopMenu(const std::vector<QStringList>& loops, bool toggle)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sketchPatternLoopMenu"));
    menu->setToolTipsVisible(true);
    menu->addSection(tr("Choose a closed loop"));
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const QStringList names = loops[i];
        QAction* action =
            menu->addAction(tr("Loop %1 (%2 edges)").arg(int(i) + 1).arg(names.size()));
        action->setToolTip(names.join(QStringLiteral(", ")));
        // The names are captured by value because popup returns at once and the loops are gone by
        // the time the user hovers. Hovering borrows the highlight only; the tool's selection is
        // not changed.
        connect(action, &QAction::hovered, this, [this, names] {
            selectedNames = QSet<QString>(names.cbegin(), names.cend());
            restyleActors();
        });
        connect(action, &QAction::triggered, this,
                [this, names, toggle] { applyPatternLoop(names, toggle); });
    }
    // Hiding gives the highlight back to the pattern's selection and releases the menu later,
    // outside its own signal.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // The comparison keeps an older menu that is just hiding from clearing the pointer to a
        // newer one.
        if (patternLoopMenu == menu)
            patternLoopMenu = nullptr;
        menu->deleteLater();
        const QStringList names = sketchPattern->selectionNames();
        selectedNames = QSet<QString>(names.cbegin(), names.cend());
        restyleActors();
    });
    patternLoopMenu = menu;
    emit sketchViewMessage(tr("This edge belongs to multiple closed loops. Hover a loop to "
                              "preview it, then select it."));
    menu->popup(QCursor::pos());
}

// The menu may have stayed open while the sketch changed, so the mode and each edge are checked
// again. One missing or off-plane edge abandons the whole loop, and the tool never receives part
// of it.
void geoWindow::applyPatternLoop(const QStringList& names, bool toggle)
{
    if (!isPatternToolActive() || !sketchMode)
        return;
    SketchPattern::EdgeGroup group;
    for (const QString& name : names) {
        if (!nativeEdges.contains(name) || !isSketchEntityOnPlane(name))
            return;
        group.insert(name, nativeEdges.value(name));
    }
    sketchPattern->toggleEdgeGroup(group, toggle);
    highlightedPoint.clear();
    selectedCurve.clear();
    selectedShape.clear();
    hoveredPoint.clear();
    hoveredCurve.clear();
    const QStringList selected = sketchPattern->selectionNames();
    selectedNames = QSet<QString>(selected.cbegin(), selected.cend());
    restyleActors();
}

// In a sketch the pointer lands on the sketch plane, with snapping if enabled. In 3-D it lands on
// the plane through the tool's anchor that faces the camera. `out` is meaningful only when true is
// returned.
bool geoWindow::patternPointerPoint(QPointF pos, Point3& out) const
{
    if (sketchMode)
        return displayToSketchPlane(pos, snapEnabled, out);
    Point3 nearPoint;
    Point3 farPoint;
    if (!displayRay(pos, nearPoint, farPoint))
        return false;
    double d[3];
    renderer->GetActiveCamera()->GetDirectionOfProjection(d);
    const Point3 direction{d[0], d[1], d[2]};
    const Point3 ray = vrix::geometry::subtract(farPoint, nearPoint);
    const double along = vrix::geometry::dot(ray, direction);
    // Ray and view direction at right angles would mean dividing by almost zero.
    if (std::abs(along) < 1e-15)
        return false;
    const Point3 anchor = sketchPattern->pointerAnchor();
    // For a near point at z 10, a far point at z -10, a view along -z and an anchor at z 4,
    // `along` is 20 and the anchor lies 6 ahead, so t is 0.3 and the point lands at z 4.
    const double t =
        vrix::geometry::dot(vrix::geometry::subtract(anchor, nearPoint), direction) / along;
    const Point3 p = vrix::geometry::add(nearPoint, vrix::geometry::scale(ray, t));
    if (!vrix::geometry::isFinite(p))
        return false;
    out = p;
    return true;
}

// A plain click tries the axes first, then places the pattern if something is selected, and
// selects only when nothing is. Ctrl skips the first two, so it is the way to extend or reduce an
// existing selection.
void geoWindow::pickPatternAt(QPointF pos, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (!ctrl) {
        const int axis = sketchPattern->axisAtPosition(pos);
        if (axis >= 0) {
            sketchPattern->pickAxis(axis);
            requestRender();
            return;
        }
    }
    // Points win over edges and edges over bodies, as the smaller targets would otherwise be hard
    // to hit. Bodies are considered only in 3-D.
    QString name = pickSketchPoint(pos, true);
    if (name.isEmpty())
        name = pickGeometryEdge(pos, true);
    if (name.isEmpty() && !sketchMode)
        name = pickShape(pos, false, false).name;
    if (sketchPattern->hasSelection() && !ctrl) {
        Point3 p;
        if (patternPointerPoint(pos, p))
            sketchPattern->placeAt(p);
        requestRender();
        return;
    }
    if (!name.isEmpty())
        selectSketchPatternEntity(name, true);
    requestRender();
}

bool geoWindow::hoverPatternTool(QPointF pos)
{
    if (!isPatternToolActive())
        return false;
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    // Ctrl ignores the axes here just as it does in pickPatternAt, so the highlight matches what a
    // click would do.
    const int axis = ctrl ? -1 : sketchPattern->axisAtPosition(pos);
    sketchPattern->setHoveredAxis(axis);
    if (axis < 0) {
        QString point = pickSketchPoint(pos, true);
        // Clearing an off-plane point also lets an edge under the pointer be tried next.
        if (sketchMode && !point.isEmpty() && !isSketchEntityOnPlane(point))
            point.clear();
        QString curve = point.isEmpty() ? pickGeometryEdge(pos, true) : QString();
        if (sketchMode && !curve.isEmpty() && !isSketchEntityOnPlane(curve))
            curve.clear();
        const QString shape = point.isEmpty() && curve.isEmpty() && !sketchMode
                                  ? pickShape(pos, false, false).name
                                  : QString();
        if (point != hoveredPoint || curve != hoveredCurve || shape != hoveredShape)
            setHover(point, curve, shape, -1);
    }
    // Runs even over an axis, so spacing and direction keep following the pointer.
    Point3 p;
    if (patternPointerPoint(pos, p))
        sketchPattern->trackPointer(p);
    // Takes the keyboard focus so that keys reach patternToolEvent, but not from a field being
    // typed in or from another window.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (!qobject_cast<QLineEdit*>(focused) &&
                     !qobject_cast<QAbstractSpinBox*>(focused) && focused->window() == window()))
        vtkWidget->setFocus(Qt::MouseFocusReason);
    requestRender();
    return true;
}

// True means the event is used up; false leaves it to the normal handling.
bool geoWindow::patternToolEvent(QEvent* event)
{
    if (!isPatternToolActive())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Delete) {
            cancelSketchInteraction();
            return true;
        }
        // Checked after Escape and Delete, which therefore cancel with modifiers held too. Other
        // shortcuts pass through untouched.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            sketchPattern->requestPattern();
            return true;
        }
        const QString text = key->text();
        // A digit typed over the view moves the focus to the input and is handed along, so the
        // first keystroke is not lost. Tab moves the focus without any text.
        const bool digit = !text.isEmpty() && text.front().isDigit();
        if (key->key() != Qt::Key_Tab && !digit)
            return false;
        sketchPattern->focusInput(digit ? text : QString());
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        // The press only takes the focus and is consumed; picking and placing wait for the release
        // and use its position.
        vtkWidget->setFocus(Qt::MouseFocusReason);
        return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        pickPatternAt(mouse->position(), mouse->modifiers());
        return true;
    }
    default: return false;
    }
}
