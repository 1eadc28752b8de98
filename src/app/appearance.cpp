/*
 * Switches the application between three looks and answers colour questions for the one in force.
 * The look's name lives in a dynamic property of the application object, which is both the state
 * that current() reads and the change that observers filter for. So apply() sets that property
 * first, then the palette and application sheet, then the sheets of enrolled widgets and the
 * existing charts. Widgets enrol by taking a disabled-controls block into their own sheet; code
 * with colours of its own registers a callback. The application object has to exist before a look
 * is applied or an observer installed.
 */
#include "app/appearance.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDynamicPropertyChangeEvent>
#include <QLineSeries>
#include <QSettings>
#include <QStyle>
#include <QTreeWidget>
#include <QValueAxis>

namespace Appearance {
namespace {

const char* const kAppearanceProperty = "vrixAppearance";
// Holds the exact block text last put into a widget's sheet, so that it can be found and swapped
// later. Its presence also marks the widget as one that apply() has to refresh.
const char* const kBlockProperty = "vrixDisabledControlsQss";

// The names are both the property's value and the saved setting, and current() compares against
// the same spellings. An unknown number, say 7, becomes "modern", matching the default branches of
// the colour functions.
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
    // Only stores the callback; installObserver() puts the filter on the application object.
    ThemeObserver(QObject* parent, std::function<void()> callback)
        : QObject(parent)
        , callback_(std::move(callback))
    {
    }
    ~ThemeObserver() override
    {
        // The application object may already be gone when the parent is destroyed; qApp is null
        // then.
        if (qApp)
            qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // This filter sees every event of the GUI thread: test the cheap conditions first.
        if (watched == qApp && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() ==
                kAppearanceProperty &&
            callback_)
            callback_();
        // The filter only listens: returning true would swallow the event for its real receiver.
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
    "\nQComboBox:disabled::down-arrow { image: none; }"
    "\nQComboBox:disabled QAbstractItemView { color: %1; background-color: %2; }";

// Here %2 is the group background, not the control background as in the general template, and %4
// is the indicator border. The object-name selectors are more specific than the general rules, so
// they win for these widgets.
const char* const kSurfaceMeshTemplate =
    "\nQGroupBox#groupBox:disabled, QGroupBox#groupBox_boundary_layers:disabled { color: %1; "
    "background-color: %2; border: 1px solid %3; }"
    "\nQGroupBox#groupBox QLabel:disabled, QGroupBox#groupBox_boundary_layers QLabel:disabled, "
    "QCheckBox#checkBox_wall:disabled, QCheckBox#checkBox_porous:disabled { color: %1; }"
    "\nQCheckBox#checkBox_wall::indicator:disabled, "
    "QCheckBox#checkBox_porous::indicator:disabled { image: none; background-color: %2; "
    "border: 1px solid %4; border-radius: 2px; }";

// Colours as style sheet text, not QColor, because the translucent look needs the rgba() notation.
// The pointers refer to string literals and stay valid for the whole run.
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

// Writes all colour groups, the disabled one included, so it must come before setDisabled() for
// the same role or it wipes out that colour.
void setRole(QPalette& p, QPalette::ColorRole role, const QColor& c)
{
    p.setBrush(QPalette::All, role, QBrush(c, Qt::SolidPattern));
}

void setDisabled(QPalette& p, QPalette::ColorRole role, const QColor& c)
{
    p.setBrush(QPalette::Disabled, role, QBrush(c, Qt::SolidPattern));
}

// Puts the block for the current look into the widget's sheet without disturbing the rest of it.
// The first call appends: sheet "A" becomes "A", a newline and the block. Later calls swap the
// remembered text for the new one, so blocks do not pile up.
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
    // Must be the text just inserted, character for character, or the next change of look will not
    // find it in the sheet.
    widget->setProperty(kBlockProperty, block);
    widget->setStyleSheet(sheet);
}

}  // namespace

// Answers Modern when there is no application object, and also before the first apply(), when the
// property is unset and reads as an empty string.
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

    // Comes after the property is set, because refreshBlock() asks current() for the look. Widgets
    // without the block property keep their sheets untouched.
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* w : widgets)
        if (w->property(kBlockProperty).isValid())
            refreshBlock(w);

    applyChartTheme(pal);

    // The temporary settings object is destroyed at the end of this statement, which writes the
    // value out.
    if (save)
        settings()->setValue(QStringLiteral("theme"), name);
}

