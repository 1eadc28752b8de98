// The plane slicer against VTK's cutter on the same grid and plane: 100^3 unit hexahedra with a
// point and a cell field, cut by an oblique plane, after the grid has its cell links.
//   build/bench/vrix_bench --benchmark_filter=PostCompute
#include "post/compute/planeslicer.h"

#include <benchmark/benchmark.h>

#include <vtkCellData.h>
#include <vtkCutter.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

namespace {

vtkUnstructuredGrid* benchGrid()
{
    static vtkSmartPointer<vtkUnstructuredGrid> grid = [] {
        const int n = 100;
        auto g = vtkSmartPointer<vtkUnstructuredGrid>::New();
        vtkNew<vtkPoints> points;
        for (int k = 0; k <= n; ++k)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i)
                    points->InsertNextPoint(i, j, k);
        g->SetPoints(points);
        g->Allocate(n * n * n);
        const auto at = [n](int i, int j, int k) { return vtkIdType(i + (n + 1) * (j + (n + 1) * k)); };
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const vtkIdType ids[8] = {at(i, j, k), at(i + 1, j, k), at(i + 1, j + 1, k),
                                              at(i, j + 1, k), at(i, j, k + 1), at(i + 1, j, k + 1),
                                              at(i + 1, j + 1, k + 1), at(i, j + 1, k + 1)};
                    g->InsertNextCell(VTK_HEXAHEDRON, 8, ids);
                }
        vtkNew<vtkDoubleArray> p;
        p->SetName("p");
        p->SetNumberOfTuples(g->GetNumberOfPoints());
        for (vtkIdType i = 0; i < g->GetNumberOfPoints(); ++i)
            p->SetValue(i, g->GetPoint(i)[0]);
        g->GetPointData()->AddArray(p);
        vtkNew<vtkDoubleArray> c;
        c->SetName("T");
        c->SetNumberOfTuples(g->GetNumberOfCells());
        c->FillValue(300.0);
        g->GetCellData()->AddArray(c);
        g->BuildLinks();
        return g;
    }();
    return grid;
}

const std::array<float, 3> kOrigin{50.3f, 50.1f, 50.2f};
const std::array<float, 3> kNormal{0.3f, 0.5f, 0.8f};

void BM_PostCompute_SliceByPlane(benchmark::State& state)
{
    vtkUnstructuredGrid* grid = benchGrid();
    vtkIdType triangles = 0;
    for (auto _ : state) {
        auto slice = sliceByPlane(grid, kOrigin, kNormal);
        triangles = slice ? slice->GetNumberOfCells() : 0;
    }
    state.counters["triangles"] = double(triangles);
}

void BM_PostCompute_VtkCutter(benchmark::State& state)
{
    vtkUnstructuredGrid* grid = benchGrid();
    for (auto _ : state) {
        vtkNew<vtkPlane> plane;
        plane->SetOrigin(kOrigin[0], kOrigin[1], kOrigin[2]);
        plane->SetNormal(kNormal[0], kNormal[1], kNormal[2]);
        vtkNew<vtkCutter> cutter;
        cutter->SetCutFunction(plane);
        cutter->SetInputData(grid);
        cutter->Update();
        benchmark::DoNotOptimize(cutter->GetOutput()->GetNumberOfCells());
    }
}

BENCHMARK(BM_PostCompute_SliceByPlane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_VtkCutter)->Unit(benchmark::kMillisecond);

}  // namespace
