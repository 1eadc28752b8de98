/*
 * Lets the user repeat selected sketch points, edges and bodies in a line or around a centre, and
 * draws the result before it is created. Clicks, pointer moves and two sets of text fields, one
 * floating in the view and one in a side panel, all write into one shared set of values.
 * syncInputs copies those values back into the fields, and refreshPreview checks them, rebuilds
 * the copies and chooses the hint. Creating goes through requestPattern, which only emits the
 * selected names and options. Lengths are stored in metres and converted at the fields, and
 * configure must supply the plane and unit before the tool is used.
 */
#include "geometry/window/sketchpattern.h"

#include "widgets/appearance.h"
#include "geometry/kernel/point3.h"
#include "geometry/ops/sketchpattern.h"
#include "geometry/window/displayprojection.h"
#include "geometry/window/overlayactor.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleValidator>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTransform.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

using vrix::geometry::Point3;

namespace vrix::geoview {

namespace {

// A value other than 0 or 1, including the -1 that means no axis picked, gives Z. Callers test
// pickedAxis themselves where that matters.
Point3 worldAxis(int axis)
{
    return axis == 0 ? Point3{1, 0, 0} : axis == 1 ? Point3{0, 1, 0} : Point3{0, 0, 1};
}

// Returns a reference so that one coordinate can be written by axis number. As in worldAxis, -1
// falls through to z.
double& component(Point3& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The two world axes other than the pattern axis, lower first (X and Y without an axis).
std::array<int, 2> otherAxes(int axis)
{
    if (axis == 0)
        return {1, 2};
    if (axis == 1)
        return {0, 2};
    return {0, 1};
}

}  // namespace

// Turns the stored values into the options used by preview and creation alike. In a sketch plane
// with u along X and v along Y, a direction of 90 degrees and a spacing of 2 give the step (0, 2,
// 0), up to rounding.
geometry::SketchPatternOptions patternOptions(const PatternValues& values)
{
    using namespace vrix::geometry;
    SketchPatternOptions options;
    options.circular = values.circular;
    options.count = values.count;
    options.center = values.center;
    options.axis = values.worldAxisMode ? worldAxis(values.pickedAxis) : cross(values.u, values.v);
    // Any point on the axis describes the same rotation, so the coordinate along the axis is set
    // to 0. This matches the fields, which show only the other two coordinates.
    if (values.worldAxisMode && values.circular)
        component(options.center, values.pickedAxis < 0 ? 2 : values.pickedAxis) = 0.0;
    const double a = values.directionDegrees * M_PI / 180.0;
    const Point3 direction = values.worldAxisMode
                                 ? worldAxis(values.pickedAxis)
                                 : add(scale(values.u, std::cos(a)), scale(values.v, std::sin(a)));
    options.step = scale(direction, values.spacing);
    return options;
}

// Gives the centre in metres as the two numbers the fields show: two world coordinates, or
// distances along u and v from the plane origin. inputEdited does the reverse.
std::array<double, 2> centerPlaneCoordinates(const PatternValues& values)
{
    if (values.worldAxisMode) {
        Point3 c = values.center;
        const auto axes = otherAxes(values.pickedAxis);
        return {component(c, axes[0]), component(c, axes[1])};
    }
    const Point3 d = geometry::subtract(values.center, values.origin);
    return {geometry::dot(d, values.u), geometry::dot(d, values.v)};
}

// Limits the number of copies to 2000 without counting the originals. With count 5 there are 4
// copies each, so up to 500 primitives pass. The count test has to come first, as a count of 1
// would divide by zero.
bool patternSizeAllowed(int primitives, int count)
{
    return count >= 2 && primitives <= 2000 / (count - 1);
}

}  // namespace vrix::geoview

namespace {

using vrix::geoview::Colour;
using vrix::geoview::Look;
using vrix::geoview::overlayActor;

constexpr Colour kGold{1.0, 0.85, 0.1};
const char* const kAxisNames[3] = {"X", "Y", "Z"};

// One decimal for the refilled fields; -0 and non-finite values as 0.
QString oneDecimal(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    QString text = QString::number(value, 'f', 1);
    // A value such as -0.04 rounds to "-0.0", which would look like a meaningful sign in the
    // field.
    return text == QLatin1String("-0.0") ? QStringLiteral("0.0") : text;
}

QString general(double value)
{
    // The comparison also matches negative zero, so the field shows 0 rather than -0.
    if (!std::isfinite(value) || value == 0.0)
        value = 0.0;
    return QString::number(value, 'g', 12);
}

// The field the user types in (its window's focus child, active or not) keeps its text.
void setTextQuietly(QLineEdit* edit, const QString& text)
{
    if (!edit || edit->hasFocus() || edit->window()->focusWidget() == edit)
        return;
    const QSignalBlocker quiet(edit);
    edit->setText(text);
}

bool parseLength(const QLineEdit* edit, double& out)
{
    bool ok = false;
    const double value = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > 1e12)
        return false;
    out = value;
    return true;
}

// Reaches the data behind an overlay actor so that new geometry can be copied into it while the
// mapper keeps the same input.
vtkPolyData* dataOf(vtkActor* actor)
{
    return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
}

void appendPolyline(vtkPoints* points, vtkCellArray* lines, const std::vector<Point3>& samples)
{
    if (samples.size() < 2)
        return;
    // The cell is opened with its point count first, so exactly that many InsertCellPoint calls
    // must follow.
    lines->InsertNextCell(vtkIdType(samples.size()));
    for (const Point3& p : samples)
        lines->InsertCellPoint(points->InsertNextPoint(p.x, p.y, p.z));
}

}  // namespace

