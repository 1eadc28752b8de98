/*
 * Checks the wall dialog from the patches in a project's boundary file to the strWall records it
 * emits and the patch types it writes back. The tests choose a patch, set its flow, thermal,
 * radiation or contact angle fields and press Apply; a valid form emits wallToSetup, a refused one
 * raises a single warning and emits nothing. Records hold SI values, while the fields follow a
 * global unit system that a test must set before building the dialog and put back afterwards. What
 * is offered depends on the patch and the case: convection needs a solid's patch, and a high-speed
 * case blocks heat flux.
 */
#include "base/units.h"
#include "setup/dialogs/boundaryfixture.h"
#include "setup/dialogs/walldialog.h"
#include "setup/model/boundaryrewriters.h"
#include "setup/model/foamcases.h"
#include "setup/model/meshreaders.h"
#include "setup/model/recordchecks.h"
#include "support/checkmesh.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace vrix::test;

namespace {

// A wall dialog opened on the project as the Setup stage opens it.
struct WallFixture {
    // Member order matters: form and setup refer to dialog, so they are declared after it, and
    // members are destroyed in reverse, so the dialog goes before the project whose files it
    // reads.
    BoundaryProject project;
    Wall dialog;
    FormDriver form{dialog};
    QSignalSpy setup{&dialog, &Wall::wallToSetup};

    explicit WallFixture(const QStringList& names, bool heat = false, bool radiation = false,
                         bool vof = false)
    {
        QList<QPair<QString, QString>> patches;
        for (const QString& n : names)
            patches.append({n, QStringLiteral("patch")});
        // The boundary file must exist before populateWall reads the patches from it. Patches are
        // written with type "patch", not "wall".
        project.writeBoundary(patches);
        dialog.populateWall(project.path());
        dialog.setHeat(heat);
        dialog.setVofConfig(vof, QStringLiteral("water"));
        // Radiation is passed on only together with heat, so asking for radiation alone has no
        // effect.
        dialog.setRadiation(heat && radiation);
        // No patch is listed as owned by a solid here. The tests that need such a patch get one by
        // naming it "xsolid".
        dialog.setSolidOwnedPatches({});
        dialog.setWall({});
        dialog.updateUnitsUI();
    }

    void apply() { form.click("pushButton_apply"); }
    // Takes the last wall of the last emission. It needs at least one emission, which is why
    // callers assert the size of setup first.
    strWall stored() const { return setup.last().at(0).value<QList<strWall>>().last(); }
};

}  // namespace

TEST(WallDialog, APatchOfASolidRegionKeepsAPlainNoSlipWallAndMayConvect)
{
    WallFixture f({"xsolid"}, true);
    f.dialog.selectPatch("xsolid");
    auto* flow = f.form.child<QComboBox>("comboBox_wallType");
    EXPECT_EQ(flow->currentText(), "Regular");
    EXPECT_FALSE(flow->isEnabled());
    EXPECT_TRUE(f.form.child<QLineEdit>("lineEdit_roughness")->isHidden());
    auto* thermal = f.form.child<QComboBox>("comboBox_wallTType");
    // Convection is the fourth entry, at index 3, and exists only for a patch of a solid; the
    // fluid patch below gets -1 from the same search.
    EXPECT_EQ(thermal->findText("Convection"), 3);
    thermal->setCurrentText("Convection");
    f.form.type("lineEdit_thermal", "300");
    // Zero is the lower limit of the coefficient and must be accepted.
    f.form.type("lineEdit_htc", "0");
    f.apply();
    ASSERT_EQ(f.setup.size(), 1);
    const strWall w = f.stored();
    EXPECT_EQ(w.flowType, "noSlip");
    EXPECT_EQ(w.roughness, 0.0);
    EXPECT_TRUE(w.solidOwned);
    EXPECT_EQ(w.thermalType, "convection");
    // lineEdit_thermal is shared by the thermal conditions. Under convection its number is the
    // ambient temperature, so 300 lands in ambientTemperature.
    EXPECT_DOUBLE_EQ(w.ambientTemperature, 300.0);
    EXPECT_EQ(w.heatTransferCoeff, 0.0);

    // A patch of the fluid is offered no convection.
    WallFixture fluid({"wall"}, true);
    EXPECT_EQ(fluid.form.child<QComboBox>("comboBox_wallTType")->findText("Convection"), -1);
    EXPECT_TRUE(fluid.form.child<QComboBox>("comboBox_wallType")->isEnabled());
}

