/*
 * Checks how the Cp and viscosity models of a setupMaterial are recognised, evaluated and refused.
 * Materials come from the library or are default-constructed, and single fields are then spoiled
 * to see which check notices. The error functions return a list of messages, so an empty list
 * means the material is accepted, and whole lists are compared where the number of messages
 * matters as much as their text.
 */
#include "setup/model/materialmodels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
const double kNan = std::numeric_limits<double>::quiet_NaN();

setupMaterial janafGas(const char* name)
{
    setupMaterial m = lookupMaterial(name);
    m.state = "Gas";
    m.thermoModel = "janaf";
    m.transportModel = "sutherland";
    return m;
}
}  // namespace

TEST(MaterialModels, AirFormulasFollowTheLibraryData)
{
    const setupMaterial air = lookupMaterial("Air");
    // Horner form of the dimensionless Cp/R polynomial. The factor 8314.47 / 28.966 is about
    // 287.04 J/(kg K), the gas constant of air. Only a[0] to a[4] enter Cp.
    const auto cp = [&](const std::array<double, 7>& a, double t) {
        return ((((a[4] * t + a[3]) * t + a[2]) * t + a[1]) * t + a[0]) * 8314.47006650545 /
               28.966;
    };
    // The common temperature itself belongs to the high range: 999.999 uses the low coefficients,
    // 1000.0 already the high ones.
    EXPECT_DOUBLE_EQ(janafCp(air, 999.999), cp(air.lowCpCoeffs, 999.999));
    EXPECT_DOUBLE_EQ(janafCp(air, 1000.0), cp(air.highCpCoeffs, 1000.0));
    EXPECT_NEAR(janafCp(air, 300.0), 1005.0, 5.0);
    // Sutherland's law reproduces the reference viscosity the coefficient was derived from.
    EXPECT_NEAR(sutherlandViscosity(air, 273.0), 1.716e-5, 1e-12);
}

TEST(MaterialModels, PredicatesCompareAsTheyShould)
{
    setupMaterial m;
    // Surrounding spaces and letter case are ignored for the viscosity model only; the thermo and
    // transport names must match exactly, so "Janaf" is refused.
    m.viscosityModel = " powerlaw ";
    m.thermoModel = "Janaf";
    m.transportModel = "Sutherland";
    EXPECT_TRUE(isPowerLawViscosity(m));
    EXPECT_FALSE(isJanafThermo(m));
    EXPECT_FALSE(isSutherlandTransport(m));
    EXPECT_EQ(cpModelErrors(m), QStringList{"Material '': unsupported Cp model."});
    EXPECT_EQ(viscosityTemperatureModelErrors(m),
              QStringList{"Material '': unsupported viscosity temperature model."});
}

TEST(MaterialModels, JanafDataAreSampledOverBothRanges)
{
    for (const char* name : {"Air", "CH4", "O2", "CO2", "H2", "Water-vapour", "N2"})
        EXPECT_TRUE(janafCoefficientsValid(lookupMaterial(name))) << name;

    setupMaterial m = lookupMaterial("N2");
    m.Tcommon = m.Tlow;
    EXPECT_FALSE(janafCoefficientsValid(m));
    // Cp falling to the gas constant R (a0 = 1, the rest 0) somewhere in the high range.
    m = lookupMaterial("N2");
    // Cv = Cp - R would be 0 here, which leaves the ratio Cp/Cv without a value.
    m.highCpCoeffs = {1.0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(janafCoefficientsValid(m));
    m = lookupMaterial("N2");
    // The last coefficient takes no part in Cp, so sampling Cp alone would not reveal this NaN.
    m.lowCpCoeffs[6] = kNan;
    EXPECT_FALSE(janafCoefficientsValid(m));
    m = lookupMaterial("N2");
    m.molecularWeight = 0;
    EXPECT_FALSE(janafCoefficientsValid(m));

    EXPECT_TRUE(cpModelErrors(janafGas("CO2")).isEmpty());
    setupMaterial liquid = janafGas("CO2");
    liquid.state = "Liquid";
    EXPECT_EQ(cpModelErrors(liquid).size(), 1);
    EXPECT_TRUE(cpModelErrors(liquid).first().contains("JANAF requires a Newtonian gas"));
}

TEST(MaterialModels, SutherlandNeedsANewtonianGas)
{
    setupMaterial m = janafGas("Air");
    m.name = "g";
    EXPECT_TRUE(viscosityTemperatureModelErrors(m).isEmpty());
    const QStringList expected{
        "Material 'g': Sutherland requires a Newtonian gas with valid library coefficients."};
    for (auto change : std::initializer_list<void (*)(setupMaterial&)>{
             [](setupMaterial& x) { x.As = 0; },
             [](setupMaterial& x) { x.Ts = -1; },
             [](setupMaterial& x) { x.viscosityModel = "powerLaw"; },
             [](setupMaterial& x) { x.state = "gas"; }}) {
        // A fresh copy for each change keeps the faults from adding up, so each one must cause the
        // message by itself.
        setupMaterial broken = m;
        change(broken);
        EXPECT_EQ(viscosityTemperatureModelErrors(broken), expected);
    }
}

TEST(MaterialModels, PowerLawChecksRunInOrder)
{
    setupMaterial m;
    m.name = "b";
    EXPECT_TRUE(viscosityModelErrors(m).isEmpty());
    m.viscosityModel = "Bingham";
    EXPECT_EQ(viscosityModelErrors(m), QStringList{"Material 'b': unsupported viscosity model."});

    m.viscosityModel = "powerLaw";
    m.muMin = 2;
    m.muMax = 1;
    EXPECT_EQ(viscosityModelErrors(m),
              QStringList{"Material 'b': viscosity limits must be finite, positive and minimum "
                          "must not exceed maximum."});
    // These limits pass the first check, but 1e-300 / 1e300 is below the smallest double and
    // becomes 0, so the minimum is lost on division by density.
    m.muMin = 1e-300;
    m.density = 1e300;
    EXPECT_EQ(viscosityModelErrors(m),
              QStringList{"Material 'b': power-law coefficients are out of range for the selected "
                          "density."});
    // The extreme muMin and density are still set, yet only the two coefficient messages come
    // back: the density check is not reached with bad coefficients.
    m.powerLawM = kNan;
    m.powerLawN = 0;
    const QStringList errors = viscosityModelErrors(m);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains("consistency m"));
    EXPECT_TRUE(errors[1].contains("flow index n"));
}
