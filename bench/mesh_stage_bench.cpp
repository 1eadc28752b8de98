// Quality metrics of the Mesh stage on a box of 100 x 100 x 100 hexahedra held in memory (the
// grid the OpenFOAM reader gives for a blockMesh box), without and with the check statistics.
//   build/bench/vrix_bench --benchmark_filter=MeshQuality
#include "mesh/stage/meshquality.h"

#include <benchmark/benchmark.h>

#include <vtkCellType.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

namespace {

vtkUnstructuredGrid* hexBox()
{
    static vtkSmartPointer<vtkUnstructuredGrid> grid = [] {
        constexpr int cells = 100, n = cells + 1;
        auto g = vtkSmartPointer<vtkUnstructuredGrid>::New();
        vtkNew<vtkPoints> points;
        points->SetDataTypeToFloat();
        points->Allocate(n * n * n);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    points->InsertNextPoint(i * 0.01, j * 0.01, k * 0.01);
        g->SetPoints(points);
        g->Allocate(cells * cells * cells);
        auto id = [](int i, int j, int k) { return vtkIdType(i + n * (j + n * k)); };
        for (int k = 0; k < cells; ++k)
            for (int j = 0; j < cells; ++j)
                for (int i = 0; i < cells; ++i) {
                    const vtkIdType hex[8] = {id(i, j, k),         id(i + 1, j, k),
                                              id(i + 1, j + 1, k), id(i, j + 1, k),
                                              id(i, j, k + 1),     id(i + 1, j, k + 1),
                                              id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
                    g->InsertNextCell(VTK_HEXAHEDRON, 8, hex);
                }
        return g;
    }();
    return grid;
}

void MeshQuality_Distribution(benchmark::State& state)
{
    vtkUnstructuredGrid* grid = hexBox();
    for (auto _ : state)
        benchmark::DoNotOptimize(computeMeshQuality(grid).cellCount);
    state.SetItemsProcessed(state.iterations() * grid->GetNumberOfCells());
}
BENCHMARK(MeshQuality_Distribution)->Unit(benchmark::kMillisecond)->UseRealTime();

void MeshQuality_WithStatistics(benchmark::State& state)
{
    vtkUnstructuredGrid* grid = hexBox();
    for (auto _ : state) {
        MeshInspectionStats stats;
        benchmark::DoNotOptimize(computeMeshQuality(grid, &stats, [] { return false; }).cellCount);
    }
    state.SetItemsProcessed(state.iterations() * grid->GetNumberOfCells());
}
BENCHMARK(MeshQuality_WithStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
