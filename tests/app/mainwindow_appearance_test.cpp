#include "app/mainwindow.h"
#include "app/widgets/appearance.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QStyle>

// The theme chosen in the menu is saved, but the next start still applies modern.
TEST(MainWindowAppearance, NextStartIsModernWhateverWasSaved)
{
    Appearance::settings()->setValue("theme", "classic");
    qApp->setProperty("vrixAppearance", QVariant());
    Appearance::apply(Appearance::Modern, false);
    MainWindow window;
    EXPECT_EQ(Appearance::current(), Appearance::Modern);
    EXPECT_TRUE(window.findChild<QAction*>("actionModern")->isChecked());
    EXPECT_EQ(Appearance::settings()->value("theme").toString(), "classic");
    window.findChild<QAction*>("actionTranslucent")->trigger();
    EXPECT_EQ(Appearance::settings()->value("theme").toString(), "translucent");
    EXPECT_TRUE(window.property("vrixDisabledControlsQss").toString().contains("#9aacc0"));
    qApp->setProperty("vrixAppearance", QVariant());
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
}
