// The Mesh panel: cell size and its estimate, the Generate road, progress and statistics, the
// hand-over to Setup, the view buttons and the mesh check.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "ui_MainWindow.h"
#include "widgets/numberfield.h"

#include "base/logger.h"
#include "base/reportdocument.h"
#include "base/units.h"
#include "geometry/model/geostore.h"
#include "mesh/stage/meshcheckdialog.h"
#include "mesh/stage/meshwindow.h"
#include "mesh/stage/surfacemesh.h"
#include "mesh/stage/volumemesh.h"
#include "mesh/workflow/cellestimate.h"
#include "mesh/workflow/geometrymeasures.h"
#include "mesh/workflow/mesh.h"
#include "mesh/workflow/nativeinput.h"
#include "platform/atomicfile.h"
#include "platform/gui/waitcursor.h"
#include "platform/prompt.h"
#include "project/projectmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QSignalBlocker>
#include <QThread>

#include <cmath>

namespace {

// The cell size in metres: the typed text read whole in the length unit it shows, or the value
// the field was given (a restored project, a change of unit) while it shows that value's text.
bool cellSizeMetres(const QLineEdit* field, double& metres)
{
    // The result says whether the field could be read, not whether the size is usable. Zero,
    // negative and non-finite sizes are left to the callers, and metres is set to 0 when reading
    // fails.
    const std::optional<double> value = numberfield::scaledNumber(field, metresPerLengthUnit());
    metres = value.value_or(0.0);
    return value.has_value();
}

}  // namespace

void MainWindow::synchronizeRotatingZones(const QStringList& names)
{
    synchronizeRotatingZoneAssignments(names);
}

// Runs on edits and is also called directly by updateCellSizeUnits. The estimate is refreshed
// before the view is tested, since it does not need a view.
void MainWindow::on_lineEdit_cellSize_textChanged(const QString&)
{
    updateEstimatedCellCount();
    if (!meshView)
        return;
    double metres = 0.0;
    // Writing the last test as !(metres > 0) also catches NaN, for which each ordered comparison
    // is false. An unusable size removes the earlier preview, so the view does not go on showing a
    // size the field no longer holds.
    if (!cellSizeMetres(ui->lineEdit_cellSize, metres) || !std::isfinite(metres) ||
        !(metres > 0)) {
        meshView->clearGlobalCellPreview();
        return;
    }
    meshView->previewGlobalCellSize(metres);
}

void MainWindow::updateCellSizeUnits()
{
    const double f = metresPerLengthUnit();
    // The size it holds, shown again in the new unit: never its shown text rounded once more.
    if (f != cellSizeUnitFactor) {
        // Blocked signals keep textChanged from running the slot halfway, while cellSizeUnitFactor
        // still holds the old unit. Going from millimetres to metres, the factors are 0.001 and 1,
        // so a size of 10 becomes 0.01.
        const QSignalBlocker blocker(ui->lineEdit_cellSize);
        numberfield::rescale(ui->lineEdit_cellSize, cellSizeUnitFactor, f);
    }
    // Stored after the rescale, which needs the old factor. The next change of unit starts from
    // this one.
    cellSizeUnitFactor = f;
    ui->label_mesh_cell_size->setText(tr("Cell size, %1").arg(lengthUnitLabel()));
    // A dialog not built yet takes the unit when it is built.
    if (surfaceMeshDialog)
        surfaceMeshDialog->updateUnitsUI();
    if (volumeMeshDialog)
        volumeMeshDialog->updateUnitsUI();
    // Called by hand because the blocked rescale sent no signal. It brings the estimate and the
    // preview up to date once the field and the factor agree.
    on_lineEdit_cellSize_textChanged(ui->lineEdit_cellSize->text());
}

