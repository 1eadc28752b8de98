#pragma once

#include "mesh/meshrecords.h"
#include "mesh/workflow/planarsplit.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;
class projectManager;
struct NativeJob;
class QTextStream;
class QThread;

namespace vrix::meshing {
struct Surface;
struct SurfaceResult;
}  // namespace vrix::meshing
namespace vrix::mesh {
struct RefinementDemand;
}  // namespace vrix::mesh

// The box a set of STL files spans, as the background grid sees it: corners in the order
// (xmin ymin zmin), (xmax ymin zmin), (xmax ymax zmin), (xmin ymax zmin), then the same four at
// zmax; cell counts per axis and the centre. Single precision, like the grid it feeds.
struct StlBlock {
    std::array<QVector3D, 8> corners;
    std::array<std::int64_t, 3> cells{1, 1, 1};
    QVector3D centre;
    bool anyVertex = false;  // false when no ASCII vertex line was read
};

// "cylinder" for a zone typed "cylinder" or "cyl" (any case, blanks around), else "box".
QString normalizedZoneShape(const mshZone& zone);
// True for "interface" and names beginning with "inter" (trimmed, any case).
bool isInterfaceSurfaceName(const QString& name);
// What Generate makes of the internal surface of a case that is not conjugate, given its ticks
// in Mesh > Surface, as the tool tips of its name say it.
QString internalSurfaceFate(const QString& name, bool thinWall, bool porous);
// True when the trimmed, lower-cased name is the key, or has it as a "-"-separated part.
bool patchNameMatches(const QString& name, const QString& key);

class Mesh;
// True when constant/polyMesh/faceZones of the mesh's case lists the zone with at least one face.
bool faceZoneHasFaces(const Mesh& mesh, const QString& zoneName);
// The settings stored under the trimmed, lower-cased key; default settings when there are none.
mshSurface lookupSurfaceSettings(const QHash<QString, mshSurface>& settings, const QString& key);

// The meshing workflow of the open project: its mesh settings, the Mesh case folder with its
// OpenFOAM dictionaries, the runs of the OpenFOAM meshing tools and their logs, and the native
// meshing job. Lives on the GUI thread; tools are child processes awaited in local event loops,
// so the slots (abort, reset, setters) can run while a step is still on the call stack.
//
// The class is split over files by concern: mesh.cpp (state, settings, abort, finish),
// meshcase.cpp (case folder and tool runner), meshproject.cpp (project file section),
// meshblock.cpp (background grid), meshsnappy.cpp and meshlayers.cpp (snappyHexMesh
// dictionaries), meshfeatures.cpp (feature edges), meshsnappyrun.cpp (snappyHexMesh run),
// meshlayerprep.cpp (layer patches of the grid planes), meshplanar.cpp (plane validation and
// patch restoration), meshinterfaces.cpp (baffles of internal surfaces), meshzones.cpp (cell
// zones and topoSet dictionaries), meshrun.cpp (the run driver), meshcheck.cpp (checkMesh and
// its report), meshnative.cpp (native job).
//
// The settings and run state are plain members: read them freely, change them through the slots
// and steps, which keep the invariants (numCore >= 1, cellsPerGap 0..100, curvatureAngleDeg 0 or
// 0.5..60, sharpFraction 0..1, zone levels 0..6).
class Mesh : public QObject {
    Q_OBJECT
public:
    explicit Mesh(QObject* parent = nullptr);
    ~Mesh() override;

    QString projectPath;
    QString caseDir;  // projectPath + "/Mesh"
    double meshSize = 0.0;
    int numCore = 1;
    int cellsPerGap = 4;
    double curvatureAngleDeg = 16.0;
    double sharpFraction = 0.0;
    QList<mshSurface> surfaceRefinements;
    QList<mshZone> refinementZones;
    QList<PlanarPatch> planarPatches;
    std::uint64_t maxGlobalCells = 0;
    std::int64_t maxLocalCells = 0;
    bool abortRequested = false;
    bool generationRunning = false;
    QElapsedTimer generationTimer;
    bool lastMeshNative = false;
    bool featuresOk = false;
    bool blockMeshOk = false;
    bool snappyOk = false;
    std::array<int, 4> meshStat{0, 0, 0, 0};  // nodes, cells, orthogonality %, skewness %

