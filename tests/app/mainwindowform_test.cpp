// The main window's form: the controls other code reaches by object name, their first state,
// the menus and the tool bar.
#include "widgets/logwindow.h"
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QChartView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Empty parts are dropped, so a doubled blank or one left at the seam of two joined literals adds
// no empty name; "a  b " gives a and b, and an empty string gives an empty list.
QStringList names(const QString& spaceSeparated)
{
    return spaceSeparated.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The entries of a menu or tool bar: object names, "|" for a separator, submenus by their
// menu's object name.
QStringList entries(const QList<QAction*>& actions)
{
    QStringList out;
    // The separator test comes first because a separator has no menu and would otherwise be listed
    // by its object name. A submenu hangs on the action that belongs to its QMenu, so the name is
    // taken from the menu and not from that action.
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("|")
                : a->menu()      ? a->menu()->objectName()
                                 : a->objectName());
    return out;
}

// The form's controls; the Geometry page's 3-D view, placed in viewportHost, has its own, and so
// has the view's pattern tool, whose inputs it builds in the coordinate group.
template <class T> void expectExactly(const MainWindow& w, const QStringList& expected)
{
    // Either lookup may come back null when the window holds no such widget; the filter below then
    // leaves that exclusion out instead of failing.
    const auto* host = w.findChild<QWidget*>(QStringLiteral("viewportHost"));
    const auto* pattern = w.findChild<QWidget*>(QStringLiteral("sketchPatternInputs"));
    QStringList found;
    // findChildren searches the whole tree below the window and also matches subclasses of T. A
    // control without an object name enters the list as an empty string and so breaks the
    // comparison, which forces new controls to be named and listed.
    for (T* child : w.findChildren<T*>()) {
        // The stages' dialogs are windows of their own, with their own controls.
        if (child->window() != &w)
            continue;
        // A control is kept only if it lies outside both hosts. isAncestorOf() is false for the
        // widget itself, so a host that was itself a T would still be counted.
        if ((!host || !host->isAncestorOf(child)) && (!pattern || !pattern->isAncestorOf(child)))
            found << child->objectName();
    }
    // The search order follows the object tree and the expected lists follow the layout, so both
    // sides are sorted. Duplicates stay in: two controls sharing a name fail the test, since a
    // lookup by name could return either of them.
    found.sort();
    QStringList sorted = expected;
    sorted.sort();
    // The comparison works both ways: a listed control that has gone and a new one that is not
    // listed both fail. As an EXPECT it lets the caller go on to the next control type.
    EXPECT_EQ(found, sorted);
}

// The form alone, as it stands right after it is built: the main window's start-up changes
// some of this state (tabs, Undo and Redo).
class FormOnly : public QMainWindow {
public:
    // setupUi() makes the window the parent of what it creates, so findChild() works here as it
    // does on MainWindow, and the widgets are deleted with the window. It also gives the window
    // the object name that one of the tests reads back.
    FormOnly() { ui.setupUi(this); }
    Ui::MainWindow ui;
};

}  // namespace

