/*
 * Drives the zone dialog through its widgets and checks what it shows, what it emits on Apply and
 * when it refuses to emit. The porous tests build a fixture that fills the dialog from maps and
 * shows it, then type into fields by object name and press Apply. Signal spies catch the outgoing
 * values, while a scripted prompt and a log capture record message boxes and log lines. A spy
 * records only what is emitted after its creation, so each is set up before the click it watches.
 * The rotating test builds its own dialog, because the zone kind decides which group box is
 * visible.
 */
#include "setup/dialogs/zonedialog.h"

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

// A porous zone "z" stored with the Simple model and earlier viscous/inertial vectors, and a
// zone "other" that the maps do not know.
struct PorousZones {
    Zone d;
    // Kept beside the dialog so that tests can compare the emitted vectors with the ones it was
    // given, or copy it and change only the model.
    setupPorousZoneResistance stored;

    PorousZones()
    {
        stored.viscous = {1, 2, 3};
        stored.inertial = {4, 5, 6};
        // Kind 0 gives the porous form and kind 1 the rotating one.
        d.setZoneKind(0);
        // "z" is already the current zone when the maps arrive below, so the dialog has to pick up
        // values that are set after the names.
        d.setZoneNames({"z", "other"}, "z");
        d.setPorousLossCoefficients({{"z", QVector3D(1, 2, 3)}});
        d.setPorousLengths({{"z", 0.5}});
        d.setPorousResistances({{"z", stored}});
        d.show();
    }
    // Reads the seven porous fields in a fixed order: length, viscous X to Z, then the
    // lineEdit_ksi fields X to Z. Text is read from hidden fields too, so the viscous values
    // appear in the list even under the Simple model.
    QStringList shown() const
    {
        QStringList t;
        for (const char* f : {"lineEdit_length", "lineEdit_visX", "lineEdit_visY", "lineEdit_visZ",
                              "lineEdit_ksiX", "lineEdit_ksiY", "lineEdit_ksiZ"})
            t << text(d, f);
        return t;
    }
    void selectZone(const QString& name) { child<QComboBox>(d, "comboBox_zone")->setCurrentText(name); }
};

}  // namespace

TEST(ZoneDialog, PorousZonesAreShownFromTheMaps)
{
    PorousZones z;
    EXPECT_EQ(z.d.windowTitle(), "Porous zone");
    EXPECT_FALSE(z.d.isModal());
    EXPECT_TRUE(child<QGroupBox>(z.d, "groupBox_porous")->isVisible());
    EXPECT_FALSE(child<QGroupBox>(z.d, "groupBox_rotating")->isVisible());
    // Under Simple the last three values are the loss coefficients 1, 2, 3 from their own map, not
    // the stored inertial vector 4, 5, 6.
    EXPECT_EQ(z.shown(), QStringList({"0.5", "1", "2", "3", "1", "2", "3"}));
    EXPECT_TRUE(child<QRadioButton>(z.d, "radioButton")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(z.d, "lineEdit_visX")->isVisible());
    EXPECT_EQ(child<QLabel>(z.d, "label_loss")->text(), "Loss coefficient, ξ");

    z.selectZone("other");
    // A zone missing from the maps falls back to length 1 and zero resistances instead of keeping
    // the numbers of the zone shown before.
    EXPECT_EQ(z.shown(), QStringList({"1", "0", "0", "0", "0", "0", "0"}));

    // Viscous/Inertial shows both columns and locks the length.
    setupPorousZoneResistance vi = z.stored;
    // The lower-case spelling must still select the second radio button, so the model name is not
    // matched by exact case.
    vi.model = "viscous/inertial";
    z.d.setPorousResistances({{"z", vi}});
    z.selectZone("z");
    EXPECT_TRUE(child<QRadioButton>(z.d, "radioButton_2")->isChecked());
    // The lineEdit_ksi fields serve both models: the same three widgets that held 1, 2, 3 now hold
    // the inertial 4, 5, 6, and label_loss changes with them.
    EXPECT_EQ(z.shown(), QStringList({"0.5", "1", "2", "3", "4", "5", "6"}));
    EXPECT_TRUE(child<QLineEdit>(z.d, "lineEdit_visX")->isVisible());
    EXPECT_FALSE(child<QLineEdit>(z.d, "lineEdit_length")->isEnabled());
    EXPECT_EQ(child<QLabel>(z.d, "label_loss")->text(), "Inertial");
    EXPECT_EQ(child<QLineEdit>(z.d, "lineEdit_ksiY")->toolTip(),
              "Inertial resistance [Pa·s²/m³], at the selected fluid reference density.");
}

