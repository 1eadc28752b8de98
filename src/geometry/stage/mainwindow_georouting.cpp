// The geometry tree as an input device: a click picks an entity for the armed tool, a check box
// shows or hides it, and the context menu renames or deletes it.
#include "base/logger.h"
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/boundaryedges.h"
#include "geometry/stage/geometryselection.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/geometrytree.h"
#include "geometry/window/geowindow.h"
#include "platform/prompt.h"
#include "ui_MainWindow.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <TopAbs_ShapeEnum.hxx>

using namespace vrix::geostage;

namespace {
// Values compared with the RoleKind data of the tree items; they have to match the text the tree
// stores there.
const QString kBodyEdge = QStringLiteral("bodyEdge");
const QString kFace = QStringLiteral("face");
const QString kCategory = QStringLiteral("category");
}  // namespace

// The order of the tests sets the priority: body edges first, then sketch mode, then the armed
// tool, and plain highlighting last. A branch that returns keeps the click from reaching the ones
// below it.
void MainWindow::onGeoItemClicked(QTreeWidgetItem* item, int column)
{
    if (!item || column != 0 || !store)
        return;
    const QString name = item->data(0, RoleName).toString();
    if (name.isEmpty())
        return;
    const QString kind = item->data(0, RoleKind).toString();
    const int tool = activeGeometryTool;

    if (kind == kBodyEdge) {
        const QString body = item->data(0, RoleOwnerBody).toString();
        // A body edge is recognised by its owner and its points, which are compared with the edges
        // currently offered for picking.
        const Polyline points = bodyEdgeItemPoints(item);
        if (!store->isGeometryVisible(body)) {
            geoView->clearSelection();
            return;
        }
        const int offered = int(edgePickWalls.openings.size());
        // An edge on offer goes through the candidate pick, which also marks it as selected. Any
        // other edge of a visible body can still serve as the axis through its points.
        if (revolveMode()) {
            for (int i = 0; i < offered; ++i)
                if (edgePickOwners.value(i) == body &&
                    samePolyline(offeredEdgePoints(edgePickWalls, i), points)) {
                    pickSurfaceBodyEdgeCandidate(i);
                    return;
                }
            selectRevolvePath(points);
            return;
        }
        if ((tool == ToolEdgeSurface || tool == ToolFill) && !sketchModeOn()) {
            for (int i = 0; i < offered; ++i) {
                // An edge surface accepts only an edge offered by the clicked body; Fill matches
                // by shape, whichever body offered it.
                if (tool == ToolEdgeSurface && edgePickOwners.value(i) != body)
                    continue;
                if (samePolyline(offeredEdgePoints(edgePickWalls, i), points)) {
                    pickSurfaceBodyEdgeCandidate(i);
                    return;
                }
            }
            ui->statusBar->showMessage(
                tr("Select %1 as a wall body and click Fill again to use this edge.").arg(body));
            return;
        }
        // With no edge tool at work the click only highlights. The transform entity and the pull
        // face are cleared because a body edge can be neither.
        selectTransformEntity(QString());
        if (tool == ToolPull)
            clearPullSelection();
        geoView->highlightBodyEdge(body, points);
        return;
    }

    // In sketch mode a click on a construction plane moves the sketch onto it. A hidden plane does
    // nothing, and the click ends there in both cases.
    if (sketchModeOn()) {
        const auto surface = store->surfaceMap().constFind(name);
        if (surface != store->surfaceMap().cend() && surface->construction) {
            if (store->isGeometryVisible(name))
                geoView->setSketchPlaneFromFace(name, 0);
            return;
        }
    }
    if (sketchEditing()) {
        // If the view cannot select the entity for editing, it is only highlighted. The tools
        // below are not reached while a sketch is being edited.
        if (!geoView->selectSketchEntity(name)) {
            geoView->clearSelection();
            highlightEntityInView(*geoView, *store, name, kind == kFace);
        }
        return;
    }

    if (tool == ToolErase) {
        deleteOperationTarget(name);
        return;
    }
    if (tool == ToolMirror || tool == ToolPattern) {
        selectTransformEntity(name);
        return;
    }
    // A point chosen in the tree places the armed tool's corner just as a pick in the view does:
    // points inside or behind a body are hard to hit in the view.
    if (!sketchModeOn() && store->pointMap().contains(name)) {
        onViewPointPicked(name);
        return;
    }
    if (kind == kFace) {
        selectTransformEntity(QString());
        if (tool == ToolPull)
            clearPullSelection();
        // A boundary name can cover several faces, so the faces behind it are highlighted as a
        // group.
        if (store->isGeometryVisible(name))
            geoView->highlightGeometryFaces(store->namedFaces(name, false), name);
        else
            geoView->clearSelection();
        return;
    }
    if (tool == ToolUnite || tool == ToolSubtract) {
        selectBooleanBody(name);
        return;
    }
    if (tool == ToolPull) {
        const TopoDS_Shape shape = store->shapeMap().value(name);
        vrix::geometry::Edge edge;
        // A surface has a single face to pull, hence index 0. A visible edge goes to applyPull as
        // the path, which sweeps along it in Pull and takes it as the axis in Revolve. There is no
        // return here, so the general handling also highlights the entity.
        if (store->surfaceMap().contains(name) ||
            (!shape.IsNull() && shape.ShapeType() == TopAbs_FACE)) {
            selectPullFace(name, 0);
        } else if (store->isGeometryVisible(name) && store->nativeEdge(name, edge)) {
            applyPull(0, name);
        } else {
            clearPullSelection();
            ui->statusBar->showMessage(tr("Select an individual face in the viewport."));
        }
    }
    // The general handling.
    selectTransformEntity(name);
    // A name the store knows as an entity is highlighted whole; any other is taken as a face name
    // and its faces are looked up.
    if (!store->isGeometryVisible(name))
        geoView->clearSelection();
    else if (store->hasName(name))
        geoView->highlightGeometry(name);
    else
        geoView->highlightGeometryFaces(store->namedFaces(name, false), name);
}