    QProcess* toolProcess = nullptr;  // not owned: the process waitForMeshTool waits for
    QProcess* blockMeshProcess = nullptr;
    QProcess* snappyProcess = nullptr;
    QProcess* checkMeshProcess = nullptr;

    // The native mesher job (filled by the native job).
    QThread* nativeWorker = nullptr;
    std::shared_ptr<std::atomic<bool>> nativeCancel;
    std::shared_ptr<QTemporaryDir> nativeTempDir;
    std::shared_ptr<const vrix::meshing::Surface> nativeInputSurface;
    std::shared_ptr<vrix::meshing::SurfaceResult> nativeSurfaceCache;
    QByteArray nativeSurfaceFingerprint;
    projectManager* projectWriter = nullptr;

    // The deepest level of refinement any meshing dictionary asks for.
    static constexpr int kMaxRefinementLevel = 6;
    // The background grid blockMesh is given: the box of the boundary surfaces with a margin,
    // its faces moved onto the flat boundaries the planar split laid on them, and the cell
    // count per axis for the global cell size.
    struct BackgroundGrid {
        StlBlock block;
        std::array<double, 3> lo{}, hi{}, unmovedLo{}, cells{1, 1, 1};
        bool planarFace[3][2] = {{false, false}, {false, false}, {false, false}};
        // The point moved by less than a cell of the finest level so that it lies on no face,
        // edge or corner of the grid at any level of refinement: where snappyHexMesh and topoSet
        // look a seed up, a point on a face belongs to no cell.
        std::array<double, 3> offGrid(const std::array<double, 3>& point) const;
    };
    // The grid of the case's boundary surfaces and the current planar patches; none without
    // an ASCII vertex to bound.
    std::optional<BackgroundGrid> backgroundGrid() const;

    // Level 0..6 at which the global cell size is refined down to `size`.
    int refinementLevelForSize(double size) const;
    // The same for a given global cell size.
    static int levelForSize(double cellSize, double size);
    // The refinement a run at `cellSize` would ask snappyHexMesh for, from the exported surfaces
    // and the settings as they stand, for the cell-count estimate of a fluid of `fluidVolume`.
    vrix::mesh::RefinementDemand refinementDemand(double cellSize, double fluidVolume) const;
    static QString zoneDisplayName(const mshZone& zone, int index);
    // A zone a run can use: it refines to a positive size, or is porous or rotating, and its
    // shape spans a volume (box bounds differ, cylinder points 2 and 3 differ from point 1).
    static bool zoneIsValid(const mshZone& zone);
    // Trimmed, lower-cased surface name to its settings; the later of two equal names wins.
    QHash<QString, mshSurface> surfaceSettingsByName() const;
    // Names of the surfaces with layers on, trimmed, without repeats, in list order.
    QStringList layerSurfaceNames() const;

    // Cell budget for snappyHexMesh: 60 % of the available memory at 600 bytes per cell, within
    // 1,000,000..100,000,000; 100,000,000 when the memory could not be queried.
    static std::uint64_t cellBudget(std::optional<std::uint64_t> availableBytes);
    // The background block's cells along a length: the length over the cell size, rounded up,
    // except that a size dividing the length a whole number of times within rounding (a
    // millionth of the quotient, at most a thousandth of a cell) gives that whole number.
    static double backgroundCellCount(double length, double cellSize);
    // The log line that ends a run of `elapsedMs` milliseconds.
    static QString generationTimeLine(qint64 elapsedMs, bool ok, bool aborted);

    // The project file: the one lookup every reader and writer uses.
    QString projectFile() const;
    // The writer every change of the project file goes through, so that a stage change queued
    // on the background writer is never written over what the workflow wrote after it: the
    // main window hands over its own. Until then the workflow keeps one of its own.
    void setProjectWriter(projectManager* writer);

