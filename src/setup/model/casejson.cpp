#include "setup/model/casejson.h"

#include <QJsonArray>

#include <limits>

namespace {
const char* const kAxisLetters[3] = {"X", "Y", "Z"};

QJsonArray toArray(const setupVector& v)
{
    return QJsonArray{v[0], v[1], v[2]};
}

// A present corner must be three numbers; anything else is marked NaN for the check.
void readIgnitionCorner(const QJsonObject& o, const QString& key, setupVector& corner)
{
    if (!o.contains(key))
        return;
    const QJsonArray a = o.value(key).toArray();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 3; ++i)
        corner[i] = a.size() == 3 ? a.at(i).toDouble(nan) : nan;
}

// Only a three-element array changes the corner; a non-number element keeps its value.
void readBoxCorner(const QJsonObject& o, const QString& key, setupVector& corner)
{
    const QJsonArray a = o.value(key).toArray();
    if (a.size() != 3)
        return;
    for (int i = 0; i < 3; ++i)
        corner[i] = a.at(i).toDouble(corner[i]);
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

setupIgnition ignitionFromJson(const QJsonObject& o)
{
    setupIgnition i;
    i.enabled = o.value(QStringLiteral("enabled")).toBool(false);
    if (o.contains(QStringLiteral("temperature")))
        i.temperature = o.value(QStringLiteral("temperature"))
                            .toDouble(std::numeric_limits<double>::quiet_NaN());
    readIgnitionCorner(o, QStringLiteral("boxMin"), i.boxMin);
    readIgnitionCorner(o, QStringLiteral("boxMax"), i.boxMax);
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

setupVofInitialConditions vofInitialConditionFromJson(const QJsonObject& object)
{
    setupVofInitialConditions result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().trimmed().isEmpty() || !it.value().isObject())
            continue;
        const QJsonObject o = it.value().toObject();
        setupVofInitialCondition c;
        c.background_phase = o.value(QStringLiteral("background_phase")).toInt(2) == 1 ? 1 : 2;
        c.distribution = o.value(QStringLiteral("distribution")).toInt(0);
        if (c.distribution < 0 || c.distribution > 2)
            c.distribution = 0;
        c.axis = o.value(QStringLiteral("axis")).toInt(2);
        if (c.axis < 0 || c.axis > 2)
            c.axis = 2;
        c.level = o.value(QStringLiteral("level")).toDouble(0.0);
        readBoxCorner(o, QStringLiteral("box_min"), c.box_min);
        readBoxCorner(o, QStringLiteral("box_max"), c.box_max);
        result.insert(it.key(), c);  // the name as stored, blanks included
    }
    return result;
}

void porousZoneResistanceToJson(QJsonObject& zone, const setupPorousZoneResistance& r)
{
    zone.insert(QStringLiteral("model"), r.model);
    for (int i = 0; i < 3; ++i) {
        zone.insert(QStringLiteral("viscous") + QLatin1String(kAxisLetters[i]), r.viscous[i]);
        zone.insert(QStringLiteral("inertial") + QLatin1String(kAxisLetters[i]), r.inertial[i]);
    }
}

setupPorousZoneResistance porousZoneResistanceFromJson(const QJsonObject& zone)
{
    setupPorousZoneResistance r;
    r.model = zone.value(QStringLiteral("model")).toString(QStringLiteral("Simple"));
    for (int i = 0; i < 3; ++i) {
        r.viscous[i] =
            zone.value(QStringLiteral("viscous") + QLatin1String(kAxisLetters[i])).toDouble(0.0);
        r.inertial[i] =
            zone.value(QStringLiteral("inertial") + QLatin1String(kAxisLetters[i])).toDouble(0.0);
    }
    return r;
}
