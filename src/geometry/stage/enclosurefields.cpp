/*
 * Converts between metres and the texts of the dialog's fields, in both directions. On the way
 * out, enclosureDefaults and fittedCylinderTexts work in metres, round sizes with tenthsRoundedUp
 * and write them with oneDecimalText. On the way in, the three shape readers pass their texts and
 * one rule per text to readTexts, which parses with readLengthText and scales to metres.
 * normalizedLengthText stays in display units. No state is kept between calls.
 */
#include "geometry/stage/enclosurefields.h"

#include <algorithm>
#include <cmath>

namespace g = vrix::geometry;

namespace vrix::geostage {

namespace {

// Limit on the typed number in display units, tested before the conversion to metres.
// EnclosureForm repeats it as a literal in its validators, so the two have to change together.
constexpr double kLargest = 1e12;

}  // namespace

EnclosureUnit enclosureUnit(int unitSystem, bool small)
{
    if (unitSystem == 1)
        return small ? EnclosureUnit{0.0254, QStringLiteral("in")}
                     : EnclosureUnit{0.3048, QStringLiteral("ft")};
    return small ? EnclosureUnit{0.001, QStringLiteral("mm")}
                 : EnclosureUnit{1.0, QStringLiteral("m")};
}

QString oneDecimalText(double value)
{
    return QString::number(std::abs(value) < 0.05 ? 0.0 : value, 'f', 1);
}

double tenthsRoundedUp(double metres, double metresPerUnit)
{
    const double tenths = metres / metresPerUnit * 10.0;
    // The allowance grows with the value because the rounding error of a double does. 0.01234 m in
    // mm is 123.4 tenths, goes up to 124 and returns 12.4. A length above the allowance never
    // returns 0: 0.01 m in metres is 0.1 tenths and returns 0.1.
    const double noise = 1e-9 * std::max(1.0, std::abs(tenths));
    return std::ceil(tenths - noise) / 10.0;
}

std::optional<double> readLengthText(const QString& text, LengthRule rule)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > kLargest)
        return std::nullopt;
    if ((rule == LengthRule::NonNegative && value < 0) ||
        (rule == LengthRule::Positive && !(value > 0)))
        return std::nullopt;
    return value;
}

std::optional<QString> normalizedLengthText(const QString& text, double lowerBound)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > kLargest || value < lowerBound)
        return std::nullopt;
    // A clearance, radius or length must not vanish by the rounding: a zero clearance pinches
    // the enclosure onto the bodies and a zero radius or length is refused.
    if (lowerBound >= 0 && value > 0 && std::abs(value) < 0.05)
        return std::nullopt;
    const QString normalized = oneDecimalText(value);
    // Text already in this form gives nothing, so the field is not set again: "5" becomes "5.0",
    // and "5.0" is left alone.
    if (normalized == text)
        return std::nullopt;
    return normalized;
}

EnclosureDefaults enclosureDefaults(const g::EnclosureSources& sources, const g::Solid* bounds,
                                    double metresPerUnit)
{
    EnclosureDefaults defaults;
    g::Point3 centre{0, 0, 0};
    if (bounds) {
        const g::Point3& size = bounds->dimensions;
        // A tenth of the longest side: a box of 2 x 1 x 0.5 m gets 0.2 m. This member stays
        // unrounded; only its text is rounded up.
        defaults.clearance = 0.1 * std::max({size.x, size.y, size.z});
        centre = g::add(bounds->origin, g::scale(size, 0.5));
    }
    defaults.clearanceText = oneDecimalText(tenthsRoundedUp(defaults.clearance, metresPerUnit));
    // The centre goes to the nearest tenth, unlike the sizes, so it can move by up to half a tenth
    // either way; measuring the radius from the moved centre makes up for that.
    const double shown[3] = {centre.x, centre.y, centre.z};
    for (int i = 0; i < 3; ++i)
        defaults.centreTexts[std::size_t(i)] = oneDecimalText(shown[i] / metresPerUnit);

    double radius = 0.01;
    if (bounds) {
        // The sphere is centred where the fields say, so the radius is measured from the
        // rounded centre.
        const g::Point3 typed{defaults.centreTexts[0].toDouble() * metresPerUnit,
                              defaults.centreTexts[1].toDouble() * metresPerUnit,
                              defaults.centreTexts[2].toDouble() * metresPerUnit};
        radius = sources.farthestDistance(typed) + defaults.clearance;
    }
    defaults.sphereRadiusText = oneDecimalText(tenthsRoundedUp(radius, metresPerUnit));
    return defaults;
}

