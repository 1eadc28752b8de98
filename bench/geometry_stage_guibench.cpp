// The Geometry stage taking the DTC hull (openfoam-examples, read in place; about 116k
// triangles) as a stored body: the display (tessellation, poly data with face indices, normals,
// the view's actors and a render) plus the tree entry (the body item, one item per body edge and
// the dimension overlay's data), against the STL import of the same file.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=Stage
#include "guibench.h"

#include "app/mainwindow.h"
#include "geometry/kernel/solid.h"
#include "geometry/model/geostore.h"
#include "geometry/model/stlimport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <optional>
#include <sstream>
#include <string>

namespace {

using vrix::bench::hullStlText;
using vrix::bench::settle;

using vrix::bench::hullBody;

// One shown main window, made once and kept to the end of the process (a widget must not
// outlive the application object, which main destroys before the statics).
MainWindow* stageWindow()
{
    static QTemporaryDir projects;
    static MainWindow* window = [] {
        // The project the window makes on its first start goes to a folder of its own.
        qputenv("VRIX_PROJECTS_ROOT", projects.path().toLocal8Bit());
        auto* w = new MainWindow;
        vrix::bench::showExposed(*w, 1400, 900);
        settle();
        return w;
    }();
    return window;
}

// The hull stored once; each round the store reports it changed, which redraws it and rebuilds
// its tree entry: what every new or changed body costs the stage.
void BM_StageDisplayAndTreeEntry_Hull(benchmark::State& state)
{
    const std::optional<vrix::geometry::Solid> hull = hullBody();
    if (!hull) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    MainWindow* window = stageWindow();
    geoStore* store = window->findChild<geoStore*>();
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("treeWidget_geo"));
    if (!store || !tree) {
        state.SkipWithError("the main window holds no geometry store or tree");
        return;
    }
    const QString name = QStringLiteral("Hull");
    if (!store->solidMap().contains(name))
        store->loadSolid(name, *hull);
    settle();
    for (auto _ : state) {
        emit store->solidUpdated(name);
        settle();
    }
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchRecursive);
    if (found.isEmpty())
        state.SkipWithError("the hull never reached the tree");
    else
        state.counters["edgeItems"] = double(found.front()->childCount());
}

// The whole store load of a new hull: the above, the project's geometry arrays and the save
// of the project file that every change of the model makes.
void BM_StageStoreLoad_Hull(benchmark::State& state)
{
    const std::optional<vrix::geometry::Solid> hull = hullBody();
    MainWindow* window = stageWindow();
    geoStore* store = window->findChild<geoStore*>();
    if (!hull || !store) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("Loaded%1").arg(++round);
        store->loadSolid(name, *hull);
        settle();
        state.PauseTiming();
        store->removeGeometry(name);
        settle();
        state.ResumeTiming();
    }
}

// The figure the stage's entry is held against: reading the same STL text into a body.
void BM_StageStlImport_Hull(benchmark::State& state)
{
    if (hullStlText().empty()) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state) {
        std::istringstream text(hullStlText());
        auto imported = vrix::geometry::readStl(text, {});
        benchmark::DoNotOptimize(imported.bodies.size());
    }
}

}  // namespace

BENCHMARK(BM_StageDisplayAndTreeEntry_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageStoreLoad_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageStlImport_Hull)->Unit(benchmark::kMillisecond);
