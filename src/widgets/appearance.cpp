/*
 * Switches the application between three looks and supplies the colours for widgets, charts, the
 * domain tree and VTK views. The look is held as a name in a dynamic property of the application
 * object, which current() reads back and the colour functions consult. apply() sets that property
 * first, which runs the installed observers, then replaces the palette and style sheets, recolours
 * the chart views and saves the name if asked. Tree items and VTK actors keep copies of the
 * colours, so they must be coloured again after a change. For printing, a chart is recoloured,
 * drawn and put back.
 */
#include "widgets/appearance.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDynamicPropertyChangeEvent>
#include <QGraphicsView>
#include <QLegend>
#include <QLineSeries>
#include <QSettings>
#include <QStyle>
#include <QTreeWidget>
#include <QValueAxis>

#include <vtkActor2DCollection.h>
#include <vtkCubeAxesActor.h>
#include <vtkNew.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkTextProperty.h>

namespace Appearance {
namespace {

const char* const kAppearanceProperty = "vrixAppearance";
// Set on a widget that carries a disabled-controls block. It holds the exact text last put in,
// because refreshBlock searches the sheet for that text.
const char* const kBlockProperty = "vrixDisabledControlsQss";

// These names go into both the application property and the settings, and current() compares
// against them, so a renamed one has to change in both functions.
QString nameOf(int appearance)
{
    switch (appearance) {
    case Classic: return QStringLiteral("classic");
    case Translucent: return QStringLiteral("translucent");
    default: return QStringLiteral("modern");
    }
}

// Runs its callback when the application's appearance property changes. A child of the object
// it was registered with, so it goes away with that object.
class ThemeObserver : public QObject {
public:
    ThemeObserver(QObject* parent, std::function<void()> callback)
        : QObject(parent)
        , callback_(std::move(callback))
    {
    }
    ~ThemeObserver() override
    {
        // The parent, and with it this object, can outlive the application object; qApp is null
        // then.
        if (qApp)
            qApp->removeEventFilter(this);
    }

