/*
 * Converts SI values to and from the units on display and supplies the matching labels. Two
 * globals steer all of it: the unit system, and a flag that swaps metres or feet for millimetres
 * or inches. Labels and conversions read them at each call, so a text made before a switch keeps
 * its old unit until it is asked for again. A value has to be converted back under the same
 * settings it was shown with. The globals have no lock.
 */
#include "base/units.h"

namespace {
int g_unitSystem = 0;
bool g_smallLength = false;

// A system number other than 1 counts as SI here, so setUnitSystem need not check what it is
// given.
bool imperial()
{
    return g_unitSystem == 1;
}

// The labels hold characters such as "°" and "²", so the literals are decoded as UTF-8.
QString pick(const char* imperialText, const char* siText)
{
    return QString::fromUtf8(imperial() ? imperialText : siText);
}
}  // namespace

int unitSystem()
{
    return g_unitSystem;
}
void setUnitSystem(int system)
{
    g_unitSystem = system;
}
bool smallLengthUnits()
{
    return g_smallLength;
}
void setSmallLengthUnits(bool small)
{
    g_smallLength = small;
}

// The small length flag has no say here, unlike in lengthUnitLabel: this stays "ft" or "m" while
// lengths are shown in inches or millimetres.
QString footOrMetreLabel()
{
    return pick("ft", "m");
}

QString lengthUnitLabel()
{
    if (imperial())
        return QString::fromUtf8(g_smallLength ? "in" : "ft");
    return QString::fromUtf8(g_smallLength ? "mm" : "m");
}

QString velocityUnitLabel()
{
    return pick("ft/s", "m/s");
}
QString massFlowUnitLabel()
{
    return pick("lb/s", "kg/s");
}
QString temperatureUnitLabel()
{
    return pick("°F", "K");
}
QString pressureUnitLabel()
{
    return pick("psi", "Pa");
}
QString densityUnitLabel()
{
    return pick("lb/ft³", "kg/m³");
}
QString viscosityUnitLabel()
{
    return pick("ft²/s", "m²/s");
}
QString conductivityUnitLabel()
{
    return pick("BTU/(h·ft·°F)", "W/m·K");
}
QString specificHeatUnitLabel()
{
    return pick("BTU/(lb·°F)", "J/kg·K");
}
QString heatFluxUnitLabel()
{
    return pick("BTU/(h·ft²)", "W/m²");
}
QString specificEnthalpyUnitLabel()
{
    return pick("BTU/lb", "J/kg");
}
QString molarMassUnitLabel()
{
    return pick("lbm/lbmol", "kg/kmol");
}

QString heatTransferCoefficientUnitLabel()
{
    return pick("BTU/(h·ft²·°F)", "W/(m2*K)");
}
QString powerUnitLabel()
{
    return pick("BTU/h", "W");
}
QString thermalResistanceUnitLabel()
{
    return pick("h·ft²·°F/BTU", "m²·K/W");
}
QString accelerationUnitLabel()
{
    return pick("ft/s²", "m/s²");
}
QString surfaceTensionUnitLabel()
{
    return pick("lbf/ft", "N/m");
}
QString perLengthUnitLabel()
{
    return pick("1/ft", "1/m");
}
QString volumetricHeatUnitLabel()
{
    return pick("BTU/(h·ft³)", "W/m³");
}

// The keys are matched exactly, case included, and some quantities have two or three spellings.
// "length" takes footOrMetreLabel, so a value under that label must not be scaled with
// lengthToDisplay while small units are on.
QString unitLabelFor(const QString& base, const QString& quantity)
{
    QString unit;
    if (quantity == QLatin1String("length"))
        unit = footOrMetreLabel();
    else if (quantity == QLatin1String("velocity"))
        unit = velocityUnitLabel();
    else if (quantity == QLatin1String("mass_flow") || quantity == QLatin1String("massflow"))
        unit = massFlowUnitLabel();
    else if (quantity == QLatin1String("temperature"))
        unit = temperatureUnitLabel();
    else if (quantity == QLatin1String("pressure"))
        unit = pressureUnitLabel();
    else if (quantity == QLatin1String("density"))
        unit = densityUnitLabel();
    else if (quantity == QLatin1String("viscosity"))
        unit = viscosityUnitLabel();
    else if (quantity == QLatin1String("conductivity"))
        unit = conductivityUnitLabel();
    else if (quantity == QLatin1String("specific_heat") ||
             quantity == QLatin1String("specificHeat") || quantity == QLatin1String("Cp"))
        unit = specificHeatUnitLabel();
    else if (quantity == QLatin1String("heat_flux") || quantity == QLatin1String("heatflux"))
        unit = heatFluxUnitLabel();
    else if (quantity == QLatin1String("specific_enthalpy"))
        unit = specificEnthalpyUnitLabel();
    else
        return base;
    return base + QStringLiteral(", ") + unit;
}

// The one factor behind both length conversions, and the one place where the small length flag
// changes a number. With imperial small units 0.0508 m shows as 0.0508 / 0.0254 = 2 in.
double metresPerLengthUnit()
{
    if (imperial())
        return g_smallLength ? 0.0254 : 0.3048;
    return g_smallLength ? 0.001 : 1.0;
}

double lengthToDisplay(double x)
{
    return x / metresPerLengthUnit();
}
double lengthFromDisplay(double x)
{
    return metresPerLengthUnit() * x;
}

