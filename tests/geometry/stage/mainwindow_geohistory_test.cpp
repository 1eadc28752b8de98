// The geometry history in the window: creation steps, undo and redo, jumps, the lock and the
// history dialog; deleting with the Erase tool, the Delete key and the tree's context menu.
#include "geometry/kernel/solid.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/stage/geometrytools.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "stagefixture.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

using namespace vrix::geostage;

namespace {

// Builds a cube from the origin to (size, size, size), so box(0.01) has sides of 0.01. The check
// is an EXPECT because an ASSERT returns without a value, which a function returning a Solid does
// not allow; after a failed build the test is marked failed and still gets the solid back.
vrix::geometry::Solid box(double size)
{
    vrix::geometry::Solid solid;
    EXPECT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {size, size, size}, solid));
    return solid;
}

// Finds the tree by its object name, so a rename in the dialog's form has to be repeated here.
// Without a dialog, or without a child of that name, the result is null.
QTreeWidget* historyRows(GeometryHistoryDialog* dialog)
{
    return dialog ? dialog->findChild<QTreeWidget*>("treeWidget_history") : nullptr;
}

// Reads one column of the top-level rows from top to bottom. The tests use column 1 for the
// operation and column 2 for the state. With no dialog or no tree the list is empty, so the
// caller's comparison fails instead of the test crashing.
QStringList rowTexts(GeometryHistoryDialog* dialog, int column)
{
    QStringList texts;
    QTreeWidget* rows = historyRows(dialog);
    for (int i = 0; rows && i < rows->topLevelItemCount(); ++i)
        texts << rows->topLevelItem(i)->text(column);
    return texts;
}

// Chooses an entry of the context menu once it is open.
void chooseMenuEntry(const QString& text)
{
    // Call this before the menu is opened: the timer then polls every 20 ms while the menu waits
    // for a choice. The timer has no parent and deletes itself on the first tick that finds a
    // menu, so each call needs one menu opening after it.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
        // Stays null until a menu is showing; such ticks return early and leave the timer running
        // for the next look.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before anything is chosen, because the chosen action may run an event loop of
        // its own and another tick in there would act a second time.
        timer->stop();
        timer->deleteLater();
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                // Return triggers the active entry, so the choice passes through the menu's own
                // key handling and closes it as a user's choice would.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        // Reached when no entry has the wanted text. Closing the menu ends the wait of the code
        // that opened it, so a test can also check that an entry is not offered.
        menu->close();
    });
    timer->start();
}

// Undo and redo go through the window's actions rather than straight to the page, so the tests
// cover the connection of the actions as well as the history behind them.
class GeoHistoryTest : public GeoStageTest {
protected:
    void undo() { ui.action_Undo->trigger(); }
    void redo() { ui.action_Redo->trigger(); }
    QStringList operations()
    {
        QStringList labels;
        for (const GeometryHistoryStep& step : p.undoStack())
            labels << step.operation;
        return labels;
    }
    // A body made with the Box tool armed, as the creation controller hands it over.
    void makeBody(const QString& name, double size)
    {
        // The tool is armed before the load because the armed tool decides how the load is taken;
        // the renaming test switches to Erase afterwards so that no creation tool remains armed.
        p.activeTool() = ToolBox;
        p.store().loadSolid(name, box(size));
    }
};

}  // namespace

