/*
 * Exercises an Interface dialog through its named widgets against a written boundary file,
 * checking what it offers, refuses and emits. The fixture feeds the dialog its patches, case
 * context, VOF setup and stored interfaces in that order; a test then edits fields and clicks
 * Apply. Results come from recorded signals or the dialog's own list, refusals from a scripted
 * prompt. The unit system is global state: imperial tests switch it to 1 before the dialog fills
 * its fields and back to 0 before assertions that can return early, so that a failure does not
 * leave later tests in imperial units.
 */
#include "base/units.h"
#include "setup/dialogs/boundaryfixture.h"
#include "setup/dialogs/interfacedialog.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace vrix::test;

namespace {

// The driver and both spies are built from the dialog, so it must be declared ahead of them:
// members are initialised in declaration order. The spies are live before the constructor body
// runs and therefore also record what filling the dialog emits.
struct InterfaceFixture {
    BoundaryProject project;
    Interface dialog;
    FormDriver form{dialog};
    QSignalSpy setup{&dialog, &Interface::interfaceToSetup};
    QSignalSpy fan{&dialog, &Interface::fanPreviewRequested};

    explicit InterfaceFixture(bool heat = false, int simulationType = 1)
    {
        // Three situations in one file: a plain patch that must not be offered, a _master/_slave
        // pair offered once under its common stem, and a single wall offered under its full name.
        project.writeBoundary({{"inlet", "patch"}, {"baffle_master", "wall"},
                               {"baffle_slave", "wall"}, {"internalWall", "wall"}});
        dialog.populateInterface(project.path());
        dialog.setContext(heat, simulationType);
        dialog.setVofConfig(false);
        dialog.setInterfaces({});
    }

    void apply() { form.click("pushButton"); }
    // Reads the last entry of the last emitted list, so Apply must have emitted interfaceToSetup
    // before this is called; last() needs a non-empty list. The entry is the edited interface only
    // if it sits at the end, as it does when the list started out empty.
    strInterface stored() const { return setup.last().at(0).value<QList<strInterface>>().last(); }
};

bool touch(const QString& path)
{
    return writeCaseFile(path, QStringLiteral("solid s\nendsolid s\n"));
}

}  // namespace

TEST(InterfaceDialog, OffersPairedAndInternalNamesAndTheStoredOnes)
{
    InterfaceFixture f;
    EXPECT_EQ(f.form.items("comboBox_Interface"), (QStringList{"baffle", "internalWall"}));
    EXPECT_EQ(f.form.child<QComboBox>("comboBox_Interface")->currentText(), "baffle");

    // A stored interface with no matching patch in the boundary file is still offered, with the
    // blanks around its name trimmed.
    strInterface gone;
    gone.geometryName = " gone ";
    f.dialog.setInterfaces({gone});
    EXPECT_EQ(f.form.items("comboBox_Interface"), (QStringList{"baffle", "internalWall", "gone"}));

    const QString internal = f.project.meshDir() + "/constant/triSurface/internal/";
    ASSERT_TRUE(touch(internal + "interface.stl"));
    // The folder is read again on populating, while "gone" survives because it comes from the
    // stored interfaces and not from the project.
    f.dialog.populateInterface(f.project.path());
    EXPECT_EQ(f.form.items("comboBox_Interface"), (QStringList{"baffle", "internalWall", "gone", "interface"}));
    // Once other STL files lie beside it, interface.stl loses its place in the list although it is
    // still on disk. The name fan2.STL.txt contains the extension without ending in it, so it must
    // add nothing.
    for (const char* name : {"fan2.stl", "Fan1.stl", "fan2.STL.txt"})
        ASSERT_TRUE(touch(internal + name));
    f.dialog.populateInterface(f.project.path());
    EXPECT_EQ(f.form.items("comboBox_Interface"), (QStringList{"baffle", "internalWall", "gone", "Fan1", "fan2"}));
}

