#include "app/logwindow.h"
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>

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
    const QRegularExpression re(QString::fromUtf8(
        R"(^\[ℹ️ Info\] ✅ Vrix \(1\.0\.0\) started at: \d\d:\d\d:\d\d \d\d-\d\d-\d{4}$)"));
    EXPECT_TRUE(re.match(first).hasMatch()) << first.toStdString();
    EXPECT_FALSE(w.logWindow()->isVisible());
}
