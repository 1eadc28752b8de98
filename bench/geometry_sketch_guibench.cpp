// The geometry view's line tool on a busy sketch: 2,000 lines and 500 points on the XY plane.
// One mouse move with the line's start placed (hover router, cursor point with the point pick
// and end-point snapping, rubber band, value panel) against the bare cost of one point pick and
// one cell pick on the same scene, which it should stay within twice of.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=Sketch
#include "guibench.h"

#include "geometry/kernel/edge.h"
#include "geometry/window/geowindow.h"
#include "platform/gui/vtkrenderwidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkFieldData.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointPicker.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using vrix::geometry::Point3;

struct SketchView {
    geoWindow window;
    vtkActor* pointGlyphs = nullptr;
    std::vector<vtkActor*> lineActors;
    std::vector<QPointF> moves;

    SketchView()
    {
        vrix::bench::showExposed(window, 800, 600);

        std::mt19937 random(19);
        std::uniform_real_distribution<double> where(-1.0, 1.0);
        std::uniform_real_distribution<double> length(0.02, 0.2);
        std::uniform_real_distribution<double> angle(0.0, 2.0 * std::numbers::pi);
        for (int i = 0; i < 2000; ++i) {
            const Point3 a{where(random), where(random), 0.0};
            const double l = length(random);
            const double t = angle(random);
            const Point3 b{a.x + l * std::cos(t), a.y + l * std::sin(t), 0.0};
            vrix::geometry::Edge line;
            vrix::geometry::lineEdge(a, b, line);
            const QString name = QStringLiteral("Lin%1").arg(i + 1);
            window.setNativeEdge(name, line);
            window.showEdgePolyline(name, {a, b});
        }
        for (int i = 0; i < 500; ++i)
            window.setPoint(QStringLiteral("Pnt%1").arg(i + 1), where(random), where(random),
                            0.0);
        window.setSketchMode(true);
        window.setSketchLinePlacement(true);
        settle();

        vtkPropCollection* props = window.viewRenderer()->GetViewProps();
        props->InitTraversal();
        while (vtkProp* prop = props->GetNextProp()) {
            auto* actor = vtkActor::SafeDownCast(prop);
            auto* mapper = actor ? vtkPolyDataMapper::SafeDownCast(actor->GetMapper()) : nullptr;
            vtkPolyData* data = mapper ? mapper->GetInput() : nullptr;
            if (!data || !actor->GetVisibility())
                continue;
            if (data->GetFieldData()->GetAbstractArray("GeometryPointName"))
                pointGlyphs = actor;
            else if (actor->GetPickable() && data->GetNumberOfLines() == 1 &&
                     data->GetNumberOfPoints() == 2)
                lineActors.push_back(actor);
        }

        // The line's start in the middle, then the pointer anywhere over the sketch.
        click({400, 300});
        std::uniform_real_distribution<double> x(40.0, 760.0);
        std::uniform_real_distribution<double> y(40.0, 560.0);
        for (int i = 0; i < 256; ++i)
            moves.emplace_back(x(random), y(random));
    }

    void settle() { vrix::bench::settle(); }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        vrix::bench::sendMouse(window.renderWidget(), type, at, button, held);
    }

    void click(QPointF at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        settle();
    }
};

// Made once and kept to the end of the process (a widget must not outlive the application).
SketchView* sketchView()
{
    static SketchView* view = new SketchView;
    return view;
}

bool ready(benchmark::State& state, SketchView* view)
{
    if (!view->pointGlyphs || view->lineActors.size() != 2000 ||
        !view->window.sketchConstructionInProgress()) {
        state.SkipWithError("the sketch scene did not come up");
        return false;
    }
    return true;
}

void BM_SketchLineToolMove(benchmark::State& state)
{
    SketchView* view = sketchView();
    if (!ready(state, view))
        return;
    std::size_t next = 0;
    for (auto _ : state) {
        view->send(QEvent::MouseMove, view->moves[next++ % view->moves.size()], Qt::NoButton,
                   Qt::NoButton);
        // Draw now and then, outside the timing, as the event loop would.
        if (next % 16 == 0) {
            state.PauseTiming();
            view->settle();
            state.ResumeTiming();
        }
    }
    state.counters["lines"] = double(view->lineActors.size());
}

// The bare cost the move should stay within twice of: one point pick on the point glyphs and
// one cell pick over the line actors, with the view's tolerances (7 and 5 pixels).
void BM_SketchBarePointAndCellPick(benchmark::State& state)
{
    SketchView* view = sketchView();
    if (!ready(state, view))
        return;
    vtkRenderer* renderer = view->window.viewRenderer();
    const int* size = view->window.renderWidget()->renderWindow()->GetActualSize();
    const double widgetWidth = view->window.renderWidget()->width();
    const double widgetHeight = view->window.renderWidget()->height();
    const double perPixel = size[0] / widgetWidth / std::hypot(size[0], size[1]);
    vtkNew<vtkPointPicker> points;
    points->SetTolerance(7.0 * perPixel);
    points->AddPickList(view->pointGlyphs);
    points->PickFromListOn();
    vtkNew<vtkCellPicker> cells;
    cells->SetTolerance(5.0 * perPixel);
    for (vtkActor* line : view->lineActors)
        cells->AddPickList(line);
    cells->PickFromListOn();
    const double ratio = size[0] / widgetWidth;
    std::size_t next = 0;
    for (auto _ : state) {
        const QPointF at = view->moves[next++ % view->moves.size()];
        const double x = at.x() * ratio;
        const double y = size[1] * (widgetHeight - 1 - at.y()) / widgetHeight;
        benchmark::DoNotOptimize(points->Pick(x, y, 0.0, renderer));
        benchmark::DoNotOptimize(cells->Pick(x, y, 0.0, renderer));
    }
}

}  // namespace

BENCHMARK(BM_SketchLineToolMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SketchBarePointAndCellPick)->Unit(benchmark::kMicrosecond);
