/*
 * Runs the interactive rotate and translate tools: each one keeps a copy of the chosen entity,
 * draws it moved in the scene and shows a small input panel beside it. Both take a context and an
 * entity first, and stay hidden until the tool is active and the copied entity has points. A value
 * comes either from the pointer or from the text fields, and the typing and following flags record
 * which was used last. Every change ends in a preview refresh, while panel text is rewritten only
 * where that cannot disturb typing. Neither tool edits geometry: applying emits a signal with the
 * final value, and Esc or the right button emits a cancel.
 */
#include "geometry/window/sketchtransformtools.h"

#include "geometry/window/overlayactor.h"
#include "geometry/window/displayprojection.h"
#include "geometry/window/sketchplane.h"
#include "geometry/window/sketchvalue.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace vrix::geoview {

namespace {

// Radians per degree: multiplying turns degrees into radians, dividing does the reverse.
constexpr double kDegrees = 0.017453292519943295;
const char* const kInvalidStyle = "QLineEdit { border: 1px solid #cf5050; }";

double& component(Point3& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

double componentOf(Point3 p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

}  // namespace

bool toolPanelPosition(QPointF display, QSize renderWindow, QSize widget, QSize panel,
                       QPoint& out)
{
    if (renderWindow.width() <= 0 || renderWindow.height() <= 0)
        return false;
    // Scaling by widget size over render window size covers high-density screens, where the two
    // differ. In an 800 x 600 widget with a 1600 x 1200 render window, display point (400, 300)
    // gives x = 200 + 16 = 216.
    const long x = std::lround(widget.width() * display.x() / renderWindow.width()) + 16;
    // VTK counts display rows from the bottom and Qt from the top, hence the subtraction from the
    // height. In the same example a panel 40 high gets y = 600 - 150 - 40 - 17 = 393, which puts
    // it above the point.
    const long y = widget.height() -
                   std::lround(widget.height() * display.y() / renderWindow.height()) -
                   panel.height() - 17;
    // The upper bound wins when the panel is wider or taller than the widget.
    const long maxX = std::max(8, widget.width() - panel.width() - 8);
    // The bound itself is never below 8, so a panel too large for the widget lands at 8 and keeps
    // its top left corner in view.
    const long maxY = std::max(8, widget.height() - panel.height() - 8);
    out = QPoint(int(std::min(std::max(x, 8L), maxX)), int(std::min(std::max(y, 8L), maxY)));
    return true;
}

// The result lies between -180 and 180, positive when the turn is counterclockwise seen from the
// tip of the normal. The normal must have unit length; the lengths of the two vectors cancel. From
// (1, 0, 0) to (0, 2, 0) about Z this is atan2(2, 0), or 90 degrees.
double signedTurnDegrees(Point3 from, Point3 to, Point3 normal)
{
    return std::atan2(geometry::dot(normal, geometry::cross(from, to)), geometry::dot(from, to)) /
           kDegrees;
}

Point3 projectOntoPlane(Point3 p, Point3 origin, Point3 normal)
{
    // This is a distance only for a unit normal; with another length the point would miss the
    // plane.
    const double distance = geometry::dot(geometry::subtract(p, origin), normal);
    return geometry::subtract(p, geometry::scale(normal, distance));
}

QString rotationAngleText(double degrees, bool followsPointer)
{
    return formatPanelValue(degrees, PanelNumber::Angle, !followsPointer, false);
}

QString translationOffsetText(double value, bool followsPointer, bool millimetres)
{
    // The third argument is false only when the pointer drives the value and the unit is
    // millimetres. In other units it stays true during a drag as well.
    return formatPanelValue(value, PanelNumber::Length, !(followsPointer && millimetres),
                            millimetres);
}

}  // namespace vrix::geoview

namespace {

using vrix::geoview::Colour;
using vrix::geoview::component;
using vrix::geoview::componentOf;
using vrix::geoview::kInvalidStyle;
using vrix::geoview::Look;
using vrix::geoview::overlayActor;
using Point3 = vrix::geometry::Point3;

QFrame* makePanel(QWidget* host, const QString& objectName, int spacing)
{
    auto* panel = new QFrame(host);
    panel->setObjectName(objectName);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    // Keeps mouse events that the panel leaves unhandled from reaching the view below, where they
    // would count as clicks in the scene.
    panel->setAttribute(Qt::WA_NoMousePropagation);
    // The selector names this one frame because QLabel is itself a QFrame; a plain QFrame rule
    // would draw a border around the labels too.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid #89939f; "
                                        "border-radius: 4px; }")
                             .arg(objectName));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(spacing);
    panel->hide();
    return panel;
}