// Follows the two stacks through a short history: two points, an undo that moves Pnt2 to the redo
// stack, a redo that brings it back, and a second undo followed by a new point, which discards the
// waiting redo step.
TEST_F(GeoHistoryTest, CreationUndoRedoAndAPushAfterUndo)
{
    EXPECT_FALSE(ui.action_Undo->isEnabled());
    p.store().loadPoint("Pnt1", {0.01, 0, 0});
    // An ASSERT, because the lines below index the first step and must not run on an empty stack.
    ASSERT_EQ(p.undoStack().size(), 1);
    EXPECT_EQ(p.undoStack()[0].operation, "Create point");
    EXPECT_EQ(p.undoStack()[0].description, "Create point\nEntities: Pnt1");
    EXPECT_TRUE(p.undoStack()[0].nativePoint);
    EXPECT_TRUE(ui.action_Undo->isEnabled());
    EXPECT_FALSE(ui.action_Redo->isEnabled());
    p.store().loadPoint("Pnt2", {0.02, 0, 0});

    ui.action_GeometryHistory->trigger();
    // The dialog stays open for the rest of the test, so the later row checks also show that it
    // refreshes itself after each undo and each new step.
    GeometryHistoryDialog* dialog = p.historyDialog();
    ASSERT_NE(dialog, nullptr);
    // Two steps give three rows: row 0 stands for the geometry before the first step, and row n
    // for the state after step n.
    EXPECT_EQ(rowTexts(dialog, 1), (QStringList{"Starting geometry", "Create point", "Create point"}));

    undo();
    EXPECT_FALSE(p.store().pointMap().contains("Pnt2"));
    EXPECT_EQ(p.treeItem("Pnt2"), nullptr);
    EXPECT_EQ(p.redoStack().size(), 1);
    EXPECT_TRUE(ui.action_Redo->isEnabled());
    // One of two steps is applied, so row 1 is the current one and row 2 can be redone. Rows
    // before the current one have an empty state.
    EXPECT_EQ(rowTexts(dialog, 2), (QStringList{"", "Current", "Redo"}));
    redo();
    EXPECT_TRUE(p.store().pointMap().contains("Pnt2"));
    ASSERT_NE(p.treeItem("Pnt2"), nullptr);
    EXPECT_EQ(p.undoStack().size(), 2);  // the replay recorded nothing

    undo();
    // Pnt2 is waiting to be redone when this new step arrives. The redo stack has to empty, since
    // its step followed a state that is no longer the latest; the rows are then the start, Pnt1
    // and Pnt3, with Pnt3 current.
    p.store().loadPoint("Pnt3", {0.03, 0, 0});
    EXPECT_TRUE(p.redoStack().isEmpty());
    EXPECT_FALSE(ui.action_Redo->isEnabled());
    EXPECT_EQ(rowTexts(dialog, 2), (QStringList{"", "", "Current"}));
}

// restoreStep takes the number of steps that remain applied, not the index of a step to undo. With
// three points, 0 removes them all and 2 leaves Pnt1 and Pnt2.
TEST_F(GeoHistoryTest, JumpsLockAndOtherTabs)
{
    for (int i = 1; i <= 3; ++i)
        p.store().loadPoint(QStringLiteral("Pnt%1").arg(i), {0.01 * i, 0, 0});
    p.restoreStep(0);
    EXPECT_TRUE(p.store().pointMap().isEmpty());
    EXPECT_EQ(p.redoStack().size(), 3);
    // Only three steps exist, so 4 is out of range and changes nothing: all three still wait on
    // the redo stack.
    p.restoreStep(4);  // past the end
    EXPECT_EQ(p.redoStack().size(), 3);
    // Goes forward from the empty state, replaying two of the three steps. The map is sorted by
    // name, so its keys can be compared as a list.
    p.restoreStep(2);
    EXPECT_EQ(p.store().pointMap().keys(), (QStringList{"Pnt1", "Pnt2"}));

    ui.action_GeometryHistory->trigger();
    auto* undoButton = p.historyDialog()->findChild<QPushButton*>("pushButton_undo");
    EXPECT_TRUE(undoButton->isEnabled());
    p.historyLocked() = true;
    // Clearing drops the steps on both sides, the two applied and the one waiting for redo, while
    // the two points stay in the store. The window's actions and the dialog's button have to agree
    // on this.
    p.clearGeometryHistory();
    EXPECT_FALSE(ui.action_Undo->isEnabled());
    EXPECT_FALSE(ui.action_Redo->isEnabled());
    EXPECT_FALSE(undoButton->isEnabled());
    EXPECT_EQ(p.store().pointMap().size(), 2);  // the geometry stays

    // A new creation lifts the lock and starts a history again, so this point can be undone
    // although the two older ones no longer can.
    p.store().loadPoint("Pnt9", {0.09, 0, 0});
    EXPECT_FALSE(p.historyLocked());
    EXPECT_TRUE(ui.action_Undo->isEnabled());
    EXPECT_TRUE(undoButton->isEnabled());

    // Undo belongs to the Geometry tab.
    ui.tabWidget->setTabEnabled(1, true);
    // With another tab in front the same Undo action must leave Pnt9 alone; once the Geometry tab
    // is back it removes the point, which shows that the step was not used up meanwhile.
    ui.tabWidget->setCurrentIndex(1);
    undo();
    EXPECT_TRUE(p.store().pointMap().contains("Pnt9"));
    ui.tabWidget->setCurrentIndex(0);
    undo();
    EXPECT_FALSE(p.store().pointMap().contains("Pnt9"));
}

