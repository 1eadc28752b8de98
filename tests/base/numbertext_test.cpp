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