TEST(InterfaceDialog, ABlankNameClosesSilently)
{
    // Both recorders exist before the fixture, so the checks below also cover messages and log
    // lines produced while the dialog is being opened.
    ScopedPrompt prompt;
    LogCapture log;
    InterfaceFixture f;
    f.dialog.show();
    f.form.child<QComboBox>("comboBox_Interface")->clear();
    f.apply();
    EXPECT_FALSE(f.dialog.isVisible());
    EXPECT_TRUE(f.setup.isEmpty());
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(InterfaceDialog, ChecksTheFanSettings)
{
    struct Case {
        const char* pressure;
        const char* swirl;
        const char* hub;
        const char* tip;
        // An empty message marks a case that Apply must accept.
        QString message;
    };
    // The diameters count only when there is swirl: "x" and "y" pass at swirl 0, while "x" at
    // swirl 10 is refused as not a number. The bounds are tested from both sides: -89 is taken and
    // 89.5 refused, and a hub equal to the tip (0.5 and 0.5) fails because the comparison is
    // strict.
    const QList<Case> cases{
        {"100", "89.5", "0", "1", "Fan 'baffle': swirl angle must be between -89 and 89 degrees."},
        {"-1", "0", "x", "x",
         "Fan 'baffle': pressure rise must be finite and nonnegative; use Reverse to change direction."},
        {"100", "10", "0.5", "0.5", "Fan 'baffle': diameters must satisfy 0 <= hub < tip."},
        {"100", "10", "x", "1", "Enter finite numbers for all enabled fan inputs."},
        {"abc", "0", "0", "1", "Enter finite numbers for all enabled fan inputs."},
        {"100", "-89", "0.1", "1", QString()},
        {"100", "0", "x", "y", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swirl);
        ScopedPrompt prompt;
        InterfaceFixture f;
        f.form.child<QComboBox>("comboBox_interfaceType")->setCurrentText("Fan");
        f.form.type("lineEdit_pressureRise", c.pressure);
        f.form.type("lineEdit_swirlAngle", c.swirl);
        f.form.type("lineEdit_hub", c.hub);
        f.form.type("lineEdit_tip", c.tip);
        f.apply();
        if (c.message.isEmpty()) {
            ASSERT_EQ(f.setup.size(), 1);
            EXPECT_EQ(f.stored().interfaceType, "Fan");
            // Neither of these was typed: the contact type is what a fan gets here without thermal
            // input, and the master patch is the chosen name "baffle" with its suffix put back.
            EXPECT_EQ(f.stored().thermalType, "Perfect contact");
            EXPECT_EQ(f.stored().patchMaster, "baffle_master");
            continue;
        }
        expectOneWarning(*prompt, "Fan settings", c.message);
        EXPECT_TRUE(f.setup.isEmpty());
    }
}

TEST(InterfaceDialog, ReplacesTheStoredFanInPlaceWithImperialInputsConverted)
{
    InterfaceFixture f;
    // Two stored entries are needed to tell replacing from appending: the edited one must stay at
    // index 1 and the list must keep its size of 2.
    strInterface first;
    first.geometryName = "first";
    strInterface baffle;
    baffle.geometryName = "baffle";
    baffle.interfaceType = "Porous";
    f.dialog.setInterfaces({first, baffle});
    // Switched before selectPatch and the typing, so that the typed numbers are taken as psi and
    // feet.
    setUnitSystem(1);
    f.dialog.selectPatch("baffle");
    f.form.combo("comboBox_interfaceType")->setCurrentText("Fan");
    f.form.type("lineEdit_pressureRise", "1");
    f.form.type("lineEdit_swirlAngle", "30");
    f.form.type("lineEdit_x", "1");
    f.form.type("lineEdit_tip", "2");
    f.form.combo("comboBox_direction")->setCurrentIndex(1);
    f.apply();
    setUnitSystem(0);
    const QList<strInterface> list = f.dialog.interfaceList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].geometryName, "first");
    const strInterface& fan = list[1];
    EXPECT_EQ(fan.interfaceType, "Fan");
    // 1 psi is stored as 6894.757 Pa, 1 ft as 0.3048 m and the 2 ft tip diameter as 0.6096 m.
    EXPECT_NEAR(fan.pressureRise, 6894.757, 1e-9);
    EXPECT_NEAR(fan.fanCenterX, 0.3048, 1e-12);
    EXPECT_NEAR(fan.tipDiameter, 0.6096, 1e-12);
    EXPECT_TRUE(fan.fanReverse);
    // The entry was Porous before; as a fan it carries the simple model with a zero coefficient.
    EXPECT_EQ(fan.porousModel, "Simple");
    EXPECT_EQ(fan.ksi, 0.0);
}

