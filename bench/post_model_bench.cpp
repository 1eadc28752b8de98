// Loading a solved case into the result model against VTK's OpenFOAM reader alone with the same
// options, and a change of the time shown, on a 100^3 blockMesh box after two icoFoam steps
// (made once per machine under the temporary folder); the same box split into two regions
// with uniform fields. VRIX_BENCH_POST_5M=1 uses 171^3 cells (about 5 million) instead. Like
// every benchmark here it runs on the heap the program runs on (bench_main.cpp).
//   build/bench/vrix_bench --benchmark_filter=PostModel
#include "platform/openfoam.h"
#include "post/compute/foamresult.h"
#include "post/compute/resultreader.h"
#include "post/model/post.h"

#include "benchmemory.h"
#include "foambench.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <vtkMultiBlockDataSet.h>
#include <vtkOpenFOAMReader.h>

namespace {
using vrix::bench::runFoam;
using vrix::bench::writeFoamText;

QString benchCase()
{
    return vrix::bench::resultLoadCase();
}

// The box split at x = 0.5 into the regions "left" and "right", with uniform fields at 0.001.
QString splitCase()
{
    const QString solved = benchCase();
    const QString dir = solved + "-split";
    if (solved.isEmpty() || QFileInfo::exists(dir + "/0.001/right/U"))
        return solved.isEmpty() ? QString() : dir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + "/system");
    for (const char* file : {"blockMeshDict", "controlDict", "fvSchemes", "fvSolution"})
        QFile::copy(solved + "/system/" + file, dir + "/system/" + file);
    bool ok = writeFoamText(dir + "/system/topoSetDict",
                        "actions ( { name left; type cellZoneSet; action new; source boxToCell; "
                        "sourceInfo { box (-1 -1 -1) (0.5 2 2); } } { name right; type "
                        "cellZoneSet; action new; source boxToCell; sourceInfo { box (0.5 -1 -1) "
                        "(2 2 2); } } );\n") &&
              runFoam(dir, "blockMesh") && runFoam(dir, "topoSet") &&
              runFoam(dir, "splitMeshRegions", {"-cellZonesOnly", "-overwrite"});
    for (const char* region : {"left", "right"}) {
        const QString time = dir + "/0.001/" + region;
        ok = ok &&
             writeFoamText(time + "/U", "dimensions [0 1 -1 0 0 0 0]; internalField uniform (1 0 0);\n"
                                    "boundaryField { \".*\" { type calculated; value uniform "
                                    "(1 0 0); } }\n") &&
             writeFoamText(time + "/p", "dimensions [0 2 -2 0 0 0 0]; internalField uniform 0;\n"
                                    "boundaryField { \".*\" { type calculated; value uniform 0; } "
                                    "}\n");
    }
    return ok && writeFoamText(dir + "/case.foam", "") ? dir : QString();
}

