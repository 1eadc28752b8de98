/*
 * Drives progress tasks through whichever implementation is current: first the headless one, which
 * lets the loop finish, then a scoped scripted one that records the calls and refuses at a chosen
 * step. The desktop opener is swapped in the same scoped way.
 */
#include "platform/progress.h"
#include "support/scriptedprogress.h"

#include <gtest/gtest.h>

#include <QUrl>

using vrix::Progress;

TEST(Progress, HeadlessRunsToTheEndAndScriptCancelsAtItsStep)
{
    auto headless = Progress::current().begin({"Reading", "Cancel", 0, 3});
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(headless->setValue(i));

    vrix::test::ScopedScriptedProgress scripted;
    scripted->cancelAtStep = 2;
    {
        auto task = Progress::current().begin({"Reading", "Cancel", 0, 5});
        EXPECT_EQ(scripted->openTasks, 1);
        EXPECT_TRUE(task->setValue(0));
        EXPECT_TRUE(task->setValue(1));
        EXPECT_FALSE(task->setValue(2));
    }
    // Destroying the task at the end of the block is what closes it.
    EXPECT_EQ(scripted->openTasks, 0);
    ASSERT_EQ(scripted->requests.size(), 1);
    EXPECT_EQ(scripted->requests[0].label, "Reading");
    // The refused value 2 is recorded too.
    EXPECT_EQ(scripted->values, (QList<int>{0, 1, 2}));
}

TEST(Progress, DesktopOpenerIsReplaceable)
{
    EXPECT_FALSE(vrix::platform::openWithDesktop(QUrl("file:///tmp/x.pdf")));
    {
        vrix::test::RecordedDesktop desktop;
        EXPECT_TRUE(vrix::platform::openWithDesktop(QUrl::fromLocalFile("/tmp/r.pdf")));
        EXPECT_EQ(desktop.opened, (QList<QUrl>{QUrl::fromLocalFile("/tmp/r.pdf")}));
    }
    EXPECT_FALSE(vrix::platform::openWithDesktop(QUrl("file:///tmp/x.pdf")));
}
