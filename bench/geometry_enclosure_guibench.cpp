// The Enclosure command's Apply around the DTC hull (openfoam-examples, read in place) in the
// main window: the builder, the fluid body's names and face keys, the store and the hiding of
// the hull, against the box enclosure builder alone on the same body and clearances. Apply
// takes the click and the event-loop turn after it (which draws the new body); ApplyClick the
// click alone, what the window does before it can take the next event, and between clicks
// waits (untimed) for the background writer of the project file, which a single Apply does not
// find busy. The Fluid benchmarks time alone what is made on other threads for the new fluid
// body while the click waits: its edge polylines (their passes shared out with the pool, as the
// store makes them), its face-key digest and the view's triangles. ClickVsBuilder times the
// click and the builder alone in turn within each iteration, for their ratio on a shared host.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=Enclosure
#include "hullwindow.h"

#include "app/mainwindow.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geostore.h"
#include "geometry/model/nativejson.h"
#include "geometry/ops/edgepolylines.h"
#include "geometry/ops/enclosure.h"
#include "geometry/stage/geometrydisplay.h"
#include "platform/backgroundwrites.h"
#include "platform/parts.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using vrix::bench::settle;
namespace g = vrix::geometry;

// One boundary name on the hull, so that Apply carries names over as in a real model.
constexpr int kNamedFace = 0;

// A shown main window holding the hull as its only body, with one named face, its project in a
// folder of its own; made once.
MainWindow* enclosureWindow()
{
    static QTemporaryDir projects;
    static MainWindow* window = []() -> MainWindow* {
        MainWindow* w = vrix::bench::newHullWindow(projects);
        if (!w)
            return nullptr;
        geoStore* store = w->findChild<geoStore*>();
        store->setFaceNameMap(
            {{store->faceKey(QStringLiteral("Hull"), kNamedFace), QStringLiteral("hull")}});
        settle();
        return w;
    }();
    return window;
}

// The open dialog's Apply button once the Enclosure button has opened it.
QPushButton* openEnclosure(MainWindow* window)
{
    window->findChild<QPushButton*>(QStringLiteral("pushButton_enclosure"))->click();
    settle();
    auto* dialog = window->findChild<QDialog*>(QStringLiteral("enclosure"));
    return dialog ? dialog->findChild<QPushButton*>(QStringLiteral("pushButton")) : nullptr;
}

// The steps of one Apply, marked as they are reached so that a benchmark times the ones it
// wants.
enum class Step { Opened, Clicked, Settled };

// Opens the dialog, clicks Apply, turns the event loop, checks that the hull gave way to a fluid
// body and undoes it, waiting for the background writer of the project file if asked. False,
// with the state's error, when a step fails: the caller leaves its loop then.
template <class Mark>
bool applyAndUndo(benchmark::State& state, MainWindow* window, bool waitForWrites, Mark&& mark)
{
    QPushButton* apply = openEnclosure(window);
    if (!apply || !apply->isEnabled()) {
        state.SkipWithError("the dialog offers no Apply");
        return false;
    }
    mark(Step::Opened);
    apply->click();
    mark(Step::Clicked);
    settle();
    mark(Step::Settled);
    geoStore* store = window->findChild<geoStore*>();
    if (store->isGeometryVisible(QStringLiteral("Hull")) || store->solidMap().size() != 2) {
        state.SkipWithError("Apply built no fluid body");
        return false;
    }
    window->findChild<QAction*>(QStringLiteral("action_Undo"))->trigger();
    settle();
    if (waitForWrites)
        vrix::platform::waitForBackgroundWrites();
    return true;
}

// Applies the enclosure in every iteration and undoes it untimed; with `timeSettle` the turn of
// the event loop after the click is timed too, without it the background writes are waited for.
void applyEnclosure(benchmark::State& state, bool timeSettle)
{
    MainWindow* window = enclosureWindow();
    if (!window) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool applied = applyAndUndo(state, window, !timeSettle, [&](Step step) {
            if (step == Step::Opened)
                state.ResumeTiming();
            else if (step == (timeSettle ? Step::Settled : Step::Clicked))
                state.PauseTiming();
        });
        if (!applied)
            break;
        state.ResumeTiming();
    }
}

void BM_EnclosureApply_Hull(benchmark::State& state)
{
    applyEnclosure(state, true);
}

void BM_EnclosureApplyClick_Hull(benchmark::State& state)
{
    applyEnclosure(state, false);
}

// The box enclosure builder's inputs around the hull: the dialog's default clearances (a tenth of
// the largest extent of the sources) and the named face kept apart.
struct HullEnclosure {
    g::EnclosureSources sources;
    g::EnclosureClearances clearances;
    g::EnclosureAssignments assignments{{kNamedFace}};