TEST(MainWindowForm, ActionsHaveTheirTextsShortcutsAndStates)
{
    // The complete main window is used here, so the rows describe the actions after its start-up
    // has run, including the disabled Undo and Redo.
    MainWindow w;
    struct Row {
        const char* name;
        const char* text;
        const char* shortcut;
        bool checkable;
        bool checked;
    };
    // An empty shortcut means that the action must have none, because an empty key sequence turns
    // into an empty string. The two unit systems and the three appearances are the checkable rows,
    // with exactly one of each set checked at the start.
    const Row rows[] = {
        {"action_Open", "&Open", "Ctrl+O", false, false},
        {"action_Save", "&Save", "Ctrl+S", false, false},
        {"action_Save_as", "Sa&ve As", "Ctrl+V", false, false},
        {"action_Print", "&Print", "Ctrl+P", false, false},
        {"action_Exit", "&Exit", "Ctrl+E", false, false},
        {"action_About", "&About", "Ctrl+A", false, false},
        {"action_Help", "&Manual", "Ctrl+M", false, false},
        {"action_New", "&New", "Ctrl+N", false, false},
        {"action_Log", "&Log Window", "Ctrl+L", false, false},
        {"actionSI", "SI: kg, m, s", "", true, true},
        {"actionImperial", "Imperial: lb, ft, s", "", true, false},
        {"actionEnvironment", "Ope&rating Conditions", "Ctrl+R", false, false},
        {"action_Undo", "Undo", "", false, false},
        {"action_Redo", "Redo", "", false, false},
        {"action_GeometryHistory", "Geometry history", "", false, false},
        {"actionClassic", "Classic", "", true, false},
        {"actionModern", "Modern", "", true, true},
        {"actionTranslucent", "Translucent", "", true, false},
        {"actionGeometry", "Geometry", "", false, false},
        {"actionGeometry_export", "Geometry", "", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* a = w.findChild<QAction*>(QString::fromLatin1(r.name));
        // The lines below dereference the action, so a missing one has to end the test here; the
        // rows after it are then not checked.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(r.text));
        // PortableText spells the keys the same on every platform, while the native form would
        // differ on macOS and could be translated.
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText),
                  QString::fromLatin1(r.shortcut));
        EXPECT_EQ(a->isCheckable(), r.checkable);
        EXPECT_EQ(a->isChecked(), r.checked);
        // Undo and Redo start disabled: there is nothing to undo yet.
        const bool history =
            a == w.findChild<QAction*>("action_Undo") || a == w.findChild<QAction*>("action_Redo");
        // The enabled state has no column in the table: it is expected to be the opposite of
        // history, so a further action that starts disabled must be added to that condition.
        EXPECT_EQ(a->isEnabled(), !history);
    }
    // The texts are "&Save" and "&Manual"; a tool tip has to come without the ampersand that marks
    // the mnemonic.
    EXPECT_EQ(w.findChild<QAction*>("action_Save")->toolTip(), "Save");
    EXPECT_EQ(w.findChild<QAction*>("action_Help")->toolTip(), "Manual");
    // On macOS Qt may move an action into the application menu because of its text. NoRole rules
    // that out for this entry, while Undo keeps Qt's default, the text heuristic.
    EXPECT_EQ(w.findChild<QAction*>("action_GeometryHistory")->menuRole(), QAction::NoRole);
    EXPECT_EQ(w.findChild<QAction*>("action_Undo")->menuRole(), QAction::TextHeuristicRole);
    EXPECT_EQ(w.findChild<QAction*>("actionEnvironment")->property("helpTopic").toString(),
              "General/operation.html");
    // property() returns an invalid QVariant for a dynamic property that was never set. Checking
    // validity and emptiness separately therefore tells a topic declared as empty from one that is
    // not declared at all.
    const QVariant newTopic = w.findChild<QAction*>("action_New")->property("helpTopic");
    EXPECT_TRUE(newTopic.isValid());
    EXPECT_TRUE(newTopic.toString().isEmpty());
}

TEST(MainWindowForm, MenusAndToolBarHoldTheirEntriesInOrder)
{
    MainWindow w;
    // The lists are compared without sorting, so moving a menu fails as well as adding or removing
    // one. Each entry of the bar is a submenu and is listed by its menu's name.
    EXPECT_EQ(entries(w.menuBar()->actions()), names("menuFile menuSettings menu_Units menuHelp"));
    const struct {
        const char* menu;
        const char* title;
        const char* entries;
    } menus[] = {
        {"menuFile", "File",
         "action_New action_Open action_Save action_Save_as | menuImport menuExport | "
         "action_Print | action_Exit"},
        {"menuImport", "Import", "actionGeometry"},
        {"menuExport", "Export", "actionGeometry_export"},
        {"menuSettings", "Settings", "actionEnvironment | menuAppearance"},
        {"menuAppearance", "Appearance", "actionClassic actionModern actionTranslucent"},
        {"menu_Units", "Units", "actionSI actionImperial"},
        {"menuHelp", "&Help", "action_Log action_Help action_About"},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.menu);
        auto* menu = w.findChild<QMenu*>(QString::fromLatin1(m.menu));
        ASSERT_NE(menu, nullptr);
        // title() returns the text with its mnemonic mark, hence "&Help" beside the plain "File".
        EXPECT_EQ(menu->title(), QString::fromLatin1(m.title));
        // Import and Export appear in the File menu by their own names only; what they contain is
        // checked in their own rows.
        EXPECT_EQ(entries(menu->actions()), names(QString::fromLatin1(m.entries)));
    }
    auto* bar = w.findChild<QToolBar*>("mainToolBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(w.toolBarArea(bar), Qt::TopToolBarArea);
    // The bar shows the same action objects as the menus, so disabling or renaming one of them
    // affects both places.
    EXPECT_EQ(entries(bar->actions()),
              names("action_New action_Open action_Save action_Save_as action_Print | "
                    "action_Undo action_Redo action_GeometryHistory | action_Exit"));
    EXPECT_EQ(bar->property("helpTopic").toString(), "General/operation.html");
    EXPECT_NE(w.statusBar(), nullptr);
    // QMainWindow::statusBar() creates an unnamed bar when the window has none, so the object name
    // is what shows that the bar comes from the form.
    EXPECT_EQ(w.statusBar()->objectName(), "statusBar");
}