TEST(ZoneDialog, SimpleApplyEmitsCoefficientsThenResistanceAndCloses)
{
    vrix::test::LogCapture log;
    PorousZones z;
    QStringList order;
    QSignalSpy porous(&z.d, &Zone::porousToSetup);
    QSignalSpy resistance(&z.d, &Zone::porousResistanceToSetup);
    // Two separate spies cannot tell which signal came first, so both handlers append to one
    // shared list.
    QObject::connect(&z.d, &Zone::porousToSetup, [&] { order << "porous"; });
    QObject::connect(&z.d, &Zone::porousResistanceToSetup, [&] { order << "resistance"; });
    type(z.d, "lineEdit_ksiX", "5");
    type(z.d, "lineEdit_ksiY", "5");
    // Zero is a valid loss coefficient; only negative values are refused, whereas a length of zero
    // is refused as well.
    type(z.d, "lineEdit_ksiZ", "0");
    type(z.d, "lineEdit_length", "0.2");
    click(z.d, "pushButton_apply");

    EXPECT_EQ(order, QStringList({"porous", "resistance"}));
    ASSERT_EQ(porous.count(), 1);
    EXPECT_EQ(porous[0], QVariantList({"z", 5.0, 5.0, 0.0, 0.2}));
    const auto r = resistance[0][1].value<setupPorousZoneResistance>();
    EXPECT_EQ(resistance[0][0].toString(), "z");
    EXPECT_EQ(r.model, "Simple");
    // A Simple apply sends the stored viscous and inertial vectors back untouched. The typed 5, 5,
    // 0 are loss coefficients and must not replace the inertial 4, 5, 6.
    EXPECT_EQ(r.viscous, z.stored.viscous);
    EXPECT_EQ(r.inertial, z.stored.inertial);
    EXPECT_FALSE(z.d.isVisible());
    EXPECT_EQ(log.lines.size(), 1);
}

TEST(ZoneDialog, RefusedPorousInputChangesNothing)
{
    // One refused input: the value is typed into the field under the chosen model, and the message
    // is the complete text expected in the box.
    struct Case {
        const char* name;
        bool viscousInertial;
        const char* field;
        QString value;
        QString message;
    };
    const QString coefficients =
        "Porous zone 'z': enter finite, nonnegative resistance coefficients";
    // An empty Simple field gets a general message, while a number outside its range gets one that
    // names the field. Under Viscous/Inertial even unreadable text names its field, and the
    // message leaves out the length because that field is locked there.
    const std::vector<Case> cases = {
        {"empty X", false, "lineEdit_ksiX", "", "Enter numeric resistance values and length."},
        {"zero length", false, "lineEdit_length", "0",
         coefficients + " and a positive length (length)."},
        {"negative loss", false, "lineEdit_ksiZ", "-1",
         coefficients + " and a positive length (loss coefficient Z)."},
        {"negative viscous", true, "lineEdit_visY", "-1", coefficients + " (viscous Y)."},
        {"unreadable inertial", true, "lineEdit_ksiX", "x", coefficients + " (inertial X)."},
    };
    // Each case gets a new prompt, log and dialog, so the counts below start at zero and no typed
    // text carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vrix::test::ScopedPrompt prompt;
        vrix::test::LogCapture log;
        PorousZones z;
        // The model has to be switched before typing: the switch reloads the lineEdit_ksi fields,
        // which would replace text typed earlier.
        if (c.viscousInertial)
            click(z.d, "radioButton_2");
        QSignalSpy porous(&z.d, &Zone::porousToSetup);
        QSignalSpy resistance(&z.d, &Zone::porousResistanceToSetup);
        type(z.d, c.field, c.value);
        click(z.d, "pushButton_apply");
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Porous zone");
        EXPECT_EQ(prompt->messages[0].text, c.message);
        EXPECT_EQ(porous.count() + resistance.count(), 0);
        EXPECT_TRUE(z.d.isVisible());
        EXPECT_EQ(text(z.d, c.field), c.value) << "the typed text stays";
        EXPECT_TRUE(log.lines.isEmpty());
        // The maps still hold what they were given.
        z.selectZone("other");
        // Choosing "z" while it is already current would not change the combo box index, so the
        // detour through "other" is what makes the fields reload.
        z.selectZone("z");
        // The Simple values return even in the cases that clicked the second radio button, so
        // changing the model without a successful apply is not remembered for the zone.
        EXPECT_EQ(z.shown(), QStringList({"0.5", "1", "2", "3", "1", "2", "3"}));
    }
}

