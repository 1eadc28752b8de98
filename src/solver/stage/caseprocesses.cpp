/*
 * Finds the processes working on a case by scanning the command lines under /proc, and polls that
 * scan until it comes back empty or time runs out. Each round scans afresh, so processes that
 * start meanwhile are waited for too.
 */
#include "solver/stage/caseprocesses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace vrix::solution {

QList<qint64> caseProcessIds(const QString& caseFolder)
{
    QList<qint64> ids;
    const QByteArray wanted = QDir::toNativeSeparators(QDir::cleanPath(caseFolder)).toLocal8Bit();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 id = entry.toLongLong(&numeric);
        if (!numeric || id == QCoreApplication::applicationPid())
            continue;
        QFile cmdline(proc.filePath(entry) + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // Arguments are separated by zero bytes; the loop ends one short of the list because it
        // reads the argument after "-case".
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        for (qsizetype i = 0; i + 1 < args.size(); ++i)
            if (args.at(i) == "-case" && QDir::cleanPath(QString::fromLocal8Bit(args.at(i + 1)))
                                                 .toLocal8Bit() == wanted) {
                ids.append(id);
                break;
            }
    }
    return ids;
}

bool waitForCaseProcesses(const QString& caseFolder, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!caseProcessIds(caseFolder).isEmpty()) {
        // Checked after the scan, so a timeout of 0 still gives true when no process is left.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

}  // namespace vrix::solution