SketchPattern::SketchPattern(QWidget* viewWidget, vtkRenderer* viewRenderer)
    : QObject(viewWidget), view(viewWidget), renderer(viewRenderer)
{
    // Registers the options type so that it can travel through queued signal connections.
    qRegisterMetaType<vrix::geometry::SketchPatternOptions>();
    // Over a render widget the panel becomes a sibling instead of a child. placeOverlay therefore
    // has to map its position from the view into the parent's coordinates.
    QWidget* overlayParent = view;
    if (qobject_cast<vrix::VtkRenderWidget*>(view) && view->parentWidget())
        overlayParent = view->parentWidget();
    overlay = new QFrame(overlayParent);
    overlay->setObjectName(QStringLiteral("sketchPatternOverlay"));
    overlay->setFrameShape(QFrame::StyledPanel);
    overlay->setAutoFillBackground(true);
    overlay->hide();
    auto* grid = new QGridLayout(overlay);
    grid->setContentsMargins(6, 5, 6, 5);
    grid->setSpacing(4);

    countCaption = new QLabel(tr("Count"), overlay);
    overlaySet.spacingCaption = new QLabel(overlay);
    overlaySet.directionCaption = new QLabel(tr("Direction, °"), overlay);
    overlaySet.centreCaptions = {new QLabel(overlay), new QLabel(overlay)};
    overlaySet.count = new QLineEdit(overlay);
    overlaySet.count->setObjectName(QStringLiteral("patternCountEdit"));
    overlaySet.count->setFixedWidth(58);
    // The validator alone isn't enough: half-typed text such as "1" still emits textEdited, so
    // inputEdited checks the same range of 2 to 512 again.
    overlaySet.count->setValidator(new QIntValidator(2, 512, overlaySet.count));
    overlaySet.count->setToolTip(tr("Number of instances, including the original."));
    // The event filter handles focus, Tab, Enter, Escape and right clicks for this field; see
    // eventFilter.
    overlaySet.count->installEventFilter(this);
    connect(overlaySet.count, &QLineEdit::textEdited, this,
            [this] { inputEdited(true, overlaySet.count); });
    overlaySet.spacing = createPanelEdit(QStringLiteral("patternValueEdit"), 108);
    overlaySet.direction = createPanelEdit(QStringLiteral("patternDirectionEdit"), 82);
    overlaySet.centre = {createPanelEdit(QStringLiteral("patternCoordinateEdit0"), 82),
                         createPanelEdit(QStringLiteral("patternCoordinateEdit1"), 82)};
    hint = new QLabel(overlay);
    hint->setWordWrap(true);
    hint->setMaximumWidth(340);

    grid->addWidget(countCaption, 0, 0);
    grid->addWidget(overlaySet.spacingCaption, 0, 1);
    grid->addWidget(overlaySet.directionCaption, 0, 2);
    // The centre fields share grid cells with spacing and direction. syncSet shows one group or
    // the other depending on the pattern kind.
    grid->addWidget(overlaySet.centreCaptions[0], 0, 1);
    grid->addWidget(overlaySet.centreCaptions[1], 0, 2);
    grid->addWidget(overlaySet.count, 1, 0);
    grid->addWidget(overlaySet.spacing, 1, 1);
    grid->addWidget(overlaySet.direction, 1, 2);
    grid->addWidget(overlaySet.centre[0], 1, 1);
    grid->addWidget(overlaySet.centre[1], 1, 2);
    grid->addWidget(hint, 2, 0, 1, 3);
    overlay->installEventFilter(this);

    preview = overlayActor({.colour = kGold, .lineWidth = 2.0, .pointSize = 7.0, .wireframe = true});
    gizmo = overlayActor({.colour = kGold, .lineWidth = 2.0, .pointSize = 7.0});
    renderer->AddActor(preview);
    renderer->AddActor(gizmo);

    // The axis guides are drawn in display pixels by a 2D mapper. Cell scalars taken directly as
    // colours give each line its own colour.
    auto guideData = vtkSmartPointer<vtkPolyData>::New();
    auto guideMapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    guideMapper->SetInputData(guideData);
    guideMapper->SetScalarModeToUseCellData();
    guideMapper->SetColorModeToDirectScalars();
    guides = vtkSmartPointer<vtkActor2D>::New();
    guides->SetMapper(guideMapper);
    guides->SetPickable(false);
    guides->SetVisibility(false);
    renderer->AddActor2D(guides);
    for (int i = 0; i < 3; ++i) {
        auto label = vtkSmartPointer<vtkTextActor>::New();
        label->SetInput(tr("%1 axis").arg(QLatin1String(kAxisNames[i])).toUtf8().constData());
        // With scaling off, the font size set in updateAxisGuides is used as it is.
        label->SetTextScaleModeToNone();
        label->GetTextProperty()->SetJustificationToCentered();
        label->GetTextProperty()->SetVerticalJustificationToCentered();
        label->SetPickable(false);
        label->SetVisibility(false);
        renderer->AddActor2D(label);
        axisLabels[std::size_t(i)] = label;
    }
    // Fills the captions and fields before the panel is first shown. The side form doesn't exist
    // yet, and syncSet skips a set without a count field.
    syncInputs();
}

// The event filters go first, because deleting a focused field can send events to an object that
// is already being taken apart. The actors must leave the renderer here, which therefore has to
// outlive this object.
SketchPattern::~SketchPattern()
{
    overlay->removeEventFilter(this);
    for (QLineEdit* edit : overlay->findChildren<QLineEdit*>())
        edit->removeEventFilter(this);
    // The form exists only after setInputsPanel has been called.
    if (form)
        for (QLineEdit* edit : form->findChildren<QLineEdit*>())
            edit->removeEventFilter(this);
    renderer->RemoveActor2D(guides);
    for (auto& label : axisLabels)
        renderer->RemoveActor2D(label);
    renderer->RemoveActor(preview);
    for (const auto& copy : bodyCopies)
        renderer->RemoveActor(copy);
    renderer->RemoveActor(gizmo);
    delete overlay;
    delete form.data();
}

QLineEdit* SketchPattern::createPanelEdit(const QString& objectName, int width)
{
    auto* edit = new QLineEdit(overlay);
    edit->setObjectName(objectName);
    edit->setFixedWidth(width);
    auto* validator = new QDoubleValidator(-1e12, 1e12, 9, edit);
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    edit->setValidator(validator);
    edit->installEventFilter(this);
    // Passes the field itself along, so inputEdited knows which value the user meant to change.
    // textEdited fires for typing but not for setText, so refills don't loop back.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { inputEdited(true, edit); });
    return edit;
}

QLineEdit* SketchPattern::createInputEdit(const QString& objectName)
{
    auto* edit = new QLineEdit(form);
    edit->setObjectName(objectName);
    edit->setAlignment(Qt::AlignCenter);
    edit->setClearButtonEnabled(true);
    // Ignoring the preferred width lets a narrow side panel squeeze the fields.
    edit->setSizePolicy(QSizePolicy::Ignored, edit->sizePolicy().verticalPolicy());
    // Copies the tooltip from the floating count field, so the constructor must have created that
    // one already.
    if (objectName == QLatin1String("patternCount")) {
        edit->setValidator(new QIntValidator(2, 512, edit));
        edit->setToolTip(overlaySet.count->toolTip());
    } else {
        auto* validator = new QDoubleValidator(-1e12, 1e12, 9, edit);
        validator->setLocale(QLocale::c());
        validator->setNotation(QDoubleValidator::StandardNotation);
        edit->setValidator(validator);
    }
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { inputEdited(false, edit); });
    // Side-form fields create the pattern through returnPressed. The floating fields use the key
    // handling in eventFilter, which passes over fields outside its own list.
    connect(edit, &QLineEdit::returnPressed, this, &SketchPattern::requestPattern);
    return edit;
}

// Works once; later calls and a null container are ignored. The form stays hidden until configure
// puts it into the container's layout.
void SketchPattern::setInputsPanel(QWidget* container)
{
    if (form || !container)
        return;
    host = container;
    // The existing children are noted before the form is created, so the form isn't among the
    // widgets that configure hides while the tool is active.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        hostChildren.append(child);
    form = new QWidget(container);
    form->setObjectName(QStringLiteral("sketchPatternInputs"));
    auto* layout = new QFormLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(6);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    formSet.count = createInputEdit(QStringLiteral("patternCount"));
    formSet.spacing = createInputEdit(QStringLiteral("patternValue"));
    formSet.direction = createInputEdit(QStringLiteral("patternDirection"));
    formSet.centre = {createInputEdit(QStringLiteral("patternCenterU")),
                      createInputEdit(QStringLiteral("patternCenterV"))};
    formSet.spacingCaption = new QLabel(form);
    formSet.directionCaption = new QLabel(tr("Direction, °"), form);
    formSet.centreCaptions = {new QLabel(form), new QLabel(form)};
    layout->addRow(tr("Count"), formSet.count);
    layout->addRow(formSet.spacingCaption, formSet.spacing);
    layout->addRow(formSet.directionCaption, formSet.direction);
    layout->addRow(formSet.centreCaptions[0], formSet.centre[0]);
    layout->addRow(formSet.centreCaptions[1], formSet.centre[1]);
    createButton = new QPushButton(tr("Create pattern"), form);
    createButton->setObjectName(QStringLiteral("createSketchPattern"));
    connect(createButton, &QPushButton::clicked, this, &SketchPattern::requestPattern);
    layout->addRow(createButton);
    form->hide();
    // Fills the new fields with the current values, and refreshPreview then sets whether the
    // create button can be pressed.
    syncInputs();
    refreshPreview();
}

