// The charts' refresh paced to the window's drawing: after a refresh, the next one is counted
// from the end of the window's next paint, once per refresh.
#include "solver/stage/refreshpace.h"

#include "support/paintcounter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

using vrix::test::PaintCounter;

// Paints the widget and lets what follows the paint run; false when no paint came.
bool paint(QWidget& widget, PaintCounter& counter)
{
    const int before = counter.paints;
    widget.update();
    const bool painted = QTest::qWaitFor([&] { return counter.paints > before; }, 5000);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return painted;
}

}  // namespace

// A refresh timer far from due: whether the wait before it starts again shows in its remaining
// time, which only a restart makes longer.
TEST(RefreshPace, TheFirstPaintAfterARefreshRestartsTheNextOne)
{
    QWidget page;
    page.resize(200, 100);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    PaintCounter counter;
    page.installEventFilter(&counter);
    QTimer refresh;
    refresh.setSingleShot(true);
    refresh.setInterval(600000);
    refresh.setTimerType(Qt::PreciseTimer);
    vrix::solution::RefreshPace pace(&refresh, {&page});

    // A paint with no refresh behind it leaves the timer alone.
    refresh.start();
    QTest::qWait(300);
    const int untouched = refresh.remainingTime();
    ASSERT_TRUE(paint(page, counter));
    EXPECT_LE(refresh.remainingTime(), untouched);

    // The first paint after a refresh starts the next one again; later paints do not.
    pace.refreshed();
    QTest::qWait(300);
    const int beforePaint = refresh.remainingTime();
    ASSERT_TRUE(paint(page, counter));
    const int afterPaint = refresh.remainingTime();
    EXPECT_GT(afterPaint, beforePaint);
    QTest::qWait(300);
    ASSERT_TRUE(paint(page, counter));
    EXPECT_LT(refresh.remainingTime(), afterPaint);

    // No refresh due: nothing is started.
    refresh.stop();
    pace.refreshed();
    ASSERT_TRUE(paint(page, counter));
    EXPECT_FALSE(refresh.isActive());
}
