#include "solver/solver.h"

void Solver::updateMonitoringOncePerIter()
{
}
