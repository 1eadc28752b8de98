// The naming history: the undo history, face names and visibility saved with every write of the
// project file and restored when it is opened; the steps of renames and boundary-name edits,
// which the store starts itself; and the save when the window closes.
#include "app/mainwindow.h"
#include "base/logger.h"
#include "geometry/model/geostore.h"
#include "geometry/model/historyarchive.h"
#include "geometry/stage/geometrynaminghistory.h"
#include "geometry/window/geowindow.h"
#include "platform/backgroundwrites.h"
#include "platform/prompt.h"
#include "project/projectmanager.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

using namespace vrix::geostage;

namespace {
bool holdsShapes(const geoBoundarySplit& split)
{
    return !split.before.isEmpty() || !split.after.isEmpty();
}

// CAD shapes are written through OpenCASCADE, whose shapes the window may be changing at the
// same time (meshing them for display): a history with any of them is archived on this thread.
bool holdsShapes(const QList<GeometryHistoryStep>& steps)
{
    return std::any_of(steps.cbegin(), steps.cend(), [](const GeometryHistoryStep& s) {
        return !s.shape.IsNull() || !s.beforeShape.IsNull() || !s.removedInputs.isEmpty() ||
               !s.resultBodies.isEmpty() || holdsShapes(s.boundarySplit) ||
               std::any_of(s.edgeGroupSplits.cbegin(), s.edgeGroupSplits.cend(),
                           [](const geoBoundarySplit& split) { return holdsShapes(split); });
    });
}
}  // namespace

struct MainWindow::HandedHistoryArchive {
    // Copies of the window's lists, sharing their data: a change to the window's lists detaches
    // them from these, which the writer only reads.
    GeometryHistoryStacks stacks;
    std::mutex mutex;
    std::optional<QJsonObject> archive;
};

void MainWindow::initGeometryNamingHistory()
{
    projectMgr->historyProvider = [this] { return geometryNamingHistory(); };
    // A changed archive of native geometry is made by the background writer from a copy of the
    // steps (the lists share their steps until the window changes them).
    projectMgr->historyLater = [this]() -> std::function<QJsonObject()> {
        if (!historyDirty || holdsShapes(undoStack) || holdsShapes(redoStack))
            return [history = geometryNamingHistory()] { return history; };
        auto handed = std::make_shared<HandedHistoryArchive>();
        handed->stacks = GeometryHistoryStacks{undoStack, redoStack, historyLocked};
        handedArchive = handed;
        return [handed, names = store->faceNameMap(), internalNames = store->internalFaceNameMap(),
                visibility = store->visibilitySnapshot()] {
            QJsonObject archive = vrix::geometry::writeGeometryHistoryArchive(handed->stacks);
            {
                const std::lock_guard lock(handed->mutex);
                handed->archive = archive;
            }
            return geometryNamingHistoryObject(archive, names, internalNames, visibility);
        };
    };
    // Until the geometry is saved or changed, writes carry the file's section on as it is: what
    // the open could not restore stays on disk. The first write of the geometry as shown names
    // in the log what it leaves out; a history the open did not restore stays until the
    // geometry changes.
    projectMgr->geometrySection = [this](bool geometrySave) {
        using Section = projectManager::GeometrySection;
        const bool changed = geometryChangedSinceSave();
        if (!changed && !geometrySave)
            return Section::Keep;
        for (const QString& record : std::as_const(geometryRecordsLeftOut))
            Logger::instance().log(
                1, QStringLiteral("PRJ_VALUE"),
                QStringLiteral("The geometry written leaves out %1, which the open could not "
                               "restore.")
                    .arg(record));
        geometryRecordsLeftOut.clear();
        if (changed)
            openedHistoryKept = false;
        return openedHistoryKept ? Section::KeepHistory : Section::Complete;
    };
    connect(store, &geoStore::geometryAboutToRename, this, &MainWindow::onGeometryAboutToRename);
    connect(store, &geoStore::geometryRenamed, this, &MainWindow::onGeometryRenamed);
    connect(store, &geoStore::faceNamesEditStarted, this, &MainWindow::onFaceNamesEditStarted);
    connect(store, &geoStore::faceNamesEditFinished, this, &MainWindow::onFaceNamesEditFinished);
}

