#pragma once

#include <QList>
#include <QString>

#include <vtkSmartPointer.h>

#include <utility>

class vtkDataSet;
class vtkMultiBlockDataSet;
class vtkPolyData;

// Statistics of result fields on surfaces (patches and plane slices) and along lines. Values
// are in the fields' stored units.

// The patch of that displayed name ("_1"/"_2" sides included) as a copy, or null when the
// boundary has no such patch with cells.
vtkSmartPointer<vtkPolyData> extractPatchSurface(vtkMultiBlockDataSet* boundary,
                                                 const QString& patchName);
// Sum of the surface's triangle areas; 0 for none.
double surfaceArea(vtkPolyData* surface);

// A statistic with whether it could be computed.
struct SurfaceValue {
    double value = 0.0;
    bool ok = false;
};

// Area-weighted mean of a one-component field. A field the surface lacks is sampled from the
// probe source (when given) at the surface's points.
SurfaceValue surfaceAreaAverage(vtkPolyData* surface, vtkDataSet* probeSource,
                                const QString& field);
// Extremes of a one-component field over the surface's values, non-finite and outside values
// left out. A patch looks in its cell data first, a plane in its point data.
SurfaceValue surfaceMinimum(vtkPolyData* surface, vtkDataSet* probeSource, const QString& field,
                            bool isPatch);
SurfaceValue surfaceMaximum(vtkPolyData* surface, vtkDataSet* probeSource, const QString& field,
                            bool isPatch);

// The line report of samples (distance, value): "min", "max", or else the mean over the valid
// stretches, as text with two decimals; "N/A" when nothing valid remains.
QString lineReportText(const QList<std::pair<double, double>>& samples, const QString& reportType);
