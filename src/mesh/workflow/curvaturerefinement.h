#pragma once

#include "mesh/workflow/stlsurface.h"

#include <QMap>
#include <QString>

#include <vector>

// Finds the triangles of a surface whose curvature the cell size cannot follow within the
// angle, gives each a refinement level 1..6 and writes the triangles of each level as
// outputFolder + "/" + <base name> + "_level_" + level + ".stl". `levelFiles` gets the path of
// every written level. True with an empty map (and nothing on disk) when nothing needs
// refining; false with `errorText` on failure or cancellation.
bool writeCurvatureRefinementSurfaces(const QString& stlPath, const QString& outputFolder,
                                      double cellSize, double curvatureAngleDeg,
                                      QMap<int, QString>& levelFiles, QString& errorText,
                                      const CancelTest& cancelTest);

// The level 0..6 that writeCurvatureRefinementSurfaces gives each triangle of the surface.
std::vector<int> curvatureTriangleLevels(const vrix::mesh::WeldedStl& surface, double cellSize,
                                         double curvatureAngleDeg);
