/*
 * Checks the conversions between SI values and displayed ones, and the unit labels beside them.
 * Two process-wide settings steer both: the unit system, where 1 means imperial, and a flag that
 * swaps metres for millimetres or feet for inches. Each test sets what it needs and relies on the
 * fixture to put back SI with the flag off.
 */
#include "base/units.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace {
// Restores the process-wide choices after each test.
class Units : public ::testing::Test {
protected:
    void TearDown() override
    {
        // SiMillimetresDivideByTheFactor never selects a system itself, so an imperial setting
        // left behind would break it.
        setUnitSystem(0);
        setSmallLengthUnits(false);
    }
};

// Stricter than ==, which takes 0.0 and -0.0 as equal; a conversion that multiplies and divides
// back could also change the last bit.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

TEST_F(Units, SiConversionsReturnTheArgumentBitForBit)
{
    using Fn = double (*)(double);
    // Length is absent because it also depends on the small-length flag; it is checked after the
    // loop.
    const Fn fns[] = {velocityToDisplay,
                      velocityFromDisplay,
                      areaToDisplay,
                      areaFromDisplay,
                      volumeToDisplay,
                      massFlowToDisplay,
                      massFlowFromDisplay,
                      densityToDisplay,
                      densityFromDisplay,
                      pressureToDisplay,
                      pressureFromDisplay,
                      temperatureToDisplay,
                      temperatureFromDisplay,
                      forceToDisplay,
                      powerToDisplay,
                      heatFluxToDisplay,
                      heatFluxFromDisplay,
                      specificEnthalpyToDisplay,
                      specificEnthalpyFromDisplay,
                      specificHeatToDisplay,
                      specificHeatFromDisplay,
                      conductivityToDisplay,
                      conductivityFromDisplay,
                      heatTransferCoefficientToDisplay,
                      heatTransferCoefficientFromDisplay,
                      thermalResistanceToDisplay,
                      thermalResistanceFromDisplay,
                      accelerationToDisplay,
                      accelerationFromDisplay,
                      surfaceTensionToDisplay,
                      surfaceTensionFromDisplay,
                      perLengthToDisplay,
                      perLengthFromDisplay,
                      volumetricHeatToDisplay,
                      volumetricHeatFromDisplay};
    // The values 2 and -7 show that unknown system numbers behave as SI, just like 0.
    for (int system : {0, 2, -7}) {
        setUnitSystem(system);
        for (double x : {0.1, 273.15, -1e-300, 1e300})
            for (Fn f : fns)
                EXPECT_TRUE(sameBits(f(x), x)) << system << " " << x;
        EXPECT_EQ(pressureUnitLabel(), "Pa");
    }
    EXPECT_EQ(metresPerLengthUnit(), 1.0);
    EXPECT_TRUE(sameBits(lengthToDisplay(0.1), 0.1));
}

TEST_F(Units, ImperialFormulas)
{
    setUnitSystem(1);
    // At this point the offset from 273.15 K is zero, which is why an exact comparison can hold in
    // both directions.
    EXPECT_EQ(temperatureToDisplay(273.15), 32.0);
    EXPECT_EQ(temperatureFromDisplay(32.0), 273.15);
    EXPECT_DOUBLE_EQ(velocityToDisplay(0.3048), 1.0);
    EXPECT_DOUBLE_EQ(pressureToDisplay(6894.757), 1.0);
    // 1055.05585262 J is one BTU, so this many watts is 1 BTU/s, or 3600 BTU/h.
    EXPECT_DOUBLE_EQ(powerToDisplay(1055.05585262), 3600.0);
    // The divisor is 0.3048 cubed, the cubic foot in m³, given to the last digits of a double
    // because the comparison is exact.
    EXPECT_EQ(volumeToDisplay(1.0), 1.0 / 0.028316846592000004);
    EXPECT_DOUBLE_EQ(massFlowFromDisplay(1.0), 0.45359237);
    setSmallLengthUnits(true);
    EXPECT_EQ(lengthToDisplay(0.0254), 1.0);
    EXPECT_EQ(lengthUnitLabel(), "in");
    setSmallLengthUnits(false);
    EXPECT_EQ(lengthUnitLabel(), "ft");
    EXPECT_DOUBLE_EQ(lengthToDisplay(0.3048), 1.0);
}

