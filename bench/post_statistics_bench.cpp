// Time statistics over 100 saved steps of a 10,000-cell cavity against reading the same steps
// with one reader (UpdateTimeStep per step), the floor of any statistic (made once per machine
// under the temporary folder).
//   build/bench/vrix_bench --benchmark_filter=PostStatistics
#include "post/compute/resultreader.h"
#include "post/compute/timestatistics.h"

#include "benchmemory.h"
#include "foambench.h"

#include <benchmark/benchmark.h>

#include <vtkMultiBlockDataSet.h>
#include <vtkOpenFOAMReader.h>

#include <cmath>

namespace {
// A cavity case with synthetic p and U is written once under the temporary folder and reused by
// later runs. Both benchmarks go through one helper, which finds or makes the case, resets the
// memory peak and then, for each run, opens a new reader and hands it to the benchmark's body
// together with its times. One body only reads the steps, and the other averages them over the
// same range, so the difference between the two is the cost of the statistics.
constexpr int cavityCells = 100;  // per side, one cell deep
constexpr int savedSteps = 100;

// `values` must hold one line for each of the 10,000 cells, the count written before the list. It
// is filled in last, so its text is not searched for placeholders. The folder must already exist.
// The named frontAndBack entry takes precedence over the ".*" pattern, which covers the walls.
bool writeField(const QString& path, const char* foamClass, const char* dimensions,
                const QString& values)
{
    QFile file(path);
    const QString text =
        QStringLiteral("FoamFile { version 2.0; format ascii; class %1; object %2; }\n"
                       "dimensions %3;\ninternalField nonuniform List<%4> %5(\n%6);\n"
                       "boundaryField { \".*\" { type zeroGradient; } frontAndBack { type empty; } }\n")
            .arg(foamClass, QFileInfo(path).fileName(), dimensions,
                 QString(foamClass) == "volScalarField" ? "scalar" : "vector")
            .arg(cavityCells * cavityCells)
            .arg(values);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

QString cavityCase()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/vrix-statistics-bench");
    // U of the last step is the last file written, so finding it shows that an earlier run got to
    // the end. A case that stopped halfway lacks it and is removed and built again.
    const QString last = dir + QStringLiteral("/%1/U").arg(savedSteps * 0.01);
    if (QFileInfo::exists(last) && QFileInfo::exists(dir + "/case.foam"))
        return dir;
    QDir(dir).removeRecursively();
    bool ok =
        vrix::bench::writeFoamText(
            dir + "/system/blockMeshDict",
            QStringLiteral("vertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) (0 0 0.01) (1 0 0.01) "
                           "(1 1 0.01) (0 1 0.01));\nblocks (hex (0 1 2 3 4 5 6 7) (%1 %1 1) "
                           "simpleGrading (1 1 1));\nboundary ( walls { type wall; faces ((4 5 "
                           "6 7) (0 4 7 3) (1 2 6 5) (0 1 5 4) (3 7 6 2)); } frontAndBack { "
                           "type empty; faces ((0 3 2 1)); } );\n")
                .arg(cavityCells)) &&
        vrix::bench::writeFoamText(dir + "/system/controlDict",
                                   "application icoFoam; startTime 0; endTime 1; deltaT 0.01; "
                                   "writeControl timeStep; writeInterval 1;\n") &&
        vrix::bench::writeFoamText(dir + "/system/fvSchemes", "") &&
        vrix::bench::writeFoamText(dir + "/system/fvSolution", "") &&
        vrix::bench::runFoam(dir, "blockMesh") && vrix::bench::writeFoamText(dir + "/case.foam", "");
    // The loop ends at the first failed write, and the function then returns an empty name.
    for (int k = 1; ok && k <= savedSteps; ++k) {
        const QString folder = dir + QStringLiteral("/%1").arg(k * 0.01);
        QDir().mkpath(folder);
        QString p;
        QString u;
        for (int c = 0; c < cavityCells * cavityCells; ++c) {
            // The phase moves with both step and cell, so the values change over time and across
            // the cavity.
            const double v = std::sin(0.1 * k + 0.001 * c);
            p += QString::number(v, 'g', 8) + QLatin1Char('\n');
            u += QStringLiteral("(%1 0 0)\n").arg(v, 0, 'g', 8);
        }
        ok = writeField(folder + "/p", "volScalarField", "[0 2 -2 0 0 0 0]", p) &&
             writeField(folder + "/U", "volVectorField", "[0 1 -1 0 0 0 0]", u);
    }
    return ok ? dir : QString();
}

// Runs `body` (reader, its times) on the cavity with a new reader per run, reporting the peak
// resident memory; `body` answers an error text to stop.
template <typename Body>
void onCavity(benchmark::State& state, Body body)
{
    const QString dir = cavityCase();
    if (dir.isEmpty())
        return state.SkipWithError("the cavity could not be made");
    // Reset after the case is made, so the text built for the field files does not count towards
    // the reported peak.
    vrix::bench::resetPeakMemory();
    for (auto _ : state) {
        // Opening the reader and listing its times are part of each timed run, in both benchmarks
        // alike.
        auto reader = newResultReader(dir + "/case.foam");
        const QString error = body(reader.Get(), resultTimeValues(reader));
        if (!error.isEmpty())
            return state.SkipWithError(error.toUtf8().constData());
    }
    state.counters["peakMB"] = vrix::bench::peakMemoryMB();
}

void BM_PostStatistics_ReadStepsAlone(benchmark::State& state)
{
    onCavity(state, [](vtkOpenFOAMReader* reader, const QList<double>& times) {
        for (double t : times)
            benchmark::DoNotOptimize(readResultAt(reader, times, t));
        return QString();
    });
}
BENCHMARK(BM_PostStatistics_ReadStepsAlone)->Unit(benchmark::kMillisecond);

void BM_PostStatistics_TimeAverage(benchmark::State& state)
{
    onCavity(state, [](vtkOpenFOAMReader* reader, const QList<double>& times) {
        QString error;
        auto result = computeTimeStatistics(
            times, times.first(), times.last(), 1,
            [&](double t) -> vtkSmartPointer<vtkMultiBlockDataSet> {
                // The selections are switched on before each read. The step is handed on as a copy
                // because the reader's own output is replaced by the next read.
                enableResultSelections(reader);
                return copyResultStep(readResultAt(reader, times, t));
            },
            error, {});
        // Keeps the result in use, so the calculation cannot be optimised away; the error text
        // then decides whether the benchmark goes on.
        benchmark::DoNotOptimize(result.Get());
        return error;
    });
}
BENCHMARK(BM_PostStatistics_TimeAverage)->Unit(benchmark::kMillisecond);
}  // namespace
