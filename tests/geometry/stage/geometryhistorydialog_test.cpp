/*
 * Drives the history window through its widgets, as a user would: setHistory supplies the rows,
 * the current row and what is allowed, and the tests then read the tree, select rows and click
 * buttons. The dialog answers clicks with signals and leaves the history alone, so a test that
 * simulates an undo must call setHistory again with the new current row. Widgets are found by
 * object name, which makes those names part of what the form has to keep.
 */
#include "geometry/stage/geometryhistorydialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using Rows = QList<QPair<QString, QString>>;

// Row numbers in the tests are positions in this list: 0 is the starting geometry and 1 to 3 are
// the steps after it.
const Rows threeSteps{{"Starting geometry", "Geometry at the start of the available history.\n"
                                            "History is saved with the project."},
                      {"Create box", "Body1"},
                      {"Create line", "Lin1"},
                      {"Delete", "Lin1 deleted"}};

// Holds a dialog with its widgets at hand. The dialog must stay the first member, because the
// others are initialised from it in order of declaration. A lookup that finds nothing gives null.
struct Dialog {
    GeometryHistoryDialog dialog;
    QTreeWidget* tree = dialog.findChild<QTreeWidget*>("treeWidget_history");
    QPushButton* undo = dialog.findChild<QPushButton*>("pushButton_undo");
    QPushButton* redo = dialog.findChild<QPushButton*>("pushButton_Redo");
    QPushButton* restore = dialog.findChild<QPushButton*>("pushButton_restore");
    QPlainTextEdit* description = dialog.findChild<QPlainTextEdit*>("plainTextEdit");

    // The row must exist: topLevelItem returns null beyond the last row, and the result is used
    // directly.
    QString text(int row, int column) const { return tree->topLevelItem(row)->text(column); }
    void select(int row) { tree->setCurrentItem(tree->topLevelItem(row)); }
};

// Pins the names, titles and help topic that other code or the user can rely on.
TEST(GeometryHistoryDialog, FormMatchesTheWindowTheStageOpens)
{
    Dialog d;
    EXPECT_EQ(d.dialog.objectName(), "GeoHistoryDialog");
    EXPECT_EQ(d.dialog.windowTitle(), "Geometry history");
    EXPECT_EQ(d.dialog.property("helpTopic").toString(), "Geometry/history.html");
    EXPECT_FALSE(d.dialog.isModal());
    // Stops before the widgets are used, so a renamed one fails here and not as a crash further
    // down.
    ASSERT_TRUE(d.tree && d.undo && d.redo && d.restore && d.description);
    EXPECT_EQ(d.tree->headerItem()->text(0), "Step");
    EXPECT_EQ(d.tree->headerItem()->text(1), "Operation");
    EXPECT_EQ(d.tree->headerItem()->text(2), "State");
    EXPECT_TRUE(d.description->isReadOnly());
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
    // trigger an undo or restore by accident.
    for (const char* name :
         {"pushButton_undo", "pushButton_Redo", "pushButton_restore", "pushButton_close"})
        EXPECT_FALSE(d.dialog.findChild<QPushButton*>(name)->autoDefault()) << name;
}

TEST(GeometryHistoryDialog, WithoutStepsShowsOnlyTheStartingGeometryAndOffersNothing)
{
    Dialog d;
    // The arguments after the rows are the current row, whether the history may be edited, and
    // whether undo and redo are possible.
    d.dialog.setHistory(Rows{threeSteps.front()}, 0, true, false, false);
    ASSERT_EQ(d.tree->topLevelItemCount(), 1);
    EXPECT_EQ(d.text(0, 0), "0");
    EXPECT_EQ(d.text(0, 1), "Starting geometry");
    EXPECT_EQ(d.text(0, 2), "Current");
    EXPECT_FALSE(d.undo->isEnabled());
    EXPECT_FALSE(d.redo->isEnabled());
    // The sole row is the current one, so there is no other state to restore even though editing
    // is allowed.
    EXPECT_FALSE(d.restore->isEnabled());
    EXPECT_EQ(d.description->toPlainText(), threeSteps.front().second);
}

