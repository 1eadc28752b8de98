#pragma once

#include "setup/model/boundaryrecords.h"
#include "setup/model/caserecords.h"

#include <QStringList>

// Kind tests of an interface record: the kind names are trimmed and compared without regard to
// letter case.
bool isFanInterface(const strInterface& interface);
bool isFanOrPorousInterface(const strInterface& interface);
bool isViscousInertialPorous(const strInterface& interface);

// Checks of single records. Each returns user messages (empty when the record is valid) and
// never changes the record; a NaN fails every range test it meets.

// A fan's pressure rise and swirl; the centre and diameters only matter with swirl.
QStringList fanErrors(const strInterface& interface);
// A porous baffle's coefficients for its resistance model; at most one message.
QStringList porousInterfaceErrors(const strInterface& interface);
// An enabled ignition box: its temperature, then each axis of the box.
QStringList ignitionErrors(const setupIgnition& ignition);
// A porous cell zone: the "Simple" loss coefficients and length, or the viscous and inertial
// coefficients; at most one message.
QStringList porousZoneErrors(const QString& zoneName, const setupPorousZoneResistance& resistance,
                             double ksiX, double ksiY, double ksiZ, double length);
