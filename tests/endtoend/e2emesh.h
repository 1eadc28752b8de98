#pragma once

// What the end-to-end tests read of a mesh Generate made, with the program's own mesh readers.

#include <QString>

#include <array>
#include <vector>

namespace vrix::e2e {

// The area vectors of a patch's faces, in face order, from the triangles around each face's
// first point; empty when the patch is missing. `meshDir` is a polyMesh folder.
std::vector<std::array<double, 3>> patchAreaVectors(const QString& meshDir, const QString& patch);
// The patch's area, the sum of its faces' areas.
double patchArea(const QString& meshDir, const QString& patch);

}  // namespace vrix::e2e
