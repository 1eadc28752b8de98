#pragma once

#include <QList>
#include <QString>

namespace vrix::solution {

// Ids of the running processes whose command line names `caseFolder` after "-case": the
// solver, its MPI ranks and the utilities of a run. An MPI launcher that has ended can leave
// ranks behind for a while.
QList<qint64> caseProcessIds(const QString& caseFolder);
// Waits, processing events, until no such process is left or `timeoutMs` has passed; true
// when none is left.
bool waitForCaseProcesses(const QString& caseFolder, int timeoutMs);

}  // namespace vrix::solution
