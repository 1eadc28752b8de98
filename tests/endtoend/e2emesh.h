#pragma once

// What the end-to-end tests read of a mesh Generate made, with the program's own mesh readers.

#include <QString>

#include <array>
#include <vector>

namespace vrix::e2e {

// The area vectors of a patch's faces, in face order, from the triangles around each face's
// first point; empty when the patch is missing. `meshDir` is a polyMesh folder.
std::vector<std::array<double, 3>> patchAreaVectors(const QString& meshDir, const QString& patch);
// The centres of a patch's faces (the mean of their points), in face order.
std::vector<std::array<double, 3>> patchFaceCentres(const QString& meshDir, const QString& patch);
// The values a vector field file (a time folder's U) holds on the patch's faces, in face order:
// a uniform value repeated for the `faces` of the patch; empty when the patch has no value.
std::vector<std::array<double, 3>> patchVectorValues(const QString& fieldFile,
                                                     const QString& patch, size_t faces);
// The patch's area, the sum of its faces' areas.
double patchArea(const QString& meshDir, const QString& patch);

}  // namespace vrix::e2e
