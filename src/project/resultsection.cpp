/*
 * Converts result entities between their records and the JSON of "05_Result". Reading is offered
 * in parts, a coordinate triple and one set of plot settings, which readResultEntities and its
 * helper call for each entity; writing builds the whole section in resultEntitiesToJson. Both
 * directions rely on the same key strings, so a key changed here must also change where
 * projectparser.cpp reads it. Numbers read are held to a range, and the caller's NumberReader
 * keeps track of what was refused.
 */
#include "project/resultsection.h"

#include "base/numberfields.h"

#include <QJsonArray>

namespace {
QJsonArray triple(double x, double y, double z)
{
    return QJsonArray{x, y, z};
}

// Single-precision fields are written with their own shortest digits: what was read is what is
// written back.
QJsonArray singleTriple(float x, float y, float z)
{
    // Widened directly to double, 0.1f would be stored as 0.10000000149011612 instead of 0.1.
    return QJsonArray{singleAsWritten(x), singleAsWritten(y), singleAsWritten(z)};
}

// Contour names trimmed and without blanks, and the settings of those names.
void writePlots(QJsonObject& o, const QStringList& contourVars, bool hasVector,
                const QMap<QString, postBarSettings>& contourSettings,
                const postBarSettings& vectorSettings)
{
    QJsonArray vars;
    for (const QString& v : contourVars)
        if (!v.trimmed().isEmpty())
            vars.append(v.trimmed());
    QJsonObject settings;
    // Keys that differ only in outer white space end up as one, and the later in map order wins: "
    // p" sorts before "p", so the settings under "p" are kept.
    for (auto it = contourSettings.cbegin(); it != contourSettings.cend(); ++it)
        if (!it.key().trimmed().isEmpty())
            settings.insert(it.key().trimmed(), barSettingsToJson(it.value()));
    o.insert(QStringLiteral("contourVars"), vars);
    o.insert(QStringLiteral("hasVector"), hasVector);
    o.insert(QStringLiteral("contourSettings"), settings);
    // Without vectors the key is absent, and reading the file back leaves the record's
    // vectorSettings as constructed.
    if (hasVector)
        o.insert(QStringLiteral("vectorSettings"), barSettingsToJson(vectorSettings));
}
}  // namespace

// Prefers the array form, which must have exactly three elements, and otherwise needs all three
// separate keys. With neither, it returns false and leaves x, y and z untouched. True only tells
// that a form was found: whether its numbers were usable is asked of the reader through refused(),
// as readResultEntities does before it keeps an entity.
bool readPointField(const QJsonObject& o, const QString& arrayKey, const QString& xKey,
                    const QString& yKey, const QString& zKey, double& x, double& y, double& z,
                    NumberReader* numbers, const NumberRange* range)
{
    // Planes pass the single-precision range since their values are converted to float afterwards;
    // points and lines stay double and use the default.
    const NumberRange& r = range ? *range : numberRanges::caseNumber;
    const auto take = [&](const QJsonValue& value, const QString& name) {
        return numberOf(numbers, value, name, 0.0, r);
    };
    const QJsonValue array = o.value(arrayKey);
    if (array.isArray() && array.toArray().size() == 3) {
        const QJsonArray a = array.toArray();
        double* const out[] = {&x, &y, &z};
        // Each element is named by its place, such as coords[1] for the y of a point, so a warning
        // can point at the one number.
        for (int i = 0; i < 3; ++i)
            *out[i] = take(a.at(i), QStringLiteral("%1[%2]").arg(arrayKey).arg(i));
        return true;
    }
    if (o.contains(xKey) && o.contains(yKey) && o.contains(zKey)) {
        x = take(o.value(xKey), xKey);
        y = take(o.value(yKey), yKey);
        z = take(o.value(zKey), zKey);
        return true;
    }
    return false;
}

