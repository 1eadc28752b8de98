/*
 * Exercises the main window end to end: the log lines written at start-up, the state of a new
 * project, the reset done by init(), and the order of destruction. Each test builds its own
 * MainWindow, so widget state does not carry over, but the logger and the unit system are reached
 * without a window and outlast it. Log text is read back from the log window's text view, not from
 * the logger. Tests that depend on exposure, layout or keyboard activation show the window and
 * wait first; the others work on a window that is never shown.
 */
#include "base/logger.h"
#include "base/units.h"
#include "widgets/logwindow.h"
#include "app/mainwindow.h"
#include "mainwindowprobe.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>

namespace {

// Returns one entry per text block, so a long message wrapped on screen still counts as one line.
// An empty document still holds one empty block, which is why callers must check the size before
// they index a second line.
QStringList logLines(MainWindow& w)
{
    QStringList lines;
    auto* view = w.logWindow()->findChild<QPlainTextEdit*>("plainTextEdit");
    for (QTextBlock b = view->document()->firstBlock(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

}  // namespace

TEST(MainWindow, StartsWithTitleAndStartLine)
{
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.windowTitle().contains("Vrix"));
    EXPECT_EQ(w.applicationVersion(), "1.0.0");
    auto* view = w.logWindow()->findChild<QPlainTextEdit*>("plainTextEdit");
    ASSERT_NE(view, nullptr);
    const QString first = view->document()->firstBlock().text();
    // fromUtf8 is needed because the pattern holds emoji. The anchors make the whole first line
    // count, but the digits are checked for shape only, not for a real time.
    const QRegularExpression re(QString::fromUtf8(
        R"(^\[ℹ️ Info\] ✅ Vrix \(1\.0\.0\) started at: \d\d:\d\d:\d\d \d\d-\d\d-\d{4}$)"));
    EXPECT_TRUE(re.match(first).hasMatch()) << first.toStdString();
    EXPECT_FALSE(w.logWindow()->isVisible());
}

TEST(MainWindow, StartUpLogsTwoLinesAndCtrlLShowsThem)
{
    // The logged time has whole seconds, so it can lie slightly before the moment it was taken.
    // Built at 10:00:05.900, the window logs 10:00:05; with the second taken off, the lower bound
    // is 10:00:04.900 and the comparison holds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    MainWindow w;
    const QStringList lines = logLines(w);
    ASSERT_GE(lines.size(), 2);
    const QRegularExpression start(QString::fromUtf8(
        R"(^\[ℹ️ Info\] ✅ Vrix \(1\.0\.0\) started at: (\d\d:\d\d:\d\d \d\d-\d\d-\d{4})$)"));
    const QRegularExpressionMatch m = start.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    // Seconds first, then the date in day-month-year order.
    const QDateTime at = QDateTime::fromString(m.captured(1), "hh:mm:ss dd-MM-yyyy");
    // The pattern would accept 31-02 as a date; parsing it is what rejects such values.
    ASSERT_TRUE(at.isValid());
    EXPECT_GE(at, before);
    EXPECT_LE(at, QDateTime::currentDateTime().addSecs(1));
    EXPECT_EQ(lines[1], QString::fromUtf8("[ℹ️ Info] ✅ All modules are initialized."));

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Other windows on the display may take the activation: try until the key reaches us.
    for (int attempt = 0; attempt < 10 && !w.logWindow()->isVisible(); ++attempt) {
        w.activateWindow();
        // The key is sent only to an active window, since shortcuts depend on activation. The loop
        // ends once the log window is visible, so no second Ctrl+L follows, and it gives up after
        // ten waits of up to a second each.
        if (QTest::qWaitForWindowActive(&w, 1000))
            QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    }
    EXPECT_TRUE(w.logWindow()->isVisible());
    EXPECT_EQ(w.logWindow()->parent(), &w);
}

TEST(MainWindow, StartsOnTheGeometryTabWithTheStatusBarAndUnitsOfANewProject)
{
    MainWindow w;
    MainWindowProbe p{w};
    QTabWidget* tabs = p.ui().tabWidget;
    EXPECT_EQ(tabs->currentIndex(), 0);
    for (int i = 0; i < tabs->count(); ++i) {
        // One comparison covers both cases: tab 0 must be enabled and the later ones disabled.
        EXPECT_EQ(tabs->isTabEnabled(i), i == 0) << i;
        EXPECT_TRUE(sameIcon(tabs->tabIcon(i), ":/icons/work.png")) << i;
    }

    // The same format as every later update of the extent.
    EXPECT_EQ(p.extentLabel()->text(), QString::fromUtf8("📦 ΔX=0.000 m, ΔY=0.000 m, ΔZ=0.000 m"));
    EXPECT_EQ(p.extentLabel()->styleSheet(), "padding-right: 10px;");
    // No update address is set up: no check is made, and none claimed.
    EXPECT_EQ(p.updateLabel()->text(), "No update check");
    EXPECT_EQ(p.updateLabel()->styleSheet(), "color: gray;");
    EXPECT_EQ(p.updateLabel()->toolTip(),
              "No update address is set up (setting \"update/versionRecordUrl\").");
    EXPECT_EQ(w.statusBar()->currentMessage(),
              QString::fromUtf8("👉 Hint: Enter X/Y/Z to create a point."));
    w.show();
    // The x positions compared below mean something only after the status bar has been laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Permanent widgets, left to right: the extent, then the update label.
    EXPECT_EQ(p.extentLabel()->parent(), w.statusBar());
    EXPECT_LT(p.extentLabel()->x(), p.updateLabel()->x());

    // The two unit actions exclude each other; SI is on. Millimetres follow the form's button.
    EXPECT_TRUE(p.ui().actionSI->isChecked());
    EXPECT_FALSE(p.ui().actionImperial->isChecked());
    EXPECT_TRUE(smallLengthUnits());
    p.ui().actionImperial->trigger();
    EXPECT_FALSE(p.ui().actionSI->isChecked());
    EXPECT_EQ(unitSystem(), 1);
    // Going back to SI also leaves unitSystem() at 0 for tests that run later in the same process.
    p.ui().actionSI->trigger();
    EXPECT_FALSE(p.ui().actionImperial->isChecked());
    EXPECT_EQ(unitSystem(), 0);

    EXPECT_EQ(p.ui().textOutput_data->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_TRUE(p.ui().textOutput_data->font().fixedPitch());
    EXPECT_NE(w.findChild<QAction*>("actHelpShortcut"), nullptr);
}

TEST(MainWindow, InitPutsThePanelsBackToANewProjectWithoutRunningTheAdaptiveSlot)
{
    MainWindow w;
    MainWindowProbe p{w};
    Ui::MainWindow& ui = p.ui();
    // A project that has come far and been edited.
    for (int i = 0; i < 5; ++i)
        ui.tabWidget->setTabEnabled(i, true);
    ui.tabWidget->setCurrentIndex(3);
    ui.pushButton_solStart->setText("Pause");
    ui.pushButton_solRestart->setEnabled(true);
    ui.lineEdit_maxIterations->setText("250");
    ui.lineEdit_numCore->setText("8");
    ui.lineEdit_cpumesh->setText("4");
    ui.progressBar_msh->setValue(70);
    ui.checkBox_adaptive->setChecked(true);
    ui.checkBox_autoscale->setChecked(false);
    ui.pushButton_resStream->setChecked(true);
    // The window is not shown here, so this only clears the button's hidden flag. That is why the
    // check after the reset uses isHidden(): isVisible() would be false either way.
    ui.pushButton_mesh_native->show();
    w.statusBar()->showMessage("Meshing");
    // Created after the box was ticked above, so the count starts at 0 and a toggle recorded later
    // comes from init().
    QSignalSpy adaptive(ui.checkBox_adaptive, &QCheckBox::toggled);

    // The first run resets an edited project, the second one that is already reset; both must end
    // in the same state. The spy is not cleared in between, so its count spans both runs.
    for (int run = 0; run < 2; ++run) {
        p.init();
        SCOPED_TRACE(run);
        EXPECT_EQ(adaptive.count(), 0);
        EXPECT_FALSE(ui.checkBox_adaptive->isChecked());
        // A block left on would pass the count check above, yet mute the box for the user
        // afterwards.
        EXPECT_FALSE(ui.checkBox_adaptive->signalsBlocked());
        EXPECT_EQ(ui.tabWidget->currentIndex(), 0);
        for (int i = 1; i < 5; ++i)
            EXPECT_FALSE(ui.tabWidget->isTabEnabled(i));
        EXPECT_EQ(ui.pushButton_solStart->text(), "Run");
        EXPECT_FALSE(ui.pushButton_solRestart->isEnabled());
        EXPECT_TRUE(ui.radioButton_setSteady->isChecked());
        EXPECT_EQ(ui.lineEdit_maxIterations->text(), "1000");
        EXPECT_EQ(ui.lineEdit_timestep->text(), "0.1");
        EXPECT_EQ(ui.lineEdit_totaltime->text(), "1");
        EXPECT_EQ(ui.lineEdit_interval->text(), "1");
        EXPECT_EQ(ui.lineEdit_numCore->text(), "1");
        EXPECT_EQ(ui.lineEdit_cpumesh->text(), "1");
        EXPECT_EQ(ui.progressBar_msh->value(), 0);
        EXPECT_TRUE(ui.checkBox_autoscale->isChecked());
        EXPECT_FALSE(ui.pushButton_resStream->isChecked());
        EXPECT_TRUE(ui.pushButton_mesh_native->isHidden());
        EXPECT_EQ(ui.comboBox_simulationType->currentText(), "Fluid");
        EXPECT_EQ(w.statusBar()->currentMessage(),
                  QString::fromUtf8("👉 Hint: Enter X/Y/Z to create a point."));
    }
}

// Shutdown: the log window goes first, and nothing the children send reaches the window once
// its form record is gone.
TEST(MainWindow, ShutdownCutsChildrenOffBeforeTheFormIsFreed)
{
    // Allocated on the heap so that the test can destroy it at a chosen point and look at the
    // results afterwards.
    auto* w = new MainWindow;
    MainWindowProbe p{*w};
    // QPointer turns null when its object is destroyed, so it can be tested after the window is
    // gone.
    QPointer<LogWindow> log = w->logWindow();
    ASSERT_TRUE(log);

    // A child created after the log window, that logs and signals while it is destroyed.
    bool reachedWindow = false;
    auto* child = new QObject(w);
    // With w as context, this connection can be cut from the window's side. The next one has no
    // context object, so it still runs and logs during destruction.
    QObject::connect(child, &QObject::destroyed, w, [&] { reachedWindow = true; });
    QObject::connect(child, &QObject::destroyed,
                     [] { Logger::instance().log(0, QString(), "stage object stopped"); });
    // A later tab current: the tab widget reports tab changes while it is taken apart.
    p.ui().tabWidget->setTabEnabled(2, true);
    p.ui().tabWidget->setCurrentIndex(2);

    delete w;
    EXPECT_FALSE(log);
    EXPECT_FALSE(reachedWindow);
    Logger::instance().log(2, "ERR001", "after the window");  // dropped, nothing to reach
}
