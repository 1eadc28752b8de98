// The geometry view on the DTC hull (openfoam-examples, read in place; about 116k triangles):
// hovering in the face-naming pick onto a new face each move, against a bare cell pick plus a
// render of the same scene; a move within one face; and the body-edge overlay against
// vtkCleanPolyData plus vtkFeatureEdges on the same data.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench
#include "guibench.h"

#include "geometry/kernel/solid.h"
#include "geometry/model/stlimport.h"
#include "geometry/window/geowindow.h"
#include "geometry/window/shapepolydata.h"
#include "platform/gui/vtkrenderwidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <vtkActor.h>
#include <vtkCellData.h>
#include <vtkCellPicker.h>
#include <vtkCleanPolyData.h>
#include <vtkFeatureEdges.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>

#include <map>
#include <sstream>
#include <vector>

namespace {

// The hull as the Geometry stage hands a mesh body to the view: its tessellation with face
// regions, through the normals filter.
vtkSmartPointer<vtkPolyData> hullPolyData()
{
    static vtkSmartPointer<vtkPolyData> hull = [] {
        if (vrix::bench::hullStlText().empty())
            return vtkSmartPointer<vtkPolyData>();
        std::istringstream text(vrix::bench::hullStlText());
        const auto imported = vrix::geometry::readStl(text, {});
        if (imported.bodies.empty())
            return vtkSmartPointer<vtkPolyData>();
        auto data = vrix::geoview::solidMeshPolyData(
            vrix::geometry::tessellateSolid(imported.bodies.front(), 128));
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputData(data);
        normals->ConsistencyOn();
        normals->Update();
        return vtkSmartPointer<vtkPolyData>(normals->GetOutput());
    }();
    return hull;
}

// One shown view holding the hull, in the face-naming pick, with pointer positions that each
// land on another face than the one before.
struct HullView {
    geoWindow window;
    vtkActor* hull = nullptr;
    std::vector<QPointF> newFaceEachMove;
    std::vector<QPointF> withinOneFace;

    HullView()
    {
        vrix::bench::showExposed(window, 800, 600);
        window.showShape(QStringLiteral("Hull"), hullPolyData(), true, false);
        settle();
        // A right click on empty space starts the face-naming pick.
        click(Qt::RightButton, {3, 3});

        vtkPropCollection* props = window.viewRenderer()->GetViewProps();
        props->InitTraversal();
        while (vtkProp* prop = props->GetNextProp())
            if (auto* actor = vtkActor::SafeDownCast(prop))
                if (auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper()))
                    if (mapper->GetInput() && mapper->GetInput()->GetNumberOfCells() > 100000)
                        hull = actor;

        // Sample the view for faces that hold still under a few pixels of movement.
        std::map<int, QPointF> faces;
        for (int y = 40; y < 560; y += 8)
            for (int x = 40; x < 760; x += 8) {
                const QPointF at(x, y);
                const int face = window.pickShape(at, true, true).face;
                if (face < 0 || faces.count(face))
                    continue;
                bool steady = true;
                for (QPointF d : {QPointF(3, 0), QPointF(-3, 0), QPointF(0, 3), QPointF(0, -3)})
                    steady = steady && window.pickShape(at + d, true, true).face == face;
                if (steady)
                    faces[face] = at;
            }
        for (const auto& [face, at] : faces) {
            newFaceEachMove.push_back(at);
            if (withinOneFace.empty())
                withinOneFace = {at, at + QPointF(2, 1), at + QPointF(-1, 2)};
        }
    }

    void settle() { vrix::bench::settle(); }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        vrix::bench::sendMouse(window.renderWidget(), type, at, button, held);
    }

    void click(Qt::MouseButton button, QPointF at)
    {
        send(QEvent::MouseButtonPress, at, button, button);
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
        settle();
    }

    void hover(QPointF at)
    {
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        settle();
    }

    vtkMTimeType faceColourTime() const
    {
        vtkPolyData* data = vtkPolyDataMapper::SafeDownCast(hull->GetMapper())->GetInput();
        vtkDataArray* colours = data->GetCellData()->GetScalars();
        return colours ? colours->GetMTime() : 0;
    }
};

// Made once and kept to the end of the process: a widget must not outlive the application
// object, which main destroys before the statics.
HullView* hullView()
{
    static HullView* view = hullPolyData() ? new HullView : nullptr;
    return view;
}

bool ready(benchmark::State& state, HullView* view)
{
    if (!view || !view->hull || view->newFaceEachMove.size() < 2) {
        state.SkipWithError("the DTC hull sample is not installed or shows no faces");
        return false;
    }
    return true;
}

void BM_HoverNewFace_Hull(benchmark::State& state)
{
    HullView* view = hullView();
    if (!ready(state, view))
        return;
    std::size_t next = 0;
    for (auto _ : state)
        view->hover(view->newFaceEachMove[next++ % view->newFaceEachMove.size()]);
    state.counters["faces"] = double(view->newFaceEachMove.size());
}

void BM_HoverWithinOneFace_Hull(benchmark::State& state)
{
    HullView* view = hullView();
    if (!ready(state, view))
        return;
    view->hover(view->withinOneFace.front());
    const vtkMTimeType coloured = view->faceColourTime();
    std::size_t next = 0;
    for (auto _ : state)
        view->hover(view->withinOneFace[next++ % view->withinOneFace.size()]);
    if (view->faceColourTime() != coloured)
        state.SkipWithError("a move within one face rebuilt the face colours");
}

// What the hover must cost no more than 1.5 times: a bare cell pick and a render.
void BM_BarePickAndRender_Hull(benchmark::State& state)
{
    HullView* view = hullView();
    if (!ready(state, view))
        return;
    vtkRenderer* renderer = view->window.viewRenderer();
    vtkRenderWindow* renderWindow = view->window.renderWidget()->renderWindow();
    vtkNew<vtkCellPicker> picker;
    picker->SetTolerance(1e-6);
    picker->AddPickList(view->hull);
    picker->PickFromListOn();
    const double ratio = view->window.renderWidget()->devicePixelRatioF();
    const double height = view->window.renderWidget()->height();
    std::size_t next = 0;
    for (auto _ : state) {
        const QPointF at = view->newFaceEachMove[next++ % view->newFaceEachMove.size()];
        picker->Pick(at.x() * ratio, (height - 1 - at.y()) * ratio, 0.0, renderer);
        renderWindow->Render();
        view->settle();
    }
}

void BM_BodyEdgeOverlay_Hull(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> hull = hullPolyData();
    if (!hull) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    for (auto _ : state) {
        auto lines = vrix::geoview::bodyEdgeLines(hull);
        benchmark::DoNotOptimize(lines->GetNumberOfLines());
    }
    state.counters["lines"] = double(vrix::geoview::bodyEdgeLines(hull)->GetNumberOfLines());
}

// What the overlay must cost no more than 1.5 times.
void BM_CleanAndFeatureEdges_Hull(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> hull = hullPolyData();
    if (!hull) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    vtkIdType lines = 0;
    for (auto _ : state) {
        vtkNew<vtkCleanPolyData> clean;
        clean->SetInputData(hull);
        clean->PointMergingOn();
        clean->SetTolerance(1e-9);
        vtkNew<vtkFeatureEdges> edges;
        edges->SetInputConnection(clean->GetOutputPort());
        edges->Update();
        lines = edges->GetOutput()->GetNumberOfLines();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
}

}  // namespace

BENCHMARK(BM_HoverNewFace_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverWithinOneFace_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePickAndRender_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyEdgeOverlay_Hull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanAndFeatureEdges_Hull)->Unit(benchmark::kMillisecond);
