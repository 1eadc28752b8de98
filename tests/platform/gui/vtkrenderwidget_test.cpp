#include "platform/gui/vtkrenderwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkObjectFactory.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

namespace {

struct Scene {
    vrix::VtkRenderWidget widget;
    vtkNew<vtkRenderer> renderer;
    int renders = 0;
    vtkNew<vtkCallbackCommand> renderCounter;

    Scene()
    {
        widget.resize(200, 150);
        renderer->SetBackground(0.0, 0.0, 1.0);
        widget.renderWindow()->AddRenderer(renderer);
    }

    // The renders of the scene from now on, counted as they end.
    int& countRenders()
    {
        renderCounter->SetClientData(&renders);
        renderCounter->SetCallback(
            [](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
        widget.renderWindow()->AddObserver(vtkCommand::EndEvent, renderCounter);
        return renders;
    }

    void addSphere()
    {
        vtkNew<vtkSphereSource> sphere;
        sphere->SetRadius(1.0);
        sphere->SetThetaResolution(32);
        sphere->SetPhiResolution(32);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(sphere->GetOutputPort());
        vtkNew<vtkActor> actor;
        actor->SetMapper(mapper);
        actor->GetProperty()->SetColor(1.0, 0.0, 0.0);
        actor->GetProperty()->SetAmbient(1.0);
        actor->GetProperty()->SetDiffuse(0.0);
        actor->GetProperty()->SetSpecular(0.0);
        renderer->AddActor(actor);
        renderer->ResetCamera();
    }
};

// Counts the interaction events a style receives.
class CountingStyle : public vtkInteractorStyleTrackballCamera {
public:
    static CountingStyle* New();
    vtkTypeMacro(CountingStyle, vtkInteractorStyleTrackballCamera);
    int presses = 0, moves = 0, releases = 0, wheels = 0;
    int lastX = -1, lastY = -1;
    void OnMiddleButtonDown() override
    {
        ++presses;
        Superclass::OnMiddleButtonDown();
    }
    void OnMiddleButtonUp() override
    {
        ++releases;
        Superclass::OnMiddleButtonUp();
    }
    void OnMouseMove() override
    {
        ++moves;
        const int* pos = GetInteractor()->GetEventPosition();
        lastX = pos[0];
        lastY = pos[1];
        Superclass::OnMouseMove();
    }
    void OnMouseWheelForward() override { ++wheels; }
};
vtkStandardNewMacro(CountingStyle);

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* widget, int* count) : count_(count) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++*count_;
        return false;
    }

private:
    int* count_;
};

void send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent ev(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

}  // namespace

TEST(VtkRenderWidget, RendersASphereIntoTheGrabbedFrame)
{
    Scene scene;
    scene.addSphere();
    scene.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.widget));
    const QImage frame = scene.widget.grabFrame();
    ASSERT_FALSE(frame.isNull());
    const qreal dpr = scene.widget.devicePixelRatioF();
    EXPECT_EQ(frame.width(), qRound(200 * dpr));
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    const QColor corner = frame.pixelColor(2, 2);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.blue(), 60);
    EXPECT_LT(corner.red(), 60);
    EXPECT_GT(corner.blue(), 200);
}

TEST(VtkRenderWidget, RenderOutsidePaintShowsTheNewScene)
{
    Scene scene;
    scene.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.widget));
    scene.renderer->SetBackground(0.0, 1.0, 0.0);
    scene.widget.renderWindow()->Render();
    QApplication::processEvents();
    const QImage frame = scene.widget.grabFrame();
    EXPECT_GT(frame.pixelColor(5, 5).green(), 200);
    EXPECT_LT(frame.pixelColor(5, 5).blue(), 60);
}

TEST(VtkRenderWidget, GrabbedFrameIsCurrentWhileUpdatesAreOff)
{
    // The animation holds a view's updates back while it saves its frames; a grab must still
    // render the scene as it is now.
    Scene scene;
    scene.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.widget));
    scene.widget.grabFrame();
    scene.widget.setUpdatesEnabled(false);
    for (const QColor& colour : {QColor(Qt::green), QColor(Qt::red), QColor(Qt::blue)}) {
        scene.renderer->SetBackground(colour.redF(), colour.greenF(), colour.blueF());
        const QImage frame = scene.widget.grabFrame();
        EXPECT_EQ(frame.pixelColor(5, 5), colour);
    }
}

