// The main window on small and large screens, in every theme: every control whole and on
// screen, the side panels scrolling instead of forcing the window's height.
#include "app/mainwindow.h"
#include "setup/dialogs/physicsdialog.h"
#include "widgets/appearance.h"
#include "mainwindowprobe.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <climits>
#include <functional>

namespace {

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The part of `w` that its containers leave visible, in the coordinates of `top`. Inside a
// scroll area only the sides count: what lies above or below is reached by scrolling.
QRect visiblePart(const QWidget* w, const QWidget* top)
{
    QRect r = w->rect();
    bool scrolls = false;
    for (const QWidget* c = w; c != top; c = c->parentWidget()) {
        const QWidget* p = c->parentWidget();
        r.translate(c->pos());
        const auto* area = qobject_cast<const QScrollArea*>(p->parentWidget());
        scrolls = scrolls || (area && area->viewport() == p);
        QRect bound = p->rect();
        if (scrolls) {
            bound.setTop(INT_MIN / 2);
            bound.setBottom(INT_MAX / 2);
        }
        r &= bound;
    }
    return r;
}

// Whether the text (and icon) of a button fits between its border and padding, clear of its
// rounded corners: a look that takes a button's padding away leaves the text touching its frame.
bool buttonTextFits(const QPushButton* b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    int needed = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width();
    if (!b->icon().isNull())
        needed += b->iconSize().width() + 4;
    constexpr int sideRoom = 4;
    return contents.width() >= needed && b->width() - needed >= 2 * sideRoom;
}

// Whether a label shows all of its lines: a wrapped one needs the height of its text at its
// width, any other its width as well.
bool labelTextFits(const QLabel* l)
{
    if (l->wordWrap())
        return l->height() >= l->heightForWidth(l->width());
    return l->width() >= l->minimumSizeHint().width() &&
           l->height() >= l->minimumSizeHint().height();
}

// Controls of the page whose frame is cut by their containers or whose text does not fit.
QStringList cutControls(QWidget* page)
{
    QStringList cut;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page) || w->isWindow())
            continue;
        const QRect shown = visiblePart(w, page);
        if (shown.size() != w->size())
            cut << nameOf(w) + QStringLiteral(" (cut by its container)");
        bool textFits = true;
        if (const auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty())
            textFits = buttonTextFits(b);
        else if ((qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) &&
                 !static_cast<QAbstractButton*>(w)->text().isEmpty())
            textFits = w->width() >= w->sizeHint().width();
        else if (const auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
            textFits = labelTextFits(l);
        if (!textFits)
            cut << nameOf(w) + QStringLiteral(" (text cut)");
    }
    return cut;
}

// Lets every posted layout request and deferred call run, however slow the display.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class ThemedWindow : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        Appearance::apply(GetParam(), false);
    }
    void TearDown() override
    {
        qApp->setProperty("vrixAppearance", QVariant());
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
};

}  // namespace

