// Smallest benchmark so the target always builds; subsystems add their own files here.
#include "base/units.h"

#include <benchmark/benchmark.h>

static void BM_LengthToDisplay(benchmark::State& state)
{
    double x = 0.1;
    for (auto _ : state)
        benchmark::DoNotOptimize(x = lengthToDisplay(x) * 0.001 + 0.1);
}
BENCHMARK(BM_LengthToDisplay);