vtkPolyData* actorData(vtkActor* actor)
{
    // The actor must already have a mapper. The result is the mapper's own input, so copying new
    // data into it changes what is drawn.
    return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
}

Point3 boundsCentre(vtkPolyData* data)
{
    // VTK orders bounds as xmin, xmax, ymin, ymax, zmin, zmax. The result is the middle of the
    // box, which for an uneven shape differs from the centroid.
    double b[6];
    data->GetBounds(b);
    return {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
}

void placeBeside(vtkRenderer* renderer, QWidget* host, QFrame* panel, Point3 anchor)
{
    vtkRenderWindow* window = renderer->GetRenderWindow();
    if (!window)
        return;
    const int* size = window->GetActualSize();
    const auto display = vrix::geoview::DisplayProjection::of(renderer, anchor);
    // Must come before the panel's size is read below, since new text may have changed the width
    // it needs.
    panel->adjustSize();
    QPoint at;
    if (!vrix::geoview::toolPanelPosition(QPointF(display[0], display[1]),
                                          QSize(size[0], size[1]), host->size(), panel->size(),
                                          at))
        return;
    panel->move(at);
    panel->raise();
}

void setEditorText(QLineEdit* editor, const QString& text)
{
    // Replaces the text without emitting signals. It also clears the invalid border and drops any
    // selection, so callers that want the text selected must call selectAll afterwards.
    const QSignalBlocker quiet(editor);
    editor->setText(text);
    editor->setStyleSheet(QString());
}

// Spaces around the number are accepted; an empty text, "1,5" and "inf" are not. On failure
// `value` may still have been overwritten, so callers must check the result before using it.
bool parseFinite(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);  // QString::toDouble reads the C locale
    return ok && std::isfinite(value);
}

// Keys and clicks both in-view panels handle alike: Esc and the right button cancel the tool,
// Tab and Backtab move to `tabTarget`, no context menu opens, and a key the editor left (Enter
// after applying) stops at the panel, since the view would take it as the start of new typed
// input. Returns whether the event is consumed.
template <typename Cancel>
bool filterPanelInput(QObject* watched, QEvent* event, QFrame* panel, QLineEdit* tabTarget,
                      Cancel cancel)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            cancel();
            return true;
        }
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            tabTarget->setFocus(Qt::TabFocusReason);
            tabTarget->selectAll();
            return true;
        }
        // Other keys pass through when the editor is watched, so it can handle them first. What it
        // ignores travels up to its parent, the panel, and ends here.
        return watched == panel;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
            return false;
        cancel();
        return true;
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rotation

