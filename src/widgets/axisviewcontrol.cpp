/*
 * Draws the world axes as the camera sees them over a corner of a 3-D view and turns clicks on
 * them into view codes for a callback. Camera changes and finished renders arrive through an
 * observer that queues one refresh: relayout() projects the six half-axis tips and stores them
 * with their depth order, which painting and hit testing then read. A click on a letter or on an
 * axis line ends in requestView(), while right and middle button events and the wheel go on to the
 * view underneath. lookAlongAxis() separately moves a camera for a code.
 */
#include "widgets/axisviewcontrol.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWeakPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The hooks of setAxisViewTheme(), shared by all controls. Either may be empty: the letters are
// then white, or are styled just once at construction.
struct Theme {
    AxisViewTextColor textColor;
    AxisViewThemeObserver observe;
};

Theme& theme()
{
    static Theme t;
    return t;
}

// The class has no Q_OBJECT, so an inherited tr() would search the QWidget context; the context
// named here must match the translation files.
QString translate(const char* text)
{
    return QCoreApplication::translate("AxisViewControl", text);
}

// Half-axes: 0 +X, 1 +Y, 2 +Z, 3 -X, 4 -Y, 5 -Z. View codes: +1..+3, -1..-3.
int codeOf(int axis)
{
    // Axis 1 (+Y) gives code 2 and axis 4 (-Y) gives 2 - 4 = -2; axisOfCode() undoes it, 2 - (-2)
    // = 4.
    return axis < 3 ? axis + 1 : 2 - axis;
}

int axisOfCode(int code)
{
    return code > 0 ? code - 1 : 2 - code;
}

QChar letterOf(int axis)
{
    return QChar(u"XYZ"[axis % 3]);
}

QString viewName(int code)
{
    return translate("View along %1%2")
        .arg(code > 0 ? QStringLiteral("+") : QStringLiteral("-"))
        .arg(letterOf(axisOfCode(code)));
}

QPoint roundedPoint(QPointF p)
{
    return {static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))};
}

class AxisViewControl : public QWidget {
public:
    AxisViewControl(vrix::VtkRenderWidget* view, vtkRenderer* renderer,
                    std::function<void(int)> viewCallback, std::function<bool()> enabledTest);
    ~AxisViewControl() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static void onVtkEvent(vtkObject*, unsigned long, void* clientData, void*);
    bool enabled() const { return !enabledTest_ || enabledTest_(); }
    // The camera's world-to-view rotation: row 0 right, row 1 up, row 2 towards the viewer.
    bool viewMatrix(double m[3][3]) const;

    void relayout();
    void scheduleRefresh();
    void requestView(int code);
    int resolveView(int code) const;
    int axisAt(QPointF point) const;
    void forwardMouseEvent(QWidget* from, QMouseEvent* event);
    void forwardWheelEvent(QWidget* from, QWheelEvent* event);
    void paintCone(QPainter& painter, const double m[3][3], int k, const QColor& colour);
    void styleButtons();

    vrix::VtkRenderWidget* view_;
    // Weak, because the VTK objects may go before the control does: the pointers then read null
    // and the destructor skips them.
    vtkWeakPointer<vtkRenderer> renderer_;
    vtkWeakPointer<vtkRenderWindow> renderWindow_;
    vtkWeakPointer<vtkCamera> camera_;
    unsigned long renderTag_ = 0;
    unsigned long cameraTag_ = 0;
    std::function<void(int)> viewCallback_;
    std::function<bool()> enabledTest_;
    std::array<QToolButton*, 6> buttons_{};
    std::array<QPointF, 6> axisPoints_{};
    std::array<int, 6> depthOrder_{0, 1, 2, 3, 4, 5};
    int hoveredAxis_ = -1;
    int pressedAxis_ = -1;
    QPointF pressPosition_;
    // True while a zero-delay timer is queued; it folds a burst of VTK events into one relayout.
    bool refreshPending_ = false;
};