// The dialog is placed beside the view on its first opening only. After that it keeps the place
// the user gave it, and the page goes on using the same dialog object.
TEST_F(GeoHistoryTest, HistoryDialogOpensBesideTheViewCornerOnce)
{
    ui.action_GeometryHistory->trigger();
    GeometryHistoryDialog* dialog = p.historyDialog();
    ASSERT_NE(dialog, nullptr);
    // The frame's size includes the window decorations, which are known only after the window
    // system has shown the dialog.
    QTest::qWait(50);
    const QPoint corner = ui.viewportHost->mapToGlobal(ui.viewportHost->rect().topRight());
    const QRect frame = dialog->frameGeometry();
    // QRect::right() is the last pixel inside, so both sides are off by one from the outer edge.
    // If the view's last column is 899, its edge is at 900 and the frame must end at 888, which is
    // 899 - 11: a gap of 12 pixels, the same as the offset from the top.
    EXPECT_EQ(frame.right() + 1, corner.x() - 11);
    EXPECT_EQ(frame.top(), corner.y() + 12);

    // Moves the dialog well away from its first place, so that being placed again on the second
    // opening would show up in the position.
    dialog->move(frame.topLeft() + QPoint(-40, 30));
    const QPoint moved = dialog->pos();
    dialog->close();
    ui.action_GeometryHistory->trigger();
    EXPECT_EQ(p.historyDialog(), dialog);
    EXPECT_EQ(dialog->pos(), moved);
}

// A rectangle drawn in sketch mode makes four edges but one history step, so a single undo has to
// remove all four and a single redo has to bring them back.
TEST_F(GeoHistoryTest, SketchRectangleIsOneStep)
{
    click(ui.pushButton_sketch);
    click(ui.pushButton_geoSurface);
    // Counted after the buttons are clicked, so the difference measured below belongs to the
    // rectangle alone.
    const qsizetype before = p.undoStack().size();
    p.viewRequestsRectangle(0, 0, 0, 0.02, 0.01, 0);
    ASSERT_EQ(p.undoStack().size(), before + 1);
    // This reference points into the undo stack. It is read only before undo() changes the stack
    // and must not be used after that.
    const GeometryHistoryStep& step = p.undoStack().last();
    EXPECT_EQ(step.operation, "Create rectangle");
    EXPECT_EQ(step.createdEdges.size(), 4);
    EXPECT_EQ(p.store().edgeMap().size(), 4);
    undo();
    EXPECT_TRUE(p.store().edgeMap().isEmpty());
    redo();
    EXPECT_EQ(p.store().edgeMap().size(), 4);
}

