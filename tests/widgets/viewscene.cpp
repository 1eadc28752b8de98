/*
 * Sets up a VTK render widget holding a small scene, feeds it synthetic mouse events and reads its
 * camera back as plain arrays. The widget is shown before it is driven, and camera states taken
 * before and after a drag can be compared within a tolerance. The mouse helpers work on a plain
 * QWidget and know nothing of the scene.
 */
#include "viewscene.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyDataMapper.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <cmath>

namespace vrix::test {

ViewScene::ViewScene(QSize size, bool withRenderer)
{
    widget.resize(size);
    if (!withRenderer)
        return;
    widget.renderWindow()->AddRenderer(renderer);
    vtkNew<vtkSphereSource> sphere;
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(sphere->GetOutputPort());
    vtkNew<vtkActor> actor;
    actor->SetMapper(mapper);
    renderer->AddActor(actor);
    renderer->ResetCamera();
}

bool ViewScene::show()
{
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

ViewScene::Camera ViewScene::camera() const
{
    Camera c;
    // GetActiveCamera creates a camera when the renderer has none, so this also works without the
    // sphere.
    vtkCamera* cam = renderer->GetActiveCamera();
    cam->GetPosition(c.position.data());
    cam->GetFocalPoint(c.focalPoint.data());
    cam->GetViewUp(c.viewUp.data());
    return c;
}

std::array<double, 3> ViewScene::Camera::direction() const
{
    std::array<double, 3> d;
    double len = 0.0;
    for (int i = 0; i < 3; ++i) {
        d[i] = focalPoint[i] - position[i];
        len += d[i] * d[i];
    }
    len = std::sqrt(len);
    for (double& v : d)
        v /= len;
    return d;
}

QPoint ViewScene::vtkPosition(QPoint p) const
{
    const qreal dpr = widget.devicePixelRatioF();
    // With height 150 and ratio 2, (10, 0) becomes (20, 299), the top row.
    return {qRound(p.x() * dpr), qRound(widget.height() * dpr) - qRound(p.y() * dpr) - 1};
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent ev(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

void dragMouse(QWidget* w, Qt::MouseButton button, QPoint from, QPoint to, int steps)
{
    sendMouse(w, QEvent::MouseButtonPress, from, button, button);
    // Multiplying before dividing keeps rounding from adding up: 0 to 40 in 4 steps gives 10, 20,
    // 30, 40. Zero steps send no move.
    for (int i = 1; i <= steps; ++i)
        sendMouse(w, QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, button);
    sendMouse(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

double maxDifference(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    double m = 0.0;
    for (int i = 0; i < 3; ++i)
        m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

}  // namespace vrix::test
