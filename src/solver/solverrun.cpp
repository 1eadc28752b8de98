#include "base/logger.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"
#include "platform/tools.h"
#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "solver/dicttext.h"
#include "solver/presets.h"
#include "solver/regionprep.h"
#include "solver/solver.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace {

void warn(const QString& title, const QString& text)
{
    vrix::Prompt::warning(nullptr, title, text);
}

// A tool of the OpenFOAM installation, or empty when it is not there.
QString foamTool(const vrix::platform::OpenFoamInstall& install, const QString& name)
{
    return install.hasExecutable(name) ? install.executable(name) : QString();
}

// Runs a program in `folder` to its end, its output merged into one channel; false when it
// did not start.
bool runToEnd(QProcess& process, const QString& program, const QStringList& arguments,
              const QString& folder, const QProcessEnvironment& environment)
{
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(30000))
        return false;
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return true;
}

bool endedWell(const QProcess& process)
{
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Said once per session: a run of a flux-reconstructing solver on Debian's own executable, when
// the set-up could not build it again.
void noteDebianSolver(const vrix::platform::OpenFoamInstall& install, const QString& app)
{
    static bool said = false;
    if (said || !vrix::platform::reconstructsVelocityFromFluxes(app) || install.isRebuilt(app))
        return;
    said = true;
    Logger::instance().log(
        1, QStringLiteral("WARN_SOLVER_BUILD"),
        QStringLiteral("The rebuilt OpenFOAM solvers are not installed in %1, so %2 runs on "
                       "Debian's executable. Debian's %3 compute a wrong velocity in cells that are "
                       "not axis-aligned boxes (around curved or slanted surfaces and wherever "
                       "snappyHexMesh moved points): runs with buoyancy or radiation, conjugate "
                       "heat-transfer and two-phase runs can diverge or end with a wrong flow. "
                       "Run scripts/install-deps.sh as root to build them.")
            .arg(install.solversDir, app,
                 vrix::platform::fluxReconstructingSolvers().join(QStringLiteral(", "))));
}

void reportMissingSolver(const QString& app, const QString& binDir)
{
    Logger::instance().log(2, QStringLiteral("ERR_APP"),
                           QStringLiteral("Solver executable not found: ") + app +
                               QStringLiteral(" in ") + binDir);
    warn(QStringLiteral("❌ Solver"), QStringLiteral("Solver executable not found:\n") + app +
                                         QStringLiteral("\n\nSearched in:\n") + binDir);
}

// The largest time a folder of the case is named by; 0 without one.
double latestSavedTime(const QString& caseFolder)
{
    double latest = 0;
    for (const QString& name : QDir(caseFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const double time = QLocale::c().toDouble(name, &ok);
        if (ok && std::isfinite(time))
            latest = std::max(latest, time);
    }
    return latest;
}

}  // namespace

bool Solver::checkSolverExecutable(const QString& casePath)
{
    const QString app = applicationFromControlDict(casePath);
    if (app.isEmpty())
        return true;
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    if (install.hasExecutable(app))
        return true;
    reportMissingSolver(app, install.binDir);
    return false;
}

bool Solver::runFoamUtility(const QString& program, const QStringList& arguments,
                            const QString& label)
{
    if (program.isEmpty()) {
        Logger::instance().log(1, QStringLiteral("WARN_TOOL"),
                               label + QStringLiteral(" executable not found, skipping."));
        return false;
    }
    QProcess process;
    if (!runToEnd(process, program, arguments, caseFolder_, utilityEnvironment_)) {
        Logger::instance().log(2, QStringLiteral("ERR044"), label + QStringLiteral(" failed to start."));
        return false;
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (!endedWell(process)) {
        Logger::instance().log(2, QStringLiteral("ERR045"),
                               label + QStringLiteral(" failed with exit code ") +
                                   QString::number(process.exitCode()) +
                                   (output.isEmpty() ? QString() : QStringLiteral("\n") + output));
        return false;
    }
    if (!output.isEmpty())
        Logger::instance().log(0, QString(), label + QStringLiteral(" output:\n") + output);
    return true;
}

QString Solver::latestTimeDir(const QString& rootPath)
{
    const QDir dir(rootPath);
    if (rootPath.isEmpty() || !dir.exists())
        return {};
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (names.isEmpty())
        return {};
    // Numbers first, by value; other names after them, by character code: a consistent order
    // that agrees with comparing numbers whenever every name is one.
    auto key = [](const QString& name, double* value) {
        bool ok = false;
        *value = QLocale::c().toDouble(name, &ok);
        return ok;
    };
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        double x = 0, y = 0;
        const bool na = key(a, &x), nb = key(b, &y);
        if (na && nb)
            return x < y;
        if (na != nb)
            return na;
        return a < b;
    });
    return names.last();
}

void Solver::retireProcess()
{
    if (!process_)
        return;
    processRunning_ = false;
    process_->blockSignals(true);
    disconnect(process_, nullptr, this, nullptr);
    if (process_->state() != QProcess::NotRunning)
        killAndWait(2000);
    // A finished process has closed its channels; reading it then only draws a warning.
    if (process_->isOpen())
        process_->readAll();
    delete process_;
}

