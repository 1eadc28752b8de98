/*
 * Checks the short texts, tooltips and states that are derived from a setup configuration, the
 * comparison that tells whether its physics changed, and the merging of two mixture gases into the
 * species of a combustion case. Summaries are computed from the configuration alone, so a test
 * changes fields and asks again. The tooltip test keeps one configuration throughout, and its
 * later expectations depend on the earlier assignments. The merging test works on a species map
 * that is changed in place.
 */
#include "setup/stage/physicssummary.h"

#include <gtest/gtest.h>

#include <functional>

TEST(PhysicsSummary, TextsFollowTheConfiguration)
{
    // A row sets only what differs from the default configuration. Some settings hide others:
    // combustion is named even with mixture on, and laminar flow is shown as Laminar although
    // model is 3.
    const struct {
        const char* name;
        std::function<void(setupConfig&)> set;
        const char* flow;
        const char* heat;
        const char* species;
        const char* phase;
        const char* acoustics;
    } cases[] = {
        {"default", [](setupConfig&) {}, "Incomp, SST", "Off", "Off", "Single phase", "Off"},
        {"P1",
         [](setupConfig& c) {
             c.heat_transfer = true;
             c.radiation_model = 2;
         },
         "Incomp, SST", "On, P1", "Off", "Single phase", "Off"},
        {"S2S, k-eps",
         [](setupConfig& c) {
             c.heat_transfer = true;
             c.radiation_model = 1;
             c.model = 1;
         },
         "Incomp, k-eps", "On, S2S", "Off", "Single phase", "Off"},
        {"hot, high speed SAS",
         [](setupConfig& c) {
             c.heat_transfer = true;
             c.flow_type = false;
             c.high_speed = true;
             c.model = 3;
         },
         "Comp Hi, SAS", "On", "Off", "Single phase", "Off"},
        {"turbulent combustion",
         [](setupConfig& c) {
             c.combustion_model = 1;
             c.mixture = true;
             c.flow_type = false;
         },
         "Comp Sub, SST", "Off", "EDM", "Single phase", "Off"},
        {"laminar combustion",
         [](setupConfig& c) {
             c.combustion_model = 1;
             c.flow_mode = false;
             c.model = 3;
         },
         "Incomp, Laminar", "Off", "Finite-rate", "Single phase", "Off"},
        {"mixture", [](setupConfig& c) { c.mixture = true; }, "Incomp, SST", "Off", "Gas mixture",
         "Single phase", "Off"},
        {"vof, acoustics",
         [](setupConfig& c) {
             c.vof = true;
             c.acoustic_model = 1;
         },
         "Incomp, SST", "Off", "Off", "VOF", "Proudman"},
    };
    // A new configuration for each row keeps one row's settings out of the next.
    for (const auto& c : cases) {
        setupConfig config;
        c.set(config);
        const PhysicsSummary s = physicsSummary(config);
        EXPECT_EQ(s.flow.text, c.flow) << c.name;
        EXPECT_EQ(s.heat.text, c.heat) << c.name;
        EXPECT_EQ(s.species.text, c.species) << c.name;
        EXPECT_EQ(s.phase.text, c.phase) << c.name;
        EXPECT_EQ(s.acoustics.text, c.acoustics) << c.name;
    }
}

TEST(PhysicsSummary, HintsAndStates)
{
    // This configuration is carried through the whole test, so vof and combustion, once set, also
    // hold for the later checks.
    setupConfig c;
    c.model = 3;
    PhysicsSummary s = physicsSummary(c);
    EXPECT_FALSE(s.steadyAllowed);
    EXPECT_EQ(s.steadyToolTip, "SST-SAS requires physical transient flow.");
    EXPECT_EQ(s.flow.toolTip, "Incompressible\nTurbulent, SST-SAS\nClick Edit to change the flow "
                              "settings.");
    // Laminar flow lifts the ban on steady runs even though model still selects SAS, because the
    // ban needs turbulent flow as well.
    c.flow_mode = false;
    c.vof = true;
    c.combustion_model = 1;
    c.reaction_mechanism = "Methane-air";
    c.ignition.enabled = true;
    s = physicsSummary(c);
    EXPECT_TRUE(s.steadyAllowed);
    EXPECT_TRUE(s.steadyToolTip.startsWith("Seek a stationary interface"));
    // No species materials are set yet, so the text goes from the closure straight to the ignition
    // sentence, with nothing on heat capacities or viscosity.
    EXPECT_EQ(s.species.toolTip,
              "Combustion: species transport\nReaction mechanism: Methane-air\nClosure: Laminar "
              "finite-rate\nIgnition is unavailable.");
    EXPECT_EQ(s.acoustics.toolTip, "Proudman acoustics requires turbulent flow.");
    // The ignition switch follows the stored setting, even while the tooltip above says that
    // ignition is unavailable.
    EXPECT_TRUE(s.ignitionChecked);
    EXPECT_EQ(s.ignitionText, "Disable ignition");
    // This lower-case spelling is shown as "Methane-Air", whereas "Methane-air" above was shown
    // unchanged. Turbulent flow also turns the closure from finite-rate into EDM.
    c.reaction_mechanism = "methane-air";
    c.flow_mode = true;
    EXPECT_TRUE(physicsSummary(c).species.toolTip.contains(
        "Reaction mechanism: Methane-Air\nClosure: Eddy Dissipation (EDM)\n"));
    // The species' property models as their materials hold them.
    c.combustion_materials = defaultSpeciesMaterials();
    EXPECT_TRUE(physicsSummary(c).species.toolTip.endsWith(
        "\nHeat capacities: JANAF. Viscosity: Sutherland. Ignition is unavailable."))
        << physicsSummary(c).species.toolTip.toStdString();
    // When the models are mixed, the species with constant heat capacity are named and the rest
    // are summed up as the others. Viscosity stays Sutherland, since transportModel is untouched.
    c.combustion_materials["CH4"].thermoModel = "hConst";
    c.combustion_materials["O2"].thermoModel = "hConst";
    EXPECT_TRUE(physicsSummary(c).species.toolTip.endsWith(
        "\nHeat capacities: constant for CH4, O2, JANAF for the others. Viscosity: Sutherland. "
        "Ignition is unavailable."))
        << physicsSummary(c).species.toolTip.toStdString();
    // Once all species agree on the constant models, the text drops the species names.
    for (setupMaterial& m : c.combustion_materials) {
        m.thermoModel = "hConst";
        m.transportModel = "const";
    }
    EXPECT_TRUE(physicsSummary(c).species.toolTip.endsWith(
        "\nHeat capacities: constant. Viscosity: constant. Ignition is unavailable."));
}

