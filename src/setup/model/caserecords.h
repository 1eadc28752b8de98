#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

#include <array>

// Case settings that are not tied to one boundary patch. Plain values in SI units.

using setupVector = std::array<double, 3>;

// Operating conditions: every gauge pressure of the case is relative to pRefAbs.
struct setupEnvironment {
    double pRefAbs = 101325.0;
    bool buoyancy = false;
    double TRef = 288.15;
    setupVector g{0.0, 0.0, -9.81};

    friend bool operator==(const setupEnvironment&, const setupEnvironment&) = default;
};

// The box in which a combustion case is ignited.
struct setupIgnition {
    bool enabled = false;
    double temperature = 1500.0;
    setupVector boxMin{0.0, 0.0, 0.0};
    setupVector boxMax{0.01, 0.01, 0.01};

    friend bool operator==(const setupIgnition&, const setupIgnition&) = default;
};

// Initial phase distribution of one fluid domain of a two-phase case.
struct setupVofInitialCondition {
    int background_phase = 2;  // 1 or 2; the other phase fills the region below
    int distribution = 0;      // 0 whole domain, 1 below `level` along `axis`, 2 the box
    int axis = 2;              // 0 x, 1 y, 2 z
    double level = 0.0;
    setupVector box_min{0.0, 0.0, 0.0};
    setupVector box_max{1.0, 1.0, 1.0};

    friend bool operator==(const setupVofInitialCondition&,
                           const setupVofInitialCondition&) = default;
};

// Fluid domain name to its initial distribution, ordered by name.
using setupVofInitialConditions = QMap<QString, setupVofInitialCondition>;

// Resistance model of a porous cell zone. The "Simple" model's loss coefficients and length are
// kept beside this record by whoever holds the zone.
struct setupPorousZoneResistance {
    QString model = QStringLiteral("Simple");  // or "Viscous/Inertial"
    setupVector viscous{0.0, 0.0, 0.0};
    setupVector inertial{0.0, 0.0, 0.0};

    friend bool operator==(const setupPorousZoneResistance&,
                           const setupPorousZoneResistance&) = default;
};

Q_DECLARE_METATYPE(setupEnvironment)
Q_DECLARE_METATYPE(setupIgnition)
Q_DECLARE_METATYPE(setupVofInitialCondition)
Q_DECLARE_METATYPE(setupPorousZoneResistance)
