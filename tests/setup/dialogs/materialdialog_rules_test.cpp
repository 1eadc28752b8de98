// The Material dialog's model, density, state and radiation rules.
#include "setup/dialogs/materialdialogtesting.h"

#include "setup/model/materialmodels.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

using namespace materialtest;

namespace {
// A gas with Sutherland transport and JANAF data valid from 1000 K to 6000 K, whose specific
// heat rises with temperature below 3000 K.
setupMaterial hotGas()
{
    // At Tlow the low range gives 3.0 + 0.001 × 1000 = 4, and at Tcommon 3.0 + 0.001 × 3000 = 6,
    // which meets the constant 6.0 of the high range without a jump. Below Tcommon the result
    // differs for every temperature, so a previewed specific heat reveals the temperature it was
    // taken at.
    setupMaterial m;
    m.name = "HotGas";
    m.state = "Gas";
    m.molecularWeight = 28.0;
    m.transportModel = "sutherland";
    m.As = 1.458e-6;
    m.Ts = 110.4;
    m.thermoModel = "janaf";
    m.Tlow = 1000;
    m.Tcommon = 3000;
    m.Thigh = 6000;
    m.lowCpCoeffs = {3.0, 0.001, 0, 0, 0, 0, 0};
    m.highCpCoeffs = {6.0, 0, 0, 0, 0, 0, 0};
    return m;
}
}  // namespace

// One dialog is opened three times with changed flow settings, so an opening must also undo what
// the one before it disabled.
TEST(MaterialDialogRules, PowerLawNeedsLaminarIncompressibleFlow)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening opening;
    opening.turbulent = true;
    opening.applyTo(dialog);
    auto* model = child<QComboBox>(dialog, "comboBox");
    auto* list = child<QComboBox>(dialog, "comboBox_material");
    auto* apply = child<QPushButton>(dialog, "pushButton");
    EXPECT_FALSE(entryEnabled(model, 1));
    EXPECT_EQ(model->itemData(1, Qt::ToolTipRole).toString(),
              "Power law requires Laminar flow mode.");
    const int blood = list->findText("Blood (Power law)");
    EXPECT_FALSE(entryEnabled(list, blood));
    EXPECT_EQ(list->itemData(blood, Qt::ToolTipRole).toString(),
              "Requires the Power law viscosity model and Laminar flow mode.");
    // A disabled entry is closed to mouse and keyboard, but setCurrentIndex still selects it. That
    // puts an unusable fluid into the list, and Apply has to refuse it with a reason.
    list->setCurrentIndex(blood);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(apply->toolTip(), "Select a Newtonian material or enable Power law in Laminar "
                                "flow mode.");

    // Laminar incompressible flow: available only while Power law is chosen.
    opening.turbulent = false;
    // The row number in blood stays valid across this opening: it stores no material with a name
    // unknown to the library, which would be inserted at the top and shift the rows.
    opening.applyTo(dialog);
    EXPECT_FALSE(entryEnabled(list, blood));
    model->setCurrentIndex(1);
    EXPECT_TRUE(entryEnabled(list, blood));

    // Compressible flow keeps a stored power-law fluid while Newtonian is shown.
    opening.incompressible = false;
    // The stored fluid brings its own viscosity model, so index 1 comes up although the flow is
    // compressible. Leaving it is a one-way step: once Newtonian is chosen the model combo locks,
    // while the stored fluid stays selectable in the list.
    opening.fluidMaterial = lookupMaterial("Blood (Power law)");
    opening.applyTo(dialog);
    EXPECT_EQ(list->currentText(), "Blood (Power law)");
    EXPECT_EQ(model->currentIndex(), 1);
    EXPECT_TRUE(model->isEnabled());
    model->setCurrentIndex(0);
    EXPECT_TRUE(entryEnabled(list, list->findText("Blood (Power law)")));
    EXPECT_FALSE(model->isEnabled());
}

