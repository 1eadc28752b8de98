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
