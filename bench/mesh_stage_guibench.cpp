// The mesh view on a blockMesh box of 100 x 100 x 100 hexahedra (made once with the real
// blockMesh): showing it as a whole (read, quality of every cell, outer surface, edges) against
// OpenFOAM's reader alone, and the snapshot the mesh check takes of it. The CPU column counts
// every thread of the process (VTK's thread pool, the renderer's threads): the time the work
// takes on one core.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=MeshView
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
    static const QString folder = []() -> QString {
        const QString dir = QDir::tempPath() + QStringLiteral("/vrix-bench-meshview");
        if (QFile::exists(dir + QStringLiteral("/constant/polyMesh/owner")))
            return dir;
        QDir().mkpath(dir + QStringLiteral("/system"));
        auto write = [&](const QString& name, const QByteArray& body) {
            QFile file(dir + name);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write("FoamFile { version 2.0; format ascii; class dictionary; object x; }\n" + body);
        };
        write(QStringLiteral("/system/controlDict"),
              "application none; startFrom startTime; startTime 0; stopAt endTime; endTime 1; "
              "deltaT 1; writeControl timeStep; writeInterval 1;\n");
        write(QStringLiteral("/system/blockMeshDict"),
              "convertToMeters 1;\nvertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) (0 0 1) (1 0 1) "
              "(1 1 1) (0 1 1));\nblocks (hex (0 1 2 3 4 5 6 7) (100 100 100) simpleGrading (1 1 "
              "1));\nedges ();\nboundary (walls { type wall; faces ((0 4 7 3) (1 2 6 5) (0 1 5 "
              "4) (3 7 6 2) (0 3 2 1) (4 5 6 7)); });\n");
        QFile(dir + QStringLiteral("/case.foam")).open(QIODevice::WriteOnly);
        const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
        QProcess process;
        process.setProcessEnvironment(install.environment());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(install.executable(QStringLiteral("blockMesh")), {QStringLiteral("-case"), dir});
        if (!process.waitForFinished(600000) || process.exitCode() != 0)
            return {};
        return dir;
    }();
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
    for (auto _ : state)
        benchmark::DoNotOptimize(view.regionSnapshots().size());
}
BENCHMARK(MeshView_RegionSnapshots)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
