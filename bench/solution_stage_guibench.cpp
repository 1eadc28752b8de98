// The Solution stage's residual chart fed point by point, against bare line series given the
// same points at once, and the window's event loop while a long log streams through a run:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=SolutionCharts
#include "app/mainwindow.h"
#include "guibench.h"
#include "solverlog.h"
#include "solver/solver.h"

#include <benchmark/benchmark.h>

#include <QChart>
#include <QChartView>
#include <QEventLoop>
#include <QLineSeries>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kIterations = 20000;
// The names the solver sends: it reports the velocity's components as one "U". (Names without
// "U" and "p" give the progress bar no estimate and leave it busy.)
const char* const kVariables[] = {"U", "p_rgh", "h", "k", "omega"};

// The window shown on its Solution page, where the charts are during a run.
std::unique_ptr<MainWindow> solutionPage()
{
    auto window = std::make_unique<MainWindow>();
    vrix::bench::showExposed(*window, 1400, 900);
    vrix::bench::settle();
    if (auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabWidget"))) {
        tabs->setTabEnabled(3, true);
        tabs->setCurrentIndex(3);
    }
    return window;
}

double residualAt(int variable, int iteration)
{
    return std::pow(10.0, -1.0 - 4.0 * iteration / kIterations) * (1.0 + 0.1 * variable);
}

// The window's residual chart receives the points as a run sends them, one residual at a
// time with autoscale on, the events processed every 500 points, until the chart is drawn.
void SolutionCharts_ResidualsThroughTheWindow(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto window = solutionPage();
        auto* view = window->findChild<QChartView*>(QStringLiteral("graph_residuals"));
        Solver sender;
        QObject::connect(&sender, SIGNAL(residualsToMainWin(int, double, QString, double)),
                         window.get(), SLOT(residualsGraph(int, double, QString, double)));
        vrix::bench::settle();
        state.ResumeTiming();
        int sent = 0;
        for (int i = 1; i <= kIterations; ++i)
            for (int v = 0; v < 5; ++v) {
                emit sender.residualsToMainWin(i, residualAt(v, i),
                                               QString::fromLatin1(kVariables[v]), std::nan(""));
                if (++sent % 500 == 0)
                    QCoreApplication::processEvents();
            }
        // Until the last refresh has run and the chart is on the screen.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        view->viewport()->repaint();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5 * kIterations);
}
BENCHMARK(SolutionCharts_ResidualsThroughTheWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Five bare series in a chart of the same size, each given its points in one call, drawn once.
void SolutionCharts_BareSeriesAtOnce(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QChartView view;
        auto* chart = new QChart();
        chart->setAnimationOptions(QChart::NoAnimation);
        auto* x = new QValueAxis();
        auto* y = new QValueAxis();
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        view.setChart(chart);
        view.setRenderHint(QPainter::Antialiasing, true);
        vrix::bench::showExposed(view, 720, 420);
        vrix::bench::settle();
        QList<QList<QPointF>> points(5);
        for (int v = 0; v < 5; ++v)
            for (int i = 1; i <= kIterations; ++i)
                points[v].append(QPointF(i, residualAt(v, i)));
        state.ResumeTiming();
        for (int v = 0; v < 5; ++v) {
            auto* series = new QLineSeries();
            chart->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
            series->replace(points[v]);
        }
        x->setRange(0, kIterations);
        y->setRange(0, 0.11);
        view.viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations() * 5 * kIterations);
}
BENCHMARK(SolutionCharts_BareSeriesAtOnce)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

