/*
 * Builds real main windows under the Modern, Classic and Translucent looks and checks the menu
 * state, label style sheets, chart backgrounds and rendered pixels. The look is held by the
 * application object (a property, the style sheet and the palette), so it outlives a window and
 * reaches later tests. Each test therefore applies its starting look before constructing the
 * window and clears the application's state at its end.
 */
#include "app/mainwindow.h"
#include "widgets/appearance.h"
#include "mainwindowprobe.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cstdlib>

// The theme chosen in the menu is saved, but the next start still applies modern.
TEST(MainWindowAppearance, NextStartIsModernWhateverWasSaved)
{
    Appearance::settings()->setValue("theme", "classic");
    // An invalid QVariant removes the dynamic property, so a look left by an earlier test cannot
    // pass for this one's.
    qApp->setProperty("vrixAppearance", QVariant());
    Appearance::apply(Appearance::Modern, false);
    MainWindow window;
    EXPECT_EQ(Appearance::current(), Appearance::Modern);
    EXPECT_TRUE(window.findChild<QAction*>("actionModern")->isChecked());
    // Neither apply() with false nor building the window may write the setting; the triggered
    // action below does.
    EXPECT_EQ(Appearance::settings()->value("theme").toString(), "classic");
    window.findChild<QAction*>("actionTranslucent")->trigger();
    EXPECT_EQ(Appearance::settings()->value("theme").toString(), "translucent");
    EXPECT_TRUE(window.property("vrixDisabledControlsQss").toString().contains("#9aacc0"));
    qApp->setProperty("vrixAppearance", QVariant());
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
}

namespace {

// Leaves the saved theme and the current style alone; the palette restored is that style's own.
void resetLook()
{
    qApp->setProperty("vrixAppearance", QVariant());
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
}

}  // namespace

// The X/Y/Z labels and the charts take the look's colours as soon as the window exists, and
// again when the look changes.
TEST(MainWindowAppearance, CoordinateLabelsAndChartsFollowTheLookFromTheStart)
{
    // Translucent must stay third: the switch at the end of the test picks it as rows[2].
    const struct {
        int look;
        const char* x;
        const char* z;
    } rows[] = {{Appearance::Modern, "#ff6868", "#6aa9ff"},
                {Appearance::Classic, "#a51d2d", "#1a5fb4"},
                {Appearance::Translucent, "#ffb3b3", "#c6e0ff"}};
    const auto expectLook = [](MainWindow& w, const auto& row) {
        MainWindowProbe p{w};
        EXPECT_TRUE(p.ui().label_x_geo->styleSheet().contains(row.x))
            << p.ui().label_x_geo->styleSheet().toStdString();
        EXPECT_TRUE(p.ui().label_z_geo->styleSheet().contains(row.z));
        // The names compared below have the form #rrggbb, so a difference in alpha alone goes
        // unnoticed.
        const QColor window = Appearance::palette(row.look).color(QPalette::Window);
        for (QChartView* chart : {p.ui().graph_residuals, p.ui().graph_monitoring, p.ui().chartView})
            EXPECT_EQ(chart->chart()->backgroundBrush().color().name(), window.name())
                << chart->objectName().toStdString();
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.look);
        Appearance::apply(row.look, false);
        MainWindow w;
        expectLook(w, row);
    }
    // Starting from Modern makes the switch visible: the X label has to go from #ff6868 to #ffb3b3
    // in a window that already exists.
    Appearance::apply(Appearance::Modern, false);
    MainWindow w;
    w.findChild<QAction*>("actionTranslucent")->trigger();
    expectLook(w, rows[2]);
    resetLook();
}

// Translucent's picture stays behind the panels: the 3-D view's place shows the view's own
// gradient, and the blue tool icons stand on a pale face.
TEST(MainWindowAppearance, TranslucentKeepsItsPictureOffTheViewAndBlueIconsOnAPaleFace)
{
    // A fixed style keeps the sampled pixels independent of the desktop's default.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Appearance::apply(Appearance::Translucent, false);
    MainWindow w;
    MainWindowProbe p{w};
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QImage shot = w.grab().toImage();
    // The image covers the whole window, so a widget's own coordinates are mapped to the window
    // first.
    const auto colourAt = [&](QWidget* widget, QPoint at) {
        return shot.pixelColor(widget->mapTo(&w, at));
    };
    QWidget* host = p.ui().viewportHost;
    const QColor top = colourAt(host, QPoint(host->width() / 2, 1));
    const QColor viewTop = Appearance::viewBackgroundTopColor();
    // The three channel differences are summed: 8 in each gives 24 and passes, 25 in one fails.
    EXPECT_LE(std::abs(top.red() - viewTop.red()) + std::abs(top.green() - viewTop.green()) +
                  std::abs(top.blue() - viewTop.blue()),
              24)
        << top.name().toStdString();
    // Sampled 4 pixels from the left edge at mid-height; lightness averages the largest and
    // smallest channel, so (200, 220, 240) gives 220 and passes.
    for (QWidget* button : {static_cast<QWidget*>(p.ui().pushButton_geoFit),
                            static_cast<QWidget*>(p.ui().pushButton_geoTranslation)})
        EXPECT_GT(colourAt(button, QPoint(4, button->height() / 2)).lightness(), 180)
            << button->objectName().toStdString();
    resetLook();
}
