// checkMesh at the end of a run: its report, the mesh statistics and the project file's record.
#include "mesh/workflow/checkmeshreport.h"
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"
#include "project/projectfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace {

void logInfo(const QString& message)
{
    Logger::instance().log(0, QString(), message);
}

void logError(const char* code, const QString& message)
{
    Logger::instance().log(2, QLatin1String(code), message);
}

// checkMesh writes numbers with exponents ("Max skewness = 1.5e-14").
const QString number = QStringLiteral("([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)");

// The names of `names` that exist in the folder, in list order.
QJsonArray existingNames(const QString& folder, const QStringList& names)
{
    QJsonArray found;
    for (const QString& name : names)
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            found.append(name);
    return found;
}

// The names come grouped by pattern and sorted within each group, so b.stl stands before a.STL.
// The filter is case-sensitive, which is why both spellings are asked for, and the contains test
// keeps a name from appearing twice if two patterns should yield it.
QJsonArray triSurfaceNames(const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    for (const char* pattern : {"*.stl", "*.STL", "*.eMesh", "*.emesh"})
        for (const QString& name :
             dir.entryList({QLatin1String(pattern)}, QDir::Files | QDir::CaseSensitive, QDir::Name))
            if (!names.contains(name))
                names.append(name);
    return QJsonArray::fromStringList(names);
}

// A capture of the pattern's first match as a number: -1 when the pattern does not match, 0
// when the capture does not convert.
double capturedNumber(const QString& text, const QString& pattern, int capture)
{
    const QRegularExpressionMatch match = cachedRegularExpression(pattern, {}).match(text);
    if (!match.hasMatch())
        return -1.0;
    bool ok = false;
    const double value = match.captured(capture).toDouble(&ok);
    return ok ? value : 0.0;
}

// Turns a defect measure into a quality score: 0 gives 100, the limit or more gives 0. A skewness
// of 5 against the limit 20 gives 1 - 0.25, so 75. A negative value means the figure was not found
// and stays -1, apart from a true score of 0.
int percentOf(double value, double limit)
{
    return value < 0.0 ? -1 : int(100.0 * std::clamp(1.0 - value / limit, 0.0, 1.0));
}

}  // namespace

// Compiles each combination of pattern and options once and keeps it for the life of the program.
// Use the returned reference at once: a later call with a new pattern inserts into the table and
// may move its entries. The table has no lock, so calls belong on one thread.
const QRegularExpression& cachedRegularExpression(const QString& pattern,
                                                  QRegularExpression::PatternOptions options)
{
    static QHash<QString, QRegularExpression> cache;
    const QString key = pattern + QString::number(int(options));
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QRegularExpression(pattern, options));
    return *it;
}

