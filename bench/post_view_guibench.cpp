// The result view's plane contour (slice, mapper, bar, camera, render and the 800 x 500 image)
// against the bare VTK pipeline on the same grid and window size (cutter, mapper, render, image
// grab, PNG), and the own plane slicer alone, on boxes of 1 M and 4 M hexahedra built in code.
// The view draws itself at its own size at its next paint, after the image: "Shown" includes
// that paint.
// Further: streamlines from 1,000 seeds against the mask and tracer alone, one step of 1,000
// travelling balls without a render, and the first Q-criterion range against the gradient
// filter alone, on a swirling flow through the 1 M box.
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
#include <vtkGradientFilter.h>
#include <vtkInformation.h>
#include <vtkMaskPoints.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkStreamTracer.h>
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

// Draws the plane contour over and over; `shown` lets the view paint after each draw.
void drawContours(benchmark::State& state, bool shown)
{
    vtkSmartPointer<vtkUnstructuredGrid> grid = hexBox(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    postWindow view;
    vrix::bench::showExposed(view, 900, 600);
    view.setResultDir(dir.path() + QStringLiteral("/Result"));
    view.setVolumeGrid(grid);
    vrix::bench::settle();
    for (auto _ : state) {
        view.drawContourOnPlane(1, QStringLiteral("p"), QVector3D(0.5f, 0.5f, 0.37f),
                                QVector3D(0.2f, 0.1f, 1.0f));
        if (shown)
            vrix::bench::settle();
    }
}

void PostView_DrawContourOnPlane(benchmark::State& state)
{
    drawContours(state, false);
}
BENCHMARK(PostView_DrawContourOnPlane)->Arg(100)->Arg(159)->Unit(benchmark::kMillisecond);

// The same, and the view shown with the plot: the widget's paint that draws the scene at the
// view's own size after the image.
void PostView_DrawContourOnPlaneShown(benchmark::State& state)
{
    drawContours(state, true);
}
BENCHMARK(PostView_DrawContourOnPlaneShown)->Arg(100)->Arg(159)->Unit(benchmark::kMillisecond);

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

// The box with a velocity along x that turns about the box's x axis.
vtkSmartPointer<vtkUnstructuredGrid> swirlBox(int n)
{
    static QMap<int, vtkSmartPointer<vtkUnstructuredGrid>> made;
    if (made.contains(n))
        return made.value(n);
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->ShallowCopy(hexBox(n));
    vtkNew<vtkDoubleArray> u;
    u->SetName("U");
    u->SetNumberOfComponents(3);
    u->SetNumberOfTuples(grid->GetNumberOfPoints());
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        double at[3];
        grid->GetPoint(i, at);
        u->SetTuple3(i, 1.0, -(at[2] - 0.5), at[1] - 0.5);
    }
    grid->GetPointData()->AddArray(u);
    made.insert(n, grid);
    return grid;
}

// The inlet face x = 0 as m x m quads.
vtkSmartPointer<vtkPolyData> inletFace(int m)
{
    vtkNew<vtkPoints> points;
    for (int b = 0; b <= m; ++b)
        for (int a = 0; a <= m; ++a)
            points->InsertNextPoint(0.0, double(a) / m, double(b) / m);
    vtkNew<vtkCellArray> quads;
    for (int b = 0; b < m; ++b)
        for (int a = 0; a < m; ++a) {
            const vtkIdType quad[4] = {a + (m + 1) * b, a + 1 + (m + 1) * b,
                                       a + 1 + (m + 1) * (b + 1), a + (m + 1) * (b + 1)};
            quads->InsertNextCell(4, quad);
        }
    auto face = vtkSmartPointer<vtkPolyData>::New();
    face->SetPoints(points);
    face->SetPolys(quads);
    return face;
}

