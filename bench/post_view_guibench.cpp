// The result view's plane contour (slice, mapper, bar, camera, render and the 800 x 500 image)
// against the bare VTK pipeline on the same grid and window size (cutter, mapper, render, image
// grab, PNG), and the own plane slicer alone, on boxes of 1 M and 4 M hexahedra built in code.
// Run it on one core under Xvfb, for example:
//   taskset -c 0 xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=PostView
#include "guibench.h"

#include "platform/gui/vtkrenderwidget.h"
#include "post/compute/planeslicer.h"
#include "post/view/postwindow.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkDoubleArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkWindowToImageFilter.h>

namespace {

// n³ hexahedra over [0, 1]³ with a point array "p" = x + y + z.
vtkSmartPointer<vtkUnstructuredGrid> hexBox(int n)
{
    static QMap<int, vtkSmartPointer<vtkUnstructuredGrid>> made;
    if (made.contains(n))
        return made.value(n);
    const vtkIdType side = n + 1;
    vtkNew<vtkPoints> points;
    points->SetNumberOfPoints(side * side * side);
    vtkNew<vtkDoubleArray> p;
    p->SetName("p");
    p->SetNumberOfTuples(side * side * side);
    vtkIdType id = 0;
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i, ++id) {
                const double x = double(i) / n, y = double(j) / n, z = double(k) / n;
                points->SetPoint(id, x, y, z);
                p->SetValue(id, x + y + z);
            }
    vtkNew<vtkCellArray> cells;
    cells->AllocateExact(vtkIdType(n) * n * n, vtkIdType(n) * n * n * 8);
    const auto at = [side](vtkIdType i, vtkIdType j, vtkIdType k) { return i + side * (j + side * k); };
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const vtkIdType hex[8] = {at(i, j, k),         at(i + 1, j, k),
                                          at(i + 1, j + 1, k), at(i, j + 1, k),
                                          at(i, j, k + 1),     at(i + 1, j, k + 1),
                                          at(i + 1, j + 1, k + 1), at(i, j + 1, k + 1)};
                cells->InsertNextCell(8, hex);
            }
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->SetPoints(points);
    grid->SetCells(VTK_HEXAHEDRON, cells);
    grid->GetPointData()->AddArray(p);
    made.insert(n, grid);
    return grid;
}

void PostView_DrawContourOnPlane(benchmark::State& state)
{
    vtkSmartPointer<vtkUnstructuredGrid> grid = hexBox(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    postWindow view;
    vrix::bench::showExposed(view, 900, 600);
    view.setResultDir(dir.path() + QStringLiteral("/Result"));
    view.setVolumeGrid(grid);
    vrix::bench::settle();
    for (auto _ : state)
        view.drawContourOnPlane(1, QStringLiteral("p"), QVector3D(0.5f, 0.5f, 0.37f),
                                QVector3D(0.2f, 0.1f, 1.0f));
}
BENCHMARK(PostView_DrawContourOnPlane)->Arg(100)->Arg(159)->Unit(benchmark::kMillisecond);

void PostView_BarePipeline(benchmark::State& state)
{
    vtkSmartPointer<vtkUnstructuredGrid> grid = hexBox(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    vrix::VtkRenderWidget widget;
    vrix::bench::showExposed(widget, 900, 600);
    vtkGenericOpenGLRenderWindow* window = widget.renderWindow();
    vtkNew<vtkRenderer> renderer;
    window->AddRenderer(renderer);
    const std::string file = (dir.path() + QStringLiteral("/bare.png")).toStdString();
    for (auto _ : state) {
        vtkNew<vtkPlane> plane;
        plane->SetOrigin(0.5, 0.5, 0.37);
        plane->SetNormal(0.2, 0.1, 1.0);
        vtkNew<vtkCutter> cutter;
        cutter->SetInputData(grid);
        cutter->SetCutFunction(plane);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(cutter->GetOutputPort());
        mapper->SetScalarRange(0.0, 3.0);
        mapper->SelectColorArray("p");
        mapper->SetScalarModeToUsePointFieldData();
        vtkNew<vtkActor> actor;
        actor->SetMapper(mapper);
        renderer->AddActor(actor);
        renderer->ResetCamera();
        window->SetSize(800, 500);
        window->Render();
        vtkNew<vtkWindowToImageFilter> grab;
        grab->SetInput(window);
        grab->SetInputBufferTypeToRGBA();
        grab->ReadFrontBufferOff();
        vtkNew<vtkPNGWriter> writer;
        writer->SetFileName(file.c_str());
        writer->SetInputConnection(grab->GetOutputPort());
        writer->Write();
        renderer->RemoveActor(actor);
    }
}
BENCHMARK(PostView_BarePipeline)->Arg(100)->Arg(159)->Unit(benchmark::kMillisecond);

void PostView_SlicerAlone(benchmark::State& state)
{
    vtkSmartPointer<vtkUnstructuredGrid> grid = hexBox(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(sliceByPlane(grid, {0.5f, 0.5f, 0.37f}, {0.2f, 0.1f, 1.0f}));
}
BENCHMARK(PostView_SlicerAlone)->Arg(100)->Arg(159)->Unit(benchmark::kMillisecond);

// The slicer as the view calls it, with the outline of the cut cells.
void PostView_SlicerWithOutline(benchmark::State& state)
{
    vtkSmartPointer<vtkUnstructuredGrid> grid = hexBox(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        vtkNew<vtkPolyData> outline;
        benchmark::DoNotOptimize(
            sliceByPlane(grid, {0.5f, 0.5f, 0.37f}, {0.2f, 0.1f, 1.0f}, outline));
    }
}
BENCHMARK(PostView_SlicerWithOutline)->Arg(100)->Arg(159)->Unit(benchmark::kMillisecond);

}  // namespace
