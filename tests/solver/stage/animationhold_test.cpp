// The progress bar's style animation tied to the page refresh: frames that come while a refresh
// is due are drawn by that refresh, and the animation itself keeps running.
#include "solver/stage/animationhold.h"

#include "support/paintcounter.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

namespace {

using vrix::test::PaintCounter;

// A frame of the style's animation, as the style sends it; true when somebody took it.
bool sendFrame(QWidget* widget)
{
    QEvent frame(QEvent::StyleAnimationUpdate);
    frame.setAccepted(false);
    QCoreApplication::sendEvent(widget, &frame);
    return frame.isAccepted();
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

TEST(AnimationHold, FramesWaitForADueRefreshAndPassOtherwise)
{
    struct Case {
        const char* name;
        bool refreshDue;
        int paintsBeforeRelease;
        int paintsAfterRelease;
    } cases[] = {
        {"a refresh is due: the refresh draws the newest frame", true, 0, 1},
        {"no refresh due: the frame is drawn at once", false, 1, 0},
    };
    for (const Case& c : cases) {
        QProgressBar bar;
        bar.setRange(0, 100);
        bar.setValue(40);
        bar.resize(200, 24);
        bar.show();
        settle();
        QTimer refresh;
        refresh.setSingleShot(true);
        refresh.setInterval(60000);
        vrix::solution::AnimationHold hold(&bar, &refresh);
        PaintCounter counter;
        bar.installEventFilter(&counter);
        if (c.refreshDue)
            refresh.start();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(sendFrame(&bar)) << c.name;
        settle();
        EXPECT_EQ(counter.paints, c.paintsBeforeRelease) << c.name;
        counter.paints = 0;
        refresh.stop();
        hold.release();
        settle();
        EXPECT_EQ(counter.paints, c.paintsAfterRelease) << c.name;
        // Nothing held any more: a second release draws nothing.
        counter.paints = 0;
        hold.release();
        settle();
        EXPECT_EQ(counter.paints, 0) << c.name;
    }
}

TEST(AnimationHold, TheStyleKeepsAnimatingWhileFramesAreHeld)
{
    const auto run = [](int milliseconds) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    QProgressBar bar;
    bar.setRange(0, 0);  // busy: the style animates it
    bar.resize(200, 24);
    bar.show();
    run(200);
    const QPointer<QAbstractAnimation> animation = bar.findChild<QAbstractAnimation*>();
    if (!animation)
        GTEST_SKIP() << "the style draws the bar without an animation";
    QTimer refresh;
    refresh.setInterval(60000);
    refresh.start();
    vrix::solution::AnimationHold hold(&bar, &refresh);
    run(500);
    ASSERT_TRUE(animation) << "the style dropped its animation";
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
}
