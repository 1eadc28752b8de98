// The solver output parser over a long log, against a bare line read of the same file.
//   build/bench/vrix_bench --benchmark_filter=SolverOutput
#include "project/projectfiles.h"
#include "solver/solver.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <optional>

namespace {

// Used both as the write threshold for the log and as the read size in both timed loops, so the
// parser and the bare read get the file in the same pieces. A piece can end in the middle of a
// line.
constexpr qint64 kBlock = 64 * 1024;
constexpr qint64 kLogBytes = 300ll * 1024 * 1024;

// One iteration of the channel's steady SST run as simpleFoam printed it, at time `t`.
QByteArray iterationText(int t)
{
    return "Time = " + QByteArray::number(t) +
           "\n\n"
           "DILUPBiCGStab:  Solving for Ux, Initial residual = 0.99242, Final residual = 0.0242311, No Iterations 1\n"
           "DILUPBiCGStab:  Solving for Uy, Initial residual = 0.865159, Final residual = 0.0238857, No Iterations 1\n"
           "DILUPBiCGStab:  Solving for Uz, Initial residual = 0.805506, Final residual = 0.0160893, No Iterations 1\n"
           "GAMG:  Solving for p, Initial residual = 0.0361662, Final residual = 0.000219934, No Iterations 7\n"
           "GAMG:  Solving for p, Initial residual = 0.000441319, Final residual = 2.55087e-06, No Iterations 7\n"
           "time step continuity errors : sum local = 0.000289253, global = 0.000289253, cumulative = 0.000232709\n"
           "DILUPBiCGStab:  Solving for omega, Initial residual = 0.0244021, Final residual = 0.00121292, No Iterations 1\n"
           "DILUPBiCGStab:  Solving for k, Initial residual = 0.797877, Final residual = 0.0461025, No Iterations 1\n"
           "ExecutionTime = 0.11 s  ClockTime = 0 s\n\n";
}

// The run's iterations renumbered until the log is kLogBytes long, written in large pieces.
struct LongLog {
    QTemporaryDir dir;
    QString path;
    LongLog()
    {
        path = dir.path() + "/log.source";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray piece;
        qint64 written = 0;
        for (int t = 1; written < kLogBytes; ++t) {
            piece += iterationText(t);
            // The second condition writes out the last, shorter piece as soon as the total reaches
            // kLogBytes, so the finished log exceeds that length by less than one iteration's
            // text.
            if (piece.size() >= kBlock || written + piece.size() >= kLogBytes) {
                written += file.write(piece);
                piece.clear();
            }
        }
    }
};

LongLog& longLog()
{
    // Built on the first call and then shared by both benchmarks, which call this before their
    // timed loops, so writing the log is never measured. The library may run a benchmark function
    // several times to settle its iteration count; those runs reuse the same file.
    static LongLog log;
    return log;
}

void BM_SolverOutputBareLineRead(benchmark::State& state)
{
    const QString path = longLog().path;
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Lives as long as one pass over the file, because it carries a UTF-8 sequence cut by the
        // end of a block over to the next call.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString pending;
        qint64 lines = 0;
        while (!file.atEnd()) {
            pending += decoder(file.read(kBlock));
            // Only text up to the last newline is complete. With "ab\ncd" pending, end is 2, "ab"
            // is looked at, and removing 3 characters leaves "cd" for the next block to finish.
            const qsizetype end = pending.lastIndexOf(u'\n');
            if (end < 0)
                continue;
            // The pieces are views into pending, not copies, so they have to be used up before the
            // remove below shifts the text. Blank lines add 0 to the count.
            for (QStringView line : QStringView(pending).left(end).split(u'\n'))
                lines += !line.trimmed().isEmpty();
            pending.remove(0, end + 1);
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_SolverOutputBareLineRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SolverOutputParse(benchmark::State& state)
{
    const QString path = longLog().path;
    std::optional<QTemporaryDir> project;
    for (auto _ : state) {
        state.PauseTiming();
        project.emplace();
        QDir().mkpath(project->path() + "/Solution");
        // The project file a run always has: steady, no monitors.
        QFile settings(projectFilePath(project->path()));
        settings.open(QIODevice::WriteOnly);
        settings.write(R"({"03_Setup": {"setup_set": {"steady": true}}})");
        // Closing flushes QFile's buffer. The object lives until the end of the pass, so without
        // this the solver could be given its directory while the file is still empty on disk.
        settings.close();
        auto solver = std::make_unique<Solver>();
        solver->setProjectDir(project->path());
        qint64 residuals = 0;
        // The lambda holds residuals by reference, so the solver has to be gone before the counter
        // is; the reset below sees to that.
        QObject::connect(solver.get(), &Solver::residualsToMainWin, [&] { ++residuals; });
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        state.ResumeTiming();
        while (!file.atEnd())
            solver->consumeOutput(file.read(kBlock));
        benchmark::DoNotOptimize(residuals);
        state.PauseTiming();
        solver.reset();
        project.reset();  // removing the 300 MB log is no work of the parser
        // The timer has to be running when the pass ends, since the next one starts by pausing it.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_SolverOutputParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
