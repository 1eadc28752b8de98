#pragma once

#include "setup/model/caserecords.h"
#include "setup/model/material.h"
#include "setup/model/setupconfig.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector3D>

// What the project file's setup section is made of: the physics configuration (its run
// settings, flags, materials and core count) and the domain and zone records beside it.
struct SetupSectionState {
    setupConfig config;
    setupMaterial fluidMaterial;
    setupMaterial solidMaterial;
    double solidHeatSource = 0.0;  // W/m^3
    // Porous zones by name: the loss coefficients decide which zones are written; a zone
    // without a length or resistance of its own is written with 1 m and the "Simple" default.
    QMap<QString, QVector3D> porousCoefficients;
    QMap<QString, double> porousLengths;
    QMap<QString, setupPorousZoneResistance> porousResistances;
    // Rotating zones: the zones with a speed are written, each with its axis text.
    QMap<QString, QString> rotatingAxes;
    QMap<QString, double> rotatingRpm;
    QString fluidDomain;
    QString solidDomain;
    QMap<QString, QString> domainRoles;  // domain name to "fluid" or "solid"
};

// The setup section ("setup_set") of the project file. The domain roles are written only when
// asked for: the stage's completion stores them, a plain save of the project does not.
QJsonObject setupSectionJson(const SetupSectionState& state, bool withDomainRoles);