    // Qt delivers DynamicPropertyChange synchronously, inside the setProperty call of apply(). The
    // cast is valid only once the event type has been tested, so the order of the conditions
    // matters. Setting a name equal to the stored one sends no event, and the callback does not
    // run.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // This filter sees every event of the GUI thread: test the cheap conditions first.
        if (watched == qApp && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() ==
                kAppearanceProperty &&
            callback_)
            callback_();
        // Returning true would stop the event before the remaining observers see it.
        return false;
    }

private:
    std::function<void()> callback_;
};

// Disabled-controls block: the general part, and the part for the surface mesh dialog.
const char* const kGeneralTemplate =
    "\nQGroupBox:disabled, QLabel:disabled { color: %1; }"
    "\nQLineEdit:disabled, QComboBox:disabled, QDoubleSpinBox:disabled, QSpinBox:disabled { "
    "color: %1; background-color: %2; border: 1px solid %3; }"
    "\nQComboBox:disabled { padding-right: 18px; }"
    "\nQComboBox:disabled::drop-down { subcontrol-origin: padding; subcontrol-position: top "
    "right; width: 16px; border-left: 1px solid %3; background-color: %2; }"
    "\nQComboBox:disabled::down-arrow { image: none; }";

// Here %2 is the group background, not the control background as in the general template, and %4
// is the indicator border. The # selectors match object names, so a renamed widget loses its rule.
const char* const kSurfaceMeshTemplate =
    "\nQGroupBox#groupBox:disabled, QGroupBox#groupBox_boundary_layers:disabled { color: %1; "
    "background-color: %2; border: 1px solid %3; }"
    "\nQGroupBox#groupBox QLabel:disabled, QGroupBox#groupBox_boundary_layers QLabel:disabled, "
    "QCheckBox#checkBox_wall:disabled, QCheckBox#checkBox_porous:disabled { color: %1; }"
    "\nQCheckBox#checkBox_wall::indicator:disabled, "
    "QCheckBox#checkBox_porous::indicator:disabled { image: none; background-color: %2; "
    "border: 1px solid %4; border-radius: 2px; }";

// Style sheet text rather than QColor, because the values are pasted into the templates and some
// are written as rgba(...).
struct DisabledColours {
    const char* text;
    const char* background;
    const char* border;
    const char* groupBackground;
    const char* indicatorBorder;
};

DisabledColours disabledColours(int appearance)
{
    switch (appearance) {
    case Classic: return {"#7b8491", "#e3e6ea", "#c7ccd3", "#e5e7eb", "#c7ccd3"};
    case Translucent:
        return {"#9aacc0", "rgba(20, 39, 61, 95)", "rgba(172, 198, 226, 45)",
                "rgba(20, 39, 61, 95)", "rgba(172, 198, 226, 45)"};
    default: return {"#888888", "#2b2b2b", "#444444", "#303030", "#555555"};
    }
}

struct RoleColour {
    QPalette::ColorRole role;
    const char* colour;
};

// P::All writes the disabled group as well, so a call for P::Disabled has to come after it to have
// an effect.
void setRoles(QPalette& p, QPalette::ColorGroup group, std::initializer_list<RoleColour> roles)
{
    for (const RoleColour& r : roles)
        p.setBrush(group, r.role, QBrush(QColor(QLatin1String(r.colour)), Qt::SolidPattern));
}

// Appends the block on the first call and swaps it on later ones. For example, a widget styled in
// Classic remembers a block with #7b8491; after a change to Modern that exact text is found in its
// sheet and replaced by the block with #888888. The application property must already name the new
// look.
void refreshBlock(QWidget* widget)
{
    QString sheet = widget->styleSheet();
    const QString remembered = widget->property(kBlockProperty).toString();
    const QString block = disabledControlsStyleSheet(widget, current());
    if (remembered.isEmpty())
        sheet += QLatin1Char('\n') + block;
    else
        // A sheet that other code has replaced in the meantime stays as it is.
        sheet.replace(remembered, block, Qt::CaseSensitive);
    // Must be the same text that went into the sheet, or the next change cannot find the block.
    widget->setProperty(kBlockProperty, block);
    widget->setStyleSheet(sheet);
}

// How often every chart view has been recoloured (chartThemeCount).
int chartThemeRuns = 0;

// Takes its colours from the palette passed in, except for the simulation line, which follows the
// current look. The two agree only if the application property is set before this runs.
void colourChartView(QChartView* view, const QPalette& palette)
{
    QChart* chart = view->chart();
    if (!chart)
        return;
    const QColor background = palette.color(QPalette::Window);
    const QColor foreground = palette.color(QPalette::WindowText);
    const QColor grid = palette.color(QPalette::Mid);
    chart->setBackgroundBrush(background);
    view->setBackgroundBrush(background);
    // darker(115) divides the brightness by 1.15, so 230 becomes 200. The brush shows only where
    // the chart has its plot area background switched on.
    chart->setPlotAreaBackgroundBrush(background.darker(115));
    chart->setTitleBrush(foreground);
    chart->legend()->setLabelColor(foreground);
    const QList<QAbstractAxis*> axes = chart->axes();
    for (QAbstractAxis* axis : axes) {
        axis->setLabelsColor(foreground);
        axis->setTitleBrush(foreground);
        QPen pen = axis->linePen();
        pen.setColor(foreground);
        axis->setLinePen(pen);
        axis->setGridLineColor(grid);
    }
    const QColor simulation = chartColours().line;
    const QList<QAbstractSeries*> series = chart->series();
    // Only line series named exactly "Simulation" follow the look; other series keep their colour.
    // ChartLook selects by the same name.
    for (QAbstractSeries* s : series)
        if (auto* line = qobject_cast<QLineSeries*>(s);
            line && line->name() == QLatin1String("Simulation"))
            line->setColor(simulation);
}

}  // namespace

// Gives Modern when there is no application object, while the property is unset, and for a name it
// does not know.
int current()
{
    const QString name = qApp ? qApp->property(kAppearanceProperty).toString() : QString();
    if (name == QLatin1String("classic"))
        return Classic;
    if (name == QLatin1String("translucent"))
        return Translucent;
    return Modern;
}

void apply(int appearance, bool save)
{
    const QString name = nameOf(appearance);
    // Observers run inside this call, before the palette and sheet change; they read the
    // colour functions, which already answer for the new look.
    qApp->setProperty(kAppearanceProperty, name);

    const QPalette pal = palette(appearance);
    QApplication::setPalette(pal);
    qApp->setStyleSheet(applicationStyleSheet(appearance));

    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* w : widgets)
        if (w->property(kBlockProperty).isValid())
            refreshBlock(w);

    applyChartTheme(pal);

    // The temporary QSettings is destroyed at the end of this statement, which writes the value
    // out. Without save the stored choice stays as it was.
    if (save)
        settings()->setValue(QStringLiteral("theme"), name);
}