// index counts the openings in edgePickWalls. The matching tree row is made current first, then
// the armed tool acts on the edge.
void MainWindow::pickSurfaceBodyEdgeCandidate(int index)
{
    const int tool = activeGeometryTool;
    const bool revolve = revolveMode();
    if (!(tool == ToolEdgeSurface || tool == ToolFill || revolve) || index < 0)
        return;
    if (std::size_t(index) >= edgePickWalls.openings.size())
        return;
    const Polyline polyline = offeredEdgePoints(edgePickWalls, index);

    if (QTreeWidgetItem* bodies = findGeometryCategoryItem(QStringLiteral("bodies"))) {
        // setCurrentItem would otherwise send signals as if the user had moved through the tree.
        const QSignalBlocker quiet(ui->treeWidget_geo);
        const bool ownerOnly = tool == ToolEdgeSurface || revolve;
        for (int b = 0; b < bodies->childCount(); ++b) {
            QTreeWidgetItem* body = bodies->child(b);
            if (ownerOnly && body->data(0, RoleName).toString() != edgePickOwners.value(index))
                continue;
            for (int e = 0; e < body->childCount(); ++e) {
                QTreeWidgetItem* edge = body->child(e);
                if (samePolyline(bodyEdgeItemPoints(edge), polyline)) {
                    ui->treeWidget_geo->setCurrentItem(edge);
                    ui->treeWidget_geo->scrollToItem(edge);
                    // This leaves only the inner loop. Fill goes on through the other bodies, so
                    // where several share the edge, the last match becomes the current row.
                    break;
                }
            }
        }
    }
    if (revolve) {
        // The index is inserted after the call because selectRevolvePath clears the picked edges
        // when it accepts an axis.
        if (selectRevolvePath(polyline)) {
            selectedPickEdges.insert(index);
            viewSetPickEdges();
        }
    } else if (tool == ToolEdgeSurface) {
        selectSurfaceBodyEdge(index);
    } else {
        // Fill collects several edges, so a second pick of the same edge takes it out again.
        if (selectedPickEdges.contains(index))
            selectedPickEdges.remove(index);
        else
            selectedPickEdges.insert(index);
        updateFillPreview();
    }
}