SketchRotation::SketchRotation(QWidget* parentWidget, vtkRenderer* viewRenderer)
    : QObject(parentWidget), host(parentWidget), renderer(viewRenderer)
{
    // The panel is a child of the host widget, not of this object, so it would outlive the tool if
    // the destructor did not delete it.
    panel = makePanel(host, QStringLiteral("sketchRotationPanel"), 6);
    editor = new QLineEdit(panel);
    editor->setObjectName(QStringLiteral("sketchRotationAngle"));
    editor->setFixedWidth(92);
    editor->setAccessibleName(tr("Sketch rotation angle (degrees)"));
    editor->setToolTip(tr("Signed angle about the geometry's centre. Enter applies; Esc/RMB "
                          "cancels."));
    hint = new QLabel(panel);
    auto* layout = panel->layout();
    layout->addWidget(new QLabel(tr("Angle"), panel));
    layout->addWidget(editor);
    layout->addWidget(new QLabel(QStringLiteral("°"), panel));
    layout->addWidget(hint);
    // Both need the filter: the editor sees keys first, and the panel receives the keys the editor
    // ignored as well as clicks beside the field.
    editor->installEventFilter(this);
    panel->installEventFilter(this);
    connect(editor, &QLineEdit::textEdited, this, &SketchRotation::onAngleEdited);
    connect(editor, &QLineEdit::returnPressed, this, &SketchRotation::apply);

    previewData = vtkSmartPointer<vtkPolyData>::New();
    rotatedPreview = overlayActor({.colour = Colour{1.0, 0.55, 0.0},
                                   .lineWidth = 3.0,
                                   .pointSize = 11.0,
                                   .wireframe = true});
    // Connected once. Later entities are copied into the same data object, so the mapper never
    // needs a new input.
    vtkPolyDataMapper::SafeDownCast(rotatedPreview->GetMapper())->SetInputData(previewData);
    pivotMarker =
        overlayActor({.colour = Colour{0.95, 0.2, 0.7}, .lineWidth = 2.0, .pointSize = 9.0});
    directionRays = overlayActor({.colour = Colour{1.0, 0.65, 0.15}, .lineWidth = 1.0});
    for (vtkActor* actor : {rotatedPreview.Get(), pivotMarker.Get(), directionRays.Get()}) {
        // The copied entity data may carry scalars, which would otherwise override the actor's
        // colour.
        actor->GetMapper()->ScalarVisibilityOff();
        renderer->AddActor(actor);
    }
    refreshPanel();
}

SketchRotation::~SketchRotation()
{
    for (vtkActor* actor : {rotatedPreview.Get(), pivotMarker.Get(), directionRays.Get()})
        renderer->RemoveActor(actor);
    delete panel;
}

void SketchRotation::setContext(bool isActive, Point3 planeOrigin, Point3 planeU, Point3 planeV)
{
    active = isActive;
    origin = planeOrigin;
    u = planeU;
    v = planeV;
    // Has unit length only if U and V are orthonormal. The projection onto the plane and the
    // measured turn both rely on that.
    normal = vrix::geometry::cross(u, v);
    refreshPreview();
}

// In a parallel projection this is half the height of the viewport in world units, so sizes
// derived from it keep their size on screen while zooming.
double SketchRotation::parallelScale() const
{
    vtkCamera* camera = renderer->GetActiveCamera();
    return camera ? camera->GetParallelScale() : 1.0;
}

void SketchRotation::setEntity(const QString& name, vtkPolyData* data)
{
    // An empty name or data without points clears the tool, so callers can pass an empty selection
    // without a separate reset.
    if (name.isEmpty() || !data || data->GetNumberOfPoints() < 1) {
        reset();
        return;
    }
    entityName = name;
    // A deep copy keeps the preview unchanged if the source data is rebuilt while the tool is
    // running.
    previewData->DeepCopy(data);
    // The anchor only places the panel. It is kept apart from the pivot, so moving the pivot later
    // does not move the panel away from the entity.
    anchor = boundsCentre(previewData);
    pivotPoint = projectToPlane(anchor);
    // The pointer starts at the entity's farthest point, so that the rays show its reach.
    double farthest = -1.0;
    // The search starts at a distance of -1, so the first point is taken even if it lies exactly
    // on the pivot.
    for (vtkIdType i = 0; i < previewData->GetNumberOfPoints(); ++i) {
        double p[3];
        previewData->GetPoint(i, p);
        const Point3 q = projectToPlane({p[0], p[1], p[2]});
        const double d = vrix::geometry::magnitude(vrix::geometry::subtract(q, pivotPoint));
        if (d > farthest) {
            farthest = d;
            pointer = q;
        }
    }
    // A single point, or points that all project onto the pivot, give no direction. A quarter of
    // the parallel scale along U stands in, so the rays remain visible.
    if (farthest < 1e-7)
        pointer = vrix::geometry::add(pivotPoint, vrix::geometry::scale(u, 0.25 * parallelScale()));
    direction = vrix::geometry::subtract(pointer, pivotPoint);
    angleDegrees = 0.0;
    valid = true;
    typing = false;
    following = false;
    refreshPanel();
    refreshPreview();
    emit edited(0.0);
}

bool SketchRotation::setPivot(Point3 p)
{
    if (!vrix::geometry::isFinite(p))
        return false;
    // A point off the plane is dropped onto it along the normal. The current angle stays and now
    // applies about the new pivot.
    pivotPoint = projectToPlane(p);
    refreshPreview();
    return true;
}