TEST(PhysicsSummary, ChangesThatCount)
{
    const setupConfig before;
    setupConfig after = before;
    // Iterations, cores and surface tension are changed together, and the comparison must ignore
    // all three.
    after.iteration_number = 5;
    after.num_core = 8;
    after.surface_tension = 1;
    EXPECT_FALSE(physicsChanged(before, after));
    // The sound speed counts although acoustics are off in the default configuration; the same
    // goes for the mechanism below, with combustion off.
    after.acoustic_sound_speed = 340;
    EXPECT_TRUE(physicsChanged(before, after));
    // Going back to the start leaves the mechanism as the only difference.
    after = before;
    after.reaction_mechanism = "other";
    EXPECT_TRUE(physicsChanged(before, after));
}

TEST(PhysicsSummary, MixtureGasesReplaceTheirSpecies)
{
    // The two species have different formation enthalpies, so the checks can tell a kept value
    // from a replaced one.
    setupMaterial h2o;
    h2o.formationEnthalpy = -1.0;
    h2o.density = 1;
    setupMaterial ch4;
    ch4.formationEnthalpy = -2.0;
    setupSpeciesMaterials species{{"H2O", h2o}, {"CH4", ch4}};
    setupMaterial vapour;
    vapour.name = "Water-vapour";
    vapour.density = 5;
    setupMaterial methane;
    methane.name = "ch4";
    methane.formationEnthalpy = -3.0;
    // The vapour lands on H2O and "ch4" on CH4, so no third entry appears. The vapour brings
    // density 5 but no formation enthalpy, so H2O keeps -1; methane brings its own -3, which
    // replaces -2.
    mergeMixtureGasesIntoSpecies(species, vapour, methane);
    EXPECT_EQ(species["H2O"].name, "Water-vapour");
    EXPECT_EQ(species["H2O"].density, 5);
    EXPECT_EQ(species["H2O"].formationEnthalpy, -1.0);
    EXPECT_EQ(species["CH4"].name, "ch4");
    EXPECT_EQ(species["CH4"].formationEnthalpy, -3.0);
    EXPECT_EQ(species.size(), 2);
    // In lower case the vapour's name is merely turned to upper case and does not give H2O.
    EXPECT_EQ(speciesKeyOfGas("water-vapour"), "WATER-VAPOUR");

    // A gas chosen with constant properties for mixing takes its species' temperature-dependent
    // models when combustion starts, with the species' data where its own do not hold.
    species = defaultSpeciesMaterials();
    // The altered density marks the chosen gas: 1.4 must survive the merge while the models
    // change.
    setupMaterial oxygen = lookupMaterial("O2");
    oxygen.density = 1.4;
    // If the library's O2 were already janaf, the model check after the merge would prove nothing.
    ASSERT_EQ(oxygen.thermoModel, "hConst");
    // This gas has a name and state but no property data, so what CH4 holds afterwards must come
    // from the species itself.
    setupMaterial unnamedData;
    unnamedData.name = "CH4";
    unnamedData.state = "Gas";
    mergeMixtureGasesIntoSpecies(species, oxygen, unnamedData);
    EXPECT_EQ(species["O2"].density, 1.4);
    EXPECT_EQ(species["O2"].thermoModel, "janaf");
    EXPECT_EQ(species["O2"].transportModel, "sutherland");
    EXPECT_EQ(species["O2"].lowCpCoeffs, lookupMaterial("O2").lowCpCoeffs);
    EXPECT_EQ(species["CH4"].thermoModel, "janaf");
    EXPECT_EQ(species["CH4"].As, lookupMaterial("CH4").As);
    EXPECT_EQ(species["CH4"].highCpCoeffs, lookupMaterial("CH4").highCpCoeffs);
    EXPECT_EQ(species["CH4"].molecularWeight, lookupMaterial("CH4").molecularWeight);
}