// The archive the background writer made, or is making, of exactly the window's stacks; none
// when the stacks have changed since they were handed over or the writer did not make it.
std::optional<QJsonObject> MainWindow::handedHistoryArchive()
{
    const std::shared_ptr<HandedHistoryArchive> handed = std::exchange(handedArchive, nullptr);
    if (!handed || !handed->stacks.undo.isSharedWith(undoStack) ||
        !handed->stacks.redo.isSharedWith(redoStack) || handed->stacks.locked != historyLocked)
        return std::nullopt;
    vrix::platform::waitForBackgroundWrites();
    const std::lock_guard lock(handed->mutex);
    return handed->archive;
}

// Only the archive is cached: names and visibility are read at every call. A history the
// archive cannot hold throws, and the project write is abandoned.
QJsonObject MainWindow::geometryNamingHistory()
{
    if (historyDirty) {
        if (std::optional<QJsonObject> handed = handedHistoryArchive())
            historyArchiveCache = std::move(*handed);
        else
            historyArchiveCache = vrix::geometry::writeGeometryHistoryArchive(
                GeometryHistoryStacks{undoStack, redoStack, historyLocked});
        historyDirty = false;
    }
    return geometryNamingHistoryObject(historyArchiveCache, store->faceNameMap(),
                                       store->internalFaceNameMap(), store->visibilitySnapshot());
}

bool MainWindow::restoreGeometryNamingHistory(const QJsonObject& history, QString* error)
{
    if (history.isEmpty())
        return true;
    SavedGeometryNames saved;
    QString message;
    if (!readGeometryNamingHistory(history, saved, message)) {
        if (error)
            *error = message;
        return false;
    }
    applyGeometryNamingHistory(saved);
    return true;
}

void MainWindow::applyGeometryNamingHistory(vrix::geostage::SavedGeometryNames& saved)
{
    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    store->setFaceNameMap(saved.faceNames);
    store->setInternalFaceNameMap(saved.internalNames);
    QTreeWidget* tree = ui->treeWidget_geo;
    const bool wasBlocked = tree->blockSignals(true);
    // The view and the tree's check boxes follow the store's visibility (connectGeometryStage).
    for (const auto& [name, visible] : saved.visibility)
        store->setGeometryVisible(name, visible);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        updateGeometryCategoryCount(tree->topLevelItem(i));
    undoStack = std::move(saved.stacks.undo);
    redoStack = std::move(saved.stacks.redo);
    historyLocked = saved.stacks.locked;
    historyDirty = true;
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    tree->blockSignals(wasBlocked);
    geometryUpdateInProgress = wasUpdating;
}

// Stacks of native geometry read from an archive write back as that very archive, so after
// Open the next save reuses it instead of compressing the whole history anew. CAD shapes come
// back through OpenCASCADE's own text, which need not be the text they were read from: such a
// history is archived afresh, as before.
void MainWindow::keepOpenedHistoryArchive(const QJsonObject& archive)
{
    if (holdsShapes(undoStack) || holdsShapes(redoStack))
        return;
    historyArchiveCache = archive;
    historyDirty = false;
    handedArchive = nullptr;
}

vrix::geostage::SavedGeometry MainWindow::currentGeometry() const
{
    vrix::geostage::SavedGeometry g;
    g.points = {projectMgr->pointsJson, projectMgr->hasPoints};
    g.edges = {projectMgr->edgesJson, projectMgr->hasEdges};
    g.surfaces = {projectMgr->surfacesJson, projectMgr->hasSurfaces};
    g.sketchDimensions = {projectMgr->sketchDimensionsJson, projectMgr->hasSketchDimensions};
    g.solids = store->solidMap();
    g.shapes = store->shapeMap();
    g.faceNames = store->faceNameMap();
    g.internalFaceNames = store->internalFaceNameMap();
    g.visibility = store->visibilitySnapshot();
    g.history = GeometryHistoryStacks{undoStack, redoStack, historyLocked};
    g.simulationType = simulationType;
    return g;
}

void MainWindow::markGeometrySaved()
{
    savedGeometry = currentGeometry();
}