TEST(MainWindowForm, StageTabsStartOnTheMeshPage)
{
    // The start-up of MainWindow may switch tabs, so the page stored in the form can only be seen
    // on the bare form.
    FormOnly w;
    auto* tabs = w.findChild<QTabWidget*>("tabWidget");
    ASSERT_NE(tabs, nullptr);
    // Each pair holds the page's object name and the text on its tab. They differ for the last
    // page, which code knows as Post and the user reads as Result.
    const char* pages[][2] = {{"Geometry", "Geometry"},
                              {"Mesh", "Mesh"},
                              {"Setup", "Setup"},
                              {"Solution", "Solution"},
                              {"Post", "Result"}};
    // The loop dereferences widget(i), which is null for an index past the last page, so a wrong
    // count must stop the test first.
    ASSERT_EQ(tabs->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs->widget(i)->objectName(), pages[i][0]);
        EXPECT_EQ(tabs->tabText(i), pages[i][1]);
        EXPECT_TRUE(tabs->tabIcon(i).isNull());
    }
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_TRUE(w.findChild<QAction*>("actionSI")->isChecked());
    EXPECT_FALSE(w.findChild<QAction*>("actionImperial")->isChecked());
    EXPECT_EQ(w.centralWidget()->objectName(), "centralWidget");
}

TEST(MainWindowForm, DeclaresEveryControlOtherCodeReachesByName)
{
    MainWindow w;
    // These checks run on MainWindow and not on the bare form, so a button that its constructor
    // adds outside the two excluded hosts has to be listed too.
    expectExactly<QPushButton>(
        w, names("pushButton_geoPoint pushButton_geoLine pushButton_geoArc pushButton_geoCircle "
                 "pushButton_geoCurve pushButton_plane pushButton_geoSurface "
                 "pushButton_geoESurface pushButton_geoBody pushButton_geoBox "
                 "pushButton_geoCylinder pushButton_geoCone pushButton_geoSphere "
                 "pushButton_face pushButton_sketch pushButton_mm pushButton_geoCoordAdd "
                 "pushButton_geoCombine pushButton_geoExtract pushButton_geoTranslation "
                 "pushButton_geoRotate pushButton_geoPull pushButton_mirror pushButton_pattern "
                 "pushButton_enclosure pushButton_fill pushButton_geoErase pushButton_check "
                 "pushButton_geoNext pushButton_geoFit pushButton_geoWireframe pushButton_grid "
                 "pushButton_surfacemesh pushButton_volumemesh pushButton_mshGenerate "
                 "pushButton_mesh_native pushButton_meshCheck pushButton_mshNext "
                 "pushButton_mFit pushButton_mScale pushButton_mWireframe pushButton_Xc "
                 "pushButton_Yc pushButton_Zc pushButton_physics pushButton_setNext "
                 "pushButton_phase pushButton_ignition pushButton_setFit "
                 "pushButton_solver_point pushButton_mon_point pushButton_solStart "
                 "pushButton_solRestart pushButton_solNext pushButton_back pushButton_forward "
                 "pushButton_animation pushButton_resPoint pushButton_resLine "
                 "pushButton_resPlane pushButton_resCoorAdd pushButton_resStream "
                 "pushButton_iso pushButton_resShot pushButton_resSoundPower "
                 "pushButton_resReport pushButton_resFit pushButton_clean_res pushButton_mesh "
                 "pushButton_resWireframe"));
    // The editor inside a spin box or an editable combo box is a QLineEdit as well, so adding such
    // a control to the form would bring its inner name into this comparison.
    expectExactly<QLineEdit>(
        w, names("lineEdit_x_geo lineEdit_y_geo lineEdit_z_geo lineEdit_grid lineEdit_cellSize "
                 "lineEdit_gap lineEdit_curve lineEdit_cpumesh lineEdit_nodesMesh "
                 "lineEdit_elementsMesh lineEdit_maxIterations lineEdit_timestep "
                 "lineEdit_totaltime lineEdit_interval lineEdit_numCore lineEdit_x_sol "
                 "lineEdit_y_sol lineEdit_z_sol lineEdit_heat_imbalance lineEdit_mf_imbalance "
                 "lineEdit_x_res lineEdit_y_res lineEdit_z_res"));
    expectExactly<QTreeWidget>(w, names("treeWidget_geo treeWidget_domain treeWidget_Boundary "
                                        "treeWidget_solution treeWidget_Post"));
    expectExactly<QChartView>(w, names("chartView graph_residuals graph_monitoring"));
    // The viewers are only required to exist as widgets under these names; their concrete class is
    // left open.
    for (const char* view : {"meshViewer", "setupViewer", "postViewer"})
        EXPECT_NE(w.findChild<QWidget*>(view), nullptr) << view;
    EXPECT_NE(w.findChild<QWidget*>("viewportHost"), nullptr);
}

