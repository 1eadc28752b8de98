#pragma once

#include <QString>

struct setupMaterial;

// An incompressible single-region case with heat transfer but without buoyancy or radiation
// leaves the temperature no effect on the flow. Such a case runs on the plain incompressible
// solver, and its temperature is transported with the flow's fluxes by a function object
// (named kPassiveTemperatureObject) instead of the Boussinesq solvers' energy equation.
extern const QString kPassiveTemperatureObject;
// The object that gives such a turbulent case alphat = nut/Prt, for the heat balance and reports.
extern const QString kTurbulentDiffusivityObject;

// The turbulent Prandtl number the incompressible heat-transfer cases are written with.
constexpr double kTurbulentPrandtlNumber = 0.85;

struct TemperatureRouteInputs {
    bool incompressible = true;
    bool heatTransfer = false;
    bool severalSpecies = false;
    bool twoPhase = false;
    bool conjugate = false;
    bool buoyancy = false;
    int radiationModel = 0;
};

// Whether a case of these physics transports its temperature passively.
bool passiveTemperatureRoute(const TemperatureRouteInputs& inputs);

// The fluid's Prandtl number rho*nu*cp/k, 0.7 where the material does not give one.
double fluidPrandtlNumber(const setupMaterial& material);

// Whether a controlDict's text (comments removed or not) transports the temperature passively.
bool transportsTemperature(const QString& controlDictText);
// The same for the case's controlDict.
bool caseHasPassiveTemperature(const QString& caseDir);
