/*
 * Checks the three looks of the application: their style sheets and palettes, the block for
 * disabled controls, the observers, the colours of charts and of the domain tree, and the menu
 * that chooses a look. The looks live in state shared by the whole process (a property, the style
 * sheet and the palette of the application), so the fixture clears it around each test. Most tests
 * apply a look and read colours or sheet text back; the last one compares the pixels of an open
 * combo popup.
 */
#include "widgets/appearance.h"
#include "widgets/logwindow.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineSeries>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <memory>

namespace {

// Every test starts without a look applied and leaves none behind.
class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The property names the current look, so it has to go together with the sheet and the
    // palette. The palette is taken afresh from the style, since the application's own one may
    // still hold the colours of the last look.
    static void reset()
    {
        qApp->setProperty("vrixAppearance", QVariant());
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
};

int ruleCount(const QString& sheet)
{
    // Style sheet rules do not nest, so each opening brace is one rule. A selector list counts
    // once: "A { } B, C { }" gives 2.
    return int(sheet.count(QLatin1Char('{')));
}

// A Qt message handler is a plain function and cannot capture, so the warnings go into a global
// list that the test clears before it installs the handler.
QStringList parseWarnings;
void collectParseWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // While this handler is installed other messages are dropped, not passed on.
    if (message.contains(QLatin1String("parse"), Qt::CaseInsensitive))
        parseWarnings << message;
}

// How one row of an open combo popup is drawn: its background (the commonest pixel) and its ink
// (the pixel farthest in grey level from the background).
struct RowLook {
    QColor background;
    QColor ink;
    // Lets EXPECT_EQ compare a whole row, background and ink together.
    friend bool operator==(const RowLook&, const RowLook&) = default;
};

// GoogleTest finds this function through the namespace of RowLook, so both must stay in the same
// one. A failure then shows colour names instead of raw bytes.
void PrintTo(const RowLook& look, std::ostream* os)
{
    *os << "background " << look.background.name().toStdString() << ", ink "
        << look.ink.name().toStdString();
}

// Grabs just the rectangle of one row from the popup's viewport and counts its colours. The popup
// must be open and laid out, or the rectangle does not match what is drawn.
RowLook rowLook(QComboBox* combo, int row)
{
    QAbstractItemView* view = combo->view();
    const QImage image =
        view->viewport()->grab(view->visualRect(combo->model()->index(row, 0))).toImage();
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // value() gives 0 for a colour that is not in the map and adds nothing, so the first colour
    // counted replaces this start value. Of two equally common colours the one with the lower key
    // stays, because the comparison is strict.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    // Starting from the background makes the ink of a one-coloured row equal to its background.
    // With a background of grey 240 and other pixels of grey 60 and 250, the distances are 180 and
    // 10, so grey 60 is the ink.
    QRgb ink = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (std::abs(qGray(it.key()) - qGray(background)) >
            std::abs(qGray(ink) - qGray(background)))
            ink = it.key();
    return {QColor(background), QColor(ink)};
}

// The rows of the open popup of a combo whose second item is disabled, in a dialog styled with
// the disabled-controls block or not: the enabled first row, the disabled second row.
std::pair<RowLook, RowLook> popupRows(bool styled)
{
    QDialog dialog;
    auto* combo = new QComboBox(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(combo);
    // The two measured rows carry the same text, so a difference between them comes from their
    // state and not from the shape of the letters.
    combo->addItems({"Turbulent (RANS)", "Turbulent (RANS)", "Laminar"});
    combo->setMinimumWidth(220);
    // The cast relies on the model a QComboBox makes for itself, which is a QStandardItemModel.
    qobject_cast<QStandardItemModel*>(combo->model())->item(1)->setEnabled(false);
    // The third row is the current one, which keeps the selection colours off the two rows that
    // are measured.
    combo->setCurrentIndex(2);
    if (styled)
        Appearance::styleDialog(&dialog);
    dialog.show();
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    combo->showPopup();
    // The popup is a window of its own, so it needs its own wait before its pixels are grabbed.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
    // Both rows are read before the popup is hidden; the result holds only colours and outlives
    // the dialog.
    const std::pair<RowLook, RowLook> rows{rowLook(combo, 0), rowLook(combo, 1)};
    combo->hidePopup();
    return rows;
}

}  // namespace

