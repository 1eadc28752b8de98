#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

// The single-sided amplitude spectrum of a point time history, (time in s, value) pairs in
// history order.

struct FftSampling {
    bool ok = false;
    QString message;  // why the history is unusable; empty when ok
    std::int64_t sampleCount = 0;
    double dt = 0.0;             // s
    double nyquist = 0.0;        // Hz
    double resolution = 0.0;     // Hz, 1/(N·dt)
};

struct FftSpectrum : FftSampling {
    QList<std::pair<double, double>> points;  // (frequency in Hz, amplitude)
    double dominantFrequency = 0.0;
    double peakAmplitude = 0.0;
};

// Whether the history is fit for an FFT (enough finite, evenly spaced samples with times
// precise enough), with its sampling figures.
FftSampling checkFftSampling(const QList<std::pair<double, double>>& samples);

// The spectrum of the Hann-windowed, mean-free history, zero-padded to a power of two and
// scaled so that a sine on a bin shows its own amplitude. `message` receives the check's
// message or the reason the computation failed; empty means success.
FftSpectrum computeFftSpectrum(const QList<std::pair<double, double>>& samples, QString& message);