// Works on the text alone and starts no process. The four figures are points, cells, orthogonality
// score and skewness score, in that order; each is -1 when the log lacks it, which lets
// onCheckMeshFinished tell a report without a mesh from a mesh with poor values.
MeshReport parseCheckMeshReport(const QString& log)
{
    MeshReport report;
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    // The count must begin with a digit from 1 to 9, so a line that speaks of 0 failed checks does
    // not set the flag.
    report.failedChecks =
        cachedRegularExpression(QStringLiteral("Failed\\s+[1-9]\\d*\\s+mesh checks?"), ci)
            .match(log)
            .hasMatch();
    report.meshOk = log.contains(QLatin1String("Mesh OK."));
    // The first match in the log wins, so later lines with the same word do not change the figure.
    const auto count = [&](const QString& pattern) {
        const QRegularExpressionMatch match = cachedRegularExpression(pattern, ci).match(log);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    report.stat[0] = count(QStringLiteral("\\bpoints\\s*[:=]\\s*(\\d+)"));
    report.stat[1] = count(QStringLiteral("\\bcells\\s*[:=]\\s*(\\d+)"));
    // The number pattern holds exactly one capturing group, its inner groups being non-capturing.
    // Capture 1 is therefore the maximum and capture 2 the average; adding a group to the pattern
    // would shift these indexes.
    const double average = capturedNumber(log,
                                          QStringLiteral("Mesh non-orthogonality Max:\\s*") +
                                              number + QStringLiteral("\\s+average:\\s*") + number,
                                          2);
    const double skewness =
        capturedNumber(log, QStringLiteral("Max skewness\\s*=\\s*") + number, 1);
    // An average non-orthogonality of 13 degrees against 65 gives 80. The average is scored here,
    // while the skewness score comes from the maximum.
    report.stat[2] = percentOf(average, 65.0);
    report.stat[3] = percentOf(skewness, 20.0);
    return report;
}

// The member is cleared only if it still points at this process, so a newer run keeps its own
// pointer. Deletion is deferred because the callers run inside a signal of this very process.
void Mesh::releaseCheckMeshProcess(QProcess* process)
{
    if (checkMeshProcess == process)
        checkMeshProcess = nullptr;
    process->deleteLater();
}

// Starts the check and returns without waiting. The run goes on in onCheckMeshFinished or, if the
// tool cannot start, in onCheckMeshError, and one of them closes the generation.
void Mesh::runCheckMesh()
{
    // A native mesh is checked in its temporary folder before it replaces anything in the case.
    // The log goes to the case folder in both modes.
    const bool native = nativeTempDir != nullptr;
    const QString folder = native ? nativeTempDir->path() : caseDir;
    if (checkMeshProcess) {
        // Disconnecting comes before the kill, because waitForFinished can deliver the finished
        // signal of the old process and its handler would then close the generation that is just
        // starting.
        disconnect(checkMeshProcess, nullptr, this, nullptr);
        checkMeshProcess->kill();
        checkMeshProcess->waitForFinished(2000);
        checkMeshProcess->deleteLater();
        checkMeshProcess = nullptr;
    }
    QProcess* process = new QProcess(this);
    checkMeshProcess = process;
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    const QString logPath = caseDir + QStringLiteral("/log.checkMesh");
    // Opening for writing alone creates or empties the log, and the temporary object closes it
    // again. The handlers below only append, so without this line the report of the last run would
    // be parsed along with the new one.
    QFile(logPath).open(QIODevice::WriteOnly | QIODevice::Text);
    // Each chunk is appended as it arrives, with the file opened and closed around it, so the log
    // can be read while the check is running.
    connect(process, &QProcess::readyRead, this, [process, logPath] {
        const QByteArray bytes = process->readAll();
        QFile log(logPath);
        if (!bytes.isEmpty() &&
            log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            log.write(bytes);
    });
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    QStringList args{QStringLiteral("-case"), QDir::toNativeSeparators(folder)};
    // The native mesh gets the additional topology tests as well, and onCheckMeshFinished then
    // holds it to a stricter verdict.
    if (native)
        args << QStringLiteral("-constant") << QStringLiteral("-allTopology");
    process->setProcessEnvironment(install.environment());
    // Both handlers are connected before start, so a failure reported from within start is not
    // missed.
    connect(process, &QProcess::errorOccurred, this,
            [this, process](QProcess::ProcessError error) { onCheckMeshError(process, error); });
    connect(process, &QProcess::finished, this,
            [this, process, logPath](int code, QProcess::ExitStatus status) {
                onCheckMeshFinished(process, logPath, code, status);
            });
    process->start(QDir::toNativeSeparators(install.executable(QStringLiteral("checkMesh"))), args,
                   QIODevice::ReadWrite);
}

void Mesh::onCheckMeshError(QProcess* process, QProcess::ProcessError error)
{
    // Errors other than a failed start are left to the finished signal, which follows a crash.
    // Handling them here too would end the generation twice. A process that is no longer the
    // current one is ignored.
    if (process != checkMeshProcess || error != QProcess::FailedToStart)
        return;
    logError("ERR022", QStringLiteral("checkMesh failed to start: ") + process->errorString());
    if (nativeTempDir)
        reportNativeFailure(QStringLiteral("OpenFOAM checkMesh could not start: ") +
                            process->errorString());
    releaseCheckMeshProcess(process);
    finishGeneration(false);
}

void Mesh::onCheckMeshFinished(QProcess* process, const QString& logPath, int exitCode,
                               QProcess::ExitStatus status)
{
    if (process != checkMeshProcess)
        return;
    // Fetches what arrived after the last readyRead. The verdict stands near the end of the
    // output, so a lost tail could turn a good mesh into an unconfirmed one.
    const QByteArray rest = process->readAll();
    if (!rest.isEmpty()) {
        QFile log(logPath);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            log.write(rest);
    }
    // The text is read back from the log because the process buffer was emptied chunk by chunk and
    // no longer holds the whole report. The inner block closes the file before the evaluation.
    QString text;
    {
        QFile log(logPath);
        if (log.open(QIODevice::ReadOnly | QIODevice::Text))
            text = QString::fromLocal8Bit(log.readAll());
    }
    // An abort ends the generation as unsuccessful without an error message, since the broken-off
    // report says nothing about the mesh.
    if (abortRequested) {
        releaseCheckMeshProcess(process);
        finishGeneration(false);
        return;
    }
    const bool native = nativeTempDir != nullptr;
    const MeshReport report = parseCheckMeshReport(text);
    // A clean exit proves nothing when the report shows no mesh at all.
    const bool notConfirmed = native ? !report.meshOk : !report.meshOk && report.stat[1] < 0;
    // A native mesh needs the words \"Mesh OK.\" in the report. Any other mesh is unconfirmed only
    // if both these words and the cell count are absent: a report with 5000 cells, exit code 0 and
    // no failed checks passes here without them, but would be refused for a native mesh.
    if (status != QProcess::NormalExit || exitCode != 0 || report.failedChecks || notConfirmed) {
        logError("ERR022",
                 report.failedChecks || notConfirmed
                     ? QStringLiteral("checkMesh did not confirm a valid mesh. See "
                                      "log.checkMesh.")
                     : QStringLiteral("checkMesh failed with exit code %1").arg(exitCode));
        releaseCheckMeshProcess(process);
        if (native) {
            QStringList lines;
            // The message quotes at most three lines, those that begin with three asterisks or
            // contain a fatal error; the full text stays in the log named below them.
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                const QString trimmed = line.trimmed();
                if (trimmed.startsWith(QLatin1String("***")) ||
                    trimmed.contains(QLatin1String("FOAM FATAL")))
                    lines.append(trimmed);
                if (lines.size() == 3)
                    break;
            }
            reportNativeFailure(
                QStringLiteral("OpenFOAM checkMesh did not validate the native mesh.\n%1\nLog: "
                               "%2\nThe previous mesh was preserved.")
                    .arg(lines.join(QLatin1Char('\n')),
                         QDir::toNativeSeparators(QFileInfo(logPath).absoluteFilePath())));
        }
        finishGeneration(false);
        // The native path has already given its own, more detailed report, so the general warning
        // is kept for the other kind of mesh. It comes after finishGeneration, when the run is
        // already closed.
        if (!lastMeshNative)
            vrix::Prompt::warning(nullptr, QStringLiteral("\u274C checkMesh failed"),
                                  QStringLiteral("See log.checkMesh for details."));
        return;
    }

    logInfo(QStringLiteral("checkMesh finished."));
    // Publishing comes only after the check has passed, so a refused mesh never reaches the case
    // folder. If it fails, the statistics, case.foam and the project record are all left as they
    // were.
    if (native && !publishNativeMesh()) {
        reportNativeFailure(
            QStringLiteral("The native mesh passed checkMesh, but its files could not be "
                           "published. See the application log for the previous mesh or "
                           "recovery-copy location."));
        releaseCheckMeshProcess(process);
        finishGeneration(false);
        return;
    }
    // Reached only with an accepted report, so a failed check leaves the previous figures in
    // place.
    meshStat = report.stat;
    emit meshStatToMainWin(meshStat[0], meshStat[1], meshStat[2], meshStat[3]);

    // Tested after publishing, because a native mesh has its points file in the case folder only
    // from then on.
    const bool haveMesh = QFileInfo::exists(caseDir + QStringLiteral("/constant/polyMesh/points"));
    if (haveMesh) {
        // The content does not matter; ParaView uses the file's name and place to open the case.
        QFile marker(caseDir + QStringLiteral("/case.foam"));
        if (marker.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
            marker.write("\n");
        else
            logError("ERR024",
                     QStringLiteral("Failed to create case.foam: ") + marker.errorString());
    } else {
        logError("ERR025", QStringLiteral("Mesh not found \u2014 skipping case.foam creation."));
    }
    // Comes after the marker and the statistics, because the record lists case.foam if it exists
    // and copies meshStat.
    recordMeshInProject();
    releaseCheckMeshProcess(process);
    if (!abortRequested && generationRunning && haveMesh)
        emit meshToMeshWin(caseDir);
    // A check that found no mesh files has checked nothing.
    finishGeneration(!abortRequested && haveMesh);
}

// Replaces the mesh statistics and refreshes the lists of output files, leaving the other entries
// of both sections alone. A failure is logged but does not change the outcome of the run.
void Mesh::recordMeshInProject()
{
    // A file that cannot be read is left as it is: writing would drop its other sections.
    const bool written = updateProject(false, [this](QJsonObject& root) {
        // The section is a copy, so changes reach the file only through the insert into root
        // further down. If the section is missing, an empty object is taken and the insert creates
        // it.
        QJsonObject mesh = root.value(QStringLiteral("02_Mesh")).toObject();
        mesh.insert(QStringLiteral("mesh_stat"), QJsonObject{{"node_count", meshStat[0]},
                                                             {"cell_count", meshStat[1]},
                                                             {"ortho_avg_pct", meshStat[2]},
                                                             {"skewness_pct", meshStat[3]}});
        root.insert(QStringLiteral("02_Mesh"), mesh);

        QJsonObject files = root.value(QStringLiteral("Files output")).toObject();
        // An empty list writes nothing, so an entry that is already under the key stays.
        const auto put = [&files](const char* key, const QJsonArray& list) {
            if (!list.isEmpty())
                files.insert(QLatin1String(key), list);
        };
        put("Mesh/constant/triSurface",
            triSurfaceNames(caseDir + QStringLiteral("/constant/triSurface")));
        const QString polyMesh = caseDir + QStringLiteral("/constant/polyMesh");
        if (QFileInfo(polyMesh).isDir())
            put("Mesh/constant/polyMesh",
                existingNames(polyMesh, {"boundary", "cellLevel", "cellZones", "faceZones",
                                         "faces", "level0Edge", "neighbour", "owner",
                                         "pointLevel", "pointZones", "points", "surfaceIndex"}));
        put("Mesh", existingNames(caseDir, {"case.foam", "log.snappyHexMesh", "log.nativeMesh",
                                            "log.checkMesh", "log.createLayerPatches",
                                            "log.createPatchPlanes", "log.planarConstraints"}));
        const QString system = caseDir + QStringLiteral("/system");
        if (QFileInfo(system).isDir())
            put("Mesh/system",
                existingNames(system, {"controlDict", "fvSchemes", "fvSolution", "blockMeshDict",
                                       "snappyHexMeshDict", "snappyHexMeshLayersDict",
                                       "createLayerPatchesDict", "createPatchPlanesDict",
                                       "surfaceFeatureExtractDict", "decomposeParDict"}));
        root.insert(QStringLiteral("Files output"), files);
        return true;
    });
    if (written)
        logInfo(QStringLiteral("Project file updated with mesh statistics."));
    else
        logError("ERR026", QStringLiteral("Failed to update project file with mesh statistics."));
}