void SketchRotation::setTypedAngle(double degrees, bool isValid)
{
    // No signal is emitted on this path, so whoever supplies the value gets no echo of it.
    typing = true;
    if (isValid && std::isfinite(degrees)) {
        angleDegrees = degrees;
        valid = true;
        refreshPanel();
    } else {
        // The angle and the text stay as they were; only the border changes, and the preview hides
        // until a valid value arrives.
        valid = false;
        editor->setStyleSheet(QString::fromLatin1(kInvalidStyle));
    }
    refreshPreview();
}

void SketchRotation::reset()
{
    // With no name and no points shows() turns false, so a later context update cannot bring the
    // panel back. The angle and pivot keep their old values until setEntity sets them again.
    entityName.clear();
    previewData->Initialize();
    previewData->Modified();
    typing = false;
    following = false;
    panel->hide();
    for (vtkActor* actor : {rotatedPreview.Get(), pivotMarker.Get(), directionRays.Get()})
        actor->SetVisibility(false);
}

bool SketchRotation::shows() const
{
    return active && !entityName.isEmpty() && previewData->GetNumberOfPoints() > 0;
}

bool SketchRotation::canApply() const
{
    if (!valid)
        return false;
    // An angle set by the pointer does not depend on the text, so the field is parsed only for
    // typed input.
    if (followsPointer())
        return true;
    double value = 0.0;
    return parseFinite(editor->text(), value);
}

void SketchRotation::onAngleEdited()
{
    typing = true;
    double value = 0.0;
    // The panel is not refreshed here because that would reformat the text under the user's
    // cursor. With invalid text the last good angle is kept and `edited` is not sent, but
    // `changed` is.
    valid = parseFinite(editor->text(), value);
    if (!valid) {
        editor->setStyleSheet(QString::fromLatin1(kInvalidStyle));
    } else {
        editor->setStyleSheet(QString());
        angleDegrees = value;
        emit edited(angleDegrees);
    }
    refreshPreview();
    emit changed();
}

void SketchRotation::apply()
{
    if (!shows() || !canApply())
        return;
    double value = angleDegrees;
    // A typed angle is read from the field again, so the accepted value is what the user sees
    // there. The result needs no check because canApply() has just parsed the same text.
    if (!followsPointer())
        parseFinite(editor->text(), value);
    emit accepted(value, pivotPoint.x, pivotPoint.y, pivotPoint.z);
}

void SketchRotation::beginTyping(const QString& firstText)
{
    if (!shows())
        return;
    // Set before the refresh, so the text and the hint are already those of typed input.
    typing = true;
    refreshPanel();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
    if (!firstText.isEmpty()) {
        // setText does not emit textEdited, so the handler is called by hand. It also leaves the
        // cursor at the end, and the next typed digit is added after the first.
        editor->setText(firstText);
        onAngleEdited();
    }
}

void SketchRotation::trackPointer(Point3 world)
{
    // Following does not start while the field holds unusable text, as there would be no valid
    // angle to continue from.
    if (!shows() || !canApply())
        return;
    pointer = projectToPlane(world);
    // Reads `pointer`, so that must be set first. The angle itself does not change here: this
    // direction is the reference for the first step in dragTo, and a rotation of 30 degrees goes
    // on from 30.
    direction = pointerDirection();
    typing = false;
    following = true;
    refreshPanel();
    refreshPreview();
}

void SketchRotation::dragTo(Point3 world)
{
    if (!followsPointer())
        return;
    const Point3 p = projectToPlane(world);
    const Point3 d = vrix::geometry::subtract(p, pivotPoint);
    // So close to the pivot the direction is mostly noise. Skipping the step keeps the previous
    // direction, and the turn is measured from there once the pointer moves away.
    if (vrix::geometry::magnitude(d) <= 1e-7)
        return;
    // Adding each step's turn lets the angle run past a half and a whole turn.
    angleDegrees += vrix::geoview::signedTurnDegrees(direction, d, normal);
    // The next step starts from this direction. Four steps of 100 degrees add up to 400, where a
    // single measurement from the start would give 40. One step must stay under 180 degrees, or it
    // counts as a turn the other way.
    direction = d;
    pointer = p;
    valid = std::isfinite(angleDegrees);
    refreshPanel();
    emit edited(angleDegrees);
    refreshPreview();
    emit changed();
}

