// The update check and the help as the main window wires them.
#include "widgets/helpwindow.h"
#include "app/mainwindow.h"
#include "mainwindowprobe.h"
#include "platform/settings.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

// Serves a version record from a file and points the program's update setting at it.
struct UpdateRecord {
    QTemporaryDir dir;

    // The local QFile closes when the constructor ends, which flushes the record to disk. Each
    // test builds this before its window, so the address is set whenever the check reads it.
    explicit UpdateRecord(const QByteArray& body)
    {
        const QString path = dir.filePath("version.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(body);
        vrix::platform::setSetting(vrix::platform::kUpdateUrlKey,
                                   QUrl::fromLocalFile(path).toString());
    }
    // Empties the setting so that later windows do not look for a record in the deleted temporary
    // folder.
    ~UpdateRecord() { vrix::platform::setSetting(vrix::platform::kUpdateUrlKey, QString()); }
};

}  // namespace

TEST(MainWindowUpdate, ANewerRecordBecomesALinkThatAsksToUpdate)
{
    UpdateRecord record(R"({"version": "1.0.0.1", "changelog": {"summary": "Faster meshing"}})");
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    MainWindowProbe p{w};
    QLabel* label = p.updateLabel();
    EXPECT_EQ(label->text(), "Up to date");  // until the answer arrives
    // Waits for the project as well as the label, because creating the project also shows a box.
    // If it came after the clear below, it would be counted as an update question.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return label->text().contains("available") && !w.projectFolder().isEmpty(); }, 5000));
    EXPECT_EQ(label->text(), "<a style='color: orange; font-weight: bold; text-decoration: none;' "
                             "href=\"updates\">Update 1.0.0.1 available</a>");
    EXPECT_EQ(label->toolTip(), "Faster meshing");
    prompt->messages.clear();  // the new project's box

    // Declining keeps the offer; it can be opened again.
    for (int round = 0; round < 2; ++round) {
        // The answer is queued before the link is activated, since the question is asked and
        // answered during that emit. The messages are not cleared between rounds, so the count is
        // 1, then 2.
        prompt->messageAnswers.enqueue(vrix::Prompt::No);
        emit label->linkActivated("updates");
        ASSERT_EQ(prompt->messages.size(), round + 1);
        EXPECT_EQ(prompt->messages.last().title, "Vrix Update Available");
        EXPECT_TRUE(prompt->messages.last().text.contains("Current version: 1.0.0\nNew version: "
                                                          "1.0.0.1\n"));
    }
    EXPECT_TRUE(label->text().contains("Update 1.0.0.1 available"));
}

TEST(MainWindowUpdate, AFailedCheckSaysSoAndItsLabelHoldsNoLink)
{
    UpdateRecord record("{ not json");
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    MainWindowProbe p{w};
    QLabel* label = p.updateLabel();
    // Any text other than the initial one ends the wait, so a wrong outcome fails at once in the
    // comparison below instead of running into the timeout.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return label->text() != "Up to date" && !w.projectFolder().isEmpty(); }, 5000));
    EXPECT_EQ(label->text(), "Update check failed");
    EXPECT_EQ(label->styleSheet(), "color: gray;");
    EXPECT_EQ(label->toolTip(), "Invalid JSON");
    prompt->messages.clear();  // the new project's box
    // Emits the signal directly, as if a link were there, to show that the handler offers nothing
    // after a failed check.
    emit label->linkActivated("updates");
    EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('\n').toStdString();
}

namespace {

QAction* f1Action(MainWindow& w)
{
    return w.findChild<QAction*>("actHelpShortcut");
}

// An ASSERT in a helper returns only from the helper, so callers wrap this in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void showActive(MainWindow& w)
{
    w.resize(1400, 900);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

}  // namespace

TEST(MainWindowHelp, F1OverAControlOpensItsPageAndBackReturnsHome)
{
    MainWindow w;
    MainWindowProbe p{w};
    // F1 anywhere in the window.
    QAction* f1 = f1Action(w);
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(w.actions().contains(f1));
    EXPECT_EQ(f1->shortcutContext(), Qt::WindowShortcut);

    ASSERT_NO_FATAL_FAILURE(showActive(w));
    p.ui().lineEdit_x_geo->setFocus();  // the focus is elsewhere: the pointer decides
    // The pointer is shared with whatever else runs on the display: try until it stays put.
    QWidget* box = p.ui().pushButton_geoBox;
    QTextBrowser* browser = nullptr;
    for (int attempt = 0; attempt < 20 && !browser; ++attempt) {
        QCursor::setPos(box->mapToGlobal(box->rect().center()));
        // Each attempt waits at most 500 ms for the button to be under the pointer, so twenty
        // attempts end after about ten seconds.
        if (!QTest::qWaitFor([&] { return QApplication::widgetAt(QCursor::pos()) == box; }, 500))
            continue;
        f1->trigger();
        auto* shown = w.findChild<QTextBrowser*>("textBrowser");
        // The browser is accepted only when it shows the box page. If the pointer moved before the
        // trigger, another page may have opened, and the loop tries again.
        if (shown && shown->source().toLocalFile().endsWith("/Library/Help/Geometry/box.html"))
            browser = shown;
    }
    ASSERT_NE(browser, nullptr);
    auto* help = w.findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // F1 may have been triggered several times above, yet there must be a single help window: it
    // is reused.
    EXPECT_EQ(w.findChildren<HelpWindow*>().size(), 1);
    help->findChild<QPushButton*>("pushButton_backward")->click();
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/Library/Help/index.html"));

    // The Manual shows the same window.
    help->hide();
    p.ui().action_Help->trigger();
    EXPECT_EQ(w.findChildren<HelpWindow*>().size(), 1);
    EXPECT_TRUE(help->isVisible());
}

TEST(MainWindowHelp, WithoutAHelpFolderTheWindowSaysSo)
{
    QTemporaryDir data;
    // Points the data folder at an empty directory before the window is built and keeps it there
    // until F1 has been handled, so the help files cannot be found at either moment.
    qputenv("VRIX_DATA_DIR", data.path().toUtf8());
    MainWindow w;
    ASSERT_NO_FATAL_FAILURE(showActive(w));
    f1Action(w)->trigger();
    qunsetenv("VRIX_DATA_DIR");

    auto* help = w.findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->findChild<QLabel*>("resultCount")->text(), "Help files not found");
    EXPECT_TRUE(help->findChild<QTextBrowser*>("textBrowser")
                    ->toPlainText()
                    .contains("Help topic unavailable"));
}
