// The OpenFOAM meshing run: preparation, then the fixed sequence of steps from the feature edges
// to checkMesh, which ends the run from its own completion handler.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "mesh/workflow/boundarymerge.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>

namespace {

void logInfo(const QString& message)
{
    Logger::instance().log(0, QString(), message);
}

// The wait cursor exists only in a GUI application, and only its main thread may set it.
bool ownsOverrideCursor()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

void Mesh::setAndRunMesh(double meshSizeT, int numCoreT)
{
    if (generationRunning || isRunning())
        return;
    beginGeneration(false);
    meshSize = meshSizeT;
    numCore = numCoreT < 1 ? 1 : numCoreT;
    for (mshZone& zone : refinementZones)
        zone.level = zone.refinement ? refinementLevelForSize(zone.target_cell_size) : 0;
    writeMeshSettings();
    memory();
    directoryOperation();
    controlDict();

    const bool cursor = ownsOverrideCursor();
    if (cursor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    generateMesh();
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
}

void Mesh::generateMesh()
{
    // A reset while a step waits ends the run too (it clears the abort flag as it goes).
    const auto stopped = [this] {
        return abortRequested || !generationRunning;
    };
    const auto fail = [this] {
        finishGeneration(false);
    };

    cleanupInterfaceStaging();

    const QString triSurface = caseDir + QStringLiteral("/constant/triSurface");
    const QString closed = triSurface + QStringLiteral("/closed_geometry.stl");
    const QString kept = triSurface + QStringLiteral("/add/closed_geometry.stl");
    if (!QFileInfo::exists(closed) && QFileInfo::exists(kept)) {
        QFile::remove(closed);
        if (QFile::copy(kept, closed))
            logInfo(QStringLiteral("Recovered closed_geometry.stl from triSurface/add."));
    }

    surfaceFeatureExtractDict();
    ensureSnappyDicts();
    decomposeParDict();
    if (!snappyHexMeshDict())
        return fail();
    // Without a background grid blockMesh has nothing to mesh; its dictionary writer has
    // already said why.
    if (!blockMeshDict())
        return fail();
    emit updProgressToMainWin(2);

    runSurfaceFeature();
    if (!featuresOk || stopped())
        return fail();
    emit updProgressToMainWin(5);
    runBlockMesh();
    if (!blockMeshOk || stopped())
        return fail();
    emit updProgressToMainWin(10);
    runSnappyHexMesh(QString(), false);
    if (!snappyOk || stopped())
        return fail();

    const bool layers = std::any_of(surfaceRefinements.cbegin(), surfaceRefinements.cend(),
                                    [](const mshSurface& s) { return s.layers; });
    if (layers) {
        if (!prepareNativeLayers() || stopped())
            return fail();
        runSnappyHexMesh(QStringLiteral("snappyHexMeshLayersDict"), true);
        if (!snappyOk || stopped())
            return fail();
    }

    if (!constrainPlanarMesh() || stopped())
        return fail();
    if (!isChtMeshCase() && (!buildInterfaces() || stopped()))
        return fail();
    if (!buildRegionCellZones() || stopped())
        return fail();
    if (!buildPorousCellZones() || stopped())
        return fail();
    if (!buildRotatingCellZones() || stopped())
        return fail();

    switch (mergeClosedGeometryIntoWall(caseDir + QStringLiteral("/constant/polyMesh/boundary"),
                                        QStringLiteral("closed_geometry"),
                                        {QStringLiteral("wall-out"), QStringLiteral("wall")})) {
    case 1:
        logInfo(QStringLiteral("Merged closed_geometry into wall patch in Mesh boundary."));
        break;
    case 2:
        Logger::instance().log(
            1, QString(), QStringLiteral("closed_geometry patch was not merged in Mesh boundary."));
        break;
    default: break;
    }

    emit updProgressToMainWin(90);
    runCheckMesh();
}
