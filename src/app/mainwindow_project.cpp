// Project commands of the main window: New, Save and Save As.
#include "base/logger.h"
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "mesh/workflow/mesh.h"
#include "platform/atomicfile.h"
#include "platform/locations.h"
#include "platform/prompt.h"
#include "project/projectmanager.h"
#include "project/resultsection.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <utility>

void MainWindow::on_action_New_triggered()
{
    if (!saveGeometryHistoryProject()) {
        vrix::Prompt::warning(this, tr("Save error"),
                              tr("Could not save the current geometry and history."));
        return;
    }
    if (geo)
        geo->clearAllGeometry();
    if (store)
        store->resetProjectData();
    cleanAll();

    QString folder;
    bool reused = false;
    if (!projectMgr->createProject(folder, &reused)) {
        vrix::Prompt::warning(this, tr("Error"), tr("Failed to create project folder."));
        Logger::instance().log(2, QStringLiteral("ERR001"),
                               QStringLiteral("Failed to create project folder."));
        return;
    }
    projectDir = folder;
    vrix::platform::setOpenedProjectFile(vrix::platform::projectFilePath(projectDir));
    markGeometrySaved();
    emit projectDirTo(projectDir);
    projectName = QFileInfo(projectDir).fileName();
    updateWindowTitle();
    QDir::setCurrent(projectDir);
    // A project made earlier and never used is taken instead of a new one, as it is: the box
    // says so, so that nobody takes the old folder for a new one.
    if (reused) {
        vrix::Prompt::information(this, tr("Project Opened"),
                                  tr("Opened the unused project at:\n%1").arg(projectDir));
        Logger::instance().log(0, QString(),
                               QStringLiteral("Unused project opened at: %1").arg(projectDir));
        return;
    }
    vrix::Prompt::information(this, tr("Project Created"),
                              tr("New project created at:\n%1").arg(projectDir));
    Logger::instance().log(0, QString(),
                           QStringLiteral("New project created at: %1").arg(projectDir));
}

bool MainWindow::reportFullDiskSave(quint64 fullDiskFailuresBefore)
{
    if (vrix::platform::fullDiskWriteFailures() == fullDiskFailuresBefore)
        return false;
    const QString folder = QDir::toNativeSeparators(projectDir);
    const QStorageInfo storage(projectDir);
    const QString free = storage.isValid()
                             ? QLocale::c().formattedDataSize(storage.bytesAvailable())
                             : tr("unknown");
    const QString text = tr("The project was not saved: the disk that holds it is full.") +
                         QStringLiteral("\n\n") +
                         tr("Folder: %1\nFree space: %2").arg(folder, free) +
                         QStringLiteral("\n\n") +
                         tr("The project file stays as it was last saved. Free some space on the "
                            "disk and save again.");
    Logger::instance().log(2, QStringLiteral("ERR_DISK"), text);
    vrix::Prompt::warning(this, tr("Save Error"), text);
    return true;
}

namespace {
// Names in the log each record of the file a save left out because the open could not take it.
void logLeftOut(QStringList& records)
{
    for (const QString& record : std::as_const(records))
        Logger::instance().log(
            1, QStringLiteral("PRJ_VALUE"),
            QStringLiteral("Save leaves out %1, which the open could not restore.").arg(record));
    records.clear();
}
}  // namespace