TEST(InterfaceDialog, EachPorousModelKeepsItsOwnTypedValue)
{
    InterfaceFixture f;
    f.form.child<QComboBox>("comboBox_interfaceType")->setCurrentText("Porous");
    // One line edit serves both porous models, so the dialog has to put away the text of the model
    // being left and bring back that of the model being entered. Simple holds 4.5, extended starts
    // at 0 and then holds 7.
    auto* quadratic = f.form.child<QLineEdit>("lineEdit_quadratic");
    f.form.type("lineEdit_quadratic", "4.5");
    f.form.child<QRadioButton>("radioButton_extended")->setChecked(true);
    EXPECT_EQ(quadratic->text(), "0");
    f.form.type("lineEdit_quadratic", "7");
    f.form.type("lineEdit_linear", "3");
    f.form.child<QRadioButton>("radioButton_simple")->setChecked(true);
    EXPECT_EQ(quadratic->text(), "4.5");
    f.form.child<QRadioButton>("radioButton_extended")->setChecked(true);
    EXPECT_EQ(quadratic->text(), "7");
    f.apply();
    const strInterface r = f.stored();
    EXPECT_EQ(r.porousModel, "Viscous/Inertial");
    // Apply stores the values of both models, not just the selected one: 4.5 comes from the simple
    // model although the extended one is active.
    EXPECT_EQ(r.ksi, 4.5);
    EXPECT_EQ(r.porousLinear, 3.0);
    EXPECT_EQ(r.porousQuadratic, 7.0);

    // Imperial coefficients are converted with the pressure and length units.
    setUnitSystem(1);
    // A second dialog is built after the switch so that it opens in imperial units. Its result is
    // read after switching back, which is harmless because the emitted values are already in SI.
    InterfaceFixture imperial;
    imperial.form.child<QComboBox>("comboBox_interfaceType")->setCurrentText("Porous");
    imperial.form.child<QRadioButton>("radioButton_extended")->setChecked(true);
    imperial.form.type("lineEdit_linear", "1");
    imperial.form.type("lineEdit_quadratic", "1");
    imperial.apply();
    setUnitSystem(0);
    // The linear coefficient is a pressure per length, 6894.757 / 0.3048, or about 22620.6; the
    // quadratic one divides by the length twice, giving about 74214.5.
    EXPECT_NEAR(imperial.stored().porousLinear, 6894.757 / 0.3048, 1e-6);
    EXPECT_NEAR(imperial.stored().porousQuadratic, 6894.757 / (0.3048 * 0.3048), 1e-6);
}

TEST(InterfaceDialog, UnderConjugateHeatTransferOnlyTheThermalContactIsEdited)
{
    InterfaceFixture f(true, 2);
    strInterface fan;
    fan.geometryName = "baffle";
    fan.interfaceType = "Fan";
    fan.pressureRise = 50;
    // Opening the dialog may already have emitted previews; they are dropped so that the loop
    // below judges only those caused by setInterfaces. The non-empty check keeps that loop from
    // passing without looking at anything.
    f.fan.clear();
    f.dialog.setInterfaces({fan});
    ASSERT_FALSE(f.fan.isEmpty());
    for (const auto& args : f.fan)
        EXPECT_FALSE(args.at(1).toBool());
    EXPECT_FALSE(f.form.child<QComboBox>("comboBox_interfaceType")->isEnabled());
    // isHidden() is used because the dialog is not shown here: isVisible() would be false for any
    // child of an unshown window and could not tell the groups apart.
    for (const char* group : {"groupBox_flow", "groupBox_2", "groupBox_porous", "groupBox_3"})
        EXPECT_TRUE(f.form.child<QGroupBox>(group)->isHidden()) << group;
    EXPECT_FALSE(f.form.child<QGroupBox>("groupBox_thermal")->isHidden());

    // In a single-region case the same fan is previewed with its arrow.
    f.fan.clear();
    f.dialog.setContext(true, 1);
    ASSERT_FALSE(f.fan.isEmpty());
    EXPECT_TRUE(f.fan.last().at(1).toBool());
    EXPECT_EQ(f.fan.last().at(0).value<strInterface>().geometryName, "baffle");
    EXPECT_TRUE(f.form.child<QGroupBox>("groupBox_thermal")->isHidden());
}

