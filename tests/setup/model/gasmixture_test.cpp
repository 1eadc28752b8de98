/*
 * Resolves gas names to species, lists the species of a setup and works out inlet mass fractions
 * and the initial temperature. Setups and inlets are built in memory, and the expected values rest
 * on the material library. setInlets receives a list holding a copy of the inlet, so later changes
 * to the local one count just where it is passed to inletMassFraction.
 */
#include "setup/model/setup.h"
#include "setup/model/gasmixture.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

using vrix::test::LogCapture;

TEST(Species, GasesResolveThroughTheLibrary)
{
    QString species, library;
    setupMaterial material;
    ASSERT_TRUE(resolveGasSpecies("  water_vapour ", &species, &library, &material));
    EXPECT_EQ(species, "H2O");
    EXPECT_EQ(library, "Water-vapour");
    EXPECT_EQ(material.name, "Water-vapour");
    // The species keeps the spelling it was asked for, while the library name takes that of the
    // entry.
    ASSERT_TRUE(resolveGasSpecies("ch4", &species, &library));
    EXPECT_EQ(species, "ch4");
    EXPECT_EQ(library, "CH4");

    // The capture has to exist before the first refused name: the three calls together leave a
    // single line, with the name trimmed.
    LogCapture log;
    EXPECT_FALSE(resolveGasSpecies("Water"));
    EXPECT_EQ(canonicalGasSpecies("Water"), "");
    EXPECT_EQ(canonicalGasSpecies(" water "), "");
    EXPECT_EQ(log.lines, QStringList{"[\u26A0\uFE0F Warning] Mixture species 'Water' is not "
                                     "available as a gas in materials.json."});
}

TEST(Species, MixtureOfTwoGases)
{
    ::Setup setup;
    setup.mixture = true;
    setup.mixture_gas1 = "CH4";
    setup.mixture_gas2 = "Air";
    strInlet in;
    in.geometryName = "zero";
    in.mixtureEnabled = true;
    in.mixtureGas1 = "ch4";
    in.mixtureGas2 = "N2";
    setup.setInlets({in});
    // The case's gases come first. The inlet's "ch4" folds into "CH4" whatever its case, so just
    // N2 is added.
    EXPECT_EQ(setup.mixtureSpecies(), QStringList({"CH4", "Air", "N2"}));
    EXPECT_TRUE(setup.hasMultipleSpecies());
    EXPECT_EQ(setup.mixtureTransportModel(), "const");

    in.mixtureFraction1 = 0;
    in.mixtureFraction2 = 0;
    {
        // Fractions of 0 and 0 have no sum to divide by, so both shares are 0, and the two queries
        // log one line between them.
        LogCapture log;
        EXPECT_EQ(setup.inletMassFraction(in, "CH4"), 0.0);
        EXPECT_EQ(setup.inletMassFraction(in, "N2"), 0.0);
        EXPECT_EQ(log.lines.size(), 1);
    }
    // Both entries name the same gas, so their shares add up: (0.3 + 0.3) / 0.6 = 1.
    in.mixtureGas2 = "CH4";
    in.mixtureFraction1 = 0.3;
    in.mixtureFraction2 = 0.3;
    EXPECT_DOUBLE_EQ(setup.inletMassFraction(in, "ch4"), 1.0);
    in.mixtureGas2.clear();  // the case's second gas stands in
    // A fraction is capped at 1 before the division: 1 / (1 + 1) = 0.5, where the raw numbers
    // would give 1 / 2.5 = 0.4.
    in.mixtureFraction1 = 1.5;
    in.mixtureFraction2 = 1.0;
    EXPECT_DOUBLE_EQ(setup.inletMassFraction(in, "Air"), 0.5);

    // The case's own gas material wins over the library entry.
    setup.mixture1_properties = lookupMaterial("ch4");
    setup.mixture1_properties.density = 7;
    setupMaterial found;
    ASSERT_TRUE(setup.materialForSpecies("CH4", found));
    EXPECT_EQ(found.density, 7);
    EXPECT_FALSE(setup.materialForSpecies("Water", found));
    setup.mixture1_properties.transportModel = "sutherland";
    EXPECT_EQ(setup.mixtureTransportModel(), "");
}

