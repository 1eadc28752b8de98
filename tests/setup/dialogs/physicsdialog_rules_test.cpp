/*
 * Checks the rules by which the physics dialog enables, forces and explains its choices. Each
 * table row alters a default setupConfig, hands it to setConfig and looks for expected lines in a
 * text snapshot of the form; a row may also check the record that config returns, which can differ
 * from what the form shows. Every row then runs updateAvailability once more and demands an
 * identical snapshot, so the rules must settle in one pass. A last test reaches some of the same
 * rules through clicks and index changes.
 */
#include "setup/dialogs/physicsdialog.h"

#include "casewidetesting.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStandardItemModel>

#include <functional>
#include <vector>

namespace {

QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Everything the availability pass decides, one fact per line: current entries, enabled states
// of inputs and of single entries, tool tips and hint texts.
QStringList snapshot(const Physics& d)
{
    QStringList facts;
    // The facts follow the order of the child widgets. Looking up single lines does not depend on
    // it, but comparing two snapshots of one dialog does.
    for (const QComboBox* box : d.findChildren<QComboBox*>()) {
        const QString n = box->objectName();
        facts << n + "=" + QString::number(box->currentIndex())
              << n + " enabled=" + flag(box->isEnabled()) << n + " tip=" + box->toolTip();
        // The cast holds for the model a QComboBox creates by itself. A box given another kind of
        // model would yield null here and crash on the next lines.
        const auto* model = qobject_cast<const QStandardItemModel*>(box->model());
        // An entry has its own enabled flag, apart from the box's: a box can stay enabled while
        // one of its entries is greyed out, and several rows rely on that difference.
        for (int i = 0; i < box->count(); ++i)
            facts << QString("%1[%2] enabled=%3").arg(n).arg(i).arg(flag(model->item(i)->isEnabled()))
                  << QString("%1[%2] tip=%3").arg(n).arg(i).arg(box->itemData(i, Qt::ToolTipRole).toString());
    }
    for (const QRadioButton* b : d.findChildren<QRadioButton*>())
        facts << b->objectName() + " checked=" + flag(b->isChecked())
              << b->objectName() + " enabled=" + flag(b->isEnabled())
              << b->objectName() + " tip=" + b->toolTip();
    for (const QLabel* l : d.findChildren<QLabel*>())
        facts << l->objectName() + " enabled=" + flag(l->isEnabled())
              << l->objectName() + " text=" + l->text();
    // The spin box is looked up by name and used unchecked, so renaming it in the form breaks
    // every row.
    const auto* spin = d.findChild<QDoubleSpinBox*>("doubleSpinBox_acousticSoundSpeed");
    facts << "soundSpeed enabled=" + flag(spin->isEnabled());
    const auto* list = d.findChild<QListWidget*>("listWidget_physics");
    for (int i = 0; i < list->count(); ++i)
        facts << QString("row[%1] tip=%2").arg(i).arg(list->item(i)->toolTip());
    return facts;
}

// The same text serves as the tip of the P1 entry whether the entry can be chosen or not, so a row
// has to check the enabled flag as well.
const char* kP1Text =
    "P1 supports single-fluid heat transfer and methane-air combustion. It is not available for "
    "conjugate heat transfer, high-speed compressible flow, VOF, or nonreacting gas mixtures.";
// Only the common beginning of the hint: rows with compressible flow append a sentence about sound
// speed and density.
const char* kAcousticsHint =
    "Proudman estimates acoustic source power density (W/m³) and its level (dB re 10⁻¹² W/m³). It "
    "assumes isotropic turbulence and does not predict microphone sound pressure.";

// A row without a last member gets the empty function, so it checks the form alone.
struct RuleCase {
    const char* name;
    std::function<void(setupConfig&)> given;
    QStringList facts;  // lines that the form's snapshot must hold
    std::function<void(const setupConfig&)> returned = [](const setupConfig&) {};
};

}  // namespace