// Deleting a body also removes the boundary names of its faces, and both go into one step. Undo
// has to restore the solid, its tree item with the children, and the name under the same face key.
TEST_F(GeoHistoryTest, DeletingABodyWithABoundaryNameAndUndo)
{
    makeBody("Body1", 0.01);
    const QString key = p.store().faceKey("Body1", 0);
    p.store().setFaceNameMap({{key, "inlet"}});
    // The map was set directly in the store; this call gives the name its tree item, so that there
    // is an item to disappear later.
    p.rebuildNamedFaceItems();
    ASSERT_NE(p.treeItem("inlet"), nullptr);

    click(ui.pushButton_geoErase);
    // With Erase armed, a click on a tree item deletes the entity at once.
    p.clickItem(p.treeItem("Body1"));
    EXPECT_FALSE(p.store().solidMap().contains("Body1"));
    EXPECT_EQ(p.treeItem("Body1"), nullptr);
    EXPECT_TRUE(p.store().faceNameMap().isEmpty());
    EXPECT_EQ(p.treeItem("inlet"), nullptr);
    EXPECT_EQ(p.undoStack().last().operation, "Delete geometry");
    EXPECT_TRUE(p.undoStack().last().deleted);
    EXPECT_EQ(p.status(), "Geometry deleted. Use Undo to restore it.");

    undo();
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    ASSERT_NE(p.treeItem("Body1"), nullptr);
    // A cube has 12 edges, and the children of a body's item are its edges. The count shows that
    // the item is rebuilt in full, not just its top row.
    EXPECT_EQ(p.treeItem("Body1")->childCount(), 12);
    EXPECT_EQ(p.store().faceNameMap().value(key), "inlet");
    EXPECT_NE(p.treeItem("inlet"), nullptr);
}

// Three faces share two names. A boundary name is deleted as a whole, from every face that has it,
// while the body stays.
TEST_F(GeoHistoryTest, DeletingBoundaryNamesAndNamesThatAreNowhere)
{
    makeBody("Body1", 0.01);
    p.store().setFaceNameMap({{p.store().faceKey("Body1", 0), "inlet"},
                              {p.store().faceKey("Body1", 1), "inlet"},
                              {p.store().faceKey("Body1", 2), "outlet"}});
    const qsizetype steps = p.undoStack().size();
    // An unknown name and an empty one are refused with false, and neither may leave a step
    // behind.
    EXPECT_FALSE(p.deleteGeometryEntity("nowhere"));
    EXPECT_FALSE(p.deleteGeometryEntity(QString()));
    EXPECT_EQ(p.undoStack().size(), steps);

    EXPECT_TRUE(p.deleteGeometryEntity("inlet"));
    EXPECT_EQ(p.undoStack().last().operation, "Remove boundary name");
    EXPECT_TRUE(p.undoStack().last().metadataOnly);
    // The map holds one value per face key, so a single "outlet" proves that both "inlet" faces
    // lost their name.
    EXPECT_EQ(p.store().faceNameMap().values(), QStringList{"outlet"});
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    EXPECT_EQ(p.status(), "Geometry deleted. Use Undo to restore it.");
    undo();
    EXPECT_EQ(p.store().faceNameMap().size(), 3);
    redo();
    EXPECT_EQ(p.store().faceNameMap().values(), QStringList{"outlet"});
}

// In sketch mode a body is not a valid target for deletion, even with Erase armed. In 3-D mode the
// Delete key acts on the current tree item, and there the item's kind decides.
TEST_F(GeoHistoryTest, SketchModeDeletesOnlySketchEntitiesAndDeleteKeySkipsBodyEdges)
{
    makeBody("Body1", 0.01);
    click(ui.pushButton_sketch);
    click(ui.pushButton_geoErase);
    EXPECT_FALSE(p.deleteOperationTarget("Body1"));
    EXPECT_EQ(p.status(), "Select a visible sketch point or edge on the active plane to delete.");
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    click(ui.pushButton_sketch);

    // The Delete key on a body edge deletes nothing; on the body it deletes the body.
    QTreeWidgetItem* edge = p.treeItem("Body1")->child(0);
    // A widget receives the keyboard focus only in the active window, so the window is activated
    // and waited for before the tree gets the focus.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ui.treeWidget_geo->setFocus();
    ui.treeWidget_geo->setCurrentItem(edge);
    QTest::keyClick(ui.treeWidget_geo, Qt::Key_Delete);
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    ui.treeWidget_geo->setCurrentItem(p.treeItem("Body1"));
    QTest::keyClick(ui.treeWidget_geo, Qt::Key_Delete);
    EXPECT_FALSE(p.store().solidMap().contains("Body1"));
}