    bool isRunning() const;
    // Marks a run as started: flags, timer and engine. Every run start goes through here.
    void beginGeneration(bool native);
    // Ends the current run once: elapsed time, progress, meshFinished.
    void finishGeneration(bool ok);
    // Blocking stop of a native job; the job's completion is dropped.
    void stopNativeWorker();
    // The mesher input of the next native job (ignored while a run is active).
    void setNativeInputSurface(const vrix::meshing::Surface& surface);
    // The native job's queued reports from its worker, dropped unless they belong to the
    // running job.
    void acceptNativeProgress(const std::shared_ptr<std::atomic<bool>>& cancel, int value);
    void acceptNativeSurface(const std::shared_ptr<std::atomic<bool>>& cancel,
                             const std::shared_ptr<vrix::meshing::SurfaceResult>& surface,
                             const QByteArray& fingerprint, const QString& preview);

    // Background grid helpers.
    static StlBlock stlBoundingBlock(const QStringList& files, double margin, double cellSize);
    static std::array<QVector3D, 2> pointBounds(const QList<QVector3D>& points);
    static QString blockFace(int a, int b, int c, int d);
    static QString writeBlockPatch(int axis, bool atMax, const QString& face, bool planar);

    // First name of the list that exists in the folder, as folder + "/" + name; empty if none.
    static QString findFirstExisting(const QString& folder, const QStringList& names);
    // Writes the file only when it is missing or empty.
    static void writeDictIfMissing(const QString& systemDir, const QString& name,
                                   const QString& text);

public slots:
    // Starts an OpenFOAM meshing run with the global cell size (metres) and process count;
    // ignored while a run or any tool is active. Returns once the run has ended or checkMesh,
    // its last step, has started; meshFinished tells the outcome.
    void setAndRunMesh(double meshSizeT, int numCoreT);
    void resetState();
    void setPath(const QString& path);
    void setSharpFraction(double fraction);
    void abortMeshGeneration();
    void setRefinement(double x1, double y1, double z1, double x2, double y2, double z3,
                       double localSize);
    void setRefinementBoxes(const QList<mshZone>& boxes);
    // Takes the surface settings (entries without a name or without any setting left out,
    // unusable layer settings switched off) and writes the mesh settings into the project file.
    void setSurfaceRefinements(const QList<mshSurface>& refs);
    // The same without the write, for settings that come from the project file: opening a
    // project changes nothing in it.
    void restoreSurfaceRefinements(const QList<mshSurface>& refs);
    // Writes the mesh settings as they stand (the section a run writes) into the project file;
    // false, logged, when the file was left as it was.
    bool storeMeshSettings();
    void setAutomaticRefinement(int cellsPerGapValue, double curvatureAngle);
    bool saveAutomaticRefinementSettings();
    // Runs snappyHexMesh on the case (in parallel when several processes are asked for and the
    // tools are there); the result is snappyOk. `dictionary` names a file in system/ in place
    // of snappyHexMeshDict; `appendLog` keeps log.snappyHexMesh and marks the new stage in it.
    void runSnappyHexMesh(const QString& dictionary = QString(), bool appendLog = false);
    // A native job with the cell size in metres: the volume mesh, validated by checkMesh before
    // it replaces the current one, or the prepared surface alone for inspection.
    void setAndRunNativeMesh(double cellSize);
    void setAndRunNativeSurface(double cellSize);

    // OpenFOAM tool runs (also used by the meshing steps that build on this class).
    QProcessEnvironment foamEnv() const;
    bool waitForMeshTool(QProcess& process);
    bool runFoamTool(const QString& exe, const QStringList& args, const QString& logFile);

