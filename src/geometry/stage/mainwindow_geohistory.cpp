// The history of the geometry: every change of the model is one step on the undo stack; undo and
// redo replay a step backwards or forwards through the store and the creation controller, and
// the history dialog lists the steps and jumps to any state.
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometryhistory.h"
#include "geometry/stage/geometryhistorydialog.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>

using namespace vrix::geostage;

// Keeps the model's changes as steps on two stacks and replays them. A new step goes through
// pushGeometryHistoryStep, which puts it on the undo stack and empties the redo stack. Undo and
// redo move the top step to the other stack, hand it to undoStep or redoStep, and finish in
// refreshAfterReplay. geometryUpdateInProgress stays set during a replay so that entities it
// brings back are not recorded as new steps. A jump from the dialog is a run of single undos or
// redos, and historyLocked blocks both directions from a clear until the next push.
void MainWindow::pushGeometryHistoryStep(GeometryHistoryStep step, const QString& operation)
{
    step.operation = operation;
    // The description is worked out from the step's contents, so it has to be built before the
    // step is moved onto the stack.
    step.description = historyStepDescription(step, operation);
    undoStack.append(std::move(step));
    // The redo steps start from a model state that the new change has replaced, so replaying them
    // would no longer fit.
    redoStack.clear();
    // Undoes the lock that clearGeometryHistory sets: from here on there is a step to go back
    // over.
    historyLocked = false;
    historyDirty = true;
}

QString MainWindow::creationStepLabel() const
{
    return vrix::geostage::creationStepLabel(activeGeometryTool, sketchModeOn());
}

// A new tree item of an entity that a creation tool made.
void MainWindow::recordCreationStep(const QString& name, const TopoDS_Shape& shape)
{
    const int tool = activeGeometryTool;
    // The range test relies on the tool values from ToolPoint to ToolBody being contiguous. A tool
    // value placed between them counts as a creation tool, and one placed outside has to be named
    // here.
    const bool creating = (tool >= ToolPoint && tool <= ToolBody) || tool == ToolPull ||
                          tool == ToolPolygon || tool == ToolPlane;
    // Loading, replaying and renaming also produce tree items. Without this test each of them
    // would push a step and wipe the redo stack.
    if (!creating || projectLoading || geometryUpdateInProgress || pendingRenameStep)
        return;
    historyLocked = false;
    GeometryHistoryStep step;
    step.name = name;
    step.shape = shape;
    // The native maps decide what kind of step this is. Undo and redo choose their branch from
    // these flags; a name found in none of the maps stays a plain shape step, replayed from
    // step.shape.
    if (const auto s = store->solidMap().constFind(name); s != store->solidMap().cend()) {
        step.nativeSolid = true;
        step.solid = *s;
    }
    if (const auto s = store->surfaceMap().constFind(name); s != store->surfaceMap().cend()) {
        step.nativeSurface = true;
        step.surface = *s;
    }
    if (const auto e = store->edgeMap().constFind(name); e != store->edgeMap().cend()) {
        step.nativeEdge = true;
        step.edge = *e;
    }
    if (const auto p = store->pointMap().constFind(name); p != store->pointMap().cend()) {
        step.nativePoint = true;
        step.point = *p;
    }
    // Kept with the step because the shape alone is not what redo restores: it hands these
    // parameters back to the creation controller as well.
    step.edgeParameters = geo->curveByName(name);
    pushGeometryHistoryStep(std::move(step), creationStepLabel());
    updateEditActionVisibility();
}

// Folds the last count steps into one, so that a single undo takes back what one creation made in
// several parts. With firstIndex 3 and count 2 the stack must hold exactly 5 steps; steps 3 and 4
// are merged and the stack ends with 4.
void MainWindow::mergeCreationSteps(qsizetype firstIndex, int count)
{
    // A different size means that a part was not recorded or that something else was pushed since,
    // and merging would then swallow the wrong steps. They are left as they are.
    if (firstIndex < 0 || undoStack.size() != firstIndex + count)
        return;
    GeometryHistoryStep merged = mergedCreationStep(undoStack.mid(firstIndex));
    undoStack.resize(firstIndex);
    pushGeometryHistoryStep(std::move(merged), creationStepLabel());
    updateEditActionVisibility();
}