// Air's 1.46e-5 is a kinematic viscosity, so the switch multiplies it by the density: 1.225 ×
// 1.46e-5 = 1.7885e-05 Pa·s. The two limits lie a factor of 100 to either side, 0.0017885 above
// and 1.7885e-07 below, and the lower one takes over the viscosity edit.
TEST(MaterialDialogRules, FirstPowerLawSwitchStartsFromTheNewtonianViscosity)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening().applyTo(dialog);
    auto* model = child<QComboBox>(dialog, "comboBox");
    ASSERT_EQ(text(dialog, "lineEdit_density"), "1.225");
    ASSERT_EQ(text(dialog, "lineEdit_viscosity"), "1.46e-5");
    model->setCurrentIndex(1);
    EXPECT_EQ(text(dialog, "lineEdit_m"), "1.7885e-05");
    EXPECT_EQ(text(dialog, "lineEdit_2"), "0.0017885");
    EXPECT_EQ(text(dialog, "lineEdit"), "1");
    EXPECT_EQ(text(dialog, "lineEdit_viscosity"), "1.7885e-07");
    EXPECT_EQ(child<QLabel>(dialog, "label_viscosity")->text(), "Minimum viscosity, Pa·s");

    // Later switches keep the user's inputs; the viscosity edit alternates between two texts.
    setText(dialog, "lineEdit_viscosity", "2e-07");
    setText(dialog, "lineEdit_m", "0.5");
    model->setCurrentIndex(0);
    EXPECT_EQ(text(dialog, "lineEdit_viscosity"), "1.46e-5");
    model->setCurrentIndex(1);
    EXPECT_EQ(text(dialog, "lineEdit_viscosity"), "2e-07");
    EXPECT_EQ(text(dialog, "lineEdit_m"), "0.5");
}

TEST(MaterialDialogRules, TemperatureModelsPreviewAndRestoreTheTypedConstants)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening opening;
    // Air offers Sutherland in this compressible flow with heat transfer, but JANAF stays disabled
    // until Sutherland is chosen.
    opening.heat = true;
    opening.incompressible = false;
    opening.applyTo(dialog);
    auto* transport = child<QComboBox>(dialog, "comboBox_viscosity");
    auto* cp = child<QComboBox>(dialog, "comboBox_Cp");
    ASSERT_EQ(child<QComboBox>(dialog, "comboBox_material")->currentText(), "Air");
    EXPECT_TRUE(entryEnabled(transport, 1));
    EXPECT_FALSE(entryEnabled(cp, 1));
    EXPECT_EQ(cp->toolTip(), "Select Sutherland viscosity to use the bundled JANAF gas "
                             "thermodynamics package.");

    // Save these texts before choosing a model, because the previews overwrite the same edits. The
    // way back is compared as text, so even a changed number format would fail.
    const QString viscosity = text(dialog, "lineEdit_viscosity");
    const QString conductivity = text(dialog, "lineEdit_conductivity");
    transport->setCurrentIndex(1);
    const setupMaterial air = lookupMaterial("Air");
    EXPECT_EQ(text(dialog, "lineEdit_viscosity"),
              QString::number(sutherlandViscosity(air, 293.15), 'g', 6));
    EXPECT_FALSE(child(dialog, "lineEdit_viscosity")->isEnabled());
    // Sutherland viscosity moves the conductivity combo along with it and unlocks the JANAF entry.
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_conductivity")->currentIndex(), 1);
    EXPECT_TRUE(entryEnabled(cp, 1));
    cp->setCurrentIndex(1);
    EXPECT_FALSE(child(dialog, "lineEdit_specific_heat")->isEnabled());
    cp->setCurrentIndex(0);
    transport->setCurrentIndex(0);
    EXPECT_EQ(text(dialog, "lineEdit_viscosity"), viscosity);
    EXPECT_EQ(text(dialog, "lineEdit_conductivity"), conductivity);
    EXPECT_EQ(text(dialog, "lineEdit_specific_heat"), "1006.43");

    // Limits of 1000 to 6000 K: the Cp preview is taken at 1000 K.
    opening.fluidMaterial = hotGas();
    opening.applyTo(dialog);
    EXPECT_EQ(transport->currentIndex(), 1);
    EXPECT_EQ(cp->currentIndex(), 1);
    // Room temperature, 293.15 K, lies below Tlow. Evaluated there, the polynomial would give
    // about 3.29 instead of 4, so this comparison catches a preview that is not raised to the
    // lower limit.
    EXPECT_EQ(text(dialog, "lineEdit_specific_heat"),
              QString::number(janafCp(hotGas(), 1000.0), 'g', 7));
    EXPECT_TRUE(child<QPushButton>(dialog, "pushButton")->isEnabled());

    // A new material offers neither model.
    chooseMaterial(dialog, "New ->");
    EXPECT_FALSE(entryEnabled(transport, 1));
    EXPECT_EQ(cp->toolTip(), "JANAF is unavailable for new materials. Use Constant Cp.");
    EXPECT_EQ(child<QPushButton>(dialog, "pushButton_preview")->toolTip(),
              "Select a compatible existing material to preview its properties.");
}

