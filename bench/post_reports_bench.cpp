// The point spectrum at its largest size (2^20 samples), against VTK's real FFT alone on the
// same padded buffer and, when its headers are installed, FFTW's real transform.
#include "post/compute/historyfft.h"

#include <benchmark/benchmark.h>

#include <vtkFFT.h>

#ifdef VRIX_HAVE_FFTW
#include <fftw3.h>
#endif

#include <cmath>
#include <vector>

namespace {
// Both inputs come from one synthetic pressure history of this many samples, built on the first
// request and shared by the three benchmarks. The spectrum benchmark passes the time and value
// pairs on as they are, while the bare transforms take a plain array of the values with the 101325
// offset removed. Each benchmark gets its input before its loop, so preparation stays out of the
// timing.
constexpr int spectrumSamples = 1048576;

// The list is filled once, on the first call, and later calls return the same reference. Times
// step by 1e-4 from 0 to 104.8575.
const QList<std::pair<double, double>>& longHistory()
{
    static const QList<std::pair<double, double>> samples = [] {
        QList<std::pair<double, double>> s;
        s.reserve(spectrumSamples);
        for (int i = 0; i < spectrumSamples; ++i)
            s.append({1e-4 * i, 101325.0 + 3.0 * std::sin(0.01 * i) + std::cos(0.37 * i)});
        return s;
    }();
    return samples;
}

std::vector<double> paddedBuffer()
{
    std::vector<double> buffer(spectrumSamples);
    for (int i = 0; i < spectrumSamples; ++i)
        buffer[std::size_t(i)] = longHistory()[i].second - 101325.0;
    return buffer;
}
}  // namespace

static void BM_FftSpectrum(benchmark::State& state)
{
    const auto& samples = longHistory();
    for (auto _ : state) {
        QString message;
        FftSpectrum s = computeFftSpectrum(samples, message);
        benchmark::DoNotOptimize(s.peakAmplitude);
    }
}
BENCHMARK(BM_FftSpectrum)->Unit(benchmark::kMillisecond);

static void BM_VtkRealFftAlone(benchmark::State& state)
{
    const std::vector<double> buffer = paddedBuffer();
    for (auto _ : state) {
        auto x = vtkFFT::RFft(buffer);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_VtkRealFftAlone)->Unit(benchmark::kMillisecond);

#ifdef VRIX_HAVE_FFTW
// Planning (ESTIMATE) and execution together, as one spectrum would need them.
static void BM_FftwPlanAndExecute(benchmark::State& state)
{
    std::vector<double> buffer = paddedBuffer();
    // A real transform of N samples has N / 2 + 1 complex results, here 524289.
    std::vector<fftw_complex> out(spectrumSamples / 2 + 1);
    for (auto _ : state) {
        // With FFTW_ESTIMATE the planner leaves the arrays untouched, so each run transforms the
        // same samples.
        fftw_plan plan =
            fftw_plan_dft_r2c_1d(spectrumSamples, buffer.data(), out.data(), FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FftwPlanAndExecute)->Unit(benchmark::kMillisecond);
#endif
