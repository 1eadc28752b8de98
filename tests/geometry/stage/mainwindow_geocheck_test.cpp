// The Check button's dialog in the window, driven while its worker runs: a check that waits to be
// stopped stands in for a long one.
#include "geometry/kernel/solid.h"
#include "geometry/stage/geometrycheck.h"
#include "stagefixture.h"
#include "ui_MainWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vrix::geostage;
namespace g = vrix::geometry;

namespace {

// Drives the Check button and its dialog through a finished check, a model change and a close in
// the middle of a run. Two tests use the real check; the other two install heldCheck, which raises
// this flag and then blocks until it is cancelled. They wait for the flag before acting, so the
// change or the close is sure to meet a check in progress. The flag is atomic because the worker
// sets it while the test reads it, and qWaitFor keeps events moving so that the worker's result
// can reach the dialog.
std::atomic<bool> holdingCheckRuns{false};

// Runs until asked to stop, then reports a cancelled check.
g::BodyCheckReport heldCheck(const std::vector<g::Solid>&, const g::BodyCheckCancel& cancel, int)
{
    holdingCheckRuns = true;
    // There is no time limit: a test that installs this check must cause a cancel, or the run does
    // not end.
    while (!cancel())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Lowered only after the cancel was seen, so a test can wait for it to know that the run has
    // let go.
    holdingCheckRuns = false;
    g::BodyCheckReport report;
    report.cancelled = true;
    return report;
}

class GeoCheckTest : public GeoStageTest {
protected:
    void TearDown() override
    {
        // The check function outlives the fixture, so heldCheck has to be taken out or a later
        // test would block in it.
        setGeometryCheckFunction(nullptr);
        GeoStageTest::TearDown();
    }
    // Looked up anew on each call and null when no dialog exists; status and results dereference
    // it, so a test opens the dialog first.
    QDialog* dialog() { return w.findChild<QDialog*>("Dialog_geometryCheck"); }
    QString status() { return dialog()->findChild<QLabel*>("label_checkStatus")->text(); }
    QTreeWidget* results() { return dialog()->findChild<QTreeWidget*>("treeWidget_checkResults"); }
    // Group 0 holds the errors and group 2 the information. A missing group gives an empty list,
    // just as a group without rows does.
    QStringList rows(int group)
    {
        QStringList texts;
        QTreeWidgetItem* top = results()->topLevelItem(group);
        for (int i = 0; top && i < top->childCount(); ++i)
            texts << top->child(i)->text(1) + " | " + top->child(i)->text(2);
        return texts;
    }
    void addBody(const QString& name)
    {
        // A cube of 0.01 m, or 10 mm, a side: 10 x 10 x 10 = 1000 mm³ and 6 x 100 = 600 mm², the
        // figures expected in the information row. A failed assertion here leaves only this
        // helper, not the calling test.
        g::Solid box;
        ASSERT_TRUE(g::boxFromCorners({0, 0, 0}, {0.01, 0.01, 0.01}, box));
        p.store().loadSolid(name, box);
    }
};

}  // namespace

TEST_F(GeoCheckTest, NoVisibleBodies)
{
    addBody("Body1");
    p.treeItem("Body1")->setCheckState(0, Qt::Unchecked);
    click(ui.pushButton_check);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), "Geometry check");
    // The button is disabled while a check runs, so its return marks the end of the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.pushButton_check->isEnabled(); }, 5000));
    EXPECT_EQ(status(), "No visible bodies to check.");
    EXPECT_EQ(results()->topLevelItem(2)->text(0), "Information (2)");
    EXPECT_EQ(rows(2), (QStringList{"Check scope | 0 visible bodies", "Simulation | Fluid"}));
    // A Fluid model needs its one body.
    EXPECT_EQ(rows(0), QStringList{"Invalid Fluid body count | 0 visible bodies; exactly 1 required"});
}

TEST_F(GeoCheckTest, ABodyIsCheckedAndASimulationChangeMakesItOutOfDate)
{
    addBody("Body1");
    click(ui.pushButton_check);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.pushButton_check->isEnabled(); }, 20000));
    EXPECT_EQ(status(), "Check completed. Curved checks use tessellated geometry.");
    EXPECT_EQ(rows(0), QStringList());
    ASSERT_FALSE(rows(2).isEmpty());
    EXPECT_EQ(rows(2)[0], QString::fromUtf8("Body information | Volume: 1000.0 mm³; area: 600.0 mm²"));
    // The first information row is current: its body is shown and can be zoomed to.
    auto* zoom = dialog()->findChild<QPushButton*>("pushButton_zoom");
    EXPECT_TRUE(zoom->isEnabled());

    // Picks an index other than the current one, since setting the same index again would signal
    // no change.
    ui.comboBox_simulationType->setCurrentIndex(ui.comboBox_simulationType->currentIndex() == 0
                                                    ? 1
                                                    : 0);
    EXPECT_EQ(status(), QString::fromUtf8("Out of date — model changed. Use Check in the "
                                          "Geometry panel."));
    EXPECT_FALSE(zoom->isEnabled());
    EXPECT_FALSE(rows(2).isEmpty());  // the rows stay
}

TEST_F(GeoCheckTest, AModelChangeDuringACheckStopsIt)
{
    // Must come before the click, which starts the check.
    setGeometryCheckFunction(heldCheck);
    addBody("Body1");
    click(ui.pushButton_check);
    ASSERT_TRUE(QTest::qWaitFor([] { return holdingCheckRuns.load(); }, 5000));
    EXPECT_EQ(status(), QString::fromUtf8("Checking 1 visible bodies…"));
    EXPECT_FALSE(ui.pushButton_check->isEnabled());
    EXPECT_EQ(dialog()->findChild<QLabel*>("label_errors")->text(), QString::fromUtf8("Errors: —"));

    // Any model change will do. The message is expected at once, while the held check has yet to
    // stop.
    p.store().loadPoint("Pnt1", {0, 0, 0});
    EXPECT_EQ(status(), "Model changed. Waiting for the current check to stop; then use Check in "
                        "the Geometry panel.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.pushButton_check->isEnabled(); }, 5000));
    EXPECT_EQ(status(), QString::fromUtf8("Out of date — model changed. Use Check in the "
                                          "Geometry panel."));
    // A cancelled check leaves no rows, unlike a completed one that goes out of date and keeps
    // them.
    EXPECT_EQ(results()->topLevelItemCount(), 0);
}

TEST_F(GeoCheckTest, ClosingTheDialogDuringACheckFreesTheButtonAtOnce)
{
    setGeometryCheckFunction(heldCheck);
    addBody("Body1");
    click(ui.pushButton_check);
    ASSERT_TRUE(QTest::qWaitFor([] { return holdingCheckRuns.load(); }, 5000));
    // Becomes null by itself when the dialog is destroyed, which the last line waits for; a plain
    // pointer would be left dangling.
    QPointer<QDialog> open = dialog();
    click(open->findChild<QPushButton*>("pushButton_close"));
    // Checked without waiting: the button must not depend on the worker having stopped.
    EXPECT_TRUE(ui.pushButton_check->isEnabled());
    // The run still has to end after the close; waiting here also leaves the shared flag lowered
    // for the next test that uses it.
    EXPECT_TRUE(QTest::qWaitFor([] { return !holdingCheckRuns.load(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 5000));
}
