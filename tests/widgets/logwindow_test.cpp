/*
 * Checks how entries sent to the shared Logger turn up in a LogWindow. WindowGuard registers a
 * window for the length of a test, the test logs through Logger::instance(), and view() gives the
 * text widget whose blocks are compared.
 */
#include "base/logger.h"
#include "widgets/logwindow.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

namespace {
QPlainTextEdit* view(LogWindow& w)
{
    return w.findChild<QPlainTextEdit*>("plainTextEdit");
}

// The Logger outlives the test. The destructor body runs before `window` is destroyed, so the
// Logger lets go of it in time.
struct WindowGuard {
    LogWindow window;
    WindowGuard() { Logger::instance().setLogWindow(&window); }
    ~WindowGuard() { Logger::instance().setLogWindow(nullptr); }
};
}  // namespace

TEST(LogWindow, FormAndLines)
{
    WindowGuard g;
    EXPECT_EQ(g.window.windowTitle(), "Log Window");
    EXPECT_EQ(g.window.objectName(), "LogWindow");
    // Large enough to read a few dozen lines without resizing it first.
    EXPECT_EQ(g.window.size(), QSize(900, 400));
    Logger::instance().log(2, "ERR001", "Failed");
    Logger::instance().log(1, "WRN008", "x");
    Logger::instance().log(0, "", "a\nb\nc");
    QPlainTextEdit* v = view(g.window);
    ASSERT_NE(v, nullptr);
    // Three entries give five blocks, because "a\nb\nc" takes three.
    EXPECT_EQ(v->document()->blockCount(), 5);
    EXPECT_EQ(v->document()->findBlockByNumber(0).text(),
              QString::fromUtf8("[❌ Error][ERR001] Failed"));
    // The code appears in the error line but not here, although "WRN008" was passed.
    EXPECT_EQ(v->document()->findBlockByNumber(1).text(), QString::fromUtf8("[⚠️ Warning] x"));
}

TEST(LogWindow, KeepsTheLastThousandBlocksAndScrollsToTheEnd)
{
    WindowGuard g;
    // Small enough that the lines overflow the view and the scroll bar has a range.
    g.window.resize(495, 160);
    g.window.show();
    for (int i = 0; i < 1005; ++i)
        Logger::instance().log(0, "", QString::number(i));
    QPlainTextEdit* v = view(g.window);
    // Of 1005 lines the first five are dropped, so the oldest one left is number 5.
    EXPECT_EQ(v->document()->blockCount(), 1000);
    EXPECT_EQ(v->document()->firstBlock().text(), QString::fromUtf8("[ℹ️ Info] 5"));
    EXPECT_EQ(v->document()->lastBlock().text(), QString::fromUtf8("[ℹ️ Info] 1004"));
    // Scrolls away from the end, so the next entry has to bring the view back.
    v->verticalScrollBar()->setValue(0);
    Logger::instance().log(0, "", "again");
    EXPECT_EQ(v->verticalScrollBar()->value(), v->verticalScrollBar()->maximum());
    EXPECT_FALSE(v->textCursor().hasSelection());
}

TEST(LogWindow, LinesAfterTheWindowIsGoneAreDropped)
{
    // Uses no WindowGuard: the window must be deleted while it is still registered.
    auto* window = new LogWindow;
    Logger::instance().setLogWindow(window);
    delete window;
    Logger::instance().log(2, "ERR002", "after shutdown");  // must not touch freed memory
    SUCCEED();
}
