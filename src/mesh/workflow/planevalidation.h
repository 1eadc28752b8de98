#pragma once

#include "mesh/workflow/planarsplit.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace vrix::mesh {

// One list file of an ASCII polyMesh: its bytes, the element count and the position just after
// the list's opening "(".
struct FoamAsciiList {
    QByteArray bytes;
    std::uint64_t count = 0;
    qsizetype cursor = 0;
};

// One patch of the boundary file.
struct BoundaryRange {
    QString name;
    std::uint64_t startFace = 0;
    std::uint64_t nFaces = 0;
};

// The readers throw std::runtime_error with the validation's messages.
FoamAsciiList readFoamAsciiList(const QString& path);
QList<BoundaryRange> readBoundaryRanges(const QString& path);

// Distance from the point to the flat region of the record: to its plane inside the outline,
// else to the nearest outline segment; infinity without an outline.
double distanceToPlanarRegion(const std::array<double, 3>& point, const PlanarPatch& patch);

}  // namespace vrix::mesh

// Checks the mesh snappyHexMesh finished against the flat regions of the planar split:
// attaches the boundary faces to the records by patch name (faces a split surface's patch laid
// on its curved rest are left out), fills each record's plane error, mesh vertices and junction
// vertices, and fails when a whole surface's record was lost, a vertex crossed a grid plane or a
// grid plane bent by more than the larger of its record's tolerance and `snapTolerance` (what
// snapping may leave, in metres). A region split off a surface that kept no face has no mesh
// vertices: it folds back into its surface. One line per record goes to `logText`. The mesh is
// only read.
bool validatePlanarPatches(const QString& polyMeshDir, QList<PlanarPatch>& patches,
                           QString& logText, QString& errorText, double snapTolerance,
                           const CancelTest& cancelTest);

// After the patch restoration: the plane vertices must still be there and still on their
// planes. Appends one line per record to `logText`.
bool validateRestoredPlanes(const QString& polyMeshDir, const QList<PlanarPatch>& patches,
                            QString& logText, QString& errorText);

// The createPatch dictionary that merges the patches of the flat regions, the curved rests and
// the grid planes back into one patch per source surface, under the surface's name; empty
// when no patch needs merging.
QString createPatchPlanesDictText(const QList<PlanarPatch>& patches);