namespace {

// Where the streamed run's log is kept between runs (the real solver run that starts it takes a
// while): the cavity case in cavity/, the log of N MB in log-N-MB. bench/streamstall.sh streams
// the same log through the program's own window.
const char* const kStreamFolder = "/tmp/vrix-stream-bench";

// The log of a real simpleFoam run at least `megabytes` long, made once; empty when OpenFOAM is
// not installed.
QString streamLog(int megabytes)
{
    const QString folder = QString::fromLatin1(kStreamFolder);
    const QString path = folder + QStringLiteral("/log-%1-MB").arg(megabytes);
    if (QFileInfo::exists(path))
        return path;
    const QString cavity = folder + QStringLiteral("/cavity");
    QDir(cavity).removeRecursively();
    if (!vrix::bench::writeSimpleCavity(cavity, vrix::bench::kCavityIterations))
        return {};
    const QByteArray log = vrix::bench::realCavityLog(cavity, qint64(megabytes) << 20);
    QFile file(path + QStringLiteral(".part"));
    if (log.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
        return {};
    file.close();
    return QFile::rename(file.fileName(), path) ? path : QString();
}

// The number of the log's last iteration.
int lastIteration(const QString& log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    file.seek(std::max<qint64>(0, file.size() - 64 * 1024));
    const QByteArray tail = file.readAll();
    const qsizetype at = tail.lastIndexOf("\nTime = ");
    return at < 0 ? 0 : tail.mid(at + 8, tail.indexOf('\n', at + 1) - at - 8).toInt();
}

// A project whose Solution case a stand-in simpleFoam "runs" by writing the log as fast as the
// pipe takes it: the OpenFOAM executables folder is pointed at the stand-in. The case ends at
// the log's last iteration, as the real run would.
struct StreamedRun {
    QTemporaryDir dir;
    QString project, solution;
    bool ready = false;
    explicit StreamedRun(int megabytes)
    {
        const QString log = streamLog(megabytes);
        const int last = log.isEmpty() ? 0 : lastIteration(log);
        if (last <= 0)
            return;
        project = dir.path() + "/proj";
        solution = project + "/Solution";
        QDir().mkpath(solution + "/system");
        QDir().mkpath(dir.path() + "/bin");
        QFile control(solution + "/system/controlDict");
        control.open(QIODevice::WriteOnly);
        control.write("FoamFile { version 2.0; format ascii; class dictionary; object "
                      "controlDict; }\napplication simpleFoam;\nstartFrom latestTime;\n"
                      "startTime 0;\nstopAt endTime;\nendTime " +
                      QByteArray::number(last) + ";\ndeltaT 1;\nwriteControl timeStep;\n" +
                      "writeInterval " + QByteArray::number(last) + ";\n");
        control.close();
        QFile tool(dir.path() + "/bin/simpleFoam");
        tool.open(QIODevice::WriteOnly);
        tool.write("#!/bin/sh\nexec cat '" + log.toLocal8Bit() + "'\n");
        tool.close();
        tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);
        qputenv("VRIX_OPENFOAM_BIN", (dir.path() + "/bin").toLocal8Bit());
        ready = true;
    }
    ~StreamedRun() { qunsetenv("VRIX_OPENFOAM_BIN"); }
};

// The solver's output streamed through the window's own solver, with every connection the
// window makes, while the window's event loop runs as it does for a user: a real run's log,
// whose falling residuals give the progress bar its estimate, so that the bar moves as it does
// in a real run. A 5 ms timer measures the event loop itself: how late each of its ticks came,
// over the whole stream and until the window has drawn the last values. Counters: the longest
// gap (how late the latest tick came, in ms), the gaps over 100 ms and over 50 ms, the ticks
// taken and the progress bar's moves.
void SolutionCharts_StreamedRunStall(benchmark::State& state)
{
    StreamedRun run(int(state.range(0)));
    if (!run.ready) {
        state.SkipWithError("no log: OpenFOAM is needed to make it");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto window = solutionPage();
        // Until the page is laid out and drawn: its first layout belongs to showing it, not
        // to the run.
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        int barMoves = 0;
        if (auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar_solution")))
            QObject::connect(bar, &QProgressBar::valueChanged, [&] { ++barMoves; });
        auto* solver = window->findChild<Solver*>();
        QEventLoop loop;
        QObject::connect(solver, &Solver::simFinishedToMainWin, &loop, [&] {
            // The last values are drawn by the refresh that follows.
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
        });
        constexpr int kTick = 5;
        QElapsedTimer clock;
        qint64 previous = 0, longest = 0;
        int over100 = 0, over50 = 0, ticks = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(kTick);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 late = (now - previous) / 1000000 - kTick;
            previous = now;
            longest = std::max(longest, late);
            over100 += late > 100;
            over50 += late > 50;
            ++ticks;
        });
        state.ResumeTiming();
        clock.start();
        probe.start();
        QTimer::singleShot(0, solver, [&] { solver->run(run.solution, 1, false); });
        loop.exec();
        state.PauseTiming();
        probe.stop();
        state.counters["max_gap_ms"] = double(longest);
        state.counters["gaps_over_100ms"] = over100;
        state.counters["gaps_over_50ms"] = over50;
        state.counters["ticks"] = ticks;
        state.counters["bar_moves"] = barMoves;
        window.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(SolutionCharts_StreamedRunStall)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
