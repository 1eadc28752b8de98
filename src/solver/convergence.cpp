#include "base/logger.h"
#include "platform/prompt.h"
#include "solver/solver.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

bool withinTarget(const QMap<QString, double>& residuals, const QString& name, double target)
{
    const auto it = residuals.constFind(name);
    return it != residuals.cend() && std::isfinite(*it) && *it >= 0 && *it <= target;
}

}  // namespace

void ThermalConvergenceTracker::track(const QString& line)
{
    if (line.startsWith(QLatin1String("Time ="))) {
        bool ok = false;
        const double value =
            QLocale::c().toDouble(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed(), &ok);
        if (ok && std::isfinite(value) && (std::isnan(time) || value != time)) {
            time = value;
            ++stepCount;
            initialResiduals.clear();
        }
        return;
    }
    if (!std::isfinite(time) || !line.contains(QLatin1String("Solving for")))
        return;
    static const QRegularExpression residual(QStringLiteral(
        "Solving for\\s+(\\w+),\\s*Initial residual\\s*=\\s*([+-]?[0-9.]+(?:[eE][+-]?[0-9]+)?)\\s*,"
        "\\s*Final residual\\s*=\\s*[0-9eE+\\-.]+"));
    const QRegularExpressionMatch m = residual.match(line);
    bool ok = false;
    const double value = m.hasMatch() ? QLocale::c().toDouble(m.captured(2), &ok) : 0.0;
    // The first solve of each variable in a time counts; a value that is no finite number is
    // no residual.
    if (ok && std::isfinite(value) && !initialResiduals.contains(m.captured(1)))
        initialResiduals.insert(m.captured(1), value);
}

bool ThermalConvergenceTracker::evaluate(const HeatBalanceSample& sample,
                                         const QMap<QString, double>& targets, bool turbulent,
                                         unsigned velocityComponents)
{
    if (stepCount == lastEvaluatedStep)
        return consecutivePasses >= 5;
    const int expected = lastEvaluatedStep + 1;
    lastEvaluatedStep = stepCount;
    auto target = [&](const QString& name) {
        return targets.value(name, name == QLatin1String("U") ? 1e-4 : 5e-4);
    };
    const QString pressure = initialResiduals.contains(QStringLiteral("p_rgh")) ? QStringLiteral("p_rgh")
                                                                                : QStringLiteral("p");
    // The velocity of the components the mesh resolves, each of which must have been solved.
    bool components = true;
    double velocity = 0;
    const char* const names[] = {"Ux", "Uy", "Uz"};
    for (unsigned c = 0; c < 3; ++c) {
        if (!(velocityComponents & (1u << c)))
            continue;
        const auto it = initialResiduals.constFind(QLatin1String(names[c]));
        components = components && it != initialResiduals.cend();
        const double v = it != initialResiduals.cend() ? *it : 1.0;
        velocity += v * v;
    }
    velocity = std::sqrt(velocity);
    bool pass = sample.time == time && std::isfinite(sample.imbalance) && std::abs(sample.imbalance) < 0.01 &&
                withinTarget(initialResiduals, pressure, target(pressure)) &&
                withinTarget(initialResiduals, QStringLiteral("T"), target(QStringLiteral("T"))) &&
                components && std::isfinite(velocity) && velocity <= target(QStringLiteral("U"));
    if (pass && turbulent) {
        const QString second = initialResiduals.contains(QStringLiteral("omega")) ? QStringLiteral("omega")
                                                                                  : QStringLiteral("epsilon");
        pass = withinTarget(initialResiduals, QStringLiteral("k"), target(QStringLiteral("k"))) &&
               withinTarget(initialResiduals, second, target(second));
    }
    consecutivePasses = !pass ? 0 : stepCount == expected ? consecutivePasses + 1 : 1;
    return consecutivePasses >= 5;
}

