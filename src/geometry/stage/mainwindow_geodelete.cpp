// Deleting an entity or a boundary name, as one undoable step: from the Erase tool, the tree's
// context menu, the Delete key on the tree and the view's delete request.
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometryhistory.h"
#include "geometry/stage/geometrytree.h"
#include "geometry/window/geowindow.h"
#include "project/projectmanager.h"
#include "ui_MainWindow.h"

using namespace vrix::geostage;

// Works in the order snapshot, remove, compare: the step first copies everything needed to bring
// the entity back, then the store changes, then the resulting names and changed bodies are added.
// Returns false before anything has changed if the name is empty, there is no store, or the name
// belongs to neither geometry nor a boundary.
bool MainWindow::deleteGeometryEntity(const QString& entity)
{
    if (entity.isEmpty() || !store)
        return false;
    GeometryHistoryStep step;
    step.name = entity;
    step.shape = store->shapeMap().value(entity);
    step.namesBefore = store->faceNameMap();
    step.internalNamesBefore = store->internalFaceNameMap();
    bool native = false;
    // The four native kinds are looked up independently of the shape, so the step keeps the native
    // definition beside any CAD shape. One hit in any map sets native, which rules out the
    // name-only case below.
    if (const auto p = store->pointMap().constFind(entity); p != store->pointMap().cend()) {
        step.nativePoint = native = true;
        step.point = *p;
    }
    if (const auto e = store->edgeMap().constFind(entity); e != store->edgeMap().cend()) {
        step.nativeEdge = native = true;
        step.edge = *e;
    }
    if (const auto s = store->surfaceMap().constFind(entity); s != store->surfaceMap().cend()) {
        step.nativeSurface = native = true;
        step.surface = *s;
        step.autoSurfaceEdges = store->sketchSurfaceEdges().value(entity);
    }
    if (const auto s = store->solidMap().constFind(entity); s != store->solidMap().cend()) {
        step.nativeSolid = native = true;
        step.solid = *s;
    }
    const bool boundaryNameOnly = step.shape.IsNull() && !native;
    bool internalNameOnly = false;
    if (boundaryNameOnly) {
        // The maps run from face key to boundary name, so the entity is searched for among the
        // values. Several faces may share one name.
        const auto carries = [&](const QMap<QString, QString>& names) {
            return std::find(names.cbegin(), names.cend(), entity) != names.cend();
        };
        // A name found in both maps counts as an ordinary boundary name. The distinction only
        // picks the undo label; the removal is the same call.
        internalNameOnly = !carries(store->faceNameMap()) && carries(store->internalFaceNameMap());
        if (!carries(store->faceNameMap()) && !internalNameOnly)
            return false;
    }
    step.metadataOnly = boundaryNameOnly;
    step.deleted = !boundaryNameOnly;
    step.edgeParameters = geo->curveByName(entity);
    step.wasVisible = store->isGeometryVisible(entity);
    // Copies, not references: the store changes its own maps below, and recordChangedBodies needs
    // the old contents to compare with.
    const QMap<QString, TopoDS_Shape> shapesBefore = store->shapeMap();
    const QMap<QString, vrix::geometry::Solid> solidsBefore = store->solidMap();

    // Unfinished creation, pull, transform and Boolean picks may still refer to the entity, so
    // they are dropped before it goes.
    geo->cancelAllCreation();
    clearPullSelection();
    transformEntityName.clear();
    firstBooleanPick.clear();

    if (boundaryNameOnly)
        store->removePatchName(entity);
    else
        store->removeGeometry(entity);
    // Pruning has to precede the namesAfter snapshots, otherwise redo would bring back names of
    // faces that no longer exist.
    store->pruneFaceNameMapToExistingFaces();

    recordChangedBodies(shapesBefore, solidsBefore, store->shapeMap(), store->solidMap(),
                        step.boundarySplit);
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    // The split record carries its own copy of the names, filled here because step is moved away
    // by the push.
    step.boundarySplit.namesBefore = step.namesBefore;
    step.boundarySplit.namesAfter = step.namesAfter;
    step.boundarySplit.internalBefore = step.internalNamesBefore;
    step.boundarySplit.internalAfter = step.internalNamesAfter;
    pushGeometryHistoryStep(std::move(step), internalNameOnly   ? tr("Remove internal surface name")
                                             : boundaryNameOnly ? tr("Remove boundary name")
                                                                : tr("Delete geometry"));

    geoView->highlightGeometry(QString());
    geoView->focusOnAllGeometry(false);
    rebuildNamedFaceItems();
    updateStatusBar();
    updateEditActionVisibility();
    saveGeometryStageQuietly();
    ui->statusBar->showMessage(tr("Geometry deleted. Use Undo to restore it."));
    return true;
}

// In sketch mode only an entity on the active plane may go; elsewhere the name passes straight to
// deleteGeometryEntity. False means nothing was deleted.
bool MainWindow::deleteOperationTarget(const QString& name)
{
    if (!sketchModeOn() || geoView->isSketchEntityOnPlane(name))
        return deleteGeometryEntity(name);
    ui->statusBar->showMessage(
        tr("Select a visible sketch point or edge on the active plane to delete."));
    return false;
}

// The Delete key on the tree and the view's delete request: the selected current entity, never
// a body edge.
void MainWindow::deleteCurrentTreeEntry()
{
    // In Qt the current item can be unselected, for instance after a Ctrl-click on it, so both
    // states are checked.
    QTreeWidgetItem* item = ui->treeWidget_geo->currentItem();
    if (!item || !item->isSelected() ||
        item->data(0, RoleKind).toString() == QLatin1String("bodyEdge"))
        return;
    deleteOperationTarget(item->data(0, RoleName).toString());
}

// The Geometry stage into the open project, after a change that the user made through the tree;
// a failure here is not reported (the change stands and the next save tries again).
void MainWindow::saveGeometryStageQuietly()
{
    if (projectDir.isEmpty() || !store)
        return;
    projectMgr->saveGeometryStage(projectDir, store->shapeMap(), store->faceNameMap(),
                                  store->internalFaceNameMap(), store->solidFaceKeys(), false,
                                  {0, 0, 0}, simulationType);
}
