/*
 * Reads numbers from JSON, checks them against a range or the limits of a float, and words a
 * warning for what it cannot use. The reading methods rest on check, which either sets the result
 * or calls warn and leaves the caller to return its fallback. A reader built with a refusal text
 * reports its first rejected value only and is then marked as refused. Reading still goes on after
 * that, with fallbacks.
 */
#include "base/numberfields.h"

#include "base/numbertext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {
QString shortest(double value)
{
    // Writes the fewest digits that read back as the same double, so 0.1 stays "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString rangeText(const NumberRange& r)
{
    const QString lo = shortest(r.lo);
    const QString hi = shortest(r.hi);
    // Equal limits leave one allowed value, so the message reads "5 is not 3" instead of naming a
    // range from 3 to 3.
    if (r.kind == NumberRange::Kind::Whole && r.lo == r.hi)
        return lo;
    if (r.kind == NumberRange::Kind::Whole)
        return QStringLiteral("a whole number from %1 to %2").arg(lo, hi);
    if (r.aboveLo)
        return QStringLiteral("a number above %1 and at most %2").arg(lo, hi);
    return QStringLiteral("a number from %1 to %2").arg(lo, hi);
}
}  // namespace

QString jsonValueText(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("nothing");
    // A JSON document needs an array or object at the top, so the value is wrapped in an array and
    // the two brackets are cut off again. A string keeps its quotes.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

double singleAsWritten(float value)
{
    const double shortestDigits = shortestSingleDigits(value);
    // The shortest digits of the largest float (3.4028235e+38) lie beyond it: read back, they
    // would be refused as more than the field holds. The float's own value is written instead.
    return std::abs(shortestDigits) <= double(FLT_MAX) ? shortestDigits : double(value);
}

double numberOf(NumberReader* numbers, const QJsonValue& value, const QString& name,
                double fallback, const NumberRange& range)
{
    // Without a reader the range is not checked and nothing is reported; only a value that is not
    // a number gives the fallback.
    return numbers ? numbers->real(value, name, fallback, range) : value.toDouble(fallback);
}

NumberReader::NumberReader(QString where, QStringList* warnings)
    : where_(std::move(where)), warnings_(warnings)
{
}

NumberReader::NumberReader(QString where, QStringList* warnings, QString refusal)
    : where_(std::move(where)), warnings_(warnings), refusal_(std::move(refusal))
{
}

void NumberReader::note(const QString& name, const QString& text, const QString& outcome)
{
    if (warnings_)
        warnings_->append(QStringLiteral("%1 / %2: %3; %4").arg(where_, name, text, outcome));
}

void NumberReader::warn(const QString& name, const QString& text, const QString& fallbackText)
{
    // Once refused, later complaints are dropped. In refusal mode the outcome is the refusal text,
    // and fallbackText is not shown.
    if (refused_)
        return;
    if (refusal_.isEmpty()) {
        note(name, text, QStringLiteral("%1 is used instead.").arg(fallbackText));
        return;
    }
    note(name, text, refusal_ + QLatin1Char('.'));
    refused_ = true;
}

bool NumberReader::check(const QJsonValue& value, const QString& name, const NumberRange& range,
                         const QString& fallbackText, double& out)
{
    const QString shown = jsonValueText(value);
    // A string such as "5" is refused too; nothing is converted from text.
    if (!value.isDouble()) {
        warn(name, QStringLiteral("%1 is not a number").arg(shown), fallbackText);
        return false;
    }
    const double v = value.toDouble();
    if (range.kind == NumberRange::Kind::Single) {
        // The limits lo and hi play no part for this kind. The negated comparison also catches
        // NaN, which a plain "greater than" would let through.
        if (!(std::abs(v) <= double(FLT_MAX))) {
            warn(name,
                 QStringLiteral("%1 is beyond %2, the largest number this field holds")
                     .arg(shown, shortest(double(FLT_MAX))),
                 fallbackText);
            return false;
        }
        // An example is 1e-50. It goes to note, not warn, because the value is accepted and must
        // not mark the reader as refused.
        if (v != 0.0 && float(v) == 0.0f) {
            // The nearest number the field holds is zero: taken, but not without a word.
            if (!refused_)
                note(name, QStringLiteral("%1 is too small for this field").arg(shown),
                     QStringLiteral("0 is used instead."));
            out = 0.0;
            return true;
        }
        out = v;
        return true;
    }
    // With aboveLo and a lower limit of 0, 0 itself is refused and 0.001 accepted; the upper limit
    // is allowed in both cases.
    const bool inRange = (range.aboveLo ? v > range.lo : v >= range.lo) && v <= range.hi;
    const bool whole = range.kind != NumberRange::Kind::Whole || v == std::trunc(v);
    if (!inRange || !whole) {
        warn(name, QStringLiteral("%1 is not %2").arg(shown, rangeText(range)), fallbackText);
        return false;
    }
    out = v;
    return true;
}

double NumberReader::real(const QJsonValue& value, const QString& name, double fallback,
                          const NumberRange& range)
{
    // A missing key is no mistake and gives the fallback silently, while a JSON null is reported
    // as not a number.
    if (value.isUndefined())
        return fallback;
    double v = fallback;
    return check(value, name, range, shortest(fallback), v) ? v : fallback;
}

double NumberReader::real(const QJsonObject& object, const QString& key, double fallback,
                          const NumberRange& range)
{
    return real(object.value(key), key, fallback, range);
}

int NumberReader::whole(const QJsonObject& object, const QString& key, int fallback,
                        const NumberRange& range)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return fallback;
    double v = fallback;
    // The cast relies on the range: its limits must lie within int, and its kind must be Whole for
    // fractions to be refused.
    return check(value, key, range, QString::number(fallback), v) ? int(v) : fallback;
}

int NumberReader::wholeClamped(const QJsonObject& object, const QString& key, int fallback,
                               const NumberRange& range)
{
    const QJsonValue value = object.value(key);
    const double v = value.toDouble();
    // Only a whole number outside the range is clamped; everything else takes the normal path. For
    // 1 to 10, 25 gives 10, while 2.5 gives the fallback.
    if (!value.isDouble() || v != std::trunc(v) || (v >= range.lo && v <= range.hi))
        return whole(object, key, fallback, range);
    const int nearest = int(v < range.lo ? range.lo : range.hi);
    // Even when the reader refuses, the nearest limit is still returned.
    warn(key, QStringLiteral("%1 is not %2").arg(jsonValueText(value), rangeText(range)),
         QString::number(nearest));
    return nearest;
}

void NumberReader::outOfRange(const QString& name, const QJsonValue& value,
                              const QString& expected, const QString& replacement)
{
    const QString shown = jsonValueText(value);
    // The caller has already judged the value; this only words the warning and replaces nothing
    // itself.
    warn(name,
         value.isDouble() ? QStringLiteral("%1 is not %2").arg(shown, expected)
                          : QStringLiteral("%1 is not a number").arg(shown),
         replacement);
}

float NumberReader::single(const QJsonValue& value, const QString& name, float fallback)
{
    if (value.isUndefined())
        return fallback;
    double v = fallback;
    // check has bounded the value by FLT_MAX, so the cast stays finite. The fallback is worded
    // through singleAsWritten, so 0.1f shows as 0.1 and not 0.10000000149011612.
    return check(value, name, numberRanges::single, shortest(singleAsWritten(fallback)), v)
               ? float(v)
               : fallback;
}

float NumberReader::single(const QJsonObject& object, const QString& key, float fallback)
{
    return single(object.value(key), key, fallback);
}