void SketchPattern::setTypeButtons(QAbstractButton* linear, QAbstractButton* circular)
{
    if ((linearButton && circularButton) || !linear || !circular)
        return;
    linearButton = linear;
    circularButton = circular;
    typeGroup = new QButtonGroup(this);
    typeGroup->setObjectName(QStringLiteral("sketchPatternTypeGroup"));
    typeGroup->setExclusive(true);
    // The button group now keeps the pair exclusive, so the buttons' own auto-exclusive behaviour
    // is turned off to avoid two mechanisms acting on them.
    linear->setAutoExclusive(false);
    circular->setAutoExclusive(false);
    typeGroup->addButton(linear);
    typeGroup->addButton(circular);
    linear->setToolTip(tr("Place copies at equal offsets along a direction."));
    circular->setToolTip(tr("Rotate copies evenly around a centre and axis through a full circle."));
    connect(linear, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            setCircular(false);
    });
    connect(circular, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            setCircular(true);
    });
    linear->setVisible(active);
    circular->setVisible(active);
    // setCircular refreshes fields and preview only when the kind really changes. If the checked
    // button agrees with the current kind, the refresh has to be done here.
    const bool wasCircular = values.circular;
    setCircular(circular->isChecked());
    if (wasCircular == values.circular) {
        syncInputs();
        refreshPreview();
    }
}

// Takes over the view's state and can be called repeatedly, for instance after camera moves. A
// real change rebuilds fields and preview; otherwise just the screen-bound parts are placed again.
void SketchPattern::configure(bool isActive, Point3 origin, Point3 u, Point3 v, double unitFactor,
                              const QString& unit, bool worldAxisMode)
{
    bool changedState = isActive != active;
    // Switching between sketch plane and world axes makes the selection, centre and axis
    // meaningless, so they are dropped before the new frame is stored.
    if (worldAxisMode != values.worldAxisMode) {
        values.worldAxisMode = worldAxisMode;
        points.clear();
        edgeGroups.clear();
        edges.clear();
        bodies.clear();
        values.center = {};
        centerPlaced = false;
        typed = false;
        values.pickedAxis = -1;
        hoveredAxis = -1;
        panelValid = inputsValid = true;
        changedState = true;
    }
    // A new unit means the field texts will be written anew, so earlier typing errors no longer
    // count.
    if (unitFactor != metresPerUnit || unit != unitLabel) {
        panelValid = inputsValid = true;
        changedState = true;
    }
    // World mode works in a fixed frame at the world origin. Replacing the arguments before the
    // comparison keeps a moving sketch plane from causing refreshes.
    if (worldAxisMode) {
        origin = {0, 0, 0};
        u = {1, 0, 0};
        v = {0, 1, 0};
    }
    // An exact comparison is enough, since it only decides whether to refresh.
    auto same = [](Point3 a, Point3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    changedState = changedState || !same(origin, values.origin) || !same(u, values.u) ||
                   !same(v, values.v);
    active = isActive;
    values.origin = origin;
    values.u = u;
    values.v = v;
    metresPerUnit = unitFactor;
    unitLabel = unit;
    // The kind buttons belong to this tool only: they show while it is armed.
    if (linearButton)
        linearButton->setVisible(active);
    if (circularButton)
        circularButton->setVisible(active);
    if (form && host) {
        QLayout* layout = host->layout();
        // Looking the form up in the layout keeps repeated calls from adding it twice or removing
        // it when it isn't there.
        const bool inLayout = layout && layout->indexOf(form) >= 0;
        if (active && layout && !inLayout) {
            if (auto* grid = qobject_cast<QGridLayout*>(layout))
                grid->addWidget(form, 0, 0, 4, 2);
            else
                layout->addWidget(form);
        } else if (!active && inLayout) {
            layout->removeWidget(form);
        }
        form->setVisible(active);
        // The container shows either the form or its former children. Children deleted in the
        // meantime have turned into null pointers and are skipped.
        for (const QPointer<QWidget>& child : hostChildren)
            if (child)
                child->setVisible(!active);
    }
    if (changedState) {
        syncInputs();
        refreshPreview();
        return;
    }
    // The camera may have moved: the gizmo, the panel and the guides follow it.
    if (active && hasSelection()) {
        // Also moves the panel and then the axis guides, so this one call covers everything tied
        // to the camera.
        updateGizmo();
    } else {
        updateAxisGuides();
    }
}

bool SketchPattern::hasSelection() const
{
    return !points.isEmpty() || !edges.isEmpty() || !bodies.isEmpty();
}

QStringList SketchPattern::selectionNames() const
{
    QStringList names = points.keys();
    names += edges.keys();
    names += bodies.keys();
    return names;
}

bool SketchPattern::holds(const QString& name) const
{
    return points.contains(name) || edges.contains(name) || bodies.contains(name);
}

// A new selection hands the spacing back to the pointer and clears typing errors, because the
// fields are refilled. A placed centre and a picked axis are kept.
void SketchPattern::selectionChanged()
{
    typed = false;
    panelValid = inputsValid = true;
    syncInputs();
    refreshPreview();
    emit changed();
}

// Adds the point if it isn't held and removes it if it is. The result tells whether it is selected
// now.
bool SketchPattern::togglePoint(const QString& name, Point3 position)
{
    if (!points.remove(name))
        points.insert(name, position);
    selectionChanged();
    return points.contains(name);
}

bool SketchPattern::toggleBody(const QString& name, vtkPolyData* data)
{
    if (!bodies.remove(name)) {
        // Missing or empty data is refused without any signal, so an empty body can't distort the
        // selection centre or the preview.
        if (!data || data->GetNumberOfPoints() < 1)
            return false;
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        // A deep copy keeps the preview independent of later changes to the caller's data. Its
        // address also serves as the key for the body's mapper.
        copy->DeepCopy(data);
        bodies.insert(name, copy);
    }
    selectionChanged();
    return bodies.contains(name);
}

// A group counts as already selected when its names match exactly. With toggle false this is a
// pure add: a group already held stays and nothing is emitted.
void SketchPattern::toggleEdgeGroup(const EdgeGroup& group, bool toggle)
{
    if (group.isEmpty())
        return;
    const QStringList names = group.keys();
    for (int i = 0; i < edgeGroups.size(); ++i) {
        if (edgeGroups[i].keys() != names)
            continue;
        if (!toggle)
            return;
        edgeGroups.removeAt(i);
        rebuildEdgeMap();
        selectionChanged();
        return;
    }
    edgeGroups.append(group);
    rebuildEdgeMap();
    selectionChanged();
}

// The flat edge map is derived from the groups and must be rebuilt after each change to them. An
// edge shared by two groups appears once, and stays while one of the groups still holds it.
void SketchPattern::rebuildEdgeMap()
{
    edges.clear();
    for (const EdgeGroup& group : edgeGroups)
        for (auto it = group.cbegin(); it != group.cend(); ++it)
            edges.insert(it.key(), it.value());
}

void SketchPattern::removeEntity(const QString& name)
{
    bool held = points.remove(name) > 0;
    // The removal stands left of the "or" so that it runs even if a point was already removed.
    held = bodies.remove(name) > 0 || held;
    // A loop is copied whole or not at all: losing one edge drops the loop.
    const auto before = edgeGroups.size();
    edgeGroups.removeIf([&](const EdgeGroup& group) { return group.contains(name); });
    if (edgeGroups.size() != before) {
        rebuildEdgeMap();
        held = true;
    }
    if (held)
        selectionChanged();
}

// Carries the geometry over to the new name without a signal or a new preview, since names aren't
// drawn and the geometry is unchanged.
void SketchPattern::renameEntity(const QString& oldName, const QString& newName)
{
    if (oldName == newName || newName.isEmpty())
        return;
    if (points.contains(oldName))
        points.insert(newName, points.take(oldName));
    if (bodies.contains(oldName))
        bodies.insert(newName, bodies.take(oldName));
    for (EdgeGroup& group : edgeGroups)
        if (group.contains(oldName))
            group.insert(newName, group.take(oldName));
    rebuildEdgeMap();
}

// Takes the middle of the bounding box around everything selected: points at (0, 0, 0) and (4, 2,
// 0) give (2, 1, 0). Edges enter through samples, so their box is approximate.
Point3 SketchPattern::selectionCenter() const
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    auto include = [&](const double p[3]) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    };
    for (const Point3& p : points) {
        const double q[3] = {p.x, p.y, p.z};
        include(q);
    }
    for (const Edge& edge : edges)
        for (const Point3& p : edge.sample(0.005)) {
            const double q[3] = {p.x, p.y, p.z};
            include(q);
        }
    for (const auto& body : bodies) {
        double b[6];
        body->GetBounds(b);
        const double low[3] = {b[0], b[2], b[4]};
        const double high[3] = {b[1], b[3], b[5]};
        include(low);
        include(high);
    }
    // The limits are still reversed when nothing was included, and the plane origin then stands
    // in.
    if (lo[0] > hi[0])
        return values.origin;
    Point3 c{0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
    if (!values.worldAxisMode) {
        // Removes the part of the centre along the plane normal, which places it in the sketch
        // plane. This relies on u and v being perpendicular unit vectors.
        const Point3 n = vrix::geometry::cross(values.u, values.v);
        c = vrix::geometry::subtract(
            c, vrix::geometry::scale(
                   n, vrix::geometry::dot(vrix::geometry::subtract(c, values.origin), n)));
    }
    return c;
}

