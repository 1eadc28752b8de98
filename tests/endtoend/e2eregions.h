#pragma once

// What the end-to-end tests of conjugate cases read of a solved multi-region case, judged with
// OpenFOAM's own utilities on the written fields.

#include <QString>

namespace vrix::e2e {

// The sum of a written cell field's values (its internal field).
double internalSum(const QString& file);
// A number of the region's thermophysicalProperties ("Cp 1006.43;"); NaN when it is missing.
double thermoValue(const QString& solution, const QString& region, const QString& key);
// The latest time folder after 0 of the solution that holds the region's field (its temperature
// unless named; a single-region case's with an empty region), or empty.
QString lastWrittenTime(const QString& solution, const QString& region,
                        const QString& field = QStringLiteral("T"));

// A fluid's side of the energy balance at a written time of a conjugate case: its mass flow in
// and out through the inlet and outlet (phi is a mass flux there), the rise of its flux-weighted
// temperature from the one to the other, and its cp as the case gives it.
struct FluidSide {
    double massIn = 0, massOut = 0, inletT = 0, rise = 0, cp = 0;
};
void readFluidSide(const QString& solution, const QString& time, const QString& region,
                   FluidSide& fluid);

// The volume of a region's cells at a written time, as OpenFOAM reckons it (writeCellVolumes),
// m3.
void regionVolume(const QString& solution, const QString& time, const QString& region,
                  double& volume);

// The heat a fluid region conducts out through one of its patches at a written time, W, as the
// solver's boundary flux has it: k |Sf| (T_P - T_f) / (n . (C_f - C_P)) over the patch's faces,
// with the cell and face centres OpenFOAM reckons (writeCellCentres) and k = mu cp / Pr.
void conductedOut(const QString& solution, const QString& time, const QString& region,
                  const QString& patch, double& heat);

// The z of the centres of a region's patch faces at a written time, as OpenFOAM reckons them
// (writeCellCentres): the smallest and the largest.
void patchCentreHeights(const QString& solution, const QString& time, const QString& region,
                        const QString& patch, double& lowest, double& highest);

}  // namespace vrix::e2e
