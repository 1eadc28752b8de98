#pragma once

#include "setup/model/caserecords.h"

#include <QJsonObject>

// {"pRefAbs", "buoyancy", "TRef", "g": [x, y, z]}. Read back by the project reader.
QJsonObject environmentToJson(const setupEnvironment& environment);

// {"enabled", "temperature", "boxMin", "boxMax"}. Reading starts from the defaults; a value
// that is present but malformed reads as NaN, so the ignition check reports it instead of it
// being silently repaired.
QJsonObject ignitionToJson(const setupIgnition& ignition);
setupIgnition ignitionFromJson(const QJsonObject& object);

// One member per domain {"background_phase", "distribution", "axis", "level", "box_min",
// "box_max"}. Reading skips members with a blank name or a non-object value and clamps codes
// out of range to their defaults.
QJsonObject vofInitialConditionToJson(const setupVofInitialConditions& conditions);
setupVofInitialConditions vofInitialConditionFromJson(const QJsonObject& object);

// Adds "model" and "viscousX" ... "inertialZ" to a porous zone's object, and reads them back
// ("Simple" and zeros for what is missing).
void porousZoneResistanceToJson(QJsonObject& zone, const setupPorousZoneResistance& resistance);
setupPorousZoneResistance porousZoneResistanceFromJson(const QJsonObject& zone);