Point3 SketchPattern::pointerAnchor() const
{
    if (values.circular && !centerPlaced)
        return {0, 0, 0};
    return selectionCenter();
}

vrix::geometry::SketchPatternOptions SketchPattern::options() const
{
    return vrix::geoview::patternOptions(values);
}

QString SketchPattern::hintText() const
{
    return hint->text();
}

// Covers the floating panel and the side form, so trackPointer leaves the values alone while the
// user is in either of them.
bool SketchPattern::fieldHasFocus() const
{
    QWidget* focused = QApplication::focusWidget();
    return focused && (overlay->isAncestorOf(focused) || (form && form->isAncestorOf(focused)));
}

// Moves the keyboard to the count field and can pass on a first typed character. setText doesn't
// emit textEdited, so inputEdited is called by hand.
void SketchPattern::focusInput(const QString& firstText)
{
    if (!overlay->isVisible() || !hasSelection())
        return;
    QLineEdit* first = overlaySet.count;
    first->setFocus(Qt::TabFocusReason);
    first->selectAll();
    if (!firstText.isEmpty()) {
        first->setText(firstText);
        inputEdited(true, first);
    }
}

// Checks all fields that matter for the current kind, but stores only the count and the field just
// edited. The edited set receives the result of the check, while the other set is marked valid
// because it is about to be refilled from the values.
void SketchPattern::inputEdited(bool overlayPanel, QLineEdit* edited)
{
    // syncInputs writes into the fields itself and must not be taken for the user.
    if (syncing)
        return;
    InputSet& set = overlayPanel ? overlaySet : formSet;
    if (!set.count)
        return;
    bool ok = true;
    bool countOk = false;
    const int count = set.count->text().trimmed().toInt(&countOk, 10);
    if (countOk && count >= 2 && count <= 512)
        values.count = count;
    else
        ok = false;
    if (!values.circular) {
        // An unedited field may show a rounded text: 1.2345 appears as 1.2. Storing it would lose
        // digits, so it is parsed for validity only. An edited 25 with a unit of 0.001 m is stored
        // as 0.025.
        double spacingValue = 0.0;
        if (!parseLength(set.spacing, spacingValue))
            ok = false;
        else if (edited == set.spacing)
            values.spacing = spacingValue * metresPerUnit;
        if (!values.worldAxisMode) {
            double direction = 0.0;
            if (!parseLength(set.direction, direction))
                ok = false;
            else if (edited == set.direction)
                values.directionDegrees = direction;
        }
    } else {
        // Starts from the stored centre, so the coordinate the user didn't touch keeps its full
        // precision.
        auto plane = vrix::geoview::centerPlaneCoordinates(values);
        bool centreEdited = false;
        for (int i = 0; i < 2; ++i) {
            double value = 0.0;
            if (!parseLength(set.centre[std::size_t(i)], value)) {
                ok = false;
            } else if (edited == set.centre[std::size_t(i)]) {
                plane[std::size_t(i)] = value * metresPerUnit;
                centreEdited = true;
            }
        }
        // The centre is stored only when both coordinates and the count are valid; half-entered
        // input doesn't move it or mark it as placed.
        if (centreEdited && ok) {
            if (values.worldAxisMode) {
                const auto axes = vrix::geoview::otherAxes(values.pickedAxis);
                vrix::geoview::component(values.center, axes[0]) = plane[0];
                vrix::geoview::component(values.center, axes[1]) = plane[1];
            } else {
                values.center = vrix::geometry::add(
                    values.origin, vrix::geometry::add(vrix::geometry::scale(values.u, plane[0]),
                                                       vrix::geometry::scale(values.v, plane[1])));
            }
            centerPlaced = true;
        }
    }
    (overlayPanel ? panelValid : inputsValid) = ok;
    (overlayPanel ? inputsValid : panelValid) = true;
    // From now on trackPointer leaves the values alone, or the next mouse move would overwrite
    // what was typed.
    typed = true;
    syncInputs();
    refreshPreview();
    emit changed();
}

std::array<QString, 2> SketchPattern::centreAxisNames() const
{
    if (values.worldAxisMode) {
        const auto axes = vrix::geoview::otherAxes(values.pickedAxis);
        return {QLatin1String(kAxisNames[axes[0]]), QLatin1String(kAxisNames[axes[1]])};
    }
    // A unit vector within about 2.6 degrees of a world axis takes its letter, whatever its sign.
    // A tilted plane falls back to U and V.
    auto name = [](Point3 axis, const char* fallback) {
        const double c[3] = {axis.x, axis.y, axis.z};
        for (int k = 0; k < 3; ++k)
            if (std::abs(c[k]) > 0.999)
                return QString::fromLatin1(kAxisNames[k]);
        return QString::fromLatin1(fallback);
    };
    return {name(values.u, "U"), name(values.v, "V")};
}

// Brings one set of fields in line with the values. If the set holds invalid input its texts are
// left for the user to correct, but captions, visibility and enabled state are still updated.
void SketchPattern::syncSet(InputSet& set, bool setValid)
{
    if (!set.count)
        return;
    const bool world = values.worldAxisMode;
    // Without a picked axis, spacing and centre coordinates have no direction to refer to, so
    // those fields are disabled.
    const bool noAxis = world && values.pickedAxis < 0;
    if (setValid) {
        setTextQuietly(set.count, QString::number(values.count, 'g', 12));
        // The fields show one decimal; eventFilter puts the full value back when a field gains
        // focus.
        setTextQuietly(set.spacing, oneDecimal(values.spacing / metresPerUnit));
        setTextQuietly(set.direction, oneDecimal(values.directionDegrees));
        const auto plane = vrix::geoview::centerPlaneCoordinates(values);
        setTextQuietly(set.centre[0], oneDecimal(plane[0] / metresPerUnit));
        setTextQuietly(set.centre[1], oneDecimal(plane[1] / metresPerUnit));
    }
    set.spacingCaption->setText(tr("Spacing, %1").arg(unitLabel));
    set.spacing->setToolTip(world ? tr("Signed spacing along the selected axis. A negative value "
                                       "reverses the direction.")
                                  : tr("Signed spacing in the sketch plane."));
    set.spacingCaption->setVisible(!values.circular);
    set.spacing->setVisible(!values.circular);
    set.spacing->setEnabled(!noAxis);
    // A direction angle makes sense only for a line in the sketch plane. In world mode the picked
    // axis sets the direction.
    const bool direction = !world && !values.circular;
    set.directionCaption->setVisible(direction);
    set.direction->setVisible(direction);
    const auto names = centreAxisNames();
    for (int i = 0; i < 2; ++i) {
        QLabel* caption = set.centreCaptions[std::size_t(i)];
        if (world && values.circular)
            caption->setText(QStringLiteral("%1, %2").arg(names[std::size_t(i)], unitLabel));
        else
            caption->setText(QStringLiteral("%1 %2, %3")
                                 .arg(values.circular ? tr("Centre") : tr("Step"),
                                      names[std::size_t(i)], unitLabel));
        caption->setVisible(values.circular);
        set.centre[std::size_t(i)]->setVisible(values.circular);
        set.centre[std::size_t(i)]->setEnabled(!noAxis);
    }
}

