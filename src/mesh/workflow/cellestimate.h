#pragma once

#include "mesh/workflow/stlsurface.h"

#include <QString>

#include <memory>
#include <vector>

namespace vrix::mesh {

// What the cell count of a snappyHexMesh run depends on, in the terms the Mesh stage asks for
// refinement: the fluid's volume at the background cell size, surfaces whose cut cells are
// refined to a level, cells within a distance of a surface (curvature), and volumes refined
// throughout (zones, the boxes round refined internal surfaces, narrow gaps).
struct RefinementDemand {
    double fluidVolume = 0.0;  // m3
    double cellSize = 0.0;     // m, the background grid's
    struct Surface {
        double area = 0.0;  // m2
        int level = 0;
        int sides = 1;  // the sides of it the fluid lies on: 1 for a boundary, 2 inside
    };
    std::vector<Surface> surfaces;
    // Curvature refinement: cells within sqrt(3) x cellSize / 2^(j-1) of the surface's bends
    // are refined to level j. Each entry is the area of surface within that distance of the
    // bends of level j or finer, for that level j alone.
    std::vector<Surface> distanceBands;
    struct Volume {
        double volume = 0.0;  // m3
        int level = 0;
    };
    std::vector<Volume> volumes;
};

// The cells snappyHexMesh makes for the demand, as octree refinement with one buffer layer
// between levels makes them: every level's refined region weighs 8^level cells per background
// cell, regions of one level taken together no larger than the fluid. 0 without a volume or a
// cell size.
double estimatedCellCount(const RefinementDemand& demand);

// Measures of a closed or open STL file that hold while the file is unchanged: read once per
// size and modification time of the file and kept.
struct SurfaceMeasures {
    WeldedStl surface;
    std::vector<double> triangleArea;  // m2
    double area = 0.0;
    // Of a sample of the triangles (all of them for a small surface): the area each stands for
    // and the distance across the fluid to the opposite face (the ray from its centre against
    // its normal, into the closed surface), 0 where no opposite face was met.
    struct Gap {
        double area = 0.0;
        double width = 0.0;
    };
    std::vector<Gap> gaps;
};
// Null when the file cannot be read. Gap widths are measured only when `gaps` is set (once,
// then kept with the file's measures).
std::shared_ptr<const SurfaceMeasures> surfaceMeasures(const QString& path, bool gaps);

// The distance of level `level`'s curvature band for a background cell size.
double curvatureBandDistance(double cellSize, int level);
// The levels spread over each smooth region of the surface (triangles joined across edges
// that bend by less than the feature angle, the smaller of `angleDeg` and 30 degrees): every
// triangle of a region takes the finest level in it. snappyHexMesh refines a surface of even
// curvature, a cylinder, as a whole where the levels single out some of its triangles.
std::vector<int> smoothRegionLevels(const WeldedStl& surface, std::vector<int> levels,
                                    double angleDeg);
// For each level 1..6 (index 0 unused), the area of the surface within the band distance of a
// triangle whose level (`levels`, one per triangle) is that level or finer.
std::vector<double> curvatureBandAreas(const SurfaceMeasures& m, const std::vector<int>& levels,
                                       double cellSize);

}  // namespace vrix::mesh
