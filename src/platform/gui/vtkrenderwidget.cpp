#include "platform/gui/vtkrenderwidget.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QResizeEvent>
#include <QPaintEvent>

#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkObjectFactory.h>
#include <vtkLight.h>
#include <vtkLightCollection.h>
#include <vtkOpenGLState.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <algorithm>
#include <map>
#include <utility>

namespace vrix {

vtkMTimeType sceneTime(vtkRenderWindow* window)
{
    vtkRendererCollection* renderers = window->GetRenderers();
    vtkMTimeType newest = std::max(window->GetMTime(), renderers->GetMTime());
    vtkCollectionSimpleIterator r;
    renderers->InitTraversal(r);
    while (vtkRenderer* each = renderers->GetNextRenderer(r)) {
        newest = std::max({newest, each->GetMTime(), each->GetViewProps()->GetMTime(),
                           each->GetLights()->GetMTime()});
        if (each->IsActiveCameraCreated())
            newest = std::max(newest, each->GetActiveCamera()->GetMTime());
        vtkLightCollection* lights = each->GetLights();
        vtkCollectionSimpleIterator l;
        lights->InitTraversal(l);
        while (vtkLight* light = lights->GetNextLight(l))
            newest = std::max(newest, light->GetMTime());
        vtkPropCollection* props = each->GetViewProps();
        vtkCollectionSimpleIterator p;
        props->InitTraversal(p);
        while (vtkProp* prop = props->GetNextProp(p))
            newest = std::max(newest, prop->GetRedrawMTime());
    }
    return newest;
}

// The VTK side of the widget. Rendering needs the widget's context; a render requested outside
// paintGL (an interactor, a picker, a scene change) makes the context current, renders into the
// widget's framebuffer and asks Qt to compose the new frame.
class VtkRenderWindow : public vtkGenericOpenGLRenderWindow {
public:
    static VtkRenderWindow* New();
    vtkTypeMacro(VtkRenderWindow, vtkGenericOpenGLRenderWindow);

    QPointer<VtkRenderWidget> owner;
    bool frameFresh = false;
    // The scene time of the frame the widget's framebuffer holds; 0 when it holds none.
    vtkMTimeType frameSceneTime = 0;
    int frameWidth = -1, frameHeight = -1;  // the widget's frame, in device pixels

    void Render() override
    {
        if (!owner || !owner->contextReady_) {
            if (owner)
                owner->update();
            return;
        }
        // A render at another size than the widget's (an image of the scene) is no frame of
        // the widget: it is not copied over the widget's frame, and the next paint draws the
        // scene at the widget's size again.
        const int* size = GetSize();
        const bool widgetFrame = size[0] == frameWidth && size[1] == frameHeight;
        if (!owner->painting_)
            owner->makeCurrent();
        // Qt changes GL state (framebuffer bindings above all) behind VTK's back: take the
        // actual state before rendering and give it back afterwards.
        vtkOpenGLState* state = GetState();
        state->Reset();
        state->Push();
        Superclass::Render();
        if (widgetFrame)
            blitInto(owner->defaultFramebufferObject());
        state->Pop();
        frameSceneTime = widgetFrame ? sceneTime(this) : 0;
        if (!owner->painting_) {
            frameFresh = widgetFrame;
            owner->update();
        }
    }

    // VTK asks for its context many times while it renders. Only make it current when it is
    // not: QOpenGLWidget::makeCurrent would also rebind the widget's framebuffer behind VTK's
    // cached GL state.
    void MakeCurrent() override
    {
        if (!owner || !owner->context() || IsCurrent())
            return;
        QOpenGLContext* ctx = owner->context();
        ctx->makeCurrent(ctx->surface());
    }

    bool IsCurrent() override
    {
        return owner && owner->context() && QOpenGLContext::currentContext() == owner->context();
    }