    bool isChtMeshCase() const;

signals:
    void meshToMeshWin(const QString& caseDir);
    void meshStatToMainWin(int nodeCount, int cellCount, int orthoPercent, int skewPercent);
    void updProgressToMainWin(int value);
    void meshFinished(bool ok);
    void nativeMeshFailed(const QString& reason);
    void nativeSurfaceReady(const QString& file, int triangles, double minimumAngle,
                            double maximumAspect, double sourceDeviation);

private slots:
    void writeMeshSettings();
    void memory();
    void controlDict();
    void directoryOperation();
    void ensureSnappyDicts();
    void decomposeParDict();
    bool blockMeshDict();
    void runBlockMesh();
    void surfaceFeatureExtractDict();
    void runSurfaceFeature();
    bool snappyHexMeshDict();
    bool prepareNativeLayers();
    bool constrainPlanarMesh();
    void runCheckMesh();
    bool buildInterfaces();
    void cleanupInterfaceStaging();
    bool writeCreateBafflesDict(const QString& ifcName, const QString& zoneName,
                                const QString& patchType) const;
    bool buildRegionCellZones();
    bool buildPorousCellZones();
    bool buildRotatingCellZones();
    bool runSplitMeshRegionsCellZones(const QStringList& expectedZoneNames);
    bool writeTopoSetDictForRegionSurface(const QString& surfaceRelPath, const QString& cellSetName,
                                          const QString& zoneName,
                                          const QVector3D& outsidePoint) const;
    bool writeTopoSetDictForRegionSurfaceSubtractingZone(const QString& surfaceRelPath,
                                                         const QString& cellSetName,
                                                         const QString& zoneName,
                                                         const QVector3D& outsidePoint,
                                                         const QString& subtractZoneName) const;
    bool writeTopoSetDictForVolumeZone(const mshZone& box, const QString& cellSetName,
                                       const QString& zoneName) const;
    bool writeTopoSetDictForSurfaceStl(const QString& stlRelPath, const QString& zoneName) const;

private:
    // The steps of a run, from the interface clean-up to the start of checkMesh.
    void generateMesh();
    // Reads the project file (what is on disk or queued to be written), lets `change` edit the
    // document and writes it, through the project writer. A missing file starts empty only
    // when `startEmpty`; a file that cannot be read is left as it is. False when nothing was
    // written, also when `change` gives up.
    bool updateProject(bool startEmpty, const std::function<bool(QJsonObject&)>& change);
    // Logs each region's volume of cells against its body's, and tells the user of a region
    // whose cells depart from it by more than a few per cent.
    void reportRegionVolumes(const QFileInfoList& regions);
    // Tells the user (box and log) of the internal surfaces that Generate left out of the mesh
    // because nothing asked for a baffle of them, with how to include them.
    void reportLeftOutSurfaces(QStringList names);
    // The region-surface cell set minus the cells of every zone in `subtractZoneNames`.
    bool writeRegionSurfaceTopoSet(const QString& surfaceRelPath, const QString& cellSetName,
                                   const QString& zoneName, const QVector3D& outsidePoint,
                                   const QStringList& subtractZoneNames) const;
    // topoSet on the case with its output in log.topoSet_<logName>; on failure the box with
    // `failure`, unless the run is being aborted.
    bool runTopoSet(const QString& topoSet, const QString& logName, const QString& title,
                    const QString& failure);
    // Porous (rotating false) or rotating cell zones of the volume zones.
    bool buildVolumeCellZones(bool rotating);
    // Parts of the snappyHexMesh dictionary writer.
    void writeLayersSection(QTextStream& out, const QMap<QString, QString>& surfaceFiles,
                            const QHash<QString, mshSurface>& settings) const;
    bool writeLayersDictionary(const QString& mainFile) const;
    // Kills and releases the blockMesh process, if any.
    void releaseBlockMeshProcess();
    // The non-empty per-patch STL files of constant/triSurface (closed_geometry.stl left out).
    QStringList perPatchStlFiles() const;

    // snappyHexMesh and its stage tools: foamEnv with the MPI launcher's folder on PATH.
    QProcessEnvironment snappyEnvironment(const QString& launcher) const;
    // decomposePar or reconstructParMesh of a parallel run; its output joins log.snappyHexMesh.
    bool runSnappyStageTool(const QString& program, const QStringList& args, const QString& name,
                            const QProcessEnvironment& environment);

    // The checkMesh step's handlers and the project file's record of the checked mesh.
    void onCheckMeshError(QProcess* process, QProcess::ProcessError error);
    void onCheckMeshFinished(QProcess* process, const QString& logPath, int exitCode,
                             QProcess::ExitStatus status);
    void releaseCheckMeshProcess(QProcess* process);
    void recordMeshInProject();

    // The native job's side of a validated mesh: publishing the staged case into the Mesh
    // case, and the report of a job that failed.
    bool publishNativeMesh();
    void reportNativeFailure(const QString& reason);
    // Start checks of a native job and the start of its worker; the completion on this thread
    // after the worker has returned.
    void runNativeJob(double cellSize, bool surfaceOnly);
    void completeNativeJob(QThread* worker, const NativeJob& job);
};