// An edge that the store used to split body faces: the split belongs to the step that created
// the edge, so that undo puts the faces back. An operation that writes the store in several
// calls records the split in its own step; the step on top then belongs to something else.
void MainWindow::onBoundaryFaceSplit(const geoBoundarySplit& change)
{
    // During a replay the split comes from the step being replayed, and the step on top of the
    // stack is already a different one. The name test ties the split to the edge that caused it.
    if (!historyRestoreInProgress && !geometryUpdateInProgress && !undoStack.isEmpty() &&
        undoStack.last().name == change.entity) {
        undoStack.last().boundarySplit = change;
        // The step changed in place without a push, so the history has to be marked as changed
        // here.
        historyDirty = true;
    }
    rebuildNamedFaceItems();
}

// Drops picks that are held by name. It runs before a replay because the replay may discard or
// rename the entity a pick refers to.
void MainWindow::forgetToolSelections()
{
    transformEntityName.clear();
    firstBooleanPick.clear();
    clearPullSelection();
}

// Quietly: the tree's selection handlers must not react to a selection the program clears.
void MainWindow::clearGeometryTreeSelection()
{
    const QSignalBlocker quiet(ui->treeWidget_geo);
    ui->treeWidget_geo->clearSelection();
    // Clearing the selection leaves the tree's current item in place, so that is reset separately.
    ui->treeWidget_geo->setCurrentItem(nullptr);
}

void MainWindow::clearGeometryHistory()
{
    undoStack.clear();
    redoStack.clear();
    // Locked even though both stacks are empty; undo, redo and jumps return early until a push
    // unlocks the history.
    historyLocked = true;
    historyDirty = true;
    updateEditActionVisibility();
}

namespace {
// True if the step touches entities through its maps instead of through the single entity in
// step.name. Edited points are looked up on the side that is about to be loaded: the earlier
// positions for undo, the later ones for redo.
bool hasMultiEntityChange(const GeometryHistoryStep& step, bool forward)
{
    return !step.createdEdges.isEmpty() || !step.removedEdges.isEmpty() ||
           !(forward ? step.editedPointsAfter : step.editedPointsBefore).isEmpty() ||
           !step.createdPoints.isEmpty() || !step.createdSurfaces.isEmpty() ||
           !step.createdSolids.isEmpty();
}

// Steps for which the complete face name maps are written back after the geometry. A step that
// only creates an entity is not among them, so its replay leaves the stored maps to the store
// calls.
bool changesNames(const GeometryHistoryStep& step)
{
    return step.renamed || step.faceNamesEdit || step.transformed || step.deleted ||
           step.metadataOnly || step.booleanOperation || step.importedBodies ||
           step.sketchSurfaceBatch;
}

// Tells whether the view needs a new highlight and focus after the replay. Steps on plain shapes
// are not covered by this test.
bool changesView(const GeometryHistoryStep& step, bool forward)
{
    return step.nativePoint || step.nativeEdge || step.nativeSurface || step.nativeSolid ||
           step.importedBodies || step.sketchSurfaceBatch || hasMultiEntityChange(step, forward);
}
}  // namespace

void MainWindow::on_action_Undo_triggered()
{
    if (!store || historyLocked || ui->tabWidget->currentIndex() != 0 || undoStack.isEmpty())
        return;
    // The step is copied out and the stacks are updated before the replay, so the replay works on
    // its own copy and does not depend on what happens to either stack.
    const GeometryHistoryStep step = undoStack.takeLast();
    historyDirty = true;
    redoStack.append(step);
    forgetToolSelections();
    // Must be set before the first store call, since recordCreationStep tests it;
    // refreshAfterReplay clears it.
    geometryUpdateInProgress = true;
    undoStep(step);
    refreshAfterReplay(step, false);
}

void MainWindow::on_action_Redo_triggered()
{
    if (!store || historyLocked || ui->tabWidget->currentIndex() != 0 || redoStack.isEmpty())
        return;
    const GeometryHistoryStep step = redoStack.takeLast();
    undoStack.append(step);
    historyDirty = true;
    forgetToolSelections();
    geometryUpdateInProgress = true;
    redoStep(step);
    refreshAfterReplay(step, true);
}