// Returns true when both values are accepted and saved. Either value being refused keeps both from
// the mesh, so a valid gap is not applied beside an invalid angle. With interactive false,
// failures are reported through the return value alone.
bool MainWindow::applyAutomaticRefinementSettings(bool interactive)
{
    const QString gapText = ui->lineEdit_gap->text().trimmed();
    const QString curveText = ui->lineEdit_curve->text().trimmed();
    bool gapOk = true, curveOk = true;
    const int gap = gapText.isEmpty() ? 0 : gapText.toInt(&gapOk, 10);
    const double curve = curveText.isEmpty() ? 0.0 : QLocale::c().toDouble(curveText, &curveOk);
    // For the angle, 0 is accepted as off, 0.3 is refused, and 0.5 and 60 are both accepted. Blank
    // text was turned into 0 above and so takes the same path as a typed zero.
    const bool accepted = gapOk && curveOk && gap >= 0 && gap <= 100 && std::isfinite(curve) &&
                          (curve == 0.0 || (curve >= 0.5 && curve <= 60.0));
    if (!accepted) {
        if (interactive)
            vrix::Prompt::warning(this, tr("Automatic refinement"),
                                  tr("Enter 0–100 cells per gap and either 0 or a curvature angle "
                                     "from 0.5 to 60 degrees. Zero or a blank field disables that "
                                     "control."));
        return false;
    }
    // The mesh and the estimate receive the values before the save. If saving fails, the method
    // returns false although they have already been handed over.
    mesh->setAutomaticRefinement(gap, curve);
    updateEstimatedCellCount();
    // The counter is read before the save so that reportFullDiskSave has a value to compare with.
    // The general warning appears when that call returns false, which avoids two prompts for one
    // failure.
    const quint64 fullDiskBefore = vrix::platform::fullDiskWriteFailures();
    if (!mesh->saveAutomaticRefinementSettings()) {
        if (interactive && !reportFullDiskSave(fullDiskBefore))
            vrix::Prompt::warning(this, tr("Automatic refinement"),
                                  tr("The automatic refinement settings could not be saved to the "
                                     "project."));
        return false;
    }
    return true;
}

// Recomputed whenever the size, the unit, the geometry volume or the refinement settings change.
// An unreadable size or an estimate that is not positive leaves the dash in the label.
void MainWindow::updateEstimatedCellCount()
{
    double metres = 0.0;
    double cells = 0.0;
    // The simple volume estimate acts as the gate, so refinementDemand is not asked with an
    // unusable size or volume. The same simple estimate is the result while no Mesh exists, as
    // during the first call from initMesh.
    if (cellSizeMetres(ui->lineEdit_cellSize, metres) &&
        estimateCellCount(meshGeometryVolume, metres) > 0)
        cells = mesh ? vrix::mesh::estimatedCellCount(
                           mesh->refinementDemand(metres, meshGeometryVolume))
                     : estimateCellCount(meshGeometryVolume, metres);
    QString number = QStringLiteral("—");
    if (cells > 0) {
        // Counts below 1e9 are shown as whole numbers, at least 1, so 0.3 does not appear as 0.
        // Larger ones take three significant digits: 1234567890 becomes 1.23e+09 in the C locale.
        // The limit also keeps the integer conversion in range.
        if (cells < 1e9)
            number = QLocale().toString(static_cast<qulonglong>(std::max(1.0, std::round(cells))));
        else
            number = QLocale().toString(cells, 'g', 3);
    }
    ui->label_cells_number->setText(tr("Approx. cells: %1").arg(number));
    ui->label_cells_number->setToolTip(
        cells > 0 ? tr("Estimate from the exported geometry's volume at the global cell size "
                       "and the refinement Generate asks for: the surfaces' and zones' local "
                       "sizes, the baffles, and the automatic refinement of gaps and curvature. "
                       "Boundary layers add cells beyond it.")
                  : tr("Export closed geometry and enter a positive cell size to estimate the cell "
                       "count."));
}