// A property of a form object as it stands right after the form is built.
TEST(MainWindowForm, ControlsStartWithTheirDeclaredState)
{
    FormOnly w;
    // The expected value is a QVariant so that one table can hold texts, flags and numbers. The
    // properties are read by name through Qt's meta-object system, which covers built-in ones such
    // as checked as well as dynamic ones such as helpTopic.
    const struct {
        const char* object;
        const char* property;
        QVariant expected;
    } rows[] = {
        {"comboBox_simulationType", "currentText", "Fluid"},
        {"comboBox_plane", "currentText", "XY"},
        {"pushButton_geoPoint", "checked", true},
        {"pushButton_geoPoint", "autoExclusive", true},
        {"pushButton_mirror", "checkable", true},
        {"pushButton_mirror", "autoExclusive", false},
        {"pushButton_enclosure", "checkable", false},
        {"pushButton_fill", "checkable", false},
        {"pushButton_sketch", "checked", false},
        {"pushButton_sketch", "accessibleName", "Create sketch"},
        {"pushButton_mm", "checked", true},
        {"radioButton_linear", "checked", true},
        {"radioButton_geoKeep", "checked", false},
        {"checkBox_axis", "checked", true},
        {"checkBox_grid", "checked", true},
        {"checkBox_snap", "checked", true},
        {"checkBox_dim", "checked", false},
        {"verticalSlider_geo", "value", 50},
        {"lineEdit_grid", "text", "10"},
        {"lineEdit_cellSize", "text", "0.1"},
        {"lineEdit_gap", "text", "4"},
        {"lineEdit_curve", "text", "16"},
        {"lineEdit_cpumesh", "text", "1"},
        {"radioButton_ortho", "checked", true},
        {"radioButton_setSteady", "checked", true},
        {"lineEdit_maxIterations", "text", "1000"},
        {"lineEdit_timestep", "text", "0.1"},
        {"lineEdit_timestep", "enabled", false},
        {"lineEdit_totaltime", "enabled", false},
        {"lineEdit_interval", "enabled", false},
        {"lineEdit_numCore", "enabled", true},
        {"label_flowSummary", "text", "Incomp, SST"},
        {"label_heatSummary", "text", "Off"},
        {"pushButton_ignition", "checked", false},
        {"comboBox_stability", "currentText", "Standard"},
        {"comboBox_convergence", "currentText", "Default"},
        {"pushButton_solver_point", "checked", true},
        {"checkBox_autoscale", "checked", true},
        {"checkBox_logscale", "checked", false},
        {"lineEdit_heat_imbalance", "readOnly", true},
        {"pushButton_resPoint", "checked", true},
        {"pushButton_resStream", "autoExclusive", false},
        {"verticalSlider_res", "value", 50},
        {"treeWidget_Post", "minimumWidth", 180},
        {"treeWidget_Post", "maximumWidth", 170},
        {"pushButton_resReport", "maximumWidth", 170},
        {"groupBox_rFeatures", "minimumWidth", 180},
        // Help topics, including the ones that leave their page's chapter.
        {"tabWidget", "helpTopic", ""},
        {"pushButton_resSoundPower", "helpTopic", "Setup/acoustics.html#sound-power-report"},
        {"lineEdit_mf_imbalance", "helpTopic", "Solution/imbalancel.html"},
        {"lineEdit_heat_imbalance", "helpTopic", "Solution/imbalance.html"},
        {"radioButton_circular", "helpTopic", "Geometry/pattern.html#steps"},
        {"pushButton_phase", "helpTopic", "Setup/multiphase.html#initial-distribution"},
        {"postViewer", "helpTopic", "Result/resultwindow.html"},
        // A tool tip over a 3-D view would pop up while the user works in it.
        {"viewportHost", "toolTip", ""},
        {"meshViewer", "toolTip", ""},
        {"pushButton_mshNext", "toolTip", "to Config"},
        {"graph_residuals", "toolTip", "convegency graph"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.object) + "." + r.property);
        QObject* o = w.findChild<QObject*>(QString::fromLatin1(r.object));
        ASSERT_NE(o, nullptr);
        const QVariant v = o->property(r.property);
        // An invalid QVariant also converts to an empty string. Without this check a misspelt
        // property, or a helpTopic that was never declared, would pass in the rows that expect an
        // empty text.
        ASSERT_TRUE(v.isValid());
        // Both sides are compared as text: the flag true becomes "true" and the slider's 50
        // becomes "50", so the type in the table need not match the property's own type.
        EXPECT_EQ(v.toString(), r.expected.toString());
    }
    EXPECT_EQ(w.objectName(), "MainWindow");
    EXPECT_FALSE(w.windowIcon().isNull());

    auto* domains = w.findChild<QTreeWidget*>("treeWidget_domain");
    // topLevelItem() returns null for an index that does not exist, so the count is settled before
    // the items are read.
    ASSERT_EQ(domains->topLevelItemCount(), 2);
    EXPECT_EQ(domains->topLevelItem(0)->text(0), "Fluid");
    EXPECT_EQ(domains->topLevelItem(0)->child(0)->text(0), "Air");
    EXPECT_EQ(domains->topLevelItem(1)->text(0), "Solid");
    EXPECT_EQ(domains->topLevelItem(1)->child(0)->text(0), "Steel");
    // With sorting on, the tree would reorder its rows by text and code could not rely on their
    // positions.
    EXPECT_FALSE(domains->isSortingEnabled());
    auto* boundaries = w.findChild<QTreeWidget*>("treeWidget_Boundary");
    QStringList kinds;
    // The kinds are collected in row order and compared unsorted, so their sequence is part of
    // what the form promises.
    for (int i = 0; i < boundaries->topLevelItemCount(); ++i)
        kinds << boundaries->topLevelItem(i)->text(0);
    EXPECT_EQ(kinds, names("Inlet Outlet Wall Interface Symmetry"));
    for (const char* empty : {"treeWidget_geo", "treeWidget_solution", "treeWidget_Post"})
        EXPECT_EQ(w.findChild<QTreeWidget*>(empty)->topLevelItemCount(), 0) << empty;
}

