// The Solution stage's run control: Run, Pause and Resume on one button, Re-run from scratch,
// the hand-over to the Result stage, and the solver's end and status texts.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "base/logger.h"
#include "base/reportdocument.h"
#include "platform/prompt.h"
#include "project/projectmanager.h"
#include "setup/model/boundaryrewriters.h"
#include "setup/model/boundaryroles.h"
#include "setup/model/casetext.h"
#include "setup/model/patchnames.h"
#include "setup/model/setup.h"
#include "solver/dicttext.h"
#include "solver/presets.h"
#include "solver/solver.h"
#include "solver/stage/caseprocesses.h"
#include "solver/stage/progressmath.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalBlocker>
#include <QStatusBar>

#include <cmath>

namespace {

QString solutionFolder(const QString& project)
{
    return project + QStringLiteral("/Solution");
}

// Runs `work` under the wait cursor.
template <typename Work>
auto withWaitCursor(Work work)
{
    // Qt keeps override cursors on a stack, so the restore below must pair with this call. The
    // result is held in a local so that the normal cursor is back before the caller goes on to log
    // or show anything. The callable has to return a value; a void one would not compile here.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto result = work();
    QApplication::restoreOverrideCursor();
    return result;
}

// Creates or empties the marker file by whose name ParaView's OpenFOAM reader opens the case; its
// content does not matter, hence the single newline. The reason for a failure is handed back only
// if the caller passes a string: Restart does and logs it, Run ignores the result.
bool writeCaseFoam(const QString& solution, QString* error = nullptr)
{
    QFile file(solution + QStringLiteral("/case.foam"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write("\n");
    return true;
}

// What a press of Run, Resume or Re-run came to, in the status bar: the hint or the message of
// an earlier operation would stay there otherwise.
void showRunStart(QStatusBar* bar, bool started)
{
    // A free function has no tr() of its own; going through MainWindow keeps both texts in that
    // class's translation context.
    bar->showMessage(started ? MainWindow::tr("Simulation running...")
                             : MainWindow::tr("The simulation did not start. See the log."));
}

bool copyMesh(const QString& project)
{
    const QString target = solutionFolder(project) + QStringLiteral("/constant/polyMesh");
    // The copy of Setup's constant folder may have brought a polyMesh along, and since copies do
    // not overwrite, its files would survive beside those of the mesh. So this has to run after
    // rebuildSolutionFolder, which would also delete a mesh copied earlier.
    QDir(target).removeRecursively();
    return copyDirectoryRecursively(project + QStringLiteral("/Mesh/constant/polyMesh"), target);
}

}  // namespace

// The member is the source and the line edit follows it. A count below 1 is raised first, so 0
// becomes 1 and the field then reads "1". Run, Resume and Restart call this before they pass
// coreCount to the solver.
int MainWindow::solutionCoreCount()
{
    coreCount = std::max(coreCount, 1);
    const QString text = QString::number(coreCount);
    if (ui->lineEdit_numCore->text() != text) {
        // Showing the count that runs is no change of the Setup stage.
        const QSignalBlocker quiet(ui->lineEdit_numCore);
        ui->lineEdit_numCore->setText(text);
    }
    return coreCount;
}

// Writes the roles of the setup's patches into the mesh boundary under the given stage folder. A
// failure is logged and shown here, so callers just return on false.
bool MainWindow::applyBoundaryRoles(const QString& stageFolder)
{
    QString error;
    if (assignBoundaryRoles(stageFolder, setupModel->inlets, setupModel->outlets,
                            setupModel->walls, setupModel->symmetries, &error))
        return true;
    Logger::instance().log(2, QString(), QStringLiteral("Boundary setup failed: ") + error);
    vrix::Prompt::warning(this, tr("Boundary setup failed"), error);
    return false;
}

// Pairs that cannot be switched because a name is empty or a patch is not in the boundary file are
// passed over and do not count as failures. False therefore means that at least one rewrite was
// tried and failed; an empty list gives true.
bool MainWindow::switchPorousBafflesToCyclic(const QString& boundaryFile,
                                             const QList<strInterface>& interfaces)
{
    bool ok = true;
    // The type is compared trimmed and without case, so " porous " is taken as well as "Porous".
    for (const strInterface& interface : interfaces) {
        if (interface.interfaceType.trimmed().compare(QLatin1String("Porous"),
                                                      Qt::CaseInsensitive) != 0)
            continue;
        const QString master = interfaceMasterPatch(interface);
        const QString slave = interfaceSlavePatch(interface);
        if (master.isEmpty() || slave.isEmpty() || !dictionaryHasBlock(boundaryFile, master) ||
            !dictionaryHasBlock(boundaryFile, slave))
            continue;
        // One failed pair does not end the loop; the remaining pairs are still switched.
        if (!makeInterfacePatchesCyclic(boundaryFile, master, slave))
            ok = false;
    }
    return ok;
}

// The old Solution folder goes first: the copies never overwrite, so anything left behind
// would mix into the new case.
bool MainWindow::rebuildSolutionFolder(const QString& step)
{
    const QString solution = solutionFolder(projectDir);
    QDir(solution).removeRecursively();
    // The outcome of the removal is judged by whether the folder is still there. A file held open
    // by another program can keep it alive, and copying into it would then mix the old case with
    // the new one.
    if (QFileInfo::exists(solution)) {
        Logger::instance().log(2, QStringLiteral("ERR005"),
                               QStringLiteral("%1: failed to empty the Solution folder.").arg(step));
        return false;
    }
    QDir().mkpath(solution);
    // Only these three folders come from Setup, so time folders and processor folders of an
    // earlier run do not return. The solved mesh is brought in separately by copyMesh.
    for (const char* name : {"0", "constant", "system"}) {
        const QString sub = QString::fromLatin1(name);
        if (!copyDirectoryRecursively(projectDir + QStringLiteral("/Setup/") + sub,
                                      solution + QLatin1Char('/') + sub)) {
            Logger::instance().log(
                2, QStringLiteral("ERR005"),
                QStringLiteral("%1: failed to copy Setup folder: %2").arg(step, sub));
            return false;
        }
    }
    return true;
}

void MainWindow::writeMonitorFunctions()
{
    // A working copy: the faces are appended to it, and appending to monitorPoints itself would
    // add them again at each run.
    QList<solMonPoint> entities = monitorPoints;
    // Faces travel in the same record as points, with zeros for the coordinates they do not have;
    // name, variable and the enabled flag are carried over.
    for (const solMonFace& face : monitorFaces)
        entities.append({face.name, 0.0f, 0.0f, 0.0f, face.variable, face.enabled});
    setupModel->appendControlDictFunction(projectDir, entities);
}

void MainWindow::applySolverPresets()
{
    // The presets are read from the combo boxes, so the case gets what the user sees. Stability
    // shapes the schemes, the solution settings and the control dictionary; convergence only the
    // residual control.
    const QString stability = ui->comboBox_stability->currentText();
    const QString convergence = ui->comboBox_convergence->currentText();
    solver->patchFvSolution(stability);
    solver->patchFvSchemes(stability);
    solver->patchControlDict(stability);
    solver->patchFvSolutionResidualControl(convergence);
    // From here on the case holds the presets, so a later Resume does not write them again.
    presetsToApply = false;
}

// One button, three meanings, chosen by runState: 1 is a run in progress and the press pauses it,
// 2 is a paused or ended run to be continued, and any other value builds a fresh case. The solver
// check, the boundary roles and the core count are skipped for a pause, which must not depend on
// them.
void MainWindow::on_pushButton_solStart_clicked()
{
    const QString solution = solutionFolder(projectDir);
    // Resume before the paused solver came to its stop: the pause is taken back and the run
    // goes on; a new run would kill it in the middle of a step.
    if (runState == 2 && solver->isRunning()) {
        // If the pause can no longer be taken back, runState stays 2 and only a message is shown,
        // so the user can press again once the solver has stopped.
        if (!solver->cancelPause()) {
            ui->statusBar->showMessage(
                tr("The solver is still stopping. Resume the run once it has stopped."));
            return;
        }
        runState = 1;
        ui->pushButton_solStart->setText(tr("Pause"));
        ui->pushButton_solRestart->setEnabled(false);
        Logger::instance().log(0, QString(), QStringLiteral("Simulation resumed."));
        showRunStart(ui->statusBar, true);
        return;
    }
    // The solver is looked for before the case is rebuilt: a run that cannot start leaves the
    // Solution folder as it was. A fresh run takes its case from Setup.
    if (runState != 1 && !Solver::checkSolverExecutable(
                             runState == 2 ? solution : projectDir + QStringLiteral("/Setup")))
        return;
    if (runState != 1) {
        // A resumed run reads the mesh already in Solution, so the roles go there. For a fresh run
        // they go into Mesh, from where copyMesh carries them into Solution; they must be set
        // before that copy.
        if (!applyBoundaryRoles(runState == 2 ? solution : projectDir + QStringLiteral("/Mesh")))
            return;
        solutionCoreCount();
    }
    manageTabs(QStringLiteral("solution"));

    if (runState == 1) {
        const Solver::PauseTarget target = solver->pause();
        // The state turns to 2 at once although the solver may still be working towards its stop.
        // That interval is what the first branch of this method handles.
        runState = 2;
        ui->pushButton_solStart->setText(tr("Resume"));
        ui->pushButton_solRestart->setEnabled(true);
        Logger::instance().log(0, QString(), QStringLiteral("Simulation paused."));
        ui->statusBar->showMessage(Solver::pausingMessage(target));
        return;
    }
    if (runState == 2) {
        // A case opened from its project has not had the presets yet.
        if (presetsToApply)
            applySolverPresets();
        resetSmartProgress();
        // The last argument tells a continuation (true) from a start on a fresh case (false).
        solver->run(solution, coreCount, true);
        // The state and the button change only if the solver really started. Otherwise runState
        // remains 2 and the next press tries to resume again.
        if (solver->isRunning()) {
            runState = 1;
            ui->pushButton_solStart->setText(tr("Pause"));
            ui->pushButton_solRestart->setEnabled(false);
            Logger::instance().log(0, QString(), QStringLiteral("Simulation resumed."));
        }
        showRunStart(ui->statusBar, solver->isRunning());
        return;
    }

    if (!rebuildSolutionFolder(QStringLiteral("Run")))
        return;
    if (!copyMesh(projectDir)) {
        Logger::instance().log(2, QStringLiteral("ERR006"),
                               QStringLiteral("Run: failed to copy polyMesh from Mesh."));
        return;
    }
    // This works on the copy in Solution, so the boundary file in Mesh keeps its patches as they
    // were. A failure is only a warning and the run goes on.
    if (!switchPorousBafflesToCyclic(solution + QStringLiteral("/constant/polyMesh/boundary"),
                                     setupModel->interfaces))
        Logger::instance().log(1, QString(),
                               QStringLiteral("Failed to switch porous baffle patch pairs to "
                                              "cyclic in Solution boundary."));
    writeCaseFoam(solution);
    writeMonitorFunctions();
    // Sent once the new folder is complete and before the presets are written and the solver
    // started.
    emit projectDirTo(projectDir);
    applySolverPresets();
    clearRunCharts();
    resetSmartProgress();
    solver->run(solution, coreCount, false);
    if (solver->isRunning()) {
        runState = 1;
        ui->pushButton_solStart->setText(tr("Pause"));
        ui->pushButton_solRestart->setEnabled(false);
    }
    showRunStart(ui->statusBar, solver->isRunning());
}

void MainWindow::on_pushButton_solRestart_clicked()
{
    const QString solution = solutionFolder(projectDir);
    // Checked before the present run is stopped: if the solver cannot be found, both that run and
    // its folder are left alone.
    if (!Solver::checkSolverExecutable(projectDir + QStringLiteral("/Setup")))
        return;
    solutionCoreCount();
    manageTabs(QStringLiteral("solution"));
    if (!applyBoundaryRoles(projectDir + QStringLiteral("/Mesh")))
        return;
    // The solver has to be gone before the folder is emptied, or it would go on writing into the
    // case being rebuilt.
    solver->stopHard();
    // An MPI launcher that has gone can leave its ranks writing into the folder for a while.
    vrix::solution::waitForCaseProcesses(solution, 15000);
    // Events still pending from the stopped run are delivered now. If simFinished came after the
    // lines below, it would set runState back to 2 and the button to Resume while the new run is
    // going.
    QCoreApplication::processEvents();

    runState = 1;
    ui->pushButton_solStart->setText(tr("Pause"));
    ui->pushButton_solRestart->setEnabled(false);

    clearRunCharts();
    resetSmartProgress();

    if (!rebuildSolutionFolder(QStringLiteral("Restart")))
        return;
    if (copyMesh(projectDir)) {
        Logger::instance().log(0, QStringLiteral("ERR007"),
                               QStringLiteral("Restart: polyMesh copied from Mesh to Solution."));
        if (!switchPorousBafflesToCyclic(solution + QStringLiteral("/constant/polyMesh/boundary"),
                                         setupModel->interfaces))
            Logger::instance().log(1, QString(),
                                   QStringLiteral("Failed to switch porous baffle patch pairs to "
                                                  "cyclic in Solution boundary."));
    } else {
        Logger::instance().log(2, QStringLiteral("ERR006"),
                               QStringLiteral("Restart: failed to copy polyMesh from Mesh."));
    }
    QString error;
    if (writeCaseFoam(solution, &error))
        Logger::instance().log(0, QString(),
                               QStringLiteral("Restart: case.foam created in Solution/"));
    else
        Logger::instance().log(
            1, QString(), QStringLiteral("Restart: could not create Solution/case.foam: %1").arg(error));
    // The stored history belongs to the run just discarded. If the project file cannot be reset,
    // the restart still goes on with a warning.
    if (!projectMgr->resetSolutionStage(projectDir))
        Logger::instance().log(1, QString(),
                               QStringLiteral("Restart: failed to reset solution history in .vrix"));
    writeMonitorFunctions();
    applySolverPresets();
    resetSmartProgress();
    solver->run(solution, coreCount, false);
    if (solver->isRunning())
        Logger::instance().log(0, QString(),
                               QStringLiteral("Restart: new simulation started from t=0."));
    showRunStart(ui->statusBar, solver->isRunning());
}

void MainWindow::on_pushButton_solNext_clicked()
{
    // A running solver still writes the case that Result would read.
    if (solver->isRunning()) {
        vrix::Prompt::information(
            this, tr("Solution"),
            tr("Pause the simulation and wait for it to stop before continuing to Result."));
        return;
    }
    const QString solution = solutionFolder(projectDir);
    const QString result = projectDir + QStringLiteral("/Result");
    QDir().mkpath(result);
    saveMonitoringChartImage(result + QStringLiteral("/monitoring.png"));
    saveChartImage(ui->graph_residuals, result + QStringLiteral("/residuals.png"));

    // The read-out's flows are the solver's face-flux sums, a volume flow for incompressible
    // solvers; the report gives them as mass flows in kg/s.
    const double toMassFlow = vrix::solution::faceFluxToMassFlow(
        applicationFromControlDict(solution), setupModel->fluidMaterial.density);
    // The factor turns a face-flux sum into kg/s: with an incompressible solver and a density of
    // 1000 kg/m3, an inflow of 0.002 m3/s is reported as 2. The imbalance is stored without it.
    QJsonObject report{{QStringLiteral("stability"), selectedStability},
                       {QStringLiteral("Qin"), massInflow * toMassFlow},
                       {QStringLiteral("Qout"), massOutflow * toMassFlow},
                       {QStringLiteral("imbalance"), massImbalance}};
    // A flow or imbalance that is no number (a diverged run's) is left out: the report says
    // it is not available.
    for (const QString& key : report.keys())
        if (report.value(key).isDouble() && !std::isfinite(report.value(key).toDouble()))
            report.remove(key);
    // The convection the run had: the written schemes, or upwind under the Conservative preset.
    const QJsonObject convection = convectionSummary(solution);
    if (!convection.isEmpty())
        report.insert(QStringLiteral("convection"), convection);
    // With vofEnabled the separate in and out flows give way to one net flow. If that is not
    // finite, the key is kept with a JSON null, unlike the values above, whose keys are removed.
    if (vofEnabled) {
        report.remove(QStringLiteral("Qin"));
        report.remove(QStringLiteral("Qout"));
        report.remove(QStringLiteral("imbalance"));
        report.insert(QStringLiteral("mass_flow_kind"), QStringLiteral("net"));
        report.insert(QStringLiteral("net_mass_flow_kg_s"),
                      std::isfinite(netMassFlow) ? QJsonValue(netMassFlow) : QJsonValue());
    }
    // The finite imbalance stands as the test for the whole balance: all five heat values are
    // written, or none.
    if (heatTransfer && std::isfinite(heatSample.imbalance)) {
        report.insert(QStringLiteral("heat_imbalance"), heatSample.imbalance);
        report.insert(QStringLiteral("heat_input_W"), heatSample.heatIn);
        report.insert(QStringLiteral("heat_output_W"), heatSample.heatOut);
        report.insert(QStringLiteral("heat_storage_W"), heatSample.storage);
        report.insert(QStringLiteral("heat_balance_time"), heatSample.time);
    }
    mergeReportSection(projectDir, QStringLiteral("solution"), report);

    // Stays true for a serial run, which has nothing to put together; saveSolutionStage records
    // the outcome.
    bool reconstructed = true;
    if (coreCount >= 2) {
        reconstructed = withWaitCursor([&] { return solver->runReconstructPar(solution); });
        if (!reconstructed)
            Logger::instance().log(
                1, QStringLiteral("WRN008"),
                QStringLiteral("reconstructPar failed after parallel run. Results remain "
                               "decomposed in processor* folders; post-processing may be "
                               "incomplete."));
    }
    // If the project file cannot be updated, the hand-over ends here: the tab icons stay as they
    // are and solutionToPost is not sent.
    if (!projectMgr->saveSolutionStage(projectDir, massImbalance, selectedStability,
                                       selectedConvergence, reconstructed)) {
        Logger::instance().log(2, QStringLiteral("ERR009"),
                               QStringLiteral("Failed to update .vrix for Solution to Result step."));
        ui->statusBar->showMessage(
            tr("Results available, but project file update failed. Check logs."));
        return;
    }
    QSize iconSize = ui->tabWidget->iconSize();
    if (!iconSize.isValid())
        iconSize = QSize(16, 16);
    // QIcon has no equality operator, so the two icons are compared by their rendered pixels,
    // which needs a valid size. A Result tab marked done goes back to pending, because it was
    // finished for an earlier state of the solution.
    if (ui->tabWidget->tabIcon(4).pixmap(iconSize).toImage() ==
        doneIcon.pixmap(iconSize).toImage())
        ui->tabWidget->setTabIcon(4, pendingIcon);
    ui->tabWidget->setTabIcon(3, doneIcon);
    ui->tabWidget->setTabEnabled(4, true);
    ui->tabWidget->setCurrentIndex(4);
    emit solutionToPost(solution);
    Logger::instance().log(0, QString(),
                           QStringLiteral("Simulation finished to Result stage initialized."));
    ui->statusBar->showMessage(tr("Hint: Create a point/line/plane to visualize the results."));
}

void MainWindow::simFinished()
{
    // The last values are drawn before the bar shows the end, and the monitors with every
    // value their files hold.
    flushSolutionCharts();
    completeMonitoringChart();
    finalStopRequested = false;
    // Done however the run ended, paused and failed runs included, so that the times written so
    // far are available outside the processor folders.
    if (coreCount > 1) {
        const bool ok =
            withWaitCursor([&] { return solver->runReconstructPar(solutionFolder(projectDir)); });
        if (!ok)
            Logger::instance().log(
                1, QStringLiteral("WRN008"),
                QStringLiteral("reconstructPar failed after stopping/finishing a parallel run. "
                               "Intermediate transient times may remain only in processor* "
                               "folders."));
    }
    showProgress(vrix::solution::endedProgress());
    // Even a run that came to its end counts as resumable: the next press of the button continues
    // the case, and only Re-run starts from scratch.
    runState = 2;
    ui->pushButton_solStart->setText(tr("Resume"));
    ui->pushButton_solRestart->setEnabled(true);
    // Failure is tested first, so a run that is both failed and paused is reported as failed.
    ui->statusBar->showMessage(
        solver->lastRunFailed()
            ? tr("Simulation failed: the solver terminated abnormally. See the log for the cause.")
        : solver->lastRunPaused()
            ? tr("Simulation paused at %1. Resume to continue it, or To Result to view the "
                 "results.")
                  .arg(solver->pausedAt())
            : tr("Simulation ended. Resume to continue it, or To Result to view the results."));
}

void MainWindow::showSolverStatusMessage(QString message)
{
    // A blank message would wipe the text now in the status bar, so it is dropped.
    if (message.trimmed().isEmpty())
        return;
    ui->statusBar->showMessage(message);
    showProgress({0, 0, 0, message});
}

// Runs for a change by the user; while a project is opened the combo's signals are blocked, so
// that nothing is sent to the solver then. The member is what the report and the project file
// later take.
void MainWindow::on_comboBox_stability_currentIndexChanged(int index)
{
    selectedStability = ui->comboBox_stability->itemText(index);
    emit stabilityToSolver(selectedStability);
}

// The counterpart for the convergence preset, likewise silent during opening; its member goes into
// the project file but not into the report.
void MainWindow::on_comboBox_convergence_currentIndexChanged(int index)
{
    selectedConvergence = ui->comboBox_convergence->itemText(index);
    emit convergenceToSolver(selectedConvergence);
}