// With row 1 current, row 0 has no mark, and rows 2 and 3 lie ahead and are marked as redo.
TEST(GeometryHistoryDialog, MarksCurrentRowAndDimsRedoRows)
{
    Dialog d;
    d.dialog.setHistory(threeSteps, 1, true, true, true);
    EXPECT_EQ(d.text(0, 2), "");
    EXPECT_EQ(d.text(1, 2), "Current");
    EXPECT_EQ(d.text(2, 2), "Redo");
    EXPECT_EQ(d.text(3, 2), "Redo");
    EXPECT_EQ(d.tree->topLevelItem(2)->toolTip(1), "Lin1");
    // The row number is stored in the item's user data, so code can identify a row without parsing
    // the displayed text.
    EXPECT_EQ(d.tree->topLevelItem(3)->data(0, Qt::UserRole).toInt(), 3);
    // The expected colour is read from the dialog's own palette, so the check holds under any
    // theme.
    const QColor dimmed = d.dialog.palette().color(QPalette::Disabled, QPalette::Text);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(d.tree->topLevelItem(1)->font(column).weight(), QFont::Bold);
        EXPECT_NE(d.tree->topLevelItem(0)->font(column).weight(), QFont::Bold);
        EXPECT_EQ(d.tree->topLevelItem(2)->foreground(column).color(), dimmed);
    }
    EXPECT_TRUE(d.undo->isEnabled());
    EXPECT_TRUE(d.redo->isEnabled());
}

// Restore needs two things: a selected row other than the current one, and a history that may be
// edited.
TEST(GeometryHistoryDialog, RestoreIsOfferedForOtherRowsOnlyWhileEditable)
{
    Dialog d;
    QSignalSpy restores(&d.dialog, &GeometryHistoryDialog::restoreRequested);
    d.dialog.setHistory(threeSteps, 2, true, true, true);
    EXPECT_FALSE(d.restore->isEnabled());
    // Qt ignores click() on a disabled button, so no signal may arrive.
    d.restore->click();
    EXPECT_EQ(restores.count(), 0);

    d.select(0);
    EXPECT_TRUE(d.restore->isEnabled());
    EXPECT_EQ(d.description->toPlainText(), threeSteps[0].second);
    d.restore->click();
    ASSERT_EQ(restores.count(), 1);
    // takeFirst also empties the spy, so the zero count at the end covers only what follows.
    EXPECT_EQ(restores.takeFirst().at(0).toInt(), 0);

    // Undo and redo are both passed as possible, yet stay disabled: the editing flag overrides
    // them.
    d.dialog.setHistory(threeSteps, 2, false, true, true);
    EXPECT_FALSE(d.undo->isEnabled());
    EXPECT_FALSE(d.redo->isEnabled());
    // Row 3 is not the current row, so only the editing flag can be what keeps restore disabled.
    d.select(3);
    EXPECT_FALSE(d.restore->isEnabled());
    EXPECT_EQ(d.restore->toolTip(), "Return to Geometry to restore a history step.");
    d.restore->click();
    EXPECT_EQ(restores.count(), 0);
}

// A refresh with the same current row must not pull the selection away from a user who is reading
// another row; once the current row moves, the selection follows it.
TEST(GeometryHistoryDialog, RefreshKeepsTheUsersRowUntilTheCurrentStateMoves)
{
    Dialog d;
    QSignalSpy undos(&d.dialog, &GeometryHistoryDialog::undoRequested);
    QSignalSpy redos(&d.dialog, &GeometryHistoryDialog::redoRequested);
    d.dialog.setHistory(threeSteps, 3, true, true, false);
    d.select(1);
    d.dialog.setHistory(threeSteps, 3, true, true, false);
    EXPECT_EQ(d.tree->currentItem()->data(0, Qt::UserRole).toInt(), 1);
    EXPECT_EQ(d.restore->toolTip(), "Restore the geometry state after the selected operation.");

    d.undo->click();
    EXPECT_EQ(undos.count(), 1);
    // The current row goes from 3 to 2, so the selection leaves row 1, the user's choice, for row
    // 2.
    d.dialog.setHistory(threeSteps, 2, true, true, true);
    EXPECT_EQ(d.tree->currentItem()->data(0, Qt::UserRole).toInt(), 2);
    d.redo->click();
    EXPECT_EQ(redos.count(), 1);
}

}  // namespace