// Takes the model back to the state before the step. The branches are tested from special to
// general, as a step can carry several flags: a deleted native edge has both nativeEdge and
// deleted set and must be caught by the native branch, because the later deleted branch reloads a
// plain shape.
void MainWindow::undoStep(const GeometryHistoryStep& step)
{
    const auto revertSplit = [&] {
        if (!step.boundarySplit.before.isEmpty() || !step.boundarySplit.nativeBefore.isEmpty())
            store->restoreBoundarySplit(step.boundarySplit, false);
    };
    const auto show = [&](const QString& name, bool visible) {
        store->setGeometryVisible(name, visible);
    };
    const QString& name = step.name;

    if (step.renamed) {
        store->renameGeometryKey(step.renamedTo, step.renamedFrom);
    } else if (step.faceNamesEdit) {
        if (!step.renamedFrom.isEmpty())
            store->renameFaceLabel(step.renamedTo, step.renamedFrom);
    } else if (step.sketchSurfaceBatch) {
        // The new surfaces go first. A surface that kept its name is in both maps, so discarding
        // after loading would remove the one just restored.
        for (auto it = step.sketchSurfacesAfter.cbegin(); it != step.sketchSurfacesAfter.cend();
             ++it)
            store->discardGeometry(it.key());
        for (auto it = step.sketchSurfacesBefore.cbegin();
             it != step.sketchSurfacesBefore.cend(); ++it) {
            // A surface without a recorded visibility comes back visible.
            show(it.key(), step.inputVisibility.value(it.key(), true));
            store->loadSurface(it.key(), it.value());
        }
        store->setSketchSurfaceEdges(step.sketchSourcesBefore);
    } else if (hasMultiEntityChange(step, false)) {
        // Splits are taken back in the reverse of the order in which redo applies them, since a
        // later split may have worked on faces that an earlier one made.
        for (auto it = step.edgeGroupSplits.crbegin(); it != step.edgeGroupSplits.crend(); ++it)
            store->restoreBoundarySplit(*it, false);
        for (auto it = step.createdEdges.cbegin(); it != step.createdEdges.cend(); ++it)
            store->discardGeometry(it.key());
        for (auto it = step.createdPoints.cbegin(); it != step.createdPoints.cend(); ++it)
            store->discardGeometry(it.key());
        for (auto it = step.createdSurfaces.cbegin(); it != step.createdSurfaces.cend(); ++it)
            store->discardGeometry(it.key());
        for (auto it = step.createdSolids.cbegin(); it != step.createdSolids.cend(); ++it)
            store->discardGeometry(it.key());
        // An enclosure hides its input bodies instead of removing them, so undo only has to give
        // them their recorded visibility.
        if (step.enclosureOperation)
            for (auto it = step.inputVisibility.cbegin(); it != step.inputVisibility.cend(); ++it)
                show(it.key(), it.value());
        // Loaded after the created edges are discarded, so that a name found in both maps ends up
        // with the old edge.
        for (auto it = step.removedEdges.cbegin(); it != step.removedEdges.cend(); ++it) {
            store->loadEdge(it.key(), it.value());
            show(it.key(), step.inputVisibility.value(it.key(), true));
        }
        for (auto it = step.editedPointsBefore.cbegin(); it != step.editedPointsBefore.cend();
             ++it)
            store->loadPoint(it.key(), it.value());
    } else if (step.convertedFromCad) {
        // The conversion replaced a CAD body by a native entity of the same name. The native one
        // has to be discarded before the old shape can take the name again.
        revertSplit();
        store->discardGeometry(name);
        geo->restoreEdgeParameters(step.beforeEdgeParameters);
        geo->syncStoredShape(name, step.beforeShape);
        store->addGeometry(name, step.beforeShape);
        show(name, step.wasVisible);
    } else if (step.nativePoint) {
        // Three cases share this pattern with edges, surfaces and solids: a deleted entity comes
        // back as it was when deleted, an edited one returns to its earlier definition, and one
        // that the step created is discarded.
        if (step.deleted || step.pointHadBefore) {
            show(name, step.wasVisible);
            store->loadPoint(name, step.deleted ? step.point : step.beforePoint);
        } else {
            store->discardGeometry(name);
        }
    } else if (step.nativeEdge) {
        if (step.deleted || step.edgeHadBefore) {
            show(name, step.wasVisible);
            store->loadEdge(name, step.deleted ? step.edge : step.beforeEdge);
            revertSplit();
        } else {
            // The faces are joined again while the edge that split them still exists, and only
            // then is the edge discarded.
            revertSplit();
            store->discardGeometry(name);
        }
    } else if (step.nativeSurface) {
        if (step.deleted || step.surfaceHadBefore) {
            show(name, step.wasVisible);
            store->loadSurface(name, step.deleted ? step.surface : step.beforeSurface);
            if (!step.autoSurfaceEdges.isEmpty()) {
                // The setter takes the whole map, so the current one is copied and one entry put
                // back; passing just this entry would lose the source edges of the other surfaces.
                QMap<QString, QStringList> edges = store->sketchSurfaceEdges();
                edges.insert(name, step.autoSurfaceEdges);
                store->setSketchSurfaceEdges(edges);
            }
        } else {
            store->discardGeometry(name);
        }
    } else if (step.nativeSolid) {
        if (step.deleted || step.solidHadBefore) {
            show(name, step.wasVisible);
            store->loadSolid(name, step.deleted ? step.solid : step.beforeSolid);
        } else {
            store->discardGeometry(name);
        }
    } else if (step.booleanOperation || step.importedBodies) {
        // Results are discarded before the inputs return, so that a result that reused an input's
        // name does not take the restored input with it.
        for (auto it = step.resultBodies.cbegin(); it != step.resultBodies.cend(); ++it)
            store->discardGeometry(it.key());
        for (auto it = step.nativeResults.cbegin(); it != step.nativeResults.cend(); ++it)
            store->discardGeometry(it.key());
        for (auto it = step.removedInputs.cbegin(); it != step.removedInputs.cend(); ++it) {
            const QString& input = it.key();
            // An input returns in the form it had: native solid, native surface with its source
            // edges, or plain shape. The last form also has to be synced with the creation
            // controller.
            if (const auto solid = step.nativeInputs.constFind(input);
                solid != step.nativeInputs.cend()) {
                store->loadSolid(input, *solid);
            } else if (const auto surface = step.nativeSurfaceInputs.constFind(input);
                       surface != step.nativeSurfaceInputs.cend()) {
                store->loadSurface(input, *surface);
                if (const auto sources = step.sketchSourcesBefore.constFind(input);
                    sources != step.sketchSourcesBefore.cend()) {
                    QMap<QString, QStringList> edges = store->sketchSurfaceEdges();
                    edges.insert(input, *sources);
                    store->setSketchSurfaceEdges(edges);
                }
            } else {
                geo->syncStoredShape(input, it.value());
                store->loadShape(input, it.value());
            }
            show(input, step.inputVisibility.value(input, true));
            displayGeometryShape(input, it.value());
            getGeo(input, it.value());
        }
    } else if (step.deleted) {
        // Reached by plain shapes only, as native deletions are handled above. Controller, store,
        // display and tree each get the shape back before the visibility and the split that depend
        // on it being there.
        geo->restoreEdgeParameters(step.edgeParameters);
        geo->syncStoredShape(name, step.shape);
        store->loadShape(name, step.shape);
        show(name, step.wasVisible);
        displayGeometryShape(name, step.shape);
        getGeo(name, step.shape);
        revertSplit();
    } else if (step.metadataOnly) {
        // Only names changed; they are put back below.
    } else if (!step.beforeShape.IsNull()) {
        // The step changed an existing shape, so the earlier one is added under the same name;
        // there is nothing to discard.
        geo->restoreEdgeParameters(step.beforeEdgeParameters);
        geo->syncStoredShape(name, step.beforeShape);
        store->addGeometry(name, step.beforeShape);
    } else {
        revertSplit();
        store->discardGeometry(name);
    }

    // Names come last because discarding and loading geometry above may change them. The recorded
    // maps then replace whatever the replay left.
    if (changesNames(step)) {
        if (step.faceNamesEdit) {
            store->restoreFaceNames(step.namesBefore, step.internalNamesBefore);
        } else {
            store->setFaceNameMap(step.namesBefore);
            store->setInternalFaceNameMap(step.internalNamesBefore);
        }
        geoView->highlightGeometry(QString());
        geoView->focusOnAllGeometry(false);
    }
}

