/*
 * Builds synthetic histories of (time, value) pairs and checks how they are judged and
 * transformed. checkFftSampling() either refuses a history with a message or reports its sample
 * count, step, Nyquist frequency and resolution. computeFftSpectrum() hands back a refusal through
 * its message argument, and otherwise gives amplitudes by frequency with their peak. The expected
 * figures follow from the sample count and step, so they can be worked out by hand.
 */
#include "post/compute/historyfft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {
using Samples = QList<std::pair<double, double>>;

Samples history(int n, double t0, double dt, const std::function<double(int)>& value)
{
    Samples s;
    // The time comes from the index, not from adding dt repeatedly, so rounding does not build up
    // and disturb the even spacing.
    for (int i = 0; i < n; ++i)
        s.append({t0 + dt * i, value(i)});
    return s;
}

Samples constant(int n, double t0 = 0.0, double dt = 0.01)
{
    return history(n, t0, dt, [](int) { return 3.0; });
}

// 32 samples with the step after the tenth longer by the given fraction of dt.
Samples oneLongStep(double fraction)
{
    Samples s = constant(32);
    // Moving samples 11 to 31 together lengthens just the step from index 10 to 11: a fraction of
    // 2e-4 makes it 0.010002. The 0.01 must match the default dt of constant().
    for (int i = 11; i < 32; ++i)
        s[i].first += fraction * 0.01;
    return s;
}
}  // namespace

TEST(FftSampling, RefusesUnfitHistories)
{
    Samples descending = constant(20);
    // Sample 7 takes the time of sample 6, which leaves steps of 0 and 0.02; the repeat must be
    // reported rather than the unevenness.
    descending[7].first = descending[6].first;
    Samples notFinite = constant(20);
    notFinite[3].second = std::nan("");
    // Doubles near 1e14 are 1/64 apart, so these times are exact and even, yet a step of one unit
    // in the last place is still refused.
    const Samples nearDistantTimes =
        history(32, 1e14, 1.0 / 64.0, [](int i) { return double(i % 3); });

    const struct {
        const char* name;
        Samples samples;
        const char* message;
    } cases[] = {
        {"too few", constant(15), "FFT requires at least 16 saved samples (15 available)."},
        {"too many", constant(1048577), "Select an interval with at most 1,048,576 samples for FFT."},
        {"repeated time", descending, "FFT requires distinct, increasing sample times."},
        {"not finite", notFinite,
         "FFT requires finite sample times and values within the numeric range."},
        {"imprecise 1e14", nearDistantTimes,
         "The saved timestamps do not have enough precision for FFT."},
        {"imprecise 1e12", constant(32, 1e12, 0.01),
         "The saved timestamps do not have enough precision for FFT."},
        {"uneven", oneLongStep(2e-4),
         "FFT requires evenly spaced saved times. Select a regular interval, or use results from "
         "the new regular output schedule."},
    };
    for (const auto& c : cases) {
        const FftSampling s = checkFftSampling(c.samples);
        EXPECT_FALSE(s.ok) << c.name;
        EXPECT_EQ(s.message, QString::fromUtf8(c.message)) << c.name;
    }
}

TEST(FftSampling, AcceptsRegularHistoriesWithTheirFigures)
{
    for (const Samples& s : {constant(16), oneLongStep(5e-5), constant(40, 1000.0, 0.1)}) {
        const FftSampling f = checkFftSampling(s);
        EXPECT_TRUE(f.ok) << f.message.toStdString();
        EXPECT_TRUE(f.message.isEmpty());
    }
    // The Nyquist frequency is 1/(2·0.5) = 1. The resolution divides by 17·0.5 = 8.5, not by the
    // 8.0 between the first and last sample.
    const FftSampling f = checkFftSampling(constant(17, 2.0, 0.5));
    EXPECT_EQ(f.sampleCount, 17);
    EXPECT_DOUBLE_EQ(f.dt, 0.5);
    EXPECT_DOUBLE_EQ(f.nyquist, 1.0);
    EXPECT_DOUBLE_EQ(f.resolution, 1.0 / 8.5);
}

TEST(FftSpectrum, BinsArePaddedToAPowerOfTwo)
{
    // A successful call must clear the old text.
    QString message = "stale";
    const FftSpectrum s16 = computeFftSpectrum(
        history(16, 0.0, 0.1, [](int i) { return std::sin(0.7 * i); }), message);
    EXPECT_TRUE(message.isEmpty());
    ASSERT_EQ(s16.points.size(), 9);
    EXPECT_EQ(s16.points.front(), std::make_pair(0.0, 0.0));
    EXPECT_DOUBLE_EQ(s16.points.back().first, 5.0);  // the Nyquist bin, 8/(16·0.1)

    // One sample more than 16 pads to 32, giving 32/2 + 1 = 17 points 0.3125 apart, while the
    // resolution still follows the 17 real samples, about 0.588.
    const FftSpectrum s17 = computeFftSpectrum(
        history(17, 0.0, 0.1, [](int i) { return std::sin(0.7 * i); }), message);
    EXPECT_TRUE(message.isEmpty());
    ASSERT_EQ(s17.points.size(), 17);
    EXPECT_DOUBLE_EQ(s17.points[1].first, 1.0 / (32 * 0.1));
    EXPECT_DOUBLE_EQ(s17.resolution, 1.0 / (17 * 0.1));

    const FftSpectrum flat = computeFftSpectrum(constant(16), message);
    EXPECT_TRUE(message.isEmpty());
    for (const auto& [f, a] : flat.points)
        EXPECT_EQ(a, 0.0) << f;
    EXPECT_EQ(flat.peakAmplitude, 0.0);
    EXPECT_EQ(flat.dominantFrequency, 0.0);

    const FftSpectrum refused = computeFftSpectrum(constant(15), message);
    EXPECT_EQ(message, "FFT requires at least 16 saved samples (15 available).");
    EXPECT_TRUE(refused.points.isEmpty());
}

// A sine on bin k shows its own amplitude there and half of it in the two neighbours (the
// Hann window's leakage), whatever offset the values carry.
TEST(FftSpectrum, SineOnABinKeepsItsAmplitude)
{
    const int n = 64;
    const double dt = 0.01;
    const double pi = std::acos(-1.0);
    // For k = 2 the lower neighbour is bin 1, where the Hann window would spread any remainder of
    // the 101325 offset, so that row also checks that the mean is taken out before windowing.
    for (int k : {2, 5, 30}) {
        QString message;
        const FftSpectrum s = computeFftSpectrum(
            history(n, 3.0, dt, [&](int i) { return 101325.0 + 2.0 * std::sin(2 * pi * k * i / n); }),
            message);
        ASSERT_TRUE(message.isEmpty());
        EXPECT_NEAR(s.peakAmplitude, 2.0, 1e-6) << k;
        EXPECT_NEAR(s.dominantFrequency, k / (n * dt), 1e-9) << k;
        // Bins 0 to n/2: a bin three away on the side that has one is outside the leakage.
        ASSERT_EQ(s.points.size(), n / 2 + 1) << k;
        EXPECT_NEAR(s.points[k].second, 2.0, 1e-6);
        EXPECT_NEAR(s.points[k - 1].second, 1.0, 1e-6);
        EXPECT_NEAR(s.points[k + 1].second, 1.0, 1e-6);
        EXPECT_NEAR(s.points[k + 3 <= n / 2 ? k + 3 : k - 3].second, 0.0, 1e-6) << k;
    }
}