    // Copies the last rendered frame into the given framebuffer (the widget's), with an
    // opaque alpha so Qt composes it as drawn.
    void blitInto(unsigned int target)
    {
        vtkOpenGLState* state = GetState();
        const int* size = GetSize();
        state->PushDrawFramebufferBinding();
        state->vtkglBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        state->vtkglDrawBuffer(GL_COLOR_ATTACHMENT0);
        state->vtkglViewport(0, 0, size[0], size[1]);
        state->vtkglScissor(0, 0, size[0], size[1]);
        state->vtkglDisable(GL_SCISSOR_TEST);
        BlitDisplayFramebuffer(0, 0, 0, size[0], size[1], 0, 0, size[0], size[1],
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        state->vtkglColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        state->vtkglClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        state->vtkglClear(GL_COLOR_BUFFER_BIT);
        state->vtkglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        state->PopDrawFramebufferBinding();
    }

    int SupportsOpenGL() override { return 1; }
    vtkTypeBool IsDirect() override { return 1; }

protected:
    VtkRenderWindow()
    {
        SetFrameBlitModeToNoBlit();
        SetReadyForRendering(false);
        SetOwnContext(0);
        SetMultiSamples(0);
        SetForceMaximumHardwareLineWidth(1);
    }
    ~VtkRenderWindow() override = default;
};
vtkStandardNewMacro(VtkRenderWindow);

// An interactor without its own event loop; VTK timers run on Qt timers.
class VtkInteractor : public vtkGenericRenderWindowInteractor {
public:
    static VtkInteractor* New();
    vtkTypeMacro(VtkInteractor, vtkGenericRenderWindowInteractor);

    ~VtkInteractor() override
    {
        for (auto& [id, timer] : timers_)
            delete timer;
    }

protected:
    VtkInteractor() = default;

    int InternalCreateTimer(int, int timerType, unsigned long duration) override
    {
        const int platformId = nextTimerId_++;
        auto* timer = new QTimer;
        timer->setSingleShot(timerType == OneShotTimer);
        timer->setInterval(static_cast<int>(duration));
        QObject::connect(timer, &QTimer::timeout, timer, [this, platformId] {
            int vtkId = GetVTKTimerId(platformId);
            InvokeEvent(vtkCommand::TimerEvent, &vtkId);
        });
        timers_[platformId] = timer;
        timer->start();
        return platformId;
    }

    int InternalDestroyTimer(int platformTimerId) override
    {
        auto it = timers_.find(platformTimerId);
        if (it == timers_.end())
            return 0;
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
        return 1;
    }

private:
    std::map<int, QTimer*> timers_;
    int nextTimerId_ = 1;
};
vtkStandardNewMacro(VtkInteractor);

namespace {
const char* keySym(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return "BackSpace";
    case Qt::Key_Tab: return "Tab";
    case Qt::Key_Return: return "Return";
    case Qt::Key_Enter: return "KP_Enter";
    case Qt::Key_Escape: return "Escape";
    case Qt::Key_Space: return "space";
    case Qt::Key_Delete: return "Delete";
    case Qt::Key_Insert: return "Insert";
    case Qt::Key_Home: return "Home";
    case Qt::Key_End: return "End";
    case Qt::Key_PageUp: return "Prior";
    case Qt::Key_PageDown: return "Next";
    case Qt::Key_Left: return "Left";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Down: return "Down";
    case Qt::Key_Shift: return "Shift_L";
    case Qt::Key_Control: return "Control_L";
    case Qt::Key_Alt: return "Alt_L";
    case Qt::Key_Plus: return "plus";
    case Qt::Key_Minus: return "minus";
    case Qt::Key_F1: return "F1";
    case Qt::Key_F2: return "F2";
    case Qt::Key_F3: return "F3";
    case Qt::Key_F4: return "F4";
    case Qt::Key_F5: return "F5";
    case Qt::Key_F6: return "F6";
    case Qt::Key_F7: return "F7";
    case Qt::Key_F8: return "F8";
    case Qt::Key_F9: return "F9";
    case Qt::Key_F10: return "F10";
    case Qt::Key_F11: return "F11";
    case Qt::Key_F12: return "F12";
    default: return nullptr;
    }
}
}  // namespace

VtkRenderWidget::VtkRenderWidget(QWidget* parent, Qt::WindowFlags flags)
    : QOpenGLWidget(parent, flags)
    , window_(vtkSmartPointer<VtkRenderWindow>::New())
    , interactor_(vtkSmartPointer<VtkInteractor>::New())
{
    // Keep the framebuffer between paints: a frame rendered outside paintGL is composed as is.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    window_->owner = this;
    interactor_->SetRenderWindow(window_);
    auto style = vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New();
    interactor_->SetInteractorStyle(style);
    interactor_->Initialize();
}

VtkRenderWidget::~VtkRenderWidget()
{
    cleanupContext();
    // The base class destroys the context after this object is gone: its signal must not reach
    // this object's slot then.
    if (QOpenGLContext* current = context())
        disconnect(current, nullptr, this, nullptr);
    window_->owner = nullptr;
}

QSurfaceFormat VtkRenderWidget::defaultFormat(bool stereoCapable)
{
    QSurfaceFormat fmt;
    fmt.setRenderableType(QSurfaceFormat::OpenGL);
    fmt.setVersion(3, 2);
    fmt.setProfile(QSurfaceFormat::CoreProfile);
    fmt.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    fmt.setRedBufferSize(8);
    fmt.setGreenBufferSize(8);
    fmt.setBlueBufferSize(8);
    fmt.setDepthBufferSize(24);
    fmt.setAlphaBufferSize(8);
    fmt.setStencilBufferSize(0);
    fmt.setStereo(stereoCapable);
    fmt.setSamples(0);
    return fmt;
}

vtkGenericOpenGLRenderWindow* VtkRenderWidget::renderWindow() const
{
    return window_;
}

vtkRenderWindowInteractor* VtkRenderWidget::interactor() const
{
    return interactor_;
}

QImage VtkRenderWidget::grabFrame()
{
    window_->frameFresh = false;
    // A grab gets the scene as it is now, held or not.
    const int held = std::exchange(renderHolds_, 0);
    QImage frame = grabFramebuffer();
    renderHolds_ = held;
    return frame;
}

void VtkRenderWidget::holdRenders()
{
    ++renderHolds_;
}

void VtkRenderWidget::releaseRenders()
{
    if (renderHolds_ > 0 && --renderHolds_ == 0)
        update();
}

void VtkRenderWidget::initializeGL()
{
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VtkRenderWidget::cleanupContext,
            Qt::UniqueConnection);
    window_->SetMapped(1);
    window_->SetIsDirect(1);
    window_->SetSupportsOpenGL(1);
    window_->SetIsCurrent(true);
    window_->OpenGLInit();
    window_->SetReadyForRendering(true);
    window_->frameSceneTime = 0;
    contextReady_ = true;
    updateSize();
}

