// The native mesher's job: start checks, the worker thread, progress, the job log
// "log.nativeMesh", the completion on the GUI thread, and the surface report and publishing of
// a validated mesh.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "mesh/workflow/nativejobio.h"
#include "meshing/native/attempt.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <exception>
#include <new>

namespace {

// Runs the native mesher on a worker thread and brings its outcome back to the GUI thread.
// runNativeJob checks the start conditions and fills a NativeJob; the worker makes or reuses the
// surface, writes a preview, then generates and stages the volume mesh. Progress and the surface
// come back as queued calls. completeNativeJob rewrites the log and ends the generation or passes
// the mesh on to checkMesh, and publishNativeMesh swaps the staged folder in. The shared cancel
// flag both stops the worker and identifies the job, so late calls from an older job are dropped.
void logInfo(const QString& message)
{
    Logger::instance().log(0, QString(), message);
}

void logError(const QString& message)
{
    Logger::instance().log(2, QString(), message);
}

// Used twice: in the application log at the start and in log.nativeMesh at completion.
const QString kTestRunNotice = QStringLiteral(
    "Native test run: saved surface refinement, porous-boundary and boundary-layer settings are "
    "ignored.");

}  // namespace

// What the start, the worker and the completion share of one job.
struct NativeJob {
    // Not owned. The worker posts calls to it, so the Mesh must outlive the thread;
    // stopNativeWorker blocks until the thread has ended.
    Mesh* owner = nullptr;
    QString triSurfaceDir;
    // Null means the worker reads the exported geometry from triSurfaceDir instead.
    std::shared_ptr<const vrix::meshing::Surface> input;
    // Shared with Mesh::nativeTempDir. QTemporaryDir deletes its folder when the last holder lets
    // go, unless automatic removal was switched off.
    std::shared_ptr<QTemporaryDir> staging;
    // The same object as Mesh::nativeCancel while this job is current. The accept methods compare
    // the pointers, not the values.
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<vrix::meshing::Result> result = std::make_shared<vrix::meshing::Result>();
    std::shared_ptr<vrix::meshing::SurfaceResult> surface =
        std::make_shared<vrix::meshing::SurfaceResult>();
    std::shared_ptr<bool> surfaceReused = std::make_shared<bool>(false);
    // Surface of an earlier job, used only when cachedFingerprint equals the fingerprint of the
    // present input.
    std::shared_ptr<vrix::meshing::SurfaceResult> cachedSurface;
    QByteArray cachedFingerprint;
    QString previewPath;
    QString logPath;
    vrix::meshing::Options options;
    bool surfaceOnly = false;
    bool testRun = false;
};