void SketchPattern::syncInputs()
{
    if (syncing)
        return;
    // The flag stops inputEdited and setCircular from treating these updates as user actions, and
    // keeps this method from entering itself.
    syncing = true;
    syncSet(overlaySet, panelValid);
    syncSet(formSet, inputsValid);
    if (linearButton && circularButton) {
        // setChecked would emit toggled, which is connected to setCircular.
        const QSignalBlocker quietLinear(linearButton.data());
        const QSignalBlocker quietCircular(circularButton.data());
        linearButton->setChecked(!values.circular);
        circularButton->setChecked(values.circular);
    }
    syncing = false;
}

// Switching the kind starts over with an unplaced centre and no axis, but keeps the selection and
// the count. The centre fields show the origin, yet the pattern stays incomplete until a centre is
// placed.
void SketchPattern::setCircular(bool circular)
{
    if (syncing || circular == values.circular)
        return;
    values.circular = circular;
    values.center = values.origin;
    centerPlaced = false;
    typed = false;
    values.pickedAxis = -1;
    hoveredAxis = -1;
    panelValid = inputsValid = true;
    syncInputs();
    refreshPreview();
    emit changed();
}

// Empties the selection and forgets centre and axis. Kind, count, spacing and direction stay for
// the next pattern.
void SketchPattern::resetPattern()
{
    points.clear();
    edgeGroups.clear();
    edges.clear();
    bodies.clear();
    centerPlaced = false;
    typed = false;
    values.pickedAxis = -1;
    hoveredAxis = -1;
    panelValid = inputsValid = true;
    refreshPreview();
    emit changed();
}

// In world mode the axis also fixes where the rotation happens, so the centre counts as placed.
// Setting typed keeps the spacing from jumping to the pointer right after the click.
void SketchPattern::pickAxis(int axis)
{
    if (axis < 0 || axis > 2 || !active || !values.worldAxisMode)
        return;
    values.pickedAxis = axis;
    centerPlaced = true;
    typed = true;
    panelValid = inputsValid = true;
    syncInputs();
    refreshPreview();
    emit changed();
}

void SketchPattern::setHoveredAxis(int axis)
{
    if (!active || !values.worldAxisMode)
        axis = -1;
    // Called on pointer moves, so an unchanged axis returns before anything is redrawn or emitted.
    if (axis == hoveredAxis)
        return;
    hoveredAxis = axis;
    updateAxisGuides();
    emit changed();
}

void SketchPattern::trackPointer(Point3 world)
{
    if (!active || !hasSelection())
        return;
    // Stored even when the values are locked, because the gizmo draws an unplaced centre at the
    // pointer.
    hoverPoint = world;
    // The pointer sets the spacing only while the user is neither in a field nor has typed or
    // placed something.
    if (!fieldHasFocus() && !typed) {
        const Point3 d = vrix::geometry::subtract(world, selectionCenter());
        if (!values.circular && values.worldAxisMode && values.pickedAxis >= 0) {
            // The signed distance along the axis: with the selection centre at (1, 0, 0), the
            // pointer at (4, 2, 0) and the X axis, the spacing is 3. A pointer on the other side
            // gives a negative value.
            values.spacing = vrix::geometry::dot(d, vrix::geoview::worldAxis(values.pickedAxis));
        } else if (!values.circular && !values.worldAxisMode) {
            const double x = vrix::geometry::dot(d, values.u);
            const double y = vrix::geometry::dot(d, values.v);
            // Here the spacing is a plain length and the angle carries the direction. An offset of
            // (3, 4) gives spacing 5 at about 53.1 degrees.
            values.spacing = std::hypot(x, y);
            // Almost on top of the centre the angle would jump at random, so the last direction is
            // kept.
            if (values.spacing > 1e-7)
                values.directionDegrees = std::atan2(y, x) * 180.0 / M_PI;
        }
        // Without this, syncSet would leave an old invalid text in the floating panel.
        panelValid = true;
        syncInputs();
    }
    refreshPreview();
    emit changed();
}

// Handles a click in the view. False means that the click was used to place the centre and another
// is needed; true means that creation was attempted, though requestPattern may still have refused
// it.
bool SketchPattern::placeAt(Point3 world)
{
    if (values.circular && values.worldAxisMode) {
        requestPattern();
        return true;
    }
    if (values.circular && !centerPlaced) {
        values.center = world;
        centerPlaced = true;
        typed = true;
        syncInputs();
        refreshPreview();
        emit changed();
        return false;
    }
    // Takes the click position as the last pointer move, so a linear pattern is created with the
    // spacing at the clicked point.
    trackPointer(world);
    requestPattern();
    return true;
}

// Runs the real pattern calculation and drops its geometry. It passes when there is no message and
// at least one point or edge comes out.
bool SketchPattern::dryRun(QString& message) const
{
    const std::vector<Point3> pointList(points.cbegin(), points.cend());
    const std::vector<Edge> edgeList(edges.cbegin(), edges.cend());
    const auto result = vrix::geometry::patternSketch(pointList, edgeList, options());
    message = QString::fromStdString(result.message);
    return result.message.empty() && (!result.points.empty() || !result.edges.empty());
}

void SketchPattern::requestPattern()
{
    if (!active || !hasSelection())
        return;
    // These cases return silently; refreshPreview has already put the missing step into the hint.
    if (!panelValid || !inputsValid || (values.circular && !centerPlaced) ||
        (values.worldAxisMode && values.pickedAxis < 0))
        return;
    // patternSketch handles points and edges only, so a selection with bodies is sent on without
    // the trial. A failed trial shows its message in the hint until the next refresh.
    if (bodies.isEmpty()) {
        QString message;
        if (!dryRun(message)) {
            hint->setText(message);
            return;
        }
    }
    emit requested(selectionNames(), options());
}

