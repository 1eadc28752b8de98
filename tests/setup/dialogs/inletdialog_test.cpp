/*
 * Exercises the inlet dialog against a small project on disk: a fixture writes the boundary file,
 * configures the dialog and records each list of inlets it sends. Tests then pick a patch and a
 * kind, type values, apply, and read the last stored inlet back. They cover which kinds are
 * offered, the turbulence derived from intensity and length scale, unit conversion, and the advice
 * and refusals shown as message boxes. A refused Apply must send no inlet, so those tests check
 * that the recorded signal list is empty. The unit system is global state, and tests that change
 * it set it back to 0.
 */
#include "base/units.h"
#include "setup/dialogs/boundaryfixture.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vrix::test;

namespace {

// An inlet dialog opened on a project with the patches "inlet1" and "side", as the Setup stage
// opens it.
struct InletFixture {
    // Declaration order matters: the form driver and the signal spy both refer to the dialog, so
    // it has to be built before them and destroyed after them.
    BoundaryProject project;
    Inlet dialog;
    FormDriver form{dialog};
    QSignalSpy setup{&dialog, &Inlet::inletToSetup};

    explicit InletFixture(bool heat = false, const QList<strOutlet>& outlets = {}, bool vof = false)
    {
        // The boundary file must exist before the dialog is populated from the project path. Both
        // patches start as walls, so a change of type on Apply can be seen.
        project.writeBoundary({{"inlet1", "wall"}, {"side", "wall"}});
        dialog.populateInlet(project.path());
        dialog.setExistingOutlets(outlets);
        dialog.setConfig(true, true, heat, false);
        dialog.setEnvironment({});
        dialog.setRadiation(false);
        dialog.setVofConfig(vof, "water", "air");
        dialog.setMixtureConfig(false, {}, {});
        dialog.setCombustionConfig(false, "methane-air");
        // No stored inlets, so the form opens with the values of a new one.
        dialog.setInlet({});
        dialog.updateUnitsUI();
    }

    void apply() { form.click("pushButton_apply"); }
    // The last inlet in the last list sent. At least one Apply must have succeeded, because last()
    // on an empty list is invalid.
    strInlet stored() const { return setup.last().at(0).value<QList<strInlet>>().last(); }
};

strOutlet outletOfType(const QString& type)
{
    strOutlet o;
    o.geometryName = "out";
    o.outletType = type;
    return o;
}

}  // namespace

// Opens the form in both unit systems. The velocity reads 1 in either, whereas the length scale
// and temperature are converted: 0.01 m becomes 0.032808399 ft, and 288.15 K, which is 15 °C,
// becomes 59 °F.
TEST(InletDialog, ANewPatchShowsTheValuesOfANewInlet)
{
    for (const int units : {0, 1}) {
        // The unit system is needed just while the fixture fills the form. Resetting it straight
        // away keeps later tests metric even when a check below fails.
        setUnitSystem(units);
        InletFixture f(true);
        setUnitSystem(0);
        EXPECT_EQ(f.form.combo("comboBox_inletType")->currentText(), "Velocity");
        const QStringList expected =
            units == 0 ? QStringList{"1", "0", "0", "5", "0.01", "0", "288.15"}
                       : QStringList{"1", "0", "0", "5", "0.032808399", "0", "59"};
        QStringList shown;
        for (const char* name : {"lineEdit_type1", "lineEdit_type2", "lineEdit_type3",
                                 "lineEdit_intensity", "lineEdit_length", "lineEdit_pressure",
                                 "lineEdit_temperature"})
            shown << f.form.edit(name)->text();
        EXPECT_EQ(shown, expected) << units;
        EXPECT_EQ(f.form.edit("lineEdit_fraction")->text(), "1");
    }
}

