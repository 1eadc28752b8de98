/*
 * Decides when a steady run has converged, requests its stop and reports how a run ended.
 * ThermalConvergenceTracker gathers initial residuals from solver output lines, and evaluate
 * counts the consecutive steps in which they and the heat balance pass. Runs without an active
 * heat balance are judged by checkCompletedIteration on latestResiduals_ instead, which writes the
 * stop into controlDict. Both need five passing steps in a row. finishRun puts the controlDict
 * entry back, collects the outcome while it holds outputStateMutex_, then releases it to log and
 * show the result.
 */
#include "base/logger.h"
#include "platform/prompt.h"
#include "solver/solver.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <optional>

// Reads one output line at a time, and the order matters: a time line opens a step, a region line
// sets the prefix for the solves after it, and a residual line is stored under that prefix.
void ThermalConvergenceTracker::track(const QString& line)
{
    // The match is anchored at the start of the line, so "ExecutionTime = ..." does not open a
    // step.
    if (line.startsWith(QLatin1String("Time ="))) {
        bool ok = false;
        const double value =
            QLocale::c().toDouble(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed(), &ok);
        // A repeated header for the same time neither counts a second step nor drops the residuals
        // gathered so far. The isnan test lets the first time through.
        if (ok && std::isfinite(value) && (std::isnan(time) || value != time)) {
            time = value;
            ++stepCount;
            initialResiduals.clear();
        }
        // Solves printed before the next region header belong to no region, so the old prefix must
        // not carry over into them.
        region.clear();
        return;
    }
    // Solves printed before the first valid time belong to no step and are ignored. The plain text
    // test also spares most lines the regular expressions below.
    if (!std::isfinite(time) || !line.contains(QLatin1String("Solving for")))
        return;
    // "Solving for fluid region <name>" and "Solving for solid region <name>" open a region's
    // solves.
    static const QRegularExpression regionLine(
        QStringLiteral("^Solving for (?:fluid|solid) region\\s+(\\S+)"));
    const QRegularExpressionMatch r = regionLine.match(line);
    if (r.hasMatch()) {
        region = r.captured(1);
        // From here on criteria judges the targets of the regions instead of the fixed list of
        // fields.
        regions = true;
        return;
    }
    static const QRegularExpression residual(QStringLiteral(
        "Solving for\\s+(\\w+),\\s*Initial residual\\s*=\\s*([+-]?[0-9.]+(?:[eE][+-]?[0-9]+)?)\\s*,"
        "\\s*Final residual\\s*=\\s*[0-9eE+\\-.]+"));
    const QRegularExpressionMatch m = residual.match(line);
    bool ok = false;
    const double value = m.hasMatch() ? QLocale::c().toDouble(m.captured(2), &ok) : 0.0;
    // Inside a region named fluid, T is stored as "fluid/T", the same form as the keys of the
    // region targets. Without a match the name is not used, because ok stays false.
    const QString name =
        region.isEmpty() ? m.captured(1) : region + QLatin1Char('/') + m.captured(1);
    // The first solve of each variable in a time counts; a value that is no finite number is
    // no residual.
    if (ok && std::isfinite(value) && !initialResiduals.contains(name))
        initialResiduals.insert(name, value);
    // Unlike initialResiduals, this set is kept across steps, so criteria can tell a field that
    // was never solved from one that merely has no residual in this step.
    if (m.hasMatch())
        solvedFields.insert(name);
}

bool ThermalConvergenceTracker::Criterion::met() const
{
    // A missing residual arrives as NaN and fails here, so a field without a value counts as not
    // converged.
    return std::isfinite(residual) && residual >= 0 && residual <= target;
}

// Combines the components into one residual as the root of the sum of squares. Bit 0 of
// velocityComponents selects Ux, bit 1 Uy and bit 2 Uz. With mask 3, Ux = 3e-5 and Uy = 4e-5 the
// result is 5e-5.
double ThermalConvergenceTracker::velocityResidual(const QString& prefix,
                                                   unsigned velocityComponents) const
{
    double velocity = 0;
    const char* const names[] = {"Ux", "Uy", "Uz"};
    for (unsigned c = 0; c < 3; ++c) {
        if (!(velocityComponents & (1u << c)))
            continue;
        const auto it = initialResiduals.constFind(prefix + QLatin1String(names[c]));
        // One selected component without a residual in this step makes the whole velocity NaN, and
        // so not met, rather than letting the others pass for it.
        if (it == initialResiduals.cend())
            return std::numeric_limits<double>::quiet_NaN();
        velocity += *it * *it;
    }
    return std::sqrt(velocity);
}

