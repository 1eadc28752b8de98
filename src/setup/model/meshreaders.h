#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Readers of a polyMesh folder's text files. They never write and never fail: a missing or
// unreadable file gives an empty result (one exception: readBoundaryPatchNames reports a
// boundary it cannot open). Text the readers do not recognise is skipped.

// One patch of a boundary file.
struct PatchFaceRange {
    QString name;
    int32_t nFaces = 0;
    int32_t startFace = 0;

    friend bool operator==(const PatchFaceRange&, const PatchFaceRange&) = default;
};

using PolyMeshFace = QList<int32_t>;

// The patches of a boundary file whose block carries nFaces and startFace, in file order.
QList<PatchFaceRange> readPatchFaceRanges(const QString& boundaryPath);
// The patch names the user works with: wall baffle halves give their base name, a cyclic pair
// its couple group; the background box patches and "ifc_" helper patches are left out. For the
// Mesh stage's boundary, when the file gives no names, the names are those of the exported
// surfaces (the mesh is not made yet). A boundary that cannot be opened, without those, is
// logged ("ERR041") and shown in a box.
QStringList readBoundaryPatchNames(const QString& boundaryPath);
// Base names of the STL files of a triSurface folder, sorted, without "closed_geometry".
QStringList triSurfaceStlNames(const QString& folder);
// The cell zones of the project's mesh, in file order: the "names" list when the file has one,
// otherwise the names of the zone blocks.
QStringList readCellZoneNames(const QString& projectDir);
// The zone names of a cellZones file's text, as readCellZoneNames gives them.
QStringList cellZoneNamesOf(const QByteArray& cellZonesText);
// Patch name to patch type of the project's mesh boundary.
QMap<QString, QString> readMeshPatchTypes(const QString& projectDir);
// Patch name to patch type of a boundary file.
QMap<QString, QString> readPatchTypes(const QString& boundaryPath);
// Hands each face written one per line ("N(a b c ...)") to `visit`, in file order, with its
// point labels as written (a label that is no whole number as INT32_MIN), without holding the
// faces; false when the file cannot be opened.
bool forEachPolyMeshFace(const QString& facesPath,
                         const std::function<void(const std::vector<int32_t>&)>& visit);
// The faces written one per line; faces of fewer than three points are left out.
QList<PolyMeshFace> readPolyMeshFaces(const QString& facesPath);
// The points in file order, in single precision.
QList<QVector3D> readPolyMeshPoints(const QString& pointsPath);
// The points in file order, in full precision; a point with a coordinate that is no finite
// number is left out.
std::vector<std::array<double, 3>> readPolyMeshPointsExact(const QString& pointsPath);
// The area-weighted unit normal of a region's patch (pointing out of the region), looked up
// without regard to letter case; the zero vector when it cannot be computed.
QVector3D patchAreaNormal(const QString& caseDir, const QString& region, const QString& patch);