// A pressure outlet removes the pressure inlet, a mass flow outlet leaves nothing but pressure,
// and VOF removes freestream. The type " pressure " shows that spaces and case in the outlet's
// type do not matter.
TEST(InletDialog, OffersTheKindsThatTheOutletsAllow)
{
    struct Case {
        QList<strOutlet> outlets;
        bool vof;
        QStringList kinds;
    };
    const QList<Case> cases{
        {{}, false, {"Velocity", "Mass flow", "Pressure", "Open", "Freestream"}},
        {{outletOfType(" pressure ")}, false, {"Velocity", "Mass flow", "Open", "Freestream"}},
        {{outletOfType("Mass flow")}, false, {"Pressure"}},
        {{}, true, {"Velocity", "Mass flow", "Pressure", "Open"}},
    };
    for (const Case& c : cases) {
        InletFixture f(false, c.outlets, c.vof);
        EXPECT_EQ(f.form.items("comboBox_inletType"), c.kinds);
    }
    // A stored kind that is no longer offered stays at the top for its own inlet.
    InletFixture f(false, {outletOfType("Mass flow")}, true);
    strInlet stored;
    stored.geometryName = "inlet1";
    stored.inletType = "Freestream";
    // The mass flow outlet alone would leave just "Pressure", so "Freestream" can come from
    // nowhere but the stored inlet.
    f.dialog.setInlet({stored});
    EXPECT_EQ(f.form.items("comboBox_inletType"), (QStringList{"Freestream", "Pressure"}));
    EXPECT_EQ(f.form.combo("comboBox_inletType")->currentText(), "Freestream");
}

TEST(InletDialog, DerivesTheTurbulenceFromIntensityAndLengthScale)
{
    struct Case {
        const char* u;
        const char* intensity;
        const char* length;
        double I;
        double L;
        double k;
        double omega;
        double epsilon;
    };
    // First row: k = 1.5 * (10 * 0.05)^2 = 0.375, epsilon = 0.09^0.75 * k^1.5 / 0.01 = 3.7734, and
    // omega = epsilon / (0.09 * k) = 111.8. At 100 % intensity k is 400 times larger and omega 20
    // times. Zero intensity must give three zeros rather than a division by zero.
    const Case cases[] = {
        {"10", "5", "0.01", 5.0, 0.01, 0.375, 111.8033989, 3.7734},
        {"10", "100", "0.01", 100.0, 0.01, 150.0, 2236.06798, 30187.2},
        {"10", "0", "1e-7", 0.0, 1e-7, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        InletFixture f;
        f.form.type("lineEdit_type1", c.u);
        f.form.type("lineEdit_intensity", c.intensity);
        f.form.type("lineEdit_length", c.length);
        f.apply();
        ASSERT_EQ(f.setup.size(), 1);
        const strInlet i = f.stored();
        EXPECT_EQ(i.I, c.I);
        EXPECT_EQ(i.L, c.L);
        // The tolerance is relative above 1 and absolute below it, so the rows that expect zero
        // still have a usable margin.
        EXPECT_NEAR(i.k, c.k, 1e-9 * std::max(1.0, c.k));
        EXPECT_NEAR(i.omega, c.omega, 1e-4 * std::max(1.0, c.omega));
        EXPECT_NEAR(i.epsilon, c.epsilon, 1e-4 * std::max(1.0, c.epsilon));
        // The inlet gives a k-omega case the dissipation it gives a k-epsilon one.
        if (i.k > 0) {
            EXPECT_NEAR(i.omega, i.epsilon / (0.09 * i.k), 1e-9 * i.omega);
        }
    }
}

// An intensity or length scale the field does not take is refused with the field named, never
// limited into its range.
TEST(InletDialog, RefusesATurbulenceOutsideItsRangeInsteadOfLimitingIt)
{
    // The intensity bounds 0 and 100 are themselves accepted, as the test above shows, but a
    // length scale of 0 is not: the dissipation is divided by it.
    const struct {
        const char* edit;
        const char* text;
        QString message;
    } cases[] = {
        {"lineEdit_intensity", "150", "Enter a number between 0 and 100 for the turbulence intensity."},
        {"lineEdit_intensity", "-3", "Enter a number between 0 and 100 for the turbulence intensity."},
        {"lineEdit_length", "0", "Enter a number above 0, up to 1e300, for the turbulence length scale."},
    };
    for (const auto& c : cases) {
        ScopedPrompt prompt;
        InletFixture f;
        f.form.type(c.edit, c.text);
        f.apply();
        expectOneWarning(*prompt, "Inlet", c.message);
        EXPECT_TRUE(f.setup.isEmpty());
        // The refused text stays in its field and is selected, so the next key typed replaces it.
        EXPECT_TRUE(f.form.edit(c.edit)->hasSelectedText());
    }
}

// A number written with an exponent that puts it closer to zero than any number the program
// holds is told as too small, not as outside a range it lies in; zero written so, and the
// smallest numbers there are, are taken.
TEST(InletDialog, ANumberTooCloseToZeroToHoldIsToldAsSuch)
{
    // The smallest positive double is about 5e-324, so 1e-400 would silently become 0 if it were
    // just parsed. "0e-400" is a true zero and passes. The message quotes the text as written,
    // without the spaces around it.
    const struct {
        const char* text;
        QString message;  // empty: taken
        double stored;
    } cases[] = {
        {"1e-400", "1e-400 is too small a number to hold. Enter 0 or a number farther from zero "
                   "for the x-velocity.", 0},
        {" -2.5E-999 ", "-2.5E-999 is too small a number to hold. Enter 0 or a number farther "
                        "from zero for the x-velocity.", 0},
        {"0e-400", {}, 0.0},
        {"5e-324", {}, 5e-324},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedPrompt prompt;
        InletFixture f;
        f.dialog.selectPatch("inlet1");
        // Set in one go instead of key by key, so the spaces and the full exponent reach Apply
        // unchanged.
        f.form.edit("lineEdit_type1")->setText(c.text);
        f.apply();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
            ASSERT_EQ(f.setup.size(), 1);
            EXPECT_EQ(f.stored().U, c.stored);
            continue;
        }
        expectOneWarning(*prompt, "Inlet", c.message);
        EXPECT_TRUE(f.setup.isEmpty());
    }
}