// Builds the list that both evaluate and residualShortfalls judge, so the stop and the final
// report use the same targets. A field without a residual in this step is listed with NaN, which
// never meets its target.
QList<ThermalConvergenceTracker::Criterion>
ThermalConvergenceTracker::criteria(const QMap<QString, double>& targets, bool turbulent,
                                    unsigned velocityComponents) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto residualOf = [&](const QString& name) {
        return initialResiduals.value(name, nan);
    };
    QList<Criterion> list;
    if (regions) {
        // Every target of a region: its own fields, the velocity from the region's
        // components.
        for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
            // For the key "fluid/U" the slash is at 5, so the field is "U" and the prefix
            // "fluid/", under which velocityResidual finds "fluid/Ux". Keys without a slash name
            // no region and are skipped.
            const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
            if (slash < 0)
                continue;
            const bool velocity = it.key().mid(slash + 1) == QLatin1String("U");
            // From the second step on, a target whose field has never been solved is dropped, as
            // it could never be met. During the first step it stays in the list and holds the pass
            // back. U is exempt because only its components are solved under their own names.
            if (!velocity && stepCount > 1 && !solvedFields.contains(it.key()))
                continue;
            list.append({it.key(),
                         velocity ? velocityResidual(it.key().left(slash + 1), velocityComponents)
                                  : residualOf(it.key()),
                         it.value()});
        }
        return list;
    }
    const auto target = [&](const QString& name) {
        // A target the case does not give falls back to 1e-4 for U and 5e-4 for the other fields.
        return targets.value(name, name == QLatin1String("U") ? 1e-4 : 5e-4);
    };
    // The pressure variable is taken from what was solved in this step: p_rgh if it has a
    // residual, otherwise p.
    const QString pressure = initialResiduals.contains(QStringLiteral("p_rgh"))
                                 ? QStringLiteral("p_rgh")
                                 : QStringLiteral("p");
    for (const QString& name : {pressure, QStringLiteral("T")})
        list.append({name, residualOf(name), target(name)});
    list.append({QStringLiteral("U"), velocityResidual(QString(), velocityComponents),
                 target(QStringLiteral("U"))});
    if (turbulent) {
        // The second turbulence variable is chosen the same way: omega if it was solved in this
        // step, otherwise epsilon.
        const QString second = initialResiduals.contains(QStringLiteral("omega")) ? QStringLiteral("omega")
                                                                                  : QStringLiteral("epsilon");
        for (const QString& name : {QStringLiteral("k"), second})
            list.append({name, residualOf(name), target(name)});
    }
    return list;
}

// Judges the current step once and returns whether at least five steps in a row have passed. track
// must have read the step's residuals first, since a later call for the same step does not judge
// it again.
bool ThermalConvergenceTracker::evaluate(const HeatBalanceSample& sample,
                                         const QMap<QString, double>& targets, bool turbulent,
                                         unsigned velocityComponents)
{
    // A second call within the same step returns the standing answer, so one step cannot add to
    // the count twice.
    if (stepCount == lastEvaluatedStep)
        return consecutivePasses >= 5;
    const int expected = lastEvaluatedStep + 1;
    lastEvaluatedStep = stepCount;
    // The balance must belong to exactly the current time; a sample from an earlier step fails.
    // The imbalance is a fraction, so 0.01 is 1 %, and NaN fails the finite test.
    bool pass =
        sample.time == time && std::isfinite(sample.imbalance) && std::abs(sample.imbalance) < 0.01;
    const QList<Criterion> list = criteria(targets, turbulent, velocityComponents);
    for (const Criterion& c : list)
        pass = pass && c.met();
    // A run of regions whose fvSolution names no target is judged on nothing but its balance:
    // that is no convergence.
    pass = pass && !list.isEmpty();
    // A skipped step breaks the row. After step 7 was judged, a pass at step 8 adds one to the
    // count, but a pass at step 9 starts again at 1.
    consecutivePasses = !pass ? 0 : stepCount == expected ? consecutivePasses + 1 : 1;
    return consecutivePasses >= 5;
}

// Looks at the residuals of the current step alone, not at the row of passes, so the list can be
// empty before five steps have passed.
QList<ConvergenceShortfall>
ThermalConvergenceTracker::residualShortfalls(const QMap<QString, double>& targets, bool turbulent,
                                              unsigned velocityComponents) const
{
    QList<ConvergenceShortfall> shortfalls;
    for (const Criterion& c : criteria(targets, turbulent, velocityComponents))
        if (!c.met())
            shortfalls.append(residualShortfall(c.name, c.residual, c.target));
    return shortfalls;
}

