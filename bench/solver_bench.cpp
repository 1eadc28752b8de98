// The solver output parser over a long log, against a bare line read of the same file.
//   build/bench/vrix_bench --benchmark_filter=SolverOutput
#include "project/projectfiles.h"
#include "solver/solver.h"
#include "solverlog.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <optional>

namespace {

constexpr qint64 kBlock = 64 * 1024;
constexpr qint64 kLogBytes = 300ll * 1024 * 1024;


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
            piece += vrix::bench::iterationText(t);
            if (piece.size() >= kBlock || written + piece.size() >= kLogBytes) {
                written += file.write(piece);
                piece.clear();
            }
        }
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
    std::optional<QTemporaryDir> project;
    for (auto _ : state) {
        state.PauseTiming();
        project.emplace();
        QDir().mkpath(project->path() + "/Solution");
        // The project file a run always has: steady, no monitors.
        QFile settings(projectFilePath(project->path()));
        settings.open(QIODevice::WriteOnly);
        settings.write(R"({"03_Setup": {"setup_set": {"steady": true}}})");
        settings.close();
        auto solver = std::make_unique<Solver>();
        solver->setProjectDir(project->path());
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
        project.reset();  // removing the 300 MB log is no work of the parser
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_SolverOutputParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