AxisViewControl::AxisViewControl(vrix::VtkRenderWidget* view, vtkRenderer* renderer,
                                 std::function<void(int)> viewCallback,
                                 std::function<bool()> enabledTest)
    : QWidget(view)
    , view_(view)
    , renderer_(renderer)
    , viewCallback_(std::move(viewCallback))
    , enabledTest_(std::move(enabledTest))
{
    setObjectName(QStringLiteral("axisViewControl"));
    setAccessibleName(translate("View orientation"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);

    for (int i = 0; i < 6; ++i) {
        const bool positive = i < 3;
        auto* button = new QToolButton(this);
        button->setObjectName(
            QStringLiteral("viewAxis%1%2")
                .arg(positive ? QStringLiteral("Positive") : QStringLiteral("Negative"))
                .arg(letterOf(i)));
        button->setText((positive ? QString() : QStringLiteral("-")) + letterOf(i));
        button->setAccessibleName(viewName(codeOf(i)));
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        // The buttons cover parts of the control, so hover, wheel and view-button events over a
        // letter are handled through this filter.
        button->installEventFilter(this);
        const int code = codeOf(i);
        QObject::connect(button, &QToolButton::clicked, this, [this, code] { requestView(code); });
        buttons_[i] = button;
    }
    view_->installEventFilter(this);

    if (renderer) {
        // The window is looked up once, so a renderer not yet added to one gets no EndEvent
        // observer. That event also catches a change of active camera, which the observer on the
        // present camera would miss.
        renderWindow_ = renderer->GetRenderWindow();
        camera_ = renderer->GetActiveCamera();
        vtkNew<vtkCallbackCommand> command;
        command->SetCallback(&AxisViewControl::onVtkEvent);
        // A raw pointer: the destructor has to take both observers off, or VTK would call into a
        // deleted control.
        command->SetClientData(this);
        if (renderWindow_)
            renderTag_ = renderWindow_->AddObserver(vtkCommand::EndEvent, command);
        if (camera_)
            cameraTag_ = camera_->AddObserver(vtkCommand::ModifiedEvent, command);
    }

    // Comes after the button loop because the hook runs the callback at once and styleButtons()
    // touches all six buttons.
    if (theme().observe)
        theme().observe(this, [this] { styleButtons(); });
    else
        styleButtons();

    relayout();
    show();
    raise();
}

AxisViewControl::~AxisViewControl()
{
    if (renderWindow_)
        renderWindow_->RemoveObserver(renderTag_);
    if (camera_)
        camera_->RemoveObserver(cameraTag_);
}

void AxisViewControl::onVtkEvent(vtkObject*, unsigned long, void* clientData, void*)
{
    static_cast<AxisViewControl*>(clientData)->scheduleRefresh();
}

void AxisViewControl::styleButtons()
{
    const QColor colour = theme().textColor ? theme().textColor() : QColor(Qt::white);
    for (int i = 0; i < 6; ++i) {
        // #ffd737 is the yellow that axisColour() gives a hovered axis, so letter and line light
        // up alike.
        buttons_[i]->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; color: %1; "
                           "padding: 0px; font-size: %2px; font-style: italic; font-weight: "
                           "600; } QToolButton:hover, QToolButton:pressed { background: "
                           "transparent; color: #ffd737; } QToolButton:disabled { background: "
                           "transparent; color: %1; }")
                .arg(colour.name())
                .arg(i < 3 ? 11 : 10));
    }
    update();
}

// Copies only the rotation, since directions and not positions are projected. False, without a
// renderer or camera, leaves m unset, so callers must stop.
bool AxisViewControl::viewMatrix(double m[3][3]) const
{
    if (!renderer_)
        return false;
    vtkCamera* camera = renderer_->GetActiveCamera();
    if (!camera)
        return false;
    vtkMatrix4x4* matrix = camera->GetViewTransformMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = matrix->GetElement(i, j);
    return true;
}