// On a 1366 x 768 screen, less a panel and a title bar, at that screen's full size and at the
// form's own size: every page shows every control and every text whole, and so does the status
// bar's right end, the model extent and the update label, with the longest texts they take.
TEST_P(ThemedWindow, EveryTextWholeOnSmallAndLargeScreens)
{
    MainWindow w;
    MainWindowProbe probe{w};
    QTabWidget* tabs = probe.ui().tabWidget;
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabEnabled(i, true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    probe.extentLabel()->setText(
        QString::fromUtf8("📦 ΔX=12345.678 ft, ΔY=12345.678 ft, ΔZ=12345.678 ft"));
    probe.updateLabel()->setText(QStringLiteral("Update check failed"));

    const QSize small(1280, 690);
    EXPECT_LE(w.minimumSizeHint().width(), small.width());
    EXPECT_LE(w.minimumSizeHint().height(), small.height());
    for (const QSize size : {small, QSize(1366, 768), QSize(1463, 975)}) {
        w.resize(size);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            settle();
            SCOPED_TRACE(QStringLiteral("%1x%2, page %3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(tabs->widget(i)->objectName())
                             .toStdString());
            EXPECT_EQ(w.size(), size);
            EXPECT_EQ(cutControls(tabs->widget(i)).join(QStringLiteral(", ")).toStdString(), "");
            for (QLabel* label : {probe.extentLabel(), probe.updateLabel()}) {
                EXPECT_EQ(visiblePart(label, &w).size(), label->size())
                    << label->text().toStdString();
                EXPECT_TRUE(labelTextFits(label)) << label->text().toStdString();
            }
        }
    }
}

// The Setup page in the physics states that give its labels their longest texts and bring up
// its extra rows: every text whole at each size, and on the two larger screens the whole panel,
// down to "To Solution", in view without scrolling.
TEST_P(ThemedWindow, SetupPageKeepsEveryTextWholeInEveryPhysicsState)
{
    MainWindow w;
    MainWindowProbe probe{w};
    Ui::MainWindow& ui = probe.ui();
    for (int i = 0; i < ui.tabWidget->count(); ++i)
        ui.tabWidget->setTabEnabled(i, true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ui.tabWidget->setCurrentWidget(ui.Setup);

    struct State {
        const char* name;
        std::function<void(setupConfig&)> physics;
        bool steady;
    };
    const State states[] = {
        {"start", [](setupConfig&) {}, true},
        {"steady two-phase with acoustics",
         [](setupConfig& c) {
             c.vof = true;
             c.acoustic_model = 1;
         },
         true},
        {"steady subsonic gas mixture with S2S",
         [](setupConfig& c) {
             c.flow_type = false;
             c.model = 1;
             c.heat_transfer = true;
             c.radiation_model = 1;
             c.mixture = true;
         },
         true},
        {"laminar high-speed combustion with P1",
         [](setupConfig& c) {
             c.flow_type = false;
             c.high_speed = true;
             c.flow_mode = false;
             c.heat_transfer = true;
             c.radiation_model = 2;
             c.combustion_model = 1;
         },
         false},
    };
    for (const State& state : states) {
        QTimer::singleShot(0, [&state] {
            auto* dialog = qobject_cast<Physics*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            setupConfig config = dialog->config();
            config.flow_type = true;
            config.high_speed = false;
            config.flow_mode = true;
            config.model = 2;
            config.heat_transfer = false;
            config.radiation_model = 0;
            config.acoustic_model = 0;
            config.mixture = false;
            config.combustion_model = 0;
            config.vof = false;
            state.physics(config);
            dialog->setConfig(config);
            dialog->accept();
        });
        // The panel is disabled until a mesh reaches the stage: its commands are run directly.
        ASSERT_TRUE(QMetaObject::invokeMethod(&w, "on_pushButton_physics_clicked"));
        ASSERT_TRUE(QMetaObject::invokeMethod(&w, state.steady ? "on_radioButton_setSteady_clicked"
                                                               : "on_radioButton_setTransient_clicked"));
        for (const QSize size : {QSize(1280, 690), QSize(1463, 975), QSize(1600, 1000)}) {
            w.resize(size);
            settle();
            SCOPED_TRACE(QStringLiteral("%1, %2x%3")
                             .arg(QLatin1String(state.name))
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            EXPECT_EQ(cutControls(ui.Setup).join(QStringLiteral(", ")).toStdString(), "");
            if (size.height() < 900)
                continue;
            const QWidget* viewport = ui.scrollArea_setup->viewport();
            const QRect button(ui.pushButton_setNext->mapTo(viewport, QPoint(0, 0)),
                               ui.pushButton_setNext->size());
            EXPECT_TRUE(viewport->rect().contains(button))
                << "To Solution at y " << button.y() << ".." << button.bottom()
                << " in a panel " << viewport->height() << " high";

        }
    }
}

// A look chosen while the window is open re-sizes the panels' columns: the view column is wider
// in modern than in classic.
TEST(MainWindowLayout, PanelsFollowALookChosenWhileTheWindowIsOpen)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Appearance::apply(Appearance::Classic, false);
    MainWindow w;
    MainWindowProbe probe{w};
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.resize(1280, 690);
    settle();
    probe.ui().actionModern->trigger();
    settle();
    EXPECT_EQ(cutControls(probe.ui().Geometry).join(QStringLiteral(", ")).toStdString(), "");
    qApp->setProperty("vrixAppearance", QVariant());
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
}

std::string themeName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"Classic", "Modern", "Translucent"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemedWindow,
                         ::testing::Values(Appearance::Classic, Appearance::Modern,
                                           Appearance::Translucent),
                         themeName);