// A long number shown in imperial units is read from its first digits, and applied unchanged it
// stores the exact value it was shown for.
TEST(InletDialog, ALongNumberIsShownFromItsStart)
{
    // Both kinds share the first flow field but store into different members, so each is checked
    // with its own value and unit.
    for (const char* kind : {"Velocity", "Mass flow"}) {
        InletFixture f;
        strInlet stored;
        stored.geometryName = "inlet1";
        stored.inletType = kind;
        stored.U = 0.0001;
        stored.massFlow = 2.45e-5;
        // The units stay imperial from showing to applying, since Apply reads the fields in the
        // current system. By conversion 0.0001 m/s / 0.3048 gives 0.00032808399 ft/s, and 2.45e-5
        // kg/s / 0.45359237 gives 5.40132542e-5 lb/s.
        setUnitSystem(1);
        f.dialog.setInlet({stored});
        f.dialog.selectPatch("inlet1");
        QLineEdit* first = f.form.edit("lineEdit_type1");
        // Nine significant digits at most; the field keeps the stored value behind them.
        EXPECT_EQ(first->text(), QString(kind) == "Velocity" ? "0.00032808399" : "5.40132542e-5");
        EXPECT_EQ(first->cursorPosition(), 0) << kind;
        EXPECT_EQ(f.form.edit("lineEdit_length")->cursorPosition(), 0);
        f.apply();
        setUnitSystem(0);
        ASSERT_EQ(f.setup.size(), 1);
        // Compared exactly: parsing the nine shown digits and converting them back could miss the
        // stored value in its last places.
        EXPECT_EQ(QString(kind) == "Velocity" ? f.stored().U : f.stored().massFlow,
                  QString(kind) == "Velocity" ? 0.0001 : 2.45e-5);
    }
}

// A velocity is no mass flow: switching the kind between them empties the first flow input, so
// the number typed under one unit is never stored under the other; switching between kinds
// that share the unit keeps it.
TEST(InletDialog, SwitchingBetweenVelocityAndMassFlowEmptiesTheFlowInput)
{
    ScopedPrompt prompt;
    InletFixture f;
    f.dialog.selectPatch("inlet1");
    QComboBox* kind = f.form.combo("comboBox_inletType");
    f.form.type("lineEdit_type1", "0.0126");
    // "Open" is also given by a velocity, so the number survives this switch.
    kind->setCurrentText("Open");
    EXPECT_EQ(f.form.edit("lineEdit_type1")->text(), "0.0126");
    kind->setCurrentText("Mass flow");
    EXPECT_EQ(f.form.edit("lineEdit_type1")->text(), "");
    // The emptied field is refused as a missing mass flow, which shows that the old 0.0126 is not
    // kept behind the blank text.
    f.apply();
    expectOneWarning(*prompt, "Inlet", "Enter a number between -1e300 and 1e300 for the mass flow.");
    EXPECT_TRUE(f.setup.isEmpty());
    f.form.type("lineEdit_type1", "0.02");
    // The way back empties the field too, so 0.02 has to be typed again after returning to mass
    // flow.
    kind->setCurrentText("Velocity");
    EXPECT_EQ(f.form.edit("lineEdit_type1")->text(), "");
    kind->setCurrentText("Mass flow");
    f.form.type("lineEdit_type1", "0.02");
    f.apply();
    ASSERT_EQ(f.setup.size(), 1);
    EXPECT_EQ(f.stored().massFlow, 0.02);
    // The velocity of a mass flow inlet is stored as zero, not as a leftover of the earlier kind.
    EXPECT_EQ(f.stored().U, 0.0);

    // A stored mass-flow inlet opens with its own number.
    f.dialog.setInlet({f.stored()});
    f.dialog.selectPatch("inlet1");
    EXPECT_EQ(f.form.edit("lineEdit_type1")->text(), "0.02");
}

