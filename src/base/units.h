#pragma once

#include <QString>

// The display unit system. Values are SI everywhere; a window converts a value only when it
// writes it to or reads it from a widget. 1 = imperial, any other value = SI. The main window
// keeps the user's choice of system in the user settings and starts in it (SI the first time);
// the small length unit is not kept: every run starts with millimetres or inches.

int unitSystem();
void setUnitSystem(int system);
bool smallLengthUnits();
void setSmallLengthUnits(bool small);

// Holds the unit system for the scope, and restores the one before: for a figure that is always
// in SI (the report's images) drawn while the window shows another system.
class ScopedUnitSystem {
public:
    explicit ScopedUnitSystem(int system) : previous_(unitSystem()) { setUnitSystem(system); }
    ~ScopedUnitSystem() { setUnitSystem(previous_); }
    ScopedUnitSystem(const ScopedUnitSystem&) = delete;
    ScopedUnitSystem& operator=(const ScopedUnitSystem&) = delete;

private:
    int previous_;
};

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
// The Wall dialog's convection coefficient; the SI text is the one that dialog has always shown.
QString heatTransferCoefficientUnitLabel();
// A heat rate: W or BTU/h (powerToDisplay).
QString powerUnitLabel();
QString thermalResistanceUnitLabel();
QString accelerationUnitLabel();
QString surfaceTensionUnitLabel();
// A coefficient per unit length (radiation absorption): 1/m or 1/ft.
QString perLengthUnitLabel();
QString volumetricHeatUnitLabel();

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
// W/(m²·K) and BTU/(h·ft²·°F).
double heatTransferCoefficientToDisplay(double x);
double heatTransferCoefficientFromDisplay(double x);
// m²·K/W and h·ft²·°F/BTU: the inverse of a heat transfer coefficient.
double thermalResistanceToDisplay(double x);
double thermalResistanceFromDisplay(double x);
// m/s² and ft/s².
double accelerationToDisplay(double x);
double accelerationFromDisplay(double x);
// N/m and lbf/ft.
double surfaceTensionToDisplay(double x);
double surfaceTensionFromDisplay(double x);
// 1/m and 1/ft.
double perLengthToDisplay(double x);
double perLengthFromDisplay(double x);
// W/m³ and BTU/(h·ft³).
double volumetricHeatToDisplay(double x);
double volumetricHeatFromDisplay(double x);