bool Solver::startHeatBalance(bool resumeState)
{
    const bool balancing =
        prepareHeatBalance(heatBalance_, caseFolder_, heatTransfer_, resumeState);
    HeatBalanceSample start;
    QString reason = heatBalance_.reason;
    if (balancing && resumeState) {
        start = readHeatBalanceFile(caseFolder_);
        reason = start.reason;
    } else if (balancing) {
        reason = QStringLiteral("Waiting for the first complete heat-balance sample.");
    }
    emit heatBalanceToMainWin(start.heatIn, start.heatOut, start.storage, start.time, reason,
                              start.radiated);
    return balancing;
}

void Solver::run(const QString& casePath, int numCores, bool resumeState)
{
    // A run that cannot start changes nothing: neither the case nor the state of the last run.
    if (!checkSolverExecutable(casePath))
        return;
    // The run before: its end is reported first when its process has ended; the output of one
    // still running is dropped with it below.
    if (process_ && process_->state() != QProcess::NotRunning)
        discardOutput();
    else
        settleOutput();
    // The samples of a run dropped above are kept before the new run's balance replaces them.
    saveHeatBalance(true);
    // 1-4: settings, transient alignment, stop setting, application.
    setProjectDir(QFileInfo(casePath).absoluteDir().absolutePath());
    caseFolder_ = casePath;
    if (usesKOmegaSSTSAS(caseFolder_))
        steady_ = false;
    if (!steady_)
        alignTransientOutput(caseFolder_, projectFolder_);
    setControlDictStopAt(caseFolder_, QStringLiteral("endTime;"));
    const QString app = applicationFromControlDict(caseFolder_);
    application_ = app.isEmpty() ? QStringLiteral("simpleFoam") : app;

    // 5-6: heat balance and its starting state. A conjugate case is balanced once its regions
    // are split (20-22).
    const bool conjugate = app.startsWith(QLatin1String("chtMultiRegion"), Qt::CaseInsensitive);
    thermalTracker_ = ThermalConvergenceTracker();
    thermalConverged_ = false;
    solverConverged_ = false;
    convergedStop_ = false;
    lastBalance_.reset();
    heatBalance_ = HeatBalanceMonitor();
    bool balancing = !conjugate && startHeatBalance(resumeState);

    // 7: convergence bookkeeping.
    residualTargets_ = collectResidualTargets(caseFolder_, convergencePreset_);
    velocityComponents_ =
        resolvedVelocityComponentsOfCase(caseFolder_);
    forgetLatestResiduals();
    consecutiveConvergedSteps_ = 0;
    lastCheckedIteration_ = 0;
    stopRequested_ = false;
    pause_.reset();
    // The solver starts from the case's latest saved time, and counts its saves by run time
    // from there.
    runStartTime_ = latestSavedTime(caseFolder_);
    resetOutputParser(resumeState);

    // 8-10: outputs of an earlier run, case.foam, the log line.
    if (!resumeState) {
        QFile::remove(caseFolder_ + QStringLiteral("/netMassFlow.json"));
        emit netMassFlowToMainWin(std::numeric_limits<double>::quiet_NaN());
        QDir(caseFolder_ + QStringLiteral("/postProcessing")).removeRecursively();
        QFile::remove(caseFolder_ + QStringLiteral("/residuals.csv"));
        QFile::remove(caseFolder_ + QStringLiteral("/log.") + application_);
    }
    {
        QFile caseFoam(caseFolder_ + QStringLiteral("/case.foam"));
        if (caseFoam.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            caseFoam.close();
    }
    Logger::instance().log(0, QString(),
                           resumeState ? QStringLiteral("▶️ Resuming simulation from latestTime…")
                                       : QStringLiteral("▶️ Starting simulation from scratch…"));

    pointRegions_.clear();
    monitorProjectStamp_.reset();

    // 11-12: a fresh process.
    retireProcess();
    process_ = new QProcess(this);
    process_->setWorkingDirectory(caseFolder_);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    connect(process_, &QProcess::finished, this, &Solver::processFinished, Qt::UniqueConnection);

    // 13-18: tools and environment.
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    if (app.isEmpty()) {
        Logger::instance().log(2, QStringLiteral("ERR_APP"),
                               QStringLiteral("controlDict has no 'application' entry."));
        warn(QStringLiteral("❌ Solver"), QStringLiteral("system/controlDict has no 'application' entry."));
        return;
    }
    const QString solverProgram = foamTool(install, app);
    if (solverProgram.isEmpty()) {
        reportMissingSolver(app, install.binDir);
        return;
    }
    noteDebianSolver(install, app);
    const QString decomposePar = foamTool(install, QStringLiteral("decomposePar"));
    const QString splitMeshRegions = foamTool(install, QStringLiteral("splitMeshRegions"));
    const QString faceAgglomerate = foamTool(install, QStringLiteral("faceAgglomerate"));
    const QString viewFactorsGen = foamTool(install, QStringLiteral("viewFactorsGen"));
    const QString launcher = vrix::platform::mpiLauncher();
    utilityEnvironment_ = install.environment();
    process_->setProcessEnvironment(utilityEnvironment_);
    const QString nativeCase = QDir::toNativeSeparators(caseFolder_);

    // 19: the phase distribution of a fresh two-phase run.
    if (app == QLatin1String("interFoam") && !resumeState &&
        !runFoamUtility(foamTool(install, QStringLiteral("setFields")),
                        {QStringLiteral("-case"), nativeCase}, QStringLiteral("setFields"))) {
        warn(QStringLiteral("VOF initialization"),
             QStringLiteral("setFields could not initialize the phase distribution. The solver was "
                            "not started. See the log for details."));
        return;
    }

    // 20-22: conjugate heat transfer and view-factor radiation.
    bool parallel = numCores >= 2 && !launcher.isEmpty() && !decomposePar.isEmpty();
    if (conjugate && !prepareConjugateCase(nativeCase, splitMeshRegions))
        return;
    if (!prepareRadiation(conjugate, faceAgglomerate, viewFactorsGen))
        return;
    if (conjugate)
        balancing = startHeatBalance(resumeState);

    // 23: decomposition; a failed split runs serially.
    QStringList regionArguments;
    if (conjugate)
        regionArguments << QStringLiteral("-allRegions");
    if (parallel) {
        if (!updateDecomposeParDict(caseFolder_, numCores)) {
            Logger::instance().log(2, QString(),
                                   QStringLiteral("Failed to update the CPU count in decomposeParDict."));
            return;
        }
        parallel = runFoamUtility(decomposePar,
                                  QStringList{QStringLiteral("-case"), nativeCase, QStringLiteral("-force")} +
                                      regionArguments,
                                  QStringLiteral("decomposePar"));
        if (parallel && !prepareParallelRadiation(conjugate, numCores, launcher,
                                                  faceAgglomerate, viewFactorsGen))
            return;
    }

    // 24: start.
    QString program = solverProgram;
    QStringList arguments{QStringLiteral("-case"), nativeCase};
    if (parallel) {
        program = launcher;
        arguments = vrix::platform::mpiLauncherOptions() +
                    QStringList{QStringLiteral("-np"), QString::number(numCores), solverProgram,
                                QStringLiteral("-case"), nativeCase, QStringLiteral("-parallel")};
    }
    processRunning_ = true;
    // The process writes its output and its errors into a pipe of its own that the output
    // thread reads: none of it passes through this thread.
    int output[2] = {-1, -1};
    bool started = false;
    pacedOutput_ = steady_ && balancing;
    if (::pipe2(output, O_CLOEXEC) == 0) {
        ::fcntl(output[0], F_SETFL, O_NONBLOCK);
        // Room for the solver to write ahead while a block is parsed; a paced run's solver gets
        // one page (the smallest size a pipe can have) and waits for the parser.
        ::fcntl(output[0], F_SETPIPE_SZ, pacedOutput_ ? int(::sysconf(_SC_PAGESIZE)) : 1 << 20);
        const int writeEnd = output[1];
        process_->setChildProcessModifier([writeEnd] {
            ::dup2(writeEnd, STDOUT_FILENO);
            ::dup2(writeEnd, STDERR_FILENO);
        });
        process_->start(program, arguments, QIODevice::ReadWrite);
        started = process_->waitForStarted(30000);
        ::close(output[1]);
        if (started)
            readOutputFrom(output[0]);
        else
            ::close(output[0]);
    }
    if (started) {
        Logger::instance().log(0, QString(),
                               QStringLiteral("Solver executable: ") + solverProgram +
                                   (parallel ? QStringLiteral(" (%1 ranks under %2)")
                                                   .arg(numCores)
                                                   .arg(launcher)
                                             : QString()));
        Logger::instance().log(0, QString(), QStringLiteral("Solver started. Monitoring residuals…"));
    } else {
        processRunning_ = false;
        Logger::instance().log(2, QStringLiteral("ERR046"), QStringLiteral("❌ Solver failed to start!"));
    }
}

bool Solver::runReconstructPar(const QString& casePath)
{
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    const QString program = foamTool(install, QStringLiteral("reconstructPar"));
    if (program.isEmpty())
        return false;
    QStringList arguments{QStringLiteral("-case"), QDir::toNativeSeparators(casePath)};
    // A conjugate case keeps each region's processor meshes apart.
    if (!regionSubfolders(casePath + QStringLiteral("/system")).isEmpty() &&
        applicationFromControlDict(casePath).startsWith(QLatin1String("chtMultiRegion"),
                                                        Qt::CaseInsensitive))
        arguments << QStringLiteral("-allRegions");
    QProcess process;
    return runToEnd(process, program, arguments, casePath, install.environment()) && endedWell(process);
}
