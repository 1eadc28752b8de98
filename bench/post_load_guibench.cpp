// The result load as the window makes it on Open: a shown main window opens a project whose
// Solution is the result-load case of `vrix_bench --benchmark_filter=PostModel` (1 M cells),
// through the call the Open dialog's Return makes, until the picture is on the screen: the first
// frame the window flushes after the Result view has drawn the result. Each open is timed from
// that call to that frame; the first one, on a heap that has not held a result, is the one a
// user waits for. Reported beside it: the result load (Post::loadResults, from its first signal
// to its last), the part of it the window's views take when they receive the result (the slots
// of the result's signals: the boundary, the volume, the patch names, the times and the grid),
// the drawing after the open and the frame after it, how often the window's 3-D views drew in
// the first open (all of them, how many of them, and the Result view), and the peak memory above
// the window's before the open. A box that refuses the project ends the benchmark with its text. `bench/windowload.sh` times the same in the
// program itself, started as a user starts it.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=ResultLoad
// Run this benchmark alone for a first open on a heap as fresh as the window's.
#include "benchmemory.h"
#include "foambench.h"
#include "guibench.h"

#include "app/mainwindow.h"
#include "platform/gui/vtkrenderwidget.h"
#include "post/model/post.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QThread>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Qt's hook for signal spies (the one its test library's signal dumper uses): called around
// every signal emission, on the emitting thread.
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject* caller, int signalOrMethodIndex, void** argv);
    using EndCallback = void (*)(QObject* caller, int signalOrMethodIndex);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callbacks);

namespace {

// What one open took, in milliseconds, from the result model's signals.
struct LoadParts {
    double loadStart = -1;
    double loadEnd = -1;
    double views = 0;
    double viewStart = -1;
};

QElapsedTimer clock_;
Post* spiedPost = nullptr;
LoadParts parts;

double nowMs()
{
    return double(clock_.nsecsElapsed()) / 1e6;
}

// The signals by which the window's views receive a loaded result.
bool viewSignal(const QByteArray& name)
{
    return name == "boundaryMBToPostWin" || name == "volumeMBToPostWin" ||
           name == "patchNamesToWin" || name == "resultTimesToMainWin" ||
           name == "volumeGridToPostWin";
}

// The hook numbers a class's signals apart from its other methods, from its base class's on;
// moc lists each class's own signals first among its methods.
QByteArray signalName(QObject* sender, int index)
{
    std::vector<const QMetaObject*> classes;
    for (const QMetaObject* m = sender->metaObject(); m; m = m->superClass())
        classes.insert(classes.begin(), m);
    int before = 0;
    for (const QMetaObject* m : classes) {
        int own = 0;
        while (m->methodOffset() + own < m->methodCount() &&
               m->method(m->methodOffset() + own).methodType() == QMetaMethod::Signal)
            ++own;
        if (index < before + own)
            return m->method(m->methodOffset() + index - before).name();
        before += own;
    }
    return {};
}

void signalBegins(QObject* sender, int index, void**)
{
    if (sender != spiedPost || QThread::currentThread() != sender->thread())
        return;
    const QByteArray name = signalName(sender, index);
    // The load's first signal: the model drops the result it held.
    if (name == "transientResultChanged" && parts.loadStart < 0)
        parts.loadStart = nowMs();
    if (viewSignal(name))
        parts.viewStart = nowMs();
}

void signalEnds(QObject* sender, int index)
{
    if (sender != spiedPost || QThread::currentThread() != sender->thread())
        return;
    const QByteArray name = signalName(sender, index);
    if (viewSignal(name) && parts.viewStart >= 0) {
        parts.views += nowMs() - parts.viewStart;
        parts.viewStart = -1;
    }
    // The load's last signal: the entities drawn on the new result.
    if (name == "postDataToWin" && parts.loadStart >= 0 && parts.loadEnd < 0)
        parts.loadEnd = nowMs();
}

// The main window with a project holding the case, made once and kept to the end of the process
// (a widget must not outlive the application object).
struct LoadWindow {
    QTemporaryDir root;
    QString projectFile;
    MainWindow* window = nullptr;
    vrix::VtkRenderWidget* resultWidget = nullptr;
    vtkRenderWindow* resultView = nullptr;
    const char* problem = "";

    LoadWindow()
    {
        const QString result = vrix::bench::resultLoadCase();
        if (result.isEmpty()) {
            problem = "the bench case could not be made";
            return;
        }
        // The project of bench/windowload.sh: a transient laminar run whose Solution is the case.
        const QString project = root.path() + QStringLiteral("/projects/load");
        QDir().mkpath(project);
        QFile::link(result, project + QStringLiteral("/Solution"));
        projectFile = project + QStringLiteral("/load.vrix");
        QFile file(projectFile);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(R"({"00": {"current": "result", "state": "pending", "simulation_type": 1},
 "03_Setup": {"setup_set": {"steady": false, "flow_type": true, "flow_mode": true, "model": 1,
                            "heat_transfer": false, "iteration_number": 2, "num_core": 1},
              "boundary_cond": {"walls": [{"geometryName": "walls", "flowType": "noSlip"},
                                          {"geometryName": "lid", "flowType": "noSlip"}]}},
 "04_Solution": {"stability": "Default", "convergence": "Default"}})") <= 0) {
            problem = "the project could not be written";
            return;
        }
        file.close();
        qputenv("VRIX_PROJECTS_ROOT", (root.path() + QStringLiteral("/projects")).toLocal8Bit());
        // Boxes are answered, and a box that refuses the project is reported.
        vrix::bench::recordingPrompt();
        window = new MainWindow;
        // At the size the program's window takes.
        vrix::bench::showExposed(*window, window->width(), window->height());
        vrix::bench::settle();
        spiedPost = window->findChild<Post*>();
        resultWidget = window->findChild<vrix::VtkRenderWidget*>(QStringLiteral("postRenderWidget"));
        resultView = resultWidget ? resultWidget->renderWindow() : nullptr;
        if (!spiedPost || !resultView)
            problem = "the window has no result model or view";
    }
};