// Fills the preview in one of two ways. With bodies in the selection, points and edges are moved
// here and the bodies are placed by matrices; without them, patternSketch delivers the copies.
void SketchPattern::buildPreviewGeometry()
{
    const auto opts = options();
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    if (!bodies.isEmpty()) {
        // Starts at 1 because number 0 is the original, which is already in the view.
        for (int i = 1; i < opts.count; ++i) {
            // Copies are spread over a full circle: a count of 4 gives turns of 90, 180 and 270
            // degrees.
            vrix::geometry::AxisRotation turn{opts.center, opts.axis, 2.0 * M_PI * i / opts.count};
            const Point3 shift = vrix::geometry::scale(opts.step, double(i));
            auto map = [&](Point3 p) {
                return opts.circular
                           ? vrix::geometry::add(opts.center, turn.rotateVector(vrix::geometry::subtract(p, opts.center)))
                           : vrix::geometry::add(p, shift);
            };
            for (const Point3& p : points) {
                const Point3 q = map(p);
                const vtkIdType id = pts->InsertNextPoint(q.x, q.y, q.z);
                verts->InsertNextCell(1, &id);
            }
            for (const Edge& edge : edges) {
                // The edge is sampled once in its original place and the samples are moved, so no
                // turned edge has to be built.
                std::vector<Point3> samples = edge.sample(0.003);
                for (Point3& p : samples)
                    p = map(p);
                appendPolyline(pts, lines, samples);
            }
        }
        placeBodyCopies(opts);
    } else {
        const std::vector<Point3> pointList(points.cbegin(), points.cend());
        const std::vector<Edge> edgeList(edges.cbegin(), edges.cend());
        const auto result = vrix::geometry::patternSketch(pointList, edgeList, opts);
        if (!result.message.empty() || (result.points.empty() && result.edges.empty())) {
            // Clearing valid here overrides the earlier checks: refreshPreview reads it again
            // after this call and keeps the preview hidden.
            valid = false;
            return;
        }
        for (const Point3& p : result.points) {
            const vtkIdType id = pts->InsertNextPoint(p.x, p.y, p.z);
            verts->InsertNextCell(1, &id);
        }
        for (const Edge& edge : result.edges)
            appendPolyline(pts, lines, edge.sample(0.003));
    }
    data->SetPoints(pts);
    data->SetVerts(verts);
    data->SetLines(lines);
    data->SetPolys(polys);
    // Replaces the contents but keeps the data object, so the actor's mapper needs no new input.
    dataOf(preview)->ShallowCopy(data);
}

void SketchPattern::placeBodyCopies(const vrix::geometry::SketchPatternOptions& opts)
{
    // A pointer move changes only the copies' matrices: no body geometry is copied or uploaded
    // again. The copies share the preview's property, so they draw alike and the mapper keeps
    // its buffers between them.
    QHash<vtkPolyData*, vtkSmartPointer<vtkPolyDataMapper>> mappers;
    for (const auto& body : std::as_const(bodies)) {
        // Reuses the mapper of a body that is still selected. Building a fresh table drops the
        // entries of bodies that have been removed.
        auto mapper = bodyMappers.value(body.Get());
        if (!mapper) {
            mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
            mapper->SetInputData(body);
            mapper->ScalarVisibilityOff();
        }
        mappers.insert(body.Get(), mapper);
    }
    bodyMappers = mappers;
    // Two bodies with a count of 5 need 2 x 4 = 8 actors. The lower bound of 0 keeps a count of 0
    // from turning into a huge unsigned number.
    const std::size_t needed =
        std::size_t(bodies.size()) * std::size_t(std::max(opts.count - 1, 0));
    // The actors are a pool that grows but doesn't shrink; surplus ones are hidden by showPreview.
    while (bodyCopies.size() < needed) {
        auto copy = vtkSmartPointer<vtkActor>::New();
        copy->SetProperty(preview->GetProperty());
        copy->SetPickable(false);
        copy->SetUseBounds(false);
        copy->SetVisibility(false);
        renderer->AddActor(copy);
        bodyCopies.push_back(copy);
    }
    std::size_t k = 0;
    for (const auto& body : std::as_const(bodies)) {
        for (int i = 1; i < opts.count; ++i) {
            vtkNew<vtkTransform> place;
            // Makes the steps apply in the order they are called: move the centre to the origin,
            // turn, move back. In the default order the body would turn around the wrong point.
            place->PostMultiply();
            if (opts.circular) {
                place->Translate(-opts.center.x, -opts.center.y, -opts.center.z);
                place->RotateWXYZ(360.0 * i / opts.count, opts.axis.x, opts.axis.y, opts.axis.z);
                place->Translate(opts.center.x, opts.center.y, opts.center.z);
            } else {
                place->Translate(opts.step.x * i, opts.step.y * i, opts.step.z * i);
            }
            auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
            // A separate matrix is given to the actor, since the transform lives only for this
            // pass.
            matrix->DeepCopy(place->GetMatrix());
            vtkActor* copy = bodyCopies[k++];
            copy->SetMapper(bodyMappers.value(body.Get()));
            copy->SetUserMatrix(matrix);
        }
    }
    // Tells showPreview how many pool actors carry a current placement; the ones after it may
    // still hold an old one.
    shownBodyCopies = k;
}

void SketchPattern::showPreview(bool visible)
{
    preview->SetVisibility(visible);
    for (std::size_t i = 0; i < bodyCopies.size(); ++i)
        bodyCopies[i]->SetVisibility(visible && i < shownBodyCopies);
}

// The one place where validity is decided. It hides everything first, so an early return or a
// failed build leaves no stale copies on screen, and then sets the button, hint, gizmo and guides.
void SketchPattern::refreshPreview()
{
    showPreview(false);
    shownBodyCopies = 0;
    gizmo->SetVisibility(false);
    overlay->setVisible(active && hasSelection());
    valid = false;
    if (!active || !hasSelection()) {
        if (createButton)
            createButton->setEnabled(false);
        updateAxisGuides();
        return;
    }
    const auto opts = options();
    // A body counts as one primitive, like a point or an edge, towards the copy limit.
    const int primitives = int(points.size() + edges.size() + bodies.size());
    // Besides complete input, this needs a real motion: a rotation axis that isn't zero, or a step
    // longer than 1e-6. A shorter step would stack the copies on the originals.
    valid = panelValid && inputsValid && (!values.circular || centerPlaced) &&
            (!values.worldAxisMode || values.pickedAxis >= 0) &&
            vrix::geoview::patternSizeAllowed(primitives, values.count) &&
            (values.circular ? vrix::geometry::magnitude(opts.axis) > 1e-12
                             : vrix::geometry::magnitude(opts.step) > 1e-6);
    if (valid)
        buildPreviewGeometry();
    // Reads valid after the build, which may have cleared it.
    showPreview(valid);
    if (createButton)
        createButton->setEnabled(valid);

    const QString degrees = QString::number(360.0 / values.count, 'f', 1);
    QString text;
    // The order of the tests decides which hint appears: the missing axis first, then the missing
    // centre, then other faults. The later texts can therefore rely on a picked axis.
    if (values.worldAxisMode && values.pickedAxis < 0)
        text = tr("Click an X, Y or Z axis or its label in the view.");
    else if (values.circular && !centerPlaced)
        text = tr("Click the centre, or enter its coordinates.");
    else if (!valid)
        text = tr("Enter valid inputs, a nonzero step, and at most 2000 copies.");
    else if (values.worldAxisMode && values.circular)
        text = tr("%1 axis; %2° between copies. Enter to create; Tab switches fields.")
                   .arg(QLatin1String(kAxisNames[values.pickedAxis]), degrees);
    else if (values.worldAxisMode)
        text = tr("%1 axis; signed spacing. Click/Enter to create; Tab switches fields.")
                   .arg(QLatin1String(kAxisNames[values.pickedAxis]));
    else if (values.circular)
        text = tr("Full circle: %1° between copies. Enter to create; Tab switches fields.")
                   .arg(degrees);
    else
        text = tr("Click/Enter to create. Ctrl+click adds geometry. Tab switches fields.");
    hint->setText(text);
    // Comes after the hint text, because the panel is resized to fit it before being placed.
    updateGizmo();
}

