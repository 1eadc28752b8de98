#pragma once

#include "setup/model/material.h"

#include <QStringList>

// Temperature-dependent properties of a material and the checks of its property models.

// Universal gas constant of the JANAF polynomials, J/(kmol K).
inline constexpr double kJanafGasConstant = 8314.47006650545;

// Specific heat in J/(kg K) from the JANAF polynomial: the low set below Tcommon, the high set
// from Tcommon on. Temperatures outside Tlow..Thigh use the same polynomial; callers bound them.
double janafCp(const setupMaterial& material, double temperature);
// Dynamic viscosity in Pa s from the Sutherland law.
double sutherlandViscosity(const setupMaterial& material, double temperature);

// A material's heat capacity in the JANAF form a case's thermophysical files give the solver:
// its own JANAF data (thermoModel "janaf"), else its constant specific heat as a polynomial of
// degree zero from 1e-6 to 1e6 K. Both enthalpy constants are set so that the enthalpy at
// 298.15 K is the formation enthalpy (0 without one), which is where OpenFOAM counts it from.
struct JanafSets {
    double Tlow = 0.0;
    double Thigh = 0.0;
    double Tcommon = 0.0;
    std::array<double, 7> low{};
    std::array<double, 7> high{};
};
JanafSets caseJanafSets(const setupMaterial& material);
// The specific enthalpy, formation enthalpy included, in J/kg at `temperature` of the sets (the
// low set below Tcommon), for a gas of that molecular weight.
double janafEnthalpy(const JanafSets& sets, double molecularWeight, double temperature);

bool isJanafThermo(const setupMaterial& material);        // thermoModel exactly "janaf"
bool isPowerLawViscosity(const setupMaterial& material);  // viscosityModel "powerLaw", any case
bool isSutherlandTransport(const setupMaterial& material);  // transportModel exactly "sutherland"

// Whether the JANAF data are usable: ordered, finite limits, finite coefficients and a specific
// heat above the gas constant throughout both ranges (65 samples each).
bool janafCoefficientsValid(const setupMaterial& material);
// As finite and positive, Ts finite and not negative.
bool sutherlandCoefficientsValid(const setupMaterial& material);

// User messages about the material's viscosity model, specific-heat model and viscosity
// temperature model; empty when the material passes.
QStringList viscosityModelErrors(const setupMaterial& material);
QStringList cpModelErrors(const setupMaterial& material);
QStringList viscosityTemperatureModelErrors(const setupMaterial& material);
