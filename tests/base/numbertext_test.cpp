#include "base/numbertext.h"

#include <gtest/gtest.h>

#include <limits>

TEST(NumberText, SmallValuesKeepThreeSignificantDigits)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.54e-4, 3, "2.54e-4"},    // the inlet flow of a small channel in m³/s
        {-2.54e-4, 3, "-2.54e-4"},  // the sign stays
        {0.004, 2, "4.00e-3"},     {1.23456e-12, 3, "1.23e-12"},
        {0.0005, 3, "0.001"},  // rounds away from zero: fixed as before
        {0.0, 3, "0.000"},         {12.3456, 3, "12.346"},
        {0.25, 2, "0.25"},         {-7.5, 3, "-7.500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixedOrSignificant(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(fixedOrSignificant(std::numeric_limits<double>::quiet_NaN(), 3), "nan");
}

// A result figure keeps the significant digits its SI text has with the given decimals (never
// fewer than three) in either system, converted from the unrounded value.
TEST(NumberText, FiguresKeepTheirDigitsInEitherSystem)
{
    const auto toPsi = [](double pa) { return pa / 6894.757; };
    const auto toFeet = [](double m) { return m / 0.3048; };
    const auto toFahrenheit = [](double k) { return (k - 273.15) * 9 / 5 + 32; };
    const struct {
        double si;
        double (*toDisplay)(double);
        int decimals;
        const char* text;
    } cases[] = {
        {101325.0, nullptr, 2, "101325.00"},        // as the 2-decimal text had it
        {101325.0, +toPsi, 2, "14.695949"},         // eight digits in psi too
        {0.0125629, nullptr, 2, "0.0126"},          // not "0.01": three digits at least
        {0.0125629, +toPsi, 2, "1.82e-6"},          // from 0.0125629 Pa, not from "0.01"
        {0.0640, +toFeet, 2, "0.210"},
        {1.23456, nullptr, 2, "1.23"},
        {1.23456, +toFeet, 2, "4.05"},
        {300.0, +toFahrenheit, 2, "80.330"},
        {9.9996, nullptr, 2, "10.00"},  // the digits decide the exponent
        {0.0, +toPsi, 2, "0.00"},
        {-2.5e-5, nullptr, 3, "-2.50e-5"},
        {12.3456, nullptr, 3, "12.346"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(figureText(c.si, c.toDisplay, c.decimals), c.text) << c.si;
}

TEST(NumberText, FieldNumbersShowNineDigitsAtMost)
{
    EXPECT_EQ(fieldNumberText(0.01 / 0.3048), "0.032808399");
    EXPECT_EQ(fieldNumberText(0.004 / 0.0254), "0.157480315");
    EXPECT_EQ(fieldNumberText(0.0254 / 0.0254), "1");
    EXPECT_EQ(fieldNumberText(1e-7), "1e-7");
    EXPECT_EQ(fieldNumberText(-12345.678912), "-12345.6789");
    EXPECT_EQ(fieldNumberText(0.0), "0");
}