// A paint that only composes the window again (a box over it, a repainted parent) keeps the frame
// the widget holds while its scene is unchanged; a change of the scene, or of the widget's size,
// draws it again, and a grab in between gets the frame that is shown.
TEST(VtkRenderWidget, RepaintsRenderOnlyAChangedScene)
{
    Scene scene;
    scene.addSphere();
    int& renders = scene.countRenders();
    scene.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.widget));
    QApplication::processEvents();
    ASSERT_GT(renders, 0);

    // Paints as the window gives them, counted by the widget's paint events.
    int paints = 0;
    auto paintAgain = [&] {
        const int before = paints;
        scene.widget.update();
        for (int i = 0; i < 50 && paints == before; ++i)
            QTest::qWait(10);
    };
    PaintCounter counter(&scene.widget, &paints);
    const int shown = renders;
    for (int i = 0; i < 3; ++i)
        paintAgain();
    ASSERT_EQ(paints, 3);
    EXPECT_EQ(renders, shown) << "an unchanged scene is drawn again";
    const QImage frame = scene.widget.grabFrame();
    EXPECT_EQ(renders, shown);
    EXPECT_GT(frame.pixelColor(frame.width() / 2, frame.height() / 2).red(), 200);
    EXPECT_GT(frame.pixelColor(2, 2).blue(), 200);

    scene.renderer->SetBackground(0.0, 1.0, 0.0);
    paintAgain();
    EXPECT_EQ(renders, shown + 1);
    EXPECT_GT(scene.widget.grabFrame().pixelColor(2, 2).green(), 200);

    scene.widget.resize(240, 160);
    paintAgain();
    EXPECT_EQ(renders, shown + 2);
    EXPECT_EQ(scene.widget.grabFrame().width(), qRound(240 * scene.widget.devicePixelRatioF()));
}

// While its owner holds the renders, the paints of a changing scene (a page shown, a resize)
// keep the frame the widget holds; the scene is drawn once when the hold ends, and a grab in
// between still gets the scene as it is.
TEST(VtkRenderWidget, HeldRendersWaitForTheHoldsEnd)
{
    Scene scene;
    int& renders = scene.countRenders();
    scene.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.widget));
    QApplication::processEvents();
    const int shown = renders;

    scene.widget.holdRenders();
    scene.widget.holdRenders();
    scene.addSphere();
    scene.widget.resize(220, 160);
    QTest::qWait(50);
    scene.renderer->SetBackground(0.0, 1.0, 0.0);
    scene.widget.update();
    QTest::qWait(50);
    EXPECT_EQ(renders, shown);
    EXPECT_GT(scene.widget.grabFrame().pixelColor(2, 2).green(), 200);
    const int grabbed = renders;
    scene.widget.releaseRenders();
    QTest::qWait(50);
    EXPECT_EQ(renders, grabbed);
    scene.renderer->SetBackground(0.0, 0.0, 1.0);
    scene.widget.releaseRenders();
    for (int i = 0; i < 50 && renders == grabbed; ++i)
        QTest::qWait(10);
    EXPECT_EQ(renders, grabbed + 1);
    const QImage frame = scene.widget.grabFrame();
    EXPECT_GT(frame.pixelColor(2, 2).blue(), 200);
    EXPECT_GT(frame.pixelColor(frame.width() / 2, frame.height() / 2).red(), 200);
}

TEST(VtkRenderWidget, InteractorStyleReceivesADragInDevicePixels)
{
    Scene scene;
    scene.addSphere();
    vtkNew<CountingStyle> style;
    scene.widget.interactor()->SetInteractorStyle(style);
    scene.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.widget));

    double before[3];
    scene.renderer->GetActiveCamera()->GetPosition(before);
    send(&scene.widget, QEvent::MouseButtonPress, {100, 75}, Qt::MiddleButton, Qt::MiddleButton);
    for (int i = 1; i <= 5; ++i)
        send(&scene.widget, QEvent::MouseMove, {100 + 8 * i, 75}, Qt::NoButton, Qt::MiddleButton);
    send(&scene.widget, QEvent::MouseButtonRelease, {140, 75}, Qt::MiddleButton, Qt::NoButton);

    EXPECT_EQ(style->presses, 1);
    EXPECT_EQ(style->releases, 1);
    EXPECT_GE(style->moves, 5);
    const qreal dpr = scene.widget.devicePixelRatioF();
    EXPECT_EQ(style->lastX, qRound(140 * dpr));
    // VTK counts rows from the bottom.
    EXPECT_EQ(style->lastY, qRound(150 * dpr) - qRound(75 * dpr) - 1);
    double after[3];
    scene.renderer->GetActiveCamera()->GetPosition(after);
    // Middle drag in the trackball style pans the camera.
    EXPECT_NE(before[0], after[0]);

    QWheelEvent wheel(QPointF(50, 50), scene.widget.mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&scene.widget, &wheel);
    EXPECT_EQ(style->wheels, 1);
}

// A view in a window that is not on screen yet makes no context (loading the driver and the
// first frame would delay the window); the first paint on screen makes it and draws the scene.
TEST(VtkRenderWidget, TheContextWaitsForTheWindowOnScreen)
{
    QWidget top;
    top.resize(240, 180);
    auto* widget = new vrix::VtkRenderWidget(&top);
    widget->setGeometry(20, 15, 200, 150);
    vtkNew<vtkRenderer> renderer;
    renderer->SetBackground(0.0, 1.0, 0.0);
    widget->renderWindow()->AddRenderer(renderer);
    top.show();
    EXPECT_FALSE(widget->isValid());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->isValid(); }, 10000));
    const QImage window = top.grab().toImage();
    const QColor view = window.pixelColor(window.width() / 2, window.height() / 2);
    EXPECT_GT(view.green(), 200);
    EXPECT_LT(view.red(), 60);
}
