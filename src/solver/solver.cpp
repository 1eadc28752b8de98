#include "solver/solver.h"

Solver::Solver(QObject* parent) : QObject(parent), process_(new QProcess(this))
{
    registerSolutionRecordTypes();
}

bool Solver::isRunning() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

void Solver::restartConvergenceTracking()
{
    latestResiduals_.clear();
    residualIterations_.clear();
    thermalTracker_ = ThermalConvergenceTracker();
    thermalConverged_ = false;
}