void MainWindow::onGeoItemChanged(QTreeWidgetItem* item, int column)
{
    if (!item || column != 0 || !store)
        return;
    // A hidden entity must not stay the target of a tool, so each remembered name that matches is
    // dropped.
    const auto forgetHidden = [this](const QString& name) {
        if (transformEntityName == name)
            transformEntityName.clear();
        if (pullFaceName == name)
            clearPullSelection();
        if (firstBooleanPick == name)
            firstBooleanPick.clear();
    };
    // The view follows the store's visibility (connectGeometryStage).
    const auto setVisible = [&](const QString& name, bool visible) {
        store->setGeometryVisible(name, visible);
    };
    if (item->data(0, RoleKind).toString() == kCategory) {
        const Qt::CheckState state = item->checkState(0);
        // A partial check only sums up mixed children and is no request to show or hide them.
        if (state == Qt::PartiallyChecked)
            return;
        // Without the blocker each setCheckState would send itemChanged and enter this handler
        // again for the child. That is why the loop updates the store itself.
        const QSignalBlocker quiet(ui->treeWidget_geo);
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            child->setCheckState(0, state);
            const QString name = child->data(0, RoleName).toString();
            if (name.isEmpty())
                continue;
            setVisible(name, state == Qt::Checked);
            if (state != Qt::Checked)
                forgetHidden(name);
        }
        // One pass after the loop serves all children.
        syncHiddenBoundaryFaces(*geoView, *store);
        return;
    }
    const QString name = item->data(0, RoleName).toString();
    if (name.isEmpty())
        return;
    const bool visible = item->checkState(0) == Qt::Checked;
    setVisible(name, visible);
    syncHiddenBoundaryFaces(*geoView, *store);
    if (!visible)
        forgetHidden(name);
    // Updating the category row changes an item too; unblocked, that could come back here as a
    // click on the whole category.
    const QSignalBlocker quiet(ui->treeWidget_geo);
    updateGeometryCategoryCount(item->parent());
}

void MainWindow::onGeoContextMenu(const QPoint& pos)
{
    QTreeWidget* tree = ui->treeWidget_geo;
    if (!store)
        return;
    QTreeWidgetItem* item = tree->itemAt(pos);
    if (!item)
        return;
    // A body edge has no name to change or delete here, so a right click acts like a left click.
    if (item->data(0, RoleKind).toString() == kBodyEdge) {
        onGeoItemClicked(item, 0);
        return;
    }
    const QString oldName = item->data(0, RoleName).toString();
    if (oldName.isEmpty())
        return;
    const bool isFace = item->data(0, RoleKind).toString() == kFace;
    highlightEntityInView(*geoView, *store, oldName, isFace);

    QMenu menu(tree);
    // A surface inside the fluid becomes a baffle of the mesh once it has an internal name.
    QAction* internal = !isFace && store->isInternalSurfaceBody(oldName)
                            ? menu.addAction(tr("Name internal surface..."))
                            : nullptr;
    QAction* rename = menu.addAction(tr("Rename"));
    menu.addSeparator();
    QAction* remove = menu.addAction(tr("Delete"));
    const QAction* chosen = menu.exec(tree->viewport()->mapToGlobal(pos));
    // exec returns null when the menu is dismissed, and internal is null when the entry was not
    // offered. Without the first test the two nulls would compare equal and start the naming.
    if (internal && chosen == internal) {
        // All faces of the surface are named together: three face keys give the set 0, 1, 2.
        QSet<int> faces;
        for (int i = 0; i < store->faceKeys(oldName).size(); ++i)
            faces.insert(i);
        store->nameFaces({{oldName, faces}});
    } else if (chosen == remove) {
        deleteGeometryEntity(oldName);
        updateStatusBar();
    } else if (chosen == rename) {
        renameGeometryEntity(oldName, isFace);
    }
}

// A face row renames the boundary label, any other row the key of the entity in the store.
// Cancelling or leaving the name unchanged ends without a message.
void MainWindow::renameGeometryEntity(const QString& oldName, bool isFace)
{
    vrix::Prompt::InputRequest request;
    request.title = tr("Rename entity");
    request.label = tr("New name:");
    request.text = oldName;
    bool ok = false;
    const QString newName = vrix::Prompt::current().text(this, request, &ok).trimmed();
    if (!ok || newName == oldName)
        return;
    // The name is checked before the store is asked, and a failure of the store itself fills the
    // same text, so both end in one warning.
    QString refusal = renameRefusal(newName, oldName, *store);
    if (refusal.isEmpty()) {
        const bool renamed = isFace ? store->renameFaceLabel(oldName, newName)
                                    : store->renameGeometryKey(oldName, newName);
        if (!renamed)
            refusal = tr("The entity could not be renamed.");
    }
    if (!refusal.isEmpty()) {
        vrix::Prompt::warning(this, tr("Rename entity"), refusal);
        return;
    }
    if (isFace) {
        // The rebuild replaces the face rows, so the renamed one is looked up by its new name to
        // make it current again.
        rebuildNamedFaceItems();
        if (QTreeWidgetItem* renamed = findGeometryTreeItem(newName))
            ui->treeWidget_geo->setCurrentItem(renamed);
        Logger::instance().log(0, QString(),
                               QStringLiteral("Face renamed: %1 -> %2").arg(oldName, newName));
    }
    saveGeometryStageQuietly();
    updateStatusBar();
}
