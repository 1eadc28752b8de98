/*
 * Drives the outlet dialog against a small project on disk and checks what it offers, stores,
 * writes and refuses. OutletFixture writes the project, runs the dialog's setup calls in one order
 * and records outletToSetup; the tests then fill fields through the form driver, press Apply and
 * read the record carried by the last signal. The boundary file is the second output: an accepted
 * Apply changes the patch type there, while a refused one must leave its bytes alone. The unit
 * system lives outside the fixture, so the test that changes it also puts it back.
 */
#include "base/units.h"
#include "setup/dialogs/boundaryfixture.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vrix::test;

namespace {

// The type is passed on exactly as given, so a case can hand the dialog untidy text such as
// "velocity " with its small letter and trailing blank.
strInlet inletOfType(const QString& type)
{
    strInlet i;
    i.geometryName = "in";
    i.inletType = type;
    return i;
}

// An outlet dialog opened on the patch "outlet", as the Setup stage opens it.
struct OutletFixture {
    // Members are built in this order: the form driver and the spy both take the dialog, so they
    // must stay below it.
    BoundaryProject project;
    Outlet dialog;
    FormDriver form{dialog};
    // Listens before the constructor body runs, so a signal sent during setup would be counted
    // too.
    QSignalSpy setup{&dialog, &Outlet::outletToSetup};

    explicit OutletFixture(const QList<strInlet>& inlets = {}, bool heat = false, bool vof = false)
    {
        // Both patches start as walls, which lets a test see that Apply changes "outlet" and
        // leaves "other" as it was. The file has to exist before the dialog is given the project
        // path.
        project.writeBoundary({{"outlet", "wall"}, {"other", "wall"}});
        dialog.populateOutlet(project.path());
        dialog.setExistingInlets(inlets);
        dialog.setConfig(true, true, heat);
        dialog.setEnvironment({});
        dialog.setRadiation(false);
        dialog.setVofConfig(vof, {}, {});
        dialog.setOutlet({});
        dialog.updateUnitsUI();
    }

    void apply() { form.click("pushButton_apply"); }
    // Needs at least one accepted Apply before it, because last() on an empty spy is invalid.
    strOutlet stored() const { return setup.last().at(0).value<QList<strOutlet>>().last(); }
};

}  // namespace

TEST(OutletDialog, OffersTheKindsThatTheInletsAllow)
{
    struct Case {
        QList<strInlet> inlets;
        bool vof;
        QStringList kinds;
    };
    // Each inlet narrows the choice and the results intersect: a pressure inlet leaves Mass flow,
    // a velocity inlet leaves Pressure and Open, and both together leave nothing. VOF removes Mass
    // flow even without inlets.
    const QList<Case> cases{
        {{}, false, {"Pressure", "Open", "Mass flow"}},
        {{inletOfType("Pressure")}, false, {"Mass flow"}},
        {{inletOfType("velocity ")}, false, {"Pressure", "Open"}},
        {{inletOfType("Pressure"), inletOfType("Velocity")}, false, {}},
        {{}, true, {"Pressure", "Open"}},
    };
    for (const Case& c : cases) {
        OutletFixture f(c.inlets, false, c.vof);
        EXPECT_EQ(f.form.items("comboBox_outletType"), c.kinds);
    }
    // A stored mass-flow outlet keeps its kind at the top.
    OutletFixture f({inletOfType("Velocity")});
    strOutlet stored;
    stored.geometryName = "outlet";
    stored.outletType = "Mass flow";
    f.dialog.setOutlet({stored});
    // The velocity inlet alone would give just Pressure and Open, so the first entry can come only
    // from the stored record.
    EXPECT_EQ(f.form.items("comboBox_outletType"), (QStringList{"Mass flow", "Pressure", "Open"}));
    EXPECT_EQ(f.form.combo("comboBox_outletType")->currentText(), "Mass flow");
}

TEST(OutletDialog, StoresTheBackflowTurbulenceByKind)
{
    struct Case {
        const char* kind;
        const char* ux;
        double k;
        double epsilon;
        double omega;
    };
    // Last row: k = 1.5 * (10 * 0.05)^2 = 0.375, epsilon = 0.09^0.75 * 0.375^1.5 / 0.01 = 3.7734,
    // omega = 3.7734 / (0.09 * 0.375) = 111.80. The Pressure row types a velocity of 3 and still
    // expects U = 0 and the fixed small values.
    const Case cases[] = {
        {"Pressure", "3", 1e-6, 1e-6, 1.0},
        {"Open", "0", 0.0, 0.0, 0.0},
        {"Open", "10", 0.375, 3.7734, 111.8034},
    };
    for (const Case& c : cases) {
        OutletFixture f;
        f.form.combo("comboBox_outletType")->setCurrentText(c.kind);
        EXPECT_EQ(f.dialog.findChild<QGroupBox*>("groupBox_turbulence")->isEnabled(),
                  QString(c.kind) == "Open");
        f.form.type("lineEdit_ux", c.ux);
        f.form.type("lineEdit_length", "0.01");
        f.apply();
        // Stops the test when nothing was sent, since stored() reads the last signal.
        ASSERT_EQ(f.setup.size(), 1);
        const strOutlet o = f.stored();
        EXPECT_EQ(o.U, QString(c.kind) == "Open" ? QString(c.ux).toDouble() : 0.0);
        // The tolerance is relative, with a floor of 1e-10 so that the rows expecting zero still
        // have a usable margin.
        EXPECT_NEAR(o.k, c.k, 1e-4 * std::max(c.k, 1e-6));
        EXPECT_NEAR(o.epsilon, c.epsilon, 1e-4 * std::max(c.epsilon, 1e-6));
        EXPECT_NEAR(o.omega, c.omega, 1e-4 * std::max(c.omega, 1e-6));
        // With k = 0 the ratio would divide by zero, so the still-air row skips it.
        if (QString(c.kind) == "Open" && o.k > 0) {
            EXPECT_NEAR(o.omega, o.epsilon / (0.09 * o.k), 1e-9 * o.omega);
        }
    }
}

