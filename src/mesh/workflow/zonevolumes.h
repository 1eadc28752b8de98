#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <vector>

namespace vrix::mesh {

// The volume of every cell of an ASCII polyMesh as the finite-volume method reckons it: faces
// split into triangles about their mean point, cells into pyramids on their faces about the
// mean of their face centres. Throws std::runtime_error when a file is missing or malformed.
std::vector<double> polyMeshCellVolumes(const QString& polyMeshDir);

// The cell zones of an ASCII polyMesh: the volume each holds, and how well they split the
// mesh. Throws std::runtime_error as polyMeshCellVolumes does, and for a cellZones file it
// cannot read.
struct CellZoneVolumes {
    QMap<QString, double> volume;  // m3 per zone
    std::uint64_t cells = 0;       // of the whole mesh
    std::uint64_t unzoned = 0;     // cells in no zone
    std::uint64_t shared = 0;      // cells in more than one zone
    double total = 0;              // of the whole mesh
    // Every cell in exactly one zone.
    bool partitionsMesh() const { return cells > 0 && unzoned == 0 && shared == 0; }
};
CellZoneVolumes cellZoneVolumes(const QString& polyMeshDir);

// The volume a closed STL surface encloses (the absolute sum of its signed tetrahedra); throws
// std::runtime_error when the file cannot be read as STL.
double enclosedStlVolume(const QString& path);

}  // namespace vrix::mesh