Point3 SketchRotation::projectToPlane(Point3 p) const
{
    return vrix::geoview::projectOntoPlane(p, origin, normal);
}

Point3 SketchRotation::pointerDirection() const
{
    // Projected again because the plane may have changed since the pointer was stored.
    const Point3 d = vrix::geometry::subtract(projectToPlane(pointer), pivotPoint);
    if (vrix::geometry::magnitude(d) <= 1e-7)
        return vrix::geometry::scale(u, 0.25 * parallelScale());
    return d;
}

void SketchRotation::refreshPreview()
{
    const bool show = shows();
    // The panel depends only on `show`, so it stays open on invalid input and the user can correct
    // it while the scene actors are hidden.
    panel->setVisible(show);
    pivotMarker->SetVisibility(show && valid);
    directionRays->SetVisibility(show && valid);
    // At exactly zero the copy would lie on top of the entity, so it is not drawn.
    rotatedPreview->SetVisibility(show && valid && angleDegrees != 0.0);
    if (!show || !valid)
        return;

    vrix::geometry::AxisRotation rotation{pivotPoint, normal, angleDegrees * 0.017453292519943295};
    // The images of the three unit vectors are the columns of the rotation matrix.
    const Point3 columns[3] = {rotation.rotateVector({1.0, 0.0, 0.0}),
                               rotation.rotateVector({0.0, 1.0, 0.0}),
                               rotation.rotateVector({0.0, 0.0, 1.0})};
    // Rotating about the pivot equals rotating about the world origin and then adding this shift.
    // For pivot (1, 0, 0) and 90 degrees about Z, the pivot turns to (0, 1, 0), the shift is (1,
    // -1, 0), and their sum is the pivot again.
    const Point3 shift = vrix::geometry::subtract(pivotPoint, rotation.rotateVector(pivotPoint));
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int c = 0; c < 3; ++c) {
        matrix->SetElement(0, c, columns[c].x);
        matrix->SetElement(1, c, columns[c].y);
        matrix->SetElement(2, c, columns[c].z);
    }
    matrix->SetElement(0, 3, shift.x);
    matrix->SetElement(1, 3, shift.y);
    matrix->SetElement(2, 3, shift.z);
    rotatedPreview->SetUserMatrix(matrix);

    const double scaleValue = parallelScale();
    const int h = host->height();
    // The viewport is 2 x scale high over h pixels, so each arm is 4.5 pixels and the whole cross
    // 9. A height below 2 is replaced by 1 to avoid dividing by zero.
    const double s = scaleValue * 9.0 / (h < 2 ? 1.0 : double(h));
    // A small offset along the normal keeps the marker and rays from sharing a depth with geometry
    // in the plane. It grows with the view's scale, so it stays tiny on screen.
    const Point3 lift = vrix::geometry::scale(normal, scaleValue * 3e-4);
    const Point3 c = vrix::geometry::add(pivotPoint, lift);
    using vrix::geometry::add;
    using vrix::geometry::scale;
    using vrix::geometry::subtract;

    auto marker = vtkSmartPointer<vtkPolyData>::New();
    auto markerPoints = vtkSmartPointer<vtkPoints>::New();
    // The order matters to the cells below: index 0 is the centre vertex, 1 and 2 the ends along
    // U, 3 and 4 the ends along V.
    for (Point3 p : {c, subtract(c, scale(u, s)), add(c, scale(u, s)), subtract(c, scale(v, s)),
                     add(c, scale(v, s))})
        markerPoints->InsertNextPoint(p.x, p.y, p.z);
    auto vertices = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType centre = 0;
    vertices->InsertNextCell(1, &centre);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType first[2] = {1, 2};
    const vtkIdType second[2] = {3, 4};
    lines->InsertNextCell(2, first);
    lines->InsertNextCell(2, second);
    marker->SetPoints(markerPoints);
    marker->SetVerts(vertices);
    marker->SetLines(lines);
    // Copying into the existing data object keeps the mapper's input in place.
    actorData(pivotMarker)->ShallowCopy(marker);

    const Point3 d = pointerDirection();
    const Point3 n = add(pivotPoint, d);
    // One ray runs along the pointer direction and the other is the same vector turned by the
    // current angle, so the opening between them shows the rotation.
    const Point3 turned = rotation.rotateVector(subtract(n, pivotPoint));
    auto rays = vtkSmartPointer<vtkPolyData>::New();
    auto rayPoints = vtkSmartPointer<vtkPoints>::New();
    for (Point3 p : {c, add(n, lift), add(add(pivotPoint, turned), lift)})
        rayPoints->InsertNextPoint(p.x, p.y, p.z);
    auto rayLines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ray1[2] = {0, 1};
    const vtkIdType ray2[2] = {0, 2};
    rayLines->InsertNextCell(2, ray1);
    rayLines->InsertNextCell(2, ray2);
    rays->SetPoints(rayPoints);
    rays->SetLines(rayLines);
    actorData(directionRays)->ShallowCopy(rays);

    placeBeside(renderer, host, panel, anchor);
}

