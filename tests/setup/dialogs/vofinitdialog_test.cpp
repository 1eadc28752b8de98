/*
 * Checks the dialog that sets where each of two phases starts: uniform, below a level, or inside a
 * box. loadConfiguration supplies phase names, fluid domains and stored conditions; the tests then
 * edit widgets and read the condition carried by previewRequested or configurationApplied. Both
 * buttons refuse the same bad coordinates, but a preview leaves the dialog open while an apply
 * closes it. Later edits and closing emit previewCleared, because a shown preview no longer
 * matches.
 */
#include "setup/dialogs/vofinitdialog.h"

#include "casewidetesting.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalSpy>

#include <vector>

using casewidetest::child;
using casewidetest::click;
using casewidetest::text;
using casewidetest::type;

namespace {

QComboBox* combo(const VofInitDialog& d, const char* name)
{
    return child<QComboBox>(d, name);
}

// The one fluid domain "tank" with a stored level distribution.
setupVofInitialCondition storedLevel()
{
    // The codes differ in their base. Phases count from 1, so background_phase 1 is "Phase 1:
    // Water". Distribution counts from 0 (uniform, below a level, box), and so does axis, where 1
    // checks radioButton_2. The box corners all differ, so swapped coordinates would show up.
    setupVofInitialCondition c;
    c.background_phase = 1;
    c.distribution = 1;
    c.axis = 1;
    c.level = 0.25;
    c.box_min = {-1, -2, -3};
    c.box_max = {1, 2, 3};
    return c;
}

// Only "tank" is a fluid domain; the extra "other" entry is there to show that apply sends back a
// map without it.
void loadTank(VofInitDialog& d, const setupVofInitialCondition& c = storedLevel())
{
    d.loadConfiguration("Water", "Air", {"tank"}, {{"tank", c}, {"other", {}}});
    d.show();
}

}  // namespace