// At 300 K the speed of sound in air is about 347 m/s, so 120 m/s gives Mach 0.35 and 250 m/s
// gives 0.72, which gets the stronger wording. 100 m/s is about 0.29 and brings no message.
TEST(InletDialog, EstimatesTheMachNumberOfAnIncompressibleInflow)
{
    struct Case {
        const char* u;
        QString box;
    };
    const Case cases[] = {
        {"120", "Recommendation: estimated Mach number is 0.35."},
        {"250", "Strong recommendation: estimated Mach number is 0.72."},
        {"100", QString()},
    };
    for (const Case& c : cases) {
        ScopedPrompt prompt;
        InletFixture f(true);
        f.form.type("lineEdit_temperature", "300");
        f.form.type("lineEdit_type1", c.u);
        f.apply();
        // The message is advice: the inlet is stored in each case, with or without it.
        ASSERT_EQ(f.setup.size(), 1) << c.u;
        if (c.box.isEmpty()) {
            EXPECT_TRUE(prompt->messages.isEmpty());
            continue;
        }
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Mach number check");
        // Just the opening is compared, so the rest of the advice can be reworded freely.
        EXPECT_TRUE(prompt->messages[0].text.startsWith(c.box)) << prompt->messages[0].text.toStdString();
    }
}

// Follows one successful Apply through the signals, the stored record, the log and the boundary
// file.
TEST(InletDialog, AppliesAMassFlowInletWithDefaultTurbulence)
{
    LogCapture log;
    InletFixture f;
    QStringList order;
    QObject::connect(&f.dialog, &Inlet::inletToSetWin, [&] { order << "view"; });
    QObject::connect(&f.dialog, &Inlet::inletToSetup, [&] { order << "setup"; });
    QObject::connect(&f.dialog, &Inlet::inletToMainWin,
                     [&](const QString& t, const QString& n) { order << t + ":" + n; });
    f.dialog.selectPatch("inlet1");
    f.form.combo("comboBox_inletType")->setCurrentText("Mass flow");
    EXPECT_EQ(f.dialog.findChild<QLabel*>("label_type1")->text(), "Mass flow, kg/s");
    // A mass flow is one number, so the field of the second velocity component is disabled.
    EXPECT_FALSE(f.form.edit("lineEdit_type2")->isEnabled());
    f.form.type("lineEdit_type1", "2.5");
    f.apply();
    // The view hears first, then setup, then the main window with the kind of boundary and the
    // patch name.
    EXPECT_EQ(order, (QStringList{"view", "setup", "Inlet:inlet1"}));
    const strInlet i = f.stored();
    EXPECT_EQ(i.massFlow, 2.5);
    EXPECT_EQ(i.U, 0.0);
    // With no velocity to work from, k, epsilon and omega are fixed defaults here instead of the
    // values derived from intensity and length scale.
    EXPECT_EQ(i.k, 0.01);
    EXPECT_EQ(i.epsilon, 0.001);
    EXPECT_EQ(i.omega, 10.0);
    EXPECT_TRUE(log.lines.contains(
        "[\u26A0\uFE0F Warning] Mass flow inlet 'inlet1': using default turbulence (k, omega, epsilon)."));
    EXPECT_TRUE(log.lines.contains("[\u2139\uFE0F Info] Inlet boundary conditons set."));
    // Apply rewrites the chosen patch from wall to patch and leaves the type of its neighbour
    // alone.
    EXPECT_TRUE(f.project.patchBlock("inlet1").contains("type            patch;"));
    EXPECT_TRUE(f.project.patchBlock("side").contains("type            wall;"));
}

