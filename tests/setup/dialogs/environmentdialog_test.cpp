/*
 * Drives the operating conditions dialog as a user would: heat and VOF are switched, fields are
 * typed into, Apply is clicked, and the emitted signals are compared with the expected record. One
 * helper listens to the four outgoing signals for a single click and returns their order and
 * payload together. Heat or VOF must be on before the buoyancy box can be used, so tests that need
 * buoyancy switch one of them on first. Refusals and closing without Apply are checked by counting
 * signals instead.
 */
#include "setup/dialogs/environmentdialog.h"

#include "boundaryfixture.h"
#include "casewidetesting.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <QCheckBox>
#include <QSignalSpy>

#include <vector>

using casewidetest::child;
using casewidetest::text;
using casewidetest::type;

namespace {

// What one Apply sent: the signal names in order and the record.
struct Applied {
    // Names are appended as the signals arrive, so a missing, repeated or reordered signal changes
    // the list.
    QStringList order;
    setupEnvironment env;
    // Start values that differ from what the first test expects, -1 for the pressures and true for
    // the flag, so a signal that fails to arrive shows there as a mismatch.
    double pRefSetup = -1, pRefPost = -1;
    bool buoyancy = true;
};

Applied apply(Environment& d)
{
    Applied a;
    // The connections are tied to this local object and end when it is destroyed on return.
    // Without it the lambdas would keep references to a finished call, and a second apply on the
    // same dialog would write through them.
    QObject context;
    QObject::connect(&d, &Environment::envToSetup, &context, [&](const setupEnvironment& e) {
        a.order << "envToSetup";
        a.env = e;
    });
    QObject::connect(&d, &Environment::envPToSetup, &context, [&](double p) {
        a.order << "envPToSetup";
        a.pRefSetup = p;
    });
    QObject::connect(&d, &Environment::envToPost, &context, [&](double p) {
        a.order << "envToPost";
        a.pRefPost = p;
    });
    QObject::connect(&d, &Environment::envToMainWin, &context, [&](bool b) {
        a.order << "envToMainWin";
        a.buoyancy = b;
    });
    // The lambdas run while the dialog emits, so the record is complete once the click returns.
    casewidetest::click(d, "pushButton");
    return a;
}

}  // namespace

TEST(EnvironmentDialog, WithoutHeatOrVofBuoyancyIsOffAndItsValuesStay)
{
    vrix::test::LogCapture log;
    // Neither heat nor VOF is switched on here, which is why the box and the four buoyancy fields
    // start disabled.
    Environment d;
    d.show();
    EXPECT_EQ(d.objectName(), "Environment");
    EXPECT_EQ(d.windowTitle(), "Operating Conditions");
    auto* box = child<QCheckBox>(d, "checkBox_buoyancy");
    EXPECT_FALSE(box->isEnabled());
    for (const char* field : {"lineEdit_TRef", "lineEdit_gx", "lineEdit_gy", "lineEdit_gz"})
        EXPECT_FALSE(child<QLineEdit>(d, field)->isEnabled()) << field;

    // A stored buoyancy ticks the box, but without heat or VOF it does not apply; the stored
    // temperature and gravity stay for when it does.
    setupEnvironment stored;
    stored.buoyancy = true;
    stored.TRef = 300;
    stored.g = {1, 2, 3};
    d.loadEnvironmentToUi(stored);
    EXPECT_TRUE(box->isChecked());
    // The record's pressure was not set above, so this is the value an untouched record shows.
    EXPECT_EQ(text(d, "lineEdit_pRef"), "101325");
    EXPECT_EQ(text(d, "lineEdit_TRef"), "300");
    type(d, "lineEdit_pRef", "90000");

    const Applied a = apply(d);
    // The whole record goes out first, then the pressure alone to setup and post, and the buoyancy
    // flag last.
    EXPECT_EQ(a.order, QStringList({"envToSetup", "envPToSetup", "envToPost", "envToMainWin"}));
    EXPECT_EQ(a.env.pRefAbs, 90000);
    // The box is still ticked, yet the record says false: the tick counts only while heat or VOF
    // makes buoyancy available.
    EXPECT_FALSE(a.env.buoyancy);
    EXPECT_EQ(a.env.TRef, 300);
    EXPECT_EQ(a.env.g, (setupVector{1, 2, 3}));
    EXPECT_EQ(a.pRefSetup, 90000);
    EXPECT_EQ(a.pRefPost, 90000);
    EXPECT_FALSE(a.buoyancy);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    // The capture was created before the dialog, so this one line covers construction, loading and
    // Apply together.
    EXPECT_EQ(log.lines.size(), 1);
}