namespace {

// The lambda holds its own share of the flag, so the flag lives until the call is delivered and
// the comparison in acceptNativeProgress stays meaningful even when a new job has started.
void postNativeProgress(Mesh* owner, const std::shared_ptr<std::atomic<bool>>& cancel, int value)
{
    QMetaObject::invokeMethod(
        owner, [owner, cancel, value] { owner->acceptNativeProgress(cancel, value); },
        Qt::QueuedConnection);
}

// Runs on the worker thread. It reports failures by throwing or through the message in the result;
// nativeJobWorker turns the exceptions into job messages.
void runWorkerStages(NativeJob& job, QFile& log)
{
    vrix::meshing::Options options = job.options;
    // Each line is flushed at once, so the log can be followed while meshing runs. The function
    // refers to the caller's QFile, so it is set on a local copy of the options and not kept in
    // the job.
    options.log = [&log](const std::string& line) {
        if (log.isOpen()) {
            log.write(line.data(), qint64(line.size()));
            log.flush();
        }
    };
    const std::shared_ptr<std::atomic<bool>> cancelFlag = job.cancel;
    const vrix::meshing::CancelFunction cancel = [cancelFlag] {
        return cancelFlag->load();
    };
    Mesh* owner = job.owner;
    const bool surfaceOnly = job.surfaceOnly;
    const vrix::meshing::ProgressFunction surfaceProgress = [owner, cancelFlag,
                                                             surfaceOnly](int p) {
        // Steps above 16 are clamped. Step 8 shows as 45 in a surface-only job and as 17 in a full
        // one, where the surface stage ends at 35 to leave room for the volume stage.
        postNativeProgress(owner, cancelFlag, (surfaceOnly ? 90 : 35) * std::min(p, 16) / 16);
    };
    const vrix::meshing::ProgressFunction volumeProgress = [owner, cancelFlag](int p) {
        // Maps 0 to 90 onto 40 to 90: step 45 gives 45 * 50 / 90 + 40 = 65. completeNativeJob goes
        // on from there with 92.
        postNativeProgress(owner, cancelFlag, std::min(p, 90) * 50 / 90 + 40);
    };

    const vrix::meshing::Surface input =
        job.input ? *job.input : readExportedNativeSurface(job.triSurfaceDir, *job.cancel);
    const QByteArray fingerprint = nativeInputFingerprint(input, job.options.cellSize);
    // The cell size goes into the fingerprint call along with the geometry. An empty fingerprint
    // never counts as a match, so the surface is then generated afresh.
    if (job.cachedSurface && !fingerprint.isEmpty() && fingerprint == job.cachedFingerprint) {
        *job.surface = *job.cachedSurface;
        *job.surfaceReused = true;
    } else {
        *job.surface = vrix::meshing::generateSurface(input, options, cancel, surfaceProgress);
    }
    // Throwing skips the preview and the volume stage and lets nativeJobWorker record the message.
    if (!job.surface->message.empty() || job.surface->surface.triangles.empty())
        throw std::runtime_error(job.surface->message);
    writeNativeSurfacePreview(job.staging->path(), job.previewPath, *job.surface, *job.cancel);
    const auto surface = job.surface;
    const QString preview = job.previewPath;
    // Sent before the volume stage, so the surface can be inspected while that stage runs. It is
    // shared and not copied: from here on both threads may read it and neither should change it.
    QMetaObject::invokeMethod(
        owner,
        [owner, cancelFlag, surface, fingerprint, preview] {
            owner->acceptNativeSurface(cancelFlag, surface, fingerprint, preview);
        },
        Qt::QueuedConnection);
    if (job.surfaceOnly)
        return;

    vrix::meshing::Result& result = *job.result;
    result = vrix::meshing::generateMesh(*job.surface, options, cancel, volumeProgress);
    // Only a complete result is staged. A failed, empty or cancelled one leaves no polyMesh for
    // publishNativeMesh to move.
    if (result.message.empty() && !result.cells.empty() && !job.cancel->load())
        stageNativePolyMesh(job.staging->path(), result);
}

// Drops any partial mesh, because completeNativeJob takes an empty message together with existing
// cells as success. A surface-only job is judged by its surface, so the message goes there too.
void failJob(NativeJob& job, const std::string& message)
{
    vrix::meshing::Result& result = *job.result;
    result.points.clear();
    result.cells.clear();
    result.faces.clear();
    result.internalFaceCount = 0;
    result.message = message;
    if (job.surfaceOnly)
        job.surface->message = message;
}

}  // namespace

// Catches everything, since an exception leaving the thread function would end the whole program.
// bad_alloc comes first because it is itself a std::exception and the general handler would take
// it.
void nativeJobWorker(NativeJob& job)
{
    QFile log(job.logPath);
    // A log that cannot be opened does not stop the job; the line writer tests isOpen before each
    // write.
    if (log.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        log.write(QStringLiteral("Native meshing started; cell size %1 m.\n")
                      .arg(job.options.cellSize, 0, 'g', 12)
                      .toUtf8());
        log.flush();
    }
    try {
        runWorkerStages(job, log);
    } catch (const std::bad_alloc&) {
        failJob(job, "Native meshing ran out of available memory.");
    } catch (const std::exception& e) {
        failJob(job, e.what());
    } catch (...) {
        failJob(job, "Native meshing failed with an internal error.");
    }
    log.close();
}

