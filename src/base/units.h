#pragma once

#include <QString>

// The display unit system. Values are SI everywhere; a window converts a value only when it
// writes it to or reads it from a widget. 1 = imperial, any other value = SI. Neither choice is
// saved, so every run starts in SI (with millimetres, set by the main window at start).

int unitSystem();
void setUnitSystem(int system);
bool smallLengthUnits();
void setSmallLengthUnits(bool small);

QString footOrMetreLabel();
QString lengthUnitLabel();
QString velocityUnitLabel();
QString massFlowUnitLabel();
QString temperatureUnitLabel();
QString pressureUnitLabel();
QString densityUnitLabel();
QString viscosityUnitLabel();
QString conductivityUnitLabel();
QString specificHeatUnitLabel();
QString heatFluxUnitLabel();
QString specificEnthalpyUnitLabel();
QString molarMassUnitLabel();

// base + ", " + unit of the quantity key, or base unchanged for an unknown key.
QString unitLabelFor(const QString& base, const QString& quantity);

double metresPerLengthUnit();

double lengthToDisplay(double x);
double lengthFromDisplay(double x);
double velocityToDisplay(double x);
double velocityFromDisplay(double x);
double areaToDisplay(double x);
double areaFromDisplay(double x);
double volumeToDisplay(double x);
double massFlowToDisplay(double x);
double massFlowFromDisplay(double x);
double densityToDisplay(double x);
double densityFromDisplay(double x);
double pressureToDisplay(double x);
double pressureFromDisplay(double x);
double temperatureToDisplay(double x);
double temperatureFromDisplay(double x);
double forceToDisplay(double x);
double powerToDisplay(double x);
double heatFluxToDisplay(double x);
double heatFluxFromDisplay(double x);
double specificEnthalpyToDisplay(double x);
double specificEnthalpyFromDisplay(double x);
double specificHeatToDisplay(double x);
double specificHeatFromDisplay(double x);
double conductivityToDisplay(double x);
double conductivityFromDisplay(double x);
