// The Result stage's panel and animation dialog are built when first needed. One built then,
// after what a user may have done before (units switched, another look, results loaded, New),
// shows what one built with the window shows after the same steps.
#include "app/mainwindow.h"
#include "base/units.h"
#include "post/stage/animdialog.h"
#include "post/stage/postdialog.h"
#include "resultstageprobe.h"
#include "support/dialogsnapshot.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"
#include "widgets/appearance.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>

namespace {

struct Shown {
    QString panel, animation;
};

// The panel and the animation dialog, not shown yet, after `steps`: built with the window or
// when first needed.
Shown showAfter(bool builtWithWindow, const std::function<void(ResultStageProbe&)>& steps)
{
    vrix::test::ScopedPrompt prompt;
    const int look = Appearance::current();
    Shown shown;
    {
        MainWindow w;
        ResultStageProbe p{w};
        if (builtWithWindow) {
            w.ensurePostDialog();
            w.ensureAnimDialog();
        }
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);  // the first turn of the event loop makes a project
        if (!builtWithWindow) {
            EXPECT_FALSE(w.findChild<PostDialog*>()) << "built at start";
            EXPECT_FALSE(w.findChild<AnimDialog*>()) << "built at start";
        }
        steps(p);
        shown = {vrix::test::dialogSnapshot(p.panel()).join(QLatin1Char('\n')),
                 vrix::test::dialogSnapshot(p.animation()).join(QLatin1Char('\n'))};
    }
    setUnitSystem(0);
    setSmallLengthUnits(true);
    if (Appearance::current() != look)
        Appearance::apply(look, false);
    return shown;
}

void transientTimes(ResultStageProbe& p)
{
    p.steady() = false;
    p.setResultTimes({"0.1", "0.2", "0.3"}, "0.2");
}

}  // namespace

TEST(ResultDialogsBuiltOnFirstUse, ShowWhatDialogsBuiltWithTheWindowShow)
{
    using Steps = std::function<void(ResultStageProbe&)>;
    const auto classic = [] { Appearance::apply(Appearance::Classic, false); };
    const struct {
        const char* name;
        Steps steps;
        // Texts the dialogs must show, so that each case shows what it is about.
        const char* panelHas;
        const char* animationHas;
    } cases[] = {
        {"as started", [](ResultStageProbe&) {}, "background=#1e1e1e", "current=-1"},
        {"imperial units", [](ResultStageProbe& p) { p.switchUnits(1); }, "Post-processing",
         "current=-1"},
        {"classic look", [&](ResultStageProbe&) { classic(); }, "background=#e5e7eb", "current=-1"},
        // Choosing the look in use again recolours the charts all the same.
        {"the look chosen again",
         [](ResultStageProbe&) { Appearance::apply(Appearance::current(), false); },
         "background=#2d2d30", "current=-1"},
        {"transient times", transientTimes, "lineEdit_end shown=1 enabled=0 tip= text=0.2",
         "items=0.1,0.2,0.3,"},
        {"transient times, then classic look",
         [&](ResultStageProbe& p) {
             transientTimes(p);
             classic();
         },
         "background=#e5e7eb", "items=0.1,0.2,0.3,"},
        {"steady times",
         [](ResultStageProbe& p) { p.setResultTimes({"100"}, "100"); },
         "lineEdit_start shown=0 enabled=0 tip= text=100", "current=-1"},
        {"transient times, then New",
         [](ResultStageProbe& p) {
             transientTimes(p);
             p.ui().action_New->trigger();
         },
         "lineEdit_start shown=0 enabled=0 tip= text=", "current=-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown withWindow = showAfter(true, c.steps);
        const Shown late = showAfter(false, c.steps);
        EXPECT_TRUE(late.panel.contains(QLatin1String(c.panelHas))) << late.panel.toStdString();
        EXPECT_TRUE(late.animation.contains(QLatin1String(c.animationHas)))
            << late.animation.toStdString();
        EXPECT_EQ(late.panel.toStdString(), withWindow.panel.toStdString());
        EXPECT_EQ(late.animation.toStdString(), withWindow.animation.toStdString());
    }
}
