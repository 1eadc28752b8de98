/*
 * Evaluates a material's temperature-dependent properties (heat capacity, enthalpy, Sutherland
 * viscosity) and checks that its chosen models can be used. The evaluators divide by the molecular
 * weight and trust the coefficients they are given, so the validity checks belong before them.
 * Enthalpy takes two steps: a material is first turned into a pair of polynomial sets, which are
 * then evaluated at a temperature. The error functions build on the same predicates and return
 * translated messages, with an empty list meaning the model is accepted. Nothing here keeps state
 * or changes the material.
 */
#include "setup/model/materialmodels.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("Setup", text);
}

bool finitePositive(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// Only the first five coefficients shape Cp; the last two are integration constants. The
// polynomial gives Cp over R, so the result is scaled by the gas constant per unit mass.
double polynomialCp(const std::array<double, 7>& a, double t, double molecularWeight)
{
    return ((((a[4] * t + a[3]) * t + a[2]) * t + a[1]) * t + a[0]) *
           (kJanafGasConstant / molecularWeight);
}

// Cp above the gas constant at 65 evenly spaced temperatures from lo to hi, with one set.
bool rangeAboveGasConstant(const std::array<double, 7>& set, double lo, double hi,
                           double molecularWeight)
{
    const double r = kJanafGasConstant / molecularWeight;
    for (int j = 0; j <= 64; ++j) {
        const double t = lo + (hi - lo) * j / 64.0;
        const double cp = polynomialCp(set, t, molecularWeight);
        // The negated comparison also turns away a NaN. A set left at zero fails too, since a Cp
        // of 0 is not above R.
        if (!std::isfinite(cp) || !(cp > r))
            return false;
    }
    return true;
}
}  // namespace

// At exactly Tcommon the high set applies; janafEnthalpy splits at the same point.
double janafCp(const setupMaterial& m, double temperature)
{
    return polynomialCp(temperature < m.Tcommon ? m.lowCpCoeffs : m.highCpCoeffs, temperature,
                        m.molecularWeight);
}

// The temperature must be above zero, as it is a divisor. With As 1.4e-6 and Ts 100 at 400 K:
// 1.4e-6 * 20 / 1.25 = 2.24e-5.
double sutherlandViscosity(const setupMaterial& m, double temperature)
{
    return m.As * std::sqrt(temperature) / (1.0 + m.Ts / temperature);
}

namespace {
// The enthalpy over R of a JANAF set at T.
double enthalpyOverR(const std::array<double, 7>& a, double t)
{
    // The Cp polynomial integrated term by term, hence the divisors 2 to 5, with a[5] as the
    // constant of integration.
    return ((((a[4] * t / 5 + a[3] / 4) * t + a[2] / 3) * t + a[1] / 2) * t + a[0]) * t + a[5];
}
}  // namespace

JanafSets caseJanafSets(const setupMaterial& m)
{
    constexpr double standard = 298.15;
    // A material without a formation enthalpy gets zero enthalpy at 298.15 K.
    const double Hf = m.formationEnthalpy.value_or(0.0);
    const double R = kJanafGasConstant / m.molecularWeight;
    JanafSets sets;
    if (isJanafThermo(m)) {
        sets.Tlow = m.Tlow;
        sets.Thigh = m.Thigh;
        sets.Tcommon = m.Tcommon;
        sets.low = m.lowCpCoeffs;
        sets.high = m.highCpCoeffs;
        // Both enthalpy constants move by the same amount, so the two sets still meet at Tcommon.
        const double shift = Hf / R - enthalpyOverR(sets.low, standard);
        sets.low[5] += shift;
        sets.high[5] += shift;
        return sets;
    }
    const double a0 = m.specificHeat / R;
    sets.Tlow = 1e-6;
    sets.Thigh = 1e6;
    sets.Tcommon = 1000.0;
    // Constant Cp written as a polynomial: a[5] makes the enthalpy equal Hf at 298.15 K, and a[6]
    // makes the entropy zero there. With Cp 1006.43 and Hf 0, the enthalpy at 398.15 K is 100 *
    // 1006.43 = 100643. Both sets are equal, so the choice of Tcommon does not affect the result.
    sets.low = {a0, 0, 0, 0, 0, (Hf - standard * m.specificHeat) / R, -a0 * std::log(standard)};
    sets.high = sets.low;
    return sets;
}

double janafEnthalpy(const JanafSets& sets, double molecularWeight, double temperature)
{
    return enthalpyOverR(temperature < sets.Tcommon ? sets.low : sets.high, temperature) *
           (kJanafGasConstant / molecularWeight);
}

bool isJanafThermo(const setupMaterial& m)
{
    return m.thermoModel == QLatin1String("janaf");
}

