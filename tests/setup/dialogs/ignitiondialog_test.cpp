/*
 * Checks the ignition region dialog, which edits a temperature and a box given by its minimum and
 * maximum corners. A record is set, fields are typed into, and then one button asks for a preview
 * while the other stores the record and closes. Both buttons run the same validation, and a
 * refused or rejected edit leaves the record last set in place. Editing and closing also tell the
 * view to clear an earlier preview, which the tests follow by counting signals.
 */
#include "setup/dialogs/ignitiondialog.h"

#include "casewidetesting.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <QGroupBox>
#include <QSignalSpy>

#include <vector>

using casewidetest::child;
using casewidetest::click;
using casewidetest::text;
using casewidetest::type;

namespace {

// The six box coordinates are all different, so a field wired to the wrong one shows up. The
// record is disabled on purpose, which makes the switch to enabled on preview and Apply visible.
setupIgnition storedIgnition()
{
    setupIgnition r;
    r.enabled = false;
    r.temperature = 1200;
    r.boxMin = {0, 0.1, 0.2};
    r.boxMax = {0.05, 0.15, 0.25};
    return r;
}

}  // namespace

TEST(IgnitionDialog, ShowsTheRecordAndAppliesItEnabled)
{
    vrix::test::LogCapture log;
    IgnitionDialog d;
    EXPECT_EQ(d.objectName(), "ignition");
    EXPECT_EQ(d.windowTitle(), "Ignition region");
    EXPECT_EQ(d.ignition(), setupIgnition());
    d.setIgnition(storedIgnition());
    d.show();
    EXPECT_EQ(child<QLabel>(d, "label")->text(), "Ignition temperature, K");
    EXPECT_EQ(child<QGroupBox>(d, "groupBox_3")->title(), "Box, m");
    EXPECT_EQ(text(d, "lineEdit_temperature"), "1200");
    EXPECT_EQ(text(d, "lineEdit_3"), "0.1");
    EXPECT_EQ(text(d, "lineEdit_7"), "0.25");

    QSignalSpy preview(&d, &IgnitionDialog::previewRequested);
    QSignalSpy cleared(&d, &IgnitionDialog::previewCleared);
    type(d, "lineEdit_temperature", "1600");
    // Typing may clear the preview more than once, so just a lower bound is checked.
    EXPECT_GT(cleared.count(), 0);
    click(d, "pushButton");
    ASSERT_EQ(preview.count(), 1);
    setupIgnition expected = storedIgnition();
    expected.enabled = true;
    expected.temperature = 1600;
    EXPECT_EQ(preview[0][0].value<setupIgnition>(), expected);
    EXPECT_EQ(d.ignition(), storedIgnition()) << "a preview stores nothing";

    // Typing has already raised the count; closing must add exactly one to it.
    const int beforeClose = cleared.count();
    click(d, "pushButton_2");
    EXPECT_EQ(d.ignition(), expected);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(cleared.count(), beforeClose + 1);
    EXPECT_EQ(log.lines.size(), 1);
}

// A minimum equal to its maximum is refused, as is a temperature of 0. A lone "-" in the X maximum
// is reported under the X minimum, since one check covers the pair. Temperature comes first in the
// text whatever the typing order.
TEST(IgnitionDialog, EveryProblemInOneBox)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QString>> typed;
        QString message;
    };
    const QString temperature = "Ignition: temperature must be finite and above 0 K.";
    const std::vector<Case> cases = {
        {"empty temperature and X1 = X2",
         {{"lineEdit_temperature", ""}, {"lineEdit_2", "0.05"}},
         temperature + "\nIgnition: X minimum must be finite and smaller than its maximum."},
        {"Z only", {{"lineEdit_4", "0.25"}},
         "Ignition: Z minimum must be finite and smaller than its maximum."},
        {"lone sign", {{"lineEdit_6", "-"}, {"lineEdit_temperature", "0"}},
         temperature + "\nIgnition: X minimum must be finite and smaller than its maximum."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vrix::test::ScopedPrompt prompt;
        IgnitionDialog d;
        d.setIgnition(storedIgnition());
        d.show();
        QSignalSpy preview(&d, &IgnitionDialog::previewRequested);
        for (const auto& [field, value] : c.typed)
            type(d, field, value);
        click(d, "pushButton");
        click(d, "pushButton_2");
        EXPECT_EQ(preview.count(), 0);
        // Preview and Apply each raise their own box; index 1 is the one from Apply.
        ASSERT_EQ(prompt->messages.size(), 2);
        EXPECT_EQ(prompt->messages[1].title, "Ignition region");
        EXPECT_EQ(prompt->messages[1].text, c.message);
        EXPECT_EQ(d.ignition(), storedIgnition());
        EXPECT_TRUE(d.isVisible());
    }
}

TEST(IgnitionDialog, FieldsTakeOnlyNumberText)
{
    IgnitionDialog d;
    d.setIgnition(storedIgnition());
    d.show();
    // The letters a and b are dropped while e is kept as an exponent sign, which leaves "12e3".
    type(d, "lineEdit_temperature", "1a2e3b");
    EXPECT_EQ(text(d, "lineEdit_temperature"), "12e3");
}

TEST(IgnitionDialog, ImperialUnitsAndRejection)
{
    casewidetest::ImperialUnits imperial;
    IgnitionDialog d;
    d.setIgnition(setupIgnition());
    d.show();
    // The default of 1500 K is 1226.85 °C, and 1226.85 * 1.8 + 32 = 2240.33 °F.
    EXPECT_EQ(text(d, "lineEdit_temperature"), "2240.33");
    EXPECT_EQ(child<QLabel>(d, "label")->text(), "Ignition temperature, °F");
    EXPECT_EQ(child<QGroupBox>(d, "groupBox_3")->title(), "Box, ft");
    // This field holds the X maximum: 0.01 m / 0.3048, shown to nine significant digits.
    EXPECT_EQ(text(d, "lineEdit_6"), "0.032808399");

    type(d, "lineEdit_temperature", "2240.33");
    click(d, "pushButton_2");
    EXPECT_NEAR(d.ignition().temperature, 1500.0, 1e-9);
    EXPECT_NEAR(d.ignition().boxMax[0], 0.01, 1e-15);

    // Rejecting keeps the record last set and clears the preview.
    d.setIgnition(storedIgnition());
    // Apply closed the dialog above, so it is shown again before typing.
    d.show();
    QSignalSpy cleared(&d, &IgnitionDialog::previewCleared);
    type(d, "lineEdit_temperature", "3000");
    const int typed = cleared.count();
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.ignition(), storedIgnition());
    EXPECT_EQ(cleared.count(), typed + 1);
}