// Goes through refused names, an accepted one, its undo, a change of case and finally the menu's
// Delete entry. Every prompt is answered from a queue, so no real dialog has to be operated.
TEST_F(GeoHistoryTest, ContextMenuRenamesWithTheNameRules)
{
    vrix::test::ScopedPrompt prompt;
    vrix::test::LogCapture log;
    makeBody("Body1", 0.01);
    makeBody("Body2", 0.02);
    p.activeTool() = ToolErase;  // no creation tool armed
    const qsizetype steps = p.undoStack().size();

    struct Refused {
        const char* typed;
        const char* message;
    };
    // These are all tried on Body2. "BODY1" therefore collides with the other body, since names
    // are compared without regard to case; the rest contain a slash, a colon or a tab, or consist
    // of two dots.
    const Refused refused[] = {
        {"BODY1", "An entity with this name already exists."},
        {"a/b", "The name contains characters that cannot be used in geometry files."},
        {"a:b", "The name contains characters that cannot be used in geometry files."},
        {"a\tb", "The name contains characters that cannot be used in geometry files."},
        {"..", "The name contains characters that cannot be used in geometry files."},
    };
    // In each round the answer is queued and the menu choice prepared before the menu opens,
    // because the menu and the prompt after it run inside contextMenu. The messages are cleared
    // first so that exactly one can be expected.
    for (const Refused& r : refused) {
        prompt->messages.clear();
        prompt->inputAnswers.enqueue(QString::fromUtf8(r.typed));
        chooseMenuEntry("Rename");
        p.contextMenu(p.treeItem("Body2"));
        ASSERT_EQ(prompt->messages.size(), 1) << r.typed;
        EXPECT_EQ(prompt->messages[0].title, "Rename entity");
        EXPECT_EQ(prompt->messages[0].text, r.message) << r.typed;
    }
    EXPECT_TRUE(p.store().solidMap().contains("Body2"));
    // The refusals left the history as it was; a rename becomes a step only once its name has been
    // accepted.
    EXPECT_EQ(p.undoStack().size(), steps);

    prompt->messages.clear();
    // The spaces around the name are trimmed before it is used, so the body is called "Hull" in
    // the store, the tree, the step and the log.
    prompt->inputAnswers.enqueue(QStringLiteral("  Hull "));
    chooseMenuEntry("Rename");
    p.contextMenu(p.treeItem("Body1"));
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_TRUE(p.store().solidMap().contains("Hull"));
    ASSERT_NE(p.treeItem("Hull"), nullptr);
    ASSERT_EQ(p.undoStack().size(), steps + 1);
    EXPECT_EQ(p.undoStack().last().operation, "Rename geometry");
    EXPECT_EQ(p.undoStack().last().description, "Rename geometry\nFrom: Body1\nTo: Hull");
    EXPECT_TRUE(log.lines.join('\n').contains("Geometry renamed: Body1 -> Hull"));

    undo();
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    EXPECT_EQ(p.undoStack().size(), steps);
    EXPECT_EQ(p.redoStack().size(), 1);

    // A case change of its own name passes.
    prompt->inputAnswers.enqueue(QStringLiteral("body1"));
    chooseMenuEntry("Rename");
    p.contextMenu(p.treeItem("Body1"));
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_TRUE(p.store().solidMap().contains("body1"));

    chooseMenuEntry("Delete");
    p.contextMenu(p.treeItem("Body2"));
    EXPECT_FALSE(p.store().solidMap().contains("Body2"));
    EXPECT_EQ(p.undoStack().last().operation, "Delete geometry");
}

