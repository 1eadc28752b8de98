/*
 * Answers queries about the current run and clears its convergence state: getters of parser state
 * lock outputStateMutex_ because the output thread changes it, while the two resets take no lock
 * themselves.
 */
#include "solver/solver.h"

Solver::Solver(QObject* parent) : QObject(parent), process_(new QProcess(this))
{
    registerSolutionRecordTypes();
}

bool Solver::isRunning() const
{
    // A process that is still starting counts as running.
    return process_ && process_->state() != QProcess::NotRunning;
}

int Solver::currentIteration() const
{
    const auto state = hold(outputStateMutex_);
    return currentIteration_;
}

bool Solver::stopRequested() const
{
    return stopRequested_;
}

bool Solver::thermalConverged() const
{
    const auto state = hold(outputStateMutex_);
    return thermalConverged_;
}

QMap<QString, double> Solver::latestResiduals() const
{
    const auto state = hold(outputStateMutex_);
    QMap<QString, double> values;
    for (const auto& [name, latest] : latestResiduals_)
        values.insert(name, latest.value);
    return values;
}

void Solver::forgetLatestResiduals()
{
    // Residual slots hold pointers into this map, so the generation must change whenever it is
    // emptied.
    latestResiduals_.clear();
    ++latestGeneration_;
}

void Solver::restartConvergenceTracking()
{
    forgetLatestResiduals();
    thermalTracker_ = ThermalConvergenceTracker();
    thermalConverged_ = false;
    solverConverged_ = false;
    convergedStop_ = false;
}
