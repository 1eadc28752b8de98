#pragma once

#include <QImage>
#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkGenericOpenGLRenderWindow;
class vtkRenderWindow;
class vtkRenderWindowInteractor;

namespace vrix {

// The newest change of anything a render window draws: the window, its renderers, their
// cameras, lights and props with what each prop draws. A frame rendered after it still shows
// the scene.
vtkMTimeType sceneTime(vtkRenderWindow* window);

class VtkRenderWindow;
class VtkInteractor;

// A QOpenGLWidget that hosts a VTK render window. VTK draws into its own framebuffer and blits
// the finished frame into the widget's framebuffer; Qt then composes the widget as usual. The
// widget's framebuffer keeps its frame: a paint that only composes the window again (a box
// shown over it, the window activated, a sibling repainted) does not render a scene that has
// not changed since. A render asked for outside a paint is always made. Mouse,
// wheel, key, enter/leave and resize events go to the VTK interactor in device pixels.
class VtkRenderWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit VtkRenderWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~VtkRenderWidget() override;

    // The OpenGL format every render widget needs; set as the application's default format
    // before the application object exists.
    static QSurfaceFormat defaultFormat(bool stereoCapable = false);

    vtkGenericOpenGLRenderWindow* renderWindow() const;
    vtkRenderWindowInteractor* interactor() const;

    // Renders the scene now and returns the frame (in device pixels).
    QImage grabFrame();

    // While held, the paints the window gives the widget keep the frame it holds instead of
    // drawing a scene its owner is still changing; the first paint after the last hold draws
    // the scene. Renders asked for outside a paint are not held.
    void holdRenders();
    void releaseRenders();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend class VtkRenderWindow;
    void cleanupContext();
    // True while the widget has no context and its top-level window is not on screen yet.
    bool deferContext() const;
    void updateSize();
    void forwardMouse(QEvent* e);
    void forwardKey(QEvent* e);

    vtkSmartPointer<VtkRenderWindow> window_;
    vtkSmartPointer<VtkInteractor> interactor_;
    bool painting_ = false;
    int renderHolds_ = 0;
    bool contextReady_ = false;
    bool contextDeferred_ = false;
};

}  // namespace vrix
