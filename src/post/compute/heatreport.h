#pragma once

#include "post/compute/heatmaterial.h"

#include <QMap>
#include <QString>

#include <vtkSmartPointer.h>

#include <array>

class vtkMultiBlockDataSet;
class vtkPolyData;

namespace vrix::platform {
struct OpenFoamInstall;
}

// Conduction heat through result surfaces: q = −k_eff ∇T per cell, with the temperature
// gradient computed by OpenFOAM's postProcess ("vrixGradT" beside "T") and the conductivity of
// each region's material.

// The case's cells of the time with the heat-flux vector "vrixHeatFlux" in their cell data;
// null with the reason in `error`.
vtkSmartPointer<vtkMultiBlockDataSet>
prepareHeatReportData(const QString& caseDir, const QString& timeText,
                      const vrix::platform::OpenFoamInstall& openFoam, QString* error);
// Writes vrixGradT for the time and region ("" for the single region) unless it is up to date.
bool runTemperatureGradient(const QString& caseDir, const QString& timeFolder,
                            const QString& region,
                            const vrix::platform::OpenFoamInstall& openFoam, QString* error);
// Adds "vrixHeatFlux" to every cell set of the multiblock; false when a set lacks its data or
// a conductivity cannot be computed. `processed` counts the cell sets done.
bool computeHeatFluxArrays(vtkMultiBlockDataSet* data, const QMap<QString, HeatMaterial>& materials,
                           int* processed);

struct SurfaceHeat {
    double area = 0.0;
    double rate = 0.0;  // W; into the region through a patch, along the normal through a plane
    bool ok = false;
};
SurfaceHeat integrateSurfaceHeat(vtkPolyData* surface, bool isPatch,
                                 const std::array<float, 3>& planeNormal);