bool MainWindow::geometryChangedSinceSave()
{
    // A change stays a change until the next save; the old state, which may hold large bodies
    // the geometry no longer has, is not kept for it.
    if (savedGeometry && !vrix::geostage::sameGeometry(*savedGeometry, currentGeometry()))
        savedGeometry.reset();
    return !savedGeometry;
}

bool MainWindow::saveGeometryHistoryProject()
{
    if (projectDir.isEmpty() || projectLoading || !store || !projectMgr)
        return true;
    // A project only looked at keeps its files as they are: neither the project file nor a
    // body's file is written.
    if (!geometryChangedSinceSave())
        return true;
    return projectMgr->saveGeometryStage(projectDir, store->shapeMap(), store->faceNameMap(),
                                         store->internalFaceNameMap(), store->solidFaceKeys(),
                                         false, {0, 0, 0}, simulationType, true);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!saveGeometryHistoryProject()) {
        const int answer = vrix::Prompt::warning(
            this, tr("Save error"),
            tr("Could not save geometry and its history. Close without saving?"),
            vrix::Prompt::Cancel | vrix::Prompt::Discard, vrix::Prompt::Cancel);
        if (answer != vrix::Prompt::Discard) {
            event->ignore();
            return;
        }
    }
    // A running animation's frame loop ends without encoding when the window goes.
    if (animationRunning)
        animationCancelled = true;
    QMainWindow::closeEvent(event);
}

void MainWindow::onGeometryAboutToRename(const QString& oldName, const QString& newName)
{
    if (geometryUpdateInProgress || projectLoading)
        return;
    GeometryHistoryStep step;
    step.renamed = true;
    step.renamedFrom = oldName;
    step.renamedTo = newName;
    step.namesBefore = store->faceNameMap();
    step.internalNamesBefore = store->internalFaceNameMap();
    step.description = tr("Rename geometry\nFrom: %1\nTo: %2").arg(oldName, newName);
    pendingRenameStep = std::move(step);
}

void MainWindow::onGeometryRenamed()
{
    if (geometryUpdateInProgress || !pendingRenameStep)
        return;
    GeometryHistoryStep step = std::move(*pendingRenameStep);
    pendingRenameStep.reset();
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    pushGeometryHistoryStep(std::move(step), tr("Rename geometry"));
    updateEditActionVisibility();
}

void MainWindow::onFaceNamesEditStarted(const QString& operation, const QString& oldName,
                                        const QString& newName)
{
    if (geometryUpdateInProgress || projectLoading)
        return;
    GeometryHistoryStep step;
    step.operation = operation;
    step.faceNamesEdit = true;
    step.renamedFrom = oldName;
    step.renamedTo = newName;
    step.namesBefore = store->faceNameMap();
    step.internalNamesBefore = store->internalFaceNameMap();
    if (!oldName.isEmpty())
        step.description = operation + tr("\nFrom: %1\nTo: %2").arg(oldName, newName);
    pendingFaceNamesStep = std::move(step);
}

void MainWindow::onFaceNamesEditFinished()
{
    if (geometryUpdateInProgress || !pendingFaceNamesStep)
        return;
    GeometryHistoryStep step = std::move(*pendingFaceNamesStep);
    pendingFaceNamesStep.reset();
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    if (step.namesAfter == step.namesBefore && step.internalNamesAfter == step.internalNamesBefore)
        return;
    if (step.description.isEmpty()) {
        const auto newNames = [](const QMap<QString, QString>& after,
                                 const QMap<QString, QString>& before) {
            QStringList named;
            for (auto it = after.cbegin(); it != after.cend(); ++it) {
                const auto was = before.constFind(it.key());
                if (was == before.cend() || *was != it.value())
                    named.append(it.value());
            }
            named.removeDuplicates();
            named.sort(Qt::CaseSensitive);
            return named.join(QStringLiteral(", "));
        };
        const QString internal = newNames(step.internalNamesAfter, step.internalNamesBefore);
        step.description =
            step.operation +
            (internal.isEmpty()
                 ? tr("\nBoundary names: %1").arg(newNames(step.namesAfter, step.namesBefore))
                 : tr("\nInternal surface names: %1").arg(internal));
    }
    const QString operation = step.operation;
    pushGeometryHistoryStep(std::move(step), operation);
    rebuildNamedFaceItems();
    updateEditActionVisibility();
}
