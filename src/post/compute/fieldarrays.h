#pragma once

#include "setup/model/material.h"

#include <QString>

class vtkDataArray;
class vtkDataSet;
class vtkFieldData;

// Field arrays of result data sets: the look-up by name that all result code uses, the names
// shown to the user and the fields derived from the solved ones.

// The array named exactly `name` (trimmed); else the first whose trimmed name matches ignoring
// case; else the first whose trimmed lower-case name ends with "/", ":", "." or "_" followed by
// the lower-case name (a region- or phase-qualified name). Null for no data or an empty name.
vtkDataArray* findFieldArray(vtkFieldData* data, const QString& name);

// The text after the last ':' ("proudmanAcousticPower:P_A" gives "P_A"); the name itself
// without one.
QString baseFieldName(const QString& field);

// The name shown to the user; names without a display name of their own come back unchanged.
QString fieldDisplayName(const QString& field, bool withUnit);

// The smallest and largest finite value of a component (-1: the length of each tuple), so that
// a few cells holding inf or NaN neither stretch nor spoil a plot's range. False, with [0, 0],
// when the array has no finite value.
bool finiteRange(vtkDataArray* array, int component, double range[2]);

// The time-statistic mode marked on a data set: 0 a plain saved step, 1 an average, 2 an RMS
// fluctuation.
inline constexpr const char* temporalResultMarker = "__vrixTemporalResult";
int temporalResultMode(vtkDataSet* data);

// "Ux", "Uy", "Uz" and "Umag" from "U" for `count` tuples. Nothing when "U" is missing, has
// fewer than three components or fewer tuples than `count`.
void addVelocityComponentArrays(vtkFieldData* data, long long count);
void ensureVelocityComponentArrays(vtkDataSet* data, bool pointData, bool cellData);

// What the derived pressures depend on: the reference pressure, the fluid's density and the
// solver, whose name tells how its "p" is to be read.
struct DerivedFieldInputs {
    double referencePressure = 101325.0;
    setupMaterial material;
    QString solverName;
};

enum class PressureFamily { Kinematic, InterFoam, Absolute };
PressureFamily pressureFamily(const QString& solverName);

// The gas constant and the fallback ratio of specific heats of a material.
struct GasConstants {
    double specificHeat = 0.0;  // cp0
    double gasConstant = 0.0;   // R
    double gamma = 0.0;         // γ0
};
GasConstants gasConstants(const setupMaterial& material);

// Finds an array of a data set's point or cell data by name.
using FieldArrayLookup = vtkDataArray* (*)(vtkFieldData*, const QString&);

// "pGauge", "pAbs" and, where "U" matches "p", "pTotAbs". The input arrays ("p", "U", "rho",
// "T") are found by `lookup`, by their exact names without one.
void ensureDerivedPressureFields(vtkDataSet* data, const DerivedFieldInputs& inputs,
                                 bool pointData, bool cellData, FieldArrayLookup lookup = nullptr);
// "Mach" from "U" and "T", marked in the data set's field data as derived (by the markers
// below); a "Mach" written by the solver is kept.
inline constexpr const char* derivedPointMachMarker = "vrixDerivedPointMach";
inline constexpr const char* derivedCellMachMarker = "vrixDerivedCellMach";
void ensureDerivedMachField(vtkDataSet* data, const setupMaterial& material, bool pointData,
                            bool cellData, FieldArrayLookup lookup = nullptr);