// All three actions must be non-null. The group is a child of the classic action's parent and goes
// away with it.
void setupActions(QAction* classic, QAction* modern, QAction* translucent)
{
    auto* group = new QActionGroup(classic->parent());
    group->setExclusive(true);
    for (QAction* a : {classic, modern, translucent}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // Indexed by the value of current(), so the order must match the values of Classic, Modern and
    // Translucent. setChecked does not emit triggered, so marking the current look neither applies
    // nor saves it.
    QAction* checked[] = {classic, modern, translucent};
    checked[current()]->setChecked(true);
    QObject::connect(group, &QActionGroup::triggered, group, [modern, translucent](QAction* a) {
        // Choosing the entry that is already checked applies and saves it again.
        apply(a == translucent ? Translucent : a == modern ? Modern : Classic, true);
    });
}

// Starts from the style's standard palette on each call, so no colour of the previous look is
// carried over. Classic returns early; a value that is none of the three gives Modern.
QPalette palette(int appearance)
{
    using P = QPalette;
    // Roles left unset below keep the platform's default colours.
    QPalette p = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    if (appearance == Classic) {
        setRoles(p, P::All,
                 {{P::Window, "#e5e7eb"},
                  {P::WindowText, "#20262e"},
                  {P::Base, "#ffffff"},
                  {P::AlternateBase, "#f0f2f5"},
                  {P::ToolTipBase, "#ffffff"},
                  {P::ToolTipText, "#20262e"},
                  {P::Text, "#20262e"},
                  {P::Button, "#f0f1f3"},
                  {P::ButtonText, "#20262e"},
                  {P::BrightText, "#ff0000"},
                  {P::Link, "#2469aa"},
                  {P::Highlight, "#3478be"},
                  {P::HighlightedText, "#ffffff"},
                  {P::Light, "#ffffff"},
                  {P::Midlight, "#d9dee5"},
                  {P::Mid, "#b9bec7"},
                  {P::Dark, "#8b929d"},
                  {P::Shadow, "#616975"},
                  {P::PlaceholderText, "#7b8491"}});
        // Qt 6.4 has no accent role; the highlight already carries the accent colour.
        setRoles(p, P::Disabled,
                 {{P::WindowText, "#7b8491"},
                  {P::Text, "#7b8491"},
                  {P::ButtonText, "#7b8491"},
                  {P::Base, "#e3e6ea"},
                  {P::AlternateBase, "#e3e6ea"},
                  {P::Button, "#e3e6ea"},
                  {P::Mid, "#c7ccd3"},
                  {P::Dark, "#c7ccd3"},
                  {P::Midlight, "#7b8491"}});
        return p;
    }
    // Modern, and the base that translucent recolours.
    setRoles(p, P::All,
             {{P::Window, "#2d2d30"},
              {P::WindowText, "#ffffff"},
              {P::Base, "#1e1e1e"},
              {P::AlternateBase, "#2d2d30"},
              {P::ToolTipBase, "#2d2d30"},
              {P::ToolTipText, "#ffffff"},
              {P::Text, "#ffffff"},
              {P::Button, "#2d2d30"},
              {P::ButtonText, "#ffffff"},
              {P::BrightText, "#ff0000"},
              {P::Link, "#007aff"},
              {P::Highlight, "#007acc"},
              {P::HighlightedText, "#ffffff"}});
    // Without this second call disabled text would keep the #ffffff just set for all groups.
    setRoles(p, P::Disabled,
             {{P::WindowText, "#888888"},
              {P::Text, "#888888"},
              {P::ButtonText, "#888888"},
              {P::Base, "#2b2b2b"},
              {P::AlternateBase, "#2b2b2b"},
              {P::Button, "#303030"},
              {P::Mid, "#444444"},
              {P::Dark, "#555555"},
              {P::Midlight, "#777777"}});
    if (appearance == Translucent) {
        // Also overwrites the disabled shading roles set above.
        setRoles(p, P::All,
                 {{P::Window, "#2c6294"},
                  {P::Base, "#193f66"},
                  {P::AlternateBase, "#304b68"},
                  {P::Button, "#548dbb"},
                  {P::Light, "#9bb7d1"},
                  {P::Midlight, "#7390ad"},
                  {P::Mid, "#57718e"},
                  {P::Dark, "#243e59"},
                  {P::Shadow, "#172c43"},
                  {P::Highlight, "#8ed4b2"},
                  {P::HighlightedText, "#18382b"},
                  {P::PlaceholderText, "#b2c3d5"},
                  {P::ToolTipBase, "#304b68"}});
        // The call above has overwritten the disabled Base, AlternateBase and Button too: Base
        // went from #2b2b2b to #193f66 and becomes #30455d here. Enabled text is in neither call
        // and stays white from Modern.
        setRoles(p, P::Disabled,
                 {{P::WindowText, "#9aacc0"},
                  {P::Text, "#9aacc0"},
                  {P::ButtonText, "#9aacc0"},
                  {P::Base, "#30455d"},
                  {P::AlternateBase, "#30455d"},
                  {P::Button, "#30455d"}});
    }
    return p;
}

// Works for any look, not just the current one. Giving the values to a single arg() call fills the
// markers in one pass. A null widget gets the general part alone.
QString disabledControlsStyleSheet(const QWidget* widget, int appearance)
{
    const DisabledColours c = disabledColours(appearance);
    QString block =
        QString::fromLatin1(kGeneralTemplate)
            .arg(QLatin1String(c.text), QLatin1String(c.background), QLatin1String(c.border));
    if (widget && widget->objectName() == QLatin1String("surfaceMesh"))
        block += QString::fromLatin1(kSurfaceMeshTemplate)
                     .arg(QLatin1String(c.text), QLatin1String(c.groupBackground),
                          QLatin1String(c.border), QLatin1String(c.indicatorBorder));
    return block;
}

// The first call also registers the widget, as apply() refreshes those that carry the block
// property. A further call replaces the block instead of adding a second one.
void applyDisabledControlsStyle(QWidget* widget)
{
    if (widget)
        refreshBlock(widget);
}

// Set the dialog's object name before this call: it decides whether the surface mesh part is
// added.
void styleDialog(QWidget* dialog)
{
    applyDisabledControlsStyle(dialog);
}

// Reaches the chart views that exist at this moment, shown or hidden. One created later needs the
// overload that takes a root.
void applyChartTheme(const QPalette& palette)
{
    ++chartThemeRuns;
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* w : widgets)
        if (auto* view = qobject_cast<QChartView*>(w))
            colourChartView(view, palette);
}

