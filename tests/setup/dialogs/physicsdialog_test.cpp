/*
 * Checks the physics dialog as a whole: its opening state, the exchange of a setupConfig through
 * setConfig and config, and how user choices act on each other. Two ideas run through the tests.
 * The form may show something other than what config returns, as with a choice that is kept on
 * display but not allowed. Some values are also remembered behind the widgets, so an untouched
 * number comes back unrounded and a heat choice returns once VOF is switched off.
 */
#include "setup/dialogs/physicsdialog.h"

#include "casewidetesting.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

#include <functional>
#include <vector>

using casewidetest::child;

namespace {

QComboBox* combo(const Physics& d, const char* name)
{
    return child<QComboBox>(d, name);
}

// Picks an entry the way the user does, so the change handlers run.
void choose(const Physics& d, const char* name, int index)
{
    QComboBox* box = combo(d, name);
    // The index-changed signal is sent only when the index really changes, so choosing the entry
    // already shown runs no handler.
    box->setCurrentIndex(index);
}

}  // namespace

TEST(PhysicsDialog, FormOpensOnTheFlowPageWithTheDefaults)
{
    Physics d;
    EXPECT_EQ(d.objectName(), "Physics");
    EXPECT_EQ(d.windowTitle(), "Physics");
    EXPECT_EQ(d.size(), QSize(620, 360));
    auto* list = child<QListWidget>(d, "listWidget_physics");
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    EXPECT_EQ(rows, QStringList({"Flow", "Heat transfer", "Multiphase", "Species & Combustion",
                                 "Acoustics"}));
    auto* stack = child<QStackedWidget>(d, "stackedWidget");
    EXPECT_EQ(stack->currentWidget()->objectName(), "page_flow");
    // The page must follow the list's current row; here row 3 should bring up the species page.
    list->setCurrentRow(3);
    EXPECT_EQ(stack->currentWidget()->objectName(), "page_species");
    EXPECT_TRUE(child<QPushButton>(d, "pushButton")->isDefault());

    // Untouched, the dialog gives back the defaults it was built with.
    EXPECT_EQ(d.config(), setupConfig());
    EXPECT_EQ(combo(d, "comboBox_setModel")->currentText(), "SST");
    EXPECT_TRUE(child<QRadioButton>(d, "radioButton_setHeat_off")->isChecked());
    EXPECT_EQ(child<QDoubleSpinBox>(d, "doubleSpinBox_acousticSoundSpeed")->value(), 343.0);
    EXPECT_EQ(child<QLabel>(d, "label_acousticSoundSpeed")->text(), "Reference sound speed, m/s");
}