// Blocks the calling thread until the worker has noticed the flag and returned. The flag must be
// set before the wait, or the wait would last for the full meshing run.
void Mesh::stopNativeWorker()
{
    if (nativeCancel)
        nativeCancel->exchange(true);
    if (nativeWorker) {
        // Disconnected before waiting, so the end of the thread does not start completeNativeJob
        // for a worker that is deleted here.
        disconnect(nativeWorker, nullptr, this, nullptr);
        nativeWorker->wait();
        delete nativeWorker;
        nativeWorker = nullptr;
    }
    // With the pointer cleared, progress and surface calls still in the queue no longer match and
    // are dropped.
    nativeCancel.reset();
}

void Mesh::setAndRunNativeMesh(double cellSize)
{
    runNativeJob(cellSize, false);
}

void Mesh::setAndRunNativeSurface(double cellSize)
{
    runNativeJob(cellSize, true);
}

// Takes a copy, so the caller may change its surface afterwards. The snapshot serves the next job
// only, and the call is ignored while a generation is running.
void Mesh::setNativeInputSurface(const vrix::meshing::Surface& surface)
{
    if (generationRunning || isRunning())
        return;
    nativeInputSurface = std::make_shared<const vrix::meshing::Surface>(surface);
}

// Sets the run state first, then checks the conditions, then builds the job. Each refusal after
// the state is set must go through refuse, which reports the reason and ends the generation; a
// plain return would leave generationRunning set.
void Mesh::runNativeJob(double cellSize, bool surfaceOnly)
{
    if (generationRunning || isRunning())
        return;
    abortRequested = false;
    generationRunning = true;
    lastMeshNative = true;
    generationTimer.start();
    // Taken before the checks, so a refused start uses up the snapshot as well and a later run
    // cannot pick up old geometry.
    std::shared_ptr<const vrix::meshing::Surface> input = std::move(nativeInputSurface);
    nativeInputSurface.reset();
    meshSize = cellSize;
    numCore = 1;
    auto refuse = [this](const QString& text) {
        reportNativeFailure(text);
        finishGeneration(false);
    };
    if (projectPath.isEmpty() || caseDir.isEmpty())
        return refuse(
            QStringLiteral("Save the project and export its geometry before native meshing."));
    bool testRun = false;
    // Surface settings do not stop the job, they only bring up the notice that they are ignored.
    // Active volume zones, tested next, do refuse it.
    for (const mshSurface& s : surfaceRefinements)
        testRun = testRun || s.layers || s.porous || (s.refinement && s.size > 0);
    if (testRun)
        logInfo(kTestRunNotice);
    // A surface-only job makes no cells, so zone settings do not matter to it.
    if (!surfaceOnly)
        for (const mshZone& zone : refinementZones)
            if (zone.refinement || zone.porous || zone.rotating)
                return refuse(QStringLiteral(
                    "Native meshing does not yet support volume refinement, porous or rotating "
                    "zones. Disable these settings or use Generate."));
    if (!QDir().mkpath(caseDir))
        return refuse(QStringLiteral("Cannot create the project mesh directory."));
    // Placed inside the case folder, so that publishNativeMesh can swap the mesh by renaming
    // folders near each other instead of copying.
    nativeTempDir = std::make_shared<QTemporaryDir>(
        QDir(caseDir).filePath(QStringLiteral(".native-mesh-XXXXXX")));
    if (!nativeTempDir->isValid()) {
        nativeTempDir.reset();
        return refuse(QStringLiteral("Cannot create native mesh staging directory."));
    }
    // A new flag object for each job: its address is what tells this job's queued calls from those
    // of an earlier one.
    nativeCancel = std::make_shared<std::atomic<bool>>(false);

    auto job = std::make_shared<NativeJob>();
    job->owner = this;
    job->triSurfaceDir = QDir(caseDir).filePath(QStringLiteral("constant/triSurface"));
    job->input = input;
    job->staging = nativeTempDir;
    job->cancel = nativeCancel;
    // Shares the pointer. acceptNativeSurface later replaces the pointer in Mesh, not the surface
    // behind it, so the worker's view does not change.
    job->cachedSurface = nativeSurfaceCache;
    job->cachedFingerprint = nativeSurfaceFingerprint;
    job->previewPath = QDir(caseDir).filePath(QStringLiteral("nativeSurface.stl"));
    job->logPath = QDir(caseDir).filePath(QStringLiteral("log.nativeMesh"));
    job->surfaceOnly = surfaceOnly;
    job->testRun = testRun;
    vrix::meshing::Options& options = job->options;
    options.cellSize = cellSize;
    // Linux overcommits memory: an oversized job would be killed by the kernel, unsaved project
    // included, instead of failing; a budget from the available memory ends it with a message.
    options.pointBudget = nativePointBudget(vrix::platform::availableMemoryBytes());
    options.recoveryPasses = 48;
    options.qualityOptimization = true;
    options.maxNonOrthogonality = 70.0;
    options.useSurfaceConstraint = true;
    options.skipSurfacePreparation = false;
    options.surfaceDeviation = 0.0;
    options.featureAngle = 30.0;
    options.timeLimit = 0.0;

    logInfo(QStringLiteral("Native meshing has no prototype size caps") +
            QStringLiteral(". Use Break to cancel."));
    if (surfaceOnly)
        logInfo(QStringLiteral(
            "Generating native surface mesh for inspection; the volume mesh is preserved."));
    else if (input)
        logInfo(QStringLiteral("Starting native adaptive Delaunay meshing from a fresh geometry "
                               "snapshot; stored geometry and mesh files are preserved until "
                               "validation."));
    else
        logInfo(QStringLiteral("Starting native adaptive Delaunay meshing with bounded surface "
                               "recovery (serial). Output will be checked before replacing the "
                               "current mesh."));

    // The thread function and the finished handler each hold the job, so it lives until completion
    // has read the results.
    QThread* worker = QThread::create([job] { nativeJobWorker(*job); });
    nativeWorker = worker;
    // With this as the context object the handler runs in the thread of the Mesh, not in the
    // worker.
    connect(worker, &QThread::finished, this,
            [this, worker, job] { completeNativeJob(worker, *job); });
    worker->start();
}