// A view showing the swirling box with its inlet, 1,000 seeds asked for.
struct StreamScene {
    QTemporaryDir dir;
    postWindow view;
    explicit StreamScene(int n, bool animate)
    {
        vrix::bench::showExposed(view, 900, 600);
        view.setResultDir(dir.path() + QStringLiteral("/Result"));
        view.setVolumeGrid(swirlBox(n));
        auto blocks = vtkSmartPointer<vtkMultiBlockDataSet>::New();
        blocks->SetBlock(0, inletFace(60));
        blocks->GetMetaData(0u)->Set(vtkCompositeDataSet::NAME(), "inlet");
        view.setBoundaryMB(blocks);
        view.setStreamSource(QStringLiteral("inlet"), false, 1000, animate);
        vrix::bench::settle();
    }
};

void PostView_DrawStream(benchmark::State& state)
{
    StreamScene scene(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        state.PauseTiming();
        scene.view.drawStream(false);
        state.ResumeTiming();
        scene.view.drawStream(true);
    }
}
BENCHMARK(PostView_DrawStream)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void PostView_MaskAndTracerAlone(benchmark::State& state)
{
    vtkSmartPointer<vtkUnstructuredGrid> grid = swirlBox(static_cast<int>(state.range(0)));
    vtkSmartPointer<vtkPolyData> face = inletFace(60);
    for (auto _ : state) {
        vtkNew<vtkMaskPoints> seeds;
        seeds->SetInputData(face);
        seeds->SetOnRatio(face->GetNumberOfPoints() / 1000);
        seeds->SetMaximumNumberOfPoints(1000);
        seeds->RandomModeOn();
        vtkNew<vtkStreamTracer> tracer;
        tracer->SetInputData(grid);
        tracer->SetSourceConnection(seeds->GetOutputPort());
        tracer->SetIntegrationDirectionToForward();
        tracer->SetIntegratorTypeToRungeKutta45();
        tracer->SetMaximumPropagation(1000.0);
        tracer->SetInitialIntegrationStep(0.05);
        tracer->SetTerminalSpeed(1e-12);
        tracer->SetComputeVorticity(false);
        tracer->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "U");
        tracer->Update();
        benchmark::DoNotOptimize(tracer->GetOutput()->GetNumberOfLines());
    }
}
BENCHMARK(PostView_MaskAndTracerAlone)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void PostView_BallStep(benchmark::State& state)
{
    StreamScene scene(static_cast<int>(state.range(0)), true);
    scene.view.drawStream(true);
    // Hidden, the step moves the balls and leaves the drawing to the next render.
    scene.view.hide();
    for (auto _ : state)
        QMetaObject::invokeMethod(&scene.view, "stepBalls", Qt::DirectConnection);
}
BENCHMARK(PostView_BallStep)->Arg(100)->Unit(benchmark::kMicrosecond);

void PostView_FirstQCriterionRange(benchmark::State& state)
{
    QTemporaryDir dir;
    postWindow view;
    vrix::bench::showExposed(view, 900, 600);
    view.setVolumeGrid(swirlBox(static_cast<int>(state.range(0))));
    vrix::bench::settle();
    double min = 0.0, max = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        view.setVolumeMB(nullptr);  // forgets the Q-criterion computed before
        state.ResumeTiming();
        benchmark::DoNotOptimize(view.isoFieldRange(QStringLiteral("QCriterion"), min, max));
    }
}
BENCHMARK(PostView_FirstQCriterionRange)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void PostView_GradientAlone(benchmark::State& state)
{
    vtkSmartPointer<vtkUnstructuredGrid> grid = swirlBox(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        vtkNew<vtkGradientFilter> gradient;
        gradient->SetInputData(grid);
        gradient->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "U");
        gradient->ComputeGradientOff();
        gradient->ComputeQCriterionOn();
        gradient->SetQCriterionArrayName("QCriterion");
        gradient->Update();
        benchmark::DoNotOptimize(gradient->GetOutput());
    }
}
BENCHMARK(PostView_GradientAlone)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