void SketchRotation::refreshPanel()
{
    // Rewrites the field from the stored angle and clears the invalid border, so it must not run
    // while the field holds text that has not been accepted.
    setEditorText(editor, vrix::geoview::rotationAngleText(angleDegrees, followsPointer()));
    hint->setText(followsPointer() ? tr("Click to rotate") : tr("Enter to rotate"));
    panel->adjustSize();
}

QString SketchRotation::hintText() const
{
    return hint->text();
}

bool SketchRotation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == editor && shows()) {
            // Clicking into the field switches to typed input. The event is still passed on, since
            // the editor needs it to show its cursor.
            typing = true;
            refreshPanel();
        }
        return false;
    }
    // With a single field, Tab has nowhere else to go and just selects its text again.
    return filterPanelInput(watched, event, panel, editor, [this] { emit canceled(); });
}

// ---------------------------------------------------------------------------------------------
// Translation

SketchTranslation::SketchTranslation(QWidget* parentWidget, vtkRenderer* viewRenderer)
    : QObject(parentWidget), host(parentWidget), renderer(viewRenderer)
{
    panel = makePanel(host, QStringLiteral("sketchTranslationPanel"), 5);
    auto* layout = panel->layout();
    for (int i = 0; i < 2; ++i) {
        axisLabels[std::size_t(i)] = new QLabel(panel);
        auto* editor = new QLineEdit(panel);
        editor->setObjectName(QStringLiteral("sketchTranslationInput%1").arg(i + 1));
        editor->setFixedWidth(92);
        editor->setToolTip(tr("Signed translation offset. Tab changes axis; Enter applies; "
                              "Esc/RMB cancels."));
        editor->installEventFilter(this);
        // Both fields share one handler, because the offset depends on the two values together.
        connect(editor, &QLineEdit::textEdited, this, &SketchTranslation::onOffsetEdited);
        connect(editor, &QLineEdit::returnPressed, this, &SketchTranslation::apply);
        editors[std::size_t(i)] = editor;
        layout->addWidget(axisLabels[std::size_t(i)]);
        layout->addWidget(editor);
    }
    unitLabel = new QLabel(panel);
    hint = new QLabel(tr("Enter to move"), panel);
    layout->addWidget(unitLabel);
    layout->addWidget(hint);
    panel->installEventFilter(this);

    previewData = vtkSmartPointer<vtkPolyData>::New();
    preview = overlayActor({.colour = Colour{1.0, 0.55, 0.0},
                            .lineWidth = 3.0,
                            .pointSize = 11.0,
                            .wireframe = true});
    vtkPolyDataMapper::SafeDownCast(preview->GetMapper())->SetInputData(previewData);
    preview->GetMapper()->ScalarVisibilityOff();
    renderer->AddActor(preview);
    refreshPanel();
}

SketchTranslation::~SketchTranslation()
{
    renderer->RemoveActor(preview);
    delete panel;
}