// What setConfig shows and what config returns for records the form cannot show as they are.
TEST(PhysicsDialog, ConfigurationExchange)
{
    struct Case {
        const char* name;
        std::function<void(setupConfig&)> given;
        std::function<void(const Physics&, const setupConfig&)> check;
    };
    const std::vector<Case> cases = {
        {"mechanism with blanks", [](setupConfig& c) { c.reaction_mechanism = " methane-air "; },
         [](const Physics& d, const setupConfig& out) {
             // The name is trimmed before it is matched. A count of 1 shows that it was
             // recognised, since an unknown name would add a second entry.
             EXPECT_EQ(out.reaction_mechanism, "methane-air");
             EXPECT_EQ(combo(d, "comboBox_reactionMechanism")->count(), 1);
         }},
        {"VOF drops a saved gas mixture",
         [](setupConfig& c) {
             c.vof = true;
             c.mixture = true;
         },
         [](const Physics& d, const setupConfig& out) {
             // In a stored record VOF wins over the gas mixture. When the user picks the mixture
             // later, the opposite holds and VOF goes off.
             EXPECT_EQ(combo(d, "comboBox_setMixture")->currentIndex(), 0);
             EXPECT_TRUE(out.vof);
             EXPECT_FALSE(out.mixture);
         }},
        {"radiation without heat",
         [](setupConfig& c) {
             c.heat_transfer = false;
             c.radiation_model = 1;
         },
         [](const Physics& d, const setupConfig& out) {
             EXPECT_EQ(combo(d, "comboBox_setRadiation")->currentText(), "Off");
             EXPECT_EQ(out.radiation_model, 0);
         }},
        {"radiation code out of range",
         [](setupConfig& c) {
             // Heat is on, so the fall back to Off can come only from the bad code and not from
             // the rule that radiation needs heat.
             c.heat_transfer = true;
             c.radiation_model = 7;
         },
         [](const Physics& d, const setupConfig& out) {
             EXPECT_EQ(combo(d, "comboBox_setRadiation")->currentIndex(), 0);
             EXPECT_EQ(out.radiation_model, 0);
         }},
        {"laminar Proudman",
         [](setupConfig& c) {
             c.flow_mode = false;
             c.acoustic_model = 1;
         },
         [](const Physics& d, const setupConfig& out) {
             // The saved choice stays visible while config reports acoustics as off, because
             // Proudman needs turbulent flow.
             EXPECT_EQ(combo(d, "comboBox_acousticModel")->currentText(), "Proudman");
             EXPECT_EQ(out.acoustic_model, 0);
         }},
        {"unknown turbulence model", [](setupConfig& c) { c.model = 9; },
         [](const Physics& d, const setupConfig& out) {
             // An index of -1 means that no entry is selected. It must not reach the record, so
             // config turns it into model 0.
             EXPECT_EQ(combo(d, "comboBox_setModel")->currentIndex(), -1);
             EXPECT_EQ(out.model, 0);
         }},
        {"k-epsilon and high speed",
         [](setupConfig& c) {
             c.model = 1;
             c.flow_type = false;
             c.high_speed = true;
         },
         [](const Physics& d, const setupConfig& out) {
             EXPECT_EQ(combo(d, "comboBox_setModel")->currentText(), "k-eps");
             // One box carries two fields: entry 0 is incompressible, entry 1 is flow_type false,
             // and entry 2 is flow_type false with high_speed true.
             EXPECT_EQ(combo(d, "comboBox_setType")->currentIndex(), 2);
             EXPECT_EQ(out.model, 1);
             EXPECT_FALSE(out.flow_type);
             EXPECT_TRUE(out.high_speed);
             EXPECT_TRUE(out.heat_transfer);  // compressible flow needs it
         }},
        // The display rounds; the stored value, left alone, comes back as it was.
        {"sound speed rounded by the display",
         [](setupConfig& c) { c.acoustic_sound_speed = 343.27; },
         [](const Physics& d, const setupConfig& out) {
             // 343.27 is shown with one decimal as 343.3, so reading the number back from the box
             // would change the project.
             EXPECT_EQ(child<QDoubleSpinBox>(d, "doubleSpinBox_acousticSoundSpeed")->text(), "343.3");
             EXPECT_EQ(out.acoustic_sound_speed, 343.27);
         }},
        {"untouched 340.5", [](setupConfig& c) { c.acoustic_sound_speed = 340.5; },
         [](const Physics&, const setupConfig& out) {
             // The display holds 340.5 exactly, so this row shows that a stored value is not
             // replaced by the default 343.
             EXPECT_EQ(out.acoustic_sound_speed, 340.5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setupConfig given;
        given.num_core = 6;  // fields the dialog does not edit pass through
        given.surface_tension = 0.05;
        given.iteration_number = 321;
        // Runs after the three values above are set, so a case that touched one of them would
        // override it and fail the checks at the end of the loop.
        c.given(given);
        Physics d;
        d.setConfig(given);
        const setupConfig out = d.config();
        c.check(d, out);
        EXPECT_EQ(out.num_core, 6);
        EXPECT_EQ(out.surface_tension, 0.05);
        EXPECT_EQ(out.iteration_number, 321);
    }
}

TEST(PhysicsDialog, ConsistentRecordsComeBackUnchanged)
{
    // Record 0 stays at the defaults. In the others every value that a rule would force is already
    // set, so nothing is left for the dialog to correct.
    std::vector<setupConfig> records(4);
    records[1].heat_transfer = true;
    records[1].radiation_model = 2;
    records[1].acoustic_model = 1;
    records[2].simulation_type = 2;
    records[2].flow_type = false;
    records[2].heat_transfer = true;
    records[2].model = 3;
    // Combustion implies the mixture, compressible flow and heat. Leaving one of them out would
    // make the record come back changed.
    records[3].mixture = true;
    records[3].combustion_model = 1;
    records[3].flow_type = false;
    records[3].heat_transfer = true;
    records[3].radiation_model = 2;
    for (size_t i = 0; i < records.size(); ++i) {
        Physics d;
        d.setConfig(records[i]);
        EXPECT_EQ(d.config(), records[i]) << "record " << i;
    }
}

TEST(PhysicsDialog, UnknownMechanismIsKeptUntilAnotherIsChosen)
{
    setupConfig given;
    // These three fields agree with each other and heat is forced in any case, so the mechanism is
    // the only odd part of the record.
    given.combustion_model = 1;
    given.mixture = true;
    given.flow_type = false;
    given.reaction_mechanism = "propane";
    Physics d;
    d.setConfig(given);
    QComboBox* mechanism = combo(d, "comboBox_reactionMechanism");
    ASSERT_EQ(mechanism->count(), 2);
    EXPECT_EQ(mechanism->itemText(0), "Methane-Air");
    EXPECT_EQ(mechanism->itemText(1), "Unavailable (propane)");
    EXPECT_EQ(mechanism->currentIndex(), 1);
    // The stored name comes back, not the entry's text "Unavailable (propane)".
    EXPECT_EQ(d.config().reaction_mechanism, "propane");
    EXPECT_EQ(child<QLabel>(d, "label_5")->text(),
              "The saved reaction mechanism is unavailable. Select a supported mechanism.");

    choose(d, "comboBox_reactionMechanism", 0);
    // Here too the record's value differs from the entry's text, which reads "Methane-Air".
    EXPECT_EQ(d.config().reaction_mechanism, "methane-air");
    EXPECT_TRUE(child<QLabel>(d, "label_5")->text().startsWith("CH4 + 2 O2 → CO2 + 2 H2O\n"));
}

TEST(PhysicsDialog, ImperialSoundSpeed)
{
    // Has to come before the dialog, whose label already shows the unit when it is built.
    casewidetest::ImperialUnits imperial;
    Physics d;
    EXPECT_EQ(child<QLabel>(d, "label_acousticSoundSpeed")->text(), "Reference sound speed, ft/s");
    d.setConfig(setupConfig());
    auto* speed = child<QDoubleSpinBox>(d, "doubleSpinBox_acousticSoundSpeed");
    // 343 / 0.3048 = 1125.33, shown as 1125.3. Converting that back gives 342.991, so the exact
    // 343 expected below can come only from the stored value.
    EXPECT_EQ(speed->text(), "1125.3");
    // Left alone, the stored 343 m/s; a typed value in m/s: 1125.4 ft/s.
    EXPECT_EQ(d.config().acoustic_sound_speed, 343.0);
    speed->setValue(1125.4);
    EXPECT_NEAR(d.config().acoustic_sound_speed, 1125.4 * 0.3048, 1e-9);
}

// Gas mixture, species transport and heat On each switch VOF off, and the pass that follows
// already sees it off: the mixture survives and forces compressible flow with heat.
TEST(PhysicsDialog, ChoicesThatSwitchVofOff)
{
    // Nothing but VOF is set, so the mixture, the compressible flow and the heat seen after the
    // choice are all results of it.
    setupConfig vof;
    vof.vof = true;
    for (const char* source : {"comboBox_setMixture", "comboBox_combustionModel"}) {
        SCOPED_TRACE(source);
        Physics d;
        d.setConfig(vof);
        choose(d, source, 1);
        const setupConfig out = d.config();
        EXPECT_FALSE(out.vof);
        EXPECT_TRUE(out.mixture);
        EXPECT_FALSE(out.flow_type);
        EXPECT_TRUE(out.heat_transfer);
    }

    // Heat On under VOF switches VOF off; Off afterwards is the user's choice again, and the
    // choices VOF reset stay off.
    setupConfig withChoices;
    // Three choices that VOF resets. Only heat is remembered; radiation and acoustics have to be
    // chosen again.
    withChoices.acoustic_model = 1;
    withChoices.heat_transfer = true;
    withChoices.radiation_model = 1;
    Physics d;
    d.show();
    d.setConfig(withChoices);
    // Chosen in the form rather than stored, so the dialog has seen heat On and can bring it back.
    choose(d, "comboBox_phaseModel", 1);
    EXPECT_TRUE(child<QRadioButton>(d, "radioButton_setHeat_off")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(d, "radioButton_setHeat_off")->isEnabled());
    choose(d, "comboBox_phaseModel", 0);
    EXPECT_TRUE(child<QRadioButton>(d, "radioButton_setHeat_on")->isChecked())
        << "the heat choice returns when VOF is switched off";
    EXPECT_EQ(combo(d, "comboBox_setRadiation")->currentIndex(), 0);
    EXPECT_EQ(combo(d, "comboBox_acousticModel")->currentIndex(), 0);

    // VOF goes on a second time, so that the next click starts from heat forced Off with On still
    // allowed.
    choose(d, "comboBox_phaseModel", 1);
    child<QListWidget>(d, "listWidget_physics")->setCurrentRow(1);  // the Heat page
    QTest::mouseClick(child<QRadioButton>(d, "radioButton_setHeat_on"), Qt::LeftButton);
    EXPECT_FALSE(d.config().vof);
    EXPECT_TRUE(d.config().heat_transfer);
    // Replaces the remembered heat choice with Off, which the flow-type steps below depend on.
    QTest::mouseClick(child<QRadioButton>(d, "radioButton_setHeat_off"), Qt::LeftButton);
    EXPECT_FALSE(d.config().heat_transfer);
    // Forced on by compressible flow and back: the cleared choice shows Off again.
    choose(d, "comboBox_setType", 1);
    EXPECT_TRUE(d.config().heat_transfer);
    choose(d, "comboBox_setType", 0);
    // Compressible flow forced heat On without overwriting the remembered choice. Otherwise heat
    // would stay On after the return to incompressible flow.
    EXPECT_FALSE(d.config().heat_transfer);
}

TEST(PhysicsDialog, ApplyAcceptsAndEscapeRejects)
{
    {
        Physics d;
        // exec() blocks until the dialog closes, so the click is queued first and runs once the
        // dialog's own event loop has started.
        QTimer::singleShot(0, &d, [&] { casewidetest::click(d, "pushButton"); });
        EXPECT_EQ(d.exec(), QDialog::Accepted);
    }
    {
        Physics d;
        // Escape takes QDialog's usual way out, so the caller can tell a cancelled dialog from an
        // applied one by the result of exec().
        QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, Qt::Key_Escape); });
        EXPECT_EQ(d.exec(), QDialog::Rejected);
    }
}
