/*
 * Converts case records to JSON objects and back. Writers copy values as they stand. Readers begin
 * from default values and overwrite what the object supplies, so the key strings on both sides of
 * a pair must stay equal. A NumberReader pointer is handed down to the small helpers and picks the
 * route: null uses Qt's plain conversions, otherwise numbers go through the reader.
 */
#include "setup/model/casejson.h"

#include "base/numberfields.h"

#include <QJsonArray>

#include <limits>
#include <optional>

namespace {
// Key suffixes indexed like setupVector. Writing and reading both build their keys from this
// table, so index 1 gives "viscousY" in both directions; changing a letter makes values already
// stored under the old key read as missing.
const char* const kAxisLetters[3] = {"X", "Y", "Z"};

QJsonArray toArray(const setupVector& v)
{
    return QJsonArray{v[0], v[1], v[2]};
}

// A present corner must be three numbers; anything else is marked NaN for the check. With
// `numbers`, an element that is no case number keeps the default, with a warning.
void readIgnitionCorner(const QJsonObject& o, const QString& key, setupVector& corner,
                        NumberReader* numbers)
{
    // Absence has to be tested first: toArray() turns a missing value into an empty array, which
    // the size test below would mark as NaN instead of keeping the default.
    if (!o.contains(key))
        return;
    const QJsonArray a = o.value(key).toArray();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A wrong count spoils the whole corner, a wrong element only itself. [1, 2] gives three NaN;
    // [1, "a", 3] without a reader gives 1, NaN, 3, and with one the middle element keeps its
    // default under the label "boxMin[1]".
    for (int i = 0; i < 3; ++i) {
        if (a.size() != 3)
            corner[i] = nan;
        else if (numbers)
            corner[i] = numbers->real(a.at(i), QStringLiteral("%1[%2]").arg(key).arg(i), corner[i]);
        else
            corner[i] = a.at(i).toDouble(nan);
    }
}

// Only a three-element array changes the corner; a non-number element keeps its value (with a
// warning through `numbers`, which also refuses numbers a case cannot hold).
void readBoxCorner(const QJsonObject& o, const QString& key, setupVector& corner,
                   NumberReader* numbers)
{
    // A missing key and a value that is no array both become an empty array here, so they leave
    // through the size test without a warning.
    const QJsonArray a = o.value(key).toArray();
    if (a.size() != 3)
        return;
    for (int i = 0; i < 3; ++i)
        corner[i] = numberOf(numbers, a.at(i), QStringLiteral("%1[%2]").arg(key).arg(i), corner[i]);
}

// A whole-number code: without `numbers` any number outside the codes reads as the default.
int readCode(const QJsonObject& o, const QString& key, int fallback, int lo, int hi,
             NumberReader* numbers)
{
    if (numbers)
        return numbers->whole(o, key, fallback, NumberRange::whole(lo, hi));
    // toInt() returns the fallback for a missing value, a non-number and a fraction such as 1.5;
    // the range test then handles whole numbers. For an axis with codes 0 to 2 and fallback 2, a
    // stored 3 reads as 2.
    const int code = o.value(key).toInt(fallback);
    return code < lo || code > hi ? fallback : code;
}

double readNumber(const QJsonObject& o, const QString& key, double fallback, NumberReader* numbers)
{
    return numberOf(numbers, o.value(key), key, fallback);
}
}  // namespace

QJsonObject environmentToJson(const setupEnvironment& e)
{
    return QJsonObject{{QStringLiteral("pRefAbs"), e.pRefAbs},
                       {QStringLiteral("buoyancy"), e.buoyancy},
                       {QStringLiteral("TRef"), e.TRef},
                       {QStringLiteral("g"), toArray(e.g)}};
}

QJsonObject ignitionToJson(const setupIgnition& i)
{
    return QJsonObject{{QStringLiteral("enabled"), i.enabled},
                       {QStringLiteral("temperature"), i.temperature},
                       {QStringLiteral("boxMin"), toArray(i.boxMin)},
                       {QStringLiteral("boxMax"), toArray(i.boxMax)}};
}