// Returns three flow-through times, or NaN when the run gives no basis for one; callers have to
// test for that.
double Solver::minimumFlowTime() const
{
    double inflow = 0;
    // Inflow has a negative flux, so outflow through an inlet adds nothing. Fluxes of -0.02 and
    // 0.005 give an inflow of 0.02, and a mesh volume of 0.1 then gives 5 s, or 15 s as the
    // result.
    for (double v : std::as_const(inletFluxes_))
        inflow += std::max(0.0, -v);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double volumeTime = std::isfinite(meshVolume_) && meshVolume_ > 1e-12 && inflow > 1e-12 &&
                                      std::isfinite(lastTime_)
                                  ? meshVolume_ / inflow
                                  : nan;
    const bool estimateCounts = std::isfinite(flowThroughTime_) && flowThroughTime_ > 1e-12;
    // With a freestream inlet the estimate in flowThroughTime_ comes first. Otherwise volume over
    // inflow is preferred, and the estimate serves when that is not available.
    const double flowTime = hasFreestreamInlet_ && estimateCounts ? flowThroughTime_
                            : std::isfinite(volumeTime)           ? volumeTime
                            : estimateCounts                      ? flowThroughTime_
                                                                  : nan;
    return 3 * flowTime;
}

// Judges a completed iteration of a steady run and requests the stop after five passing ones in a
// row. Runs with an active heat balance are left to the thermal criteria.
void Solver::checkCompletedIteration()
{
    if (!steady_ || currentIteration_ <= 0 || stopRequested_ || heatBalance_.active)
        return;
    // simpleFoam stops by itself on its residualControl, unless the program watches the
    // residuals around rotating zones.
    if (application_ == QLatin1String("simpleFoam") && !rotatingZones_)
        return;
    // The last condition makes repeated calls within one iteration harmless: each iteration is
    // judged once.
    if (application_.compare(QLatin1String("interFoam"), Qt::CaseInsensitive) == 0 ||
        application_.compare(QLatin1String("sonicFoam"), Qt::CaseInsensitive) == 0 ||
        currentIteration_ == lastCheckedIteration_)
        return;
    const int previous = lastCheckedIteration_;
    lastCheckedIteration_ = currentIteration_;
    // Without targets nothing can pass, so such a run is not stopped from here.
    bool passed = !residualTargets_.isEmpty();
    for (auto it = residualTargets_.cbegin(); passed && it != residualTargets_.cend(); ++it) {
        const auto latest = latestResiduals_.find(it.key());
        // The residual must come from this very iteration, so an older value of a field not solved
        // now does not count. The floor of 1e-300 keeps a target of zero reachable by a zero
        // residual.
        passed = latest != latestResiduals_.end() && latest->second.iteration == currentIteration_ &&
                 std::isfinite(latest->second.value) && latest->second.value >= 0 &&
                 latest->second.value <= std::max(it.value(), 1e-300);
    }
    // With a count of 4 after iteration 40, a pass at 41 makes 5, while a pass at 42 without a
    // check at 41 starts again at 1.
    consecutiveConvergedSteps_ = !passed ? 0
                                 : currentIteration_ == previous + 1 ? consecutiveConvergedSteps_ + 1
                                                                     : 1;
    const double minimumTime = minimumFlowTime();
    const bool reacting = application_ == QLatin1String("rhoReactingFoam") ||
                          application_ == QLatin1String("reactingFoam");
    // A reacting run whose minimum time is NaN is never stopped here, however small its residuals
    // are.
    const bool timeOk = !reacting || (std::isfinite(minimumTime) && std::isfinite(lastTime_) &&
                                      lastTime_ >= minimumTime);
    if (consecutiveConvergedSteps_ < 5 || !timeOk)
        return;
    logInOrder(0, QString(),
               QStringLiteral("Steady case converged for %1 consecutive completed steps at %2 "
                              "(minimum flow time %3). Requesting stopAt=writeNow.")
                   .arg(consecutiveConvergedSteps_)
                   .arg(QString::number(lastTime_, 'g'), QString::number(minimumTime, 'g')));
    // The flags are set only once the request is written. After a failed write stopRequested_
    // stays false, so the next passing iteration tries again.
    if (setControlDictStopAt(caseFolder_, QStringLiteral("writeNow;"))) {
        stopRequested_ = true;
        convergedStop_ = true;
    } else {
        logInOrder(1, QStringLiteral("WARN_CD"),
                   QStringLiteral("Failed to request writeNow after mixture convergence."));
    }
}

