/*
 * Drives the main window as a user would, so that tests can start from a meshed project with
 * boundaries applied. The constructor shows the window and waits for its first project,
 * meshBoxInBox then supplies a mesh and presses Next, and the apply methods click the boundary
 * tree and fill the dialog that opens. The helpers report problems as test failures instead of
 * returning them, and a failed ASSERT leaves only the helper it is in, so the caller carries on.
 */
#include "setup/stage/setupstagetesting.h"

#include "mesh/workflow/fixtures/meshcases.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/symmetrydialog.h"
#include "setup/dialogs/walldialog.h"
#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

namespace vrix::test {

namespace {

// The entry is looked up first because setCurrentText silently ignores an unknown text on a combo
// box that is not editable.
void choose(QWidget* dialog, const char* combo, const QString& text)
{
    auto* box = dialog->findChild<QComboBox*>(QLatin1String(combo));
    ASSERT_TRUE(box) << combo;
    ASSERT_GE(box->findText(text), 0) << text.toStdString();
    box->setCurrentText(text);
}

// Key clicks raise the textEdited signal that setText does not send; the setText afterwards
// guarantees the exact text even if a validator or completer altered the typed one.
void type(QWidget* dialog, const char* edit, const QString& text)
{
    auto* field = dialog->findChild<QLineEdit*>(QLatin1String(edit));
    ASSERT_TRUE(field) << edit;
    field->selectAll();
    QTest::keyClicks(field, text);
    field->setText(text);
}

void apply(QWidget* dialog, const char* button = "pushButton_apply")
{
    auto* push = dialog->findChild<QPushButton*>(QLatin1String(button));
    ASSERT_TRUE(push) << button;
    push->click();
}

}  // namespace

SetupWindow::SetupWindow()
{
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);  // the first turn of the event loop makes a project
    EXPECT_FALSE(w.projectFolder().isEmpty());
    // Messages from start-up are dropped so that a test sees only those it causes itself.
    prompt->messages.clear();
}

bool SetupWindow::meshBoxInBox()
{
    const QString meshCase = boxInBoxCase();
    if (meshCase.isEmpty())
        return false;
    EXPECT_TRUE(copyFolder(meshCase, w.projectFolder() + "/Mesh"));
    ui.tabWidget->setTabEnabled(1, true);
    ui.tabWidget->setCurrentIndex(1);
    // The counts of a finished mesh generation: Next takes only a mesh that was made.
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "updateMeshStat", Q_ARG(int, 100),
                                          Q_ARG(int, 100), Q_ARG(int, 100), Q_ARG(int, 100)));
    // Cleared just before Next, so any message found below comes from the hand-over and counts as
    // a failure; the method still returns true then.
    prompt->messages.clear();
    ui.pushButton_mshNext->click();
    for (const auto& m : prompt->messages)
        ADD_FAILURE() << m.title.toStdString() << ": " << m.text.toStdString();
    prompt->messages.clear();
    return true;
}

QTreeWidgetItem* SetupWindow::kind(const QString& kind) const
{
    for (int i = 0; i < ui.treeWidget_Boundary->topLevelItemCount(); ++i)
        if (ui.treeWidget_Boundary->topLevelItem(i)->text(0) == kind)
            return ui.treeWidget_Boundary->topLevelItem(i);
    return nullptr;
}

// An unknown kind gives a null parent, which ends the loop at once and returns null.
QTreeWidgetItem* SetupWindow::patch(const QString& kindName, const QString& patchName) const
{
    QTreeWidgetItem* parent = kind(kindName);
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == patchName)
            return parent->child(i);
    return nullptr;
}

// The item is scrolled into view first, because its rectangle is in viewport coordinates and the
// click must land inside the visible area. The short wait lets queued events run before the caller
// looks for a dialog.
void SetupWindow::click(QTreeWidgetItem* item)
{
    ASSERT_TRUE(item);
    QTreeWidget* tree = ui.treeWidget_Boundary;
    tree->scrollToItem(item);
    const QRect rect = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::qWait(1);
}

void SetupWindow::applyInlet(const QString& patch, const QString& u)
{
    click(kind("Inlet"));
    auto* dialog = p.dialog<Inlet>();
    // The lookup also finds a dialog that exists but is hidden, so visibility is what proves that
    // the click opened it.
    ASSERT_TRUE(dialog && dialog->isVisible());
    choose(dialog, "comboBox_Inlet", patch);
    choose(dialog, "comboBox_inletType", "Velocity");
    type(dialog, "lineEdit_type1", u);
    type(dialog, "lineEdit_type2", "0");
    type(dialog, "lineEdit_type3", "0");
    apply(dialog);
}

void SetupWindow::applyOutlet(const QString& patch)
{
    click(kind("Outlet"));
    auto* dialog = p.dialog<Outlet>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    choose(dialog, "comboBox_Outlet", patch);
    choose(dialog, "comboBox_outletType", "Pressure");
    type(dialog, "lineEdit_type", "0");
    apply(dialog);
}

void SetupWindow::applyWall(const QString& patch)
{
    click(kind("Wall"));
    auto* dialog = p.dialog<Wall>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    choose(dialog, "comboBox_Wall", patch);
    apply(dialog);
}

void SetupWindow::applySymmetry(const QString& patch)
{
    click(kind("Symmetry"));
    auto* dialog = p.dialog<Symmetry>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    choose(dialog, "comboBox_Symmetry", patch);
    apply(dialog);
}

// Sets the fields directly, without the key events that the dialog helper sends.
void SetupWindow::shortRun()
{
    ui.lineEdit_maxIterations->setText("3");
    ui.lineEdit_interval->setText("3");
    ui.lineEdit_numCore->setText("1");
}

// The file is named after its folder in lower case: a folder ending in /Case1 gives
// /Case1/case1.vrix.
QString SetupWindow::projectFile() const
{
    const QString folder = w.projectFolder();
    return folder + "/" + QDir(folder).dirName().toLower() + ".vrix";
}

QStringList SetupWindow::logLines(const QString& part) const
{
    return log.lines.filter(part);
}

}  // namespace vrix::test