TEST(VofInitDialog, WithoutOneFluidDomainNothingCanBeApplied)
{
    VofInitDialog d;
    QSignalSpy applied(&d, &VofInitDialog::configurationApplied);
    // Two fluid domains leave no single target, so even the condition stored for "a" is not shown
    // and the defaults appear instead.
    d.loadConfiguration("Water", "Air", {"a", "b"}, {{"a", storedLevel()}});
    d.show();
    EXPECT_EQ(d.windowTitle(), "Initial phase distribution");
    EXPECT_FALSE(child<QPushButton>(d, "pushButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(d, "pushButton_2")->isEnabled());
    // The default condition: phase 2 as background, uniform, Z, box (0, 0, 0) to (1, 1, 1).
    EXPECT_EQ(combo(d, "comboBox_phase1")->currentText(), "Phase 2: Air");
    EXPECT_EQ(combo(d, "comboBox_phase2")->currentText(), "Phase 1: Water");
    EXPECT_EQ(combo(d, "comboBox_distribution")->currentIndex(), 0);
    EXPECT_TRUE(child<QRadioButton>(d, "radioButton_3")->isChecked());
    EXPECT_EQ(text(d, "lineEdit_2"), "0");
    EXPECT_EQ(text(d, "lineEdit_7"), "1");
    EXPECT_FALSE(combo(d, "comboBox_phase1")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>(d, "groupBox_2")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>(d, "groupBox_3")->isEnabled());
    EXPECT_EQ(combo(d, "comboBox_phase2")->toolTip(),
              "Uniform patches the entire target domain with this phase.");
    // QAbstractButton::click() does nothing on a disabled button, so no signal may come out even
    // when the slot is invoked directly.
    QMetaObject::invokeMethod(child<QPushButton>(d, "pushButton_2"), "click");
    EXPECT_EQ(applied.count(), 0);
}

TEST(VofInitDialog, ShowsTheStoredConditionAndKeepsThePhasesApart)
{
    VofInitDialog d;
    loadTank(d);
    // Created after loading, so that signals sent while the fields are filled are not counted.
    QSignalSpy cleared(&d, &VofInitDialog::previewCleared);
    EXPECT_EQ(combo(d, "comboBox_phase1")->currentText(), "Phase 1: Water");
    EXPECT_EQ(combo(d, "comboBox_phase2")->currentText(), "Phase 2: Air");
    EXPECT_EQ(combo(d, "comboBox_distribution")->currentText(), "Below a level");
    EXPECT_TRUE(child<QRadioButton>(d, "radioButton_2")->isChecked());
    EXPECT_EQ(text(d, "lineEdit"), "0.25");
    // X2 is in lineEdit_6, not lineEdit_5: the numbers in the object names do not follow the order
    // of the coordinates.
    EXPECT_EQ(text(d, "lineEdit_6"), "1");
    EXPECT_TRUE(child<QGroupBox>(d, "groupBox_2")->isEnabled());
    EXPECT_EQ(child<QGroupBox>(d, "groupBox_2")->title(), "Fill below level, m");

    // Index 0 is Water, which is already the background. The other combo has to move to Air, since
    // the two may not name the same phase; the next step checks the same rule in the opposite
    // direction.
    combo(d, "comboBox_phase2")->setCurrentIndex(0);
    EXPECT_EQ(combo(d, "comboBox_phase1")->currentIndex(), 1);
    combo(d, "comboBox_phase1")->setCurrentIndex(0);
    EXPECT_EQ(combo(d, "comboBox_phase2")->currentIndex(), 1);
    EXPECT_EQ(cleared.count(), 2) << "one stale-preview note per change, no loop";
    type(d, "lineEdit", "0.3");
    click(d, "radioButton");
    // How many notes typing and clicking cause is left open. The count is kept as a baseline so
    // that closing can be checked to add exactly one.
    const int afterEdits = cleared.count();
    EXPECT_GT(afterEdits, 2);
    d.reject();
    EXPECT_EQ(cleared.count(), afterEdits + 1) << "closing makes the preview stale too";
}

TEST(VofInitDialog, PreviewAndApply)
{
    vrix::test::LogCapture log;
    VofInitDialog d;
    loadTank(d);
    QSignalSpy preview(&d, &VofInitDialog::previewRequested);
    QSignalSpy applied(&d, &VofInitDialog::configurationApplied);
    combo(d, "comboBox_distribution")->setCurrentIndex(2);
    type(d, "lineEdit_2", "-0.5");
    // With the box chosen the level text is not parsed, so this must neither block the preview nor
    // replace the stored level of 0.25.
    type(d, "lineEdit", "not used by a box");
    click(d, "pushButton");
    ASSERT_EQ(preview.count(), 1);
    EXPECT_EQ(preview[0][0].toString(), "tank");
    // Starts from the stored condition and changes just the two edited members, so the comparison
    // also proves that the level, axis, background and remaining corners survive.
    setupVofInitialCondition expected = storedLevel();
    expected.distribution = 2;
    expected.box_min[0] = -0.5;
    EXPECT_EQ(preview[0][1].value<setupVofInitialCondition>(), expected);
    EXPECT_TRUE(d.isVisible());

    click(d, "pushButton_2");
    ASSERT_EQ(applied.count(), 1);
    const auto map = applied[0][0].value<setupVofInitialConditions>();
    EXPECT_EQ(map.keys(), QStringList({"tank"}));
    EXPECT_EQ(map["tank"], expected);
    EXPECT_FALSE(d.isVisible());
    // The preview and the apply together leave a single log line.
    EXPECT_EQ(log.lines.size(), 1);

    // Uniform reads no coordinate and keeps the stored level and box.
    VofInitDialog u;
    loadTank(u);
    QSignalSpy uniform(&u, &VofInitDialog::configurationApplied);
    combo(u, "comboBox_distribution")->setCurrentIndex(0);
    type(u, "lineEdit", "abc");
    type(u, "lineEdit_3", "abc");
    click(u, "pushButton_2");
    ASSERT_EQ(uniform.count(), 1);
    expected = storedLevel();
    expected.distribution = 0;
    EXPECT_EQ(uniform[0][0].value<setupVofInitialConditions>()["tank"], expected);
}

TEST(VofInitDialog, RefusedCoordinatesAreFocused)
{
    struct Case {
        const char* name;
        int distribution;
        const char* field;
        QString value;
        const char* focused;
        QString message;
    };
    // Two kinds of refusal: a text that gives no finite number, and a box that is empty or
    // inverted along an axis.
    const QString finite = "Enter a finite coordinate in the highlighted field.";
    const QString order = "Each box minimum must be smaller than its maximum.";
    // The order rows rely on the stored box from (-1, -2, -3) to (1, 2, 3). X1 typed as 1 equals
    // X2 and is refused, because a minimum must be strictly smaller; Z1 typed as 5 exceeds Z2 of
    // 3. In both rows the focus goes to the maximum, not to the field that was typed in.
    const std::vector<Case> cases = {
        {"level not a number", 1, "lineEdit", "1,5", "lineEdit", finite},
        {"infinite level", 1, "lineEdit", "inf", "lineEdit", finite},
        {"box field not a number", 2, "lineEdit_5", "", "lineEdit_5", finite},
        {"X1 = X2", 2, "lineEdit_2", "1", "lineEdit_6", order},
        {"Z1 above Z2", 2, "lineEdit_4", "5", "lineEdit_7", order},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vrix::test::ScopedPrompt prompt;
        VofInitDialog d;
        loadTank(d);
        QSignalSpy preview(&d, &VofInitDialog::previewRequested);
        QSignalSpy applied(&d, &VofInitDialog::configurationApplied);
        combo(d, "comboBox_distribution")->setCurrentIndex(c.distribution);
        type(d, c.field, c.value);
        click(d, "pushButton");
        click(d, "pushButton_2");
        EXPECT_EQ(preview.count() + applied.count(), 0);
        // One prompt for the preview and one for the apply. The second is inspected, so the apply
        // path is known to give the same message and focus.
        ASSERT_EQ(prompt->messages.size(), 2);
        EXPECT_EQ(prompt->messages[1].title, "Initial phase distribution");
        EXPECT_EQ(prompt->messages[1].text, c.message);
        auto* focused = child<QLineEdit>(d, c.focused);
        EXPECT_EQ(d.focusWidget(), focused);
        EXPECT_EQ(focused->selectedText(), focused->text());
        EXPECT_TRUE(d.isVisible());
    }
}

TEST(VofInitDialog, LengthsFollowTheUnitSystem)
{
    setupVofInitialCondition c;
    c.distribution = 1;
    c.level = 1.0;
    // Declared outside the block so that the dialog outlives the imperial setting and can then be
    // switched to metres.
    VofInitDialog d;
    {
        casewidetest::ImperialUnits imperial;
        loadTank(d, c);
        EXPECT_EQ(text(d, "lineEdit"), "3.2808399");  // 1 m to nine digits, kept whole
        EXPECT_EQ(child<QGroupBox>(d, "groupBox_2")->title(), "Fill below level, ft");
        EXPECT_EQ(child<QGroupBox>(d, "groupBox_3")->title(), "Box coordinates, ft");
        QSignalSpy preview(&d, &VofInitDialog::previewRequested);
        type(d, "lineEdit", "10");
        click(d, "pushButton");
        ASSERT_EQ(preview.count(), 1);
        // 10 ft × 0.3048 = 3.048 m: the signal carries metres whatever unit is on screen.
        EXPECT_DOUBLE_EQ(preview[0][1].value<setupVofInitialCondition>().level, 3.048);
        type(d, "lineEdit", "3.28083989501");
    }
    // A typed text is converted; a stored value left alone is shown again as stored.
    d.updateUnitsUI();
    // 3.28083989501 ft × 0.3048 gives 0.999999999999048 m, not exactly 1, which shows that the
    // typed text was converted rather than the old level shown again. The untouched box maximum
    // below returns as a plain 1.
    EXPECT_EQ(text(d, "lineEdit"), "0.9999999999990481");
    EXPECT_EQ(text(d, "lineEdit_7"), "1");
    EXPECT_EQ(child<QGroupBox>(d, "groupBox_2")->title(), "Fill below level, m");
    d.updateUnitsUI();
    EXPECT_EQ(text(d, "lineEdit"), "0.9999999999990481") << "no second conversion";
}