LoadWindow& loadWindow()
{
    static auto* made = new LoadWindow;
    return *made;
}

double residentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_ResultLoad_WindowOpen(benchmark::State& state)
{
    LoadWindow& s = loadWindow();
    if (*s.problem)
        return state.SkipWithError(s.problem);
    // The result view's drawings, counted by its render window, and every view's, by theirs.
    static int drawn = 0;
    vtkNew<vtkCallbackCommand> onDraw;
    onDraw->SetCallback([](vtkObject*, unsigned long, void*, void*) { ++drawn; });
    const unsigned long observer = s.resultView->AddObserver(vtkCommand::EndEvent, onDraw);
    static std::map<vtkObject*, int> renders;
    vtkNew<vtkCallbackCommand> onRender;
    onRender->SetCallback([](vtkObject* view, unsigned long, void*, void*) { ++renders[view]; });
    std::vector<std::pair<vtkRenderWindow*, unsigned long>> renderObservers;
    for (auto* widget : s.window->findChildren<vrix::VtkRenderWidget*>())
        if (vtkRenderWindow* view = widget->renderWindow())
            renderObservers.emplace_back(view, view->AddObserver(vtkCommand::EndEvent, onRender));
    // The window's frames that hold the result view, once it has composed and flushed them.
    int frames = 0;
    const QMetaObject::Connection onFrame =
        QObject::connect(s.resultWidget, &QOpenGLWidget::frameSwapped, [&] { ++frames; });
    static QSignalSpyCallbackSet spy{signalBegins, nullptr, signalEnds, nullptr};
    qt_register_signal_spy_callbacks(&spy);

    double sums[5] = {0, 0, 0, 0, 0};
    double first[5] = {-1, -1, -1, -1, -1};
    double firstBaseMB = 0, firstPeakMB = 0;
    int firstRenders = 0, firstResultRenders = 0, firstViews = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        parts = LoadParts();
        const double baseMB = residentMB();
        vrix::bench::resetPeakMemory();
        const int drawnBefore = drawn;
        renders.clear();
        state.ResumeTiming();
        clock_.start();
        QMetaObject::invokeMethod(s.window, "openProjectFile", Q_ARG(QString, s.projectFile));
        const double opened = nowMs();
        // The render hold the open leaves is released on the next turn of the event loop, and
        // the view draws the result then; the picture is on the screen with the next frame the
        // window flushes.
        while (drawn == drawnBefore && nowMs() < opened + 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double rendered = nowMs();
        const int framesBefore = frames;
        while (frames == framesBefore && nowMs() < rendered + 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double whole = nowMs();
        state.PauseTiming();
        ok = ok && drawn > drawnBefore && frames > framesBefore && parts.loadEnd > parts.loadStart;
        const double open[5] = {whole, parts.loadEnd - parts.loadStart, parts.views,
                                rendered - opened, whole - rendered};
        if (first[0] < 0) {
            std::copy(open, open + 5, first);
            firstBaseMB = baseMB;
            firstPeakMB = vrix::bench::peakMemoryMB() - baseMB;
            for (const auto& [view, count] : renders) {
                firstRenders += count;
                ++firstViews;
            }
            firstResultRenders = renders[s.resultView];
        }
        for (int i = 0; i < 5; ++i)
            sums[i] += open[i];
        state.ResumeTiming();
    }
    qt_register_signal_spy_callbacks(nullptr);
    s.resultView->RemoveObserver(observer);
    for (const auto& [view, tag] : renderObservers)
        view->RemoveObserver(tag);
    QObject::disconnect(onFrame);
    if (!vrix::bench::recordingPrompt().warnings.isEmpty())
        return state.SkipWithError(
            ("the project was not opened as it is: " +
             vrix::bench::recordingPrompt().warnings.join(QStringLiteral(" / ")).toStdString())
                .c_str());
    if (!ok)
        return state.SkipWithError("the result was not loaded, drawn and shown");
    const double runs = double(state.iterations());
    state.counters["first_ms"] = first[0];
    state.counters["first_load_ms"] = first[1];
    state.counters["first_views_ms"] = first[2];
    state.counters["first_draw_ms"] = first[3];
    state.counters["first_frame_ms"] = first[4];
    state.counters["first_renders"] = firstRenders;
    state.counters["first_rendered_views"] = firstViews;
    state.counters["first_result_renders"] = firstResultRenders;
    state.counters["load_ms"] = sums[1] / runs;
    state.counters["views_ms"] = sums[2] / runs;
    state.counters["draw_ms"] = sums[3] / runs;
    state.counters["frame_ms"] = sums[4] / runs;
    state.counters["first_baseMB"] = firstBaseMB;
    state.counters["first_peak_aboveMB"] = firstPeakMB;
}
BENCHMARK(BM_ResultLoad_WindowOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