TEST(WallDialog, StoresTheTypedValuesInSiUnits)
{
    struct Case {
        int units;
        const char* thermal;
        const char* value;
        const char* emissivity;
        const char* roughness;
        double temperature;
        double heatFlux;
        double emissivityStored;
        double roughnessStored;
    };
    // The first column is the unit system, 0 for SI and 1 for imperial. 68 °F is 20 °C or 293.15
    // K, and 0.01 ft × 0.3048 is 0.003048 m. The heat flux row expects 288.15 because the
    // temperature keeps its default when another quantity is typed, just as heatFlux stays 0 in
    // the temperature rows.
    const Case cases[] = {
        {0, "Temperature", "300", "1", "0.002", 300.0, 0.0, 1.0, 0.002},
        {1, "Temperature", "68", "0", "0.01", 293.15, 0.0, 0.0, 0.003048},
        {0, "Heat flux", "-250", "0.35", "0", 288.15, -250.0, 0.35, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setUnitSystem(c.units);
        WallFixture f({"wall"}, true, true);
        f.form.child<QComboBox>("comboBox_wallType")->setCurrentText("Rough");
        f.form.type("lineEdit_roughness", c.roughness);
        f.form.child<QComboBox>("comboBox_wallTType")->setCurrentText(c.thermal);
        f.form.type("lineEdit_thermal", c.value);
        f.form.type("lineEdit_emissivity", c.emissivity);
        f.apply();
        // The unit system is global. It is put back before the assertions because a failing ASSERT
        // returns at once and would leave imperial units set for later tests.
        setUnitSystem(0);
        ASSERT_EQ(f.setup.size(), 1);
        const strWall w = f.stored();
        EXPECT_NEAR(w.temperature, c.temperature, 1e-9);
        EXPECT_NEAR(w.heatFlux, c.heatFlux, 1e-9);
        EXPECT_NEAR(w.emissivity, c.emissivityStored, 1e-12);
        EXPECT_NEAR(w.roughness, c.roughnessStored, 1e-12);
    }
}

// Numbers outside what a field takes are refused with the field named, never limited into it;
// so is text that is no number.
TEST(WallDialog, RefusesNumbersOutsideTheirRangeInsteadOfLimitingThem)
{
    // The fields that have no upper limit of their own still name 1e300 in the message, so the
    // text always gives a closed range.
    const struct {
        const char* edit;
        const char* text;
        QString message;
    } cases[] = {
        {"lineEdit_emissivity", "1.5", "Enter a number between 0 and 1 for the emissivity."},
        {"lineEdit_emissivity", "-0.3", "Enter a number between 0 and 1 for the emissivity."},
        {"lineEdit_emissivity", "abc", "Enter a number between 0 and 1 for the emissivity."},
        {"lineEdit_roughness", "-0.3", "Enter a number between 0 and 1e300 for the roughness height."},
        {"lineEdit_htc", "-4", "Enter a number between 0 and 1e300 for the heat transfer coefficient."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedPrompt prompt;
        WallFixture f({"xsolid", "wall"}, true, true);
        // The coefficient can be edited only under convection, which needs the solid's patch; the
        // other fields are tried on the fluid wall.
        const bool solid = QString(c.edit) == "lineEdit_htc";
        f.dialog.selectPatch(solid ? "xsolid" : "wall");
        if (solid) {
            f.form.child<QComboBox>("comboBox_wallTType")->setCurrentText("Convection");
        } else {
            f.form.child<QComboBox>("comboBox_wallType")->setCurrentText("Rough");
            // A valid roughness first, so that in the emissivity rows nothing else can cause the
            // refusal. The roughness row then overwrites it with its own bad text.
            f.form.type("lineEdit_roughness", "0.001");
        }
        f.form.type(c.edit, c.text);
        f.apply();
        expectOneWarning(*prompt, "Wall", c.message);
        EXPECT_TRUE(f.setup.isEmpty());
        // The refused text is left selected in its field rather than replaced by a limit.
        EXPECT_TRUE(f.form.edit(c.edit)->hasSelectedText());
    }

    // A stored emissivity is kept as it is where the field is hidden.
    WallFixture f({"wall"}, true, false);
    strWall stored;
    stored.geometryName = "wall";
    // Outside 0 to 1, so it would be refused if typed. With radiation off the field is hidden, and
    // Apply must neither reject nor clamp a number the user cannot see.
    stored.emissivity = 1.5;
    f.dialog.setWall({stored});
    f.apply();
    ASSERT_EQ(f.setup.size(), 1);
    EXPECT_EQ(f.stored().emissivity, 1.5);
}

TEST(WallDialog, RefusesABadContactAngleBeforeABadHeatFlux)
{
    ScopedPrompt prompt;
    // Heat and VOF are on, radiation off, so the form holds both a contact angle and a thermal
    // field.
    WallFixture f({"wall"}, true, false, true);
    f.form.child<QComboBox>("comboBox_contact")->setCurrentIndex(1);
    f.form.type("lineEdit_angle", "");
    f.form.child<QComboBox>("comboBox_wallTType")->setCurrentText("Heat flux");
    f.form.type("lineEdit_thermal", "x");
    // Taken before the first Apply, to prove later that neither refusal wrote anything to the
    // boundary file.
    const QByteArray before = fileBytes(f.project.boundary());
    f.apply();
    expectOneWarning(*prompt, "Contact angle", "Enter a finite contact angle between 0 and 180 degrees.");
    f.form.type("lineEdit_angle", "120");
    f.apply();
    // With 120 as a valid angle the check moves on to the heat flux. The total of two shows that
    // each Apply stops at its first bad field instead of warning about both.
    ASSERT_EQ(prompt->messages.size(), 2);
    EXPECT_EQ(prompt->messages[1].text,
              "Enter a finite heat flux. Positive and negative values are allowed.");
    EXPECT_TRUE(f.setup.isEmpty());
    EXPECT_EQ(fileBytes(f.project.boundary()), before);
    EXPECT_NE(f.dialog.result(), QDialog::Accepted);

    // With adhesion off an angle out of range is ignored and the earlier one kept.
    f.form.child<QComboBox>("comboBox_contact")->setCurrentIndex(0);
    f.form.child<QComboBox>("comboBox_wallTType")->setCurrentText("Adiabatic");
    f.form.child<QLineEdit>("lineEdit_angle")->setText("200");
    f.apply();
    ASSERT_EQ(f.setup.size(), 1);
    EXPECT_FALSE(f.stored().vofWallAdhesion);
    // Still the default of 90. The 120 was typed before a refused Apply and so was never stored,
    // and the 200 is ignored because adhesion is off.
    EXPECT_EQ(f.stored().vofContactAngle, 90.0);
}

TEST(WallDialog, WithHeatOffKeepsTheStoredThermalValues)
{
    WallFixture f({"wall"});
    strWall stored;
    stored.geometryName = "wall";
    stored.thermalType = "fixedValue";
    stored.temperature = 350.0;
    stored.heatTransferCoeff = 25.0;
    f.dialog.setWall({stored});
    EXPECT_TRUE(f.form.child<QGroupBox>("groupBox_2")->isHidden());
    EXPECT_TRUE(f.form.child<QGroupBox>("groupBox_radiation")->isHidden());
    f.apply();
    const strWall w = f.dialog.wallList().first();
    EXPECT_EQ(w.geometryName, "wall");
    // With heat off the condition itself becomes zeroGradient although "fixedValue" was stored.
    // The numbers stay in the record, so turning heat on again does not lose them.
    EXPECT_EQ(w.thermalType, "zeroGradient");
    EXPECT_EQ(w.temperature, 350.0);
    EXPECT_EQ(w.heatTransferCoeff, 25.0);
}

TEST(WallDialog, ShowsTheStoredThermalConditionOnlyWhereItStillApplies)
{
    WallFixture f({"wall", "xsolid"}, true);
    // The stored values 400 and 50 differ from the defaults 288.15 and 10, so the checks below can
    // tell a reset from a value carried over.
    strWall convection;
    convection.geometryName = "wall";
    convection.thermalType = "convection";
    convection.ambientTemperature = 400;
    convection.heatTransferCoeff = 50;
    strWall fixed;
    fixed.geometryName = "xsolid";
    fixed.thermalType = "fixedValue";
    fixed.temperature = 350;
    f.dialog.setWall({convection, fixed});

    // A convection wall that is no longer on a solid shows, and stores, an adiabatic wall.
    f.dialog.selectPatch("wall");
    EXPECT_EQ(f.form.combo("comboBox_wallTType")->currentText(), "Adiabatic");
    EXPECT_FALSE(f.form.edit("lineEdit_thermal")->isEnabled());
    f.apply();
    const strWall w = f.dialog.wallList().first();
    EXPECT_EQ(w.geometryName, "wall");
    EXPECT_EQ(w.thermalType, "zeroGradient");
    // Unlike the case with heat off, the convection numbers are dropped with the condition and
    // return to their defaults.
    EXPECT_EQ(w.ambientTemperature, 288.15);
    EXPECT_EQ(w.heatTransferCoeff, 10.0);

    // Choosing another condition shows that condition's stored value, or its default.
    f.dialog.selectPatch("xsolid");
    EXPECT_EQ(f.form.edit("lineEdit_thermal")->text(), "350");
    f.form.combo("comboBox_wallTType")->setCurrentText("Heat flux");
    // The 350 is a temperature and must not be reread as a flux, so the field switches to 0.
    // Convection then shows its own ambient default, neither 350 nor the 400 stored for the other
    // patch.
    EXPECT_EQ(f.form.edit("lineEdit_thermal")->text(), "0");
    f.form.combo("comboBox_wallTType")->setCurrentText("Convection");
    EXPECT_EQ(f.form.edit("lineEdit_thermal")->text(), "288.15");
    EXPECT_TRUE(f.form.edit("lineEdit_htc")->isEnabled());
}

TEST(WallDialog, FindsBothSidesOfATwoSidedWall)
{
    struct Case {
        const char* text;
        bool pair;
    };
    // Both sides must be present, with or without indentation. In the last row "b_master_x" only
    // begins with the wanted name, so names have to match whole and not by prefix.
    const Case cases[] = {
        {"b_master\n{\n}\nb_slave\n{\n}\n", true},
        {"    b_master\n    {\n    }\n    b_slave\n    {\n    }\n", true},
        {"b_master\n{\n}\n", false},
        {"b_master_x\n{\n}\nb_slave\n{\n}\n", false},
    };
    BoundaryProject project;
    for (const Case& c : cases) {
        ASSERT_TRUE(writeCaseFile(project.boundary(), c.text));
        EXPECT_EQ(boundaryHasMasterSlavePair(project.boundary(), "b"), c.pair) << c.text;
    }
    // A file that cannot be read counts as having no pair.
    EXPECT_FALSE(boundaryHasMasterSlavePair(project.path() + "/missing", "b"));
}

TEST(WallDialog, ABaffleMadeByTheMeshToolsGetsWallOnBothSides)
{
    // The mesh is made and checked with OpenFOAM tools, so without them the test is skipped rather
    // than failed.
    if (!openFoamAvailable() || !checkMeshAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    BoundaryProject project;
    ASSERT_TRUE(makeChannelMesh(project.meshDir()));
    ASSERT_TRUE(addBaffle(project.meshDir(), "baffle", 0.4, "wall"));
    // The boundary reader gives the two sides one shared name, "baffle", and that is the name the
    // dialog works with; "baffle_master" and "baffle_slave" are the patches in the file.
    ASSERT_TRUE(readBoundaryPatchNames(project.boundary()).contains("baffle"));
    LogCapture log;
    Wall dialog;
    QSignalSpy setup(&dialog, &Wall::wallToSetup);
    QSignalSpy main(&dialog, &Wall::wallToMainWin);
    dialog.populateWall(project.path());
    dialog.setWall({});
    dialog.selectPatch("baffle");
    // Other types on both sides show that the apply rewrites them.
    for (const char* side : {"baffle_master", "baffle_slave"})
        ASSERT_TRUE(setBoundaryPatchType(project.boundary(), side, "patch"));
    dialog.findChild<QPushButton*>("pushButton_apply")->click();

    ASSERT_EQ(setup.size(), 1);
    const strWall w = setup[0][0].value<QList<strWall>>().first();
    EXPECT_EQ(w.geometryName, "baffle");
    // The record keeps the shared name and both side names, so one wall entry stands for two
    // patches.
    EXPECT_EQ(w.patchMaster, "baffle_master");
    EXPECT_EQ(w.patchSlave, "baffle_slave");
    EXPECT_EQ(main[0][0].toString(), "Wall");
    EXPECT_EQ(main[0][1].toString(), "baffle");
    for (const char* side : {"baffle_master", "baffle_slave"})
        EXPECT_TRUE(project.patchBlock(side).contains("type            wall;")) << side;
    EXPECT_TRUE(log.lines.contains("[\u2139\uFE0F Info] Wall boundary conditions set."));
    // Rewriting the patch types must leave a mesh that OpenFOAM still accepts.
    EXPECT_TRUE(runCheckMesh(project.meshDir()).meshOk);
}

// A high-speed case offers no heat flux and says why; a wall stored with one keeps showing it,
// and Apply refuses it rather than changing it unseen.
TEST(WallDialog, AHighSpeedCaseOffersNoHeatFlux)
{
    ScopedPrompt prompt;
    WallFixture f({"wall"}, true);
    strWall stored;
    stored.geometryName = "wall";
    stored.thermalType = "heatFlux";
    stored.heatFlux = 1000;
    f.dialog.setWall({stored});
    // Called after the wall is loaded, so the restriction has to act on a form that already shows
    // a heat flux.
    f.dialog.setHighSpeed(true);
    f.dialog.selectPatch("wall");
    auto* thermal = f.form.child<QComboBox>("comboBox_wallTType");
    const int row = thermal->findText("Heat flux");
    ASSERT_GE(row, 0);
    // QComboBox has no call to disable a single entry, so the state is read from its item model.
    // The entry stays in the list, which lets the stored condition remain selected and its tooltip
    // give the reason.
    const auto* model = qobject_cast<QStandardItemModel*>(thermal->model());
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->item(row)->isEnabled());
    EXPECT_EQ(thermal->itemData(row, Qt::ToolTipRole).toString(), highSpeedHeatFluxRefusal());
    EXPECT_EQ(thermal->currentText(), "Heat flux");
    f.apply();
    expectOneWarning(*prompt, "Heat flux", highSpeedHeatFluxRefusal());
    EXPECT_TRUE(f.setup.isEmpty());

    // Choosing an allowed condition is enough to get past the refusal.
    thermal->setCurrentText("Temperature");
    f.form.type("lineEdit_thermal", "350");
    f.apply();
    ASSERT_EQ(f.setup.size(), 1);
    EXPECT_EQ(f.stored().thermalType, "fixedValue");

    f.dialog.setHighSpeed(false);
    // The block is lifted with the high-speed setting, without reloading the wall.
    EXPECT_TRUE(model->item(thermal->findText("Heat flux"))->isEnabled());
}

// In imperial units the convection coefficient is shown and typed in BTU/(h·ft²·°F) and stored
// in W/(m²·K): a stored coefficient applied unchanged keeps every digit, a typed one is
// converted.
TEST(WallDialog, ImperialUnitsShowAndTakeTheConvectionCoefficientInBtu)
{
    constexpr double kWattsPerBtu = 5.678263341113487;  // W/(m²·K) per BTU/(h·ft²·°F)
    struct Case {
        const char* typed;  // nothing: applied as shown
        double stored;
    };
    // A stored 10 W/(m²·K) is shown as about 1.76110184. Typing 0.176110184 gives 1.0 only up to
    // the rounding of its nine digits, which the 1e-8 tolerance allows for.
    const Case cases[] = {{nullptr, 10.0}, {"2", 2 * kWattsPerBtu}, {"0.176110184", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "as shown");
        setUnitSystem(1);
        WallFixture f({"xsolid"}, true);
        strWall convection;
        convection.geometryName = "xsolid";
        convection.thermalType = "convection";
        convection.ambientTemperature = 300.0;
        convection.heatTransferCoeff = 10.0;
        f.dialog.setWall({convection});
        f.dialog.updateUnitsUI();
        EXPECT_EQ(f.form.combo("comboBox_wallTType")->currentText(), "Convection");
        EXPECT_EQ(f.form.child<QLabel>("label_htc")->text(), "Heat tran. coef., BTU/(h·ft²·°F)");
        EXPECT_NEAR(f.form.edit("lineEdit_htc")->text().toDouble(), 10.0 / kWattsPerBtu, 1e-8);
        if (c.typed)
            f.form.type("lineEdit_htc", c.typed);
        f.apply();
        setUnitSystem(0);
        ASSERT_EQ(f.setup.size(), 1);
        EXPECT_NEAR(f.stored().heatTransferCoeff, c.stored, 1e-8);
        if (!c.typed) {
            // The tolerance above would also pass a coefficient rebuilt from the displayed digits;
            // exact equality passes only if the stored one is kept.
            EXPECT_EQ(f.stored().heatTransferCoeff, 10.0);
        }
        // The ambient temperature was never retyped, so showing it in imperial units must not
        // shift the stored 300 K.
        EXPECT_NEAR(f.stored().ambientTemperature, 300.0, 1e-12);
    }

    // In SI the label keeps its text and the field its number.
    WallFixture si({"xsolid"}, true);
    // This fixture is built after the loop has put SI back, and convection is chosen by hand
    // because no wall is stored.
    si.form.combo("comboBox_wallTType")->setCurrentText("Convection");
    EXPECT_EQ(si.form.child<QLabel>("label_htc")->text(), "Heat tran. coef., W/(m2*K)");
}