// Every conversion below returns its argument unchanged in SI.
double velocityToDisplay(double x)
{
    return imperial() ? x / 0.3048 : x;
}
double velocityFromDisplay(double x)
{
    return imperial() ? x * 0.3048 : x;
}
// The factor is 0.3048 squared, the square metres in a square foot. Areas do not follow the small
// length flag.
double areaToDisplay(double x)
{
    return imperial() ? x / 0.09290304 : x;
}
double areaFromDisplay(double x)
{
    return imperial() ? x * 0.09290304 : x;
}
double volumeToDisplay(double x)
{
    return imperial() ? x / (0.3048 * 0.3048 * 0.3048) : x;
}
double massFlowToDisplay(double x)
{
    return imperial() ? x / 0.45359237 : x;
}
double massFlowFromDisplay(double x)
{
    return imperial() ? x * 0.45359237 : x;
}
double densityToDisplay(double x)
{
    return imperial() ? x / 16.0185 : x;
}
double densityFromDisplay(double x)
{
    return imperial() ? x * 16.0185 : x;
}
double pressureToDisplay(double x)
{
    return imperial() ? x / 6894.757 : x;
}
double pressureFromDisplay(double x)
{
    return imperial() ? x * 6894.757 : x;
}
// For temperatures on the absolute scale, not for differences, since the offset is applied too:
// 300 K gives 26.85 * 9 / 5 + 32 = 80.33 °F. A difference would need the factor 9/5 alone.
double temperatureToDisplay(double x)
{
    return imperial() ? (x - 273.15) * 9 / 5 + 32 : x;
}
// Undoes temperatureToDisplay in reverse order, the 32 first: 212 °F gives 180 * 5 / 9 + 273.15 =
// 373.15 K.
double temperatureFromDisplay(double x)
{
    return imperial() ? (x - 32) * 5 / 9 + 273.15 : x;
}
double forceToDisplay(double x)
{
    return imperial() ? x / 4.4482216152605 : x;
}
// Watts times 3600 are joules per hour, and 1055.05585262 J make one BTU, so 1000 W shows as about
// 3412 BTU/h.
double powerToDisplay(double x)
{
    return imperial() ? x * 3600 / 1055.05585262 : x;
}
// The factor is the one of powerToDisplay taken per square foot: 1055.05585262 / 3600 /
// 0.09290304. kHeatTransferCoefficient is built on the same number, so the two must change
// together.
double heatFluxToDisplay(double x)
{
    return imperial() ? x / 3.1545907450630484 : x;
}
double heatFluxFromDisplay(double x)
{
    return imperial() ? x * 3.1545907450630484 : x;
}
double specificEnthalpyToDisplay(double x)
{
    return imperial() ? x / 2326 : x;
}
double specificEnthalpyFromDisplay(double x)
{
    return imperial() ? x * 2326 : x;
}
// 4186.8 is the enthalpy factor 2326 times 1.8, because a kelvin is 1.8 Fahrenheit degrees.
double specificHeatToDisplay(double x)
{
    return imperial() ? x / 4186.8 : x;
}
double specificHeatFromDisplay(double x)
{
    return imperial() ? x * 4186.8 : x;
}
double conductivityToDisplay(double x)
{
    return imperial() ? x / 1.730735 : x;
}
double conductivityFromDisplay(double x)
{
    return imperial() ? x * 1.730735 : x;
}

namespace {
// W/(m²·K) per BTU/(h·ft²·°F): the heat flux's W/m² per BTU/(h·ft²) over 5/9 K per °F.
constexpr double kHeatTransferCoefficient = 3.1545907450630484 * 1.8;
// W/m³ per BTU/(h·ft³).
constexpr double kVolumetricHeat = 1055.05585262 / 3600 / (0.3048 * 0.3048 * 0.3048);
// N/m per lbf/ft.
constexpr double kSurfaceTension = 4.4482216152605 / 0.3048;
}  // namespace

double heatTransferCoefficientToDisplay(double x)
{
    return imperial() ? x / kHeatTransferCoefficient : x;
}
double heatTransferCoefficientFromDisplay(double x)
{
    return imperial() ? x * kHeatTransferCoefficient : x;
}
// The operators are swapped against the coefficient above, since a resistance is its inverse: R in
// display units times the coefficient in display units must give the same product as in SI.
double thermalResistanceToDisplay(double x)
{
    return imperial() ? x * kHeatTransferCoefficient : x;
}
double thermalResistanceFromDisplay(double x)
{
    return imperial() ? x / kHeatTransferCoefficient : x;
}
double accelerationToDisplay(double x)
{
    return imperial() ? x / 0.3048 : x;
}
double accelerationFromDisplay(double x)
{
    return imperial() ? x * 0.3048 : x;
}
double surfaceTensionToDisplay(double x)
{
    return imperial() ? x / kSurfaceTension : x;
}
double surfaceTensionFromDisplay(double x)
{
    return imperial() ? x * kSurfaceTension : x;
}
// A value per length scales the other way from a length: 1 per metre is 0.3048 per foot, so this
// multiplies where velocityToDisplay divides.
double perLengthToDisplay(double x)
{
    return imperial() ? x * 0.3048 : x;
}
double perLengthFromDisplay(double x)
{
    return imperial() ? x / 0.3048 : x;
}
double volumetricHeatToDisplay(double x)
{
    return imperial() ? x / kVolumetricHeat : x;
}
double volumetricHeatFromDisplay(double x)
{
    return imperial() ? x * kVolumetricHeat : x;
}