TEST_F(AppearanceTest, StyleSheetsHaveTheirRulesInOrderAndParse)
{
    // The rule counts pin each sheet as a whole: a rule added to a look or taken from it has to be
    // followed by a change here.
    const struct {
        int look;
        int rules;
    } rows[] = {{Appearance::Classic, 50}, {Appearance::Modern, 8}, {Appearance::Translucent, 73}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.look);
        const QString sheet = Appearance::applicationStyleSheet(r.look);
        EXPECT_EQ(ruleCount(sheet), r.rules);
        EXPECT_EQ(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
        EXPECT_TRUE(sheet.startsWith(QLatin1Char('\n')));
    }
    const QString classic = Appearance::applicationStyleSheet(Appearance::Classic);
    EXPECT_TRUE(classic.startsWith("\nQMainWindow, QDialog, QMenuBar, QToolBar, QStatusBar {"));
    // The light look must not carry the grey of the dark separators, which Modern does have.
    EXPECT_FALSE(classic.contains("#808080"));
    EXPECT_TRUE(Appearance::applicationStyleSheet(Appearance::Modern).contains("#808080"));
    // In translucent the sheet's own separators come after the common dark ones, so they win.
    const QString translucent = Appearance::applicationStyleSheet(Appearance::Translucent);
    EXPECT_LT(translucent.indexOf("QMenu::separator { background: #808080"),
              translucent.indexOf("QMenu::separator { background: rgba(186, 212, 238, 70)"));
    EXPECT_FALSE(translucent.contains("#c6e7b4"));
    EXPECT_TRUE(classic.contains("#c6e7b4"));

    // Qt reads every sheet, the disabled-controls blocks included, without complaint.
    parseWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectParseWarnings);
    QDialog dialog;
    // This object name brings in the extra rules for checkBox_wall, so they are parsed as well.
    dialog.setObjectName("surfaceMesh");
    auto* combo = new QComboBox(&dialog);
    auto* button = new QPushButton(&dialog);
    Appearance::styleDialog(&dialog);
    for (int look : {Appearance::Classic, Appearance::Modern, Appearance::Translucent}) {
        Appearance::apply(look, false);
        // Polishing makes Qt read the sheets that apply to a widget. It is repeated for each look
        // while the handler is still installed, so a bad rule in any of the three is caught.
        combo->ensurePolished();
        button->ensurePolished();
        dialog.ensurePolished();
        QApplication::style()->polish(combo);
    }
    // The earlier handler comes back before the check, so that later messages take their usual way
    // again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(parseWarnings.isEmpty()) << parseWarnings.join('\n').toStdString();
}

TEST_F(AppearanceTest, CurrentReadsOnlyTheExactNames)
{
    EXPECT_EQ(Appearance::current(), Appearance::Modern);  // no property at all
    // Names are compared with their case, and whatever is not recognised counts as Modern:
    // "Classic" gives 1, not 0, and so does an empty name.
    const struct {
        const char* name;
        int look;
    } rows[] = {{"classic", 0}, {"modern", 1}, {"translucent", 2},
                {"Classic", 1}, {"", 1},       {"TRANSLUCENT", 1}};
    for (const auto& r : rows) {
        qApp->setProperty("vrixAppearance", QString::fromLatin1(r.name));
        EXPECT_EQ(Appearance::current(), r.look) << r.name;
    }
}

TEST_F(AppearanceTest, PalettesCarryTheLookColours)
{
    // The look numbers are 0 Classic, 1 Modern and 2 Translucent. The rows sample each colour
    // group, since a role may differ between them: in Classic the disabled text is #7b8491, while
    // the disabled window keeps the #e5e7eb of the active one.
    const struct {
        int look;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QColor colour;
    } rows[] = {
        {0, QPalette::Active, QPalette::Window, QColor("#e5e7eb")},
        {0, QPalette::Inactive, QPalette::Mid, QColor("#b9bec7")},
        {0, QPalette::Disabled, QPalette::Text, QColor("#7b8491")},
        {0, QPalette::Disabled, QPalette::Midlight, QColor("#7b8491")},
        {0, QPalette::Disabled, QPalette::Window, QColor("#e5e7eb")},
        {1, QPalette::Active, QPalette::Window, QColor(45, 45, 48)},
        {1, QPalette::Active, QPalette::Highlight, QColor(0, 122, 204)},
        {1, QPalette::Disabled, QPalette::Button, QColor("#303030")},
        {1, QPalette::Disabled, QPalette::Dark, QColor("#555555")},
        {2, QPalette::Active, QPalette::Window, QColor("#2c6294")},
        {2, QPalette::Active, QPalette::WindowText, QColor(Qt::white)},
        {2, QPalette::Active, QPalette::Link, QColor(0, 122, 255)},
        {2, QPalette::Inactive, QPalette::HighlightedText, QColor("#18382b")},
        {2, QPalette::Disabled, QPalette::Mid, QColor("#57718e")},
        {2, QPalette::Disabled, QPalette::Text, QColor("#9aacc0")},
        {2, QPalette::Disabled, QPalette::Button, QColor("#30455d")},
    };
    for (const auto& r : rows) {
        // Names the look, group and role of the row in a failure, as the check itself is the same
        // line for all of them.
        SCOPED_TRACE(testing::Message() << r.look << " " << r.group << " " << r.role);
        EXPECT_EQ(Appearance::palette(r.look).color(r.group, r.role), r.colour);
    }
    // Modern leaves the shading roles to the platform.
    const QPalette platform = QApplication::style()->standardPalette();
    // Compared with the running style and not with a fixed colour, so the test holds under
    // whatever style the application uses.
    EXPECT_EQ(Appearance::palette(1).color(QPalette::Active, QPalette::Mid),
              platform.color(QPalette::Active, QPalette::Mid));
}

