#pragma once

#include "setup/model/caserecords.h"

#include <QJsonObject>
#include <QStringList>

class NumberReader;

// {"pRefAbs", "buoyancy", "TRef", "g": [x, y, z]}. Read back by the project reader.
QJsonObject environmentToJson(const setupEnvironment& environment);

// {"enabled", "temperature", "boxMin", "boxMax"}. Reading starts from the defaults; a value
// that is present but malformed reads as NaN, so the ignition check reports it instead of it
// being silently repaired. With `numbers`, a value that is no number a case holds keeps the
// default instead, with the reader's warning (a corner that is not three values is still NaN).
QJsonObject ignitionToJson(const setupIgnition& ignition);
setupIgnition ignitionFromJson(const QJsonObject& object, NumberReader* numbers = nullptr);

// One member per domain {"background_phase", "distribution", "axis", "level", "box_min",
// "box_max"}. Reading skips members with a blank name or a non-object value and reads codes
// out of range as their defaults. With `warnings`, each number is checked against its field
// and each one that is not held is told under `where` and the member's name.
QJsonObject vofInitialConditionToJson(const setupVofInitialConditions& conditions);
setupVofInitialConditions vofInitialConditionFromJson(const QJsonObject& object,
                                                      const QString& where = QString(),
                                                      QStringList* warnings = nullptr);

// Adds "model" and "viscousX" ... "inertialZ" to a porous zone's object, and reads them back
// ("Simple" and zeros for what is missing; with `numbers`, zero also for a number a case cannot
// hold, with the reader's warning).
void porousZoneResistanceToJson(QJsonObject& zone, const setupPorousZoneResistance& resistance);
setupPorousZoneResistance porousZoneResistanceFromJson(const QJsonObject& zone,
                                                       NumberReader* numbers = nullptr);