void VtkRenderWidget::cleanupContext()
{
    if (!contextReady_)
        return;
    makeCurrent();
    window_->Finalize();
    window_->SetReadyForRendering(false);
    contextReady_ = false;
    doneCurrent();
}

void VtkRenderWidget::updateSize()
{
    const qreal dpr = devicePixelRatioF();
    const int w = qRound(width() * dpr);
    const int h = qRound(height() * dpr);
    window_->frameWidth = w;
    window_->frameHeight = h;
    window_->SetScreenSize(w, h);
    interactor_->UpdateSize(w, h);
    window_->SetSize(w, h);
    window_->frameFresh = false;
}

void VtkRenderWidget::resizeGL(int, int)
{
    // A new framebuffer: nothing drawn in it yet.
    window_->frameSceneTime = 0;
    updateSize();
}

void VtkRenderWidget::paintGL()
{
    if (window_->frameFresh) {
        window_->frameFresh = false;
        return;
    }
    // The frame already there shows the scene as it is, or the scene is being changed.
    if (renderHolds_ > 0 ||
        (window_->frameSceneTime != 0 && sceneTime(window_) <= window_->frameSceneTime))
        return;
    painting_ = true;
    window_->Render();
    painting_ = false;
}

// Creating the context loads the OpenGL driver and renders the first frame: more than all the
// rest a window does before it appears. While the top-level window is not on screen yet, the
// show and resize that would do it wait for the first paint, which comes once it is; the frame
// that paint composes already holds the scene.
bool VtkRenderWidget::deferContext() const
{
    if (isValid())
        return false;
    const QWindow* top = window()->windowHandle();
    return !top || !top->isExposed();
}

void VtkRenderWidget::resizeEvent(QResizeEvent* e)
{
    if (deferContext()) {
        contextDeferred_ = true;
        QWidget::resizeEvent(e);
        return;
    }
    QOpenGLWidget::resizeEvent(e);
}

void VtkRenderWidget::paintEvent(QPaintEvent* e)
{
    if (contextDeferred_ && !isValid()) {
        contextDeferred_ = false;
        // What the deferred resize would have done: the context, its size and a paint.
        QResizeEvent resize(size(), size());
        QOpenGLWidget::resizeEvent(&resize);
        return;
    }
    QOpenGLWidget::paintEvent(e);
}

bool VtkRenderWidget::event(QEvent* e)
{
    if (e->type() == QEvent::Show && deferContext()) {
        contextDeferred_ = true;
        return QWidget::event(e);
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
        if (e->type() == QEvent::MouseButtonPress)
            setFocus(Qt::MouseFocusReason);
        forwardMouse(e);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: forwardKey(e); break;
    default: break;
    }
    return QOpenGLWidget::event(e);
}