// Drops values from a replaced job, after the end of a generation, or after an abort, so the
// progress bar cannot move backwards for a newer run.
void Mesh::acceptNativeProgress(const std::shared_ptr<std::atomic<bool>>& cancel, int value)
{
    if (cancel == nativeCancel && generationRunning && !abortRequested)
        emit updProgressToMainWin(value);
}

// Fills the cache for the next job, under the same test as for progress. This happens before the
// volume stage ends, so a full run after a surface inspection, or after a failed volume stage, can
// reuse the surface if the fingerprint matches.
void Mesh::acceptNativeSurface(const std::shared_ptr<std::atomic<bool>>& cancel,
                               const std::shared_ptr<vrix::meshing::SurfaceResult>& surface,
                               const QByteArray& fingerprint, const QString& preview)
{
    if (cancel != nativeCancel || !generationRunning || abortRequested)
        return;
    nativeSurfaceCache = surface;
    nativeSurfaceFingerprint = fingerprint;
    emit nativeSurfaceReady(preview, int(surface->surface.triangles.size()), surface->minimumAngle,
                            surface->maximumAspect, surface->sampledDeviation);
}

// Runs after the worker has ended, so the job can be read without locking. A worker that is no
// longer the current one is ignored.
void Mesh::completeNativeJob(QThread* worker, const NativeJob& job)
{
    if (worker != nativeWorker)
        return;
    nativeWorker = nullptr;
    // The thread object is the sender of the signal being handled, so its deletion is put off to
    // the event loop.
    worker->deleteLater();
    const vrix::meshing::Result& result = *job.result;
    const vrix::meshing::SurfaceResult& surface = *job.surface;
    const bool cancelled = job.cancel->load() || abortRequested;
    const bool surfaceOk = surface.message.empty() && !surface.surface.triangles.empty();

    // Replaces the lines the worker wrote while running by a summary, followed by the logs
    // collected in the results. The worker has closed the file by now.
    QFile file(QDir(caseDir).filePath(QStringLiteral("log.nativeMesh")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        QTextStream out(&file);
        out << "Native size limits: no prototype point, triangle or STL byte cap"
            << "; manual cancellation.\n";
        if (job.testRun)
            out << kTestRunNotice << "\n";
        if (surfaceOk) {
            out << (*job.surfaceReused
                        ? "Reused inspected native surface; geometry, patches and cell size match."
                        : "Generated fresh native surface.")
                << "\n";
            out << QStringLiteral("Surface remeshing: %1 planar patches; sampled geometric "
                                  "deviation %2 m.\n")
                       .arg(surface.planarPatchesRebuilt)
                       .arg(surface.sampledDeviation, 0, 'g', 12);
        }
        if (!surface.log.empty())
            out << QString::fromStdString(surface.log);
        // A failure's reason is left to the failure report, which appends it with its line end.
        if (cancelled) {
            out << "Native meshing cancelled.\n";
        } else if (!job.surfaceOnly || !surfaceOk) {
            if (result.message.empty() && !result.cells.empty())
                out << QStringLiteral("Native Delaunay: %1 points, %2 tetrahedra; %3 redundant "
                                      "facets removed; %4 recovery points in %5 passes; %6 local "
                                      "flips; %7 redundant vertices collapsed; %8 smoothing "
                                      "moves.\n")
                           .arg(result.points.size())
                           .arg(result.cells.size())
                           .arg(result.redundantFacets)
                           .arg(result.recoveryPoints)
                           .arg(result.recoveryPasses)
                           .arg(result.localFlips)
                           .arg(result.collapsedVertices)
                           .arg(result.smoothingMoves);
        } else {
            out << QStringLiteral("Native surface: %1 points, %2 triangles; minimum angle %3 "
                                  "degrees, maximum aspect %4; %5 planar patches rebuilt and %6 "
                                  "shared feature vertices collapsed.\n")
                       .arg(surface.surface.points.size())
                       .arg(surface.surface.triangles.size())
                       .arg(surface.minimumAngle, 0, 'g', 6)
                       .arg(surface.maximumAspect, 0, 'g', 6)
                       .arg(surface.planarPatchesRebuilt)
                       .arg(surface.featureVerticesCollapsed);
        }
        // Skipped for a surface-only job, whose result has no cells.
        if (result.message.empty() && !result.cells.empty())
            out << QStringLiteral("Adaptive preparation: %1 surface flips, %2 surface collapses, "
                                  "%3 projected surface moves; sampled deviation %4 m; %5 "
                                  "interior points in %6 refinement passes; input/prepared "
                                  "volume %7 / %8 m^3.\n")
                       .arg(result.surfaceFlips)
                       .arg(result.surfaceCollapses)
                       .arg(result.projectedSurfaceMoves)
                       .arg(result.sampledDeviation, 0, 'g', 12)
                       .arg(result.interiorPoints)
                       .arg(result.refinementPasses)
                       .arg(result.inputVolume, 0, 'g', 12)
                       .arg(result.preparedVolume, 0, 'g', 12);
        if (!result.note.empty())
            out << "\nCurved surface adaptation fallback: " << QString::fromStdString(result.note)
                << " Retried with the original curved tessellation and adaptive volume "
                   "refinement.\n";
        if (!result.log.empty())
            out << "\n" << QString::fromStdString(result.log);
    }
    file.close();

    // Cancellation is tested first, so a mesh completed just before the user stopped is not passed
    // on to checkMesh.
    if (cancelled) {
        logInfo(QStringLiteral("Native meshing cancelled."));
        finishGeneration(false);
    } else if (job.surfaceOnly && surfaceOk) {
        logInfo(QStringLiteral("Native surface ready: %1 triangles.")
                    .arg(surface.surface.triangles.size()));
        finishGeneration(true);
    } else if (!job.surfaceOnly && result.message.empty() && !result.cells.empty()) {
        logInfo(
            QStringLiteral("Native Delaunay generated %1 tetrahedra; validating with checkMesh.")
                .arg(result.cells.size()));
        emit updProgressToMainWin(92);
        // The generation stays open here: unlike the other branches this one does not call
        // finishGeneration, because the mesh still has to pass checkMesh.
        runCheckMesh();
    } else {
        reportNativeFailure(QString::fromStdString(result.message));
        finishGeneration(false);
    }
}

// Swaps the staged mesh in by renaming: the old polyMesh is parked in the staging folder, the
// staged one takes its place, and if that fails the old one goes back. Returns true only when the
// new mesh is in place, and false when no staging folder exists.
bool Mesh::publishNativeMesh()
{
    if (!nativeTempDir)
        return false;
    const QString target = QDir(caseDir).filePath(QStringLiteral("constant/polyMesh"));
    const QString staged =
        QDir(nativeTempDir->path()).filePath(QStringLiteral("constant/polyMesh"));
    const QString parked =
        QDir(nativeTempDir->path()).filePath(QStringLiteral("previous-polyMesh"));
    const bool hadOld = QFileInfo::exists(target);
    QDir dir;
    // The old folder has to move away first, because a rename onto an existing polyMesh would
    // fail. Without an old mesh only the parent folder is made sure of.
    if (!dir.mkpath(QFileInfo(target).path()) || (hadOld && !dir.rename(target, parked))) {
        logError(QStringLiteral(
            "Cannot stage the previous polyMesh for replacement; it was left in place."));
        return false;
    }
    if (dir.rename(staged, target)) {
        // Case files and settings are written only once the new mesh is in place, so a failed swap
        // leaves them as they were.
        directoryOperation();
        controlDict();
        ensureSnappyDicts();
        writeMeshSettings();
        logInfo(QStringLiteral("Published validated native OpenFOAM tetrahedral mesh."));
        return true;
    }
    if (hadOld && !dir.rename(parked, target)) {
        // The parked folder is now the only copy of the previous mesh and lies in the staging
        // folder, which would otherwise be deleted with its QTemporaryDir.
        nativeTempDir->setAutoRemove(false);
        logError(QStringLiteral("Cannot restore the previous mesh. Its recovery copy is at ") +
                 parked);
    } else {
        logError(QStringLiteral("Cannot publish native mesh; the previous mesh was restored."));
    }
    return false;
}

void Mesh::reportNativeFailure(const QString& reason)
{
    Logger::instance().log(2, QString(), reason);
    if (!caseDir.isEmpty() && QDir(caseDir).exists()) {
        QFile file(QDir(caseDir).filePath(QStringLiteral("log.nativeMesh")));
        // With a staging folder the log belongs to this job, and the reason is appended to the
        // summary from completeNativeJob. Without one the job was refused before it began, and
        // truncating removes the log of an earlier run.
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text |
                                         (nativeTempDir ? QIODevice::Append : QIODevice::Truncate);
        if (file.open(mode))
            file.write((reason + QLatin1Char('\n')).toUtf8());
    }
    emit nativeMeshFailed(reason);
}
