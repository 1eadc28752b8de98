#pragma once

#include "mesh/workflow/stlsurface.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

// One flat region of a boundary surface that snappyHexMesh is to keep as a patch of its own.
// The plane is the set of points P with normal . P = offset.
struct PlanarPatch {
    // X + "_vrixPlane_" + n for a region split off surface X, X for a whole-surface region, the
    // grid name "vrixGrid_<axis>_<min|max>" for a region on a face of the overall bounding box.
    QString name;
    QString surfaceName;
    QString regionName;  // solid name inside the split STL; empty for a whole surface
    std::array<double, 3> normal{0.0, 0.0, 0.0};
    double offset = 0.0;
    double tolerance = 0.0;
    double maxPlaneError = 0.0;
    std::vector<std::array<double, 6>> outline;  // boundary segments (start, end)
    std::vector<std::int64_t> meshVertices;
    std::vector<std::int64_t> junctionVertices;
    QStringList curvedPatches;  // X + "_vrixCurved" when the surface has a non-flat rest
    std::int32_t gridAxis = -1;
    double gridCoordinate = 0.0;
    bool gridAtMin = false;
};

// One STL surface as the planar split reads it.
using PlanarSourceSurface = vrix::mesh::WeldedStl;

// A named solid of a region STL: triangle indices into a PlanarSourceSurface.
struct StlRegion {
    QString name;
    std::vector<std::uint64_t> triangles;
};

// Finds the large flat regions of every boundary surface (files not under "internal/") on
// whose plane the whole surface lies to one side, records them in `patches`, rewrites surfaces
// with such regions as multi-solid STLs under triSurfaceDir + "/planar", names regions on the
// faces of the overall bounding box as grid planes and writes their outlines to
// "planar/vrixPlanar.eMesh". On success `surfaceFiles` is replaced by the updated map; on
// failure it is unchanged and `errorText` holds the reason.
bool splitPlanarSurfaces(QMap<QString, QString>& surfaceFiles, const QString& triSurfaceDir,
                         double cellSize, QList<PlanarPatch>& patches, QString& errorText,
                         const CancelTest& cancelTest);

// Throws std::runtime_error with the reader's message.
PlanarSourceSurface readPlanarSourceSurface(const QString& path, const CancelTest& cancelTest);
// Writes the regions as one ASCII STL through an atomic save; throws std::runtime_error.
void writeRegionStl(const QString& path, const PlanarSourceSurface& surface,
                    const std::vector<StlRegion>& regions);