// Brings the model forward again to the state after the step, using the same order of branches as
// undoStep but the recorded results instead of the earlier data.
void MainWindow::redoStep(const GeometryHistoryStep& step)
{
    const auto show = [&](const QString& name, bool visible) {
        store->setGeometryVisible(name, visible);
    };
    const QString& name = step.name;
    // Not part of the chain below: the CAD body makes room first, and the branch for the native
    // kind then loads its replacement under the same name.
    if (step.convertedFromCad)
        store->discardGeometry(name);

    if (step.renamed) {
        store->renameGeometryKey(step.renamedFrom, step.renamedTo);
    } else if (step.faceNamesEdit) {
        if (!step.renamedFrom.isEmpty())
            store->renameFaceLabel(step.renamedFrom, step.renamedTo);
    } else if (step.sketchSurfaceBatch) {
        for (auto it = step.sketchSurfacesBefore.cbegin();
             it != step.sketchSurfacesBefore.cend(); ++it)
            store->discardGeometry(it.key());
        for (auto it = step.sketchSurfacesAfter.cbegin(); it != step.sketchSurfacesAfter.cend();
             ++it) {
            show(it.key(), step.resultVisibility.value(it.key(), true));
            store->loadSurface(it.key(), it.value());
        }
        store->setSketchSurfaceEdges(step.sketchSourcesAfter);
    } else if (hasMultiEntityChange(step, true)) {
        // Mirror of the undo order: old edges leave before new ones load, so a name in both maps
        // ends up with the new edge.
        for (auto it = step.removedEdges.cbegin(); it != step.removedEdges.cend(); ++it)
            store->discardGeometry(it.key());
        for (auto it = step.createdEdges.cbegin(); it != step.createdEdges.cend(); ++it)
            store->loadEdge(it.key(), it.value());
        for (auto it = step.editedPointsAfter.cbegin(); it != step.editedPointsAfter.cend(); ++it)
            store->loadPoint(it.key(), it.value());
        for (auto it = step.createdPoints.cbegin(); it != step.createdPoints.cend(); ++it)
            store->loadPoint(it.key(), it.value());
        for (auto it = step.createdSurfaces.cbegin(); it != step.createdSurfaces.cend(); ++it)
            store->loadSurface(it.key(), it.value());
        for (auto it = step.createdSolids.cbegin(); it != step.createdSolids.cend(); ++it)
            store->loadSolid(it.key(), it.value());
        if (step.enclosureOperation)
            for (auto it = step.inputVisibility.cbegin(); it != step.inputVisibility.cend(); ++it)
                show(it.key(), false);
        // Applied once the edges are loaded, and in recorded order, the opposite of undo.
        for (const geoBoundarySplit& split : step.edgeGroupSplits)
            store->restoreBoundarySplit(split, true);
    } else if (step.nativePoint || step.nativeEdge || step.nativeSurface || step.nativeSolid) {
        if (step.deleted) {
            store->discardGeometry(name);
        } else {
            show(name, step.wasVisible);
            if (step.nativePoint) {
                store->loadPoint(name, step.point);
            } else if (step.nativeEdge) {
                store->loadEdge(name, step.edge);
            } else if (step.nativeSurface) {
                store->loadSurface(name, step.surface);
                // A transformed surface no longer lies on the edges it was made from, so its link
                // to them is removed; undo inserts it again.
                if (step.transformed && !step.autoSurfaceEdges.isEmpty()) {
                    QMap<QString, QStringList> edges = store->sketchSurfaceEdges();
                    edges.remove(name);
                    store->setSketchSurfaceEdges(edges);
                }
            } else {
                store->loadSolid(name, step.solid);
            }
        }
    } else if (step.booleanOperation || step.importedBodies) {
        for (auto it = step.removedInputs.cbegin(); it != step.removedInputs.cend(); ++it)
            store->discardGeometry(it.key());
        for (auto it = step.nativeResults.cbegin(); it != step.nativeResults.cend(); ++it)
            store->loadSolid(it.key(), it.value());
        // Plain results need the controller, the display and the tree updated by hand, while
        // native results above go through loadSolid alone.
        for (auto it = step.resultBodies.cbegin(); it != step.resultBodies.cend(); ++it) {
            geo->syncStoredShape(it.key(), it.value());
            store->loadShape(it.key(), it.value());
            displayGeometryShape(it.key(), it.value());
            getGeo(it.key(), it.value());
        }
    } else if (step.deleted) {
        store->discardGeometry(name);
    } else if (step.metadataOnly) {
        store->removePatchName(name);
    } else {
        geo->syncStoredShape(name, step.shape);
        geo->restoreEdgeParameters(step.edgeParameters);
        // With an earlier shape the entity already exists and is replaced in place. Without one it
        // is a new body and needs its display and tree entry as well.
        if (!step.beforeShape.IsNull()) {
            store->addGeometry(name, step.shape);
        } else {
            store->loadShape(name, step.shape);
            displayGeometryShape(name, step.shape);
            getGeo(name, step.shape);
        }
    }

    if (changesNames(step)) {
        if (step.faceNamesEdit) {
            store->restoreFaceNames(step.namesAfter, step.internalNamesAfter);
        } else {
            store->setFaceNameMap(step.namesAfter);
            store->setInternalFaceNameMap(step.internalNamesAfter);
        }
        geoView->highlightGeometry(QString());
        geoView->focusOnAllGeometry(false);
    }
    // The split runs last because it needs the edge that causes it to be loaded, and it applies to
    // whichever branch ran above.
    if (!step.boundarySplit.after.isEmpty() || !step.boundarySplit.nativeAfter.isEmpty())
        store->restoreBoundarySplit(step.boundarySplit, true);
}