TEST(Species, CombustionCompositions)
{
    setupMassFractions air;
    // Air is split by mass into 0.233 O2 and 0.767 N2, so half a part adds 0.1165 and 0.3835.
    addSpeciesFraction(air, " Air ", 0.5);
    EXPECT_DOUBLE_EQ(air.value("O2"), 0.1165);
    EXPECT_DOUBLE_EQ(air.value("N2"), 0.3835);
    addSpeciesFraction(air, "water-vapour", 0.25);
    addSpeciesFraction(air, "ar", 0.25);
    EXPECT_EQ(air.keys(), QStringList({"AR", "H2O", "N2", "O2"}));

    EXPECT_TRUE(presetComposition("custom", "methane-air").isEmpty());
    EXPECT_EQ(presetComposition("fuel", "methane-air").value("CH4"), 1.0);
    EXPECT_TRUE(presetComposition("air", "hydrogen").isEmpty());

    ::Setup setup;
    setup.combustion_model = 1;
    setup.reaction_mechanism = "other";
    EXPECT_TRUE(setup.mixtureSpecies().isEmpty());
    setup.reaction_mechanism = "methane-air";
    strInlet fuel;
    fuel.mixtureEnabled = true;
    fuel.mixtureGas1 = "CH4";
    fuel.mixtureFraction1 = 0.2;
    // The empty name falls back to the setup's second gas, "air", which is split in turn: N2 gets
    // 0.8 * 0.767 = 0.6136.
    fuel.mixtureGas2 = "";
    fuel.mixtureFraction2 = 0.8;
    setup.mixture_gas2 = "air";
    EXPECT_DOUBLE_EQ(setup.inletMassFraction(fuel, "CH4"), 0.2);
    EXPECT_DOUBLE_EQ(setup.inletMassFraction(fuel, "N2"), 0.8 * 0.767);
    // An explicit species map replaces the two-gas composition, so a species it lacks has fraction
    // 0.
    fuel.speciesMassFractions = {{"CO2", 1.0}};
    EXPECT_EQ(setup.inletMassFraction(fuel, "N2"), 0.0);

    EXPECT_EQ(speciesFractionErrors({}, mechanismSpecies("methane-air")),
              QStringList{"Species mass fractions must sum to 1."});
    // One entry breaks each rule at once, and the order of the messages is part of the
    // expectation.
    EXPECT_EQ(speciesFractionErrors({{"Ar", 1.5}}, {}),
              QStringList({"Select a supported reaction mechanism in Physics.",
                           "Species 'Ar' is not part of the selected reaction mechanism.",
                           "Ar: mass fraction must be a finite number between 0 and 1.",
                           "Species mass fractions must sum to 1."}));
}

TEST(Species, InitialStateComesFromTheSlowestInlet)
{
    const auto inlet = [](const char* type, double u, double t) {
        strInlet in;
        in.inletType = type;
        in.U = u;
        in.temperature = t;
        return in;
    };
    ::Setup setup;
    EXPECT_EQ(setup.initialTemperature(), 288.15);
    // The "Pressure" inlet is slowest but is passed over. Of the other two, 5 is below 10, so the
    // temperature is 300; the trailing space in "Freestream " does no harm.
    setup.setInlets({inlet("Velocity", 10, 350), inlet("Pressure", 2, 0),
                     inlet("Freestream ", 5, 300)});
    EXPECT_EQ(setup.initialTemperature(), 300.0);
    EXPECT_EQ(preferredInlet(setup.inlets, true)->U, 5);
    EXPECT_FALSE(preferredInlet(setup.inlets, false).has_value());
    // With false, an inlet counts once its mixture is enabled, so the faster one at 10 is now
    // chosen.
    setup.inlets[0].mixtureEnabled = true;
    EXPECT_EQ(preferredInlet(setup.inlets, false)->U, 10);
}
