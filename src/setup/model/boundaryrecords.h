#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// Boundary conditions of a case. Plain values in SI units; pressures are gauge pressures
// relative to the environment's reference pressure. Field names are the keys of the project
// form. Declared under "setup" names, known to signals and lists by their "str" aliases.

// Species name to mass fraction, ordered by name.
using setupMassFractions = QMap<QString, double>;

struct setupInlet {
    QString geometryName;
    QString inletType;  // "Velocity", "Mass flow", "Pressure", "Freestream" or "Open"
    double U = 1.0;
    double V = 0.0;
    double W = 0.0;
    double massFlow = 1.0;
    double pressure = 0.0;
    double temperature = 288.15;
    double radiation_temperature = 288.15;
    double I = 5.0;  // turbulence intensity, percent
    double L = 1.0;  // turbulence length scale
    double k = 1.0;
    double epsilon = 1.0;
    double omega = 1.0;
    bool mixtureEnabled = false;
    QString mixtureGas1;
    QString mixtureGas2;
    double mixtureFraction1 = 1.0;
    double mixtureFraction2 = 0.0;
    double vofFraction1 = 1.0;
    QString compositionPreset = QStringLiteral("air");  // "air", "fuel" or "custom"
    setupMassFractions speciesMassFractions;

    friend bool operator==(const setupInlet&, const setupInlet&) = default;
};

// The composition comes first: it describes what flows back in.
struct setupOutlet {
    QString compositionPreset = QStringLiteral("air");
    setupMassFractions speciesMassFractions;
    double vofBackflowFraction1 = 0.0;
    QString geometryName;
    QString outletType;  // "Pressure", "Open" or "Mass flow"
    double pressure = 0.0;
    double U = 1.0;  // backflow velocity of "Open"
    double V = 0.0;
    double W = 0.0;
    double massFlow = 1.0;
    double temperature = 288.15;
    double radiation_temperature = 288.15;
    double I = 5.0;
    double L = 1.0;
    double k = 1.0;  // k, epsilon and omega are never stored
    double epsilon = 1.0;
    double omega = 1.0;

    friend bool operator==(const setupOutlet&, const setupOutlet&) = default;
};

struct setupWall {
    QString geometryName;
    QString flowType;  // "noSlip" or "slip"
    double roughness = 0.0;
    bool vofWallAdhesion = false;
    double vofContactAngle = 90.0;
    QString thermalType;  // "zeroGradient", "fixedValue", "heatFlux" or "convection"
    double temperature = 288.15;
    double heatFlux = 0.0;
    double ambientTemperature = 288.15;
    double heatTransferCoeff = 10.0;
    double emissivity = 0.8;
    QString patchMaster;
    QString patchSlave;
    bool solidOwned = false;

    friend bool operator==(const setupWall&, const setupWall&) = default;
};

struct setupSymmetry {
    QString geometryName;

    friend bool operator==(const setupSymmetry&, const setupSymmetry&) = default;
};

// A thin wall, porous baffle or fan between two patches.
struct setupInterface {
    QString geometryName;
    QString interfaceType;  // "Thin wall", "Porous" or "Fan"
    QString flowType;
    bool vofWallAdhesion = false;
    double vofContactAngle = 90.0;
    double ksi = 0.0;
    QString porousModel = QStringLiteral("Simple");  // or "Viscous/Inertial"
    double porousLinear = 0.0;
    double porousQuadratic = 0.0;
    double pressureRise = 0.0;
    bool fanReverse = false;
    double swirlAngle = 0.0;
    double fanCenterX = 0.0;
    double fanCenterY = 0.0;
    double fanCenterZ = 0.0;
    double hubDiameter = 0.0;
    double tipDiameter = 0.0;
    QString thermalType;  // "Perfect contact" or "Resistance"
    double thermalResistance = 0.0;
    QString patchMaster;
    QString patchSlave;

    friend bool operator==(const setupInterface&, const setupInterface&) = default;
};

using strInlet = setupInlet;
using strOutlet = setupOutlet;
using strWall = setupWall;
using strSymmetry = setupSymmetry;
using strInterface = setupInterface;

Q_DECLARE_METATYPE(strInlet)
Q_DECLARE_METATYPE(strOutlet)
Q_DECLARE_METATYPE(strWall)
Q_DECLARE_METATYPE(strSymmetry)
Q_DECLARE_METATYPE(strInterface)