void applyChartTheme(const QPalette& palette, QWidget* root)
{
    if (!root)
        return;
    // findChildren does not return the root itself, so it is tested separately.
    if (auto* view = qobject_cast<QChartView*>(root))
        colourChartView(view, palette);
    const QList<QChartView*> views = root->findChildren<QChartView*>();
    for (QChartView* view : views)
        colourChartView(view, palette);
}

// Counts the passes over all widgets, so one apply() adds one; calls for a single root are not
// counted.
int chartThemeCount()
{
    return chartThemeRuns;
}

// Colours top-level items by the text in Qt::UserRole, then their direct children. An item with
// another role keeps its colour. Call it again after a change of look or of an item's disabled
// state, since the colours are stored in the items.
void domainTreeColors(QTreeWidget* tree)
{
    if (!tree)
        return;
    const bool classic = current() == Classic;
    const QColor disabled = classic ? QColor("#7b8491") : QColor(153, 153, 153);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        const QString role = item->data(0, Qt::UserRole).toString();
        if (role == QLatin1String("porous_group"))
            item->setForeground(0, classic ? QColor("#346e6e") : QColor(170, 200, 200));
        else if (role == QLatin1String("rotating_group"))
            item->setForeground(0, classic ? QColor("#7c3b91") : QColor(200, 150, 215));
        else if (role == QLatin1String("fluid") || role == QLatin1String("solid"))
            item->setForeground(0, item->isDisabled() ? disabled
                                   : classic          ? QColor("#2469aa")
                                                      : QColor(140, 190, 255));
        for (int c = 0; c < item->childCount(); ++c) {
            QTreeWidgetItem* child = item->child(c);
            // An empty brush clears the item's own colour, so the tree's palette applies again.
            child->setForeground(0, child->isDisabled() ? QBrush(disabled) : QBrush());
        }
    }
}