TEST_F(AppearanceTest, DisabledBlockIsRenewedNotStackedAcrossLooks)
{
    // Two dialogs show both forms of the block: one has a sheet of its own that must survive, the
    // other has the object name that gets extra rules.
    QDialog plain;
    plain.setStyleSheet("QLabel { font-weight: bold; }");
    QDialog surfaceMesh;
    surfaceMesh.setObjectName("surfaceMesh");
    Appearance::styleDialog(&plain);
    Appearance::styleDialog(&surfaceMesh);
    // A null widget must be accepted and do nothing that disturbs the two dialogs.
    Appearance::applyDisabledControlsStyle(nullptr);

    Appearance::apply(Appearance::Translucent, false);
    // This colour marks the Translucent block. It shows that the block really was in the sheet
    // before the change to Classic has to remove it.
    EXPECT_TRUE(plain.styleSheet().contains("rgba(20, 39, 61, 95)"));
    Appearance::apply(Appearance::Classic, false);

    const QString block = Appearance::disabledControlsStyleSheet(&plain, Appearance::Classic);
    // The whole sheet is compared: the dialog's own rule, a line break and one Classic block. A
    // block left over from Translucent or from styleDialog would make the text longer and fail
    // here.
    EXPECT_EQ(plain.styleSheet(), "QLabel { font-weight: bold; }\n" + block);
    // The property holds the exact text of the block that was added, which is how a later change
    // can tell it from the dialog's own rules.
    EXPECT_EQ(plain.property("vrixDisabledControlsQss").toString(), block);
    // A count of 1, and not just contains(), is what shows that the blocks were not stacked.
    EXPECT_EQ(surfaceMesh.styleSheet().count("QComboBox:disabled::down-arrow"), 1);
    EXPECT_EQ(surfaceMesh.styleSheet().count("QCheckBox#checkBox_wall::indicator:disabled"), 1);
    EXPECT_FALSE(surfaceMesh.styleSheet().contains("rgba("));
    EXPECT_FALSE(block.contains("checkBox_wall"));
    // A plain dialog gets 5 rules, surfaceMesh 8.
    EXPECT_EQ(ruleCount(block), 5);
    EXPECT_EQ(ruleCount(Appearance::disabledControlsStyleSheet(&surfaceMesh, 1)), 8);
    EXPECT_TRUE(Appearance::disabledControlsStyleSheet(&surfaceMesh, 1).contains("#555555"));

    // A sheet replaced by other code keeps its new text; the widget remembers the new block.
    plain.setStyleSheet("QLabel { color: red; }");
    Appearance::apply(Appearance::Modern, false);
    EXPECT_EQ(plain.styleSheet(), "QLabel { color: red; }");
    EXPECT_EQ(plain.property("vrixDisabledControlsQss").toString(),
              Appearance::disabledControlsStyleSheet(&plain, Appearance::Modern));
}

