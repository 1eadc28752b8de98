#include "base/logger.h"
#include "solver/dicttext.h"
#include "solver/solver.h"

#include <cmath>

bool setControlDictStopAt(const QString& casePath, const QString& value)
{
    const QString path = casePath + QStringLiteral("/system/controlDict");
    QString text;
    if (!readUtf8File(path, &text))
        return false;
    QStringList lines = text.split(QLatin1Char('\n'));
    const QString entry = QStringLiteral("stopAt\t") + value;
    int stopLine = -1, startLine = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (stopLine < 0 && trimmed.startsWith(QLatin1String("stopAt")) &&
            trimmed.contains(QLatin1Char(';')))
            stopLine = i;
        if (startLine < 0 && trimmed.startsWith(QLatin1String("startTime")))
            startLine = i;
    }
    if (stopLine >= 0) {
        const QString& line = lines[stopLine];
        int indent = 0;
        while (indent < line.size() && line.at(indent).isSpace())
            ++indent;
        lines[stopLine] = line.left(indent) + entry;
    } else if (startLine >= 0) {
        lines.insert(startLine + 1, entry);
    } else {
        lines.append(entry);
    }
    return saveAndTouch(path, lines.join(QLatin1Char('\n')));
}

void Solver::requestStop()
{
    stop(true);
}

void Solver::stop(bool mayForce)
{
    // The output thread asks for the clean stop of its run's convergence: it knows of the process
    // only whether it still runs, and never kills it itself. The window's thread asks without
    // waiting for the parser: the request is all the two share.
    const bool output = onOutputThread();
    if (!output && !process_) {
        logInOrder(1, QString(), QStringLiteral("⚠️ No solver process to stop."));
        return;
    }
    if (output ? !processRunning_ : process_->state() == QProcess::NotRunning) {
        logInOrder(0, QString(), QStringLiteral("Solver already stopped."));
        stopRequested_ = false;
        return;
    }
    if (stopRequested_) {
        if (output || !mayForce)
            return;
        logInOrder(1, QString(),
                   QStringLiteral("⚠️ Force stopping solver (final write NOT guaranteed)…"));
        killAndWait(3000);
        setControlDictStopAt(caseFolder_, QStringLiteral("endTime;"));
        stopRequested_ = false;
        return;
    }
    requestCleanStop(QStringLiteral("writeNow"),
                     QStringLiteral("ℹ️ Requesting OpenFOAM stopAt=writeNow (clean stop + final write)…"));
}

void Solver::requestConvergedStop()
{
    // A stop already on its way is not turned into a kill, also when the output thread's own
    // convergence check asks for it between this check and the request.
    if (stopRequested_)
        return;
    stop(false);
    if (stopRequested_)
        convergedStop_ = true;
}

void Solver::requestCleanStop(const QString& value, const QString& announcement)
{
    logInOrder(0, QString(), announcement);
    if (setControlDictStopAt(caseFolder_, value + QLatin1Char(';'))) {
        stopRequested_ = true;
        return;
    }
    cleanStopFailed(value);
}

void Solver::cleanStopFailed(const QString& value)
{
    logInOrder(2, QStringLiteral("ERR046"),
               QStringLiteral("❌ Failed to edit controlDict (stopAt=%1). Forcing stop.").arg(value));
    stopRequested_ = false;
    if (!onOutputThread()) {
        killAndWait(3000);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (process_ && process_->state() != QProcess::NotRunning)
                killAndWait(3000);
        },
        Qt::QueuedConnection);
}

Solver::PauseTarget Solver::pause()
{
    // Nothing to pause, or a stop already pending: the two-step stop says so, or kills.
    if (!isRunning() || stopRequested_) {
        requestStop();
        return {};
    }
    PauseTarget target;
    bool stopAsked = false;
    {
        // The output thread moves a pending pause on as the solver passes its target: the
        // target and the case's stop entry change together.
        const auto state = hold(outputStateMutex_);
        pauseSchedule_ = readSaveSchedule(caseFolder_, runStartTime_, steady_);
        const double next =
            nextSaveAfter(pauseSchedule_, std::isnan(lastTime_) ? runStartTime_ : lastTime_);
        if (std::isfinite(next)) {
            target = later(pauseSchedule_, next, pauseSchedule_.endTime)
                         ? PauseTarget{PauseTarget::EndTime, pauseSchedule_.endTime}
                         : PauseTarget{PauseTarget::NextSave, next};
        }
        // The solver stops once it has saved its next scheduled time; writing the step it is at
        // would put a saved time off the schedule, and a resumed run counts its saves from it.
        if (target.kind == PauseTarget::NextSave) {
            stopAsked = setControlDictStopAt(caseFolder_, QStringLiteral("nextWrite;"));
            stopRequested_ = stopAsked;
        }
        if (target.kind != PauseTarget::NextSave || stopAsked)
            pause_ = target;
    }
    const QString at = QString::number(target.time, 'g', 12);
    switch (target.kind) {
    case PauseTarget::NextSave:
        logInOrder(0, QString(),
                   QStringLiteral("ℹ️ Requesting OpenFOAM stopAt=nextWrite (clean stop at the next "
                                  "saved time, t = %1 s)…")
                       .arg(at));
        if (!stopAsked)
            cleanStopFailed(QStringLiteral("nextWrite"));
        break;
    case PauseTarget::EndTime:
        // OpenFOAM ignores the end time while it waits for its next save: the run is left to
        // end as it is.
        logInOrder(0, QString(),
                   QStringLiteral("ℹ️ The next saved time lies past the end time: the solver "
                                  "runs on to its end, t = %1 s.")
                       .arg(at));
        break;
    case PauseTarget::CurrentStep:
        requestStop();
        break;
    }
    if (!isRunning()) {
        const auto state = hold(outputStateMutex_);
        pause_.reset();
    }
    return target;
}