void setupActions(QAction* classic, QAction* modern, QAction* translucent)
{
    auto* group = new QActionGroup(classic->parent());
    group->setExclusive(true);
    for (QAction* a : {classic, modern, translucent}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // Indexed by the look's number, so the order here must match the values of Classic, Modern and
    // Translucent.
    QAction* checked[] = {classic, modern, translucent};
    // Ticking an action in code emits toggled but not triggered, so showing the current look here
    // neither applies nor saves it.
    checked[current()]->setChecked(true);
    QObject::connect(group, &QActionGroup::triggered, group, [modern, translucent](QAction* a) {
        // Choosing the entry that is already checked applies and saves it again.
        apply(a == translucent ? Translucent : a == modern ? Modern : Classic, true);
    });
}

// Built in layers: first the classic or modern colours for every group, then the disabled group,
// then the translucent overrides on top of the modern ones. Later layers overwrite earlier ones,
// so their order matters.
QPalette palette(int appearance)
{
    // Roles left unset below keep the platform's default colours.
    QPalette p = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    const bool classic = appearance == Classic;
    const QColor white(Qt::white);

    setRole(p, QPalette::Window, classic ? QColor("#e5e7eb") : QColor(45, 45, 48));
    setRole(p, QPalette::WindowText, classic ? QColor("#20262e") : white);
    setRole(p, QPalette::Base, classic ? white : QColor(30, 30, 30));
    setRole(p, QPalette::AlternateBase, classic ? QColor("#f0f2f5") : QColor(45, 45, 48));
    setRole(p, QPalette::ToolTipBase, classic ? white : QColor(45, 45, 48));
    setRole(p, QPalette::ToolTipText, classic ? QColor("#20262e") : white);
    setRole(p, QPalette::Text, classic ? QColor("#20262e") : white);
    setRole(p, QPalette::Button, classic ? QColor("#f0f1f3") : QColor(45, 45, 48));
    setRole(p, QPalette::ButtonText, classic ? QColor("#20262e") : white);
    setRole(p, QPalette::BrightText, QColor(Qt::red));
    setRole(p, QPalette::Link, classic ? QColor("#2469aa") : QColor(0, 122, 255));
    setRole(p, QPalette::Highlight, classic ? QColor("#3478be") : QColor(0, 122, 204));
    setRole(p, QPalette::HighlightedText, white);

    if (classic) {
        setRole(p, QPalette::Light, white);
        setRole(p, QPalette::Midlight, QColor("#d9dee5"));
        setRole(p, QPalette::Mid, QColor("#b9bec7"));
        setRole(p, QPalette::Dark, QColor("#8b929d"));
        setRole(p, QPalette::Shadow, QColor("#616975"));
        setRole(p, QPalette::PlaceholderText, QColor("#7b8491"));
        // Qt 6.4 has no accent role; its highlight already carries #3478be.
    }

    const QColor disText = classic ? QColor("#7b8491") : QColor("#888888");
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        setDisabled(p, role, disText);
    const QColor disBase = classic ? QColor("#e3e6ea") : QColor("#2b2b2b");
    setDisabled(p, QPalette::Base, disBase);
    setDisabled(p, QPalette::AlternateBase, disBase);
    setDisabled(p, QPalette::Button, classic ? QColor("#e3e6ea") : QColor("#303030"));
    setDisabled(p, QPalette::Mid, classic ? QColor("#c7ccd3") : QColor("#444444"));
    setDisabled(p, QPalette::Dark, classic ? QColor("#c7ccd3") : QColor("#555555"));
    setDisabled(p, QPalette::Midlight, classic ? QColor("#7b8491") : QColor("#777777"));

    // Each setRole() here also replaces the disabled colour set above: disabled Mid goes from
    // #444444 to #57718e and stays there. Base, AlternateBase and Button are therefore given their
    // disabled colour again at the end.
    if (appearance == Translucent) {
        setRole(p, QPalette::Window, QColor("#2c6294"));
        setRole(p, QPalette::Base, QColor("#193f66"));
        setRole(p, QPalette::AlternateBase, QColor("#304b68"));
        setRole(p, QPalette::Button, QColor("#548dbb"));
        setRole(p, QPalette::Light, QColor("#9bb7d1"));
        setRole(p, QPalette::Midlight, QColor("#7390ad"));
        setRole(p, QPalette::Mid, QColor("#57718e"));
        setRole(p, QPalette::Dark, QColor("#243e59"));
        setRole(p, QPalette::Shadow, QColor("#172c43"));
        setRole(p, QPalette::Highlight, QColor("#8ed4b2"));
        setRole(p, QPalette::HighlightedText, QColor("#18382b"));
        setRole(p, QPalette::PlaceholderText, QColor("#b2c3d5"));
        setRole(p, QPalette::ToolTipBase, QColor("#304b68"));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            setDisabled(p, role, QColor("#9aacc0"));
        for (auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Button})
            setDisabled(p, role, QColor("#30455d"));
    }
    return p;
}

