// The Setup stage's last step, To Solution: the run settings and the whole setup checked, the
// core count settled, the Setup case written and the Solution case built from it and the mesh,
// the setup section stored and the Solution tab opened. Every failed check stops the step.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "base/logger.h"
#include "base/namelists.h"
#include "platform/prompt.h"
#include "project/projectmanager.h"
#include "setup/model/boundaryrewriters.h"
#include "setup/model/casetext.h"
#include "setup/model/flametemperature.h"
#include "setup/model/flowpaths.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/stage/completionrules.h"
#include "setup/writers/casegeneration.h"
#include "setup/writers/zonecells.h"
#include "solver/solver.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTabBar>
#include <QThread>

namespace {

void logLine(int level, const QString& code, const QString& message)
{
    Logger::instance().log(level, code, message);
}

// Icons are compared as the tab bar draws them.
QImage tabIconImage(const QTabWidget* tabs, const QIcon& icon)
{
    QSize size = tabs->tabBar()->iconSize();
    if (!size.isValid())
        size = QSize(16, 16);
    return icon.pixmap(size).toImage();
}

}  // namespace

bool MainWindow::solverRunning() const
{
    return solver && solver->isRunning();
}

bool MainWindow::checkRunSettings()
{
    struct Field {
        QLineEdit* edit;
        QString label;
        bool whole;
    };
    const Field fields[] = {
        {ui->lineEdit_maxIterations, ui->label_maxiterations->text(), true},
        {ui->lineEdit_timestep, ui->label_timestep->text(), false},
        {ui->lineEdit_totaltime, tr("Simulation duration"), false},
        {ui->lineEdit_interval, tr("Output interval"), true},
        {ui->lineEdit_numCore, tr("CPU count"), true},
    };
    QStringList messages;
    QLineEdit* firstBad = nullptr;
    for (const Field& f : fields) {
        // A field the time scheme switched off holds nothing the run uses.
        if (!f.edit->isEnabled())
            continue;
        const QString message = positiveFieldMessage(f.edit->text(), f.label, f.whole);
        if (message.isEmpty())
            continue;
        messages.append(message);
        if (!firstBad)
            firstBad = f.edit;
    }
    if (messages.isEmpty())
        return true;
    vrix::Prompt::warning(this, tr("Setup check failed"), messages.join(QLatin1Char('\n')));
    firstBad->setFocus();
    firstBad->selectAll();
    return false;
}

bool MainWindow::checkZonesAgainstMesh()
{
    const QStringList porousGone = namesNotIn(porousCoefficients.keys(), meshPorousZoneNames());
    const QStringList rotatingGone =
        namesNotIn(setupModel->rotatingRpm.keys(), meshRotatingZoneNames());
    if (!porousGone.isEmpty()) {
        vrix::Prompt::warning(
            this, tr("Invalid porous zone assignment"),
            tr("The porous setup still references zone(s) that are not present in the current "
               "mesh:\n\n%1\n\nPlease reopen the porous zone dialog and assign only the current "
               "mesh zone(s).")
                .arg(porousGone.join(QStringLiteral(", "))));
        return false;
    }
    if (!rotatingGone.isEmpty()) {
        vrix::Prompt::warning(
            this, tr("Invalid rotating zone assignment"),
            tr("The rotating setup still references zone(s) that are not present in the current "
               "mesh:\n\n%1\n\nPlease reopen the rotating zone dialog and assign only the "
               "current mesh zone(s).")
                .arg(rotatingGone.join(QStringLiteral(", "))));
        return false;
    }
    // QMap walks its zones in ascending name order.
    for (auto it = porousCoefficients.cbegin(); it != porousCoefficients.cend(); ++it) {
        const QStringList errors =
            porousZoneErrors(it.key(), porousResistances.value(it.key()), it.value().x(),
                             it.value().y(), it.value().z(), porousLengths.value(it.key(), 1.0));
        if (!errors.isEmpty()) {
            vrix::Prompt::warning(this, tr("Setup check failed"),
                                  errors.join(QLatin1Char('\n')));
            return false;
        }
    }
    return true;
}

void MainWindow::reapplyZones()
{
    const QMap<QString, QString> axes = setupModel->rotatingAxes;
    const QMap<QString, double> speeds = setupModel->rotatingRpm;
    setupModel->clearZoneAssignments();
    for (auto it = porousCoefficients.cbegin(); it != porousCoefficients.cend(); ++it) {
        setupModel->setPorous(it.key(), it.value().x(), it.value().y(), it.value().z(),
                              porousLengths.value(it.key(), 1.0));
        setupModel->setPorousResistance(it.key(), porousResistances.value(it.key()));
    }
    for (auto it = speeds.cbegin(); it != speeds.cend(); ++it)
        setupModel->setRotating(it.key(), axes.value(it.key()), it.value());
}