void AxisViewControl::relayout()
{
    if (!renderer_)
        return;
    // At most 132 pixels square, 8 from the left and bottom edges: a 600 by 400 view gives s = 132
    // and top = 400 - 132 - 8 = 260. In a very low view top is held at 0.
    const int s = std::min({view_->height(), view_->width(), 132});
    const int top = view_->height() - s - 8;
    setGeometry(8, top > 0 ? top : 0, s, s);

    double m[3][3];
    if (!viewMatrix(m))
        return;
    const double c = s * 0.5;
    // With s = 132 the positive tips reach 44 pixels from the centre and the negative ones 35.2. A
    // letter sits 8 further out and its button extends 12 beyond that: 44 + 8 + 12 = 64, inside
    // the half-width of 66.
    const double r = s / 3.0;
    std::array<double, 6> depth{};
    std::array<QPoint, 6> centres{};
    for (int i = 0; i < 6; ++i) {
        const int k = i % 3;
        const double f = i < 3 ? 1.0 : -1.0;
        const double g = i < 3 ? r : 0.8 * r;
        const QPointF tip(c + f * m[0][k] * g, c - f * m[1][k] * g);
        depth[i] = f * m[2][k];
        axisPoints_[i] = tip;

        const QPointF out = tip - QPointF(c, c);
        const double d = std::hypot(out.x(), out.y());
        // An axis pointing straight at or away from the viewer has its tip at the centre and no
        // direction to push along, so its letter goes 8 pixels above instead.
        const QPointF centre = d > 1.0 ? tip + out / d * 8.0 : tip - QPointF(0.0, 8.0);
        centres[i] = roundedPoint(centre);
        QToolButton* button = buttons_[i];
        button->setGeometry(centres[i].x() - 12, centres[i].y() - 12, 24, 24);
        button->setEnabled(enabled());
        button->setToolTip(viewName(resolveView(codeOf(i))));
    }

    // Sorted from index order each time, so ties keep index order.
    depthOrder_ = {0, 1, 2, 3, 4, 5};
    std::stable_sort(depthOrder_.begin(), depthOrder_.end(),
                     [&](int a, int b) { return depth[a] < depth[b]; });
    // Raised from far to near, so the nearest button ends on top and receives the click where
    // buttons overlap.
    for (int i : depthOrder_)
        buttons_[i]->raise();

    // Nearest letters win; one that would sit on a nearer one is hidden.
    std::vector<QPoint> kept;
    for (auto it = depthOrder_.rbegin(); it != depthOrder_.rend(); ++it) {
        const QPoint p = centres[*it];
        // 196 is 14 squared: a letter less than 14 pixels from a kept one is hidden. Seen from +X,
        // the +X and -X letters land on the same point and only the nearer +X stays.
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](QPoint q) {
            const QPoint d = p - q;
            return d.x() * d.x() + d.y() * d.y() < 196;
        });
        buttons_[*it]->setVisible(!covered);
        if (!covered)
            kept.push_back(p);
    }
}

// Runs the refresh from the event loop and not inside the VTK callback, so several camera setters
// in a row cost one relayout. The control is the timer's context, so nothing runs once it is
// deleted.
void AxisViewControl::scheduleRefresh()
{
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        relayout();
        update();
    });
}

// Turns a request for the side the camera is already on into the opposite one. With the camera 5
// units from its focal point on +X, code 1 gives 5 / 5 = 1 > 0.99999 and becomes -1, while code -1
// gives -1 and stays. The limit allows about a quarter of a degree off the axis.
int AxisViewControl::resolveView(int code) const
{
    if (!renderer_)
        return code;
    vtkCamera* camera = renderer_->GetActiveCamera();
    if (!camera)
        return code;
    double p[3], f[3];
    camera->GetPosition(p);
    camera->GetFocalPoint(f);
    const double d[3] = {p[0] - f[0], p[1] - f[1], p[2] - f[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len == 0.0)
        return code;
    const int k = std::abs(code) - 1;
    const double sign = code > 0 ? 1.0 : -1.0;
    return sign * d[k] / len > 0.99999 ? -code : code;
}

// viewCallback_ must not be empty. The refresh is queued even if the callback leaves the camera
// alone, which updates the buttons' enabled state.
void AxisViewControl::requestView(int code)
{
    if (!enabled() || !renderer_)
        return;
    viewCallback_(resolveView(code));
    scheduleRefresh();
}

int AxisViewControl::axisAt(QPointF point) const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (auto it = depthOrder_.rbegin(); it != depthOrder_.rend(); ++it) {
        const QPointF a = axisPoints_[*it] - centre;
        const double len2 = QPointF::dotProduct(a, a);
        if (len2 < 225.0)
            continue;
        // The inner quarter is left out, because all axes meet there. With the centre at (66, 66)
        // and a tip at (110, 66), point (90, 69) gives t = 24 * 44 / 1936 = 0.55 and lies 3 pixels
        // off, a hit; (70, 66) is clamped to t = 0.25, 7 pixels away, a miss.
        const double t = std::clamp(QPointF::dotProduct(point - centre, a) / len2, 0.25, 1.0);
        const QPointF d = point - (centre + t * a);
        if (QPointF::dotProduct(d, d) < 25.0)
            return *it;
    }
    return -1;
}