void SketchPattern::updateGizmo()
{
    using namespace vrix::geometry;
    const auto opts = options();
    const Point3 p = selectionCenter();
    vtkCamera* camera = renderer->GetActiveCamera();
    // Ties the size of the cross to the parallel scale, so it looks the same at any zoom in a
    // parallel view: a scale of 100 gives arms of 1.2.
    const double s = 0.012 * (camera ? camera->GetParallelScale() : 1.0);
    const bool worldCircular = values.worldAxisMode && values.circular;
    Point3 a = p;
    // Until the centre is placed, the cross follows the pointer.
    if (values.circular)
        a = centerPlaced ? values.center : hoverPoint;
    // Drops a perpendicular from the selection centre onto the axis. With the axis along Z through
    // the origin and the selection at (3, 4, 5), the cross sits at (0, 0, 5), level with the
    // selection.
    if (worldCircular)
        a = add(opts.center, scale(opts.axis, dot(subtract(p, opts.center), opts.axis)));
    // The main segment runs from the centre to the selection for a rotation, or from the selection
    // to its first copy for a line. The panel is placed at this end.
    const Point3 b = values.circular ? p : add(p, opts.step);
    Point3 u = values.u;
    Point3 v = values.v;
    // The arms of the cross have to lie across the picked axis, so they use the two other world
    // axes.
    if (worldCircular) {
        const auto axes = vrix::geoview::otherAxes(values.pickedAxis);
        u = vrix::geoview::worldAxis(axes[0]);
        v = vrix::geoview::worldAxis(axes[1]);
    }
    std::vector<std::array<Point3, 2>> segments{
        {a, b},
        {subtract(a, scale(u, s)), add(a, scale(u, s))},
        {subtract(a, scale(v, s)), add(a, scale(v, s))}};
    if (worldCircular && values.pickedAxis >= 0)
        segments.push_back(
            {subtract(a, scale(opts.axis, 45.0 * s)), add(a, scale(opts.axis, 45.0 * s))});
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& segment : segments) {
        const vtkIdType ids[2] = {pts->InsertNextPoint(segment[0].x, segment[0].y, segment[0].z),
                                  pts->InsertNextPoint(segment[1].x, segment[1].y, segment[1].z)};
        lines->InsertNextCell(2, ids);
    }
    data->SetPoints(pts);
    data->SetLines(lines);
    dataOf(gizmo)->ShallowCopy(data);
    gizmo->SetVisibility(!(values.worldAxisMode && values.pickedAxis < 0));
    // The panel is placed before the guides are updated, because the axis labels avoid its
    // rectangle.
    placeOverlay(b);
    updateAxisGuides();
}

void SketchPattern::placeOverlay(Point3 anchor)
{
    // The size must be current before clamping, as the visible fields and the hint may have
    // changed.
    overlay->adjustSize();
    vtkRenderWindow* window = renderer->GetRenderWindow();
    if (!window)
        return;
    const int* size = window->GetActualSize();
    const auto d = vrix::geoview::DisplayProjection::of(renderer, anchor);
    const int w = view->width();
    const int h = view->height();
    // Converts display pixels to view pixels and adds 18 so the panel doesn't cover its anchor. In
    // an 800 wide view over a 1600 wide window, display x 400 becomes 200 + 18 = 218.
    int x = size[0] > 0 ? int(std::lround(w * d[0] / size[0])) + 18 : 18;
    int y = size[1] > 0 ? h - int(std::lround(h * d[1] / size[1])) + 18 : 18;
    // Keeps the panel 4 pixels inside the view. The inner maximum matters when the panel is wider
    // than the view: the upper bound would fall below 4, which std::clamp doesn't allow.
    x = std::clamp(x, 4, std::max(4, w - overlay->width() - 4));
    y = std::clamp(y, 4, std::max(4, h - overlay->height() - 4));
    QWidget* parent = overlay->parentWidget();
    overlay->move(parent == view ? QPoint(x, y) : view->mapTo(parent, QPoint(x, y)));
    overlay->raise();
}

// Draws the three world axes as screen lines and finds each label a free place. Labels and lines
// are also what axisAtPosition tests against, so this has to run after camera moves.
void SketchPattern::updateAxisGuides()
{
    // Cleared before the early return, so lines from an earlier state can't be hit once the guides
    // are hidden.
    guideDrawn = {false, false, false};
    vtkRenderWindow* window = renderer->GetRenderWindow();
    const int* size = window ? window->GetActualSize() : nullptr;
    const bool shown = active && values.worldAxisMode && size && size[0] > 0 && size[1] > 0 &&
                       view->height() > 0;
    guides->SetVisibility(false);
    for (auto& label : axisLabels)
        label->SetVisibility(false);
    if (!shown)
        return;
    vtkCamera* camera = renderer->GetActiveCamera();
    // Half the visible height at the focal distance. Dividing by 360 instead of 180 halves the
    // view angle: 30 degrees at distance 10 gives 10 x tan 15 degrees, about 2.68.
    double h = camera->GetParallelProjection()
                   ? camera->GetParallelScale()
                   : camera->GetDistance() * std::tan(camera->GetViewAngle() * M_PI / 360.0);
    double length = std::isfinite(h) ? std::clamp(0.7 * h, 1e-6, 1e12) : 1.0;
    // Display pixels per view pixel. Sizes below are multiplied by it, so labels and tolerances
    // look the same on dense screens.
    const double r = double(size[1]) / view->height();

    const vrix::geoview::DisplayProjection project(renderer);
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(3);
    const Colour base[3] = {{1.0, 0.3, 0.25}, {0.25, 0.85, 0.35}, {0.3, 0.6, 1.0}};
    // Hovering takes precedence over the picked colour, so the pointer gets a response on the
    // chosen axis too.
    auto colourOf = [&](int i) -> Colour {
        if (i == hoveredAxis)
            return {0.0, 0.95, 1.0};
        if (i == values.pickedAxis)
            return {1.0, 0.85, 0.1};
        return base[i];
    };
    auto inViewport = [&](const double p[3]) {
        return p[0] >= 0 && p[0] <= size[0] && p[1] >= 0 && p[1] <= size[1];
    };
    std::vector<std::array<double, 2>> placed;
    // A hidden panel yields a null rectangle, which freePlace takes as nothing to avoid.
    const QRect panel = overlay->isVisible() ? overlay->geometry() : QRect();
    // A place is free when the label's centre keeps its distance from the window edge, from labels
    // already placed and from the panel. Labels are therefore placed one after another, in axis
    // order.
    auto freePlace = [&](double x, double y) {
        if (x < 42 * r || x > size[0] - 42 * r || y < 16 * r || y > size[1] - 16 * r)
            return false;
        for (const auto& other : placed)
            if (std::abs(other[0] - x) < 70 * r && std::abs(other[1] - y) < 28 * r)
                return false;
        if (!panel.isNull()) {
            // The panel's rectangle in display pixels (origin bottom left).
            const double sx = double(size[0]) / view->width();
            // The label's 68 x 28 box in view pixels, measured from the top. With a ratio of 2, a
            // window height of 1200 and y at 1000, the box starts at (1200 - 1000 - 28) / 2 = 86,
            // so its middle is at 100.
            const QRectF box((x - 34 * r) / sx, (size[1] - y - 14 * r) / r, 68 * r / sx, 28);
            if (box.intersects(QRectF(panel)))
                return false;
        }
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        double from[3];
        double to[3];
        project({0, 0, 0}, from);
        project(vrix::geometry::scale(vrix::geoview::worldAxis(i), length), to);
        const bool finite = std::isfinite(from[0]) && std::isfinite(from[1]) &&
                            std::isfinite(to[0]) && std::isfinite(to[1]);
        const bool depthOk = from[2] >= 0 && from[2] <= 1 && to[2] >= 0 && to[2] <= 1;
        // An axis pointing almost at the viewer shrinks to a dot and isn't drawn, nor is one with
        // both ends outside the window.
        const bool drawn = finite && depthOk &&
                           std::hypot(to[0] - from[0], to[1] - from[1]) > 18 * r &&
                           (inViewport(from) || inViewport(to));
        Colour colour = colourOf(i);
        if (drawn) {
            guideDrawn[std::size_t(i)] = true;
            guideSegments[std::size_t(i)] = {from[0], from[1], to[0], to[1]};
            const vtkIdType ids[2] = {pts->InsertNextPoint(from[0], from[1], 0),
                                      pts->InsertNextPoint(to[0], to[1], 0)};
            lines->InsertNextCell(2, ids);
            // One colour per line cell, added in the same order as the lines.
            colours->InsertNextTuple3(colour[0] * 255, colour[1] * 255, colour[2] * 255);
        }
        // Just beyond the end of the line. An axis that isn't drawn gets -1 and goes to the search
        // below, so it still has a label to click.
        double x = drawn ? to[0] + 14 * r : -1.0;
        double y = drawn ? to[1] + 14 * r : -1.0;
        if (!drawn || !freePlace(x, y)) {
            bool found = false;
            // Tries the right edge from top to bottom, then the left, in steps of 30. The three
            // axes start 28, 58 and 88 below the top, so they line up in order. If no place is
            // free, the last one tried is used.
            for (double column : {size[0] - 48 * r, 48 * r}) {
                for (double cy = size[1] - (30 * i + 28) * r; cy > 30 * r && !found;
                     cy -= 30 * r) {
                    x = column;
                    y = cy;
                    found = freePlace(x, y);
                }
                if (found)
                    break;
            }
        }
        // Recorded even for a fallback place, so the following labels keep clear of it.
        placed.push_back({x, y});
        vtkTextActor* label = axisLabels[std::size_t(i)];
        label->SetDisplayPosition(int(std::lround(x)), int(std::lround(y)));
        vtkTextProperty* text = label->GetTextProperty();
        text->SetColor(colour[0], colour[1], colour[2]);
        text->SetFontSize(std::max(11, int(std::lround(14 * r))));
        text->SetBold(i == values.pickedAxis || i == hoveredAxis);
        const QColor background = Appearance::viewBackgroundColor();
        text->SetBackgroundColor(background.redF(), background.greenF(), background.blueF());
        text->SetBackgroundOpacity(0.85);
        label->SetVisibility(true);
    }
    data->SetPoints(pts);
    data->SetLines(lines);
    data->GetCellData()->SetScalars(colours);
    vtkPolyDataMapper2D::SafeDownCast(guides->GetMapper())->SetInputData(data);
    guides->GetProperty()->SetLineWidth(float(3 * r));
    guides->SetVisibility(lines->GetNumberOfCells() > 0);
}