// Writes each stage the project has reached, in workflow order, and stops at the first that
// cannot be written. A full disk is told as such, once, whichever write met it first.
void MainWindow::on_action_Save_triggered()
{
    // The writers form the project file's path from the folder; without one there is nothing
    // to save into.
    if (projectDir.isEmpty()) {
        vrix::Prompt::warning(this, tr("Save Error"),
                              tr("Create or open a project before saving."));
        return;
    }
    const quint64 fullDiskBefore = vrix::platform::fullDiskWriteFailures();
    if (!applyAutomaticRefinementSettings(true))
        return;
    const auto fail = [this, fullDiskBefore](const QString& text) {
        if (!reportFullDiskSave(fullDiskBefore))
            vrix::Prompt::warning(this, tr("Save Error"), text);
    };
    if (ui->tabWidget->isTabEnabled(0)) {
        // Named in the log once the geometry is written as shown.
        QStringList geometryLeftOut = std::exchange(geometryRecordsLeftOut, {});
        if (!projectMgr->saveGeometryStage(projectDir, store->shapeMap(), store->faceNameMap(),
                                           store->internalFaceNameMap(),
                                           store->solidFaceKeys(), false, {0.0, 0.0, 0.0},
                                           simulationType)) {
            geometryRecordsLeftOut = geometryLeftOut;
            fail(tr("Failed to save geometry or project file."));
            return;
        }
        markGeometrySaved();
        logLeftOut(geometryLeftOut);
    }
    // Mesh settings the open could not take as the file holds them are written as shown.
    if (ui->tabWidget->isTabEnabled(1) && meshSettingsReset) {
        if (!mesh || !mesh->storeMeshSettings()) {
            fail(tr("Failed to save mesh or project file."));
            return;
        }
        meshSettingsReset = false;
        logLeftOut(meshRecordsLeftOut);
    }
    if (ui->tabWidget->isTabEnabled(1) &&
        QFileInfo(projectDir + QStringLiteral("/Mesh/constant/polyMesh")).isDir() &&
        meshCellCount > 0 &&
        !projectMgr->saveMeshStage(projectDir, meshNodeCount, meshCellCount, meshOrthoPercent,
                                   meshSkewPercent, false)) {
        fail(tr("Failed to save mesh or project file."));
        return;
    }
    // The setup section carries the domain roles as the stage's completion writes them: the
    // section is replaced whole, so leaving them out would drop a conjugate case's regions.
    if (ui->tabWidget->isTabEnabled(2) &&
        (!projectMgr->saveSetupStage(projectDir, setupSectionObject(true), false) ||
         (boundaryRecordsReset && !storeBoundaryRecords()))) {
        fail(tr("Failed to save setup or project file."));
        return;
    }
    if (ui->tabWidget->isTabEnabled(2))
        logLeftOut(setupRecordsLeftOut);
    if (ui->tabWidget->isTabEnabled(3) && QFileInfo(projectDir + QStringLiteral("/Solution")).isDir() &&
        !projectMgr->saveSolutionStage(projectDir, massImbalance, selectedStability,
                                       selectedConvergence, false)) {
        fail(tr("Failed to save solution or project file."));
        return;
    }
    bool reported = false;
    if (ui->tabWidget->isTabEnabled(4) &&
        !projectMgr->saveResultStage(
            projectDir, resultEntitiesToJson(postPoints, postLines, postPlanes, postPatches),
            false, &reported)) {
        fail(tr("Failed to save result or project file."));
        return;
    }
    // A report the saved changes outdated is no longer shown as made.
    if (ui->tabWidget->isTabEnabled(4) && !reported)
        ui->tabWidget->setTabIcon(4, pendingIcon);
    vrix::Prompt::information(this, tr("Project saved"), tr("Project has been saved successfully."));
}

void MainWindow::on_action_Save_as_triggered()
{
    const QString base = QFileInfo(projectDir).fileName();
    const QString parent = projectDir.isEmpty() ? vrix::platform::projectsRoot()
                                                : QFileInfo(projectDir).absolutePath();
    vrix::Prompt::FileRequest request;
    request.caption = tr("Save Project As");
    request.directory =
        parent + QLatin1Char('/') + (base.isEmpty() ? QStringLiteral("Project") : base) +
        QStringLiteral(".vrix");
    request.filter = tr("Vrix Project (*.vrix)");
    const QString chosen = vrix::Prompt::current().saveFileName(this, request);
    if (chosen.isEmpty())
        return;
    if (!projectMgr->saveProjectAs(chosen, store ? store->shapeMap() : QMap<QString, TopoDS_Shape>(),
                                   projectDir)) {
        vrix::Prompt::critical(this, tr("Error"), tr("Failed to save project as new file."));
        return;
    }
    projectDir = projectMgr->lastSaveAsFolder;
    // From now on the new folder's file is the project's.
    vrix::platform::setOpenedProjectFile({});
    vrix::platform::setOpenedProjectFile(vrix::platform::projectFilePath(projectDir));
    markGeometrySaved();
    emit projectDirTo(projectDir);
    projectName = QFileInfo(projectDir).fileName();
    updateWindowTitle();
    vrix::Prompt::information(this, tr("Save As Complete"),
                              tr("Project saved to:\n%1").arg(QDir::toNativeSeparators(projectDir)));
}