bool MainWindow::buildSolutionCase()
{
    const QString setupCase = projectDir + QStringLiteral("/Setup");
    const QString solution = projectDir + QStringLiteral("/Solution");
    // Old time and processor folders must not mix into the new case: the folder is emptied
    // for sure, or nothing goes on.
    if (!recreateEmptyFolder(solution)) {
        vrix::Prompt::warning(this, tr("Setup"),
                              tr("Could not prepare the Solution folder. Check file access and "
                                 "try again."));
        logLine(2, QStringLiteral("ERR005"), tr("Failed to empty the Solution folder."));
        return false;
    }
    // The earlier run went with the folder: nothing is left to resume, and the next start must
    // be a fresh run, which writes the monitors and the presets into the new case.
    runState = 0;
    ui->pushButton_solStart->setText(tr("Run"));
    ui->pushButton_solRestart->setEnabled(false);
    const auto copy = [this](const QString& from, const QString& to) {
        return caseFolderCopy ? caseFolderCopy(from, to) : copyFolderTree(from, to);
    };
    for (const char* name : {"0", "constant", "system"}) {
        const QString folder = QLatin1String(name);
        if (!copy(setupCase + QLatin1Char('/') + folder, solution + QLatin1Char('/') + folder)) {
            logLine(2, QStringLiteral("ERR005"), tr("Failed to copy Setup folder: %1").arg(folder));
            return false;
        }
    }
    const QString polyMesh = solution + QStringLiteral("/constant/polyMesh");
    QDir(polyMesh).removeRecursively();
    if (!copy(projectDir + QStringLiteral("/Mesh/constant/polyMesh"), polyMesh)) {
        // A Solution case without its mesh cannot run: the stage does not move on.
        logLine(2, QStringLiteral("ERR006"), tr("Failed to copy polyMesh from Mesh."));
        return false;
    }
    logLine(0, QString(), tr("polyMesh copied from Mesh to Solution."));

    const QString boundary = polyMesh + QStringLiteral("/boundary");
    bool cyclicFailed = false;
    for (const strInterface& record : setupModel->interfaces) {
        if (!isFanOrPorousInterface(record))
            continue;
        const QString master = interfaceMasterPatch(record);
        const QString slave = interfaceSlavePatch(record);
        if (master.isEmpty() || slave.isEmpty() || !dictionaryHasBlock(boundary, master) ||
            !dictionaryHasBlock(boundary, slave))
            continue;
        if (!makeInterfacePatchesCyclic(boundary, master, slave))
            cyclicFailed = true;
    }
    if (cyclicFailed)
        logLine(1, QString(),
                tr("Failed to switch flow-through interface patch pairs to cyclic in Solution "
                   "boundary."));
    if (heatTransfer && radiationModel == 1 &&
        !addWallGroups(boundary, QStringLiteral("viewFactorWall")))
        logLine(1, QString(), tr("Failed to add viewFactorWall group to Solution boundary."));

    QFile marker(solution + QStringLiteral("/case.foam"));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate) && marker.write("\n") == 1) {
        marker.close();
        logLine(0, QString(), tr("case.foam created in Solution/"));
    } else {
        logLine(1, QString(), tr("Could not create Solution/case.foam: %1").arg(marker.errorString()));
    }
    return true;
}