TEST(OutletDialog, ConvertsImperialInputs)
{
    // Set before the dialogs are built, so that both label and convert in imperial units from the
    // start.
    setUnitSystem(1);
    OutletFixture f({}, true);
    f.form.type("lineEdit_type", "1");
    f.form.type("lineEdit_temperature", "100");
    f.apply();
    OutletFixture massFlow({}, true);
    massFlow.form.combo("comboBox_outletType")->setCurrentText("Mass flow");
    massFlow.form.type("lineEdit_type", "2");
    massFlow.apply();
    // Restored before the checks. The records already sit in the spies, so the switch cannot alter
    // them.
    setUnitSystem(0);
    // 1 psi is 6894.757 Pa, 100 °F is (100 - 32) * 5 / 9 + 273.15 = 310.928 K, and 2 lb/s is 2 *
    // 0.45359237 = 0.90718474 kg/s.
    EXPECT_NEAR(f.stored().pressure, 6894.757, 1e-9);
    EXPECT_NEAR(f.stored().temperature, 310.92777777777775, 1e-9);
    EXPECT_NEAR(massFlow.stored().massFlow, 0.90718474, 1e-12);
    EXPECT_EQ(massFlow.stored().pressure, 0.0);
}

TEST(OutletDialog, ApplyingTwiceKeepsOneRecordWithTheSecondValues)
{
    LogCapture log;
    OutletFixture f;
    QStringList order;
    QObject::connect(&f.dialog, &Outlet::outletToSetWin, [&] { order << "view"; });
    QObject::connect(&f.dialog, &Outlet::outletToSetup, [&] { order << "setup"; });
    QObject::connect(&f.dialog, &Outlet::outletToMainWin,
                     [&](const QString& t, const QString& n) { order << t + ":" + n; });
    f.form.type("lineEdit_type", "10");
    f.apply();
    f.form.type("lineEdit_type", "20");
    f.apply();
    // The order within one Apply counts as well: view, then setup, then main window, and the
    // second Apply repeats all three.
    EXPECT_EQ(order, (QStringList{"view", "setup", "Outlet:outlet", "view", "setup", "Outlet:outlet"}));
    EXPECT_EQ(f.dialog.outletList().size(), 1);
    EXPECT_EQ(f.stored().pressure, 20.0);
    EXPECT_EQ(log.lines.count("[\u2139\uFE0F Info] Outlet boundary conditions set."), 2);
    EXPECT_TRUE(f.project.patchBlock("outlet").contains("type            patch;"));
    EXPECT_TRUE(f.project.patchBlock("other").contains("type            wall;"));
}

TEST(OutletDialog, RefusesBadBackflowInputs)
{
    struct Case {
        bool vof;
        bool radiation;
        bool combustion;
        const char* edit;
        const char* text;
        QString title;
        QString message;
    };
    const QList<Case> cases{
        {false, false, true, "lineEdit_temperature", "abc", "Backflow composition",
         "Backflow temperature must be above 0 K."},
        {false, true, false, "lineEdit_radTemperature", "0", "Radiation temperature",
         "Enter a finite radiation temperature above 0 K."},
        {true, false, false, "lineEdit_fraction", "2", "VOF backflow composition",
         "Enter a finite backflow phase volume fraction between 0 and 1."},
    };
    for (const Case& c : cases) {
        ScopedPrompt prompt;
        OutletFixture f({}, true, c.vof);
        f.dialog.setRadiation(c.radiation);
        f.dialog.setCombustionConfig(c.combustion, "methane-air");
        // setText places the text without key presses, so "abc" reaches Apply even if the field
        // filters typing.
        f.form.edit(c.edit)->setText(c.text);
        // Read after the setup calls, so a difference later can come only from Apply.
        const QByteArray before = fileBytes(f.project.boundary());
        f.apply();
        expectOneWarning(*prompt, c.title, c.message);
        EXPECT_TRUE(f.setup.isEmpty());
        EXPECT_EQ(fileBytes(f.project.boundary()), before);
    }
    // Without composition a negative backflow temperature is stored as typed.
    OutletFixture f({}, true);
    f.form.type("lineEdit_temperature", "-5");
    f.apply();
    EXPECT_EQ(f.stored().temperature, -5.0);
}