// Serves both Generate buttons, and during a run it serves both as Break. The checks that can
// refuse a run come before the run state and button texts are changed, so an early return leaves
// the panel ready for another try.
void MainWindow::startMeshGeneration(bool native)
{
    if (meshGenerationRunning) {
        // Set before the signal is sent, because the meshFinished handler reads it to tell a
        // stopped run from a failed one and may be reached before emit returns.
        meshStopRequested = true;
        emit stopToMesh();
        return;
    }
    if (!applyAutomaticRefinementSettings(true))
        return;
    double meshSize = 0.0;
    if (!cellSizeMetres(ui->lineEdit_cellSize, meshSize) || !std::isfinite(meshSize) ||
        !(meshSize > 0)) {
        vrix::Prompt::warning(this, tr("Mesh size"),
                              tr("Enter a finite positive number in the field \"%1\".")
                                  .arg(ui->label_mesh_cell_size->text()));
        return;
    }
    // With no native solid and no CAD shape in the store, the job meshes the exported surfaces.
    if (native && mesh && store &&
        (!store->solidMap().isEmpty() || !store->shapeMap().isEmpty()) &&
        !prepareNativeInput(meshSize))
        return;
    manageTabs(QStringLiteral("mesh"));
    meshView->clearGlobalCellPreview();
    // Blocking the buttons keeps their toggles quiet while they are reset. The single
    // sectionToMeshWin(0) that follows then removes the section from the view.
    for (QPushButton* button : {ui->pushButton_Xc, ui->pushButton_Yc, ui->pushButton_Zc}) {
        const QSignalBlocker blocker(button);
        button->setChecked(false);
    }
    emit sectionToMeshWin(0);
    // The run state is complete before the start signals at the end. If the workflow finishes or
    // fails before emit returns, the meshFinished handler resets these values and nothing here
    // overwrites its result.
    meshGenerationRunning = true;
    meshStopRequested = false;
    lastMeshRunEnd = MeshRunEnd::None;
    ui->pushButton_mshGenerate->setText(QStringLiteral("Break"));
    ui->pushButton_mesh_native->setText(tr("Break"));
    // The run's own text replaces whatever an earlier operation left in the status bar.
    ui->statusBar->showMessage(native ? tr("Generating the native surface mesh...")
                                      : tr("Generating the mesh..."));
    ui->label_mesh_cell_size->setText(tr("Cell size, %1").arg(lengthUnitLabel()));
    bool ok = false;
    // Text that is not a number, zero and negative counts become 1, and the upper limit is the
    // machine's thread count. With 16 threads, 64 becomes 16. The field is rewritten to show the
    // count kept for the run; the native signal does not carry it.
    int requested = ui->lineEdit_cpumesh->text().trimmed().toInt(&ok, 10);
    if (!ok || requested < 1)
        requested = 1;
    const int available = std::max(1, QThread::idealThreadCount());
    meshCoreCount = std::min(requested, available);
    ui->lineEdit_cpumesh->setText(QString::number(meshCoreCount));
    if (native)
        emit nativeMeshSetToMesh(meshSize);
    else
        emit meshSetToMesh(meshSize, meshCoreCount);
}

// Converts the stored geometry into the surface the native run uses. The caller has already tested
// mesh and store, which are dereferenced here without another test. On failure the user has been
// told before false is returned.
bool MainWindow::prepareNativeInput(double meshSize)
{
    vrix::platform::WaitCursorGuard wait;
    NativeInputPreparation prepared = prepareNativeMeshInput(*store, meshSize);
    // Released before the prompt, so the warning does not open under a wait cursor.
    wait.release();
    if (!prepared.ok) {
        vrix::Prompt::warning(this, tr("Native geometry"), prepared.message);
        return false;
    }
    mesh->setNativeInputSurface(prepared.surface);
    return true;
}

void MainWindow::on_pushButton_mshGenerate_clicked()
{
    startMeshGeneration(false);
}

void MainWindow::on_pushButton_mesh_native_clicked()
{
    startMeshGeneration(true);
}

void MainWindow::on_progressBar_msh_valueChanged(int value)
{
    // QProgressBar emits valueChanged just when the value differs. Should the bar's own signal
    // also reach this slot, the second call sets the same value and the chain ends.
    ui->progressBar_msh->setValue(value);
    // Lets the window repaint and react to a Break click during a run. Other slots,
    // startMeshGeneration among them, can therefore run before this line returns, so window state
    // may have changed by the next one.
    QCoreApplication::processEvents();
    if (value == 100)
        ui->pushButton_mshGenerate->setText(QStringLiteral("Generate"));
}

// Besides filling the fields, it keeps the numbers that on_pushButton_mshNext_clicked later writes
// to the report and the project. Enabling Next is not the final permission: that slot still
// refuses a cell count of 0.
void MainWindow::updateMeshStat(int numNodes, int numElements, int orthoPercent, int skewPercent)
{
    meshNodeCount = numNodes;
    meshCellCount = numElements;
    meshOrthoPercent = orthoPercent;
    meshSkewPercent = skewPercent;
    ui->lineEdit_nodesMesh->setText(QString::number(numNodes));
    ui->lineEdit_elementsMesh->setText(QString::number(numElements));
    ui->pushButton_mshNext->setEnabled(true);
}

