#pragma once

#include <QString>

#include <array>
#include <optional>

class vtkDataSet;
class vtkPolyData;

// Flows through and pressure forces on result surfaces (patches and plane slices), in SI units.

// A value with whether it could be computed.
struct FlowValue {
    double value = 0.0;
    bool ok = false;
};

// Whether the solver's density is a field ("rho") rather than one constant of the material.
bool solverHasDensityField(const QString& solverName);

// Σ ρ (U·n) A over the surface's triangles; n is the patch's outward normal or, for a plane
// (isPatch false), the plane's normal. ρ is the "rho" value where the surface has a positive
// one, else `fallbackDensity` (NaN: none, which makes the result not ok). A velocity that is
// not a finite number on the surface makes the flows not ok.
FlowValue surfaceMassFlow(vtkPolyData* surface, vtkDataSet* probeSource, bool isPatch,
                          const std::array<float, 3>& planeNormal, double fallbackDensity);
// Σ (U·n) A.
FlowValue surfaceVolumetricFlow(vtkPolyData* surface, vtkDataSet* probeSource, bool isPatch,
                                const std::array<float, 3>& planeNormal);
// The patch's mass flow from the face flux the solver wrote ("phi" or "rhoPhi" in kg/s, ASCII).
FlowValue patchMassFlowFromFaceFlux(const QString& caseDir, const QString& timeText,
                                    const QString& patchName, long long faceCount);
// −Σ p n A with the normals turned away from the patch's centroid; nullopt when not computable,
// a pressure that is not a finite number included.
std::optional<std::array<float, 3>> surfacePressureForce(vtkPolyData* patch,
                                                         const QString& field);
