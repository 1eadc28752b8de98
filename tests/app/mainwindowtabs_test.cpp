/*
 * Checks how the window's five stage tabs, the geometry actions in the toolbar and the title
 * follow the project's state. The tab tests drive the stage methods directly through the probe,
 * then reduce each tab's icon and enabled flag to one letter, so a whole row is compared as a
 * string such as "DDPpp". One window serves all cases of a table, so a case also shows that
 * nothing lingers from the one before. Changes are ignored while a project is loading.
 */
#include "app/mainwindow.h"
#include "mainwindowprobe.h"

#include <gtest/gtest.h>

#include <QToolBar>

namespace {

// One letter per tab: the icon (w work, d done, p pending), upper case when enabled.
QString tabState(Ui::MainWindow& ui)
{
    // With Geometry done, Mesh pending and only those two enabled, the result is "DPppp". An icon
    // matching none of the three gives '?', which has no upper case and so fails any expected
    // string.
    QString out;
    for (int i = 0; i < ui.tabWidget->count(); ++i) {
        const QIcon icon = ui.tabWidget->tabIcon(i);
        QChar c = sameIcon(icon, ":/icons/done.png")      ? 'd'
                  : sameIcon(icon, ":/icons/pending.png") ? 'p'
                  : sameIcon(icon, ":/icons/work.png")    ? 'w'
                                                          : '?';
        out += ui.tabWidget->isTabEnabled(i) ? c.toUpper() : c;
    }
    return out;
}

}  // namespace

// The allowed number is the index of the last enabled tab and also caps the stage shown. For
// "result" with 1, the stored stage would be tab 4, but only tabs 0 and 1 are enabled, both done,
// and tab 1 is shown. An unknown stage falls back to tab 0 with every tab pending.
TEST(StageTabs, OpeningAProjectSetsEveryTabFromItsStoredStage)
{
    const struct {
        const char* current;
        int allowed;
        const char* tabs;
        int shown;
    } cases[] = {
        {"solution", 4, "DDDPP", 3}, {"result", 1, "DDppp", 1},   {"mesh", 1, "DPppp", 1},
        {"Setup ", 2, "DDPpp", 2},   {"nonsense", 4, "PPPPP", 0},
    };
    MainWindow w;
    MainWindowProbe p{w};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        p.applyStageUi(QString::fromLatin1(c.current), c.allowed);
        EXPECT_EQ(tabState(p.ui()), QLatin1String(c.tabs));
        EXPECT_EQ(p.ui().tabWidget->currentIndex(), c.shown);
    }
}

TEST(StageTabs, AChangeSetsItsStageAndTheLaterOnesBack)
{
    const struct {
        const char* changed;
        int shownBefore;
        const char* tabs;
        int shownAfter;
    } cases[] = {
        {"setup", 1, "DDPpp", 1},     // the Mesh tab stays current
        {"geometry", 4, "Ppppp", 0},  // falls back from the Result tab
        {"SOLUTION", 4, "DDDPp", 3},  // case and blanks do not matter
        {"unknown", 2, "Ppppp", 0},   // counts as Geometry
    };
    MainWindow w;
    MainWindowProbe p{w};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed);
        // Puts every case back to "DDDDP", all tabs enabled, so the expected strings show the
        // effect of one change and not of several added up.
        p.applyStageUi("result", 4);
        p.ui().tabWidget->setCurrentIndex(c.shownBefore);
        p.manageTabs(QString::fromLatin1(c.changed));
        EXPECT_EQ(tabState(p.ui()), QLatin1String(c.tabs));
        EXPECT_EQ(p.ui().tabWidget->currentIndex(), c.shownAfter);
    }

    // While a project is being opened nothing changes.
    p.applyStageUi("result", 4);
    p.projectLoading() = true;
    p.manageTabs("geometry");
    EXPECT_EQ(tabState(p.ui()), "DDDDP");
    EXPECT_EQ(p.ui().tabWidget->currentIndex(), 4);
    p.projectLoading() = false;
}

TEST(StageTabs, GeometryEditingActionsShowOnlyOnTheGeometryTab)
{
    MainWindow w;
    MainWindowProbe p{w};
    Ui::MainWindow& ui = p.ui();
    const QList<QAction*> bar = ui.mainToolBar->actions();
    const qsizetype undo = bar.indexOf(ui.action_Undo);
    const qsizetype history = bar.indexOf(ui.action_GeometryHistory);
    // indexOf gives -1 for an action that is not in the toolbar, and the separator before Undo is
    // read at undo - 1, so the index must be above 0.
    ASSERT_GT(undo, 0);
    ASSERT_TRUE(bar[undo - 1]->isSeparator());
    ASSERT_TRUE(bar[history + 1]->isSeparator());
    const auto shown = [&] {
        return QList<bool>{bar[undo - 1]->isVisible(), ui.action_Undo->isVisible(),
                           ui.action_Redo->isVisible(), ui.action_GeometryHistory->isVisible(),
                           bar[history + 1]->isVisible()};
    };

    EXPECT_EQ(shown(), QList<bool>(5, true));
    // The Mesh tab is not open yet without a mesh, so it is enabled by hand before being selected.
    ui.tabWidget->setTabEnabled(1, true);
    ui.tabWidget->setCurrentIndex(1);
    EXPECT_EQ(shown(), QList<bool>(5, false));
    EXPECT_FALSE(ui.action_Undo->isEnabled());
    EXPECT_FALSE(ui.action_Redo->isEnabled());
    ui.tabWidget->setCurrentIndex(0);
    EXPECT_EQ(shown(), QList<bool>(5, true));
    // Nothing recorded yet: nothing to undo or redo.
    EXPECT_FALSE(ui.action_Undo->isEnabled());
    EXPECT_FALSE(ui.action_Redo->isEnabled());
}

TEST(StageTabs, TitleNamesTheOpenProject)
{
    MainWindow w;
    MainWindowProbe p{w};
    const QString base = "Vrix - Computational Fluid Dynamics Workbench";
    // Setting the name does not touch the title by itself; each change is followed by
    // updateWindowTitle. An empty name leaves out the bracketed part altogether.
    p.projectName().clear();
    p.updateWindowTitle();
    EXPECT_EQ(w.windowTitle(), base);
    p.projectName() = "Project3";
    p.updateWindowTitle();
    EXPECT_EQ(w.windowTitle(), base + QString::fromUtf8(" \u2022 [Project3]"));
}