// Spaces around the name and letter case are ignored here, while the thermo and transport names
// must match exactly.
bool isPowerLawViscosity(const setupMaterial& m)
{
    return m.viscosityModel.trimmed().compare(QLatin1String("powerLaw"), Qt::CaseInsensitive) == 0;
}

bool isSutherlandTransport(const setupMaterial& m)
{
    return m.transportModel == QLatin1String("sutherland");
}

bool janafCoefficientsValid(const setupMaterial& m)
{
    if (!finitePositive(m.molecularWeight))
        return false;
    if (!std::isfinite(m.Tlow) || !std::isfinite(m.Thigh) || !std::isfinite(m.Tcommon) ||
        !(m.Tlow > 0.0) || !(m.Tcommon > m.Tlow) || !(m.Thigh > m.Tcommon))
        return false;
    // The last two coefficients never enter Cp, so only this loop catches a NaN or infinity in
    // them.
    for (int i = 0; i < 7; ++i)
        if (!std::isfinite(m.lowCpCoeffs[i]) || !std::isfinite(m.highCpCoeffs[i]))
            return false;
    // The low range ends just below Tcommon and is always evaluated with the low set.
    const double lowEnd = std::nextafter(m.Tcommon, -std::numeric_limits<double>::infinity());
    return rangeAboveGasConstant(m.lowCpCoeffs, m.Tlow, lowEnd, m.molecularWeight) &&
           rangeAboveGasConstant(m.highCpCoeffs, m.Tcommon, m.Thigh, m.molecularWeight);
}

// Ts may be zero, which leaves As * sqrt(T), but an As of zero, the default, is refused.
bool sutherlandCoefficientsValid(const setupMaterial& m)
{
    return finitePositive(m.As) && std::isfinite(m.Ts) && m.Ts >= 0.0;
}

QStringList viscosityModelErrors(const setupMaterial& m)
{
    QStringList errors;
    if (!isPowerLawViscosity(m)) {
        if (m.viscosityModel.trimmed().compare(QLatin1String("Newtonian"), Qt::CaseInsensitive) !=
            0)
            errors << tr("Material '%1': unsupported viscosity model.").arg(m.name);
        // The power-law numbers of a material that does not use them are not checked.
        return errors;
    }
    if (!finitePositive(m.powerLawM))
        errors << tr("Material '%1': consistency m must be finite and greater than zero.")
                      .arg(m.name);
    if (!finitePositive(m.powerLawN))
        errors << tr("Material '%1': flow index n must be finite and greater than zero.")
                      .arg(m.name);
    // Equal limits are allowed.
    if (!finitePositive(m.muMin) || !finitePositive(m.muMax) || m.muMin > m.muMax)
        errors << tr("Material '%1': viscosity limits must be finite, positive and minimum must "
                     "not exceed maximum.")
                      .arg(m.name);
    // The transport dictionary receives the kinematic values, which can still overflow.
    if (finitePositive(m.density) && finitePositive(m.powerLawM) && finitePositive(m.muMin) &&
        finitePositive(m.muMax) &&
        (!finitePositive(m.powerLawM / m.density) || !finitePositive(m.muMin / m.density) ||
         !finitePositive(m.muMax / m.density)))
        errors << tr("Material '%1': power-law coefficients are out of range for the selected "
                     "density.")
                      .arg(m.name);
    return errors;
}

// Checks only that the Sutherland transport is selected; its coefficients are checked by
// viscosityTemperatureModelErrors, so a JANAF material needs both functions to return nothing.
QStringList cpModelErrors(const setupMaterial& m)
{
    if (m.thermoModel == QLatin1String("hConst"))
        return {};
    if (!isJanafThermo(m))
        return {tr("Material '%1': unsupported Cp model.").arg(m.name)};
    if (janafCoefficientsValid(m) && m.state == QLatin1String("Gas") &&
        isSutherlandTransport(m) && !isPowerLawViscosity(m))
        return {};
    return {tr("Material '%1': JANAF requires a Newtonian gas with Sutherland transport and "
               "valid library coefficients and temperature limits.")
                .arg(m.name)};
}

QStringList viscosityTemperatureModelErrors(const setupMaterial& m)
{
    if (m.transportModel == QLatin1String("const"))
        return {};
    if (!isSutherlandTransport(m))
        return {tr("Material '%1': unsupported viscosity temperature model.").arg(m.name)};
    if (!sutherlandCoefficientsValid(m) || isPowerLawViscosity(m) ||
        m.state != QLatin1String("Gas"))
        return {tr("Material '%1': Sutherland requires a Newtonian gas with valid library "
                   "coefficients.")
                    .arg(m.name)};
    return {};
}