setupIgnition ignitionFromJson(const QJsonObject& o, NumberReader* numbers)
{
    setupIgnition i;
    // Only a JSON true enables ignition; a number 1 or the text "true" reads as false.
    i.enabled = o.value(QStringLiteral("enabled")).toBool(false);
    if (numbers)
        i.temperature = numbers->real(o, QStringLiteral("temperature"), i.temperature);
    else if (o.contains(QStringLiteral("temperature")))
        i.temperature = o.value(QStringLiteral("temperature"))
                            .toDouble(std::numeric_limits<double>::quiet_NaN());
    readIgnitionCorner(o, QStringLiteral("boxMin"), i.boxMin, numbers);
    readIgnitionCorner(o, QStringLiteral("boxMax"), i.boxMax, numbers);
    return i;
}

QJsonObject vofInitialConditionToJson(const setupVofInitialConditions& conditions)
{
    QJsonObject result;
    for (auto it = conditions.cbegin(); it != conditions.cend(); ++it) {
        const setupVofInitialCondition& c = it.value();
        result.insert(it.key(),
                      QJsonObject{{QStringLiteral("background_phase"), c.background_phase},
                                  {QStringLiteral("distribution"), c.distribution},
                                  {QStringLiteral("axis"), c.axis},
                                  {QStringLiteral("level"), c.level},
                                  {QStringLiteral("box_min"), toArray(c.box_min)},
                                  {QStringLiteral("box_max"), toArray(c.box_max)}});
    }
    return result;
}

setupVofInitialConditions vofInitialConditionFromJson(const QJsonObject& object,
                                                      const QString& where, QStringList* warnings)
{
    setupVofInitialConditions result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().trimmed().isEmpty() || !it.value().isObject())
            continue;
        const QJsonObject o = it.value().toObject();
        // Each member gets its own reader because the context text carries its name: `where`
        // "Phases" and member "fluid" give "Phases / fluid". The reader lives for one pass of the
        // loop, so the pointer to it must not be kept longer.
        std::optional<NumberReader> checked;
        if (warnings)
            checked.emplace(where + QStringLiteral(" / ") + it.key(), warnings);
        NumberReader* const numbers = checked ? &*checked : nullptr;
        // The fresh record supplies the corners 0,0,0 and 1,1,1, which remain when a stored corner
        // is missing or has the wrong count.
        setupVofInitialCondition c;
        // The comparison reduces the result to 1 or 2 whichever route readCode took: a stored 1
        // stays 1, while a stored 5 falls back to 2.
        c.background_phase =
            readCode(o, QStringLiteral("background_phase"), 2, 1, 2, numbers) == 1 ? 1 : 2;
        c.distribution = readCode(o, QStringLiteral("distribution"), 0, 0, 2, numbers);
        c.axis = readCode(o, QStringLiteral("axis"), 2, 0, 2, numbers);
        c.level = readNumber(o, QStringLiteral("level"), 0.0, numbers);
        readBoxCorner(o, QStringLiteral("box_min"), c.box_min, numbers);
        readBoxCorner(o, QStringLiteral("box_max"), c.box_max, numbers);
        result.insert(it.key(), c);  // the name as stored, blanks included
    }
    return result;
}

// Inserts into the caller's object: members under other keys stay, and values already stored under
// these keys are replaced.
void porousZoneResistanceToJson(QJsonObject& zone, const setupPorousZoneResistance& r)
{
    zone.insert(QStringLiteral("model"), r.model);
    for (int i = 0; i < 3; ++i) {
        zone.insert(QStringLiteral("viscous") + QLatin1String(kAxisLetters[i]), r.viscous[i]);
        zone.insert(QStringLiteral("inertial") + QLatin1String(kAxisLetters[i]), r.inertial[i]);
    }
}

setupPorousZoneResistance porousZoneResistanceFromJson(const QJsonObject& zone,
                                                       NumberReader* numbers)
{
    setupPorousZoneResistance r;
    // A string is taken as stored, without comparing it with the known model names; a missing or
    // non-string value becomes "Simple".
    r.model = zone.value(QStringLiteral("model")).toString(QStringLiteral("Simple"));
    for (int i = 0; i < 3; ++i) {
        const QLatin1String axis(kAxisLetters[i]);
        r.viscous[i] = readNumber(zone, QStringLiteral("viscous") + axis, 0.0, numbers);
        r.inertial[i] = readNumber(zone, QStringLiteral("inertial") + axis, 0.0, numbers);
    }
    return r;
}
