#pragma once

#include "base/units.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QString>

#include <optional>

// Texts and number reading shared by the Material dialog's source files.
namespace materialdialog {

// The list entry that starts a new material, and the one shown when the list is empty.
inline const QString kNewEntry = QStringLiteral("New ->");
inline const QString kNoneEntry = QStringLiteral("none");

inline QString tr(const char* text)
{
    return QCoreApplication::translate("Material", text);
}

// A typed number: trimmed and read in the C locale; nothing when it does not parse.
inline std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

inline QString general(double value, int digits = 12)
{
    return QString::number(value, 'g', digits);
}

// A P1 coefficient's field in 1/m: while it shows the text it was loaded with, the stored value
// itself (the text may be rounded in 1/ft); else its text read in the display unit. Nothing for
// text that is no number.
inline std::optional<double> radiationCoefficient(const QLineEdit* edit)
{
    const QString loaded = edit->property("storedRadiationText").toString();
    if (!loaded.isEmpty() && edit->text() == loaded)
        return edit->property("storedRadiationValue").toDouble();
    const std::optional<double> typed = parseNumber(edit->text());
    if (!typed)
        return std::nullopt;
    return perLengthFromDisplay(*typed);
}

// A temperature and a pressure the dialog's notes name, in the chosen unit system ("68 °F").
inline QString temperatureText(double kelvin)
{
    return general(temperatureToDisplay(kelvin), 8) + QLatin1Char(' ') + temperatureUnitLabel();
}

inline QString pressureText(double pascals)
{
    return general(pressureToDisplay(pascals), 8) + QLatin1Char(' ') + pressureUnitLabel();
}

}  // namespace materialdialog