void SketchTranslation::setContext(bool isActive, Point3 planeNormal, int axis,
                                   double unitFactor, const QString& unitText)
{
    active = isActive;
    normal = planeNormal;
    // Compared before the members are overwritten. The context can be set repeatedly with the same
    // values, and a refresh each time would replace a half-typed number.
    const bool textsChanged = axis != normalAxis || unitFactor != metresPerUnit || unitText != unit;
    // An axis outside 0 to 2 keeps the previous axes, so the indices used for the fields remain
    // valid.
    if (axis >= 0 && axis <= 2) {
        normalAxis = axis;
        axes = vrix::geoview::inPlaneAxes(axis);
    }
    metresPerUnit = unitFactor;
    unit = unitText;
    if (textsChanged)
        refreshPanel();
    refreshPreview();
}

void SketchTranslation::setEntity(const QString& name, vtkPolyData* data)
{
    if (name.isEmpty() || !data || data->GetNumberOfPoints() < 1) {
        reset();
        return;
    }
    entityName = name;
    previewData->DeepCopy(data);
    anchor = boundsCentre(previewData);
    following = false;
    typing = false;
    refreshPanel();
    refreshPreview();
}

void SketchTranslation::setTypedOffset(Point3 typed, bool isValid)
{
    // Solving the dependent component first means that the finite check also covers its result.
    const Point3 v = inPlane(typed);
    typing = true;
    valid = isValid && vrix::geometry::isFinite(v);
    if (valid) {
        offsetValue = v;
        refreshPanel();
    } else {
        markInvalid();
    }
    refreshPreview();
}

void SketchTranslation::reset()
{
    entityName.clear();
    previewData->Initialize();
    previewData->Modified();
    following = false;
    typing = false;
    preview->SetVisibility(false);
    panel->hide();
}

bool SketchTranslation::shows() const
{
    return active && !entityName.isEmpty() && previewData->GetNumberOfPoints() > 0;
}

Point3 SketchTranslation::inPlane(Point3 v) const
{
    // The dependent component follows from the two edited ones.
    return vrix::geoview::snapVectorToPlane(v, normal, normalAxis);
}

bool SketchTranslation::readTypedOffset(Point3& out) const
{
    Point3 v;
    for (int i = 0; i < 2; ++i) {
        double value = 0.0;
        if (!parseFinite(editors[std::size_t(i)]->text(), value))
            return false;
        // Fields hold display units and the offset is in metres: 5 with a factor of 0.001 becomes
        // 0.005. The product is checked next because a large factor can overflow a finite input.
        component(v, axes[std::size_t(i)]) = value * metresPerUnit;
        if (!std::isfinite(componentOf(v, axes[std::size_t(i)])))
            return false;
    }
    // With normal (0, 1, 1) and normal axis Z, entries of 5 in X and 3 in Y give Z = -3, so the
    // move stays parallel to the plane.
    v = inPlane(v);
    // Catches a normal whose component along this axis is zero, where the division gives no finite
    // value. `out` is written only after this last test.
    if (!std::isfinite(componentOf(v, normalAxis)))
        return false;
    out = v;
    return true;
}

bool SketchTranslation::canApply() const
{
    if (!valid)
        return false;
    if (followsPointer())
        return true;
    Point3 ignored;
    return readTypedOffset(ignored);
}

void SketchTranslation::markInvalid()
{
    // Marks both fields even if only one is wrong, since the offset is accepted or refused as a
    // whole.
    for (QLineEdit* editor : editors)
        editor->setStyleSheet(QString::fromLatin1(kInvalidStyle));
}

void SketchTranslation::onOffsetEdited()
{
    typing = true;
    Point3 v;
    // Fails when either field is unusable. The last good offset then stays stored and the preview
    // hides until both fields parse.
    valid = readTypedOffset(v);
    if (!valid) {
        markInvalid();
    } else {
        for (QLineEdit* editor : editors)
            editor->setStyleSheet(QString());
        offsetValue = v;
        emit offsetEdited(v.x, v.y, v.z);
    }
    refreshPreview();
    emit changed();
}

void SketchTranslation::apply()
{
    Point3 send = offsetValue;
    // The fields are read only when the pointer is not in charge, and that read replaces `send`.
    // During a drag the stored offset goes out unchanged, without the rounding of the displayed
    // text.
    const bool ready =
        shows() && valid && (followsPointer() || readTypedOffset(send));
    if (!ready) {
        markInvalid();
        return;
    }
    emit accepted(send.x, send.y, send.z);
}

