/*
 * Runs an OpenFOAM tool on a case with a throwaway dictionary and tells by file times whether an
 * output is still current. The status says how far the start got and `succeeded` how a started run
 * ended, so a caller needs both. The two file-time functions serve before a run, to skip it, and
 * after it, to confirm its output.
 */
#include "post/compute/foamrun.h"

#include "platform/openfoam.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

namespace {

constexpr int startTimeoutMs = 5000;
constexpr int runTimeoutMs = 120000;

bool ownsOverrideCursor()
{
    // The override cursor belongs to the GUI thread, and a plain QCoreApplication has none.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

FoamRunOutcome runWithDictionary(const vrix::platform::OpenFoamInstall& openFoam,
                                 const QString& tool, const QString& caseDir,
                                 const QString& dictionaryTemplate, const QByteArray& dictionary,
                                 const std::function<QStringList(const QString&)>& arguments,
                                 const QString& logPath)
{
    FoamRunOutcome outcome;
    QTemporaryFile file(dictionaryTemplate);
    if (!file.open()) {
        outcome.status = FoamRunOutcome::NoDictionary;
        return outcome;
    }
    file.write(dictionary);
    // The tool opens the file by name, so the buffered bytes must reach it before the start.
    file.flush();

    QProcess process;
    process.setProcessEnvironment(openFoam.environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(caseDir);
    process.start(openFoam.executable(tool), arguments(QDir::fromNativeSeparators(file.fileName())));
    if (!process.waitForStarted(startTimeoutMs)) {
        outcome.status = FoamRunOutcome::NotStarted;
        outcome.startError = process.errorString();
        return outcome;
    }
    const bool cursor = ownsOverrideCursor();
    if (cursor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QEventLoop loop;
    QTimer::singleShot(runTimeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A short run can end inside waitForStarted, before the connection exists; entering the loop
    // then would wait out the whole timeout.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    const bool timedOut = process.state() != QProcess::NotRunning;
    if (timedOut) {
        process.kill();
        // Lets the killed process end, so that its remaining output can be read below.
        process.waitForFinished(startTimeoutMs);
    }
    QFile log(logPath);
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        log.write(process.readAll());
    // A run that timed out keeps the status Finished and shows only here as failed.
    outcome.succeeded = !timedOut && process.exitStatus() == QProcess::NormalExit &&
                        process.exitCode() == 0;
    return outcome;
}

QDateTime newestModification(const QStringList& paths)
{
    QDateTime newest;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.exists() && (!newest.isValid() || info.lastModified() > newest))
            newest = info.lastModified();
    }
    return newest;
}

bool isFreshOutput(const QString& path, const QDateTime& newest)
{
    const QFileInfo info(path);
    // Equal times count as fresh, and with no valid `newest` a non-empty file is enough.
    return info.isFile() && info.size() > 0 && (!newest.isValid() || info.lastModified() >= newest);
}