QColor viewBackgroundColor()
{
    switch (current()) {
    case Classic: return QColor("#f7f9fc");
    case Translucent: return QColor("#548dbb");
    default: return QColor::fromRgbF(0.33f, 0.33f, 0.36f);
    }
}

QColor viewBackgroundTopColor()
{
    switch (current()) {
    case Classic: return QColor("#718fd2");
    case Translucent: return QColor("#193f66");
    default: return QColor::fromRgbF(0.1f, 0.1f, 0.2f);
    }
}

ChartColours chartColours()
{
    if (current() == Classic)
        return printChartColours();
    return {QColor(30, 30, 30), QColor(70, 70, 70), QColor(220, 220, 220), QColor(0, 220, 255)};
}

ChartColours printChartColours()
{
    return {QColor("#ffffff"), QColor("#b9bec7"), QColor("#20262e"), QColor("#2469aa")};
}

namespace {
// What the print colours change on a chart and its view, kept to be put back.
struct ChartLook {
    struct Axis {
        QAbstractAxis* axis;
        QBrush labels, title;
        QPen line, grid, minorGrid;
    };
    QBrush background, plotArea, title, legend, legendLabels, view;
    bool plotAreaVisible = false;
    QList<Axis> axes;
    QList<std::pair<QLineSeries*, QPen>> simulationLines;

    // Has to be built before applyPrintColours changes anything. Whole brushes and pens are
    // copied, not just colours, so that patterns, widths and dash styles come back too. The axis
    // and series pointers are not owned and must still be valid in restore().
    ChartLook(QChart* chart, QGraphicsView* graphicsView)
        : background(chart->backgroundBrush())
        , plotArea(chart->plotAreaBackgroundBrush())
        , title(chart->titleBrush())
        , legend(chart->legend()->brush())
        , legendLabels(chart->legend()->labelBrush())
        , view(graphicsView ? graphicsView->backgroundBrush() : QBrush())
        , plotAreaVisible(chart->isPlotAreaBackgroundVisible())
    {
        for (QAbstractAxis* a : chart->axes())
            axes.append({a, a->labelsBrush(), a->titleBrush(), a->linePen(), a->gridLinePen(),
                         a->minorGridLinePen()});
        for (QAbstractSeries* s : chart->series())
            if (auto* line = qobject_cast<QLineSeries*>(s);
                line && line->name() == QLatin1String("Simulation"))
                simulationLines.append({line, line->pen()});
    }

    void restore(QChart* chart, QGraphicsView* graphicsView) const
    {
        chart->setBackgroundBrush(background);
        chart->setPlotAreaBackgroundBrush(plotArea);
        chart->setPlotAreaBackgroundVisible(plotAreaVisible);
        chart->setTitleBrush(title);
        chart->legend()->setBrush(legend);
        chart->legend()->setLabelBrush(legendLabels);
        for (const Axis& a : axes) {
            a.axis->setLabelsBrush(a.labels);
            a.axis->setTitleBrush(a.title);
            a.axis->setLinePen(a.line);
            a.axis->setGridLinePen(a.grid);
            a.axis->setMinorGridLinePen(a.minorGrid);
        }
        for (const auto& [line, pen] : simulationLines)
            line->setPen(pen);
        if (graphicsView)
            graphicsView->setBackgroundBrush(view);
    }
};

// Walks the axes and lines recorded in look rather than the chart's own lists, so what it
// recolours is what restore() puts back.
void applyPrintColours(QChart* chart, QGraphicsView* view, const ChartLook& look)
{
    const ChartColours colours = printChartColours();
    chart->setBackgroundBrush(colours.background);
    chart->setPlotAreaBackgroundBrush(colours.background);
    // The plot area brush is painted only while this is on; restore() returns the flag to its
    // saved value.
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitleBrush(colours.text);
    chart->legend()->setBrush(colours.background);
    chart->legend()->setLabelColor(colours.text);
    for (const ChartLook::Axis& a : look.axes) {
        a.axis->setLabelsColor(colours.text);
        a.axis->setTitleBrush(colours.text);
        QPen line = a.line;
        line.setColor(colours.text);
        a.axis->setLinePen(line);
        QPen grid = a.grid;
        grid.setColor(colours.grid);
        a.axis->setGridLinePen(grid);
        QPen minor = a.minorGrid;
        // lighter(115) multiplies the brightness by 1.15, so 200 becomes 230 and the minor grid is
        // fainter on white paper.
        minor.setColor(colours.grid.lighter(115));
        a.axis->setMinorGridLinePen(minor);
    }
    for (const auto& [line, pen] : look.simulationLines) {
        QPen printed = pen;
        printed.setColor(colours.line);
        line->setPen(printed);
    }
    if (view)
        view->setBackgroundBrush(colours.background);
}
}  // namespace

