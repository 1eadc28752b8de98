// The snappyHexMesh run, serial or through decomposePar, the MPI launcher and reconstructParMesh.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "mesh/workflow/snappyoutput.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"
#include "platform/tools.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Starts with a slash because it is appended directly to caseDir. The helper tools and
// snappyHexMesh share this one log, so a parallel run can be read from top to bottom in a single
// file.
const QString snappyLogName = QStringLiteral("/log.snappyHexMesh");

void logError(const char* code, const QString& message)
{
    Logger::instance().log(2, QLatin1String(code), message);
}

// Adds to the end and never truncates; runSnappyHexMesh decides once, before the first tool
// starts, whether the old log is kept. If the file cannot be opened the bytes are dropped and the
// run carries on.
void appendToLog(const QString& path, const QByteArray& bytes)
{
    QFile log(path);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(bytes);
}

}  // namespace

// Starts from the OpenFOAM environment and puts the launcher's folder in front of PATH, unless
// PATH already contains it. With the launcher /opt/mpi/bin/mpirun and PATH /usr/bin the result is
// /opt/mpi/bin:/usr/bin. An empty launcher leaves the environment as foamEnv() gave it.
QProcessEnvironment Mesh::snappyEnvironment(const QString& launcher) const
{
    QProcessEnvironment env = foamEnv();
    if (!launcher.isEmpty()) {
        // The ranks must find the launcher's own helpers first.
        const QString folder = QFileInfo(launcher).absolutePath();
        const QString path = env.value(QStringLiteral("PATH"));
        if (!path.contains(folder, Qt::CaseInsensitive))
            env.insert(QStringLiteral("PATH"), folder + QLatin1Char(':') + path);
    }
    return env;
}

// Runs one helper of the parallel route to its end in the case folder and returns the verdict of
// waitForMeshTool. The caller decides what a failure means: decomposePar falls back to a serial
// run, reconstructParMesh fails the whole stage.
bool Mesh::runSnappyStageTool(const QString& program, const QStringList& args, const QString& name,
                              const QProcessEnvironment& environment)
{
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setWorkingDirectory(caseDir);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args, QIODevice::ReadWrite);
    const bool ok = waitForMeshTool(process);
    // A tool that ran and failed, or was aborted, has usually printed something, so its output
    // goes to the log even when ok is false. Only a program that never started has nothing to
    // append and gets the ERR020 line instead.
    if (ok || abortRequested || process.error() != QProcess::FailedToStart) {
        appendToLog(caseDir + snappyLogName, process.readAll());
        return ok;
    }
    logError("ERR020", name + QStringLiteral(" failed to start."));
    return false;
}

