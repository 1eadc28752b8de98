/*
 * Drives a real geometry window for the tests: it shows the window, sends it mouse events, counts
 * its renders and reads back its image and camera. Events are delivered at once, but the work they
 * queue runs later, so the helpers let the event loop settle before they return or measure. The
 * sketch fixture builds on the plain one and adds sketch mode and a record of messages. Two free
 * functions compare camera poses.
 */
#include "windowfixture.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <vtkCallbackCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>

#include <algorithm>
#include <cmath>

namespace vrix::geoview::test {

void GeoWindowTest::SetUp()
{
    window.resize(400, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
}

// The spy is created last, so messages sent while sketch mode is switched on are not recorded and
// a test sees only its own.
void GeoWindowSketchTest::SetUp()
{
    GeoWindowTest::SetUp();
    window.setSketchMode(true);
    settle();
    messages = std::make_unique<QSignalSpy>(&window, &geoWindow::sketchViewMessage);
}

void GeoWindowTest::settle()
{
    // Several rounds, because handling one event can post another that a single pass might leave
    // waiting.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int GeoWindowTest::rendersDuring(const std::function<void()>& call)
{
    // Finishes earlier work first, so that a render already pending is not charged to the call.
    // The second settle catches renders that the call only queued.
    settle();
    int renders = 0;
    vtkNew<vtkCallbackCommand> counter;
    counter->SetClientData(&renders);
    counter->SetCallback(
        [](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
    vtkRenderWindow* renderWindow = window.renderWidget()->renderWindow();
    const unsigned long tag = renderWindow->AddObserver(vtkCommand::StartEvent, counter);
    call();
    settle();
    // The callback writes to a local variable through a raw pointer, so it has to be detached
    // before this function returns.
    renderWindow->RemoveObserver(tag);
    return renders;
}

QImage GeoWindowTest::frame()
{
    settle();
    return window.renderWidget()->grabFrame();
}

CameraPoseValues GeoWindowTest::cameraPose()
{
    CameraPoseValues pose;
    camera()->GetPosition(pose.position.data());
    camera()->GetFocalPoint(pose.focalPoint.data());
    camera()->GetViewUp(pose.viewUp.data());
    return pose;
}

void GeoWindowTest::mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button,
                          Qt::MouseButtons held, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = window.renderWidget();
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, held, modifiers);
    QApplication::sendEvent(target, &event);
}

void GeoWindowTest::click(Qt::MouseButton button, QPointF pos, Qt::KeyboardModifiers modifiers)
{
    mouse(QEvent::MouseButtonPress, pos, button, button, modifiers);
    // The released button is no longer in the held set, as Qt reports it for a real release.
    mouse(QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
    settle();
}

// Moves run in equal steps and the last one lands on the end point before the release. A move
// names no button of its own; the held set is what marks it as a drag.
void GeoWindowTest::drag(Qt::MouseButton button, QPointF from, QPointF to, int steps)
{
    mouse(QEvent::MouseButtonPress, from, button, button);
    for (int i = 1; i <= steps; ++i)
        mouse(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, button);
    mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    settle();
}

double maxDifference(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    double m = 0.0;
    for (int i = 0; i < 3; ++i)
        m = std::max(m, std::abs(a[std::size_t(i)] - b[std::size_t(i)]));
    return m;
}

// Unit vector from the camera to its focal point, so two poses can be compared whatever their
// distance. The two points must differ, since the length is a divisor.
std::array<double, 3> viewDirection(const CameraPoseValues& pose)
{
    std::array<double, 3> d;
    double length = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        d[i] = pose.focalPoint[i] - pose.position[i];
        length += d[i] * d[i];
    }
    for (double& v : d)
        v /= std::sqrt(length);
    return d;
}

}  // namespace vrix::geoview::test
