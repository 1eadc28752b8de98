#pragma once

#include <QString>

// Real meshes made once per test process with the OpenFOAM tools (empty when the tools are
// missing): the box-in-box case meshed by snappyHexMesh through the meshing workflow, and a
// blockMesh box of two cell zones split into two regions, and a block with one tangled cell.
namespace vrix::test {

QString boxInBoxCase();
QString twoRegionCase();
// A blockMesh box of 20 x 10 x 10 cells, 1 x 0.5 x 0.5 m, with its point (0.25 0.25 0.25) moved
// to (0.4 0.4 0.4): one cell turns inside out.
QString tangledBlockCase();
// A blockMesh wedge (a hexahedral block with one edge collapsed): hexahedra and the prisms
// along the collapsed edge.
QString prismBlockCase();

}  // namespace vrix::test