TEST(MaterialDialogRules, DensityFollowsTheIdealGasLawForGasLikeItems)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening opening;
    opening.incompressible = false;
    opening.applyTo(dialog);
    auto* density = child(dialog, "lineEdit_density");
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_density")->currentText(), "Ideal gas");
    EXPECT_FALSE(child<QComboBox>(dialog, "comboBox_density")->isEnabled());
    EXPECT_TRUE(density->isReadOnly());

    chooseMaterial(dialog, "New ->");
    setText(dialog, "lineEdit_mol_weight", "28.966");
    // The text agrees with p·M/(R·T) at 101325 Pa and 293.15 K: 101325 × 28.966 / (8314.46 ×
    // 293.15) ≈ 1.20415.
    EXPECT_EQ(density->text(), "1.20415128975");
    setText(dialog, "lineEdit_mol_weight", "");
    // Without a molecular weight there is nothing to compute, so the edit goes empty instead of
    // keeping the last density.
    EXPECT_TRUE(density->text().isEmpty());

    // A combustion species in incompressible flow is gas-like too and takes a formation
    // enthalpy; a phase is not.
    opening.incompressible = true;
    opening.species = true;
    opening.component = true;
    opening.requiredState = "Gas";
    opening.applyTo(dialog);
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_density")->currentText(), "Ideal gas");
    EXPECT_TRUE(child(dialog, "lineEdit_formationEnthalpy")->isEnabled());
    // The component flag stays set, so dropping species turns the item from a species into a
    // phase. Density returns to Constant in the same incompressible flow that gave Ideal gas just
    // before.
    opening.species = false;
    opening.requiredState.clear();
    opening.applyTo(dialog);
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_density")->currentText(), "Constant");
    EXPECT_FALSE(child(dialog, "lineEdit_formationEnthalpy")->isEnabled());
}

TEST(MaterialDialogRules, MixtureComponentsAreGases)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening opening;
    opening.requiredState = "Gas";
    opening.applyTo(dialog);
    chooseMaterial(dialog, "New ->");
    auto* state = child<QComboBox>(dialog, "comboBox_state");
    EXPECT_EQ(state->currentData().toString(), "Gas");
    EXPECT_FALSE(state->isEnabled());
    EXPECT_EQ(state->toolTip(), "Gas mixture components must be gases.");

    opening.requiredState.clear();
    opening.applyTo(dialog);
    // The second opening has to lift the lock and drop the "Gas" left by the first. Index -1 means
    // that no state is chosen yet.
    chooseMaterial(dialog, "New ->");
    EXPECT_EQ(state->currentIndex(), -1);
    EXPECT_TRUE(state->isEnabled());
}

TEST(MaterialDialogRules, RadiationReferenceNamesWhereTheCoefficientsComeFrom)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening opening;
    opening.heat = true;
    opening.p1 = true;
    opening.applyTo(dialog);
    // The dialog is not shown in this test, so isVisible would be false whatever the rule decides;
    // isHidden tells whether the group itself was hidden.
    EXPECT_FALSE(child<QWidget>(dialog, "groupBox_radiation")->isHidden());
    auto* label = child<QLabel>(dialog, "label_radiationReference");
    EXPECT_EQ(label->text(), "Transparent-medium approximation");
    EXPECT_FALSE(label->toolTip().isEmpty());

    // The label follows the two texts without Apply. A pair of zeros reads as transparent and a
    // nonzero pair as user-defined, while one empty edit is enough for "not specified", even with
    // a 0 in the other.
    setText(dialog, "lineEdit_absorption", "0.5");
    setText(dialog, "lineEdit_emission", "0.5");
    EXPECT_EQ(label->text(), "User-defined constant coefficients");
    EXPECT_TRUE(label->toolTip().isEmpty());
    setText(dialog, "lineEdit_absorption", "0");
    setText(dialog, "lineEdit_emission", "0");
    EXPECT_EQ(label->text(), "Transparent-medium approximation");
    setText(dialog, "lineEdit_absorption", "");
    EXPECT_EQ(label->text(), "Radiation data not specified");

    // A material without radiation data shows empty inputs over stored zeros.
    chooseMaterial(dialog, "Water");
    EXPECT_TRUE(text(dialog, "lineEdit_absorption").isEmpty());
    EXPECT_EQ(child(dialog, "lineEdit_emission")->placeholderText(), "Not specified");
    // The number is kept beside the empty text in a dynamic property of the edit, so the display
    // can tell missing data from a typed 0.
    EXPECT_EQ(child(dialog, "lineEdit_absorption")->property("storedRadiationValue").toDouble(),
              0.0);
}