// Every fallback comes from the default-constructed `d`, so the defaults are defined in
// postBarSettings alone. A number outside its range reads as that default: a stored `ticks` of 25
// exceeds 20 and becomes d.ticks, not 20.
postBarSettings readBarSettings(const QJsonObject& o, NumberReader* numbers)
{
    const postBarSettings d;
    postBarSettings s;
    // Stands in when the caller gives no reader, so the reads below need no null check; it has no
    // list to put warnings in.
    NumberReader quiet(QString(), nullptr);
    NumberReader& n = numbers ? *numbers : quiet;
    // The ranges of the scalar-bar and vector dialogs' fields.
    const NumberRange limits = NumberRange::real(-1e12, 1e12);
    s.autoRange = o.value(QStringLiteral("autoRange")).toBool(d.autoRange);
    s.min = n.real(o, QStringLiteral("min"), d.min, limits);
    s.max = n.real(o, QStringLiteral("max"), d.max, limits);
    s.ticks = n.whole(o, QStringLiteral("ticks"), d.ticks, NumberRange::whole(1, 20));
    s.autoScale = o.value(QStringLiteral("autoScale")).toBool(d.autoScale);
    s.scaleFactor =
        n.real(o, QStringLiteral("scaleFactor"), d.scaleFactor, NumberRange::real(0.0, 1e9));
    s.density = n.whole(o, QStringLiteral("density"), d.density, NumberRange::whole(1, 10));
    s.uniformLength = o.value(QStringLiteral("uniformLength")).toBool(d.uniformLength);
    s.projected = o.value(QStringLiteral("projected")).toBool(d.projected);
    return s;
}

// Writes all nine keys readBarSettings looks up, even where a value equals the default, so a later
// change of the defaults does not alter saved plots.
QJsonObject barSettingsToJson(const postBarSettings& s)
{
    return QJsonObject{{QStringLiteral("autoRange"), s.autoRange},
                       {QStringLiteral("min"), s.min},
                       {QStringLiteral("max"), s.max},
                       {QStringLiteral("ticks"), s.ticks},
                       {QStringLiteral("autoScale"), s.autoScale},
                       {QStringLiteral("scaleFactor"), s.scaleFactor},
                       {QStringLiteral("density"), s.density},
                       {QStringLiteral("uniformLength"), s.uniformLength},
                       {QStringLiteral("projected"), s.projected}};
}

QJsonObject resultEntitiesToJson(const QList<postPoint>& points, const QList<postLine>& lines,
                                 const QList<postPlane>& planes, const QList<postPatch>& patches)
{
    QJsonArray pointArray;
    for (const postPoint& p : points)
        pointArray.append(QJsonObject{{QStringLiteral("id"), p.id},
                                      {QStringLiteral("label"), p.label},
                                      {QStringLiteral("variable"), p.variable},
                                      {QStringLiteral("value"), p.value},
                                      {QStringLiteral("coords"), triple(p.x, p.y, p.z)}});
    QJsonArray lineArray;
    for (const postLine& l : lines)
        lineArray.append(QJsonObject{{QStringLiteral("id"), l.id},
                                     {QStringLiteral("label"), l.label},
                                     {QStringLiteral("variable"), l.variable},
                                     {QStringLiteral("start"), triple(l.x1, l.y1, l.z1)},
                                     {QStringLiteral("end"), triple(l.x2, l.y2, l.z2)}});
    QJsonArray planeArray;
    for (const postPlane& p : planes) {
        QJsonObject o{{QStringLiteral("id"), p.id},
                      {QStringLiteral("label"), p.label},
                      {QStringLiteral("origin"), singleTriple(p.ox, p.oy, p.oz)},
                      {QStringLiteral("normal"), singleTriple(p.nx, p.ny, p.nz)}};
        writePlots(o, p.contourVars, p.hasVector, p.contourSettings, p.vectorSettings);
        planeArray.append(o);
    }
    QJsonArray patchArray;
    for (const postPatch& p : patches) {
        const QString name = p.name.trimmed();
        if (name.isEmpty())
            continue;
        QJsonObject o{{QStringLiteral("name"), name}};
        writePlots(o, p.contourVars, p.hasVector, p.contourSettings, p.vectorSettings);
        // Tests the names as written, not p.contourVars: a list holding only " " comes out empty.
        // A patch with neither contours nor vectors is skipped, as readResultEntities would drop
        // it on reading.
        if (!o.value(QStringLiteral("contourVars")).toArray().isEmpty() || p.hasVector)
            patchArray.append(o);
    }
    return QJsonObject{{QStringLiteral("points"), pointArray},
                       {QStringLiteral("lines"), lineArray},
                       {QStringLiteral("planes"), planeArray},
                       {QStringLiteral("patches"), patchArray}};
}