void Solver::checkCompletedIteration()
{
    if (!steady_ || currentIteration_ <= 0 || stopRequested_ || heatBalance_.active)
        return;
    // simpleFoam stops by itself on its residualControl, unless the program watches the
    // residuals around rotating zones.
    if (application_ == QLatin1String("simpleFoam") && !rotatingZones_)
        return;
    if (application_.compare(QLatin1String("interFoam"), Qt::CaseInsensitive) == 0 ||
        application_.compare(QLatin1String("sonicFoam"), Qt::CaseInsensitive) == 0 ||
        currentIteration_ == lastCheckedIteration_)
        return;
    const int previous = lastCheckedIteration_;
    lastCheckedIteration_ = currentIteration_;
    bool passed = !residualTargets_.isEmpty();
    for (auto it = residualTargets_.cbegin(); passed && it != residualTargets_.cend(); ++it) {
        const auto latest = latestResiduals_.find(it.key());
        passed = latest != latestResiduals_.end() && latest->second.iteration == currentIteration_ &&
                 std::isfinite(latest->second.value) && latest->second.value >= 0 &&
                 latest->second.value <= std::max(it.value(), 1e-300);
    }
    consecutiveConvergedSteps_ = !passed ? 0
                                 : currentIteration_ == previous + 1 ? consecutiveConvergedSteps_ + 1
                                                                     : 1;
    double inflow = 0;
    for (double v : std::as_const(inletFluxes_))
        inflow += std::max(0.0, -v);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double volumeTime = std::isfinite(meshVolume_) && meshVolume_ > 1e-12 && inflow > 1e-12 &&
                                      std::isfinite(lastTime_)
                                  ? meshVolume_ / inflow
                                  : nan;
    const bool estimateCounts = std::isfinite(flowThroughTime_) && flowThroughTime_ > 1e-12;
    const double flowTime = hasFreestreamInlet_ && estimateCounts ? flowThroughTime_
                            : std::isfinite(volumeTime)           ? volumeTime
                            : estimateCounts                      ? flowThroughTime_
                                                                  : nan;
    const double minimumTime = 3 * flowTime;
    const bool reacting = application_ == QLatin1String("rhoReactingFoam") ||
                          application_ == QLatin1String("reactingFoam");
    const bool timeOk = !reacting || (std::isfinite(minimumTime) && std::isfinite(lastTime_) &&
                                      lastTime_ >= minimumTime);
    if (consecutiveConvergedSteps_ < 5 || !timeOk)
        return;
    logInOrder(0, QString(),
               QStringLiteral("Steady case converged for %1 consecutive completed steps at %2 "
                              "(minimum flow time %3). Requesting stopAt=writeNow.")
                   .arg(consecutiveConvergedSteps_)
                   .arg(QString::number(lastTime_, 'g'), QString::number(minimumTime, 'g')));
    if (setControlDictStopAt(caseFolder_, QStringLiteral("writeNow;")))
        stopRequested_ = true;
    else
        logInOrder(1, QStringLiteral("WARN_CD"),
                   QStringLiteral("Failed to request writeNow after mixture convergence."));
}

void Solver::finishRun(int exitCode, QProcess::ExitStatus status)
{
    // Everything the run's output gave is sent before its end.
    deliverReports(true);
    const bool failed = status != QProcess::NormalExit || exitCode != 0;
    lastRunFailed_ = failed;
    auto state = hold(outputStateMutex_);
    stopRequested_ = false;
    setControlDictStopAt(caseFolder_, QStringLiteral("endTime;"));
    // A pause that ran on to the end time, or came to it, ended a completed run.
    lastRunPaused_ = !failed && pause_ && pause_->kind != PauseTarget::EndTime &&
                     later(pauseSchedule_, pauseSchedule_.endTime, lastTime_);
    lastRunTime_ = lastTime_;
    lastRunIteration_ = currentIteration_;
    pause_.reset();
    saveHeatBalance(true);
    // What the parser noted of the run is read while no block can be parsed.
    const QString disk = diskProblem(failed);
    const QString cause = failed ? failureCause(exitCode, status) : QString();
    const bool thermal = steady_ && heatBalance_.active;
    const bool thermalConverged = thermalConverged_;
    const QString massLost = failed ? QString() : continuity_.endWarning(meshVolume_, flowThroughTime_);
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
    const bool unconverged = thermal && !thermalConverged;
    // A thermal run stopped short of convergence says so, paused or not.
    const bool paused = lastRunPaused_ && !unconverged;
    // A run that lost or gained mass to the end completed no flow field, whatever its residuals
    // did; a paused run may still come to hold it.
    if (!paused && !massLost.isEmpty()) {
        finishRunWithoutMass(massLost, unconverged, disk);
        return;
    }
    const QString text =
        paused ? tr("Simulation paused at %1. It can be resumed from there.").arg(pausedAt())
        : !thermal ? tr("Simulation completed successfully!")
        : thermalConverged
            ? tr("Thermal convergence reached: final residuals and heat imbalance satisfied for five "
                 "consecutive iterations.")
            : tr("Solver stopped, but thermal convergence was not reached.\n\nReview the residuals and "
                 "heat imbalance before accepting the result. Resume with a larger iteration limit if "
                 "needed.");
    Logger::instance().log(unconverged ? 1 : 0, QString(), text);
    // The solver finished, but what the run kept of it (its log, residuals.csv) is incomplete.
    if (!disk.isEmpty())
        Logger::instance().log(1, QString(), disk);
    emit simFinishedToMainWin();
    // A thermal run that stopped short of convergence (at its iteration limit, or stopped by the
    // user) has no successful result to report.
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
        vrix::Prompt::information(nullptr, tr("Simulation"),
                                  paused ? text : tr("Simulation completed successfully!"));
}

void Solver::finishRunWithoutMass(const QString& massLost, bool thermallyUnconverged,
                                  const QString& disk)
{
    Logger::instance().log(1, QStringLiteral("WRN_MASS"), massLost);
    if (!disk.isEmpty())
        Logger::instance().log(1, QString(), disk);
    emit simFinishedToMainWin();
    QString message = massLost;
    if (thermallyUnconverged)
        message += QStringLiteral("\n\n") + tr("Thermal convergence was not reached either.");
    if (!disk.isEmpty())
        message += QStringLiteral("\n\n") + tr("Not all of its output was saved.") +
                   QStringLiteral("\n\n") + disk;
    vrix::Prompt::warning(nullptr, tr("Simulation"), message);
}

void Solver::readErrors()
{
    if (!process_)
        return;
    const QString text = QString::fromLocal8Bit(process_->readAllStandardError());
    if (!text.isEmpty())
        Logger::instance().log(2, QStringLiteral("ERR041"), QStringLiteral("Solver Error: %1").arg(text));
}
