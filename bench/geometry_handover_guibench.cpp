// The Geometry stage's hand-over and project opening with the DTC hull (openfoam-examples, read
// in place): Next in the window against the bare region building, preparation and surface
// export of the same body; and opening a project that holds the hull against importing its STL
// file again.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=Handover
//   ... --benchmark_filter=ProjectOpen
#include "hullwindow.h"

#include "app/mainwindow.h"
#include "geometry/model/geostore.h"
#include "geometry/model/simulationexport.h"
#include "geometry/model/simulationregions.h"
#include "platform/backgroundwrites.h"
#include "project/projectfiles.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

using vrix::bench::settle;

// One shown main window whose projects go to a folder of their own, holding the hull as its
// only body; made once and kept to the end of the process.
MainWindow* hullWindow()
{
    static QTemporaryDir projects;
    static MainWindow* window = vrix::bench::newHullWindow(projects);
    return window;
}

// Next: regions, preparation, staged export, the project file, the report, the Mesh tab with
// the estimated cell size and the mesh view's geometry. Each round starts as the first Next
// after an import does: the hull put in place of itself keeps the body and its history but
// drops what the store derived from it (its face keys, made again by Next), and the stage
// state goes back to a changed model, written before the round begins.
void BM_HandoverToMesh_Hull(benchmark::State& state)
{
    MainWindow* window = hullWindow();
    auto* next =
        window ? window->findChild<QPushButton*>(QStringLiteral("pushButton_geoNext")) : nullptr;
    if (!next) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    geoStore* store = window->findChild<geoStore*>();
    const vrix::geometry::Solid hull = store->solidMap().value(QStringLiteral("Hull"));
    for (auto _ : state) {
        state.PauseTiming();
        store->replaceNativeSolid(QStringLiteral("Hull"), hull);
        QMetaObject::invokeMethod(window, "manageTabs", Q_ARG(QString, QStringLiteral("geometry")));
        settle();
        vrix::platform::waitForBackgroundWrites();
        state.ResumeTiming();
        next->click();
        settle();
    }
    if (!QFile::exists(window->projectFolder() + "/Mesh/constant/triSurface/closed_geometry.stl"))
        state.SkipWithError("Next published no surfaces");
}

// What Next is held against: the store's regions, their preparation and the surface export,
// each round from a store of its own that holds the hull and has derived nothing from it yet,
// as the window's store is at the start of each round of Next.
void BM_HandoverBare_Hull(benchmark::State& state)
{
    MainWindow* window = hullWindow();
    geoStore* windowStore = window ? window->findChild<geoStore*>() : nullptr;
    if (!windowStore) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    QTemporaryDir out;
    int round = 0;
    const vrix::geometry::Solid hull = windowStore->solidMap().value(QStringLiteral("Hull"));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<geoStore>();
        store->loadSolid(QStringLiteral("Hull"), hull);
        state.ResumeTiming();
        std::vector<vrix::geometry::SimulationBody> bodies;
        QMap<QString, vrix::geometry::SurfaceMesh> internal;
        store->simulationRegions(bodies, internal);
        const auto prepared = vrix::geometry::prepareSimulationRegions(bodies);
        const bool ok = vrix::geometry::exportSimulationSurfaces(
            prepared, internal, out.filePath(QString::number(++round)));
        if (!ok)
            state.SkipWithError("the export failed");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

// The hull's project saved once, then opened: reset, reading the file, the store load and
// the restored history.
void BM_ProjectOpen_Hull(benchmark::State& state)
{
    MainWindow* window = hullWindow();
    if (!window) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    static const QString file = [window] {
        QMetaObject::invokeMethod(window, "saveGeometryHistoryProject");
        return projectFilePath(window->projectFolder());
    }();
    for (auto _ : state) {
        QMetaObject::invokeMethod(window, "openProjectFile", Q_ARG(QString, file));
        settle();
    }
    if (!window->findChild<geoStore*>()->solidMap().contains(QStringLiteral("Hull")))
        state.SkipWithError("the hull did not come back");
}

// What opening is held against: the hull's STL imported into the window again (read, named,
// stored, drawn and listed), taken out again between rounds.
void BM_ProjectOpenStlImport_Hull(benchmark::State& state)
{
    MainWindow* window = hullWindow();
    if (!window) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString stl = dir.filePath(QStringLiteral("hull.stl"));
    QFile out(stl);
    out.open(QIODevice::WriteOnly);
    out.write(vrix::bench::hullStlText().data(), qint64(vrix::bench::hullStlText().size()));
    out.close();
    geoStore* store = window->findChild<geoStore*>();
    for (auto _ : state) {
        bool imported = false;
        QMetaObject::invokeMethod(window, "importStlGeometry", Q_RETURN_ARG(bool, imported),
                                  Q_ARG(QString, stl), Q_ARG(double, 1.0),
                                  Q_ARG(QString*, nullptr));
        settle();
        state.PauseTiming();
        if (!imported)
            state.SkipWithError("the import failed");
        const QStringList names = store->solidMap().keys();
        for (const QString& name : names)
            if (name != QLatin1String("Hull"))
                store->removeGeometry(name);
        settle();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_HandoverToMesh_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandoverBare_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectOpen_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectOpenStlImport_Hull)->Unit(benchmark::kMillisecond);
