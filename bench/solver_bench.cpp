// The solver output parser over a long log, against a bare line read of the same file.
//   build/bench/vrix_bench --benchmark_filter=SolverOutput
#include "solver/solver.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

constexpr qint64 kBlock = 64 * 1024;
constexpr qint64 kLogBytes = 300ll * 1024 * 1024;

// One iteration of a steady SST channel run as the solver prints it, at time `t`.
QByteArray iterationText(int t)
{
    return "Time = " + QByteArray::number(t) +
           "\n\n"
           "smoothSolver:  Solving for Ux, Initial residual = 0.00123456, Final residual = 9.87654e-05, No Iterations 2\n"
           "smoothSolver:  Solving for Uy, Initial residual = 0.0123456, Final residual = 0.000987654, No Iterations 2\n"
           "smoothSolver:  Solving for Uz, Initial residual = 0.0234567, Final residual = 0.00187654, No Iterations 2\n"
           "GAMG:  Solving for p, Initial residual = 0.0345678, Final residual = 0.00287654, No Iterations 4\n"
           "time step continuity errors : sum local = 1.23456e-05, global = -2.34567e-07, cumulative = 3.45678e-06\n"
           "smoothSolver:  Solving for omega, Initial residual = 0.00123456, Final residual = 6.54321e-05, No Iterations 2\n"
           "bounding omega, min: 0.5 max: 12345.6 average: 234.5\n"
           "smoothSolver:  Solving for k, Initial residual = 0.00234567, Final residual = 0.000123456, No Iterations 2\n"
           "ExecutionTime = 12.34 s  ClockTime = 13 s\n\n";
}

struct LongLog {
    QTemporaryDir dir;
    QString path;
    LongLog()
    {
        path = dir.path() + "/log.source";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        for (int t = 1; file.size() < kLogBytes; ++t)
            file.write(iterationText(t));
    }
};

LongLog& longLog()
{
    static LongLog log;
    return log;
}

void BM_SolverOutputBareLineRead(benchmark::State& state)
{
    const QString path = longLog().path;
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString pending;
        qint64 lines = 0;
        while (!file.atEnd()) {
            pending += decoder(file.read(kBlock));
            const qsizetype end = pending.lastIndexOf(u'\n');
            if (end < 0)
                continue;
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
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir project;
        QDir().mkpath(project.path() + "/Solution");
        auto solver = std::make_unique<Solver>();
        solver->setProjectDir(project.path());
        qint64 residuals = 0;
        QObject::connect(solver.get(), &Solver::residualsToMainWin, [&] { ++residuals; });
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        state.ResumeTiming();
        while (!file.atEnd())
            solver->consumeOutput(file.read(kBlock));
        benchmark::DoNotOptimize(residuals);
        state.PauseTiming();
        solver.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_SolverOutputParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
