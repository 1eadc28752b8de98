// Single-precision fields written back: the float's shortest digits where they denote it within
// the field's range, so that what the reader takes again is the same float and never more than
// the largest float.
#include "base/numberfields.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

TEST(SingleAsWritten, GivesTheDigitsAFileHoldsAndReadsBackTheSameFloat)
{
    const struct {
        float value;
        double written;
    } cases[] = {
        {0.1f, 0.1},
        {-0.6f, -0.6},
        {1e-45f, 1e-45},  // the smallest float above zero
        {1e-40f, 1e-40},
        {3.4028233e38f, 3.4028233e38},
        // The shortest digits of the largest floats (3.4028235e+38) are beyond them.
        {FLT_MAX, double(FLT_MAX)},
        {-FLT_MAX, -double(FLT_MAX)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const double written = singleAsWritten(c.value);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(float(written), c.value);
        EXPECT_LE(std::abs(written), double(FLT_MAX));
    }
}
