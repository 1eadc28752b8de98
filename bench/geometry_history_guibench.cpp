// The geometry history with the DTC hull (openfoam-examples, read in place): Undo and Redo of the
// step that brought the hull into the model, against reading the hull from its STL text
// (BM_StageStlImport_Hull); and the
// history's share of two project saves, the first building the archive, the second with the
// history unchanged.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=History
#include "app/mainwindow.h"
#include "hullwindow.h"
#include "geometry/kernel/solid.h"
#include "geometry/model/geostore.h"
#include "project/projectmanager.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace {

using vrix::bench::settle;

// A shown main window with its first project (in a folder of its own), holding the hull and the
// one step that brought it in.
struct HistoryWindow {
    MainWindow* window = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    projectManager* projects = nullptr;
};

const HistoryWindow* historyWindow()
{
    static QTemporaryDir projects;
    static const std::optional<HistoryWindow> made = []() -> std::optional<HistoryWindow> {
        HistoryWindow h;
        // With a creation tool armed (the window starts with one) the new body is one step.
        h.window = vrix::bench::newHullWindow(projects);
        if (!h.window)
            return std::nullopt;
        h.undo = h.window->findChild<QAction*>(QStringLiteral("action_Undo"));
        h.redo = h.window->findChild<QAction*>(QStringLiteral("action_Redo"));
        h.projects = h.window->findChild<projectManager*>();
        if (!h.undo || !h.redo || !h.projects || !h.undo->isEnabled())
            return std::nullopt;
        return h;
    }();
    return made ? &*made : nullptr;
}

void BM_HistoryUndo_Hull(benchmark::State& state)
{
    const HistoryWindow* h = historyWindow();
    if (!h) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state) {
        h->undo->trigger();
        settle();
        state.PauseTiming();
        h->redo->trigger();
        settle();
        state.ResumeTiming();
    }
}

void BM_HistoryRedo_Hull(benchmark::State& state)
{
    const HistoryWindow* h = historyWindow();
    if (!h) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        h->undo->trigger();
        settle();
        state.ResumeTiming();
        h->redo->trigger();
        settle();
    }
}

// What a project save asks of the history: after a change (an undo and a redo) the archive is
// built again; without one the built archive is reused.
void BM_HistorySaveChanged_Hull(benchmark::State& state)
{
    const HistoryWindow* h = historyWindow();
    if (!h) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        h->undo->trigger();
        h->redo->trigger();
        settle();
        state.ResumeTiming();
        benchmark::DoNotOptimize(h->projects->historyProvider());
    }
}

void BM_HistorySaveUnchanged_Hull(benchmark::State& state)
{
    const HistoryWindow* h = historyWindow();
    if (!h) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    h->projects->historyProvider();
    for (auto _ : state)
        benchmark::DoNotOptimize(h->projects->historyProvider());
}

}  // namespace

BENCHMARK(BM_HistoryUndo_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryRedo_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistorySaveChanged_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistorySaveUnchanged_Hull)->Unit(benchmark::kMillisecond);
