#pragma once

#include "geometry/kernel/mesh.h"
#include "geometry/kernel/point3.h"
#include "geometry/model/simulationregions.h"

#include <QMap>
#include <QString>

#include <iosfwd>
#include <string>

// The simulation surfaces for meshing: one ASCII STL file per boundary patch, the closed
// classification surface (also as "add/closed_geometry.stl"), the internal surfaces under
// "internal/", with several regions one file per region under "regions/" and per interface,
// and "domains.json" with each region's seed and the SHA-256 of its file.
namespace vrix::geometry {

// Writes the whole set into a staging folder beside the target and publishes it by renaming
// the staged folder onto the target (which must be absent or empty): the target holds either
// the complete set or stays as it was.
bool exportSimulationSurfaces(const PreparedSimulation& prepared,
                              const QMap<QString, SurfaceMesh>& internalSurfaces,
                              const QString& target, QString* error = nullptr);

// One ASCII STL solid with the label (UTF-8, no line break or NUL), numbers in the C locale
// with 17 digits after the decimal point.
bool writeAsciiStl(std::ostream& out, const SurfaceMesh& mesh, const std::string& label,
                   std::string& error);

// Whether the name can be a file name stem on every platform the project travels to.
bool isValidExportName(const QString& name);

// Lower-case hexadecimal SHA-256 of the file's bytes; empty when it cannot be read.
QString fileSha256Hex(const QString& path);

// The seed of every region whose STL file still matches its recorded hash; empty when the
// metadata is missing, too large or does not match the closed surface.
QMap<QString, Point3> readSimulationDomains(const QString& folder);

}  // namespace vrix::geometry
