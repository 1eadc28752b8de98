/*
 * Maps a result field's name to the unit texts and conversions it is shown with. The units are
 * static constants, so callers get plain pointers that stay valid until the program ends and must
 * not be freed. label() and the temperature difference conversions ask unitSystem() at each call,
 * so a pointer already held follows a change of system.
 */
#include "base/fieldunits.h"

#include "base/units.h"

#include <QHash>

namespace {
double temperatureDifferenceToDisplay(double x)
{
    // System 1 is the imperial one: 10 K becomes 18 °F, and the function below turns 18 back into
    // 10.
    return unitSystem() == 1 ? x * 1.8 : x;
}
double temperatureDifferenceFromDisplay(double x)
{
    return unitSystem() == 1 ? x / 1.8 : x;
}
}  // namespace

QString ResultFieldUnit::label() const
{
    // The texts hold characters such as ° and ², which need decoding as UTF-8.
    return QString::fromUtf8(unitSystem() == 1 ? imperial : si);
}

const ResultFieldUnit* resultFieldUnit(const QString& field)
{
    static const ResultFieldUnit velocity{"m/s", "ft/s", velocityToDisplay, velocityFromDisplay};
    static const ResultFieldUnit pressure{"Pa", "psi", pressureToDisplay, pressureFromDisplay};
    static const ResultFieldUnit temperature{"K", "°F", temperatureToDisplay,
                                             temperatureFromDisplay};
    static const ResultFieldUnit density{"kg/m³", "lb/ft³", densityToDisplay, densityFromDisplay};
    // ft²/s² and ft²/s³ are m²/s² and m²/s³ over the square foot, as the area is.
    static const ResultFieldUnit turbulentEnergy{"m²/s²", "ft²/s²", areaToDisplay,
                                                 areaFromDisplay};
    static const ResultFieldUnit dissipation{"m²/s³", "ft²/s³", areaToDisplay, areaFromDisplay};
    static const ResultFieldUnit viscosity{"m²/s", "ft²/s", areaToDisplay, areaFromDisplay};
    // With null conversions, display() and fromDisplayed() return the number unchanged, so both
    // unit texts must be the same.
    static const ResultFieldUnit perSecond{"1/s", "1/s", nullptr, nullptr};
    static const ResultFieldUnit acousticPower{"W/m³", "W/m³", nullptr, nullptr};
    static const ResultFieldUnit acousticLevel{"dB re 10⁻¹² W/m³", "dB re 10⁻¹² W/m³", nullptr,
                                               nullptr};
    // Keys must be lower case, because the lookup lowers the field name first; a key with a
    // capital would never be found.
    static const QHash<QString, const ResultFieldUnit*> units = {
        {"u", &velocity},          {"umag", &velocity},     {"ux", &velocity},
        {"uy", &velocity},         {"uz", &velocity},       {"u_mag", &velocity},
        {"pabs", &pressure},
        {"pgauge", &pressure},     {"ptotabs", &pressure},  {"t", &temperature},
        {"rho", &density},         {"k", &turbulentEnergy}, {"epsilon", &dissipation},
        {"nut", &viscosity},       {"omega", &perSecond},   {"p_a", &acousticPower},
        {"l_p", &acousticLevel},
    };
    return units.value(field.trimmed().toLower(), nullptr);
}

const ResultFieldUnit* temperatureDifferenceUnit()
{
    static const ResultFieldUnit difference{"K", "°F", temperatureDifferenceToDisplay,
                                            temperatureDifferenceFromDisplay};
    return &difference;
}
