// The mesh view on a blockMesh box of 100 x 100 x 100 hexahedra (made once with the real
// blockMesh): showing it as a whole (read, quality of every cell, outer surface, edges) against
// OpenFOAM's reader alone, and the snapshot the mesh check takes of it. The CPU column counts
// every thread of the process (VTK's thread pool, the renderer's threads): the time the work
// takes on one core.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=MeshView
#include "guibench.h"
#include "mesh/stage/meshwindow.h"
#include "platform/openfoam.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>

namespace {

QString boxCase()
{
    static const QString folder =
        vrix::bench::blockMeshCube(QDir::tempPath() + QStringLiteral("/vrix-bench-meshview"));
    return folder;
}

void MeshView_ReaderAlone(benchmark::State& state)
{
    const QString dir = boxCase();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    for (auto _ : state) {
        vtkNew<vtkOpenFOAMReader> reader;
        reader->SetFileName(QFile::encodeName(dir + QStringLiteral("/case.foam")).constData());
        reader->SetDecomposePolyhedra(0);
        reader->SetSkipZeroTime(1);
        reader->SetCreateCellToPoint(0);
        reader->UpdateInformation();
        reader->EnableAllPatchArrays();
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput());
    }
}
BENCHMARK(MeshView_ReaderAlone)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void MeshView_SetMeshView(benchmark::State& state)
{
    const QString dir = boxCase();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    meshWindow view;
    view.resize(800, 600);
    view.show();
    for (auto _ : state)
        view.setMeshView(dir);
    state.counters["cells"] = view.regions().isEmpty() ? 0.0 : double(view.regions()[0].distribution.cellCount);
}
BENCHMARK(MeshView_SetMeshView)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void MeshView_RegionSnapshots(benchmark::State& state)
{
    const QString dir = boxCase();
    if (dir.isEmpty())
        return state.SkipWithError("blockMesh did not run");
    meshWindow view;
    view.setMeshView(dir);
    // A hidden view reads its mesh when first asked for it: that read is not the copy timed.
    benchmark::DoNotOptimize(view.regions().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(view.regionSnapshots().size());
}
BENCHMARK(MeshView_RegionSnapshots)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