bool SketchTranslation::beginTyping(const QString& firstText)
{
    if (!shows())
        return false;
    typing = true;
    // Refreshing before focus and selection matters, as setting the text would drop the selection
    // made below.
    refreshPanel();
    editors[0]->setFocus(Qt::OtherFocusReason);
    editors[0]->selectAll();
    if (!firstText.isEmpty()) {
        editors[0]->setText(firstText);
        onOffsetEdited();
    }
    return true;
}

void SketchTranslation::startDrag(Point3 world)
{
    if (!shows() || !canApply())
        return;
    following = true;
    typing = false;
    // The grab point and the offset at that moment are stored together, so the entity does not
    // jump when a second drag starts from an offset that is not zero.
    dragStartPoint = world;
    dragStartOffset = offsetValue;
    refreshPanel();
    refreshPreview();
}

void SketchTranslation::trackPointer(Point3 world)
{
    if (!followsPointer())
        return;
    // Measured from the start of the drag, so rounding does not build up from step to step. A
    // start offset of 5 grabbed at 20 and moved to 23 gives 5 + (23 - 20) = 8.
    const Point3 v = inPlane(vrix::geometry::add(
        dragStartOffset, vrix::geometry::subtract(world, dragStartPoint)));
    if (!vrix::geometry::isFinite(v)) {
        // The last finite offset is kept, and the next usable pointer position makes the value
        // valid again.
        valid = false;
        refreshPreview();
        emit changed();
        return;
    }
    valid = true;
    offsetValue = v;
    refreshPanel();
    emit offsetEdited(v.x, v.y, v.z);
    refreshPreview();
    emit changed();
}

void SketchTranslation::refreshPreview()
{
    const bool show = shows();
    panel->setVisible(show);
    // A zero offset would draw the copy exactly over the entity, so it is hidden.
    preview->SetVisibility(show && valid && vrix::geometry::magnitude(offsetValue) > 0.0);
    if (!show)
        return;
    vtkCamera* camera = renderer->GetActiveCamera();
    const double lift = (camera ? camera->GetParallelScale() : 1.0) * 2e-4;
    // The lift is for drawing only and never enters the stored offset, so it is not part of what
    // apply() sends.
    const Point3 at = vrix::geometry::add(offsetValue, vrix::geometry::scale(normal, lift));
    // Moves the actor instead of its points, so a drag does not have to copy the entity data
    // again.
    preview->SetPosition(at.x, at.y, at.z);
    // The anchor is the entity's original centre, so the panel stays put while the copy moves and
    // the fields do not slide away during a drag.
    placeBeside(renderer, host, panel, anchor);
}

void SketchTranslation::refreshPanel()
{
    static const char* const names[3] = {"X", "Y", "Z"};
    const bool millimetres = unit == QLatin1String("mm");
    for (int i = 0; i < 2; ++i) {
        const int axis = axes[std::size_t(i)];
        const QString name = QString::fromLatin1(names[axis]);
        axisLabels[std::size_t(i)]->setText(QStringLiteral("Δ%1").arg(name));
        QLineEdit* editor = editors[std::size_t(i)];
        editor->setAccessibleName(tr("Translation offset %1 (%2)").arg(name, unit));
        // Converts metres back to the display unit, the reverse of readTypedOffset: 0.005 / 0.001
        // shows as 5.
        setEditorText(editor, vrix::geoview::translationOffsetText(
                                  componentOf(offsetValue, axis) / metresPerUnit,
                                  followsPointer(), millimetres));
    }
    hint->setText(followsPointer() ? tr("Click to move") : tr("Enter to move"));
    unitLabel->setText(unit);
    panel->adjustSize();
}

QString SketchTranslation::hintText() const
{
    return hint->text();
}

bool SketchTranslation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Moving between the two fields also brings a FocusIn. Without the typing test, the
        // refresh would overwrite what was just typed in the other field with the last accepted
        // offset.
        if (shows() && !typing) {
            typing = true;
            refreshPanel();
        }
        return false;
    }
    // With two fields, Tab and Backtab both mean the other one. From the panel itself the first
    // field gets the focus.
    QLineEdit* next = watched == editors[0] ? editors[1] : editors[0];
    return filterPanelInput(watched, event, panel, next, [this] { emit canceled(); });
}