// Each case switches on the model whose field it tests, since the phase fraction belongs to VOF
// and the radiation temperature to radiation. An empty temperature gets the same answer as a
// negative one.
TEST(InletDialog, RefusesBadTemperaturesAndFractionsWithoutStoringAnything)
{
    struct Case {
        bool vof;
        bool radiation;
        const char* edit;
        const char* text;
        QString title;
        QString message;
    };
    const QList<Case> cases{
        {true, false, "lineEdit_fraction", "1.5", "VOF phase composition",
         "Enter a finite phase volume fraction between 0 and 1."},
        {false, true, "lineEdit_radTemperature", "-5", "Radiation temperature",
         "Enter a finite radiation temperature above 0 K."},
        {false, true, "lineEdit_radTemperature", "", "Radiation temperature",
         "Enter a finite radiation temperature above 0 K."},
    };
    for (const Case& c : cases) {
        ScopedPrompt prompt;
        InletFixture f(true, {}, c.vof);
        f.dialog.setRadiation(c.radiation);
        f.form.edit(c.edit)->setText(c.text);
        // Taken after the fixture has written the file and before Apply, so a refused Apply that
        // still touched the boundary file would show as a difference.
        const QByteArray before = fileBytes(f.project.boundary());
        f.apply();
        expectOneWarning(*prompt, c.title, c.message);
        EXPECT_TRUE(f.setup.isEmpty());
        EXPECT_EQ(fileBytes(f.project.boundary()), before);
        EXPECT_NE(f.dialog.result(), QDialog::Accepted);
    }
}

TEST(InletDialog, TakesMixtureFractionsFromZeroToOne)
{
    struct Case {
        const char* gas1;
        const char* gas2;
        double f1;
        double f2;
    };
    // Two zeros would describe no gas at all, so the first gas gets 1. The pair 0.3 and 0.3 is
    // stored as typed, without being scaled to a sum of 1.
    const Case cases[] = {{"0", "0", 1, 0}, {"1", "0", 1, 0}, {"0.3", "0.3", 0.3, 0.3}};
    for (const Case& c : cases) {
        InletFixture f;
        // The gas name is trimmed both for the label and for the stored inlet.
        f.dialog.setMixtureConfig(true, " CH4 ", "Air");
        EXPECT_EQ(f.dialog.findChild<QLabel*>("label_gas1")->text(), "CH4");
        f.form.type("lineEdit_gas1", c.gas1);
        f.form.type("lineEdit_gas2", c.gas2);
        f.apply();
        const strInlet i = f.stored();
        EXPECT_TRUE(i.mixtureEnabled);
        EXPECT_EQ(i.mixtureGas1, "CH4");
        EXPECT_EQ(i.mixtureFraction1, c.f1);
        EXPECT_EQ(i.mixtureFraction2, c.f2);
    }
}

// Both sides of the range are refused, and the message names the gas so the user can tell which
// field is meant.
TEST(InletDialog, RefusesAMixtureFractionOutsideZeroToOne)
{
    for (const char* text : {"2", "-1"}) {
        ScopedPrompt prompt;
        InletFixture f;
        f.dialog.setMixtureConfig(true, "CH4", "Air");
        f.form.type("lineEdit_gas1", text);
        f.apply();
        expectOneWarning(*prompt, "Inlet",
                         "Enter a number between 0 and 1 for the mixture fraction of CH4.");
        EXPECT_TRUE(f.setup.isEmpty());
    }
}

// An inlet faster than any real flow is refused with its velocity fields named, as the rotating
// speed is; the bound itself is taken.
TEST(InletDialog, RefusesASpeedNoRealFlowReaches)
{
    // The limit applies to the length of the vector, not to one component: 8e4 in y and in z are
    // each below 1e5, but together give sqrt(2) * 8e4 = 113137, told as 1.13e+05. The sign plays
    // no part.
    const struct {
        const char *x, *y, *z;
        QString speed;  // refused at this speed, or taken when empty
    } cases[] = {
        {"1e6", "0", "0", "1e+06"},
        {"0", "-8e4", "8e4", "1.13e+05"},
        {"1e5", "0", "0", {}},
        {"-700", "0", "0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        ScopedPrompt prompt;
        InletFixture f;
        f.form.type("lineEdit_type1", c.x);
        f.form.type("lineEdit_type2", c.y);
        f.form.type("lineEdit_type3", c.z);
        f.apply();
        if (c.speed.isEmpty()) {
            // Taken (an incompressible case may still be told its Mach number).
            for (const auto& message : prompt->messages)
                EXPECT_FALSE(message.text.contains("no real flow")) << message.text.toStdString();
            EXPECT_EQ(f.setup.size(), 1);
            continue;
        }
        expectOneWarning(*prompt, "Inlet",
                         "Inlet 'inlet1': a velocity (x-, y- and z-Velocity) of " + c.speed +
                             " m/s is beyond the 100000 m/s no real flow reaches. Enter a "
                             "smaller velocity.");
        EXPECT_TRUE(f.setup.isEmpty());
    }
}