// Each model keeps its own draft of the shared lineEdit_ksi fields. The 7 typed under Simple and
// the 44 typed under Viscous/Inertial pass through the same widget, and each must come back when
// its model is chosen again.
TEST(ZoneDialog, SwitchingModelsKeepsTypedValuesUntilAnotherZoneIsShown)
{
    PorousZones z;
    type(z.d, "lineEdit_ksiX", "7");
    type(z.d, "lineEdit_length", "abc");
    click(z.d, "radioButton_2");
    // The unreadable length stays on show after the switch, while the lineEdit_ksi fields change
    // from 7, 2, 3 to the stored inertial 4, 5, 6.
    EXPECT_EQ(z.shown(), QStringList({"abc", "1", "2", "3", "4", "5", "6"}));
    type(z.d, "lineEdit_visX", "11");
    type(z.d, "lineEdit_ksiX", "44");
    click(z.d, "radioButton");
    EXPECT_EQ(text(z.d, "lineEdit_ksiX"), "7");
    click(z.d, "radioButton_2");
    EXPECT_EQ(text(z.d, "lineEdit_visX"), "11");
    EXPECT_EQ(text(z.d, "lineEdit_ksiX"), "44");

    // The bad length typed under Simple does not stop a Viscous/Inertial apply; the stored one
    // is sent instead.
    QSignalSpy porous(&z.d, &Zone::porousToSetup);
    QSignalSpy resistance(&z.d, &Zone::porousResistanceToSetup);
    click(z.d, "pushButton_apply");
    ASSERT_EQ(porous.count(), 1);
    // The loss coefficients typed under Simple travel with the Viscous/Inertial resistance.
    EXPECT_EQ(porous[0], QVariantList({"z", 7.0, 2.0, 3.0, 0.5}));
    const auto r = resistance[0][1].value<setupPorousZoneResistance>();
    EXPECT_EQ(r.model, "Viscous/Inertial");
    // Only the X components were typed; Y and Z come from the stored vectors 1, 2, 3 and 4, 5, 6.
    EXPECT_EQ(r.viscous, (setupVector{11, 2, 3}));
    EXPECT_EQ(r.inertial, (setupVector{44, 5, 6}));

    // A new fixture starts from the map values, free of the drafts and the apply above. Leaving
    // the zone drops its draft, so the typed 7 gives way to the stored 1.
    PorousZones fresh;
    fresh.selectZone("z");
    type(fresh.d, "lineEdit_ksiX", "7");
    fresh.selectZone("other");
    fresh.selectZone("z");
    EXPECT_EQ(text(fresh.d, "lineEdit_ksiX"), "1");
}

TEST(ZoneDialog, LossCoefficientsStayInSinglePrecision)
{
    PorousZones z;
    QSignalSpy porous(&z.d, &Zone::porousToSetup);
    type(z.d, "lineEdit_ksiX", "0.1");
    click(z.d, "pushButton_apply");
    ASSERT_EQ(porous.count(), 1);
    // 0.1 has no exact float form; the nearest float widened to double is 0.10000000149011612. An
    // exact comparison therefore fails if the coefficient is carried as a double along the way.
    EXPECT_EQ(porous[0][1].toDouble(), 0.10000000149011612);
    // The padded name must still resolve to "z"; the unknown zone "other" would show 0 here. The
    // field must also read 0.1 and not the long widened digits.
    z.d.setZoneNames({"z", "other"}, " z ");
    EXPECT_EQ(text(z.d, "lineEdit_ksiX"), "0.1");
}

