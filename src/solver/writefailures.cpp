// Writes that fail during a run. A disk that fills up stops the solver at its next write of a
// time folder; the program's own appends to the log and residuals.csv fail as well. Both are
// noted while the output is read, and the end of the run tells the user what happened instead
// of blaming the numerics.
#include "solver/solver.h"

#include <QDir>
#include <QLocale>
#include <QStorageInfo>

namespace {

// Below this much free space the disk counts as full: the next field file would not fit.
constexpr qint64 kFullDisk = 1024 * 1024;

// The free space of the file system that holds `folder`; -1 when it cannot be told.
qint64 freeSpace(const QString& folder)
{
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

QString freeSpaceText(qint64 bytes)
{
    return bytes < 0 ? Solver::tr("unknown") : QLocale::c().formattedDataSize(bytes);
}

}  // namespace

void Solver::noteWriteFailure(const QFile& file)
{
    if (!writeFailure_.isEmpty())
        return;
    writeFailure_ =
        QDir::toNativeSeparators(file.fileName()) + QStringLiteral(": ") + file.errorString();
    logInOrder(2, QStringLiteral("ERR_DISK"),
               tr("Could not write %1. Free space in %2: %3.")
                   .arg(writeFailure_, QDir::toNativeSeparators(caseFolder_),
                        freeSpaceText(freeSpace(caseFolder_))));
}

void Solver::noteSolverWriteError(const QString& line)
{
    // error in IOstream "<file>" for operation Foam::Ostream& ...: an output stream, so a
    // write; an input stream's error is a file the solver could not read.
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    const qsizetype close = line.indexOf(QLatin1Char('"'), open + 1);
    if (open < 0 || close < 0 || !line.mid(close).contains(QLatin1String("Ostream")))
        return;
    if (solverWriteFailure_.isEmpty())
        solverWriteFailure_ = QDir::toNativeSeparators(line.mid(open + 1, close - open - 1));
}

QString Solver::diskProblem(bool solverFailed) const
{
    const qint64 free = freeSpace(caseFolder_);
    const bool full = free >= 0 && free < kFullDisk;
    if (writeFailure_.isEmpty() && solverWriteFailure_.isEmpty() && !(solverFailed && full))
        return {};
    QString text = full ? tr("The disk that holds the case is full.")
                        : tr("A file of the case could not be written.");
    if (!solverWriteFailure_.isEmpty())
        text +=
            QStringLiteral("\n\n") + tr("The solver could not write:\n%1").arg(solverWriteFailure_);
    if (!writeFailure_.isEmpty())
        text += QStringLiteral("\n\n") + tr("Not written:\n%1").arg(writeFailure_);
    text += QStringLiteral("\n\n") +
            tr("Folder: %1\nFree space: %2")
                .arg(QDir::toNativeSeparators(caseFolder_), freeSpaceText(free));
    return text;
}