// A surface takes an internal surface name from its tree menu as a step of the history: listed
// under Named faces as an internal surface, undone and redone, removed from its own menu and
// saved with the project.
TEST_F(GeoHistoryTest, ASurfaceTakesAnInternalNameFromItsTreeMenu)
{
    vrix::test::ScopedPrompt prompt;
    vrix::geometry::Surface square;
    // A square in the plane x = 0.05, spanning 0 to 0.02 in both y and z; the two directions
    // passed are the y and z axes.
    ASSERT_TRUE(vrix::geometry::rectangleEdges({0.05, 0, 0}, {0.05, 0.02, 0.02}, {0, 1, 0},
                                               {0, 0, 1}, square));
    p.activeTool() = ToolSurface;
    p.store().loadSurface("Sur1", square);
    ASSERT_NE(p.treeItem("Sur1"), nullptr);
    // A surface counts as a single face with index 0, so its internal name is stored under the
    // same kind of key as a body's boundary names.
    const QString key = p.store().faceKey("Sur1", 0);
    const qsizetype steps = p.undoStack().size();

    prompt->inputAnswers.enqueue(QStringLiteral("screen"));
    chooseMenuEntry("Name internal surface...");
    p.contextMenu(p.treeItem("Sur1"));
    EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('\n').toStdString();
    EXPECT_EQ(p.store().internalFaceNameMap(), (QMap<QString, QString>{{key, "screen"}}));
    QTreeWidgetItem* named = p.treeItem("screen");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->parent(), p.category("namedFaces"));
    EXPECT_TRUE(named->toolTip(0).startsWith("Internal surface screen"));
    ASSERT_EQ(p.undoStack().size(), steps + 1);
    EXPECT_EQ(lastOperation(), "Name internal surface");
    EXPECT_EQ(p.undoStack().last().description,
              "Name internal surface\nInternal surface names: screen");

    undo();
    EXPECT_TRUE(p.store().internalFaceNameMap().isEmpty());
    EXPECT_EQ(p.treeItem("screen"), nullptr);
    redo();
    EXPECT_EQ(p.store().internalFaceNameMap().value(key), "screen");
    ASSERT_NE(p.treeItem("screen"), nullptr);

    // Saved with the project, and read back from it.
    ASSERT_TRUE(p.saveGeometryHistoryProject());
    // A separate reader loads the saved file, so the comparison covers what reached the disk and
    // not what the page still holds in memory.
    projectManager reader;
    projectContents contents;
    QString error;
    ASSERT_TRUE(reader.readProjectFile(projectFilePath(p.projectFolder()), contents, error))
        << error.toStdString();
    EXPECT_EQ(contents.internalFaceMap, (QMap<QString, QString>{{key, "screen"}}));

    chooseMenuEntry("Delete");
    // Deleting from the name's own item takes away the name only; the surface that had it stays,
    // and undo puts the name back under the same key.
    p.contextMenu(p.treeItem("screen"));
    EXPECT_TRUE(p.store().internalFaceNameMap().isEmpty());
    EXPECT_TRUE(p.store().surfaceMap().contains("Sur1"));
    EXPECT_EQ(lastOperation(), "Remove internal surface name");
    undo();
    EXPECT_EQ(p.store().internalFaceNameMap().value(key), "screen");

    // A body's tree menu offers no internal name.
    makeBody("Body1", 0.01);
    chooseMenuEntry("Name internal surface...");
    p.contextMenu(p.treeItem("Body1"));
    // The only text request is the one that named Sur1. The helper finds no such entry in the
    // body's menu and closes it, so no second request is made.
    EXPECT_EQ(prompt->textRequests.size(), 1);
}
