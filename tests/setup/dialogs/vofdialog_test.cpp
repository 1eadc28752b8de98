/*
 * Drives the VOF properties dialog through its widgets, found by object name, and checks what the
 * user sees and what surfaceTensionApplied sends. setPhases fills the dialog, the test types into
 * the tension field, and a click on pushButton either emits the value and closes the dialog or
 * raises a prompt and leaves it open. Prompts and log lines are captured by scoped objects created
 * before the dialog, so a refusal can be read as data.
 */
#include "setup/dialogs/vofdialog.h"

#include "casewidetesting.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <QSignalSpy>

#include <optional>
#include <vector>

using casewidetest::child;
using casewidetest::text;
using casewidetest::type;

TEST(VofDialog, ShowsThePhasePairAndTension)
{
    VofDialog d;
    EXPECT_EQ(d.objectName(), "vof");
    EXPECT_EQ(d.windowTitle(), "VOF properties");
    d.setPhases("Water", "Air", 0.07);
    EXPECT_EQ(child<QLabel>(d, "label_phase2")->text(), "Water + Air");
    EXPECT_EQ(text(d, "lineEdit_tension"), "0.07");
    // A second call replaces the names and number of the first. 1e-20 must stay readable in
    // exponent form; a fixed number of decimals would show it as zero.
    d.setPhases("Oil", "Air", 1e-20);
    EXPECT_EQ(text(d, "lineEdit_tension"), "1e-20");
}

// Finite tensions from 0 up are accepted and close the dialog; anything else is refused with
// the field focused and selected for retyping.
TEST(VofDialog, ApplyChecksTheTension)
{
    const QString refusal =
        "Surface tension must be a finite number greater than or equal to zero, in N/m.";
    // An empty optional marks a text that must be refused. Spaces around a number are tolerated, a
    // decimal comma is not. "inf" and "nan" are texts Qt can parse as doubles, so a successful
    // parse is not enough: the dialog also has to test for finiteness.
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"0", 0.0},       {"0.072", 0.072}, {"7.2e-2", 0.072}, {" 0.072 ", 0.072},
        {"0,072", {}},    {"abc", {}},      {"", {}},          {"-0.01", {}},
        {"inf", {}},      {"nan", {}},
    };
    for (const auto& [typed, accepted] : cases) {
        SCOPED_TRACE(typed);
        vrix::test::ScopedPrompt prompt;
        vrix::test::LogCapture log;
        VofDialog d;
        d.show();
        QSignalSpy applied(&d, &VofDialog::surfaceTensionApplied);
        type(d, "lineEdit_tension", typed);
        casewidetest::click(d, "pushButton");
        auto* field = child<QLineEdit>(d, "lineEdit_tension");
        if (accepted) {
            // ASSERT rather than EXPECT, because the next line indexes the first emission and must
            // not run without one.
            ASSERT_EQ(applied.count(), 1);
            EXPECT_EQ(applied[0][0].toDouble(), *accepted);
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_TRUE(prompt->messages.isEmpty());
            EXPECT_EQ(log.lines.size(), 1);
        } else {
            EXPECT_EQ(applied.count(), 0);
            ASSERT_EQ(prompt->messages.size(), 1);
            EXPECT_EQ(prompt->messages[0].title, "VOF properties");
            EXPECT_EQ(prompt->messages[0].text, refusal);
            EXPECT_EQ(d.focusWidget(), field);
            // The selection has to cover the raw text as typed, so the next keystroke replaces it.
            EXPECT_EQ(field->selectedText(), typed);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(log.lines.isEmpty());
        }
    }
}

// In imperial units the tension is shown and typed in lbf/ft and sent in N/m: a tension applied
// as shown keeps every digit, a typed one is converted.
TEST(VofDialog, ImperialUnitsShowAndTakePoundsForcePerFoot)
{
    // One pound-force in newtons over one foot in metres, about 14.594. So 0.0728 N/m is shown as
    // about 0.004988 lbf/ft, and a typed 0.005 is sent as about 0.07297 N/m.
    constexpr double kNewtonPerMetrePerPoundPerFoot = 4.4482216152605 / 0.3048;
    // A null text means the field is left untouched after setPhases.
    const std::pair<const char*, double> cases[] = {{nullptr, 0.0728},
                                                    {"0.005", 0.005 * kNewtonPerMetrePerPoundPerFoot}};
    for (const auto& [typed, sent] : cases) {
        SCOPED_TRACE(typed ? typed : "as shown");
        casewidetest::ImperialUnits imperial;
        vrix::test::LogCapture log;
        VofDialog d;
        d.show();
        d.setPhases("Water", "Air", 0.0728);
        EXPECT_EQ(child<QLabel>(d, "label_tension")->text(), "Surface tension, lbf/ft");
        EXPECT_TRUE(child<QLineEdit>(d, "lineEdit_tension")->toolTip().contains("in lbf/ft."));
        EXPECT_NEAR(text(d, "lineEdit_tension").toDouble(), 0.0728 / kNewtonPerMetrePerPoundPerFoot,
                    1e-11);
        if (typed)
            type(d, "lineEdit_tension", typed);
        QSignalSpy applied(&d, &VofDialog::surfaceTensionApplied);
        casewidetest::click(d, "pushButton");
        ASSERT_EQ(applied.count(), 1);
        if (typed) {
            EXPECT_NEAR(applied[0][0].toDouble(), sent, 1e-15);
        } else {
            // Exact equality on purpose: a value rounded for display and converted back could
            // differ in its last digits, which the tolerance above would hide.
            EXPECT_EQ(applied[0][0].toDouble(), sent);
        }
    }
}