void MainWindow::refreshAfterReplay(const GeometryHistoryStep& step, bool forward)
{
    if (changesView(step, forward)) {
        geoView->highlightGeometry(QString());
        geoView->focusOnAllGeometry(false);
        updateStatusBar();
    }
    rebuildNamedFaceItems();
    // Cleared only after the face items are rebuilt, so that the rebuild still counts as part of
    // the replay.
    geometryUpdateInProgress = false;
    historyDirty = true;
    updateEditActionVisibility();
}

// The argument is the number of steps that should be applied, not an index. With 5 undo and 2 redo
// steps, 3 runs two undos, 7 runs two redos, and 0 returns to the start.
void MainWindow::restoreGeometryHistoryStep(int step)
{
    // Repeats the conditions of the undo and redo handlers. If a handler returned early inside the
    // loops below, the stack size would not change and the loop would not end.
    if (!store || historyLocked || historyRestoreInProgress ||
        ui->tabWidget->currentIndex() != 0 || step < 0 ||
        step > undoStack.size() + redoStack.size())
        return;
    const bool wasRestoring = historyRestoreInProgress;
    historyRestoreInProgress = true;
    while (undoStack.size() > step)
        on_action_Undo_triggered();
    while (undoStack.size() < step && !redoStack.isEmpty())
        on_action_Redo_triggered();
    historyRestoreInProgress = wasRestoring;
    if (historyDialog && !wasRestoring)
        refreshGeometryHistoryDialog();
}