TEST(InterfaceDialog, AppliesAThinWallWithItsContactAngleAndThermalResistance)
{
    LogCapture log;
    InterfaceFixture f(true);
    f.dialog.setVofConfig(true, "water");
    // The stored type "Wall" is an alias: the type box shows it as "Thin wall", and that name is
    // stored on the next Apply. The blanks in the selectPatch argument below must not prevent the
    // match.
    strInterface old;
    old.geometryName = "internalWall";
    old.interfaceType = "Wall";
    old.vofContactAngle = 30;
    f.dialog.setInterfaces({old});
    f.dialog.selectPatch(" internalWall ");
    EXPECT_EQ(f.form.child<QComboBox>("comboBox_interfaceType")->currentText(), "Thin wall");
    f.form.child<QComboBox>("comboBox_contact")->setCurrentIndex(1);
    f.form.type("lineEdit_angle", "180");
    f.form.child<QComboBox>("comboBox_wallType")->setCurrentText("Frictionless");
    f.form.child<QComboBox>("comboBox")->setCurrentText("Resistance");
    {
        // A negative resistance is refused with the field named, not stored as 0.
        ScopedPrompt prompt;
        f.form.type("lineEdit", "-2");
        f.apply();
        expectOneWarning(*prompt, "Interface",
                         "Enter a number between 0 and 1e300 for the thermal resistance.");
        // The refused Apply leaves the stored entry as it was, still under its old type name.
        EXPECT_EQ(f.dialog.interfaceList().first().interfaceType, "Wall");
    }
    f.form.type("lineEdit", "0.002");
    // Separate spies could not show the order between different signals, so the three handlers
    // append to one shared list. Setup must be told first, then the view, then the main window.
    QStringList order;
    QObject::connect(&f.dialog, &Interface::interfaceToSetup, [&] { order << "setup"; });
    QObject::connect(&f.dialog, &Interface::interfaceToSetWin, [&] { order << "view"; });
    QObject::connect(&f.dialog, &Interface::interfaceToMainWin,
                     [&](const QString& t, const QString& n) { order << t + ":" + n; });
    // Apply only hands the settings on through signals; the boundary file must stay the same byte
    // for byte.
    const QByteArray before = fileBytes(f.project.boundary());
    f.apply();
    EXPECT_EQ(order, (QStringList{"setup", "view", "Interface:internalWall"}));
    ASSERT_EQ(f.dialog.interfaceList().size(), 1);
    const strInterface r = f.dialog.interfaceList().first();
    EXPECT_EQ(r.interfaceType, "Thin wall");
    EXPECT_TRUE(r.vofWallAdhesion);
    // 180 is the upper limit itself and is accepted.
    EXPECT_EQ(r.vofContactAngle, 180.0);
    EXPECT_EQ(r.flowType, "slip");
    EXPECT_EQ(r.thermalType, "Resistance");
    EXPECT_EQ(r.thermalResistance, 0.002);
    // The slave name is formed from the interface name; the boundary file holds no such patch.
    EXPECT_EQ(r.patchSlave, "internalWall_slave");
    EXPECT_EQ(fileBytes(f.project.boundary()), before);
    EXPECT_TRUE(log.lines.contains("[\u2139\uFE0F Info] Interface boundary conditions set."));

    // A fresh recorder, since the helper expects exactly one warning.
    ScopedPrompt prompt;
    f.form.type("lineEdit_angle", "");
    f.apply();
    expectOneWarning(*prompt, "Contact angle", "Enter a finite contact angle between 0 and 180 degrees.");
}

// Whatever groups the type shows, the name and type boxes are as wide as their texts need.
TEST(InterfaceDialog, BoxesAreWideEnoughForTheirTexts)
{
    InterfaceFixture f;
    f.dialog.show();
    for (const char* type : {"Thin wall", "Porous", "Fan"}) {
        f.form.child<QComboBox>("comboBox_interfaceType")->setCurrentText(type);
        // Changing the type shows and hides groups; the event loop has to run for the layout to
        // settle before widths are read.
        QTest::qWait(10);
        for (const char* name : {"comboBox_Interface", "comboBox_interfaceType"}) {
            const QComboBox* combo = f.form.child<QComboBox>(name);
            EXPECT_GE(combo->width(), combo->sizeHint().width()) << type << " " << name;
        }
    }
}

// In imperial units the contact resistance is shown and typed in h·ft²·°F/BTU and stored in
// m²·K/W: a resistance applied as shown keeps every digit, a typed one is converted.
TEST(InterfaceDialog, ImperialUnitsShowAndTakeTheThermalResistanceInBtu)
{
    constexpr double kWattsPerBtu = 5.678263341113487;  // W/(m²·K) per BTU/(h·ft²·°F)
    // A null text means the field is left untouched. A resistance is the reciprocal of a
    // conductance, so SI to imperial multiplies by the factor: 0.002 is shown as about 0.0113565,
    // and a typed 0.01 is stored as about 0.00176.
    const std::pair<const char*, double> cases[] = {{nullptr, 0.002}, {"0.01", 0.01 / kWattsPerBtu}};
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed ? typed : "as shown");
        setUnitSystem(1);
        InterfaceFixture f(true);
        strInterface wall;
        wall.geometryName = "internalWall";
        wall.interfaceType = "Wall";
        wall.thermalType = "Resistance";
        wall.thermalResistance = 0.002;
        f.dialog.setInterfaces({wall});
        f.dialog.selectPatch("internalWall");
        EXPECT_EQ(f.form.child<QLabel>("label_3")->text(), "Thermal resistance, h·ft²·°F/BTU");
        EXPECT_NEAR(f.form.edit("lineEdit")->text().toDouble(), 0.002 * kWattsPerBtu, 1e-10);
        if (typed)
            f.form.type("lineEdit", typed);
        f.apply();
        setUnitSystem(0);
        ASSERT_EQ(f.setup.size(), 1);
        EXPECT_NEAR(f.stored().thermalResistance, stored, 1e-15);
        if (!typed) {
            // Exact equality, beyond the tolerance above: an untouched field must give back the
            // stored number itself, not one parsed from the shown text.
            EXPECT_EQ(f.stored().thermalResistance, stored);
        }
    }
}