void VtkRenderWidget::forwardMouse(QEvent* e)
{
    vtkRenderWindowInteractor* iren = interactor_;
    if (!iren->GetEnabled())
        return;
    const qreal dpr = devicePixelRatioF();
    auto setInfo = [&](QPointF pos, Qt::KeyboardModifiers mods, int repeat) {
        iren->SetEventInformationFlipY(qRound(pos.x() * dpr), qRound(pos.y() * dpr),
                                       (mods & Qt::ControlModifier) ? 1 : 0,
                                       (mods & Qt::ShiftModifier) ? 1 : 0, 0, repeat);
        iren->SetAltKey((mods & Qt::AltModifier) ? 1 : 0);
    };

    switch (e->type()) {
    case QEvent::Enter: {
        auto* ev = static_cast<QEnterEvent*>(e);
        setInfo(ev->position(), ev->modifiers(), 0);
        iren->InvokeEvent(vtkCommand::EnterEvent, ev);
        return;
    }
    case QEvent::Leave: iren->InvokeEvent(vtkCommand::LeaveEvent, e); return;
    case QEvent::Wheel: {
        auto* ev = static_cast<QWheelEvent*>(e);
        setInfo(ev->position(), ev->modifiers(), 0);
        const QPoint delta = ev->angleDelta();
        if (delta.y() > 0)
            iren->InvokeEvent(vtkCommand::MouseWheelForwardEvent, ev);
        else if (delta.y() < 0)
            iren->InvokeEvent(vtkCommand::MouseWheelBackwardEvent, ev);
        else if (delta.x() > 0)
            iren->InvokeEvent(vtkCommand::MouseWheelRightEvent, ev);
        else if (delta.x() < 0)
            iren->InvokeEvent(vtkCommand::MouseWheelLeftEvent, ev);
        return;
    }
    default: break;
    }

    auto* ev = static_cast<QMouseEvent*>(e);
    setInfo(ev->position(), ev->modifiers(), e->type() == QEvent::MouseButtonDblClick ? 1 : 0);
    if (e->type() == QEvent::MouseMove) {
        iren->InvokeEvent(vtkCommand::MouseMoveEvent, ev);
        return;
    }
    const bool press = e->type() != QEvent::MouseButtonRelease;
    unsigned long id = 0;
    switch (ev->button()) {
    case Qt::LeftButton:
        id = press ? vtkCommand::LeftButtonPressEvent : vtkCommand::LeftButtonReleaseEvent;
        break;
    case Qt::MiddleButton:
        id = press ? vtkCommand::MiddleButtonPressEvent : vtkCommand::MiddleButtonReleaseEvent;
        break;
    case Qt::RightButton:
        id = press ? vtkCommand::RightButtonPressEvent : vtkCommand::RightButtonReleaseEvent;
        break;
    default: return;
    }
    iren->InvokeEvent(id, ev);
}

void VtkRenderWidget::forwardKey(QEvent* e)
{
    vtkRenderWindowInteractor* iren = interactor_;
    if (!iren->GetEnabled())
        return;
    auto* ev = static_cast<QKeyEvent*>(e);
    const QString text = ev->text();
    const char ascii = text.isEmpty() ? 0 : text.at(0).toLatin1();
    QByteArray symbol;
    if (const char* named = keySym(ev->key()))
        symbol = named;
    else if (ascii > 32 && ascii < 127)
        symbol = QByteArray(1, ascii);
    const QPoint pos = mapFromGlobal(QCursor::pos());
    const qreal dpr = devicePixelRatioF();
    const Qt::KeyboardModifiers mods = ev->modifiers();
    iren->SetEventInformationFlipY(
        qRound(pos.x() * dpr), qRound(pos.y() * dpr), (mods & Qt::ControlModifier) ? 1 : 0,
        (mods & Qt::ShiftModifier) ? 1 : 0, ascii, ev->isAutoRepeat() ? 1 : 0,
        symbol.isEmpty() ? nullptr : symbol.constData());
    iren->SetAltKey((mods & Qt::AltModifier) ? 1 : 0);
    if (e->type() == QEvent::KeyPress) {
        iren->InvokeEvent(vtkCommand::KeyPressEvent, ev);
        if (ascii)
            iren->InvokeEvent(vtkCommand::CharEvent, ev);
    } else {
        iren->InvokeEvent(vtkCommand::KeyReleaseEvent, ev);
    }
}

}  // namespace vrix