// Sends the view a copy with the position in the view's own coordinates. sendEvent() returns after
// delivery, so the copy can live on the stack.
void AxisViewControl::forwardMouseEvent(QWidget* from, QMouseEvent* event)
{
    const QPoint pos = from->mapTo(view_, roundedPoint(event->position()));
    QMouseEvent forwarded(event->type(), QPointF(pos), event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(view_, &forwarded);
}

void AxisViewControl::forwardWheelEvent(QWidget* from, QWheelEvent* event)
{
    const QPoint pos = from->mapTo(view_, roundedPoint(event->position()));
    QWheelEvent forwarded(QPointF(pos), event->globalPosition(), event->pixelDelta(),
                          event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                          event->inverted(), Qt::MouseEventNotSynthesized, event->pointingDevice());
    QCoreApplication::sendEvent(view_, &forwarded);
}

bool AxisViewControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_) {
        // The view still handles the event itself because false is returned; raising keeps the
        // control above its siblings.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            relayout();
            raise();
        }
        return false;
    }
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button)
        return false;
    const int index = int(std::find(buttons_.begin(), buttons_.end(), button) - buttons_.begin());
    if (index >= 6)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // Swallowed because a button takes a double click as another press: the second click could
        // find the camera already on that side and ask for the opposite view.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::Enter:
        hoveredAxis_ = enabled() ? index : -1;
        update();
        return false;
    case QEvent::Leave:
        hoveredAxis_ = -1;
        update();
        return false;
    case QEvent::Wheel: forwardWheelEvent(button, static_cast<QWheelEvent*>(event)); return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::MouseButtons viewButtons = Qt::RightButton | Qt::MiddleButton;
        // A release no longer lists its button in buttons(), and a move has none in button(), so
        // both are tested.
        if ((mouse->button() & viewButtons) || (mouse->buttons() & viewButtons)) {
            forwardMouseEvent(button, mouse);
            return true;
        }
        return false;
    }
    default: return false;
    }
}

void AxisViewControl::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & (Qt::RightButton | Qt::MiddleButton)) {
        forwardMouseEvent(this, event);
        return;
    }
    hoveredAxis_ = enabled() ? axisAt(event->position()) : -1;
    setCursor(hoveredAxis_ >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
    event->accept();
}

void AxisViewControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        forwardMouseEvent(this, event);
        return;
    }
    pressedAxis_ = axisAt(event->position());
    pressPosition_ = event->position();
    event->accept();
}

void AxisViewControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        forwardMouseEvent(this, event);
        return;
    }
    const QPointF moved = event->position() - pressPosition_;
    // A click only if the release hits the same axis and the pointer moved at most 4 pixels, x and
    // y added: (2, 2) passes, (3, 2) does not.
    if (pressedAxis_ >= 0 && axisAt(event->position()) == pressedAxis_ &&
        std::abs(moved.x()) + std::abs(moved.y()) <= 4.0)
        requestView(codeOf(pressedAxis_));
    pressedAxis_ = -1;
    event->accept();
}

void AxisViewControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        forwardMouseEvent(this, event);
        return;
    }
    // Forgets the press so that the release ending the double click asks for nothing.
    pressedAxis_ = -1;
    event->accept();
}

void AxisViewControl::wheelEvent(QWheelEvent* event)
{
    forwardWheelEvent(this, event);
}

void AxisViewControl::leaveEvent(QEvent*)
{
    hoveredAxis_ = -1;
    pressedAxis_ = -1;
    update();
}

QColor axisColour(int axis, bool hovered)
{
    if (hovered)
        return QColor(255, 215, 55);
    static const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    return colours[axis % 3];
}

void AxisViewControl::paintEvent(QPaintEvent*)
{
    double m[3][3];
    if (!viewMatrix(m))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (int i : depthOrder_) {
        const bool hovered = i == hoveredAxis_;
        const QColor colour = axisColour(i, hovered);
        const bool positive = i < 3;
        QPen pen(colour, hovered ? 3 : 2);
        pen.setStyle(positive ? Qt::SolidLine : Qt::DashLine);
        painter.setPen(pen);
        // relayout() has already shortened the negative tips to 0.8, so both kinds of line end
        // equally far out; on the positive side the cone fills the rest.
        const QPointF end = centre + (axisPoints_[i] - centre) * (positive ? 0.8 : 1.0);
        painter.drawLine(centre, end);
        if (positive)
            paintCone(painter, m, i, colour);
    }
}

