// Fill: the fluid body inside chosen walls. The open edges of the walls are offered in the view,
// the picked edges around each opening are previewed as planar caps, and Create closes the
// volume into new bodies; the walls stay hidden and their boundary names pass to the faces that
// lie on them. Also the rules that keep the offered edges in step with the model.
#include "app/mainwindow.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/fill.h"
#include "geometry/stage/busycursor.h"
#include "geometry/stage/facerenames.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/geometrytree.h"
#include "geometry/window/geowindow.h"
#include "platform/prompt.h"
#include "ui_MainWindow.h"

#include <QDialog>
#include <QSignalBlocker>

#include <algorithm>

using namespace vrix::geostage;
namespace g = vrix::geometry;

namespace {

// A visible body or surface that can bound the fluid; construction planes never do.
bool isFillWallCandidate(const geoStore& store, const QString& name)
{
    if (!store.isGeometryVisible(name))
        return false;
    const auto surface = store.surfaceMap().constFind(name);
    // A name found among the surfaces is decided here by its construction flag alone and never
    // reaches the shape test below, which would accept any face.
    if (surface != store.surfaceMap().cend())
        return !surface->construction;
    if (store.solidMap().contains(name))
        return true;
    // value() gives a null shape for an unknown name, and a null shape has no type to ask for, so
    // IsNull must be tested first.
    const TopoDS_Shape shape = store.shapeMap().value(name);
    return !shape.IsNull() &&
           (shape.ShapeType() == TopAbs_SOLID || shape.ShapeType() == TopAbs_FACE);
}

// A QSet has no fixed order. Sorting makes the preview and the final fill receive the same picks
// in the same sequence, however they were clicked.
std::vector<std::int32_t> sortedPicks(const QSet<int>& picks)
{
    std::vector<std::int32_t> sorted(picks.cbegin(), picks.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace

void MainWindow::reportFillPreparationFailure(const QString& message)
{
    ui->statusBar->showMessage(message);
    vrix::Prompt::warning(this, tr("Fill"),
                          tr("The opening edges could not be prepared.\n\n%1").arg(message));
}

// Sets up what the other Fill methods live on: edgePickWalls with the joined walls and their
// openings, and edgePickBodies with the wall names. updateFillPreview and applyFill do nothing
// while edgePickBodies is empty, so it is filled only after the preparation has succeeded.
void MainWindow::on_pushButton_fill_clicked()
{
    if (sketchModeOn())
        return;
    // A visible enclosure dialog is closed as if cancelled before Fill takes over.
    for (QDialog* dialog : findChildren<QDialog*>(QStringLiteral("enclosure")))
        if (dialog->isVisible())
            dialog->reject();
    // Read before the tool is armed, so that nothing button_geoUI does to the tree can lose the
    // user's choice.
    QStringList selected;
    for (const QTreeWidgetItem* item : ui->treeWidget_geo->selectedItems())
        selected << item->data(0, RoleName).toString();
    button_geoUI(ToolFill);
    setCreateCaption(tr("Fill"), false);

    QStringList walls;
    for (const QString& name : std::as_const(selected))
        if (isFillWallCandidate(*store, name))
            walls << name;
    // With no usable wall in the selection, all visible candidates are taken. A selection that
    // holds only construction planes therefore counts as none.
    if (walls.isEmpty())
        for (const QString& name : store->allNames())
            if (isFillWallCandidate(*store, name))
                walls << name;
    // Several tree items can carry the same name, and a wall must enter only once. Sorting makes
    // the wall order independent of the order of selection.
    walls.removeDuplicates();
    walls.sort(Qt::CaseSensitive);

    std::vector<g::Solid> solids;
    std::vector<g::Surface> surfaces;
    QStringList solidNames;
    QStringList surfaceNames;
    for (const QString& name : std::as_const(walls)) {
        g::Solid solid;
        g::Surface surface;
        // Each name list grows together with its geometry list, so equal positions always mean the
        // same wall.
        if (store->nativeSolid(name, solid, 0)) {
            solids.push_back(std::move(solid));
            solidNames << name;
        } else if (store->nativeFace(name, 0, surface)) {
            surfaces.push_back(std::move(surface));
            surfaceNames << name;
        } else {
            reportFillPreparationFailure(
                tr("A selected wall could not be read by the native geometry engine."));
            return;
        }
    }
    std::string message;
    bool prepared = false;
    {
        // The block ends the busy cursor before a failure dialog can open.
        const BusyCursorScope busy(Qt::WaitCursor);
        prepared = g::prepareFillWalls(solids, surfaces, edgePickWalls, message);
    }
    if (!prepared) {
        // Drops whatever a failed preparation may have left in the output.
        edgePickWalls = g::FillWalls();
        reportFillPreparationFailure(QString::fromStdString(message));
        return;
    }
    // Solids first, then surfaces, as they were passed to prepareFillWalls. With surface A and
    // solids B and C the order is B, C, A. applyFill builds its face keys in this order, so the
    // sorted wall list cannot be used instead.
    edgePickBodies = solidNames + surfaceNames;
    std::vector<std::vector<g::Point3>> polylines;
    for (const g::VertexChain& chain : edgePickWalls.openings) {
        std::vector<g::Point3> polyline;
        // Vertex numbers outside the mesh are skipped, but each opening still adds one polyline,
        // so the polylines keep the positions of the openings.
        for (std::uint64_t vertex : chain)
            if (vertex < edgePickWalls.mesh.vertices.size())
                polyline.push_back(edgePickWalls.mesh.vertices[vertex]);
        polylines.push_back(std::move(polyline));
    }
    geoView->clearSelection();
    viewSetLoopPreview(polylines, false);
    updateFillPreview();
}

// Works out the caps afresh from the prepared walls and the current picks. The Create button
// follows the result, so it is enabled only while the picked edges form loops that can be capped.
void MainWindow::updateFillPreview()
{
    if (activeGeometryTool != ToolFill || edgePickBodies.isEmpty())
        return;
    std::vector<g::Surface> caps;
    std::string message;
    const bool ok = g::fillOpeningLoops(edgePickWalls, sortedPicks(selectedPickEdges), caps,
                                        message);
    if (!ok)
        caps.clear();
    viewSetPickEdges(caps);
    ui->pushButton_geoCoordAdd->setEnabled(ok);
    if (ok)
        ui->statusBar->showMessage(
            tr("%1 cap(s) previewed. Select the remaining openings, then press Enter or Fill to "
               "create the fluid volume; RMB/Esc clears the selection.")
                .arg(caps.size()));
    else if (!selectedPickEdges.isEmpty())
        ui->statusBar->showMessage(QString::fromStdString(message));
    else
        ui->statusBar->showMessage(
            tr("Fill: select the inner edges around each inlet or outlet; click an edge again to "
               "deselect it. Enter creates; RMB/Esc clears the selection."));
}

// The fluid volume is computed in full before the model changes, so a failure leaves walls, picks
// and preview ready for another try. On success the new bodies, hidden walls and passed-on names
// form one history step.
void MainWindow::applyFill()
{
    if (activeGeometryTool != ToolFill || edgePickBodies.isEmpty())
        return;
    g::BooleanResult result;
    {
        const BusyCursorScope busy(Qt::WaitCursor);
        result = g::capFluidVolume(edgePickWalls, sortedPicks(selectedPickEdges));
    }
    if (result.status != 0) {
        const QString message = QString::fromStdString(result.message);
        ui->statusBar->showMessage(message);
        vrix::Prompt::Message box;
        box.icon = vrix::Prompt::Icon::Warning;
        box.title = tr("Fill");
        box.text = tr("The fluid domain could not be closed.");
        box.informativeText = message;
        box.buttons = vrix::Prompt::Ok;
        vrix::Prompt::current().message(this, box);
        return;
    }
    // Collected while edgePickBodies still holds the walls, in its order, because the sources of
    // the new faces are resolved through this list.
    QList<QStringList> wallKeys;
    for (const QString& wall : std::as_const(edgePickBodies))
        wallKeys << store->faceKeys(wall);

    GeometryHistoryStep step;
    step.transformed = true;
    step.enclosureOperation = true;
    step.namesBefore = store->faceNameMap();
    step.internalNamesBefore = store->internalFaceNameMap();
    geo->syncNameCounters(store->allNames());
    FaceRenames renames;
    for (std::size_t i = 0; i < result.solids.size(); ++i) {
        QString name;
        // The new bodies reach the store only later, so a name must be free both there and among
        // those already created in this step.
        do
            name = geo->makeName(QStringLiteral("Body"));
        while (store->hasName(name) || step.createdSolids.contains(name));
        step.createdSolids.insert(name, result.solids[i]);
        // A body without a source list is still created; it just takes over no names.
        if (i < result.faceSources.size())
            appendFaceRenames(renames, result.faceSources[i],
                              g::nativeSolidFaceKeys(name, result.solids[i]),
                              [&](const g::FaceSource& source) {
                                  return wallFaceKey(wallKeys, source);
                              });
    }
    // Worked out from the maps as they were before the fill, and written to the store only once
    // the new bodies exist.
    const QMap<QString, QString> names = g::remapFaceNames(step.namesBefore, renames, true);
    const QMap<QString, QString> internalNames =
        g::remapFaceNames(step.internalNamesBefore, renames, true);
    // Noted before the walls are hidden, since the step needs their earlier state to bring them
    // back.
    for (const QString& wall : std::as_const(edgePickBodies))
        step.inputVisibility.insert(wall, store->isGeometryVisible(wall));

    // The pick state is emptied before the store is touched. Loading and hiding below can raise
    // the signals that lead to invalidateEdgePick, and with edgePickBodies still filled that would
    // report changed walls in the middle of the fill's own work.
    edgePickWalls = g::FillWalls();
    edgePickBodies.clear();
    selectedPickEdges.clear();
    viewClearLoopPreview();

    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    for (auto it = step.createdSolids.cbegin(); it != step.createdSolids.cend(); ++it)
        store->loadSolid(it.key(), it.value());
    for (auto it = step.inputVisibility.cbegin(); it != step.inputVisibility.cend(); ++it)
        store->setGeometryVisible(it.key(), false);
    // Follows the loading, because the new names refer to faces of the bodies just added.
    store->replaceFaceNames(names, internalNames);
    geometryUpdateInProgress = wasUpdating;

    // Read back from the store, so the step records what it really holds after the change.
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    const int created = int(step.createdSolids.size());
    pushGeometryHistoryStep(std::move(step), tr("Fill"));
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    updateStatusBar();
    // The prepared walls are gone, so Create stays off until Fill is clicked again.
    ui->pushButton_geoCoordAdd->setEnabled(false);
    geoView->focusOnAllGeometry(false);
    ui->statusBar->showMessage(tr("Fill created %1 fluid body/bodies with cap faces. Original "
                                  "walls are retained and hidden; Undo restores them.")
                                   .arg(created));
}

// Throws away the prepared edges, which no longer match the model, and tells the user of the armed
// tool how to get them back. The first call empties edgePickBodies, so further signals from the
// same change return at once and do not repeat the message.
void MainWindow::invalidateEdgePick()
{
    if (edgePickBodies.isEmpty())
        return;
    edgePickWalls = g::FillWalls();
    edgePickBodies.clear();
    selectedPickEdges.clear();
    edgePickOwners.clear();
    viewClearLoopPreview();
    if (activeGeometryTool == ToolEdgeSurface && !sketchModeOn()) {
        geo->cancelAllCreation();
        ui->statusBar->showMessage(
            tr("The source body changed; select Edge Surface again to refresh its edges."));
    } else if (revolveMode()) {
        forgetRevolveAxisPick();
        ui->statusBar->showMessage(
            tr("The source body changed; toggle Revolve to refresh its edges."));
    } else if (activeGeometryTool == ToolFill) {
        ui->pushButton_geoCoordAdd->setEnabled(false);
        ui->statusBar->showMessage(
            tr("Wall geometry changed; click Fill to select the opening edges again."));
    }
}

// The Revolve tool forgets its profile and its axis pick.
void MainWindow::forgetRevolveAxisPick()
{
    clearPullSelection();
    geoView->clearSelection();
    selectedPickEdges.clear();
    viewSetPickEdges();
}

// Serves three tools. Fill loses only its picks: the walls are unchanged, so the prepared openings
// stay and the preview is drawn again from an empty selection.
void MainWindow::onFillCancelled()
{
    if (activeGeometryTool == ToolEdgeSurface && !sketchModeOn()) {
        geo->cancelAllCreation();
    } else if (revolveMode()) {
        forgetRevolveAxisPick();
    } else if (activeGeometryTool == ToolFill) {
        selectedPickEdges.clear();
        updateFillPreview();
    }
}

void MainWindow::onCreationSelectionCleared()
{
    if (activeGeometryTool != ToolEdgeSurface)
        return;
    selectedPickEdges.clear();
    viewSetPickEdges();
}

// Edge Surface outside sketch mode and Revolve care only about bodies whose edges they offer, so a
// change to another body leaves their picks alone. Fill is not handled here, as geometryMutated
// covers it.
void MainWindow::onEdgePickBodyChanged(const QString& name)
{
    if (((activeGeometryTool == ToolEdgeSurface && !sketchModeOn()) || revolveMode()) &&
        edgePickBodies.contains(name))
        invalidateEdgePick();
}

void MainWindow::onEdgePickVisibilityChanged(const QString& name, bool visible)
{
    if (QTreeWidgetItem* item = findGeometryTreeItem(name)) {
        // Disabling an item makes the tree report a change; the blocker keeps that from reaching
        // handlers as if the user had edited the item.
        const QSignalBlocker quiet(ui->treeWidget_geo);
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->data(0, RoleKind).toString() == QLatin1String("bodyEdge"))
                item->child(i)->setDisabled(!visible);
    }
    const bool edgeTools =
        (activeGeometryTool == ToolEdgeSurface || revolveMode()) && !sketchModeOn();
    if (!edgeTools) {
        // The openings were worked out from the walls then in use, so showing or hiding one of
        // them makes the edges out of date.
        if (activeGeometryTool == ToolFill && edgePickBodies.contains(name))
            invalidateEdgePick();
        return;
    }
    const TopoDS_Shape shape = store->shapeMap().value(name);
    // Only solids supply edges to these tools, so a surface shown or hidden leaves the current
    // picks in place.
    if (!store->solidMap().contains(name) &&
        (shape.IsNull() || shape.ShapeType() != TopAbs_SOLID))
        return;
    // Both showing and hiding a solid changes which edges can be offered, so creation is cancelled
    // and the edges are built again.
    geo->cancelAllCreation();
    if (revolveMode()) {
        clearPullSelection();
    }
    prepareSurfaceBodyEdges();
}

// Two routes lead to the invalidation. geometryMutated is used without a name and resets the picks
// after any change, but not for Edge Surface and Revolve, which rely on the signals below that
// name the body.
void MainWindow::setupFillConnections()
{
    ui->pushButton_fill->setCheckable(true);
    connectFillViewSignals();
    connect(geo, &Geo::creationSelectionCleared, this, &MainWindow::onCreationSelectionCleared);
    connect(store, &geoStore::geometryMutated, this, [this] {
        if (activeGeometryTool != ToolEdgeSurface && !revolveMode())
            invalidateEdgePick();
    });
    // The loop works because both signals have the same signature.
    for (auto signal : {&geoStore::solidUpdated, &geoStore::geometryRemoved})
        connect(store, signal, this, &MainWindow::onEdgePickBodyChanged);
    connect(store, &geoStore::storedShapeReplaced, this,
            [this](const QString& name) { onEdgePickBodyChanged(name); });
    // The old name is passed on because edgePickBodies still lists the body under it.
    connect(store, &geoStore::geometryRenamed, this,
            [this](const QString& oldName) { onEdgePickBodyChanged(oldName); });
    connect(store, &geoStore::geometryReset, this, &MainWindow::invalidateEdgePick);
    connect(store, &geoStore::geometryVisibilityChanged, this,
            &MainWindow::onEdgePickVisibilityChanged);
}