TEST_F(AppearanceTest, ObserversRunAtOnceAndOnEachChangeBeforeThePalette)
{
    // Gives the test a known start, so that the first recorded look is Classic and the palette
    // before the next change has the window colour #e5e7eb.
    Appearance::apply(Appearance::Classic, false);
    auto owner = std::make_unique<QObject>();
    QList<int> seenLooks;
    QList<QColor> seenWindows;
    // The callback writes to locals of this test by reference, so it must not be called after they
    // are gone; tying it to the owner sees to that.
    Appearance::installObserver(owner.get(), [&] {
        seenLooks << Appearance::current();
        seenWindows << QApplication::palette().color(QPalette::Window);
    });
    // Nothing has changed since the installation, so this one entry comes from the call made on
    // installing.
    ASSERT_EQ(seenLooks, QList<int>{Appearance::Classic});

    Appearance::apply(Appearance::Translucent, false);
    // ASSERT, because last() below needs a list that is not empty.
    ASSERT_EQ(seenLooks, (QList<int>{Appearance::Classic, Appearance::Translucent}));
    // The callback already saw the new look but still the old palette.
    EXPECT_EQ(seenWindows.last(), QColor("#e5e7eb"));
    EXPECT_EQ(Appearance::viewTextColor(), QColor(Qt::white));

    Appearance::apply(Appearance::Translucent, false);  // same name: no change, no call
    EXPECT_EQ(seenLooks.size(), 2);

    // Deleting the owner ends the observation: the next apply is a real change, yet the count
    // stays at 2. The view colours asked for afterwards still follow the new look.
    owner.reset();
    Appearance::apply(Appearance::Classic, false);
    EXPECT_EQ(seenLooks.size(), 2);
    EXPECT_EQ(Appearance::viewTextColor(), QColor("#20262e"));
    EXPECT_EQ(Appearance::viewBackgroundTopColor(), QColor("#718fd2"));
}

TEST_F(AppearanceTest, ChartsTakeThePaletteAndOnlyTheSimulationSeriesChanges)
{
    QChartView view;
    auto* chart = new QChart;
    auto* simulation = new QLineSeries;
    simulation->setName("Simulation");
    auto* other = new QLineSeries;
    // Differs from the recoloured series only in its first letter, which shows that the name is
    // compared with its case.
    other->setName("simulation");
    other->setColor(Qt::magenta);
    chart->addSeries(simulation);
    chart->addSeries(other);
    auto* x = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    // The view takes over the chart, and the chart already owns its series and its axis, so
    // nothing here needs deleting.
    view.setChart(chart);

    for (int look : {Appearance::Classic, Appearance::Modern}) {
        SCOPED_TRACE(look);
        Appearance::apply(look, false);
        const QPalette p = Appearance::palette(look);
        const QColor bg = p.color(QPalette::Window);
        EXPECT_EQ(chart->backgroundBrush().color(), bg);
        EXPECT_EQ(view.backgroundBrush().color(), bg);
        // darker(115) divides the brightness by 1.15: the Classic window colour #e5e7eb has the
        // value 235, and the plot area about 204.
        EXPECT_EQ(chart->plotAreaBackgroundBrush().color(), bg.darker(115));
        EXPECT_EQ(x->labelsColor(), p.color(QPalette::WindowText));
        EXPECT_EQ(chart->legend()->labelColor(), p.color(QPalette::WindowText));
        EXPECT_EQ(x->gridLineColor(), p.color(QPalette::Mid));
        EXPECT_EQ(simulation->color(), look == 0 ? QColor("#2469aa") : QColor(0, 220, 255));
        EXPECT_EQ(other->color(), QColor(Qt::magenta));
    }
}

TEST_F(AppearanceTest, ChartsOfOneWidgetAloneAreRecolouredWithoutCounting)
{
    // A dialog made after the charts were recoloured gets the same colours; the others and the
    // count of app-wide recolourings stay as they are.
    QDialog late;
    auto* inside = new QChartView(&late);
    inside->setChart(new QChart);
    QChartView other;
    other.setChart(new QChart);
    // Read before the recolouring, as the colour of a new chart comes from Qt and is not known
    // here.
    const QColor untouched = other.chart()->backgroundBrush().color();
    const QPalette classic = Appearance::palette(Appearance::Classic);

    // The counter runs on over the whole process, so only its growth is checked.
    const int before = Appearance::chartThemeCount();
    Appearance::applyChartTheme(classic, &late);
    EXPECT_EQ(Appearance::chartThemeCount(), before);
    EXPECT_EQ(inside->chart()->backgroundBrush().color(), classic.color(QPalette::Window));
    EXPECT_EQ(inside->backgroundBrush().color(), classic.color(QPalette::Window));
    EXPECT_EQ(inside->chart()->titleBrush().color(), classic.color(QPalette::WindowText));
    EXPECT_EQ(other.chart()->backgroundBrush().color(), untouched);

    // Every app-wide recolouring counts, the same look applied again included.
    Appearance::apply(Appearance::Modern, false);
    Appearance::apply(Appearance::Modern, false);
    // Unlike the observers, which skip an unchanged look, the charts are recoloured by both calls.
    EXPECT_EQ(Appearance::chartThemeCount(), before + 2);
    EXPECT_EQ(other.chart()->backgroundBrush().color(),
              Appearance::palette(Appearance::Modern).color(QPalette::Window));
}