// The result is never empty, which lets refreshBlock() take an empty remembered text as a first
// call. A null widget gets the general part alone.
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

// Enrols the widget as well: from here on each apply() rewrites its block. A null widget is
// ignored.
void applyDisabledControlsStyle(QWidget* widget)
{
    if (widget)
        refreshBlock(widget);
}

void styleDialog(QWidget* dialog)
{
    applyDisabledControlsStyle(dialog);
}

// Reaches the chart views that exist at the time of the call; one built later needs another call.
void applyChartTheme(const QPalette& palette)
{
    const QColor background = palette.color(QPalette::Window);
    const QColor foreground = palette.color(QPalette::WindowText);
    const QColor grid = palette.color(QPalette::Mid);
    // Taken from current() and not from the palette passed in, so the look's property must be set
    // before this runs.
    const QColor simulation = current() == Classic ? QColor("#2469aa") : QColor(0, 220, 255);

    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) {
        auto* view = qobject_cast<QChartView*>(w);
        QChart* chart = view ? view->chart() : nullptr;
        if (!chart)
            continue;
        chart->setBackgroundBrush(background);
        view->setBackgroundBrush(background);
        // A factor of 115 divides the brightness by 1.15: the classic window colour, with
        // brightness 235, gives a plot area of about 204.
        chart->setPlotAreaBackgroundBrush(background.darker(115));
        chart->setTitleBrush(foreground);
        chart->legend()->setLabelColor(foreground);
        const QList<QAbstractAxis*> axes = chart->axes();
        for (QAbstractAxis* axis : axes) {
            axis->setLabelsColor(foreground);
            axis->setTitleBrush(foreground);
            // Changing a copy of the existing pen keeps the axis line's width and style.
            QPen pen = axis->linePen();
            pen.setColor(foreground);
            axis->setLinePen(pen);
            axis->setGridLineColor(grid);
        }
        const QList<QAbstractSeries*> series = chart->series();
        // Only line series named exactly "Simulation" are recoloured; other series keep the colour
        // they have.
        for (QAbstractSeries* s : series)
            if (auto* line = qobject_cast<QLineSeries*>(s);
                line && line->name() == QLatin1String("Simulation"))
                line->setColor(simulation);
    }
}

// Colours top-level items by the role text stored in their first column, and leaves an item with
// another role as it is. Needs calling again after items are added or enabled or disabled, since
// it colours what the tree holds now.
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
            // An empty brush clears the item's own colour, so an enabled child follows the palette
            // again.
            child->setForeground(0, child->isDisabled() ? QBrush(disabled) : QBrush());
        }
    }
}

// The translucent colour equals the palette's Button role for that look, and the one in
// viewBackgroundTopColor() equals its Base role. They are written out separately, so a change to
// one does not carry over.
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

QColor viewTextColor()
{
    return current() == Classic ? QColor("#20262e") : QColor(Qt::white);
}

// Calls back once straight away, so the caller needs no separate first colouring, and then on each
// change of look until the parent is destroyed. Whatever the callback captures must live as long
// as the parent.
void installObserver(QObject* parent, std::function<void()> callback)
{
    // The observer gets a copy, which leaves the callback usable for the first call below.
    auto* observer = new ThemeObserver(parent, callback);
    qApp->installEventFilter(observer);
    if (callback)
        callback();
}

// Opens the user's INI file afresh on each call; the caller owns the object, and pending values
// are written when it is destroyed.
std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Vrix"), QStringLiteral("Appearance"));
}

}  // namespace Appearance
