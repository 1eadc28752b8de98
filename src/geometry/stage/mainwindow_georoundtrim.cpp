// Round and Trim in sketch mode: a corner of two straight edges becomes a tangent arc, and a
// segment of an edge is cut away. Each is one undo step that puts the original edges back.
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/sketchround.h"
#include "geometry/ops/sketchtrim.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/sketchedits.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

namespace g = vrix::geometry;
using namespace vrix::geostage;

namespace {

// A stored sketch edge that is shown, copied into out.
bool visibleEdge(const geoStore& store, const QString& name, g::Edge& out)
{
    const auto edge = store.edgeMap().constFind(name);
    if (edge == store.edgeMap().cend() || !store.isGeometryVisible(name))
        return false;
    // out is written only on success; a missing or hidden edge leaves it untouched.
    out = *edge;
    return true;
}

}  // namespace

// Both edges are copied out and the corner is computed before anything changes, so a refused
// radius or pair leaves the sketch as it was. The same edge given twice is turned down at once.
bool MainWindow::roundSketchGeometry(const QString& first, const QString& second, double radius)
{
    g::Edge firstEdge;
    g::Edge secondEdge;
    if (activeGeometryTool != ToolRound || !sketchModeOn() || sketchEditing() || first == second ||
        !visibleEdge(*store, first, firstEdge) || !visibleEdge(*store, second, secondEdge))
        return false;
    const g::SketchRoundResult round = g::roundSketchCorner(firstEdge, secondEdge, radius);
    if (!round.ok) {
        ui->statusBar->showMessage(QString::fromStdString(round.message));
        return false;
    }

    GeometryHistoryStep step;
    // The originals go into the step as undo data. Their visibility is simply true, since
    // visibleEdge has refused hidden ones.
    step.removedEdges = {{first, firstEdge}, {second, secondEdge}};
    step.inputVisibility = {{first, true}, {second, true}};
    // Taken before the first removal, because changeRecord below compares it with the store after
    // the edit.
    const StoreSnapshot before = StoreSnapshot::of(*store);
    geo->syncNameCounters(store->allNames());
    geo->cancelAllCreation();
    // The shortened edges keep their names and only the arc receives a new one.
    step.createdEdges = {{first, round.first}, {second, round.second},
                         {geo->makeName(QStringLiteral("Arc")), round.arc}};

    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    // The old edges must go first, as two of the new ones are loaded under the same names.
    store->removeGeometry(first);
    store->removeGeometry(second);
    for (auto it = step.createdEdges.cbegin(); it != step.createdEdges.cend(); ++it) {
        store->loadEdge(it.key(), it.value());
        store->autoSplitConstructionEdge(it.key());
    }
    // Pruning waits until the replacement edges are in place, so that faces are judged by the
    // finished sketch.
    store->pruneFaceNameMapToExistingFaces();
    geometryUpdateInProgress = wasUpdating;

    step.edgeGroupSplits.append(before.changeRecord(*store));
    pushGeometryHistoryStep(std::move(step), tr("Round sketch corner"));
    geoView->clearSelection();
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    updateStatusBar();
    ui->statusBar->showMessage(
        tr("Corner rounded. Undo restores both original edges. Select another corner to round."));
    return true;
}

// first and last bound the segment to cut out of the edge, and trimSketchSegment returns the
// pieces that remain. Cutting the middle of a line leaves two pieces, cutting an end leaves one.
// As in roundSketchGeometry, a failure returns before the store is touched.
bool MainWindow::trimSketchGeometry(const QString& name, double first, double last)
{
    g::Edge edge;
    if (activeGeometryTool != ToolBody || !sketchModeOn() || sketchEditing() ||
        !visibleEdge(*store, name, edge))
        return false;
    const g::TrimResult trim = g::trimSketchSegment(edge, first, last);
    if (!trim.ok) {
        ui->statusBar->showMessage(QString::fromStdString(trim.message));
        return false;
    }

    GeometryHistoryStep step;
    step.removedEdges = {{name, edge}};
    step.inputVisibility = {{name, true}};
    const StoreSnapshot before = StoreSnapshot::of(*store);
    geo->syncNameCounters(store->allNames());
    geo->cancelAllCreation();

    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    // Removed before the loop, because the first piece is stored under this name again. If no
    // piece is kept, the loop does nothing and the edge is simply gone.
    store->removeGeometry(name);
    // The first piece keeps the edge's name; the others are new edges.
    for (std::size_t i = 0; i < trim.kept.size(); ++i) {
        const g::Edge& piece = trim.kept[i];
        const QString pieceName = i == 0 ? name : geo->makeName(edgeNamePrefix(piece));
        store->loadEdge(pieceName, piece);
        // The step records each piece under the name it was stored with, so redo data and store
        // agree.
        step.createdEdges.insert(pieceName, piece);
        store->autoSplitConstructionEdge(pieceName);
    }
    store->pruneFaceNameMapToExistingFaces();
    geometryUpdateInProgress = wasUpdating;

    // Appended after all pieces are loaded and split, so the record covers the whole edit.
    step.edgeGroupSplits.append(before.changeRecord(*store));
    pushGeometryHistoryStep(std::move(step), tr("Trim sketch"));
    geoView->clearSelection();
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    updateStatusBar();
    ui->statusBar->showMessage(
        tr("Edge trimmed. Use Undo to restore it, or select another segment."));
    return true;
}