// The heat-transfer quantities of the Setup dialogs against published conversion factors, each
// converted back to the SI value it came from.
TEST_F(Units, ImperialHeatTransferAndSurfaceQuantities)
{
    setUnitSystem(1);
    using Fn = double (*)(double);
    // Each tolerance follows the digits of its reference factor: 5.678263 has six decimals and
    // gets 1e-6. The first two factors are reciprocals, 1 / 5.678263 being about 0.17611.
    const struct {
        Fn toDisplay;
        Fn fromDisplay;
        double siPerDisplayUnit;
        double tolerance;
        QString label;
    } cases[] = {
        {heatTransferCoefficientToDisplay, heatTransferCoefficientFromDisplay, 5.678263, 1e-6,
         "BTU/(h·ft²·°F)"},
        {thermalResistanceToDisplay, thermalResistanceFromDisplay, 0.1761102, 1e-7,
         "h·ft²·°F/BTU"},
        {accelerationToDisplay, accelerationFromDisplay, 0.3048, 1e-15, "ft/s²"},
        {surfaceTensionToDisplay, surfaceTensionFromDisplay, 14.593903, 1e-6, "lbf/ft"},
        {perLengthToDisplay, perLengthFromDisplay, 1 / 0.3048, 1e-12, "1/ft"},
        {volumetricHeatToDisplay, volumetricHeatFromDisplay, 10.349707, 1e-6, "BTU/(h·ft³)"},
    };
    // Paired with the cases by index, so both lists must keep the same order.
    const QString labels[] = {heatTransferCoefficientUnitLabel(), thermalResistanceUnitLabel(),
                              accelerationUnitLabel(),            surfaceTensionUnitLabel(),
                              perLengthUnitLabel(),               volumetricHeatUnitLabel()};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(labels[i], c.label);
        // The round trips below would also pass with a wrong factor used consistently both ways;
        // only this line ties the pair to the reference value.
        EXPECT_NEAR(c.fromDisplay(1.0), c.siPerDisplayUnit, c.tolerance);
        EXPECT_NEAR(c.toDisplay(c.fromDisplay(1.0)), 1.0, 1e-15);
        EXPECT_NEAR(c.fromDisplay(c.toDisplay(10.0)), 10.0, 1e-14);
    }
    EXPECT_EQ(powerUnitLabel(), "BTU/h");
    setUnitSystem(0);
    EXPECT_EQ(heatTransferCoefficientUnitLabel(), "W/(m2*K)");
    EXPECT_EQ(powerUnitLabel(), "W");
}

TEST_F(Units, SiMillimetresDivideByTheFactor)
{
    setSmallLengthUnits(true);
    EXPECT_EQ(lengthUnitLabel(), "mm");
    EXPECT_EQ(metresPerLengthUnit(), 0.001);
    // Written as a quotient rather than 300 because the exact comparison fixes the operation too:
    // dividing by 0.001 and multiplying by 1000 can round differently.
    EXPECT_EQ(lengthToDisplay(0.3), 0.3 / 0.001);
    EXPECT_EQ(lengthFromDisplay(300.0), 0.001 * 300.0);
}

TEST_F(Units, Labels)
{
    struct Case {
        const char* key;
        const char* si;
        const char* imperial;
    };
    // Several keys are aliases, such as specific_heat, specificHeat and Cp. Matching is
    // case-sensitive, so "Length" counts as unknown and, like an empty key, returns the name alone
    // without a comma.
    const Case cases[] = {
        {"length", "X, m", "X, ft"},
        {"velocity", "X, m/s", "X, ft/s"},
        {"mass_flow", "X, kg/s", "X, lb/s"},
        {"massflow", "X, kg/s", "X, lb/s"},
        {"temperature", "X, K", "X, °F"},
        {"pressure", "X, Pa", "X, psi"},
        {"density", "X, kg/m³", "X, lb/ft³"},
        {"viscosity", "X, m²/s", "X, ft²/s"},
        {"conductivity", "X, W/m·K", "X, BTU/(h·ft·°F)"},
        {"specific_heat", "X, J/kg·K", "X, BTU/(lb·°F)"},
        {"specificHeat", "X, J/kg·K", "X, BTU/(lb·°F)"},
        {"Cp", "X, J/kg·K", "X, BTU/(lb·°F)"},
        {"heat_flux", "X, W/m²", "X, BTU/(h·ft²)"},
        {"heatflux", "X, W/m²", "X, BTU/(h·ft²)"},
        {"specific_enthalpy", "X, J/kg", "X, BTU/lb"},
        {"Length", "X", "X"},
        {"", "X", "X"},
    };
    setSmallLengthUnits(true);  // never consulted by unitLabelFor
    for (const Case& c : cases) {
        setUnitSystem(0);
        EXPECT_EQ(unitLabelFor("X", c.key), QString::fromUtf8(c.si)) << c.key;
        setUnitSystem(1);
        EXPECT_EQ(unitLabelFor("X", c.key), QString::fromUtf8(c.imperial)) << c.key;
    }
    setUnitSystem(0);
    // The flag is still on here, so this label gives mm although unitLabelFor gave m for length.
    EXPECT_EQ(lengthUnitLabel(), "mm");
    EXPECT_EQ(molarMassUnitLabel(), "kg/kmol");
    setUnitSystem(1);
    EXPECT_EQ(molarMassUnitLabel(), "lbm/lbmol");
    // Stays ft with the small-length flag on, where lengthUnitLabel would give in.
    EXPECT_EQ(footOrMetreLabel(), "ft");
}
