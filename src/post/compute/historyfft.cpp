/*
 * Turns an evenly sampled time history into an amplitude spectrum. computeFftSpectrum first runs
 * checkFftSampling and copies its figures into the result, then removes the mean, scales, windows,
 * pads with zeros, transforms and scales back. These steps rely on what the check has established:
 * at least 16 finite samples and a positive, nearly constant step. A failure after the check
 * leaves ok true and points empty, so it is the message that tells success from failure.
 */
#include "post/compute/historyfft.h"

#include <vtkFFT.h>

#include <cmath>
#include <new>
#include <vector>

namespace {
// This is 2^20, itself a power of two, so zero padding cannot make the buffer longer than this.
constexpr std::int64_t maxFftSamples = 1048576;
}  // namespace

FftSampling checkFftSampling(const QList<std::pair<double, double>>& samples)
{
    FftSampling s;
    const std::int64_t n = samples.size();
    if (n < 16) {
        s.message = QStringLiteral("FFT requires at least 16 saved samples (%1 available).").arg(n);
        return s;
    }
    if (n > maxFftSamples) {
        s.message = QStringLiteral("Select an interval with at most 1,048,576 samples for FFT.");
        return s;
    }
    s.sampleCount = n;

    const double v0 = samples.front().second;
    for (std::int64_t i = 0; i < n; ++i) {
        const auto& [t, v] = samples[i];
        // Two finite values can still differ by more than a double holds: 1e308 and -1e308 give an
        // infinite difference, and the transform works on differences from v0.
        if (!std::isfinite(t) || !std::isfinite(v) || !std::isfinite(v - v0)) {
            s.message = QStringLiteral(
                "FFT requires finite sample times and values within the numeric range.");
            return s;
        }
        if (i > 0 && t <= samples[i - 1].first) {
            s.message = QStringLiteral("FFT requires distinct, increasing sample times.");
            return s;
        }
    }

    const double t0 = samples.front().first;
    const double tn = samples.back().first;
    const double dt = (tn - t0) / double(n - 1);
    s.dt = dt;
    if (!std::isfinite(dt) || dt <= 0.0 || !std::isfinite(1.0 / dt)) {
        s.message = QStringLiteral("The sampling interval is outside the supported numeric range.");
        return s;
    }

    // A double holds about 2^-52 relative precision; a few bits of slack for the subtraction.
    const double precision = std::max(std::abs(t0), std::abs(tn)) * std::ldexp(1.0, -49);
    // Rounding in the times may take up at most 1% of a step. At 1000 s the precision is about
    // 1.8e-12 s, so dt must be at least about 1.8e-10 s.
    if (precision > 0.01 * dt) {
        s.message = QStringLiteral("The saved timestamps do not have enough precision for FFT.");
        return s;
    }
    const double tolerance = std::max(precision, 1e-4 * dt);
    for (std::int64_t i = 1; i < n; ++i) {
        if (std::abs((samples[i].first - samples[i - 1].first) - dt) > tolerance) {
            s.message = QStringLiteral(
                "FFT requires evenly spaced saved times. Select a regular interval, or use "
                "results from the new regular output schedule.");
            return s;
        }
    }

    s.nyquist = 0.5 / dt;
    // 1000 samples at 0.001 s give 1 Hz here and a Nyquist frequency of 500 Hz. Padding to 1024
    // later puts the points 0.977 Hz apart but does not change this figure.
    const double resolution = 1.0 / (double(n) * dt);
    if (!std::isfinite(resolution) || resolution <= 0.0) {
        s.message = QStringLiteral("The history duration is outside the supported numeric range.");
        return s;
    }
    s.resolution = resolution;
    s.ok = true;
    return s;
}

FftSpectrum computeFftSpectrum(const QList<std::pair<double, double>>& samples, QString& message)
{
    FftSpectrum out;
    static_cast<FftSampling&>(out) = checkFftSampling(samples);
    message = out.message;
    if (!out.ok)
        return out;

    const std::int64_t n = out.sampleCount;
    const double v0 = samples.front().second;

    // Mean relative to the first value, with compensated summation.
    double sum = 0.0;
    // Holds the rounding error of the last addition, taken off the next term so that errors do not
    // pile up over a long history.
    double carry = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double y = (samples[i].second - v0) - carry;
        const double t = sum + y;
        carry = (t - sum) - y;
        sum = t;
    }
    const double mean = sum / double(n);
    double scale = 0.0;
    for (std::int64_t i = 0; i < n; ++i)
        scale = std::max(scale, std::abs(samples[i].second - v0 - mean));
    if (!std::isfinite(scale)) {
        message = QStringLiteral("The fluctuation range is too large for FFT.");
        return out;
    }

    try {
        std::int64_t g = 1;
        while (g < n)
            g *= 2;
        std::vector<vtkFFT::ScalarNumber> buffer(std::size_t(g), 0.0);
        const double pi = std::acos(-1.0);
        // Values within [-1, 1] keep the sums inside the transform small; gain multiplies scale
        // back in. A constant history has scale 0 and gets zeros instead of a division by zero, so
        // its peak amplitude and dominant frequency stay 0.
        const double inverseScale = scale > 0.0 ? 1.0 / scale : 0.0;
        const auto windowed = [&](std::int64_t i, double w) {
            buffer[std::size_t(i)] = (samples[i].second - v0 - mean) * inverseScale * w;
        };
        // The periodic window is symmetric about N/2 (w_i = w_(N-i), w_0 = 0): each cosine
        // serves two samples.
        double windowSum = 0.0;
        windowed(0, 0.0);
        for (std::int64_t i = 1; 2 * i <= n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n));
            windowed(i, w);
            windowSum += w;
            // For even n the middle sample is its own mirror and must count once, as i = 8 does
            // with n = 16.
            if (n - i != i) {
                windowed(n - i, w);
                windowSum += w;
            }
        }

        const std::vector<vtkFFT::ComplexNumber> spectrum = vtkFFT::RFft(buffer);
        if (std::int64_t(spectrum.size()) != g / 2 + 1) {
            message = QStringLiteral("Could not calculate the FFT spectrum.");
            return out;
        }

        out.points.reserve(qsizetype(g / 2 + 1));
        out.points.append({0.0, 0.0});
        // A sine of amplitude A on a bin transforms to A * windowSum / 2, so dividing by windowSum
        // and doubling gives A back.
        const double gain = scale / windowSum;
        for (std::int64_t i = 1; i <= g / 2; ++i) {
            // The Nyquist bin has no negative-frequency twin to fold in, so it is not doubled.
            const double sided = i == g / 2 ? 1.0 : 2.0;
            const double amplitude = vtkFFT::Abs(spectrum[std::size_t(i)]) * sided * gain;
            const double frequency = (double(i) / double(g)) / out.dt;
            if (!std::isfinite(amplitude) || !std::isfinite(frequency)) {
                out.points.clear();
                message = QStringLiteral("The FFT spectrum exceeds the supported numeric range.");
                return out;
            }
            out.points.append({frequency, amplitude});
            // Strictly greater, so of equal peaks the lowest frequency wins.
            if (amplitude > out.peakAmplitude) {
                out.peakAmplitude = amplitude;
                out.dominantFrequency = frequency;
            }
        }
    } catch (const std::bad_alloc&) {
        out.points.clear();
        message =
            QStringLiteral("Not enough memory to calculate this FFT. Select a shorter interval.");
    }
    return out;
}
