// The plane slicer against VTK's cutter on the same grid and plane: 100^3 unit hexahedra with a
// point and a cell field, cut by an oblique plane, after the grid has its cell links. The
// surface statistics and the volumetric flow on that slice against vtkIntegrateAttributes on
// the same triangles, and a patch mass flow from a face flux of 10,000 faces against one read
// of the file. The slicer and the cutter also on a polyhedral dual mesh of about 200,000 cells
// that OpenFOAM's polyDualMesh makes of a 57^3 box (skipped without OpenFOAM).
//   build/bench/vrix_bench --benchmark_filter=PostCompute
#include "foambench.h"
#include "post/compute/flowintegrals.h"
#include "post/compute/planeslicer.h"
#include "post/compute/resultreader.h"
#include "post/compute/surfacereports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <charconv>

#include <vtkCellData.h>
#include <vtkCompositeDataIterator.h>
#include <vtkCutter.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkIntegrateAttributes.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

namespace {

// The point field "p" = x and the cell field "T" = 300, and the grid's cell links.
void addBenchFields(vtkUnstructuredGrid* g)
{
    // Linear in x, so interpolation along a straight cut edge gives back the x of the cut point:
    // halfway between x = 50 and x = 51 the value is 50.5.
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
    // The links are built from the cells, so this comes after the last cell is inserted. It runs
    // while the grid is set up, outside the timed loops.
    g->BuildLinks();
}

// Built on the first call and shared by the later ones. The static smart pointer owns the grid;
// callers borrow the raw pointer and must leave the grid unchanged, since the other benchmarks
// measure on the same object.
vtkUnstructuredGrid* benchGrid()
{
    static vtkSmartPointer<vtkUnstructuredGrid> grid = [] {
        const int n = 100;
        auto g = vtkSmartPointer<vtkUnstructuredGrid>::New();
        vtkNew<vtkPoints> points;
        // x runs fastest, then y, then z. The index formula in `at` relies on this order, so the
        // two must change together.
        for (int k = 0; k <= n; ++k)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i)
                    points->InsertNextPoint(i, j, k);
        g->SetPoints(points);
        g->Allocate(n * n * n);
        // With n = 100 there are 101 points a side, so at(1, 2, 3) = 1 + 101 * (2 + 101 * 3) =
        // 30806. The largest id is 1,030,300, which the int arithmetic holds before the cast.
        const auto at = [n](int i, int j, int k) { return vtkIdType(i + (n + 1) * (j + (n + 1) * k)); };
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    // VTK's hexahedron order: the four corners of the lower face in turn, then the
                    // four above them in the same turn. The first cell is 0, 1, 102, 101, 10201,
                    // 10202, 10303, 10302.
                    const vtkIdType ids[8] = {at(i, j, k), at(i + 1, j, k), at(i + 1, j + 1, k),
                                              at(i, j + 1, k), at(i, j, k + 1), at(i + 1, j, k + 1),
                                              at(i + 1, j + 1, k + 1), at(i, j + 1, k + 1)};
                    g->InsertNextCell(VTK_HEXAHEDRON, 8, ids);
                }
        addBenchFields(g);
        return g;
    }();
    return grid;
}

// The plane is 0.3x + 0.5y + 0.8z = 80.3, so up to float rounding it also meets some grid points,
// such as (1, 0, 100), and not just the insides of edges.
const std::array<float, 3> kOrigin{50.3f, 50.1f, 50.2f};
// Not of unit length: the squares add up to 0.98, a length of about 0.99. The slicer and the
// cutter both get it as it stands.
const std::array<float, 3> kNormal{0.3f, 0.5f, 0.8f};

// The slicer, and VTK's cutter, on a grid and plane; a null grid skips the benchmark.
void sliceBench(benchmark::State& state, vtkUnstructuredGrid* grid,
                const std::array<float, 3>& origin)
{
    // Only the dual grid can be null. The return matters as well as the skip, because the counters
    // after the loop read the grid.
    if (!grid) {
        state.SkipWithError("no polyDualMesh grid (OpenFOAM missing?)");
        return;
    }
    vtkIdType triangles = 0;
    for (auto _ : state) {
        auto slice = sliceByPlane(grid, origin, kNormal);
        // A null slice counts as no triangles. The count kept is that of the last pass; each pass
        // cuts the same grid by the same plane.
        triangles = slice ? slice->GetNumberOfCells() : 0;
    }
    state.counters["cells"] = double(grid->GetNumberOfCells());
    state.counters["triangles"] = double(triangles);
}

