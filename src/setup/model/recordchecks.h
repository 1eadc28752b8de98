#pragma once

#include "setup/model/boundaryrecords.h"
#include "setup/model/caserecords.h"

#include <QStringList>

#include <optional>

// The largest magnitude that a case file may hold. OpenFOAM v1912 reads no number beyond its
// VGREAT (1e300): a single larger one, like 1e308, makes the whole file unreadable.
inline constexpr double kLargestCaseNumber = 1e300;
// Whether a number can be written into a case: finite and within kLargestCaseNumber.
bool isCaseNumber(double value);
// Case numbers in a range: above zero, zero or above, and within [lo, hi].
bool isFinitePositive(double value);
bool finiteNonnegative(double value);
bool finiteInRange(double value, double lo, double hi);
// The conductivity a wall's heat flux is divided by where it is written as a temperature
// gradient: the fluid's own, kept above zero.
double wallFluxConductivity(double fluidConductivity);

// The fastest an inlet may blow, m/s. No real flow comes near it (a meteor enters the air at
// 11 to 72 km/s), and far below it a step that the solver's Courant number allows is too small
// to get anywhere.
inline constexpr double kFastestInletSpeed = 1e5;
// The refusal of the inlet's velocity (m/s) whose speed is beyond kFastestInletSpeed, naming
// the inlet and its velocity fields; empty when it is within it.
QString inletSpeedRefusal(const QString& inlet, double u, double v, double w);

// Why a wall of a high-speed case takes no heat flux: the OpenFOAM build's heat-flux condition
// sets a reference temperature of 0 K, at which the internal energy that sonicFoam solves for
// cannot be evaluated, and the solver stops at its first step. Names the wall (empty: the
// reason alone, for the Wall dialog).
QString highSpeedHeatFluxRefusal(const QString& wall = QString());

// Kind tests of an interface record: the kind names are trimmed and compared without regard to
// letter case.
bool isFanInterface(const strInterface& interface);
bool isFanOrPorousInterface(const strInterface& interface);
bool isViscousInertialPorous(const strInterface& interface);

// Checks of single records. Each returns user messages (empty when the record is valid) and
// never changes the record; a NaN fails every range test it meets, and "finite" means a case
// number (isCaseNumber).

// A fan's pressure rise and swirl; the centre and diameters only matter with swirl.
QStringList fanErrors(const strInterface& interface);
// A porous baffle's coefficients for its resistance model; at most one message.
QStringList porousInterfaceErrors(const strInterface& interface);
// An enabled ignition box: its temperature, then each axis of the box.
QStringList ignitionErrors(const setupIgnition& ignition);
// Above this temperature (K) no flame burns: an ignition box hotter than it is a mistake, and
// past the species' heat-capacity data besides.
inline constexpr double kIgnitionTemperatureLimit = 5000.0;
// An axis-aligned box of the domain (the mesh's points), metres.
struct DomainBounds {
    setupVector min{};
    setupVector max{};
};
// The domain's bounds from the points of a polyMesh folder; none when it has no points.
std::optional<DomainBounds> polyMeshBounds(const QString& polyMeshFolder);
// What keeps an enabled ignition record from being applied to the case: ignitionErrors, a
// temperature above kIgnitionTemperatureLimit, and (when the domain is known) a box that does
// not reach into the domain's bounds. Empty for a disabled record.
QStringList ignitionRecordErrors(const setupIgnition& ignition,
                                 const std::optional<DomainBounds>& domain);
// A porous cell zone: the "Simple" loss coefficients and length, or the viscous and inertial
// coefficients; at most one message.
QStringList porousZoneErrors(const QString& zoneName, const setupPorousZoneResistance& resistance,
                             double ksiX, double ksiY, double ksiZ, double length);