void MainWindow::on_pushButton_setNext_clicked()
{
    if (solverRunning()) {
        vrix::Prompt::warning(this, tr("Setup"),
                              tr("Stop the running simulation before rebuilding the Solution "
                                 "case."));
        return;
    }
    if (!checkRunSettings())
        return;
    if (projectDir.trimmed().isEmpty() || !QFileInfo(projectDir).isDir()) {
        vrix::Prompt::warning(this, tr("Setup check failed"),
                              tr("Open or save a project before proceeding to Solution."));
        return;
    }

    const setupConfig typed = readSetupConfigFromUi();
    steadyFlow = typed.steady;
    iterationCount = typed.iteration_number;
    timeStep = typed.time_step;
    totalTime = typed.total_step;
    writeInterval = typed.write_interval;
    requestedCoreCount = ui->lineEdit_numCore->text().trimmed().toInt();

    setupModel->setPath(projectDir);
    setupModel->setMaterial(fluidMaterial);
    setupModel->setSolidMaterial(solidMaterial);
    setupModel->applyConfig(typed);
    synchronizeRotatingZoneAssignments(meshRotatingZoneNames());

    if (!setupModel->setupCheck()) {
        logLine(2, QStringLiteral("ERR007"),
                tr("Setup check failed: review the reported settings or boundary conditions."));
        return;
    }

    const int threads = hardwareThreadCount ? hardwareThreadCount() : QThread::idealThreadCount();
    const CoreCountDecision cores = decideCoreCount(threads, requestedCoreCount, meshCellCount);
    requestedCoreCount = cores.requested;
    coreCount = cores.cores;
    if (cores.excessive)
        vrix::Prompt::information(
            this, tr("Core count may be excessive"),
            tr("Mesh size: %1 cells.\n\nRequested: %2 cores.\nSuggested maximum: %3 cores.\n\n"
               "Using too many cores on a small mesh can slow down CFD due to parallel "
               "overhead.\n")
                .arg(meshCellCount)
                .arg(cores.requested)
                .arg(cores.suggestedMax));
    {
        // The field shows what the run gets; what was asked for stays the request.
        const QSignalBlocker quiet(ui->lineEdit_numCore);
        ui->lineEdit_numCore->setText(QString::number(coreCount));
    }

    if (!checkZonesAgainstMesh())
        return;
    reapplyZones();
    setupConfig final = readSetupConfigFromUi();
    final.num_core = coreCount;
    setupModel->applyConfig(final);
    logLine(0, QString(),
            tr("Solver cores: %1 (machine threads %2, allowed maximum %3).")
                .arg(coreCount)
                .arg(cores.ideal)
                .arg(cores.allowedMax));

    // Writers read the boundary records from the project file: a number the open reset must
    // reach it first.
    if (boundaryRecordsReset && !storeBoundaryRecords()) {
        logLine(2, QStringLiteral("ERR007"), tr("Failed to save Setup/Solution stage to .vrix."));
        vrix::Prompt::warning(this, tr("Save error"),
                              tr("Failed to update project file with Setup/Solution data."));
        return;
    }
    const CaseGeneration written = generateCase(*setupModel);
    if (!written.written) {
        vrix::Prompt::warning(this, written.title, written.messages.join(QLatin1Char('\n')));
        return;
    }
    // What the mesh makes of the zones does not stop the step: the case is written without what
    // has no effect and with cut walls standing still, and the user learns why.
    const QStringList notices = zoneNotices(*setupModel);
    if (!notices.isEmpty()) {
        for (const QString& notice : notices)
            logLine(1, QString(), notice);
        vrix::Prompt::information(this, tr("Zones"), notices.join(QStringLiteral("\n\n")));
    }
    // An inlet that feeds a closed pocket runs, but not to a flow: the user hears of it before
    // the run, which would otherwise end after its iterations as if it had worked.
    if (simulationType == 1) {
        const QString pocket = closedPocketWarning(
            inletsWithoutOutflow(projectDir + QStringLiteral("/Mesh/constant/polyMesh"),
                                 setupModel->inlets, setupModel->outlets,
                                 setupModel->interfaces));
        if (!pocket.isEmpty()) {
            logLine(1, QStringLiteral("SET_POCKET"), pocket);
            vrix::Prompt::warning(this, tr("Closed pocket"), pocket);
        }
    }
    // A constant heat capacity is the user's to choose, but its effect on the flame is told.
    if (const QString warning = constantHeatCapacityWarning(*setupModel); !warning.isEmpty()) {
        logLine(1, QStringLiteral("SET_CONSTANT_CP"), warning);
        vrix::Prompt::warning(this, tr("Constant heat capacity"), warning);
    }
    const QJsonObject section = setupSectionObject(true);
    if (!buildSolutionCase())
        return;

    if (!projectMgr || !projectMgr->saveSetupStage(projectDir, section, true)) {
        logLine(2, QStringLiteral("ERR007"), tr("Failed to save Setup/Solution stage to .vrix."));
        vrix::Prompt::warning(this, tr("Save error"),
                              tr("Failed to update project file with Setup/Solution data."));
        return;
    }
    setupModel->emitSetupReport();
    QTabWidget* tabs = ui->tabWidget;
    const QImage solutionIcon = tabIconImage(tabs, tabs->tabIcon(3));
    if (!solutionIcon.isNull() && solutionIcon == tabIconImage(tabs, doneIcon))
        for (int index : {3, 4})
            if (index < tabs->count())
                tabs->setTabIcon(index, pendingIcon);
    tabs->setTabIcon(2, doneIcon);
    tabs->setTabEnabled(3, true);
    tabs->setCurrentIndex(3);
    logLine(0, QString(), tr("Setup stage finalized -> Solution stage initialized."));
    populateFace();
    ui->statusBar->showMessage(tr("Hint: Create a Monitoring point/face and Run simulation."));
}
