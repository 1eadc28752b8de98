// Sketch editing: a handle drag or a typed dimension moves a group of sketch points and edges
// together, as one all-or-nothing change and one undo step. Faces bounded by a resized circle keep
// their boundary names. Surfaces made from the sketch follow only when it is finished again.
#include "app/mainwindow.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/sketchedits.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

namespace g = vrix::geometry;
using namespace vrix::geostage;

bool MainWindow::editSketchGeometry(const QString& name, const QMap<QString, g::Point3>& points,
                                    const QMap<QString, g::Edge>& edges)
{
    const bool handleEdit = sketchEditing();
    if (!ui->pushButton_sketch->isChecked() || !(handleEdit || ui->checkBox_dim->isChecked()) ||
        !(points.contains(name) || edges.contains(name)))
        return false;

    // Every entry is checked before anything is written: a refused group changes nothing.
    GeometryHistoryStep step;
    step.name = name;
    step.transformed = true;
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        const auto stored = store->pointMap().constFind(it.key());
        if (!g::isFinite(it.value()) || !store->isGeometryVisible(it.key()) ||
            stored == store->pointMap().cend())
            return false;
        if (g::magnitude(g::subtract(*stored, it.value())) > 0) {
            step.editedPointsBefore.insert(it.key(), *stored);
            step.editedPointsAfter.insert(it.key(), it.value());
            step.inputVisibility.insert(it.key(), true);
        }
    }
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        const auto stored = store->edgeMap().constFind(it.key());
        if (!g::isValid(it.value()) || !store->isGeometryVisible(it.key()) ||
            stored == store->edgeMap().cend())
            return false;
        if (!g::sameEdge(*stored, it.value())) {
            step.removedEdges.insert(it.key(), *stored);
            step.createdEdges.insert(it.key(), it.value());
            step.inputVisibility.insert(it.key(), true);
        }
    }
    if (step.editedPointsAfter.isEmpty() && step.createdEdges.isEmpty())
        return true;

    const StoreSnapshot before = StoreSnapshot::of(*store);
    step.namesBefore = before.names;
    step.internalNamesBefore = before.internalNames;
    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    for (auto it = step.createdEdges.cbegin(); it != step.createdEdges.cend(); ++it)
        store->removeGeometry(it.key());
    for (auto it = step.createdEdges.cbegin(); it != step.createdEdges.cend(); ++it)
        store->loadEdge(it.key(), it.value());
    for (auto it = step.editedPointsAfter.cbegin(); it != step.editedPointsAfter.cend(); ++it)
        store->loadPoint(it.key(), it.value());
    for (auto it = step.createdEdges.cbegin(); it != step.createdEdges.cend(); ++it)
        store->autoSplitConstructionEdge(it.key());
    store->pruneFaceNameMapToExistingFaces();
    geometryUpdateInProgress = wasUpdating;

    // The splits above gave the faces a resized circle bounds new keys; they take the names of
    // the faces it bounded before.
    QMap<QString, QString> names = store->faceNameMap();
    QMap<QString, QString> internalNames = store->internalFaceNameMap();
    bool circleEdited = false;
    for (auto it = step.createdEdges.cbegin(); it != step.createdEdges.cend(); ++it) {
        const g::Edge& old = step.removedEdges[it.key()];
        if (old.kind != g::EdgeKind::Circle || it->kind != g::EdgeKind::Circle)
            continue;
        carryCircleFaceNames(old, *it, before, store->shapeMap(), store->solidMap(), names,
                             internalNames);
        circleEdited = true;
    }
    if (circleEdited) {
        store->setFaceNameMap(names);
        store->setInternalFaceNameMap(internalNames);
    }

    step.edgeGroupSplits.append(before.changeRecord(*store));
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    const int changed = int(step.createdEdges.size() + step.editedPointsAfter.size());
    pushGeometryHistoryStep(std::move(step),
                            handleEdit ? tr("Edit sketch") : tr("Edit dimension"));

    if (handleEdit)
        geoView->selectSketchEntity(name);
    else
        geoView->clearSelection();
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    updateStatusBar();
    ui->statusBar->showMessage(tr("Sketch edited: %1 entities updated together. Undo restores the "
                                  "group. Finish sketch to refresh generated surfaces.")
                                   .arg(changed));
    return true;
}

// The view's requests of the sketch-editing commands: a trimmed segment, a rounded corner, an
// edited group of points and edges and a pattern. The sketch mirror is wired with the mirror
// tool's other connections.
void MainWindow::connectSketchEditCommands()
{
    connect(geoView, &geoWindow::sketchTrimRequested, this, &MainWindow::trimSketchGeometry);
    connect(geoView, &geoWindow::sketchRoundRequested, this, &MainWindow::roundSketchGeometry);
    connect(geoView, &geoWindow::sketchGeometryEdited, this, &MainWindow::editSketchGeometry);
    connect(geoView, &geoWindow::sketchPatternRequested, this, &MainWindow::patternSketchGeometry);
}