// The box written in ASCII, as the program's own runs write their results.
QString asciiCase()
{
    const QString solved = benchCase();
    const QString dir = solved + "-ascii";
    if (solved.isEmpty() || QFileInfo::exists(dir + "/case.foam"))
        return solved.isEmpty() ? QString() : dir;
    QDir(dir).removeRecursively();
    QProcess copy;
    copy.start("cp", {"-r", solved, dir});
    if (!copy.waitForFinished(-1) || copy.exitCode() != 0)
        return QString();
    QFile control(dir + "/system/controlDict");
    if (!control.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(control.readAll()).replace("binary", "ascii");
    control.close();
    QFile::remove(dir + "/case.foam");
    return writeFoamText(dir + "/system/controlDict", text.section("}", 1)) &&
                   runFoam(dir, "foamFormatConvert") && writeFoamText(dir + "/case.foam", "")
               ? dir
               : QString();
}

QString benchCaseOrSkip(benchmark::State& state, QString (*make)() = benchCase)
{
    const QString dir = make();
    if (dir.isEmpty())
        state.SkipWithError("the bench case could not be made");
    return dir;
}

// Runs the body on the solved case, reporting the peak resident memory of the runs and the
// first run alone: the window loads a result onto a heap that has not held it, where every
// table is fresh memory, while the later runs here reuse the memory the one before freed. (Run
// one benchmark alone for a first run on a heap as fresh as the window's.)
template <typename Body>
void measureWithMemory(benchmark::State& state, Body body)
{
    const QString dir = benchCaseOrSkip(state);
    if (dir.isEmpty())
        return;
    vrix::bench::resetPeakMemory();
    QElapsedTimer clock;
    double firstMs = -1;
    for (auto _ : state) {
        clock.start();
        body(dir);
        if (firstMs < 0)
            firstMs = double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["peakMB"] = vrix::bench::peakMemoryMB();
    state.counters["first_ms"] = firstMs;
}

void BM_PostModel_ReaderAlone(benchmark::State& state)
{
    measureWithMemory(state, [](const QString& dir) {
        auto reader = newResultReader(dir + "/case.foam");
        const QList<double> times = resultTimeValues(reader);
        benchmark::DoNotOptimize(readResultAt(reader, times, times.last()));
    });
}

// VTK's reader on the case's newest time, a fresh reader each run.
void vtkReader(benchmark::State& state, const QString& dir)
{
    if (dir.isEmpty())
        return;
    for (auto _ : state) {
        auto reader = newResultReader(dir + "/case.foam");
        const QList<double> times = resultTimeValues(reader);
        benchmark::DoNotOptimize(readResultAt(reader, times, times.last()));
    }
}

void BM_PostModel_ReaderAloneAscii(benchmark::State& state)
{
    vtkReader(state, benchCaseOrSkip(state, asciiCase));
}

// The program's own reader on the same case and time, a mesh not yet kept.
void ownReader(benchmark::State& state, const QString& dir)
{
    if (dir.isEmpty())
        return;
    for (auto _ : state) {
        FoamResultReader reader;
        benchmark::DoNotOptimize(reader.read(dir, dir + "/0.002", 0.002, {}));
    }
}

void BM_PostModel_OwnReader(benchmark::State& state)
{
    ownReader(state, benchCaseOrSkip(state));
}

void BM_PostModel_OwnReaderAscii(benchmark::State& state)
{
    ownReader(state, benchCaseOrSkip(state, asciiCase));
}

void BM_PostModel_LoadResults(benchmark::State& state)
{
    measureWithMemory(state, [](const QString& dir) {
        Post post;
        post.loadResults(dir);
        benchmark::DoNotOptimize(post.volumeGrid());
    });
}

void BM_PostModel_ChangeTime(benchmark::State& state)
{
    const QString dir = benchCaseOrSkip(state);
    if (dir.isEmpty())
        return;
    // The project folder is the case's parent, whose "Solution" is the case.
    const QString project = QDir::tempPath() + "/vrix-post-bench-project";
    QDir().mkpath(project);
    QFile::remove(project + "/Solution");
    QFile::link(dir, project + "/Solution");
    Post post;
    post.setPath(project);
    post.loadResults(project + "/Solution");
    bool first = true;
    for (auto _ : state) {
        post.setResultTime(first ? "0.001" : "0.002");
        first = !first;
    }
}

void BM_PostModel_LoadTwoRegions(benchmark::State& state)
{
    const QString dir = benchCaseOrSkip(state, splitCase);
    if (dir.isEmpty())
        return;
    for (auto _ : state) {
        Post post;
        post.loadResults(dir);
        benchmark::DoNotOptimize(post.volumeGrid());
    }
}

void BM_PostModel_ReaderTwoRegions(benchmark::State& state)
{
    vtkReader(state, benchCaseOrSkip(state, splitCase));
}

BENCHMARK(BM_PostModel_ReaderTwoRegions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostModel_LoadTwoRegions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostModel_ReaderAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostModel_ReaderAloneAscii)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostModel_OwnReader)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostModel_OwnReaderAscii)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostModel_LoadResults)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostModel_ChangeTime)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
