// State, settings, abort and end of a run of the meshing workflow.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "mesh/workflow/numbertext.h"
#include "platform/system.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

void logInfo(const QString& message)
{
    Logger::instance().log(0, QString(), message);
}

void logWarning(const QString& message)
{
    Logger::instance().log(1, QString(), message);
}

// Layer settings a run can use: 1..100 layers, a finite first thickness of at least 0 and a
// growth ratio within 1..10; with a thickness, a finite positive total.
bool layerSettingsValid(const mshSurface& s)
{
    if (s.layer_count < 1 || s.layer_count > 100)
        return false;
    if (!std::isfinite(s.first_layer_thickness) || s.first_layer_thickness < 0.0)
        return false;
    if (!std::isfinite(s.layer_growth_ratio) || s.layer_growth_ratio < 1.0 ||
        s.layer_growth_ratio > 10.0)
        return false;
    // The total is the first thickness times 1 + r + r^2 and so on: 3 layers of 0.001 at ratio 1.2
    // give 0.001 * 3.64 = 0.00364. Summing term by term also works at ratio 1, where the closed
    // formula divides by zero. A first thickness of 0 skips this test and is accepted.
    if (s.first_layer_thickness > 0.0) {
        double total = 0.0;
        double factor = 1.0;
        for (int i = 0; i < s.layer_count; ++i) {
            total += factor;
            factor *= s.layer_growth_ratio;
        }
        total *= s.first_layer_thickness;
        if (!std::isfinite(total) || !(total > 0.0))
            return false;
    }
    return true;
}

// Expects the shape from normalizedZoneShape; any text but "cylinder" gets the box test. For a
// cylinder, points 2 and 3 must each lie apart from point 1, tested by squared distance.
bool zoneShapeValid(const mshZone& zone, const QString& shape)
{
    if (shape == QLatin1String("cylinder")) {
        const float rx = zone.px2 - zone.px1, ry = zone.py2 - zone.py1, rz = zone.pz2 - zone.pz1;
        const float ax = zone.px3 - zone.px1, ay = zone.py3 - zone.py1, az = zone.pz3 - zone.pz1;
        return rx * rx + ry * ry + rz * rz > 0.0f && ax * ax + ay * ay + az * az > 0.0f;
    }
    return zone.xmin != zone.xmax || zone.ymin != zone.ymax || zone.zmin != zone.zmax;
}

}  // namespace

QString normalizedZoneShape(const mshZone& zone)
{
    const QString type = zone.zone_type.trimmed().toLower();
    return type == QLatin1String("cylinder") || type == QLatin1String("cyl")
               ? QStringLiteral("cylinder")
               : QStringLiteral("box");
}

bool isInterfaceSurfaceName(const QString& name)
{
    const QString key = name.trimmed().toLower();
    // The prefix test is wide: "Internal_wall" counts as well as "interface_1".
    return key == QLatin1String("interface") || key.startsWith(QLatin1String("inter"));
}

Mesh::Mesh(QObject* parent) : QObject(parent) {}

Mesh::~Mesh()
{
    // Blocks until the worker has stopped, so that no job outlives the object it reports to.
    stopNativeWorker();
}

int Mesh::refinementLevelForSize(double size) const
{
    return levelForSize(meshSize, size);
}

QString Mesh::zoneDisplayName(const mshZone& zone, int index)
{
    const QString name = zone.name.trimmed();
    if (!name.isEmpty())
        return name;
    // The index counts from 0 over boxes and cylinders together: an unnamed box followed by an
    // unnamed cylinder become "box1" and "cyl2".
    return (normalizedZoneShape(zone) == QLatin1String("cylinder") ? QStringLiteral("cyl%1")
                                                                   : QStringLiteral("box%1"))
        .arg(index + 1);
}

bool Mesh::zoneIsValid(const mshZone& zone)
{
    // A refining zone is judged by its target size alone; being porous or rotating does not make
    // up for a missing size.
    const bool purpose =
        zone.refinement ? zone.target_cell_size > 0.0 : (zone.porous || zone.rotating);
    return purpose && zoneShapeValid(zone, normalizedZoneShape(zone));
}

QHash<QString, mshSurface> Mesh::surfaceSettingsByName() const
{
    QHash<QString, mshSurface> settings;
    for (const mshSurface& s : surfaceRefinements) {
        const QString key = s.name.trimmed().toLower();
        if (!key.isEmpty())
            settings.insert(key, s);
    }
    return settings;
}