TEST(MainWindowForm, ToolButtonsReleaseEachOther)
{
    MainWindow w;
    // The button is looked up anew for each use and the result is not checked, so the names passed
    // in must exist in the form.
    auto button = [&](const char* n) {
        return w.findChild<QPushButton*>(n);
    };
    // click() acts like a user's click and works on a window that was never shown, but does
    // nothing on a disabled button. Point is the tool checked in the form, so choosing Line must
    // release it.
    button("pushButton_geoLine")->click();
    EXPECT_TRUE(button("pushButton_geoLine")->isChecked());
    EXPECT_FALSE(button("pushButton_geoPoint")->isChecked());
    button("pushButton_geoBox")->click();  // another row, same group box
    EXPECT_FALSE(button("pushButton_geoLine")->isChecked());
    // The creation and operation tools are one group: one tool at a time.
    button("pushButton_mirror")->click();
    // Mirror is declared without autoExclusive, so that property cannot be what releases Box here.
    // The two have to be tied together in some other way, and this check guards that link.
    EXPECT_TRUE(button("pushButton_mirror")->isChecked());
    EXPECT_FALSE(button("pushButton_geoBox")->isChecked());
}

TEST(MainWindowForm, FocusChainVisitsTheControlsInOrder)
{
    MainWindow w;
    const QStringList chain = names(
        "tabWidget pushButton_geoPoint pushButton_geoLine pushButton_geoArc pushButton_geoCircle "
        "pushButton_geoSurface pushButton_geoESurface pushButton_geoBox pushButton_geoCylinder "
        "pushButton_geoCone pushButton_geoSphere lineEdit_x_geo lineEdit_y_geo lineEdit_z_geo "
        "pushButton_geoCoordAdd pushButton_geoCombine pushButton_geoExtract "
        "pushButton_geoTranslation pushButton_geoRotate pushButton_geoErase treeWidget_geo "
        "pushButton_geoFit verticalSlider_geo pushButton_geoWireframe pushButton_geoNext "
        "lineEdit_cellSize lineEdit_nodesMesh lineEdit_elementsMesh chartView pushButton_mFit "
        "pushButton_mScale pushButton_mWireframe pushButton_Xc pushButton_Yc pushButton_Zc "
        "pushButton_mshNext treeWidget_domain treeWidget_Boundary pushButton_setNext "
        "pushButton_solver_point comboBox_solver_face lineEdit_x_sol lineEdit_y_sol "
        "lineEdit_z_sol pushButton_mon_point treeWidget_solution graph_residuals "
        "graph_monitoring lineEdit_mf_imbalance textOutput_data pushButton_solStart "
        "pushButton_solRestart pushButton_solNext pushButton_resPoint pushButton_resLine "
        "pushButton_resPlane lineEdit_x_res lineEdit_y_res lineEdit_z_res pushButton_resCoorAdd "
        "treeWidget_Post pushButton_resShot pushButton_resFit pushButton_clean_res "
        "verticalSlider_res pushButton_resWireframe pushButton_resReport");
    // The listed controls follow one another in the chain; only the parts of a compound widget
    // (scroll bars, clear buttons) may sit between it and the next control.
    QWidget* at = w.findChild<QWidget*>(chain.first());
    ASSERT_NE(at, nullptr);
    // The first name is the starting point, so the loop begins with the second and checks one pair
    // of neighbours per turn.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QWidget* next = w.findChild<QWidget*>(chain[i]);
        ASSERT_NE(next, nullptr) << chain[i].toStdString();
        QWidget* walk = at->nextInFocusChain();
        // The test for next comes first because next may itself lie inside the current widget:
        // tabWidget is an ancestor of pushButton_geoPoint. The focus chain is a ring, so the walk
        // ends at the latest when it returns to the starting widget, which is not its own
        // ancestor.
        while (walk != next && at->isAncestorOf(walk))
            walk = walk->nextInFocusChain();
        EXPECT_EQ(walk, next) << "after " << chain[i - 1].toStdString();
        // The walk goes on from the expected control even after a mismatch, so one misplaced
        // control does not make each later pair fail.
        at = next;
    }
}

TEST(MainWindowForm, ExitClosesTheWindowAndLogShowsTheLog)
{
    MainWindow w;
    w.show();
    // The window has to be on screen first; otherwise the last check, that it is no longer
    // visible, would hold without Exit doing anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.findChild<QAction*>("action_Log")->trigger();
    EXPECT_TRUE(w.logWindow()->isVisible());
    // The state is read right after the trigger with no event loop in between, so Exit must close
    // the window at once and not ask a question first. The window lives on the stack, so closing
    // must not delete it.
    w.findChild<QAction*>("action_Exit")->trigger();
    EXPECT_FALSE(w.isVisible());
}
