// Quality metrics of the Mesh stage on a box of 100 x 100 x 100 hexahedra held in memory (the
// grid the OpenFOAM reader gives for a blockMesh box), without and with the check statistics,
// and the same box with its points numbered as a refined mesh numbers them.
//   build/bench/vrix_bench --benchmark_filter=MeshQuality
#include "mesh/stage/meshquality.h"

#include <benchmark/benchmark.h>

#include <vtkCellType.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include <vector>

namespace {

vtkSmartPointer<vtkUnstructuredGrid> makeHexBox(bool coarseFirst)
{
    constexpr int cells = 100, n = cells + 1;
    // Plain numbering, or the points at even (i, j, k) first as a refinement leaves them.
    std::vector<vtkIdType> ids(std::size_t(n) * n * n);
    vtkIdType next = 0;
    for (int pass = coarseFirst ? 0 : 1; pass < 2; ++pass)
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const bool coarse = i % 2 == 0 && j % 2 == 0 && k % 2 == 0;
                    if (coarseFirst && coarse != (pass == 0))
                        continue;
                    ids[std::size_t(i + n * (j + n * k))] = next++;
                }
    auto g = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(n * n * n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                points->SetPoint(ids[std::size_t(i + n * (j + n * k))], i * 0.01, j * 0.01,
                                 k * 0.01);
    g->SetPoints(points);
    g->Allocate(cells * cells * cells);
    auto id = [&](int i, int j, int k) { return ids[std::size_t(i + n * (j + n * k))]; };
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
}

vtkUnstructuredGrid* hexBox()
{
    static vtkSmartPointer<vtkUnstructuredGrid> grid = makeHexBox(false);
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

// The same box numbered as a refined mesh is: most faces share their smallest point id with
// many others.
void MeshQuality_RefinedNumbering(benchmark::State& state)
{
    static vtkSmartPointer<vtkUnstructuredGrid> grid = makeHexBox(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(computeMeshQuality(grid).cellCount);
    state.SetItemsProcessed(state.iterations() * grid->GetNumberOfCells());
}
BENCHMARK(MeshQuality_RefinedNumbering)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