// Lists what kept a steady run from convergence; an empty list means nothing is reported as short.
// finishRun calls it while it holds the output state.
QList<ConvergenceShortfall> Solver::convergenceShortfalls() const
{
    QList<ConvergenceShortfall> shortfalls;
    // A transient run has no convergence targets; a steady one stopped on its own criteria
    // (the solver's residual control, the program's residual or thermal stop) met them.
    if (!steady_ || solverConverged_ || convergedStop_ ||
        (heatBalance_.active && thermalConverged_))
        return shortfalls;
    // Each check of the run's end adds the targets it finds short, in this order.
    if (heatBalance_.active) {
        const double imbalance =
            lastBalance_ ? lastBalance_->imbalance : std::numeric_limits<double>::quiet_NaN();
        // The negated comparison also catches NaN, so a run without a balance is reported as
        // short. An imbalance of 0.0234 is shown as "2.34 %".
        if (!(std::abs(imbalance) < 0.01))
            shortfalls.append({tr("heat imbalance"),
                               std::isfinite(imbalance)
                                   ? QString::number(100 * imbalance, 'g', 3) + QStringLiteral(" %")
                                   : tr("not available"),
                               tr("below 1 %")});
        shortfalls += thermalTracker_.residualShortfalls(residualTargets_, heatBalance_.turbulent,
                                                         velocityComponents_);
        return shortfalls;
    }
    shortfalls += residualShortfalls();
    if (const std::optional<ConvergenceShortfall> time = flowTimeShortfall())
        shortfalls.append(*time);
    return shortfalls;
}

// Compares the last known residual of each target, whichever iteration it came from, whereas
// checkCompletedIteration insists on the current one.
QList<ConvergenceShortfall> Solver::residualShortfalls() const
{
    QList<ConvergenceShortfall> shortfalls;
    // A run of regions is judged on the targets of its regions.
    const bool regions = regionNames_.size() > 1;
    for (auto it = residualTargets_.cbegin(); it != residualTargets_.cend(); ++it) {
        if (regions && !it.key().contains(QLatin1Char('/')))
            continue;
        const auto latest = latestResiduals_.find(it.key());
        // A field this run never solved is none of its targets.
        if (latest == latestResiduals_.end())
            continue;
        const double residual = latest->second.value;
        // Written as a negation so that a NaN or negative residual counts as short.
        if (!(std::isfinite(residual) && residual >= 0 && residual <= std::max(it.value(), 1e-300)))
            shortfalls.append(residualShortfall(it.key(), residual, it.value()));
    }
    return shortfalls;
}

// Gives a shortfall for a reacting run that ended too early or whose minimum time is unknown, and
// nothing for other applications.
std::optional<ConvergenceShortfall> Solver::flowTimeShortfall() const
{
    // A reacting run is held to three flow-through times besides its residuals.
    if (application_ != QLatin1String("rhoReactingFoam") &&
        application_ != QLatin1String("reactingFoam"))
        return std::nullopt;
    const double minimum = minimumFlowTime();
    if (std::isfinite(minimum) && std::isfinite(lastTime_) && lastTime_ >= minimum)
        return std::nullopt;
    return ConvergenceShortfall{
        tr("flow time"),
        std::isfinite(lastTime_) ? QString::number(lastTime_, 'g', 4) + QStringLiteral(" s")
                                 : tr("not available"),
        std::isfinite(minimum)
            ? tr("three flow-through times, %1 s").arg(QString::number(minimum, 'g', 4))
            : tr("three flow-through times, which the run's inflow does not "
                 "give")};
}