TEST(EnvironmentDialog, BuoyancySendsTheTypedValues)
{
    struct Case {
        const char* name;
        bool heat, vof;
        QString boxText;
        bool temperatureEditable;
        // A null string leaves the field as the dialog opened it. It is told from an empty one by
        // isNull().
        QString pRef, TRef, gx, gy, gz;
        setupEnvironment expected;
    };
    const std::vector<Case> cases = {
        // The initial texts: gravity (0, 0, -9.8), not the -9.81 sent without buoyancy.
        {"fresh, heat on", true, false, "Buoyancy", true, {}, {}, {}, {}, {},
         {101325, true, 288.15, {0, 0, -9.8}}},
        {"heat on, typed", true, false, "Buoyancy", true, "1e5", " 300 ", "0.5", "0", "-9.81",
         {1e5, true, 300, {0.5, 0, -9.81}}},
        // Under VOF the temperature is not editable, but its text is still sent.
        {"VOF", false, true, "Gravity", false, {}, "310", "0", "-9.81", "0",
         {101325, true, 310, {0, -9.81, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment d;
        d.show();
        // Both switches come before the click, because a disabled box ignores the mouse.
        d.setVofEnabled(c.vof);
        d.setHeatEnabled(c.heat);
        auto* box = child<QCheckBox>(d, "checkBox_buoyancy");
        EXPECT_EQ(box->text(), c.boxText);
        EXPECT_TRUE(box->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->isChecked());
        EXPECT_EQ(child<QLineEdit>(d, "lineEdit_TRef")->isEnabled(), c.temperatureEditable);
        EXPECT_TRUE(child<QLineEdit>(d, "lineEdit_gz")->isEnabled());
        // The temperature field is set directly where the user could not type into it.
        if (!c.TRef.isNull() && !c.temperatureEditable)
            child<QLineEdit>(d, "lineEdit_TRef")->setText(c.TRef);
        const std::pair<const char*, QString> typed[] = {{"lineEdit_pRef", c.pRef},
                                                         {"lineEdit_TRef", c.TRef},
                                                         {"lineEdit_gx", c.gx},
                                                         {"lineEdit_gy", c.gy},
                                                         {"lineEdit_gz", c.gz}};
        // Disabled fields are skipped, so the temperature under VOF keeps the text set directly
        // above. The typed " 300 " must arrive as 300, its spaces ignored.
        for (const auto& [field, value] : typed)
            if (!value.isNull() && child<QLineEdit>(d, field)->isEnabled())
                type(d, field, value);
        const Applied a = apply(d);
        EXPECT_EQ(a.env, c.expected);
        EXPECT_EQ(a.pRefPost, c.expected.pRefAbs);
        EXPECT_TRUE(a.buoyancy);
    }
}

// Text that is no number is refused with its field named: nothing is sent, the dialog stays.
TEST(EnvironmentDialog, RefusesTextThatIsNoNumber)
{
    // A decimal comma, letters and an empty field take the same path; the message differs just in
    // the quantity it names.
    const struct {
        const char* field;
        const char* text;
        QString message;
    } cases[] = {
        {"lineEdit_pRef", "1,5", "Enter a number between -1e300 and 1e300 for the reference pressure."},
        {"lineEdit_TRef", "abc", "Enter a number between -1e300 and 1e300 for the reference temperature."},
        {"lineEdit_gy", "", "Enter a number between -1e300 and 1e300 for the y-gravity."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        vrix::test::ScopedPrompt prompt;
        Environment d;
        QSignalSpy spy(&d, &Environment::envToSetup);
        // Heat and the tick together open the temperature and gravity fields, so that the bad text
        // can be typed into them.
        d.setHeatEnabled(true);
        child<QCheckBox>(d, "checkBox_buoyancy")->setChecked(true);
        type(d, c.field, c.text);
        child<QPushButton>(d, "pushButton")->click();
        vrix::test::expectOneWarning(*prompt, "Operating Conditions", c.message);
        EXPECT_EQ(spy.count(), 0);
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
}

// Follows the tick and the enabled fields through a sequence of switches: VOF beside heat locks
// the temperature but keeps the tick, while losing heat with VOF off clears it.
TEST(EnvironmentDialog, SwitchingHeatOffUnticksTheBox)
{
    Environment d;
    QSignalSpy spy(&d, &Environment::envToSetup);
    d.setHeatEnabled(true);
    auto* box = child<QCheckBox>(d, "checkBox_buoyancy");
    box->setChecked(true);
    d.setVofEnabled(true);
    EXPECT_TRUE(box->isChecked()) << "VOF beside heat keeps it";
    EXPECT_FALSE(child<QLineEdit>(d, "lineEdit_TRef")->isEnabled());
    d.setVofEnabled(false);
    EXPECT_TRUE(child<QLineEdit>(d, "lineEdit_TRef")->isEnabled());
    d.setHeatEnabled(false);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    // Heat coming back enables the box again but does not restore the earlier tick, so the gravity
    // fields remain disabled.
    d.setHeatEnabled(true);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(child<QLineEdit>(d, "lineEdit_gx")->isEnabled());
    d.reject();
    EXPECT_EQ(spy.count(), 0) << "closing without Apply sends nothing";
}

// In imperial units the operating conditions are shown and typed in psi, °F and ft/s² and sent
// in SI: values applied as shown keep every digit, typed ones are converted.
TEST(EnvironmentDialog, ImperialUnitsShowAndTakePsiFahrenheitAndFeet)
{
    // Created before the dialog and kept to the end of the test, so showing and applying use the
    // same units.
    casewidetest::ImperialUnits imperial;
    Environment d;
    d.setHeatEnabled(true);
    setupEnvironment stored;
    stored.pRefAbs = 101325;
    stored.buoyancy = true;
    stored.TRef = 300;
    stored.g = {0, 0, -9.81};
    d.loadEnvironmentToUi(stored);
    const std::pair<const char*, const char*> labels[] = {
        {"label", "Reference pressure, psi"}, {"label_2", "Reference temperature, °F"},
        {"label_3", "g(x), ft/s²"},           {"label_5", "g(z), ft/s²"}};
    for (const auto& [label, shown] : labels)
        EXPECT_EQ(child<QLabel>(d, label)->text(), shown);
    // 101325 Pa / 6894.757 is about 14.69595 psi; 300 K is 26.85 °C, and 26.85 * 1.8 + 32 = 80.33
    // °F; -9.81 / 0.3048 is about -32.18504 ft/s².
    EXPECT_NEAR(text(d, "lineEdit_pRef").toDouble(), 14.6959488, 1e-6);
    EXPECT_NEAR(text(d, "lineEdit_TRef").toDouble(), 80.33, 1e-9);
    EXPECT_NEAR(text(d, "lineEdit_gz").toDouble(), -32.1850394, 1e-6);
    // Exact equality, although the texts are converted: untouched fields must give back the loaded
    // values, not a number parsed from the display.
    EXPECT_EQ(apply(d).env, stored);

    d.loadEnvironmentToUi(stored);
    type(d, "lineEdit_pRef", "15");
    type(d, "lineEdit_TRef", "68");
    type(d, "lineEdit_gz", "-32.174");
    const setupEnvironment typed = apply(d).env;
    // Typed values do go through the conversion: 68 °F is (68 - 32) / 1.8 = 20 °C, or 293.15 K.
    // The x-gravity was not typed and stays exactly 0.
    EXPECT_NEAR(typed.pRefAbs, 15 * 6894.757, 1e-9);
    EXPECT_NEAR(typed.TRef, 293.15, 1e-12);
    EXPECT_NEAR(typed.g[2], -32.174 * 0.3048, 1e-12);
    EXPECT_EQ(typed.g[0], 0.0);
}
