// The plane slicer against VTK's cutter on the same grid and plane: 100^3 unit hexahedra with a
// point and a cell field, cut by an oblique plane, after the grid has its cell links. The
// surface statistics and the volumetric flow on that slice against vtkIntegrateAttributes on
// the same triangles, and a patch mass flow from a face flux of 10,000 faces against one read
// of the file.
//   build/bench/vrix_bench --benchmark_filter=PostCompute
#include "post/compute/flowintegrals.h"
#include "post/compute/planeslicer.h"
#include "post/compute/surfacereports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vtkCellData.h>
#include <vtkCutter.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkIntegrateAttributes.h>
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

// The slice with a velocity (1, 2, 3) at its points.
vtkPolyData* benchSlice()
{
    static vtkSmartPointer<vtkPolyData> slice = [] {
        auto s = sliceByPlane(benchGrid(), kOrigin, kNormal);
        vtkNew<vtkDoubleArray> u;
        u->SetName("U");
        u->SetNumberOfComponents(3);
        u->SetNumberOfTuples(s->GetNumberOfPoints());
        for (vtkIdType i = 0; i < s->GetNumberOfPoints(); ++i)
            u->SetTuple3(i, 1.0, 2.0, 3.0);
        s->GetPointData()->AddArray(u);
        return s;
    }();
    return slice;
}

void BM_PostCompute_SliceStatistics(benchmark::State& state)
{
    vtkPolyData* slice = benchSlice();
    for (auto _ : state) {
        benchmark::DoNotOptimize(surfaceAreaAverage(slice, nullptr, "p").value);
        benchmark::DoNotOptimize(surfaceMinimum(slice, nullptr, "p", false).value);
        benchmark::DoNotOptimize(surfaceMaximum(slice, nullptr, "p", false).value);
        benchmark::DoNotOptimize(surfaceVolumetricFlow(slice, benchGrid(), false, kNormal).value);
    }
    state.counters["triangles"] = double(slice->GetNumberOfCells());
}

void BM_PostCompute_IntegrateAttributes(benchmark::State& state)
{
    vtkPolyData* slice = benchSlice();
    for (auto _ : state) {
        vtkNew<vtkIntegrateAttributes> integrate;
        integrate->SetInputData(slice);
        integrate->Update();
        benchmark::DoNotOptimize(integrate->GetOutput()->GetNumberOfPoints());
    }
}

// A case whose time 1 holds a face flux in kg/s with a patch of 10,000 faces.
QString fluxCase()
{
    static QTemporaryDir dir;
    static const bool written = [] {
        QDir().mkpath(dir.path() + "/1");
        QFile file(dir.path() + "/1/phi");
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QByteArray text = "FoamFile { version 2.0; format ascii; class surfaceScalarField; "
                          "object phi; }\ndimensions [1 0 -1 0 0 0 0];\ninternalField uniform 0;\n"
                          "boundaryField\n{\n    inlet\n    {\n        type calculated;\n"
                          "        value nonuniform List<scalar> 10000\n(\n";
        for (int i = 0; i < 10000; ++i)
            text += QByteArray::number(-1e-4 - 1e-9 * i, 'g', 12) + "\n";
        text += ")\n;\n    }\n}\n";
        return file.write(text) == text.size();
    }();
    return written ? dir.path() : QString();
}

void BM_PostCompute_PatchMassFlowFromFaceFlux(benchmark::State& state)
{
    const QString dir = fluxCase();
    for (auto _ : state)
        benchmark::DoNotOptimize(patchMassFlowFromFaceFlux(dir, "1", "inlet", 10000).value);
}

void BM_PostCompute_ReadFaceFluxFile(benchmark::State& state)
{
    const QString dir = fluxCase();
    for (auto _ : state) {
        QFile file(dir + "/1/phi");
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(QString::fromUtf8(file.readAll()).size());
    }
}

BENCHMARK(BM_PostCompute_SliceStatistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_IntegrateAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_PatchMassFlowFromFaceFlux)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_ReadFaceFluxFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_SliceByPlane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_VtkCutter)->Unit(benchmark::kMillisecond);

}  // namespace
