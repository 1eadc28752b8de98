#include "base/logger.h"
#include "solver/dicttext.h"
#include "solver/solver.h"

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
        if (output)
            return;
        logInOrder(1, QString(),
                   QStringLiteral("⚠️ Force stopping solver (final write NOT guaranteed)…"));
        killAndWait(3000);
        setControlDictStopAt(caseFolder_, QStringLiteral("endTime;"));
        stopRequested_ = false;
        return;
    }
    logInOrder(
        0, QString(),
        QStringLiteral("ℹ️ Requesting OpenFOAM stopAt=writeNow (clean stop + final write)…"));
    if (setControlDictStopAt(caseFolder_, QStringLiteral("writeNow;"))) {
        stopRequested_ = true;
        return;
    }
    logInOrder(2, QStringLiteral("ERR046"),
               QStringLiteral("❌ Failed to edit controlDict (stopAt=writeNow). Forcing stop."));
    stopRequested_ = false;
    if (!output) {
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