// Paints the arrowhead of axis k as 12 flat side faces, sorted so that near ones cover far ones.
// The scale, a third of the width, must equal r in relayout(), or cone and line would part.
void AxisViewControl::paintCone(QPainter& painter, const double m[3][3], int k,
                                const QColor& colour)
{
    struct Triangle {
        std::array<QPointF, 3> points;
        double depth;
        double shade;
    };
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double scale = width() / 3.0;
    const int k1 = (k + 1) % 3;
    const int k2 = (k + 2) % 3;
    constexpr double kRadius = 0.075;
    constexpr double kAxialNormal = kRadius / 0.2;  // the cone's slope: 0.075 over 0.2
    auto project = [&](const double p[3], double& depth) {
        depth = m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2];
        return QPointF(centre.x() + (m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2]) * scale,
                       centre.y() - (m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2]) * scale);
    };

    std::array<Triangle, 12> triangles;
    for (int j = 0; j < 12; ++j) {
        const double a0 = 2.0 * std::numbers::pi * j / 12.0;
        const double a1 = 2.0 * std::numbers::pi * (j + 1) / 12.0;
        const double mid = 0.5 * (a0 + a1);
        double tip[3] = {0, 0, 0}, b0[3] = {0, 0, 0}, b1[3] = {0, 0, 0}, n[3] = {0, 0, 0};
        tip[k] = 1.0;
        b0[k] = b1[k] = 0.8;
        b0[k1] = kRadius * std::cos(a0);
        b0[k2] = kRadius * std::sin(a0);
        b1[k1] = kRadius * std::cos(a1);
        b1[k2] = kRadius * std::sin(a1);
        // The normal is square to the cone's side: the edge runs 0.2 along the axis and -0.075
        // outwards, and 0.2 * 0.375 - 0.075 * 1 = 0.
        n[k] = kAxialNormal;
        n[k1] = std::cos(mid);
        n[k2] = std::sin(mid);
        double d0, d1, d2;
        Triangle& t = triangles[j];
        t.points = {project(tip, d0), project(b0, d1), project(b1, d2)};
        t.depth = (d0 + d1 + d2) / 3.0;
        const double nz = m[2][0] * n[0] + m[2][1] * n[1] + m[2][2] * n[2];
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Brightness runs from 0.45, for faces side-on or turned away, to 1 for a face looking
        // straight at the viewer, so the colour channels stay in range.
        t.shade = std::max(0.0, nz / len) * 0.55 + 0.45;
    }
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const Triangle& a, const Triangle& b) { return a.depth < b.depth; });
    painter.setPen(Qt::NoPen);
    for (const Triangle& t : triangles) {
        painter.setBrush(QColor::fromRgbF(colour.redF() * t.shade, colour.greenF() * t.shade,
                                          colour.blueF() * t.shade));
        painter.drawPolygon(t.points.data(), 3);
    }
}

}  // namespace

// The new control is a child of the view, which deletes it, so no pointer is returned. The view
// must not be null.
void attachAxisViewControl(vrix::VtkRenderWidget* view, vtkRenderer* renderer,
                           std::function<void(int)> viewCallback, std::function<bool()> enabledTest)
{
    new AxisViewControl(view, renderer, std::move(viewCallback), std::move(enabledTest));
}

// Has to run before controls are attached: each one looks at the observe hook only in its
// constructor.
void setAxisViewTheme(AxisViewTextColor textColor, AxisViewThemeObserver observe)
{
    theme() = {std::move(textColor), std::move(observe)};
}

bool lookAlongAxis(vtkRenderer* renderer, int code)
{
    const int axis = std::abs(code);
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    if (!camera || axis < 1 || axis > 3)
        return false;
    double b[6];
    renderer->ComputeVisiblePropBounds(b);
    // VTK marks empty bounds by a minimum above the maximum. Writing the test as a negation also
    // sends NaN bounds to the focal point.
    if (!(b[0] <= b[1] && b[2] <= b[3] && b[4] <= b[5])) {
        double f[3];
        camera->GetFocalPoint(f);
        b[0] = b[1] = f[0];
        b[2] = b[3] = f[1];
        b[4] = b[5] = f[2];
    }
    const double centre[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    const double half = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) +
                                  (b[5] - b[4]) * (b[5] - b[4])) /
                        2;
    // Bounds 0..4, 0..4, 0..2 have the diagonal 6, so half is 3 and distance 7.5; code 1 then puts
    // the camera at (9.5, 2, 1). A single point would give distance 0 and no viewing direction,
    // hence the 1.
    const double distance = half > 1e-12 ? 2.5 * half : 1.0;
    double position[3] = {centre[0], centre[1], centre[2]};
    position[axis - 1] += code > 0 ? distance : -distance;
    camera->SetFocalPoint(centre);
    camera->SetPosition(position);
    // Z up would be parallel to the line of sight here and give no orientation, so Y serves.
    if (axis == 3)
        camera->SetViewUp(0, 1, 0);
    else
        camera->SetViewUp(0, 0, 1);
    camera->OrthogonalizeViewUp();
    return true;
}