// Calls draw exactly once, with or without a chart. The chart itself is recoloured, so draw must
// finish painting before it returns; anything painted later has the screen colours again. It must
// not delete the chart's axes or simulation lines.
void drawChartForPrint(QChart* chart, QGraphicsView* view, const std::function<void()>& draw)
{
    if (!chart) {
        draw();
        return;
    }
    const ChartLook look(chart, view);
    applyPrintColours(chart, view, look);
    draw();
    look.restore(chart, view);
}

QColor viewTextColor()
{
    return current() == Classic ? QColor("#20262e") : QColor(Qt::white);
}

// Each argument may be null, and its part is then skipped. Only scalar bars already added to the
// renderer get the text colour, so a bar added later needs another call.
void configureVtkViewport(QWidget* view, vtkRenderer* renderer, vtkCubeAxesActor* axes)
{
    if (renderer) {
        const QColor bottom = viewBackgroundColor();
        const QColor top = viewBackgroundTopColor();
        renderer->SetBackground(bottom.redF(), bottom.greenF(), bottom.blueF());
        renderer->SetBackground2(top.redF(), top.greenF(), top.blueF());
        renderer->GradientBackgroundOn();
        const QColor text = viewTextColor();
        vtkActor2DCollection* overlays = renderer->GetActors2D();
        // The collection keeps its own cursor, which has to be rewound before the loop;
        // GetNextActor2D returns null after the last actor.
        overlays->InitTraversal();
        while (vtkActor2D* overlay = overlays->GetNextActor2D())
            if (auto* bar = vtkScalarBarActor::SafeDownCast(overlay))
                for (vtkTextProperty* property :
                     {bar->GetTitleTextProperty(), bar->GetLabelTextProperty()})
                    if (property)
                        property->SetColor(text.redF(), text.greenF(), text.blueF());
    }
    if (axes) {
        const QColor text = viewTextColor();
        for (int axis = 0; axis < 3; ++axis)
            for (vtkTextProperty* property :
                 {axes->GetTitleTextProperty(axis), axes->GetLabelTextProperty(axis)})
                if (property)
                    property->SetColor(text.redF(), text.greenF(), text.blueF());
    }
    if (view)
        view->update();
}

// The renderer must not be null. Its AddActor takes a reference, which keeps the actor alive when
// vtkNew drops its own on return, so the pointer is valid while the renderer holds the actor.
vtkCubeAxesActor* addScaleAxes(vtkRenderer* renderer)
{
    vtkNew<vtkCubeAxesActor> axes;
    // This is the camera active now; if the renderer is given another one later, the axes need
    // SetCamera again.
    axes->SetCamera(renderer->GetActiveCamera());
    axes->SetPickable(false);
    // Keeps the axes out of the renderer's visible bounds, so that resetting the camera frames the
    // other props.
    axes->SetUseBounds(false);
    axes->SetVisibility(false);
    renderer->AddActor(axes);
    configureVtkViewport(nullptr, nullptr, axes);
    return axes;
}

// The observer is a child of parent, which must live in the GUI thread, as Qt does not run a
// filter that lives in another thread. The callback is copied into the observer and then run once
// here, so a newly built object takes the current look without waiting for a change.
void installObserver(QObject* parent, std::function<void()> callback)
{
    auto* observer = new ThemeObserver(parent, callback);
    qApp->installEventFilter(observer);
    if (callback)
        callback();
}

// Each call opens a new object, owned by the caller, on the same per-user INI file. Values are
// written at the latest when that object is destroyed.
std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Vrix"), QStringLiteral("Appearance"));
}

}  // namespace Appearance