    explicit HullEnclosure(const g::Solid& hull) : sources{hull}
    {
        g::Solid bounds;
        std::string message;
        sources.boxEnclosure({0, 0, 0, 0, 0, 0}, bounds, message);
        clearances.fill(0.1 *
                        std::max({bounds.dimensions.x, bounds.dimensions.y, bounds.dimensions.z}));
    }

    g::BooleanResult build() const
    {
        return g::createBoxEnclosure(sources, clearances, assignments, g::BooleanOptions{});
    }
};

// The builder's inputs, or none when the sample is missing.
std::optional<HullEnclosure> hullEnclosure()
{
    const std::optional<g::Solid> hull = vrix::bench::hullBody();
    if (!hull)
        return std::nullopt;
    return HullEnclosure(*hull);
}

// The builder alone, with the dialog's default clearances.
void BM_EnclosureBuilder_Hull(benchmark::State& state)
{
    const std::optional<HullEnclosure> enclosure = hullEnclosure();
    if (!enclosure) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state) {
        const g::BooleanResult result = enclosure->build();
        if (result.status != 0)
            state.SkipWithError("the builder failed");
        benchmark::DoNotOptimize(result);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The click and the builder alone timed in turn, each after the window's own work (the dialog
// opening, the undo) as in use, so that the ratio is taken within the same minutes: on a shared
// host the builder alone moves by a fifth between runs of the same binary. All three counters
// are medians over the iterations, the ratio that of each iteration's own ratio.
void BM_EnclosureApplyClickVsBuilder_Hull(benchmark::State& state)
{
    MainWindow* window = enclosureWindow();
    const std::optional<HullEnclosure> enclosure = hullEnclosure();
    if (!window || !enclosure) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> clicks;
    std::vector<double> builders;
    std::vector<double> ratios;
    for (auto _ : state) {
        Clock::time_point clickStart, clickEnd;
        const bool applied = applyAndUndo(state, window, true, [&](Step step) {
            if (step == Step::Opened)
                clickStart = Clock::now();
            else if (step == Step::Clicked)
                clickEnd = Clock::now();
        });
        if (!applied)
            break;
        const Clock::time_point builderStart = Clock::now();
        const g::BooleanResult result = enclosure->build();
        const Clock::time_point builderEnd = Clock::now();
        if (result.status != 0)
            state.SkipWithError("the builder failed");
        benchmark::DoNotOptimize(result);
        clicks.push_back(std::chrono::duration<double>(clickEnd - clickStart).count());
        builders.push_back(std::chrono::duration<double>(builderEnd - builderStart).count());
        ratios.push_back(builders.back() > 0 ? clicks.back() / builders.back() : 0.0);
        state.SetIterationTime(clicks.back());
    }
    state.counters["click_ms"] = median(clicks) * 1e3;
    state.counters["builder_ms"] = median(builders) * 1e3;
    state.counters["ratio"] = median(ratios);
}

// The fluid body the builder makes around the hull, made once; empty when the sample is
// missing.
const std::optional<g::Solid>& fluidBody()
{
    static const std::optional<g::Solid> fluid = []() -> std::optional<g::Solid> {
        const std::optional<HullEnclosure> enclosure = hullEnclosure();
        if (!enclosure)
            return std::nullopt;
        g::BooleanResult result = enclosure->build();
        if (result.status != 0 || result.solids.size() != 1)
            return std::nullopt;
        return std::move(result.solids.front());
    }();
    return fluid;
}

// What the store and the window make on other threads for a newly loaded fluid body, and what
// the click waits for: its edge polylines, its face-key digest and the view's triangles.
void BM_EnclosureFluidEdges_Hull(benchmark::State& state)
{
    const std::optional<g::Solid>& fluid = fluidBody();
    if (!fluid) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(g::solidEdgePolylines(*fluid, vrix::platform::runInParts));
}

void BM_EnclosureFluidKeyDigest_Hull(benchmark::State& state)
{
    const std::optional<g::Solid>& fluid = fluidBody();
    if (!fluid) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            g::nativeSolidKeyDigest(*fluid, [&fluid] { return g::solidToJson(*fluid); }));
}

void BM_EnclosureFluidDisplay_Hull(benchmark::State& state)
{
    const std::optional<g::Solid>& fluid = fluidBody();
    if (!fluid) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(vrix::geostage::solidDisplayPolyData(*fluid));
}

}  // namespace

BENCHMARK(BM_EnclosureApply_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnclosureApplyClick_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnclosureBuilder_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnclosureApplyClickVsBuilder_Hull)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnclosureFluidEdges_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnclosureFluidKeyDigest_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnclosureFluidDisplay_Hull)->Unit(benchmark::kMillisecond);
