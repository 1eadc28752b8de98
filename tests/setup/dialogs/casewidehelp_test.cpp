// Every help topic that the case-wide Setup dialogs name leads to a page of the help library,
// and to an anchor on it where the topic names one.
#include "setup/dialogs/environmentdialog.h"
#include "setup/dialogs/ignitiondialog.h"
#include "setup/dialogs/physicsdialog.h"
#include "setup/dialogs/vofdialog.h"
#include "setup/dialogs/vofinitdialog.h"
#include "setup/dialogs/zonedialog.h"

#include "platform/locations.h"
#include "widgets/helpwindow.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>

namespace {

// Gives the topics set directly on the dialog or on a widget inside it, without duplicates.
// findChildren returns descendants only, so the list starts with the dialog itself. Widgets
// without a topic yield an empty string and are skipped.
QStringList topicsOf(const QWidget& dialog)
{
    QStringList topics;
    QList<const QWidget*> widgets{&dialog};
    for (const QWidget* w : dialog.findChildren<QWidget*>())
        widgets << w;
    for (const QWidget* w : widgets) {
        const QString t = w->property("helpTopic").toString();
        if (!t.isEmpty() && !topics.contains(t))
            topics << t;
    }
    return topics;
}

}  // namespace

TEST(CaseWideDialogHelp, EveryTopicHasItsPageAndAnchor)
{
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(std::make_unique<Physics>());
    dialogs.push_back(std::make_unique<Environment>());
    dialogs.push_back(std::make_unique<Zone>());
    dialogs.push_back(std::make_unique<VofDialog>());
    dialogs.push_back(std::make_unique<VofInitDialog>());
    dialogs.push_back(std::make_unique<IgnitionDialog>());
    QSet<QString> all;
    for (const auto& d : dialogs)
        for (const QString& t : topicsOf(*d))
            all.insert(t);
    // The page check further down only looks at topics it was given, so it would pass for a dialog
    // that lost its topic. This fixed list catches that; a topic missing here is still checked
    // below if a dialog names it.
    for (const char* expected :
         {"Setup/physics.html", "Setup/flow.html#flow-type", "Setup/flow.html#flow-mode",
          "Setup/flow.html#turbulence-model", "Setup/heat.html", "Setup/multiphase.html",
          "Setup/mixture.html", "Setup/combustion.html", "Setup/combustion.html#reaction-mechanism",
          "Setup/acoustics.html", "Setup/acoustics.html#sound-speed", "Setup/environment.html",
          "Setup/multiphase.html#phase-properties", "Setup/multiphase.html#initial-distribution"})
        EXPECT_TRUE(all.contains(expected)) << expected;

    const QDir root(vrix::platform::helpDir());
    for (const QString& topic : all) {
        // The part before '#' is a path below the help folder: "Setup/flow.html#flow-type" opens
        // Setup/flow.html and then looks for name="flow-type" in its text. A topic without '#'
        // gives an empty anchor, and then it is enough that the page opens.
        QFile page(root.filePath(topic.section('#', 0, 0)));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << topic.toStdString();
        const QString html = QString::fromUtf8(page.readAll());
        const QString anchor = topic.section('#', 1);
        if (!anchor.isEmpty()) {
            EXPECT_TRUE(html.contains(QString("name=\"%1\"").arg(anchor)))
                << topic.toStdString();
        }
    }
}

// A label or input without a topic of its own gets its page's topic from the lookup.
TEST(CaseWideDialogHelp, InputsInheritTheirPageTopic)
{
    Physics d;
    // The two inputs sit in the same dialog but must lead to different topics, one to a whole page
    // and one to an anchor, so a single topic for the entire dialog would not pass.
    EXPECT_EQ(findHelpTopic(d.findChild<QComboBox*>("comboBox_setRadiation")), "Setup/heat.html");
    EXPECT_EQ(findHelpTopic(d.findChild<QComboBox*>("comboBox_setType")),
              "Setup/flow.html#flow-type");
}
