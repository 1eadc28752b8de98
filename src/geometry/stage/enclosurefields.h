#pragma once

// The numbers of the Enclosure dialog without its widgets: the display unit, the one-decimal
// texts its fields show, the defaults it opens with and the reading of what was typed. The
// dialog works in tenths of the display unit; defaults are rounded up to the next tenth, so a
// shape built from them never comes out smaller than asked.

#include "geometry/ops/enclosure.h"

#include <QString>

#include <array>
#include <optional>

namespace vrix::geostage {

struct EnclosureUnit {
    double metresPerUnit = 0.001;
    QString label = QStringLiteral("mm");
};

// in/ft with the imperial system (1), mm/m otherwise; the small unit while `small` is set.
EnclosureUnit enclosureUnit(int unitSystem, bool small);

// One decimal ('f', 1); a magnitude below 0.05 is written "0.0", never "-0.0".
QString oneDecimalText(double value);

// metres in display units, rounded up to the next tenth. A quotient that lies within rounding
// noise above a tenth (0.2 m in mm is 200.00000000000003) counts as that tenth.
double tenthsRoundedUp(double metres, double metresPerUnit);

// What a field may hold: any coordinate, a nonnegative length or a positive one. Every kind is
// finite and at most 1e12 in magnitude.
enum class LengthRule { Coordinate, NonNegative, Positive };

// The typed number (display units) when the text is one that the rule accepts.
std::optional<double> readLengthText(const QString& text, LengthRule rule);

// The one-decimal text a field is rewritten to when it is left, or nothing to leave it as it
// is: the text must be a finite number of magnitude at most 1e12 and not below lowerBound. A
// positive size (lowerBound 0 or more) too small for one decimal keeps what was typed.
std::optional<QString> normalizedLengthText(const QString& text, double lowerBound);

// The defaults the dialog opens with, as the fields show them. bounds is the box around the
// sources, or null when the sources could not be read (loadError).
struct EnclosureDefaults {
    double clearance = 0.01;  // metres
    QString clearanceText;
    std::array<QString, 3> centreTexts;
    QString sphereRadiusText;
};
EnclosureDefaults enclosureDefaults(const vrix::geometry::EnclosureSources& sources,
                                    const vrix::geometry::Solid* bounds, double metresPerUnit);

// The cylinder's radius and length texts for the axis: the sources' tightest cylinder plus the
// clearance (radially, and at each end), or 0.01 m and 0.02 m when there is no usable fit.
std::array<QString, 2> fittedCylinderTexts(const vrix::geometry::EnclosureSources& sources,
                                           bool usable, int axis, double clearance,
                                           double metresPerUnit);

// The readers of the three shapes. Texts come in reading order, valid[i] says whether text i
// was accepted; an invalid text contributes 0. Values are display units times metresPerUnit.
// Clearances are read X-, X+, Y-, Y+, Z-, Z+ and returned lower X, Y, Z then upper X, Y, Z.
bool readClearanceTexts(const std::array<QString, 6>& texts, double metresPerUnit,
                        vrix::geometry::EnclosureClearances& out, std::array<bool, 6>& valid);
// Centre X, Y, Z, then the radius.
bool readSphereTexts(const std::array<QString, 4>& texts, double metresPerUnit,
                     vrix::geometry::EnclosureSphere& out, std::array<bool, 4>& valid);
// Radius, then length.
bool readCylinderTexts(const std::array<QString, 2>& texts, int axis, double metresPerUnit,
                       vrix::geometry::EnclosureCylinder& out, std::array<bool, 2>& valid);

}  // namespace vrix::geostage