// Names keep their case here and repeats are compared with case, unlike the lower-cased keys of
// surfaceSettingsByName.
QStringList Mesh::layerSurfaceNames() const
{
    QStringList names;
    for (const mshSurface& s : surfaceRefinements) {
        const QString name = s.name.trimmed();
        if (s.layers && !name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

std::uint64_t Mesh::cellBudget(std::optional<std::uint64_t> availableBytes)
{
    if (!availableBytes)
        return 100000000;
    // 16e9 free bytes give 9.6e9 usable bytes and a budget of about 16,000,000 cells. The lower
    // limit takes over below about 1e9 bytes, the upper one above about 1e11.
    const auto usable = static_cast<std::uint64_t>(double(*availableBytes) * 0.6);
    return std::clamp<std::uint64_t>(usable / 600, 1000000, 100000000);
}

QString Mesh::generationTimeLine(qint64 elapsedMs, bool ok, bool aborted)
{
    // Both values round the same way, which keeps the rest within 0..59: 59600 ms reads "60 s [1
    // min 0 s]", never 0 minutes beside 60 seconds.
    const qint64 seconds = (elapsedMs + 500) / 1000;
    const qint64 minutes = (elapsedMs + 500) / 60000;
    const QString time =
        tr("%1 s [%2 min %3 s]").arg(seconds).arg(minutes).arg(seconds - 60 * minutes);
    const QString outcome = ok ? tr("completed") : aborted ? tr("cancelled") : tr("failed");
    return tr("Mesh generation time: %1 (%2).").arg(time, outcome);
}

QString Mesh::projectFile() const
{
    return projectFilePath(projectPath);
}

void Mesh::setProjectWriter(projectManager* writer)
{
    // A writer that updateProject made earlier is not deleted here; it remains a child of this
    // object and goes with it. After a null writer the next update makes a new one.
    projectWriter = writer;
}

bool Mesh::updateProject(bool startEmpty, const std::function<bool(QJsonObject&)>& change)
{
    if (projectPath.isEmpty())
        return false;
    if (!projectWriter)
        projectWriter = new projectManager(this);
    // Written as the workflow made it: the geometry section is the Geometry stage's to complete.
    return projectWriter->updateProjectFile(projectPath,
                                            startEmpty ? projectManager::MissingFile::StartEmpty
                                                       : projectManager::MissingFile::Refuse,
                                            change, false);
}

// Tells whether a worker or tool is active at this moment, not whether a run is under way: between
// two tools of a run it can be false while generationRunning is true. Callers that mean the whole
// run must check both.
bool Mesh::isRunning() const
{
    if (nativeWorker)
        return true;
    for (const QProcess* process : {toolProcess, blockMeshProcess, snappyProcess, checkMeshProcess})
        if (process && process->state() != QProcess::NotRunning)
            return true;
    return false;
}

void Mesh::beginGeneration(bool native)
{
    lastMeshNative = native;
    generationRunning = true;
    generationTimer.start();
    // Clears an abort left from an earlier run, which would otherwise have this run reported as
    // cancelled if it fails.
    abortRequested = false;
}

void Mesh::finishGeneration(bool ok)
{
    // An abort and the end of a step may both try to finish the same run; only the first gets
    // through, so meshFinished is emitted once per run.
    if (!generationRunning)
        return;
    generationRunning = false;
    nativeTempDir.reset();
    if (generationTimer.isValid()) {
        // Reads abortRequested to tell cancelled from failed, so an abort must set the flag before
        // it finishes the run.
        logInfo(generationTimeLine(generationTimer.elapsed(), ok, abortRequested));
        generationTimer.invalidate();
    }
    // The signals come last, when the flags and the timer are settled, because a directly
    // connected slot may call back into this object or start the next run.
    emit updProgressToMainWin(ok ? 100 : 0);
    emit meshFinished(ok);
}

void Mesh::resetState()
{
    // The run is ended before any field is cleared: the abort needs the process pointers and the
    // flags, and listeners of the final signals still find the old project's values.
    // finishGeneration does nothing if the abort has already ended the run.
    if (generationRunning || isRunning())
        abortMeshGeneration();
    stopNativeWorker();
    finishGeneration(false);
    nativeTempDir.reset();
    nativeInputSurface.reset();
    nativeSurfaceCache.reset();
    nativeSurfaceFingerprint.clear();
    lastMeshNative = false;
    abortRequested = false;
    generationRunning = false;
    projectPath.clear();
    caseDir.clear();
    meshSize = 0.0;
    numCore = 1;
    maxGlobalCells = 0;
    maxLocalCells = 0;
    featuresOk = blockMeshOk = snappyOk = false;
    meshStat = {0, 0, 0, 0};
    sharpFraction = 0.0;
    refinementZones.clear();
    surfaceRefinements.clear();
    // These repeat the member defaults in the class; change both places together.
    cellsPerGap = 4;
    curvatureAngleDeg = 16.0;
}

void Mesh::setPath(const QString& path)
{
    // The prepared native surfaces belong to one project, so they are dropped on a change of path
    // and kept when the same path is set again.
    if (path != projectPath) {
        nativeInputSurface.reset();
        nativeSurfaceCache.reset();
        nativeSurfaceFingerprint.clear();
    }
    projectPath = path;
    caseDir = path + QStringLiteral("/Mesh");
}

void Mesh::setSharpFraction(double fraction)
{
    // NaN is caught first because std::clamp would pass it through; infinities end up at 0 or 1.
    sharpFraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

void Mesh::setAutomaticRefinement(int cellsPerGapValue, double curvatureAngle)
{
    // The two values treat bad input differently: 150 cells are clamped to 100, but an angle of 70
    // or 0.2 becomes 0 and is not moved to the nearest limit.
    cellsPerGap = std::clamp(cellsPerGapValue, 0, 100);
    curvatureAngleDeg =
        std::isfinite(curvatureAngle) &&
                (curvatureAngle == 0.0 || (curvatureAngle >= 0.5 && curvatureAngle <= 60.0))
            ? curvatureAngle
            : 0.0;
}

void Mesh::setSurfaceRefinements(const QList<mshSurface>& refs)
{
    // Restoring changes memory only; the write follows so that it stores the filtered list, and is
    // left out while no project is open.
    restoreSurfaceRefinements(refs);
    if (!projectPath.isEmpty())
        writeMeshSettings();
}

void Mesh::restoreSurfaceRefinements(const QList<mshSurface>& refs)
{
    surfaceRefinements.clear();
    for (const mshSurface& entry : refs) {
        const QString name = entry.name.trimmed();
        // This test comes before the layer check, so an entry whose only setting is an unusable
        // layer stays in the list with its layers off.
        if (name.isEmpty() || (!entry.refinement && !entry.wall && !entry.porous && !entry.layers))
            continue;
        mshSurface kept = entry;
        kept.name = name;
        if (kept.layers && !layerSettingsValid(kept)) {
            kept.layers = false;
            logWarning(QStringLiteral("Invalid boundary-layer settings for surface: ") + name);
        }
        surfaceRefinements.append(kept);
    }
    logInfo(
        QStringLiteral("Loaded %1 surface refinement setting(s).").arg(surfaceRefinements.size()));
}

void Mesh::setRefinementBoxes(const QList<mshZone>& boxes)
{
    refinementZones.clear();
    for (const mshZone& zone : boxes) {
        // Unusable zones are left out without a message; the count logged at the end covers only
        // those kept.
        if (!zoneIsValid(zone))
            continue;
        mshZone kept = zone;
        kept.name = zone.name.trimmed();
        // Stores the normalised shape, so later code can compare it exactly with "cylinder" or
        // "box".
        kept.zone_type = normalizedZoneShape(zone);
        // A size left over in a zone that does not refine is cleared, so it cannot be taken for a
        // refinement request.
        if (!kept.refinement)
            kept.target_cell_size = 0.0;
        refinementZones.append(kept);
    }
    logInfo(QStringLiteral("Loaded %1 refinement region(s) from project settings.")
                .arg(refinementZones.size()));
}

// The second corner is (x2, y2, z3). A valid call replaces the whole zone list with this one box;
// a rejected call leaves the list as it was.
void Mesh::setRefinement(double x1, double y1, double z1, double x2, double y2, double z3,
                         double localSize)
{
    // Written as a negation so that NaN is rejected too.
    if (!(localSize > 0.0)) {
        logWarning(QStringLiteral("Ignoring refinement region: local cell size must be > 0."));
        return;
    }
    // The corners are compared after narrowing to float, the precision the zone stores: 1.0 and
    // 1.00000001 count as the same coordinate.
    const float ax = float(x1), ay = float(y1), az = float(z1);
    const float bx = float(x2), by = float(y2), bz = float(z3);
    if (ax == bx && ay == by && az == bz) {
        logWarning(QStringLiteral("Ignoring refinement region: zero-volume box."));
        return;
    }
    mshZone zone;
    zone.name = QStringLiteral("box1");
    zone.zone_type = QStringLiteral("box");
    zone.refinement = true;
    zone.porous = false;
    zone.rotating = false;
    // The points keep the corners in the order given, while the bounds are sorted, so callers may
    // pass opposite corners either way round.
    zone.px1 = ax, zone.py1 = ay, zone.pz1 = az;
    zone.px2 = bx, zone.py2 = by, zone.pz2 = bz;
    zone.px3 = zone.py3 = zone.pz3 = 0.0f;
    zone.xmin = std::min(ax, bx), zone.ymin = std::min(ay, by), zone.zmin = std::min(az, bz);
    zone.xmax = std::max(ax, bx), zone.ymax = std::max(ay, by), zone.zmax = std::max(az, bz);
    zone.target_cell_size = localSize;
    // The level follows from meshSize as it stands now, so the global cell size has to be set
    // first.
    zone.level = refinementLevelForSize(localSize);
    refinementZones = {zone};
    auto g = [](double v) {
        return vrix::mesh::textG(v);
    };
    logInfo(QStringLiteral("Set refinement box: min=(%1 %2 %3), max=(%4 %5 %6), target=%7, "
                           "level=%8")
                .arg(g(zone.xmin), g(zone.ymin), g(zone.zmin), g(zone.xmax), g(zone.ymax),
                     g(zone.zmax), g(localSize))
                .arg(zone.level));
}

void Mesh::abortMeshGeneration()
{
    abortRequested = true;
    // Only raises the flag shared with the native job; the worker is not waited for here.
    if (nativeCancel)
        nativeCancel->exchange(true);
    for (QProcess* process : {checkMeshProcess, snappyProcess, blockMeshProcess, toolProcess}) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        // Each tool gets 1.5 s to end by itself and up to 2 s more after the kill, so this call
        // can block for several seconds. Waiting can also run the handlers of a finished process,
        // which is why the members are read afresh after the loop.
        process->terminate();
        if (!process->waitForFinished(1500)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    // The run is finished here only if no worker and no process pointer is left. Otherwise a step
    // may still be on the call stack or a completion pending, and ending the run is left to it;
    // just the progress goes back to 0.
    if (generationRunning && !isRunning() && !toolProcess && !blockMeshProcess && !snappyProcess &&
        !checkMeshProcess)
        finishGeneration(false);
    else
        emit updProgressToMainWin(0);
    logInfo(QStringLiteral("Mesh generation abort requested."));
}

void Mesh::memory()
{
    const std::uint64_t available = vrix::platform::availableMemoryBytes();
    // A reading of 0 bytes means the memory is unknown and gives the full 100,000,000 cells, not
    // the lower limit.
    const std::uint64_t budget =
        cellBudget(available > 0 ? std::optional<std::uint64_t>(available) : std::nullopt);
    maxGlobalCells = budget;
    // One process may hold as many cells as the whole mesh; the budget's upper limit fits the
    // signed type easily.
    maxLocalCells = std::int64_t(budget);
}

bool Mesh::isChtMeshCase() const
{
    QJsonObject root;
    if (readJsonObjectFile(projectFile(), root)) {
        const QJsonValue type =
            root.value(QStringLiteral("00")).toObject().value(QStringLiteral("simulation_type"));
        // A readable project file without the setting, or without its section, counts as 1 and
        // gives false. Values other than 1 and 2, including a non-numeric one read as 0, leave the
        // answer to the files below, as does an unreadable project file.
        const int t = type.isUndefined() ? 1 : type.toInt();
        if (t == 2)
            return true;
        if (t == 1)
            return false;
    }
    // Judged by the exported geometry, a conjugate case needs at least two region surfaces and the
    // interface between them.
    const QDir regions(caseDir + QStringLiteral("/constant/triSurface/regions"));
    if (regions.exists() && regions.entryList({QStringLiteral("*.stl")}, QDir::Files).size() >= 2)
        return QFileInfo::exists(caseDir +
                                 QStringLiteral("/constant/triSurface/internal/interface.stl"));
    return false;
}