// Blocks until snappyHexMesh is done but keeps handling events in a local loop, so progress and an
// abort still get through. The result is left in snappyOk: it is cleared on entry and set only
// after a clean exit, a successful reconstruction where one is needed, and a check for the mesh on
// disk. An early return therefore counts as failure.
void Mesh::runSnappyHexMesh(const QString& dictionary, bool appendLog)
{
    snappyOk = false;
    // A process left from an earlier run would write to the same case and log, so it is killed and
    // given up to two seconds to end before anything new starts.
    if (snappyProcess) {
        snappyProcess->kill();
        snappyProcess->waitForFinished(2000);
        snappyProcess->deleteLater();
        snappyProcess = nullptr;
    }
    const QString dictName =
        dictionary.isEmpty() ? QStringLiteral("snappyHexMeshDict") : dictionary;
    const QString dictPath = caseDir + QStringLiteral("/system/") + dictName;
    if (!QFileInfo::exists(dictPath)) {
        logError("ERR018", QStringLiteral("Missing system/snappyHexMeshDict"));
        vrix::Prompt::warning(
            nullptr, QStringLiteral("snappyHexMesh"),
            QStringLiteral("Missing system/snappyHexMeshDict. Generate it first."));
        return;
    }
    const QString logPath = caseDir + snappyLogName;
    {
        // The log is emptied here, ahead of decomposePar, because that tool's output is appended
        // to the same file. With appendLog the earlier text stays and a marker line separates the
        // stages.
        QFile log(logPath);
        if (log.open(appendLog ? QIODevice::WriteOnly | QIODevice::Append
                               : QIODevice::WriteOnly | QIODevice::Truncate) &&
            appendLog)
            log.write("\nVrix: native OpenFOAM layer stage\n");
    }

    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    const QString snappy = install.executable(QStringLiteral("snappyHexMesh"));
    const QString failTitle = QStringLiteral("\u274C snappyHexMesh");
    if (!QFileInfo::exists(snappy)) {
        logError("ERR019", QStringLiteral("snappyHexMesh not found at: ") + snappy);
        vrix::Prompt::warning(
            nullptr, failTitle,
            QStringLiteral("snappyHexMesh executable not found.\nExpected at:\n") + snappy);
        return;
    }
    // A missing helper is not an error: its path stays empty, and the empty path selects the
    // serial run below.
    const QString decompose = install.hasExecutable(QStringLiteral("decomposePar"))
                                  ? install.executable(QStringLiteral("decomposePar"))
                                  : QString();
    const QString reconstruct = install.hasExecutable(QStringLiteral("reconstructParMesh"))
                                    ? install.executable(QStringLiteral("reconstructParMesh"))
                                    : QString();
    const QString launcher = vrix::platform::mpiLauncher();
    const QProcessEnvironment environment = snappyEnvironment(launcher);

    QString program = QDir::toNativeSeparators(snappy);
    QStringList args{QStringLiteral("-overwrite"), QStringLiteral("-case"),
                     QString(caseDir).replace(QLatin1Char('\\'), QLatin1Char('/')),
                     QStringLiteral("-noFunctionObjects")};
    bool parallel = false;
    // All three programs are checked before decomposing, so a parallel run is not begun when its
    // pieces could not be merged afterwards. With numCore at 1 or less the run is serial.
    if (numCore > 1 && !decompose.isEmpty() && !reconstruct.isEmpty() && !launcher.isEmpty()) {
        // The -force option lets decomposePar replace processor folders left by an earlier run
        // instead of stopping at them.
        if (runSnappyStageTool(decompose,
                               {QStringLiteral("-case"), QDir::toNativeSeparators(caseDir),
                                QStringLiteral("-force")},
                               QStringLiteral("decomposePar"), environment)) {
            program = launcher;
            // The serial arguments are replaced, not extended. Launcher options and -np must come
            // before the snappyHexMesh path and the solver's own options after it: four cores give
            // "-np 4 snappyHexMesh -overwrite -case ... -parallel -noFunctionObjects".
            args = vrix::platform::mpiLauncherOptions();
            args << QStringLiteral("-np") << QString::number(numCore)
                 << QDir::toNativeSeparators(snappy) << QStringLiteral("-overwrite")
                 << QStringLiteral("-case") << QDir::toNativeSeparators(caseDir)
                 << QStringLiteral("-parallel") << QStringLiteral("-noFunctionObjects");
            parallel = true;
        } else {
            Logger::instance().log(
                1, QString(),
                QStringLiteral("decomposePar failed, falling back to serial snappyHexMesh."));
        }
    }
    // Appended last on purpose: in both the serial and the parallel list the tail belongs to
    // snappyHexMesh, so one line serves both.
    if (!dictionary.isEmpty())
        args << QStringLiteral("-dict") << QDir::toNativeSeparators(dictPath);
    // An abort during decomposePar ends here, before the long run is started.
    if (abortRequested)
        return;

    snappyProcess = new QProcess(this);
    QProcess* process = snappyProcess;
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(caseDir);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Owned by the process, so a late readyRead never reaches a reader that is gone.
    auto reader = std::make_shared<vrix::mesh::SnappyOutputReader>(
        logPath, [this](int value) { emit updProgressToMainWin(value); },
        [](const QString& line) { Logger::instance().log(0, QString(), line); });
    connect(process, &QProcess::readyRead, process,
            [process, reader] { reader->consume(process->readAll()); });
    process->start(program, args, QIODevice::ReadWrite);
    if (!process->waitForStarted(10000)) {
        const QString error = process->errorString();
        logError("ERR020", QStringLiteral("snappyHexMesh failed to start: ") + error);
        vrix::Prompt::warning(nullptr, failTitle,
                              QStringLiteral("snappyHexMesh failed to start.\n") + error);
        process->deleteLater();
        snappyProcess = nullptr;
        return;
    }
    QEventLoop loop;
    connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    // If the process has already ended, its finished signal may have gone out before the
    // connection above, and the loop would then wait for a quit that never comes.
    if (process->state() != QProcess::NotRunning)
        loop.exec();
    // Takes the output that came in after the last readyRead, so finish() and the summary work on
    // the complete text.
    reader->consume(process->readAll());
    reader->finish();

    // The process may have been released by a nested reset while the loop ran.
    if (abortRequested) {
        Logger::instance().log(0, QString(), QStringLiteral("snappyHexMesh aborted by user."));
        if (snappyProcess) {
            snappyProcess->terminate();
            // Asks politely first and kills only if the process is still there after two seconds.
            if (!snappyProcess->waitForFinished(2000))
                snappyProcess->kill();
            snappyProcess->deleteLater();
            snappyProcess = nullptr;
        }
        return;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (ok && parallel) {
        // With -overwrite each rank leaves its mesh under constant rather than in a new time
        // folder, so reconstructParMesh is told to look there.
        ok = runSnappyStageTool(reconstruct,
                                {QStringLiteral("-case"), QDir::toNativeSeparators(caseDir),
                                 QStringLiteral("-constant")},
                                QStringLiteral("reconstructParMesh"), environment);
        if (!ok)
            logError("ERR021", QStringLiteral("reconstructParMesh failed after parallel "
                                              "snappyHexMesh."));
    }
    // A zero exit code is not enough; the case must also hold a polyMesh boundary file. If the
    // user aborted during the reconstruction, snappyOk stays false and no warning box appears.
    if (ok && QFileInfo::exists(caseDir + QStringLiteral("/constant/polyMesh/boundary"))) {
        snappyOk = true;
    } else if (!abortRequested) {
        logError("ERR021", QStringLiteral("snappyHexMesh failed"));
        vrix::Prompt::warning(nullptr, failTitle, QStringLiteral("snappyHexMesh failed"));
        process->deleteLater();
        snappyProcess = nullptr;
        return;
    }
    Logger::instance().log(0, QString(), QStringLiteral("snappyHexMesh finished."));
    for (const QString& line : vrix::mesh::layerCoverageLines(reader->summary()))
        Logger::instance().log(0, QString(), line);
    process->deleteLater();
    snappyProcess = nullptr;
}
