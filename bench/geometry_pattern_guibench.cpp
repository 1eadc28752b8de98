// The pattern tool's preview with the DTC hull selected outside the sketch, count 8 along the
// picked Z axis: one pointer move (hover router, pointer point, step from the pointer, the seven
// copies, gizmo, panel and render) against the same seven copies built with
// vtkTransformPolyDataFilter and vtkAppendPolyData, which it should stay within 1.5 times of:
// built only, and built and drawn once in the same view as the preview draws them.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=Pattern
#include "guibench.h"

#include "geometry/kernel/solid.h"
#include "geometry/model/stlimport.h"
#include "geometry/window/displayprojection.h"
#include "geometry/window/geowindow.h"
#include "geometry/window/overlayactor.h"
#include "geometry/window/sketchpattern.h"
#include "geometry/window/shapepolydata.h"
#include "platform/gui/vtkrenderwidget.h"

#include <benchmark/benchmark.h>

#include <QKeyEvent>
#include <QLineEdit>

#include <vtkAppendPolyData.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace {

using vrix::bench::hullStlText;
using vrix::bench::sendMouse;
using vrix::bench::settle;

vtkSmartPointer<vtkPolyData> hullPolyData()
{
    if (hullStlText().empty())
        return nullptr;
    std::istringstream text(hullStlText());
    const auto imported = vrix::geometry::readStl(text, {});
    if (imported.bodies.empty())
        return nullptr;
    return vrix::geoview::solidMeshPolyData(vrix::geometry::tessellateSolid(imported.bodies.front(), 32));
}

QPointF widgetPoint(geoWindow& window, double x, double y, double z)
{
    const auto d = vrix::geoview::DisplayProjection::of(window.viewRenderer(), {x, y, z});
    const int* size = window.renderWidget()->renderWindow()->GetActualSize();
    QWidget* widget = window.renderWidget();
    return {d[0] * widget->width() / size[0],
            widget->height() - d[1] * widget->height() / size[1]};
}

const QPointF kMoves[2] = {QPointF(500, 250), QPointF(520, 230)};

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
    settle();
}

// The window with the hull selected outside the sketch for a pattern along the picked Z axis,
// count 8, and the pointer moved once so that the tool has its step.
std::unique_ptr<geoWindow> patternWindow(vtkPolyData* hull)
{
    auto window = std::make_unique<geoWindow>();
    vrix::bench::showExposed(*window, 800, 600);
    window->setSketchGridUnits(1.0, QStringLiteral("m"));
    window->showShape(QStringLiteral("Body1"), hull, true, false);
    window->focusOnAllGeometry(true);
    window->setSketchPatternPlacement(true);
    settle();
    window->selectSketchPatternEntity(QStringLiteral("Body1"), false);
    settle();
    // Pick the Z guide half way along, then ask for eight instances.
    vtkCamera* camera = window->viewRenderer()->GetActiveCamera();
    const double h = camera->GetParallelProjection()
                         ? camera->GetParallelScale()
                         : camera->GetDistance() * std::tan(camera->GetViewAngle() * M_PI / 360.0);
    QWidget* view = window->renderWidget();
    const QPointF guide = widgetPoint(*window, 0, 0, 0.35 * h);
    sendMouse(view, QEvent::MouseButtonPress, guide, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, guide, Qt::LeftButton, Qt::NoButton);
    settle();
    if (auto* count = window->findChild<QLineEdit*>(QStringLiteral("patternCountEdit")))
        typeInto(count, QStringLiteral("8"));
    view->setFocus();
    sendMouse(view, QEvent::MouseMove, kMoves[1], Qt::NoButton, Qt::NoButton);
    settle();
    return window;
}

void BM_PatternPreviewMove_Hull(benchmark::State& state)
{
    const auto hull = hullPolyData();
    if (!hull) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    auto window = patternWindow(hull);
    QWidget* view = window->renderWidget();
    int i = 0;
    for (auto _ : state) {
        sendMouse(view, QEvent::MouseMove, kMoves[i++ % 2], Qt::NoButton, Qt::NoButton);
        settle();
    }
    window.reset();
    settle();
}
BENCHMARK(BM_PatternPreviewMove_Hull)->Unit(benchmark::kMillisecond);

// The seven copies at a step along Z built with VTK's own filters.
vtkSmartPointer<vtkPolyData> vtkCopies(vtkPolyData* hull, double step)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (int c = 1; c < 8; ++c) {
        auto transform = vtkSmartPointer<vtkTransform>::New();
        transform->Translate(0.0, 0.0, c * step);
        auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        filter->SetInputData(hull);
        filter->SetTransform(transform);
        filter->Update();
        append->AddInputData(filter->GetOutput());
    }
    append->Update();
    return append->GetOutput();
}

// The same seven copies built with VTK's own filters, not drawn.
void BM_PatternVtkCopies_Hull(benchmark::State& state)
{
    const auto hull = hullPolyData();
    if (!hull) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    double b[6];
    hull->GetBounds(b);
    const double step = 1.2 * (b[5] - b[4]);
    for (auto _ : state)
        benchmark::DoNotOptimize(vtkCopies(hull, step)->GetNumberOfPoints());
}
BENCHMARK(BM_PatternVtkCopies_Hull)->Unit(benchmark::kMillisecond);

// What the user sees of the filters' copies: built at the step the tool chose and drawn once
// as the preview draws its copies (wireframe, line width 2, point size 7) in the same window,
// with the same hull and camera, the tool put away.
void BM_PatternVtkCopiesShown_Hull(benchmark::State& state)
{
    const auto hull = hullPolyData();
    if (!hull) {
        state.SkipWithError("the DTC hull sample is not installed");
        return;
    }
    auto window = patternWindow(hull);
    auto* tool = window->findChild<SketchPattern*>();
    const double step = tool ? tool->options().step.z : 0.0;
    window->setSketchPatternPlacement(false);
    settle();
    const auto copies = vrix::geoview::overlayActor(
        {.colour = vrix::geoview::Colour{1.0, 0.85, 0.1}, .lineWidth = 2.0, .pointSize = 7.0,
         .visible = true, .wireframe = true});
    auto* mapper = vtkPolyDataMapper::SafeDownCast(copies->GetMapper());
    mapper->ScalarVisibilityOff();
    window->viewRenderer()->AddActor(copies);
    for (auto _ : state) {
        mapper->SetInputData(vtkCopies(hull, step));
        window->requestRender();
        settle();
    }
    if (!(std::abs(step) > 0.0))
        state.SkipWithError("the pattern tool chose no step");
    window->viewRenderer()->RemoveActor(copies);
    window.reset();
    settle();
}
BENCHMARK(BM_PatternVtkCopiesShown_Hull)->Unit(benchmark::kMillisecond);

}  // namespace