TEST_F(AppearanceTest, DomainTreeColoursFollowRolesAndState)
{
    // A null tree must be accepted.
    Appearance::domainTreeColors(nullptr);
    QTreeWidget tree;
    // The order is fixed: it matches the five expected colours of each row below, and index 3 is
    // the group that gets disabled.
    const char* roles[] = {"porous_group", "rotating_group", "fluid", "solid", "other"};
    for (const char* role : roles) {
        auto* item = new QTreeWidgetItem(&tree, {QString::fromLatin1(role)});
        item->setData(0, Qt::UserRole, QString::fromLatin1(role));
        // A marker colour that no look uses. Where it is still found afterwards, as on "other",
        // the item was left alone.
        item->setForeground(0, QColor(1, 2, 3));
        auto* enabledChild = new QTreeWidgetItem(item, {"a"});
        enabledChild->setForeground(0, QColor(1, 2, 3));
        auto* disabledChild = new QTreeWidgetItem(item, {"b"});
        disabledChild->setDisabled(true);
    }
    tree.topLevelItem(3)->setDisabled(true);  // a disabled "solid" group

    const struct {
        int look;
        QColor expected[5];
        QColor disabled;
    } rows[] = {
        {0,
         {QColor("#346e6e"), QColor("#7c3b91"), QColor("#2469aa"), QColor("#7b8491"),
          QColor(1, 2, 3)},
         QColor("#7b8491")},
        {2,
         {QColor(170, 200, 200), QColor(200, 150, 215), QColor(140, 190, 255),
          QColor(153, 153, 153), QColor(1, 2, 3)},
         QColor(153, 153, 153)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.look);
        // Setting the property alone changes the current look without a full apply, so the colours
        // checked below come from the direct call. The second pass runs on the tree that the first
        // one coloured, so old colours must be replaced too.
        qApp->setProperty("vrixAppearance", r.look == 0 ? "classic" : "translucent");
        Appearance::domainTreeColors(&tree);
        for (int i = 0; i < 5; ++i) {
            QTreeWidgetItem* item = tree.topLevelItem(i);
            EXPECT_EQ(item->foreground(0).color(), r.expected[i]) << roles[i];
            EXPECT_EQ(item->child(1)->foreground(0).color(), r.disabled) << roles[i];
            // Children of the disabled group are disabled with it.
            if (i == 3) {
                EXPECT_EQ(item->child(0)->foreground(0).color(), r.disabled);
            } else if (i < 4) {
                // An enabled child loses its own colour altogether; without a brush the view draws
                // it in the palette's text colour.
                EXPECT_EQ(item->child(0)->foreground(0).style(), Qt::NoBrush) << roles[i];
            }
        }
    }
}

TEST_F(AppearanceTest, MenuChoiceIsSavedButNeverReadBack)
{
    QWidget owner;
    auto* classic = new QAction("Classic", &owner);
    auto* modern = new QAction("Modern", &owner);
    auto* translucent = new QAction("Translucent", &owner);
    // No look is set at this point, so Modern, the fallback, is the action that must come up
    // checked.
    Appearance::setupActions(classic, modern, translucent);
    EXPECT_TRUE(modern->isChecked());
    EXPECT_TRUE(classic->isCheckable() && translucent->isCheckable());

    translucent->trigger();
    EXPECT_EQ(Appearance::current(), Appearance::Translucent);
    EXPECT_TRUE(translucent->isChecked());
    EXPECT_FALSE(modern->isChecked());
    // The folder lies in the temporary home that the test main sets up through XDG_CONFIG_HOME, so
    // the user's real settings are not touched.
    const QString file = Appearance::settings()->fileName();
    EXPECT_TRUE(file.endsWith("Vrix/Appearance.ini")) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    // Read through a separate QSettings on the same file, which checks the key and the format
    // apart from the program's own object.
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("theme").toString(), "translucent");

    classic->trigger();
    EXPECT_EQ(Appearance::settings()->value("theme").toString(), "classic");
}

// The disabled-controls block is for disabled inputs: in an enabled combo's list an enabled item
// that is not hovered looks as it does without the block, and unlike a disabled item.
TEST_F(AppearanceTest, ComboListsDrawEnabledItemsEnabled)
{
    for (int look : {Appearance::Classic, Appearance::Modern, Appearance::Translucent}) {
        SCOPED_TRACE(look);
        Appearance::apply(look, false);
        const auto [enabled, disabled] = popupRows(true);
        // The enabled row must match in both colours, with the block and without it.
        EXPECT_EQ(enabled, popupRows(false).first);
        // Only the ink is compared here, since a disabled row may share the background of an
        // enabled one.
        EXPECT_NE(enabled.ink, disabled.ink);
    }
}
