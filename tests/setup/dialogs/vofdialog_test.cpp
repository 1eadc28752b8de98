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
    d.setPhases("Oil", "Air", 1e-20);
    EXPECT_EQ(text(d, "lineEdit_tension"), "1e-20");
}

// Finite tensions from 0 up are accepted and close the dialog; anything else is refused with
// the field focused and selected for retyping.
TEST(VofDialog, ApplyChecksTheTension)
{
    const QString refusal =
        "Surface tension must be a finite number greater than or equal to zero, in N/m.";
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
            EXPECT_EQ(field->selectedText(), typed);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(log.lines.isEmpty());
        }
    }
}