// Calls made during a jump are dropped, so the list is filled once, when the jump is over. The
// size of the undo stack marks the current state among the rows of both stacks.
void MainWindow::refreshGeometryHistoryDialog()
{
    if (!historyDialog || historyRestoreInProgress)
        return;
    historyDialog->setHistory(historyDialogRows(undoStack, redoStack), int(undoStack.size()),
                              ui->tabWidget->currentIndex() == 0 && !historyLocked,
                              !undoStack.isEmpty(), !redoStack.isEmpty());
}

void MainWindow::on_action_GeometryHistory_triggered()
{
    if (historyDialog) {
        refreshGeometryHistoryDialog();
        historyDialog->show();
    } else {
        // Created on first use and kept, so the signals are connected once; connecting at each
        // opening would run several undos for one click.
        historyDialog = new GeometryHistoryDialog(this);
        connect(historyDialog, &GeometryHistoryDialog::undoRequested, this,
                &MainWindow::on_action_Undo_triggered);
        connect(historyDialog, &GeometryHistoryDialog::redoRequested, this,
                &MainWindow::on_action_Redo_triggered);
        connect(historyDialog, &GeometryHistoryDialog::restoreRequested, this,
                &MainWindow::restoreGeometryHistoryStep);
        refreshGeometryHistoryDialog();
        historyDialog->show();
        // Once, beside the top-right corner of the view; later openings leave it where the
        // user put it.
        const QRect host = ui->viewportHost->rect();
        const QPoint corner = ui->viewportHost->mapToGlobal(host.topRight());
        const QRect frame = historyDialog->frameGeometry();
        // For a corner at (1500, 100) and a frame 400 wide, the dialog goes to x = 1500 - 400 - 11
        // = 1089 and y = 112.
        int x = corner.x() - frame.width() - 11;
        int y = corner.y() + 12;
        QScreen* screen = QGuiApplication::screenAt(corner);
        // No screen is found if the corner lies outside the desktop, for example when the window
        // is partly dragged off it. The window's own screen is used then.
        if (!screen)
            screen = this->screen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a
            // 400 wide frame can start at 1520 at most. The inner max keeps the upper limit from
            // falling below the lower one when the dialog is larger than the screen, which
            // std::clamp does not allow.
            x = std::clamp(x, area.left(), std::max(area.left(), area.right() - frame.width() + 1));
            y = std::clamp(y, area.top(),
                           std::max(area.top(), area.bottom() - frame.height() + 1));
        }
        historyDialog->move(x, y);
    }
    historyDialog->raise();
    historyDialog->activateWindow();
}