// The forced values and the flagged choices, each from a configuration handed to setConfig,
// and a second pass that changes nothing.
TEST(PhysicsRules, ConfigurationsTable)
{
    // A fact must equal a whole snapshot line. "comboBox_setType[2] tip=" therefore demands an
    // empty tip rather than matching any tip of that entry.
    const std::vector<RuleCase> cases = {
        {"conjugate heat transfer on Compressible Hi",
         [](setupConfig& c) {
             // Asks for high speed where it is not allowed. The flow box falls back from entry 2
             // to entry 1, so the flow stays compressible and only the high-speed part is dropped.
             c.simulation_type = 2;
             c.flow_type = false;
             c.high_speed = true;
         },
         {"comboBox_setType=1", "comboBox_setType enabled=1", "comboBox_setType[2] enabled=0",
          "comboBox_setType[2] tip=High-speed compressible flow is not available for conjugate "
          "heat "
          "transfer.",
          "radioButton_setHeat_on checked=1", "radioButton_setHeat_on enabled=0",
          "radioButton_setHeat_off enabled=0", "comboBox_phaseModel enabled=0",
          "comboBox_phaseModel[1] enabled=0",
          "comboBox_phaseModel tip=VOF requires the Fluid simulation type.",
          "row[2] tip=VOF requires the Fluid simulation type.",
          "label_4 text=VOF requires the Fluid simulation type.",
          "comboBox_combustionModel enabled=0", "comboBox_combustionModel[1] enabled=0",
          "comboBox_combustionModel tip=Combustion requires the Fluid simulation type.",
          "comboBox_setRadiation[2] enabled=0",
          "label_3 text=Heat transfer is required for compressible flow, gas mixtures, and "
          "conjugate heat transfer.",
          QString("label_6 text=") + kAcousticsHint +
              " Sound speed and density are calculated from the fluid thermodynamics."},
         [](const setupConfig& out) {
             EXPECT_FALSE(out.high_speed);
             // The record left heat at its default, so On here comes from the rule and not from
             // the input.
             EXPECT_TRUE(out.heat_transfer);
         }},
        {"fluid, heat off",
         [](setupConfig&) {},
         {"comboBox_setRadiation enabled=0", "label_2 enabled=0",
          "comboBox_setRadiation tip=Enable heat transfer to use radiation.",
          "radioButton_setHeat_on enabled=1", "radioButton_setHeat_off enabled=1",
          "radioButton_setHeat_off checked=1", "radioButton_setHeat_on tip=Enable heat transfer.",
          "label_3 text=Enable heat transfer to calculate temperature and use radiation.",
          "comboBox_setType[2] enabled=1",
          "comboBox_setType[2] tip=", "comboBox_setType tip=Compressibility of the flow.",
          "comboBox_setModel tip=Turbulence model used by the flow solver.",
          "comboBox_reactionMechanism enabled=0",
          "comboBox_reactionMechanism tip=Enable Combustion to select a reaction mechanism.",
          "label_5 text=Gas mixing without chemical reactions. Select the component materials "
          "under Domains. Enable Combustion for reacting flow.",
          "label text=Select a category to configure additional physics.", "soundSpeed enabled=0",
          QString("label_6 text=") + kAcousticsHint}},
        {"fluid, heat on",
         [](setupConfig& c) { c.heat_transfer = true; },
         {"comboBox_setRadiation enabled=1", "label_2 enabled=1",
          "comboBox_setRadiation tip=Select the radiation model.",
          "comboBox_setRadiation[2] enabled=1",
          QString("comboBox_setRadiation[2] tip=") + kP1Text}},
        {"VOF with P1",
         [](setupConfig& c) {
             // The form and the record part ways here: the box keeps showing P1, greyed out and
             // with its reason as the tip, while config returns 0. Heat and acoustics are reset in
             // the form itself.
             c.vof = true;
             c.heat_transfer = true;
             c.radiation_model = 2;
             c.acoustic_model = 1;
         },
         {"comboBox_setRadiation=2", "comboBox_setRadiation enabled=1",
          QString("comboBox_setRadiation tip=") + kP1Text, "comboBox_setRadiation[1] enabled=0",
          "comboBox_setRadiation[2] enabled=0", "radioButton_setHeat_off checked=1",
          "radioButton_setHeat_on enabled=1", "radioButton_setHeat_off enabled=0",
          "radioButton_setHeat_on tip=Enable heat transfer and switch VOF off.",
          "comboBox_acousticModel=0", "comboBox_acousticModel[1] enabled=0",
          "comboBox_acousticModel tip=Proudman acoustics is not supported with VOF.",
          "comboBox_setType=0", "comboBox_setType enabled=0",
          "comboBox_setMixture tip=Select Gas mixture to switch VOF off and enable gas mixing.",
          "label_5 text=Select Combustion to switch VOF off and enable reacting flow with heat "
          "transfer.",
          "label_3 text=VOF currently supports isothermal flow only. Select Heat transfer On to "
          "switch VOF off and enable heat transfer.",
          "label_6 text=Proudman acoustics is not supported with VOF."},
         [](const setupConfig& out) {
             EXPECT_EQ(out.radiation_model, 0);
             EXPECT_FALSE(out.heat_transfer);
             EXPECT_EQ(out.acoustic_model, 0);
         }},
        {"VOF with S2S",
         [](setupConfig& c) {
             // Unlike P1 in the row above, S2S is not kept on display: the box returns to Off and
             // is disabled.
             c.vof = true;
             c.heat_transfer = true;
             c.radiation_model = 1;
         },
         {"comboBox_setRadiation=0", "comboBox_setRadiation enabled=0",
          "comboBox_setRadiation tip=Radiation is not supported with VOF."}},
        {"combustion, turbulent",
         [](setupConfig& c) { c.combustion_model = 1; },
         {"comboBox_setMixture=1", "comboBox_setMixture enabled=0", "label_mixture enabled=0",
          "comboBox_setMixture[1] enabled=0",
          "comboBox_setMixture tip=Gas mixture is required for species-transport combustion. "
          "Switch Combustion off to disable gas mixing.",
          "comboBox_setType=1", "comboBox_setType enabled=0",
          "comboBox_setType tip=Gas mixtures require subsonic compressible flow.",
          "radioButton_setHeat_on checked=1", "radioButton_setHeat_on enabled=0",
          "radioButton_setHeat_off enabled=0", "comboBox_setRadiation[2] enabled=1",
          "comboBox_setRadiation[2] tip=Grey-gas radiation from CH4, CO2 and H2O, using local "
          "composition, pressure and temperature. Gas radiation fits: 300 to 2500 K. No soot or "
          "scattering.",
          "comboBox_reactionMechanism enabled=1",
          "label_5 text=CH4 + 2 O2 → CO2 + 2 H2O\nRequired species: CH4, O2, CO2, H2O, N2 "
          "(inert).\nTurbulent combustion: Eddy Dissipation (EDM), with preset coefficients. "
          "Burning begins when fuel and oxygen mix.\nIdeal gases: each species takes the "
          "material library's JANAF heat capacities and Sutherland viscosity, editable under "
          "Domains.",
          "row[3] tip=Methane-air species transport: Eddy Dissipation (EDM) for turbulent flow, "
          "finite-rate chemistry for laminar flow. Ideal gases with the material library's "
          "JANAF heat capacities and Sutherland viscosity."},
         [](const setupConfig& out) {
             // The input sets combustion and nothing else. Gas mixture, compressible flow and heat
             // all follow from it.
             EXPECT_TRUE(out.mixture);
             EXPECT_FALSE(out.flow_type);
             EXPECT_TRUE(out.heat_transfer);
         }},
        {"combustion, laminar",
         [](setupConfig& c) {
             c.combustion_model = 1;
             // Laminar flow swaps the eddy-dissipation text for the finite-rate one and disables
             // the turbulence model, while the forced compressible flow stays the same.
             c.flow_mode = false;
         },
         {"comboBox_setType=1", "comboBox_setModel enabled=0", "label_model enabled=0",
          "label_5 text=CH4 + 2 O2 → CO2 + 2 H2O\nRequired species: CH4, O2, CO2, H2O, N2 "
          "(inert).\nLaminar combustion: finite-rate Arrhenius chemistry. There is no ignition "
          "source: the reactants ignite where they meet hot gas, so give the air inlet a "
          "temperature of at least 1200 K.\nIdeal gases: each species takes the material "
          "library's JANAF heat capacities and Sutherland viscosity, editable under Domains."}},
        {"gas mixture with P1",
         [](setupConfig& c) {
             // P1 is refused for a nonreacting mixture but allowed with combustion, though both
             // use a gas mixture. The box stays enabled, so the user can move off the refused
             // entry.
             c.mixture = true;
             c.heat_transfer = true;
             c.radiation_model = 2;
         },
         {"comboBox_setRadiation=2", "comboBox_setRadiation[2] enabled=0",
          "comboBox_setRadiation enabled=1", QString("comboBox_setRadiation tip=") + kP1Text,
          "comboBox_setMixture enabled=1",
          "comboBox_setMixture tip=Gas mixing without chemical reactions. Select the component "
          "materials under Domains.",
          "row[3] tip=Gas mixing without chemical reactions. Select the component materials under "
          "Domains."}},
        {"laminar gas mixture",
         [](setupConfig& c) {
             // Acoustics is Off here, so the whole box is disabled. The next row has Proudman
             // stored and keeps the box enabled, because otherwise the user could not go back to
             // Off.
             c.flow_mode = false;
             c.mixture = true;
         },
         {"comboBox_setType=1", "comboBox_setType enabled=0", "comboBox_setModel enabled=0",
          "comboBox_acousticModel[1] enabled=0", "comboBox_acousticModel enabled=0",
          "comboBox_acousticModel tip=Proudman acoustics requires turbulent flow.",
          "row[4] tip=Proudman acoustics requires turbulent flow."}},
        {"laminar single fluid",
         [](setupConfig& c) {
             // Laminar flow forces the flow type in opposite directions: incompressible for a
             // single fluid, as here, but compressible for a gas mixture, as in the row above.
             c.flow_mode = false;
             c.flow_type = false;
             c.acoustic_model = 1;
         },
         {"comboBox_setType=0", "comboBox_setType enabled=0",
          "comboBox_setType tip=Single-fluid laminar flow currently supports incompressible flow "
          "only.",
          "comboBox_acousticModel=1", "comboBox_acousticModel enabled=1",
          "comboBox_acousticModel[1] enabled=0", "soundSpeed enabled=0",
          "label_6 text=Proudman acoustics requires turbulent flow."}},
        {"conjugate heat transfer with VOF selected",
         [](setupConfig& c) {
             // Two rules meet on heat: conjugate heat transfer alone forces it On, but a stored
             // VOF turns it Off, and VOF wins. The phase box stays enabled so that VOF can be
             // deselected, although its entry is greyed out.
             c.simulation_type = 2;
             c.vof = true;
         },
         {"comboBox_phaseModel=1", "comboBox_phaseModel enabled=1",
          "comboBox_phaseModel[1] enabled=0", "radioButton_setHeat_off checked=1",
          "radioButton_setHeat_on enabled=1"}},
        {"Proudman in incompressible flow",
         [](setupConfig& c) { c.acoustic_model = 1; },
         {"soundSpeed enabled=1", "label_acousticSoundSpeed enabled=1",
          "comboBox_acousticModel tip=Estimate broadband acoustic power generated by isotropic "
          "turbulence.",
          QString("label_6 text=") + kAcousticsHint}},
        {"Proudman in compressible flow",
         [](setupConfig& c) {
             // In compressible flow the sound speed comes from the thermodynamics, so the input is
             // disabled although Proudman is on. The incompressible row above expects it enabled.
             c.acoustic_model = 1;
             c.flow_type = false;
         },
         {"soundSpeed enabled=0", QString("label_6 text=") + kAcousticsHint +
                                      " Sound speed and density are calculated from the fluid "
                                      "thermodynamics."}},
        {"SST-SAS",
         [](setupConfig& c) { c.model = 3; },
         {"comboBox_setModel tip=Scale-adaptive SST turbulence. Requires physical transient flow, "
          "adequate mesh resolution and a small time step. Uses the existing turbulence intensity "
          "and length scale inputs."}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        setupConfig given;
        c.given(given);
        // A new dialog for each row, so no remembered choice carries over from the row before.
        Physics d;
        d.setConfig(given);
        // Taken before config() and the second pass, so the comparison below would also notice if
        // reading the configuration changed the form.
        const QStringList facts = snapshot(d);
        for (const QString& fact : c.facts)
            EXPECT_TRUE(facts.contains(fact)) << fact.toStdString();
        c.returned(d.config());
        // Rules feed each other, for example combustion forces the mixture and the mixture forces
        // the flow type. Had the first pass stopped halfway along such a chain, this one would
        // still move something.
        d.updateAvailability();
        // Compares the full snapshot, including the lines that the row does not list.
        EXPECT_EQ(snapshot(d), facts) << "a second pass changed the form";
    }
}

// The same rules reached by the user's clicks rather than by a stored configuration.
TEST(PhysicsRules, HeatOnEnablesRadiation)
{
    Physics d;
    // The dialog is shown and the Heat page brought to the front so that the click lands on a
    // visible, laid-out button.
    d.show();
    d.findChild<QListWidget*>("listWidget_physics")->setCurrentRow(1);  // the Heat page
    auto* radiation = d.findChild<QComboBox*>("comboBox_setRadiation");
    EXPECT_FALSE(radiation->isEnabled());
    // Heat is Off by default, so the click is a real change and has to run the availability pass
    // without any call from the test.
    QTest::mouseClick(d.findChild<QRadioButton*>("radioButton_setHeat_on"), Qt::LeftButton);
    EXPECT_TRUE(radiation->isEnabled());
    EXPECT_EQ(radiation->toolTip(), "Select the radiation model.");
    // Entry 2 is high-speed compressible flow, which still has heat but rules out P1.
    d.findChild<QComboBox*>("comboBox_setType")->setCurrentIndex(2);
    // The text is the one shown when P1 is allowed, so only the item's flag, checked below, tells
    // the two states apart.
    EXPECT_EQ(radiation->itemData(2, Qt::ToolTipRole).toString(), kP1Text);
    auto* model = qobject_cast<QStandardItemModel*>(radiation->model());
    EXPECT_FALSE(model->item(2)->isEnabled()) << "no P1 in high-speed flow";
}