bool Solver::cancelPause()
{
    {
        const auto state = hold(outputStateMutex_);
        if (!isRunning() || !pause_)
            return false;
        if (!setControlDictStopAt(caseFolder_, QStringLiteral("endTime;")))
            return false;
        pause_.reset();
        stopRequested_ = false;
    }
    Logger::instance().log(0, QString(),
                           QStringLiteral("Pause taken back: the solver runs on to its end."));
    return true;
}

QString Solver::pausingMessage(const PauseTarget& target)
{
    const QString at = QString::number(target.time, 'g', 12);
    switch (target.kind) {
    case PauseTarget::NextSave:
        return tr("Pausing: the solver stops at its next saved time, t = %1 s.").arg(at);
    case PauseTarget::EndTime:
        return tr("Pausing: the next saved time lies past the end, so the solver runs on to its "
                  "end time, t = %1 s.")
            .arg(at);
    case PauseTarget::CurrentStep:
        break;
    }
    return tr("Pausing: the solver writes its current step and stops.");
}

QString Solver::pausedAt() const
{
    if (steady_)
        return tr("iteration %1").arg(lastRunIteration_);
    return tr("t = %1 s").arg(QString::number(lastRunTime_, 'g', 12));
}

void Solver::followPause(double time)
{
    if (!pause_ || pause_->kind != PauseTarget::NextSave)
        return;
    if (!later(pauseSchedule_, time, pause_->time))
        return;
    const double next = nextSaveAfter(pauseSchedule_, time);
    if (later(pauseSchedule_, next, pauseSchedule_.endTime)) {
        // Waiting for a save past the end would run the solver past it.
        setControlDictStopAt(caseFolder_, QStringLiteral("endTime;"));
        stopRequested_ = false;
        pause_ = PauseTarget{PauseTarget::EndTime, pauseSchedule_.endTime};
    } else {
        pause_->time = next;
    }
    report(&Solver::statusMessageToMainWin, pausingMessage(*pause_));
}

void Solver::killAndWait(int milliseconds)
{
    // An MPI launcher forwards a termination to its ranks and lets them end; killing it outright
    // leaves ranks writing for seconds. So: terminate first, kill only after the wait.
    process_->terminate();
    if (!process_->waitForFinished(milliseconds) && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(milliseconds);
    }
}

void Solver::stopHard()
{
    // Output read before the process went may still wait for the parser: it goes too.
    if (!process_) {
        discardOutput();
        return;
    }
    retireProcess();
    process_ = nullptr;
    discardOutput();
    const auto state = hold(outputStateMutex_);
    // The samples parsed before the stop are kept, as a run's end keeps them.
    saveHeatBalance(true);
    lineBuffer_.clear();
    pendingResiduals_.clear();
    residualsTaken_.clear();
}

void Solver::resetState()
{
    stopRequested_ = false;
    // A run killed here ends as any run does: the rest of its output is parsed and its end
    // reported before the state goes.
    if (process_ && process_->state() != QProcess::NotRunning)
        killAndWait(2000);
    settleOutput();
    const auto state = hold(outputStateMutex_);
    caseFolder_.clear();
    projectFolder_.clear();
    application_.clear();
    steady_ = true;
    heatTransfer_ = false;
    meshVolume_ = std::numeric_limits<double>::quiet_NaN();
    flowThroughTime_ = std::numeric_limits<double>::quiet_NaN();
    hasFreestreamInlet_ = false;
    inletNames_.clear();
    outletNames_.clear();
    inletSet_.clear();
    outletSet_.clear();
    thermalConverged_ = false;
    lastRunFailed_ = false;
    pause_.reset();
    lastRunPaused_ = false;
    lastRunTime_ = std::numeric_limits<double>::quiet_NaN();
    lastRunIteration_ = 0;
    runStartTime_ = 0;
    convergencePreset_ = QStringLiteral("Default");
    residualTargets_.clear();
    velocityComponents_ = kAllVelocityComponents;
    currentIteration_ = 0;
    consecutiveConvergedSteps_ = 0;
    lastCheckedIteration_ = 0;
    restartConvergenceTracking();
    heatBalance_ = HeatBalanceMonitor();
    resetOutputParser(false);
}