void cutterBench(benchmark::State& state, vtkUnstructuredGrid* grid,
                 const std::array<float, 3>& origin)
{
    if (!grid) {
        state.SkipWithError("no polyDualMesh grid (OpenFOAM missing?)");
        return;
    }
    for (auto _ : state) {
        // Plane and cutter are new in each pass because a VTK filter whose input and settings have
        // not changed does no work on a second Update. Their creation and release are therefore
        // part of the time.
        vtkNew<vtkPlane> plane;
        plane->SetOrigin(origin[0], origin[1], origin[2]);
        plane->SetNormal(kNormal[0], kNormal[1], kNormal[2]);
        vtkNew<vtkCutter> cutter;
        // No contour value is set: a new cutter holds the single value 0, which is the plane
        // itself.
        cutter->SetCutFunction(plane);
        cutter->SetInputData(grid);
        cutter->Update();
        benchmark::DoNotOptimize(cutter->GetOutput()->GetNumberOfCells());
    }
}

void BM_PostCompute_SliceByPlane(benchmark::State& state)
{
    // The grid is an argument, so it is built before the timed loop starts, even when this is the
    // first benchmark to ask for it.
    sliceBench(state, benchGrid(), kOrigin);
}

void BM_PostCompute_VtkCutter(benchmark::State& state)
{
    cutterBench(state, benchGrid(), kOrigin);
}

// The polyhedral dual of a 57^3 box of unit size as the result reader gives it, with the same
// fields as the hexahedra; null without OpenFOAM.
vtkUnstructuredGrid* dualGrid()
{
    static QTemporaryDir dir;
    // Runs once, and a failure is kept too: after a null the other dual benchmark skips at once
    // instead of starting OpenFOAM again. The return type is spelled out because the lambda
    // returns both nullptr and a smart pointer.
    static vtkSmartPointer<vtkUnstructuredGrid> grid = []() -> vtkSmartPointer<vtkUnstructuredGrid> {
        using vrix::bench::runFoam;
        using vrix::bench::writeFoamText;
        const QString path = dir.path();
        // The && chain stops at the first step that fails, and its order counts: the dictionaries
        // come before blockMesh, and blockMesh makes the mesh that polyDualMesh turns into its
        // dual. With -overwrite the dual replaces that mesh in place. A dual has about one cell
        // for each point of the box, 58^3 = 195,112.
        const bool ok =
            writeFoamText(path + "/system/blockMeshDict",
                          "vertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) (0 0 1) (1 0 1) (1 1 1) "
                          "(0 1 1));\nblocks (hex (0 1 2 3 4 5 6 7) (57 57 57) simpleGrading "
                          "(1 1 1));\nboundary ( walls { type wall; faces ((0 3 2 1) (4 5 6 7) "
                          "(0 4 7 3) (1 2 6 5) (0 1 5 4) (3 7 6 2)); } );\n") &&
            writeFoamText(path + "/system/controlDict",
                          "application icoFoam; startFrom startTime; startTime 0; stopAt "
                          "endTime; endTime 1; deltaT 1; writeControl timeStep; writeInterval "
                          "1;\n") &&
            writeFoamText(path + "/system/fvSchemes",
                          "ddtSchemes { default Euler; } gradSchemes { default Gauss linear; } "
                          "divSchemes { default none; } laplacianSchemes { default Gauss linear "
                          "corrected; } interpolationSchemes { default linear; } snGradSchemes "
                          "{ default corrected; }\n") &&
            writeFoamText(path + "/system/fvSolution", "\n") && runFoam(path, "blockMesh") &&
            runFoam(path, "polyDualMesh", {"70", "-overwrite"}) &&
            writeFoamText(path + "/case.foam", "");
        if (!ok)
            return nullptr;
        auto reader = newResultReader(path + "/case.foam");
        vtkMultiBlockDataSet* output = readResultAt(reader, {}, 0.0);
        if (!output)
            return nullptr;
        vtkSmartPointer<vtkCompositeDataIterator> it;
        // NewIterator hands over a reference the caller must release; TakeReference adopts it
        // without adding a second one.
        it.TakeReference(output->NewIterator());
        for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
            if (auto* mesh = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject())) {
                // The grid gets its own object, so the bench fields and links are not added to the
                // reader's output. The shallow copy shares the mesh arrays by reference count,
                // which keeps them alive after the reader is gone.
                auto g = vtkSmartPointer<vtkUnstructuredGrid>::New();
                g->ShallowCopy(mesh);
                addBenchFields(g);
                return g;
            }
        return nullptr;
    }();
    return grid;
}