std::array<QString, 2> fittedCylinderTexts(const g::EnclosureSources& sources, bool usable,
                                           int axis, double clearance, double metresPerUnit)
{
    double radius = 0.01;
    double length = 0.02;
    if (usable) {
        g::Point3 centre;
        double fittedRadius = 0;
        double fittedLength = 0;
        std::string message;
        // A failed fit keeps the two fallback values and its message is dropped. A fit of radius
        // 0.05 m and length 0.2 m with clearance 0.01 m gives "60.0" and "220.0" in mm.
        if (sources.fitCylinder(axis, centre, fittedRadius, fittedLength, message)) {
            radius = fittedRadius + clearance;
            length = fittedLength + 2 * clearance;
        }
    }
    return {oneDecimalText(tenthsRoundedUp(radius, metresPerUnit)),
            oneDecimalText(tenthsRoundedUp(length, metresPerUnit))};
}

namespace {

// Goes on after a text fails, so valid describes each field and not just the first bad one. The
// callers below fill their out parameter whatever the result, so its values count only when the
// return is true.
template <std::size_t N>
bool readTexts(const std::array<QString, N>& texts, const std::array<LengthRule, N>& rules,
               double metresPerUnit, std::array<double, N>& metres, std::array<bool, N>& valid)
{
    bool all = true;
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<double> value = readLengthText(texts[i], rules[i]);
        valid[i] = value.has_value();
        metres[i] = value ? *value * metresPerUnit : 0.0;
        all = all && valid[i];
    }
    return all;
}

}  // namespace

bool readClearanceTexts(const std::array<QString, 6>& texts, double metresPerUnit,
                        g::EnclosureClearances& out, std::array<bool, 6>& valid)
{
    std::array<LengthRule, 6> rules;
    rules.fill(LengthRule::NonNegative);
    // Texts 1 to 6 in reading order end up in out as 1, 3, 5, 2, 4, 6.
    std::array<double, 6> metres{};
    const bool ok = readTexts(texts, rules, metresPerUnit, metres, valid);
    // X-, X+, Y-, Y+, Z-, Z+ become lower X, Y, Z, then upper X, Y, Z.
    out = {metres[0], metres[2], metres[4], metres[1], metres[3], metres[5]};
    return ok;
}

bool readSphereTexts(const std::array<QString, 4>& texts, double metresPerUnit,
                     g::EnclosureSphere& out, std::array<bool, 4>& valid)
{
    std::array<double, 4> metres{};
    const bool ok = readTexts(texts,
                              {LengthRule::Coordinate, LengthRule::Coordinate,
                               LengthRule::Coordinate, LengthRule::Positive},
                              metresPerUnit, metres, valid);
    out.centre = {metres[0], metres[1], metres[2]};
    out.radius = metres[3];
    return ok;
}

bool readCylinderTexts(const std::array<QString, 2>& texts, int axis, double metresPerUnit,
                       g::EnclosureCylinder& out, std::array<bool, 2>& valid)
{
    std::array<double, 2> metres{};
    const bool ok = readTexts(texts, {LengthRule::Positive, LengthRule::Positive}, metresPerUnit,
                              metres, valid);
    out.axis = axis;
    out.radius = metres[0];
    out.length = metres[1];
    return ok;
}

}  // namespace vrix::geostage