TEST(ZoneDialog, ImperialUnits)
{
    // The unit choice has to be in place before the fixture builds its dialog.
    casewidetest::ImperialUnits imperial;
    PorousZones z;
    EXPECT_EQ(child<QLabel>(z.d, "label_length")->text(), "Length, ft");
    type(z.d, "lineEdit_length", "1");
    QSignalSpy porous(&z.d, &Zone::porousToSetup);
    click(z.d, "pushButton_apply");
    ASSERT_EQ(porous.count(), 1);
    // Signals carry metric values whatever the display units: 1 ft typed is 0.3048 m sent.
    EXPECT_DOUBLE_EQ(porous[0][4].toDouble(), 0.3048);

    PorousZones vi;
    click(vi.d, "radioButton_2");
    EXPECT_EQ(child<QLineEdit>(vi.d, "lineEdit_visX")->toolTip(),
              "Viscous resistance [psi·s/ft²], at the selected fluid reference properties.");
    type(vi.d, "lineEdit_visX", "1");
    type(vi.d, "lineEdit_ksiX", "1");
    QSignalSpy resistance(&vi.d, &Zone::porousResistanceToSetup);
    click(vi.d, "pushButton_apply");
    ASSERT_EQ(resistance.count(), 1);
    const auto r = resistance[0][1].value<setupPorousZoneResistance>();
    // One psi is 6894.757 Pa, so 1 psi·s/ft² becomes about 74214.5 Pa·s/m². The inertial unit has
    // one more foot in its denominator, which makes 1 typed there about 243486.
    EXPECT_DOUBLE_EQ(r.viscous[0], 6894.757 / (0.3048 * 0.3048));
    EXPECT_DOUBLE_EQ(r.inertial[0], 6894.757 / (0.3048 * 0.3048 * 0.3048));
}

TEST(ZoneDialog, RotatingZones)
{
    vrix::test::ScopedPrompt prompt;
    Zone d;
    d.setZoneKind(1);
    d.setZoneNames({"fan", "rotor"}, "rotor");
    // The axis map knows only "fan" and the speed map only "rotor", so the current zone shows the
    // default axis 0 0 1 next to a stored speed.
    d.setRotatingAxes({{"fan", "1 0 0"}});
    d.setRotatingSpeeds({{"rotor", 1234.5678}});
    d.show();
    EXPECT_EQ(d.windowTitle(), "Rotating zone");
    EXPECT_FALSE(child<QGroupBox>(d, "groupBox_porous")->isVisible());
    EXPECT_EQ(text(d, "lineEdit_axis"), "0 0 1");
    // All eight digits must survive; formatting with six significant digits would show 1234.57.
    EXPECT_EQ(text(d, "lineEdit_speed"), "1234.5678");

    QSignalSpy rotating(&d, &Zone::rotatingToSetup);
    type(d, "lineEdit_axis", "1 0 0");
    type(d, "lineEdit_speed", "1500");
    click(d, "pushButton_apply");
    ASSERT_EQ(rotating.count(), 1);
    EXPECT_EQ(rotating[0], QVariantList({"rotor", "1 0 0", 1500.0}));
    EXPECT_TRUE(d.isVisible()) << "a rotating apply leaves the dialog open";

    // An empty axis is refused silently (the setup check judges axis texts); a speed that is no
    // case number, or one the check the main window gives refuses, with a box naming the field.
    d.setSpeedCheck([](const QString& zone, const QString& axis, double rpm) {
        return rpm > 1e4 ? QStringLiteral("%1 %2 %3 too fast").arg(zone, axis).arg(rpm)
                         : QString();
    });
    // An empty box text means that the refusal must show no message.
    struct Refused {
        const char* axis;
        const char* speed;
        QString box;
    };
    // "inf" is text that Qt can read as a number, so it needs the range limit to be refused and
    // gets the same message as "fast".
    const Refused refused[] = {
        {" ", "1500", {}},
        {"1 0 0", "fast",
         "Enter a number between -1e300 and 1e300 for the rotating speed (Speed, rpm)."},
        {"1 0 0", "inf",
         "Enter a number between -1e300 and 1e300 for the rotating speed (Speed, rpm)."},
        {"1 0 0", "20000", "rotor 1 0 0 20000 too fast"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.speed);
        // One prompt serves the whole test, so earlier messages are cleared to let each case count
        // its own.
        prompt->messages.clear();
        type(d, "lineEdit_axis", r.axis);
        type(d, "lineEdit_speed", r.speed);
        click(d, "pushButton_apply");
        // The count stays at the one apply that succeeded before the loop.
        EXPECT_EQ(rotating.count(), 1);
        if (r.box.isEmpty()) {
            EXPECT_TRUE(prompt->messages.isEmpty());
            continue;
        }
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Rotating zone");
        EXPECT_EQ(prompt->messages[0].text, r.box);
        EXPECT_EQ(d.focusWidget(), child<QLineEdit>(d, "lineEdit_speed"));
    }
    // The axis still holds "1 0 0" from the last refused case, and 9000 is below the check's limit
    // of 10000, so the same dialog can apply again after refusals.
    type(d, "lineEdit_speed", "9000");
    click(d, "pushButton_apply");
    ASSERT_EQ(rotating.count(), 2);
    EXPECT_EQ(rotating[1], QVariantList({"rotor", "1 0 0", 9000.0}));
}
