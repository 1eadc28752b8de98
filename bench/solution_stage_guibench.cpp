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
#include <ctime>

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
const char* const kStreamFolder = "/tmp/vrix-stream-bench-laminar";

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

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The project bench/streamstall.sh opens in the program: the cavity's mesh and case, at the
// Solution stage, set to the log's iterations, whose stand-in simpleFoam "runs" by writing the
// log as fast as the pipe takes it (the OpenFOAM executables folder is pointed at the
// stand-in).
struct StreamedRun {
    QTemporaryDir dir;
    QString projectFile;
    int iterations = 0;
    bool ready = false;
    explicit StreamedRun(int megabytes)
    {
        const QString log = streamLog(megabytes);
        iterations = log.isEmpty() ? 0 : lastIteration(log);
        if (iterations <= 0)
            return;
        const QString cavity = QString::fromLatin1(kStreamFolder) + QStringLiteral("/cavity");
        const QString project = dir.path() + "/projects/stream";
        const QByteArray last = QByteArray::number(iterations);
        if (!vrix::bench::copyTree(cavity + "/constant/polyMesh",
                                   project + "/Mesh/constant/polyMesh"))
            return;
        for (const char* part : {"0", "constant", "system"})
            if (!vrix::bench::copyTree(cavity + "/" + part, project + "/Setup/" + part))
                return;
        QDir(project + "/Setup/constant/polyMesh").removeRecursively();
        QFile control(project + "/Setup/system/controlDict");
        if (!control.open(QIODevice::ReadOnly))
            return;
        QByteArray text = control.readAll();
        control.close();
        text.replace("endTime 1500;", "endTime " + last + ";");
        text.replace("writeInterval 1500;", "writeInterval " + last + ";");
        projectFile = project + "/stream.vrix";
        if (!writeText(project + "/Setup/system/controlDict", text) ||
            !writeText(projectFile,
                       R"({"00": {"current": "solution", "state": "pending", "simulation_type": 1},
 "03_Setup": {"setup_set": {"steady": true, "flow_type": true, "flow_mode": true, "model": 1,
                            "heat_transfer": false, "iteration_number": )" +
                           last + R"(, "num_core": 1},
              "boundary_cond": {"walls": [{"geometryName": "movingWall", "flowType": "noSlip"},
                                          {"geometryName": "fixedWalls", "flowType": "noSlip"}]}},
 "04_Solution": {"stability": "Default", "convergence": "Default"}}
)") ||
            !writeText(dir.path() + "/bin/simpleFoam", "#!/bin/sh\nexec cat '" + log.toLocal8Bit() + "'\n"))
            return;
        QFile tool(dir.path() + "/bin/simpleFoam");
        tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);
        qputenv("VRIX_OPENFOAM_BIN", (dir.path() + "/bin").toLocal8Bit());
        qputenv("VRIX_PROJECTS_ROOT", (dir.path() + "/projects").toLocal8Bit());
        ready = true;
    }
    ~StreamedRun()
    {
        qunsetenv("VRIX_OPENFOAM_BIN");
        qunsetenv("VRIX_PROJECTS_ROOT");
    }
};

// The calling thread's time on the CPU and its time waiting for one, in nanoseconds.
struct ThreadTimes {
    qint64 onCpu = 0, waitingForCpu = 0;
    static ThreadTimes now()
    {
        ThreadTimes t;
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        t.onCpu = qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = stat.readAll().split(' ');
            if (fields.size() >= 2)
                t.waitingForCpu = fields[1].trimmed().toLongLong();
        }
        return t;
    }
};

// A real run's log streamed through the window as a user streams it: the project opened at
// its Solution stage in a window of a user's size, and Re-run's own slot starting a fresh run of
// the stand-in, with every connection the window makes and its event loop running as it does
// for a user. The log's falling residuals give the progress bar its estimate, so that the bar
// moves as in a real run. A 5 ms timer measures the event loop itself from the moment Re-run
// has started the run: how late each of its ticks came, over the whole stream and until the
// window has drawn the last values. Counters: the longest gap (how late the latest tick came,
// in ms), the gaps over 100 ms and over 50 ms, the ticks taken, the progress bar's moves, the
// log's iterations; the window's thread's time off the CPU over the stream and within the gaps
// over 50 ms, and of that the time it waited for a CPU (the rest it slept: in its wait for
// events, or blocked); and how often and how long the window's thread waited for a lock of
// the solver.
void SolutionCharts_StreamedRunStall(benchmark::State& state)
{
    StreamedRun run(int(state.range(0)));
    if (!run.ready) {
        state.SkipWithError("no log: OpenFOAM is needed to make it");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<MainWindow>();
        vrix::bench::showExposed(*window, 1600, 1000);
        vrix::bench::settle();
        QMetaObject::invokeMethod(window.get(), "openProjectFile", Q_ARG(QString, run.projectFile));
        // Until the page is laid out and drawn: its first layout belongs to opening the
        // project, not to the run.
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        int barMoves = 0;
        if (auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar_solution")))
            QObject::connect(bar, &QProgressBar::valueChanged, [&] { ++barMoves; });
        auto* solver = window->findChild<Solver*>();
        QEventLoop loop;
        bool finished = false;
        QObject::connect(solver, &Solver::simFinishedToMainWin, &loop, [&] {
            finished = true;
            // The last values are drawn by the refresh that follows.
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
        });
        constexpr int kTick = 5;
        QElapsedTimer clock;
        qint64 previous = 0, longest = 0, offCpuInGaps = 0, waitingInGaps = 0;
        int over100 = 0, over50 = 0, ticks = 0;
        ThreadTimes before, last;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(kTick);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const ThreadTimes times = ThreadTimes::now();
            const qint64 late = (now - previous) / 1000000 - kTick;
            if (late > 50) {
                offCpuInGaps += (now - previous) - (times.onCpu - last.onCpu);
                waitingInGaps += times.waitingForCpu - last.waitingForCpu;
            }
            previous = now;
            last = times;
            longest = std::max(longest, late);
            over100 += late > 100;
            over50 += late > 50;
            ++ticks;
        });
        const Solver::LockWaits locksBefore = solver->lockWaits();
        state.ResumeTiming();
        QTimer::singleShot(0, window.get(), [&] {
            QMetaObject::invokeMethod(window.get(), "on_pushButton_solRestart_clicked");
            clock.start();
            before = last = ThreadTimes::now();
            probe.start();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        state.PauseTiming();
        probe.stop();
        const qint64 wall = clock.nsecsElapsed();
        const ThreadTimes after = ThreadTimes::now();
        const Solver::LockWaits locks = solver->lockWaits();
        if (!finished)
            state.SkipWithError("the run did not end");
        state.counters["max_gap_ms"] = double(longest);
        state.counters["gaps_over_100ms"] = over100;
        state.counters["gaps_over_50ms"] = over50;
        state.counters["ticks"] = ticks;
        state.counters["bar_moves"] = barMoves;
        state.counters["iterations"] = run.iterations;
        state.counters["offcpu_ms"] = double(wall - (after.onCpu - before.onCpu)) / 1e6;
        state.counters["waitcpu_ms"] = double(after.waitingForCpu - before.waitingForCpu) / 1e6;
        state.counters["offcpu_in_gaps_ms"] = double(offCpuInGaps) / 1e6;
        state.counters["waitcpu_in_gaps_ms"] = double(waitingInGaps) / 1e6;
        state.counters["lock_waits"] = double(locks.count - locksBefore.count);
        state.counters["lock_wait_ms"] = double(locks.nanoseconds - locksBefore.nanoseconds) / 1e6;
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