// Finds the axis under a widget position, or -1. Labels are tested before lines, since they are
// the larger target and may lie over another axis's line.
int SketchPattern::axisAtPosition(QPointF pos) const
{
    vtkRenderWindow* window = renderer->GetRenderWindow();
    const int* size = window ? window->GetActualSize() : nullptr;
    const int w = view->width();
    const int h = view->height();
    if (!active || !values.worldAxisMode || !size || size[0] <= 0 || size[1] <= 0 || w <= 0 ||
        h <= 0)
        return -1;
    const double x = pos.x() * size[0] / w;
    // Flips the widget's top-down y into display pixels counted from the bottom: in a 600 high
    // view over a 1200 high window, y = 99 becomes (600 - 1 - 99) x 2 = 1000.
    const double y = (h - 1 - pos.y()) * size[1] / h;
    const double r = double(size[1]) / h;
    for (int i = 0; i < 3; ++i) {
        vtkTextActor* label = axisLabels[std::size_t(i)];
        if (!label->GetVisibility())
            continue;
        const double* at = label->GetPosition();
        if (std::abs(at[0] - x) <= 30 * r && std::abs(at[1] - y) <= 13 * r)
            return i;
    }
    int best = -1;
    double bestDistance = 7 * r;
    for (int i = 0; i < 3; ++i) {
        if (!guideDrawn[std::size_t(i)])
            continue;
        const auto& s = guideSegments[std::size_t(i)];
        // Near the origin the three lines meet and a hit would be ambiguous, so the first 14
        // pixels don't count.
        if (std::hypot(x - s[0], y - s[1]) < 14 * r)
            continue;
        const double dx = s[2] - s[0];
        const double dy = s[3] - s[1];
        const double lengthSquared = dx * dx + dy * dy;
        // The nearest position along the segment, from 0 at the origin to 1 at the tip. For a line
        // from (0, 0) to (100, 0) and a pointer at (50, 5), t is 5000 / 10000 = 0.5 and the
        // distance 5, within the limit of 7 at ratio 1.
        const double t =
            lengthSquared > 0 ? std::clamp(((x - s[0]) * dx + (y - s[1]) * dy) / lengthSquared, 0.0, 1.0)
                              : 0.0;
        const double distance = std::hypot(x - (s[0] + t * dx), y - (s[1] + t * dy));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

bool SketchPattern::isSet(QLineEdit* edit, const InputSet& set) const
{
    return edit && (edit == set.count || edit == set.spacing || edit == set.direction ||
                    edit == set.centre[0] || edit == set.centre[1]);
}

// Lists the usable floating fields in Tab order. The conditions follow the visibility and enabled
// state set in syncSet, and have to change together with it.
QList<QLineEdit*> SketchPattern::activeOverlayFields() const
{
    QList<QLineEdit*> fields{overlaySet.count};
    if (!values.circular) {
        if (overlaySet.spacing->isEnabled())
            fields.append(overlaySet.spacing);
        if (!values.worldAxisMode)
            fields.append(overlaySet.direction);
    } else {
        for (QLineEdit* edit : overlaySet.centre)
            if (edit->isEnabled())
                fields.append(edit);
    }
    return fields;
}

// Serves the fields of both sets and the floating panel itself. For the panel the cast gives a
// null edit, which the focus and key branches have to allow for.
bool SketchPattern::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        // The count is a whole number and needs no refill. With invalid input in either set the
        // text is left alone, so the user can correct it.
        if (edit && edit != overlaySet.count && edit != formSet.count && panelValid &&
            inputsValid) {
            // Typing starts from the full value, not its rounded display.
            const QSignalBlocker quiet(edit);
            const auto plane = vrix::geoview::centerPlaneCoordinates(values);
            if (edit == overlaySet.spacing || edit == formSet.spacing)
                edit->setText(general(values.spacing / metresPerUnit));
            else if (edit == overlaySet.direction || edit == formSet.direction)
                edit->setText(general(values.directionDegrees));
            else if (edit == overlaySet.centre[0] || edit == formSet.centre[0])
                edit->setText(general(plane[0] / metresPerUnit));
            else if (edit == overlaySet.centre[1] || edit == formSet.centre[1])
                edit->setText(general(plane[1] / metresPerUnit));
        }
        return false;
    case QEvent::FocusOut:
        if (edit) {
            // The field leaves focus after this event: refill once it has.
            QMetaObject::invokeMethod(this, [this] { syncInputs(); }, Qt::QueuedConnection);
        }
        return false;
    // Right clicks reset the pattern, so the fields' context menu is suppressed.
    case QEvent::ContextMenu: return true;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
            return false;
        resetPattern();
        // The reset hides the panel, so the keyboard focus goes back to the view.
        view->setFocus(Qt::OtherFocusReason);
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            resetPattern();
            view->setFocus(Qt::OtherFocusReason);
            return true;
        }
        const QList<QLineEdit*> fields = activeOverlayFields();
        const auto index = fields.indexOf(edit);
        // Side-form fields and the panel aren't in the list, so their keys take the normal route.
        if (index < 0)
            return false;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Going back can arrive as its own key or as Tab with Shift held, so both are
            // accepted.
            const bool back = key->key() == Qt::Key_Backtab ||
                              (key->modifiers() & Qt::ShiftModifier);
            const auto n = fields.size();
            // Wraps around in both directions: with 3 fields, going back from index 0 gives (0 +
            // 2) % 3 = 2. Tab is consumed, so the focus stays inside the panel.
            QLineEdit* next = fields[(index + (back ? n - 1 : 1)) % n];
            next->setFocus(Qt::TabFocusReason);
            next->selectAll();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            requestPattern();
            return true;
        }
        return false;
    }
    default: return false;
    }
}