// The hexahedra's plane, scaled to the unit box.
const std::array<float, 3> kDualOrigin{0.503f, 0.501f, 0.502f};

void BM_PostCompute_SliceByPlaneDual(benchmark::State& state)
{
    // Scaling the box evenly does not turn the plane, so only the origin differs from the
    // hexahedra's and kNormal serves both.
    sliceBench(state, dualGrid(), kDualOrigin);
}

void BM_PostCompute_VtkCutterDual(benchmark::State& state)
{
    cutterBench(state, dualGrid(), kDualOrigin);
}

// The slice with a velocity (1, 2, 3) at its points.
vtkPolyData* benchSlice()
{
    static vtkSmartPointer<vtkPolyData> slice = [] {
        auto s = sliceByPlane(benchGrid(), kOrigin, kNormal);
        vtkNew<vtkDoubleArray> u;
        u->SetName("U");
        // Set before the tuple count, which allocates tuples times components. The velocity's
        // product with kNormal is 0.3 + 1.0 + 2.4 = 3.7 at every point.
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
        // One pass makes all four reports in turn, so the time shown is their sum.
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
        // A new filter for each pass, as with the cutter. It integrates the slice's point and cell
        // arrays together but gives no minimum or maximum, so the work is close to that of the
        // four reports and not the same.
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
    // Written once for all the flux benchmarks. The file is closed when the lambda returns, so its
    // whole content is on disk before a benchmark opens it.
    static const bool written = [] {
        QDir().mkpath(dir.path() + "/1");
        QFile file(dir.path() + "/1/phi");
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QByteArray text = "FoamFile { version 2.0; format ascii; class surfaceScalarField; "
                          "object phi; }\ndimensions [1 0 -1 0 0 0 0];\ninternalField uniform 0;\n"
                          "boundaryField\n{\n    inlet\n    {\n        type calculated;\n"
                          "        value nonuniform List<scalar> 10000\n(\n";
        // The values run from -1e-4 to -1.09999e-4 and add up to about -1.05 kg/s; negative is
        // flow into the domain. Twelve digits keep neighbours, 1e-9 apart, distinct.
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
    // The time folder, patch name and face count repeat what fluxCase writes and must change with
    // it.
    for (auto _ : state)
        benchmark::DoNotOptimize(patchMassFlowFromFaceFlux(dir, "1", "inlet", 10000).value);
}

void BM_PostCompute_ReadFaceFluxFile(benchmark::State& state)
{
    const QString dir = fluxCase();
    for (auto _ : state) {
        QFile file(dir + "/1/phi");
        file.open(QIODevice::ReadOnly);
        // The decoding to a QString is timed along with the read, but no number is parsed.
        benchmark::DoNotOptimize(QString::fromUtf8(file.readAll()).size());
    }
}

// The floor of any reader of the list: the file read and each of its numbers converted.
void BM_PostCompute_ReadAndConvertFaceFluxFile(benchmark::State& state)
{
    const QString dir = fluxCase();
    for (auto _ : state) {
        QFile file(dir + "/1/phi");
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        // The 7 is the length of the searched text, five digits, a line break and the bracket, so
        // p starts just behind the bracket. The search depends on the exact layout fluxCase
        // writes.
        const char* p = bytes.constData() + bytes.indexOf("10000\n(") + 7;
        // The list's closing bracket is the last one in the file; only a semicolon and braces
        // follow it.
        const char* end = bytes.constData() + bytes.lastIndexOf(')');
        double sum = 0.0;
        while (p < end) {
            // from_chars does not skip leading blanks itself.
            while (p < end && (*p == ' ' || *p == '\n'))
                ++p;
            // Zero matters at the end of the list: the line break after the last number is
            // skipped, p reaches end, and from_chars finds nothing and leaves v alone, so the sum
            // gains 0.
            double v = 0.0;
            p = std::from_chars(p, end, v).ptr;
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_PostCompute_SliceStatistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_IntegrateAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_PatchMassFlowFromFaceFlux)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_ReadFaceFluxFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_ReadAndConvertFaceFluxFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_SliceByPlane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_VtkCutter)->Unit(benchmark::kMillisecond);
// The dual mesh is made only when one of these two runs, so a filter that leaves them out starts
// no OpenFOAM tool from here.
BENCHMARK(BM_PostCompute_SliceByPlaneDual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCompute_VtkCutterDual)->Unit(benchmark::kMillisecond);

}  // namespace
