// The Setup view on a blockMesh cube of 100 x 100 x 100 hexahedra whose boundary is split into
// 1,000 wall patches of 60 faces (made once with the real blockMesh, then the boundary file
// rewritten), each against the same work done with bare VTK: loading the boundary against
// OpenFOAM's reader alone, the first render against a plain scene of the same actors, the wall
// colours against setting 1,000 colours and rendering once, a reset with the five colour slots
// in one hold against one render. Run on one core:
//   taskset -c 0 xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench
//     --benchmark_filter=SetupView
#include "guibench.h"
#include "platform/gui/vtkrenderwidget.h"
#include "platform/openfoam.h"
#include "setup/stage/setupwindow.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <memory>
#include <vector>

namespace {

// Times the boundary view's load, first draw and recolouring, and sets beside them the least VTK
// needs for the same work. Each benchmark fetches the folder of the shared cube mesh and skips
// itself when that path is empty. Apart from the reader's run, each one then shows a window before
// its loop, so creating it is not timed. Where loading and drawing must be told apart, a
// RenderHold spans the load, and the timer is paused around whichever half is not being measured.
constexpr int kPatches = 1000;

using vrix::bench::thousandPatchCube;
using vrix::bench::wallPatchName;

// Shows the view on construction, so a benchmark that declares one before its loop starts with an
// exposed window.
struct ShownView {
    setupWindow view;
    ShownView() { vrix::bench::showExposed(view, 1200, 900); }
    vtkRenderWindow* window() { return view.renderView()->renderWindow(); }
};

// One wall per patch in index order, with only the name filled in; a caller can therefore drop the
// first n patches with mid(n).
QList<strWall> allWalls()
{
    QList<strWall> walls;
    for (int i = 0; i < kPatches; ++i) {
        strWall wall;
        wall.geometryName = wallPatchName(i);
        walls.append(wall);
    }
    return walls;
}

void SetupView_ReaderAlone(benchmark::State& state)
{
    const QString dir = thousandPatchCube();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    for (auto _ : state) {
        // A new reader each iteration makes every pass read the case again, as a reader kept from
        // the last pass could reuse its output.
        vtkNew<vtkOpenFOAMReader> reader;
        reader->SetFileName(QFile::encodeName(dir + QStringLiteral("/case.foam")).constData());
        // The patch and array names are known only after this pass, so the Enable calls below
        // would have nothing to select if they came first.
        reader->UpdateInformation();
        reader->EnableAllPatchArrays();
        reader->EnableAllCellArrays();
        reader->EnableAllPointArrays();
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput());
    }
}
// Three fixed iterations keep the slow load from being repeated to fill a minimum time; wall-clock
// time also counts waiting that CPU time would miss.
BENCHMARK(SetupView_ReaderAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The load without its render: the render is held back and drawn outside the timing.
void SetupView_SetBoundaryView(benchmark::State& state)
{
    const QString dir = thousandPatchCube();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    ShownView shown;
    for (auto _ : state) {
        // Taken before the load and held by pointer, so that it can be released at a chosen point,
        // after the timer has stopped.
        auto hold = std::make_unique<setupWindow::RenderHold>(&shown.view);
        shown.view.setBoundaryView(dir);
        state.PauseTiming();
        hold.reset();
        vrix::bench::settle();
        state.ResumeTiming();
    }
    // Shows in the results how many patches the load really found.
    state.counters["patches"] = double(shown.view.patchNames().size());
}
BENCHMARK(SetupView_SetBoundaryView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SetupView_FirstRender(benchmark::State& state)
{
    const QString dir = thousandPatchCube();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    ShownView shown;
    for (auto _ : state) {
        state.PauseTiming();
        auto hold = std::make_unique<setupWindow::RenderHold>(&shown.view);
        shown.view.setBoundaryView(dir);
        state.ResumeTiming();
        // The only timed step: the load above ran under the hold with the timer paused.
        hold.reset();
    }
}
BENCHMARK(SetupView_FirstRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same surfaces in new actors of the same look, in a plain render widget, rendered once.
void SetupView_BareFirstRender(benchmark::State& state)
{
    const QString dir = thousandPatchCube();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    ShownView source;
    source.view.setBoundaryView(dir);
    // Borrowed from source, which must stay alive for the whole loop.
    vtkRenderer* shownScene = source.view.sceneRenderer();
    vrix::VtkRenderWidget widget;
    vrix::bench::showExposed(widget, 1200, 900);
    for (auto _ : state) {
        state.PauseTiming();
        vtkNew<vtkRenderer> renderer;
        widget.renderWindow()->AddRenderer(renderer);
        vtkActorCollection* actors = shownScene->GetActors();
        // The collection keeps its own cursor, so it must be rewound in each iteration or the
        // second would copy no actors.
        actors->InitTraversal();
        while (vtkActor* actor = actors->GetNextActor()) {
            vtkNew<vtkPolyDataMapper> mapper;
            // The surface data is shared, but the mapper is new, so this render has to prepare the
            // geometry for drawing again.
            mapper->SetInputData(vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput()));
            // Makes the colour come from the actor's property and not from data arrays on the
            // surface.
            mapper->ScalarVisibilityOff();
            vtkNew<vtkActor> copy;
            copy->SetMapper(mapper);
            copy->GetProperty()->DeepCopy(actor->GetProperty());
            copy->SetVisibility(actor->GetVisibility());
            renderer->AddActor(copy);
        }
        // Comes after the actors are added because the camera is fitted to their bounds.
        renderer->ResetCamera();
        state.ResumeTiming();
        widget.renderWindow()->Render();
        state.PauseTiming();
        // Without this the next iteration would draw the old renderer as well as its own.
        widget.renderWindow()->RemoveRenderer(renderer);
        state.ResumeTiming();
    }
}
BENCHMARK(SetupView_BareFirstRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SetupView_AddWallColor(benchmark::State& state)
{
    const QString dir = thousandPatchCube();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    ShownView shown;
    shown.view.setBoundaryView(dir);
    const QList<strWall> walls = allWalls();
    // No hold is taken here, so any render the call makes is part of the time.
    for (auto _ : state)
        shown.view.addWallColor(walls);
}
BENCHMARK(SetupView_AddWallColor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void SetupView_BareColorsAndOneRender(benchmark::State& state)
{
    const QString dir = thousandPatchCube();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    ShownView shown;
    shown.view.setBoundaryView(dir);
    // Plain pointers owned by the scene; they stay valid because the boundary is not loaded again
    // while they are in use.
    std::vector<vtkActor*> actors;
    vtkActorCollection* all = shown.view.sceneRenderer()->GetActors();
    all->InitTraversal();
    while (vtkActor* actor = all->GetNextActor())
        actors.push_back(actor);
    for (auto _ : state) {
        for (vtkActor* actor : actors) {
            // VTK takes colour parts from 0 to 1, so 150 of 255 becomes about 0.59.
            actor->GetProperty()->SetColor(150 / 255.0, 110 / 255.0, 50 / 255.0);
            // An opacity below 1 sends the actors through VTK's translucent drawing, which costs
            // more than opaque drawing.
            actor->GetProperty()->SetOpacity(0.8);
        }
        shown.window()->Render();
    }
}
BENCHMARK(SetupView_BareColorsAndOneRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void SetupView_ResetAndColorSlots(benchmark::State& state)
{
    const QString dir = thousandPatchCube();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    ShownView shown;
    shown.view.setBoundaryView(dir);
    QList<strInlet> inlets;
    QList<strOutlet> outlets;
    QList<strSymmetry> symmetries;
    // The patches are shared out without overlap: 0 to 9 are inlets, 10 to 19 outlets and 20 to 29
    // symmetries.
    for (int i = 0; i < 10; ++i) {
        strInlet inlet;
        inlet.geometryName = wallPatchName(i);
        inlet.inletType = QStringLiteral("Velocity");
        inlets.append(inlet);
        strOutlet outlet;
        outlet.geometryName = wallPatchName(10 + i);
        outlets.append(outlet);
        symmetries.append(strSymmetry{wallPatchName(20 + i)});
    }
    // Skips the 30 patches used above, leaving 970 walls.
    const QList<strWall> walls = allWalls().mid(30);
    for (auto _ : state) {
        // Lives until the end of the loop body, so its release falls inside the timed iteration,
        // after all the colour calls.
        setupWindow::RenderHold hold(&shown.view);
        shown.view.resetPatchColors(false);
        shown.view.addInletColor(inlets);
        shown.view.addOutletColor(outlets);
        shown.view.addWallColor(walls);
        shown.view.addSymmetryColor(symmetries);
        // The empty list still runs the fifth slot, with no interfaces to colour.
        shown.view.addInterfaceColor({});
    }
}
BENCHMARK(SetupView_ResetAndColorSlots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void SetupView_BareRender(benchmark::State& state)
{
    const QString dir = thousandPatchCube();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    ShownView shown;
    shown.view.setBoundaryView(dir);
    // Nothing changes between iterations, so this is the cost of redrawing a scene that is already
    // loaded.
    for (auto _ : state)
        shown.window()->Render();
}
BENCHMARK(SetupView_BareRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
