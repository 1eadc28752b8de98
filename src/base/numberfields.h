#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cfloat>
#include <climits>

// Numbers of the project file checked against what their fields hold. A file edited by hand or
// by another program can hold any number JSON allows: 1e19 for an iteration count, 1e308 for a
// single-precision coordinate, a negative time step, "inf" where a number belongs. A reader takes
// each number through a NumberReader with the range of its field. A value outside it is either
// reset to the field's default or refuses the whole record, with one warning that names the
// section and key; a missing key still reads as the default without a word.

// The values a field holds.
struct NumberRange {
    enum class Kind {
        Real,    // a double within [lo, hi]
        Single,  // a float: beyond FLT_MAX it cannot be held; a nonzero value it would round
                 // to zero reads as 0, with a warning
        Whole,   // an int within [lo, hi]
    };
    Kind kind = Kind::Real;
    double lo = -1e300;
    double hi = 1e300;
    bool aboveLo = false;  // lo itself is not held

    static constexpr NumberRange real(double lo, double hi) { return {Kind::Real, lo, hi, false}; }
    static constexpr NumberRange whole(double lo, double hi) { return {Kind::Whole, lo, hi, false}; }
};

namespace numberRanges {
// The largest magnitude a case file takes (kLargestCaseNumber of the case records, 1e300): any
// number that may end up in a case.
inline constexpr NumberRange caseNumber{NumberRange::Kind::Real, -1e300, 1e300, false};
inline constexpr NumberRange positive{NumberRange::Kind::Real, 0.0, 1e300, true};
inline constexpr NumberRange nonnegative{NumberRange::Kind::Real, 0.0, 1e300, false};
inline constexpr NumberRange single{NumberRange::Kind::Single, -FLT_MAX, FLT_MAX, false};
inline constexpr NumberRange anyInt{NumberRange::Kind::Whole, INT_MIN, INT_MAX, false};
inline constexpr NumberRange count{NumberRange::Kind::Whole, 0, INT_MAX, false};
inline constexpr NumberRange countFromOne{NumberRange::Kind::Whole, 1, INT_MAX, false};
}  // namespace numberRanges

// A JSON value as the file shows it, for a message: strings in quotes, numbers in their
// shortest form.
QString jsonValueText(const QJsonValue& value);

class NumberReader {
public:
    // Reads the numbers of one section or record. `where` names it ("03_Setup / setup_set");
    // warnings are appended to `warnings` (when given). A value out of range is reset to the
    // default the call gives.
    NumberReader(QString where, QStringList* warnings);
    // The same for a record that is not restored when one of its numbers is out of range:
    // `refusal` says so ("the plane is not restored"). Only the first such number is warned of.
    NumberReader(QString where, QStringList* warnings, QString refusal);

    // The number under `key`: `fallback` when the key is missing, or (with a warning) when it
    // holds anything but a number in range.
    double real(const QJsonObject& object, const QString& key, double fallback,
                const NumberRange& range = numberRanges::caseNumber);
    int whole(const QJsonObject& object, const QString& key, int fallback,
              const NumberRange& range);
    // The same, but a whole number beyond the range reads as the nearest end of it.
    int wholeClamped(const QJsonObject& object, const QString& key, int fallback,
                     const NumberRange& range);
    float single(const QJsonObject& object, const QString& key, float fallback);
    // The same for a value already taken from the file (an element of an array, say); `name`
    // is its key as the warning gives it ("origin[0]").
    double real(const QJsonValue& value, const QString& name, double fallback,
                const NumberRange& range = numberRanges::caseNumber);
    float single(const QJsonValue& value, const QString& name, float fallback);

    // Whether `value` is a number `range` holds, put in `out`; otherwise false, after the warning
    // that `replacement` is used instead (or that the record is refused). For a field whose
    // default is not one number, or that is left out when unusable.
    bool accept(const QJsonValue& value, const QString& name, const NumberRange& range,
                const QString& replacement, double& out)
    {
        return check(value, name, range, replacement, out);
    }

    // The warning for a value that fails a test of the caller's own: `expected` says what the
    // field holds ("0 or a number from 0.5 to 60"), `replacement` what is used instead.
    void outOfRange(const QString& name, const QJsonValue& value, const QString& expected,
                    const QString& replacement);

    // Whether a number refused the record.
    bool refused() const { return refused_; }
    // What the warnings name and where they go, for the readers of the records within.
    const QString& where() const { return where_; }
    QStringList* warnings() const { return warnings_; }

private:
    // The value when it is one the range holds; otherwise nothing, after the warning.
    bool check(const QJsonValue& value, const QString& name, const NumberRange& range,
               const QString& fallbackText, double& out);
    // The one warning of a value out of range: reset to `fallbackText`, or the record refused.
    void warn(const QString& name, const QString& text, const QString& fallbackText);
    void note(const QString& name, const QString& text, const QString& outcome);

    QString where_;
    QStringList* warnings_ = nullptr;
    QString refusal_;
    bool refused_ = false;
};

// A number of a reader that may be given or not: with `numbers`, checked as NumberReader::real
// checks it; without, as JSON reads it (`fallback` for anything that is no number).
double numberOf(NumberReader* numbers, const QJsonValue& value, const QString& name,
                double fallback, const NumberRange& range = numberRanges::caseNumber);

// A float's value as a double with the float's shortest digits (0.1f gives 0.1, not
// 0.10000000149011612), so that a single-precision field writes back the number it read. The
// largest floats, whose shortest digits lie beyond FLT_MAX, are given as they are.
double singleAsWritten(float value);