// Settles the state a run leaves behind, then reports one outcome: failure, lost mass, or a normal
// end with or without convergence.
void Solver::finishRun(int exitCode, QProcess::ExitStatus status)
{
    // Everything the run's output gave is sent before its end.
    deliverReports(true);
    const bool failed = status != QProcess::NormalExit || exitCode != 0;
    lastRunFailed_ = failed;
    // Held until the outcome has been copied into local values, and released before this method
    // logs or opens a message box, so a waiting box does not keep the lock.
    auto state = hold(outputStateMutex_);
    stopRequested_ = false;
    // Undoes a writeNow request left by checkCompletedIteration, which would otherwise end the
    // next run early. convergedStop_ is not cleared here, because convergenceShortfalls still
    // reads it below.
    setControlDictStopAt(caseFolder_, QStringLiteral("endTime;"));
    // A pause that ran on to the end time, or came to it, ended a completed run.
    lastRunPaused_ = !failed && pause_ && pause_->kind != PauseTarget::EndTime &&
                     later(pauseSchedule_, pauseSchedule_.endTime, lastTime_);
    lastRunTime_ = lastTime_;
    lastRunIteration_ = currentIteration_;
    // The pause may be dropped only now, since lastRunPaused_ was worked out from it above.
    pause_.reset();
    saveHeatBalance(true);
    // What the parser noted of the run is read while no block can be parsed.
    const QString disk = diskProblem(failed);
    const QString cause = failed ? failureCause(exitCode, status) : QString();
    const QString massLost = failed ? QString() : continuity_.endWarning(meshVolume_, flowThroughTime_);
    // Carries the outcome past the unlock, so the texts below are built from this copy.
    RunEnding ending;
    ending.thermal = steady_ && heatBalance_.active;
    ending.thermalConverged = thermalConverged_;
    if (!failed) {
        ending.shortfalls = convergenceShortfalls();
        ending.paused = lastRunPaused_;
        if (ending.paused)
            ending.pausedAt = pausedAt();
    }
    state.unlock();
    if (failed) {
        Logger::instance().log(2, QStringLiteral("ERR042"),
                               QStringLiteral("❌ Solver terminated abnormally. exitStatus=%1 exitCode=%2")
                                   .arg(int(status))
                                   .arg(exitCode));
        QString message = tr("Solver failed or terminated abnormally.");
        // A solver stopped by a full disk is no unstable solution.
        if (!disk.isEmpty()) {
            Logger::instance().log(2, QStringLiteral("ERR_DISK"), disk);
            message += QStringLiteral("\n\n") + disk;
        } else {
            message += QStringLiteral("\n\n") + cause;
        }
        // The window shows the end of the run (its last values, the full progress bar) before
        // the box that reports it.
        emit simFinishedToMainWin();
        vrix::Prompt::warning(nullptr, tr("Simulation Error"), message);
        return;
    }
    const bool unconverged = ending.unconverged();
    // A run that lost or gained mass to the end completed no flow field, whatever its residuals
    // did; a paused run may still come to hold it (a thermal run stopped short of convergence
    // tells that first, paused or not).
    const bool pausedToResume = ending.paused && !(ending.thermal && unconverged);
    if (!pausedToResume && !massLost.isEmpty()) {
        finishRunWithoutMass(massLost, ending, disk);
        return;
    }
    const QString text = runEndingText(ending);
    Logger::instance().log(unconverged ? 1 : 0, QString(), text);
    // The solver finished, but what the run kept of it (its log, residuals.csv) is incomplete.
    if (!disk.isEmpty())
        Logger::instance().log(1, QString(), disk);
    emit simFinishedToMainWin();
    // A run that stopped short of convergence (at its iteration limit, or stopped by the user)
    // has no successful result to report.
    if (unconverged)
        vrix::Prompt::warning(nullptr, tr("Simulation"),
                              disk.isEmpty() ? text
                                             : text + QStringLiteral("\n\n") +
                                                   tr("Not all of its output was saved.") +
                                                   QStringLiteral("\n\n") + disk);
    else if (!disk.isEmpty())
        vrix::Prompt::warning(nullptr, tr("Simulation"),
                              tr("Simulation completed, but not all of its output was saved.") +
                                  QStringLiteral("\n\n") + disk);
    else
        vrix::Prompt::information(nullptr, tr("Simulation"), runEndingBoxText(ending));
}

// Reports a run that ended with a mass loss: the loss leads the message, and missing convergence
// and unsaved output are added to the same box, so the user sees one warning instead of several.
void Solver::finishRunWithoutMass(const QString& massLost, const RunEnding& ending,
                                  const QString& disk)
{
    Logger::instance().log(1, QStringLiteral("WRN_MASS"), massLost);
    if (!disk.isEmpty())
        Logger::instance().log(1, QString(), disk);
    emit simFinishedToMainWin();
    QString message = massLost;
    if (ending.unconverged())
        message += QStringLiteral("\n\n") +
                   (ending.thermal ? tr("Thermal convergence was not reached either.")
                                   : tr("Convergence was not reached either."));
    if (!disk.isEmpty())
        message += QStringLiteral("\n\n") + tr("Not all of its output was saved.") +
                   QStringLiteral("\n\n") + disk;
    vrix::Prompt::warning(nullptr, tr("Simulation"), message);
}

// Takes whatever the process has written to standard error so far and logs it as one entry;
// reading removes it from the buffer, so a later call does not log it again.
void Solver::readErrors()
{
    if (!process_)
        return;
    const QString text = QString::fromLocal8Bit(process_->readAllStandardError());
    if (!text.isEmpty())
        Logger::instance().log(2, QStringLiteral("ERR041"), QStringLiteral("Solver Error: %1").arg(text));
}
