/*
 * Compares formatG17 character by character with the C library's %.17g, and checks textG and
 * textE17 against fixed strings. printfG17 supplies the reference and fastG17 wraps the routine
 * under test, so a comparison is between two plain strings and a failure shows both texts. The
 * inputs run from a hand-picked list through the powers of two to a random sequence with a
 * constant seed, so a failing value comes up again on the next run.
 */
#include "mesh/workflow/numbertext.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace {

std::string printfG17(double value)
{
    // The longest %.17g text of a finite double has 24 characters: sign, 17 digits, point and an
    // exponent such as e-308.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string fastG17(double value)
{
    char buffer[64];
    // The returned value delimits the text, so the buffer needs no terminating null.
    return std::string(buffer, vrix::mesh::formatG17(buffer, value));
}

}  // namespace

// The fast path must give printf's characters exactly, at the boundaries of its exact range,
// where rounding carries into a new digit, and for values no fixed list would think of.
TEST(NumberText, G17MatchesPrintf)
{
    const double edgeCases[] = {0.0,
                                -0.0,
                                1.0,
                                0.1,
                                0.5,
                                -2.5,
                                1e-5,
                                1e-4,
                                1e-6,
                                9.9999999999999995e-05,
                                0.00010000000000000001,
                                1e16,
                                1e17,
                                99999999999999999.0,
                                123456789012345678.0,
                                1e22,
                                1e23,
                                5e-324,
                                2.2250738585072014e-308,
                                double(0.05f),
                                // Exactly halfway between two 17-digit decimals: ties to even.
                                1234567890123456.75,
                                1234567890123457.25,
                                123456789012345.625,
                                0.000477313995361328125,
                                double(-0.0500000007f),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
    for (double value : edgeCases)
        EXPECT_EQ(fastG17(value), printfG17(value)) << printfG17(value);

    // Every power of two and its neighbours: the long exact expansions, subnormals included.
    for (int k = -1074; k <= 1023; ++k) {
        // At k = -1074 this is the smallest subnormal, whose neighbour toward zero is 0 itself.
        // 2^1023 is about 8.99e307, still below 1e308, so the third value lies farther from zero
        // for every k.
        const double p = std::ldexp(1.0, k);
        for (double value : {p, std::nextafter(p, 0.0), -std::nextafter(p, 1e308)})
            ASSERT_EQ(fastG17(value), printfG17(value));
    }

    std::mt19937_64 random(2024);
    for (int i = 0; i < 200000; ++i) {
        double value = 0.0;
        switch (i % 3) {
        case 0: value = std::uniform_real_distribution<double>(-2.0, 2.0)(random); break;
        case 1:
            // The exponent runs from -80 to 79, which spreads the magnitudes from about 8.3e-25 to
            // 1.2e24.
            value = std::ldexp(std::uniform_real_distribution<double>(1.0, 2.0)(random),
                               int(random() % 160) - 80);
            break;
        default: {
            const std::uint64_t bits = random();
            value = std::bit_cast<double>(bits);
            // The continue acts on the for loop, not the switch, so infinities and NaNs skip the
            // comparison.
            if (!std::isfinite(value))
                continue;
        }
        }
        ASSERT_EQ(fastG17(value), printfG17(value));
    }
}

TEST(NumberText, DictionaryFormats)
{
    EXPECT_EQ(vrix::mesh::textG(0.1), "0.1");
    EXPECT_EQ(vrix::mesh::textG(0.00001), "1e-05");
    EXPECT_EQ(vrix::mesh::textG(1e6), "1e+06");
    EXPECT_EQ(vrix::mesh::textG(2.0), "2");
    EXPECT_EQ(vrix::mesh::textG(0.5 / 1.44, 16), "0.3472222222222222");
    // Widening to double keeps the rounding error of the float, which the 18 digits make visible.
    EXPECT_EQ(vrix::mesh::textE17(double(-0.05f)), "-5.00000007450580597e-02");
    EXPECT_EQ(vrix::mesh::textE17(1.0), "1.00000000000000000e+00");
}