// The tests come first and return without side effects. After them the mesh is written to the
// report, shown in the view, handed to Setup and saved as a finished stage, in that order.
void MainWindow::on_pushButton_mshNext_clicked()
{
    // A polyMesh that snappyHexMesh is still writing must not reach Setup, the report or the
    // project file.
    if (meshGenerationRunning) {
        vrix::Prompt::information(this, tr("Mesh"),
                                  tr("Wait for mesh generation to finish or cancel it before "
                                     "continuing to Setup."));
        return;
    }
    const QString meshFolder = projectDir + QStringLiteral("/Mesh");
    const QString polyMesh = meshFolder + QStringLiteral("/constant/polyMesh");
    if (!QFileInfo(polyMesh).isDir()) {
        vrix::Prompt::warning(this, tr("Mesh not found"),
                              tr("Expected folder not found:\n%1").arg(polyMesh));
        return;
    }
    // What a failed or stopped run left in the folder (a background block, a half-written
    // mesh) is not a mesh; nor is a folder without counted cells.
    if (lastMeshRunEnd == MeshRunEnd::Failed || lastMeshRunEnd == MeshRunEnd::Stopped ||
        meshCellCount <= 0) {
        // The run's outcome takes precedence over the cell count when the reason is chosen. A
        // lastMeshRunEnd of None is not refused by itself: with counted cells the slot goes on,
        // and with none it says there is no finished mesh.
        const QString why =
            lastMeshRunEnd == MeshRunEnd::Stopped
                ? tr("The last mesh generation was stopped before it finished.")
            : lastMeshRunEnd == MeshRunEnd::Failed ? tr("The last mesh generation failed.")
                                                   : tr("There is no finished mesh.");
        vrix::Prompt::warning(this, tr("Mesh"),
                              why + QLatin1Char(' ') +
                                  tr("Generate the mesh before continuing to Setup."));
        return;
    }
    QJsonObject report;
    report.insert(QStringLiteral("nodes"), meshNodeCount);
    report.insert(QStringLiteral("cells"), meshCellCount);
    report.insert(QStringLiteral("orthogonalityPct"), meshOrthoPercent);
    report.insert(QStringLiteral("skewnessPct"), meshSkewPercent);
    mergeReportSection(projectDir, QStringLiteral("mesh"), report);
    emit meshToMeshWin(meshFolder);
    emit meshToSetupWin(meshFolder);
    // The Setup stage's interfaces follow the new mesh.
    ensureChtDefaultInterface();
    updateInterfaceBoundaryAvailability();
    populateMaterialTree();
    setSolidMaterial();
    ui->treeWidget_domain->expandAll();
    meshView->setCubeAxesVisible(false);
    ui->tabWidget->setTabIcon(1, QIcon(QStringLiteral(":/icons/done.png")));
    ui->tabWidget->setTabEnabled(2, true);
    ui->tabWidget->setCurrentIndex(2);
    // A missing project manager is treated like a failed save. The failure goes to the log and
    // does not undo the hand-over, as Setup has already been opened.
    if (!projectMgr || !projectMgr->saveMeshStage(projectDir, meshNodeCount, meshCellCount,
                                                  meshOrthoPercent, meshSkewPercent, true))
        Logger::instance().log(2, QStringLiteral("ERR004"), tr("Failed to save mesh stage to .vrix."));
    Logger::instance().log(0, QString(), tr("Mesh stage finalized -> Setup stage initialized."));
    ui->statusBar->showMessage(tr("Hint: Set Fluid model, Materials and Boundary conditions."));
}

void MainWindow::on_pushButton_meshCheck_clicked()
{
    if (meshGenerationRunning) {
        vrix::Prompt::information(this, tr("Mesh check"),
                                  tr("Wait for mesh generation to finish or cancel it before "
                                     "checking the mesh."));
        return;
    }
    // The button is passed along so that the dialog can disable it while a check is running and
    // enable it again afterwards or on closing.
    showMeshCheckDialog(meshView, ui->pushButton_meshCheck, this);
}

void MainWindow::on_pushButton_mFit_clicked()
{
    meshView->setViewMesh(4);
}

void MainWindow::on_pushButton_mScale_clicked()
{
    meshView->setCubeAxesVisible(ui->pushButton_mScale->isChecked());
}

void MainWindow::on_pushButton_mWireframe_toggled(bool checked)
{
    emit wireframeToMeshWin(checked);
}

// The three section buttons exclude one another but may all be off: pressing the active one sends
// 0. Clearing the others with setChecked does not emit clicked, so one press sends one section.
// Axes 1, 2 and 3 match the sectionChanged handler in connectMeshStage.
void MainWindow::on_pushButton_Xc_clicked()
{
    ui->pushButton_Yc->setChecked(false);
    ui->pushButton_Zc->setChecked(false);
    emit sectionToMeshWin(ui->pushButton_Xc->isChecked() ? 1 : 0);
}

void MainWindow::on_pushButton_Yc_clicked()
{
    ui->pushButton_Xc->setChecked(false);
    ui->pushButton_Zc->setChecked(false);
    emit sectionToMeshWin(ui->pushButton_Yc->isChecked() ? 2 : 0);
}

void MainWindow::on_pushButton_Zc_clicked()
{
    ui->pushButton_Xc->setChecked(false);
    ui->pushButton_Yc->setChecked(false);
    emit sectionToMeshWin(ui->pushButton_Zc->isChecked() ? 3 : 0);
}
