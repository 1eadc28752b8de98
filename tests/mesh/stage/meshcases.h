#pragma once

#include <QString>

// Real meshes made once per test process with the OpenFOAM tools (empty when the tools are
// missing): the box-in-box case meshed by snappyHexMesh through the meshing workflow, and a
// blockMesh box of two cell zones split into two regions.
namespace vrix::test {

QString boxInBoxCase();
QString twoRegionCase();

}  // namespace vrix::test
