/*
 * Checks what the setup keeps after its setters have run: the values are cleaned, limited and
 * derived from one another rather than stored as given. Configuration, environment, zone settings
 * and boundary records share one state, so the order of calls matters; buoyancy, for example,
 * depends on the configuration applied before it. Patch names of interfaces and walls are derived
 * from the baffle pairs in the mesh, both when the records are set and when the path changes.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vrix::test;

TEST(SetupState, ConfigurationIsDerivedAsItIsStored)
{
    ::Setup setup;
    EXPECT_EQ(setup.write_interval, 1000);
    EXPECT_EQ(setup.g, (setupVector{0, 0, -9.8}));
    EXPECT_EQ(setup.environment.g, (setupVector{0, 0, -9.81}));

    setupConfig cfg;
    // Zero would mean no saving and no process, so both counts are raised to 1 when they are
    // stored.
    cfg.write_interval = 0;
    cfg.num_core = 0;
    cfg.high_speed = true;  // with incompressible flow: ignored
    cfg.mixture_gas1 = " CH4 ";
    setup.applyConfig(cfg);
    EXPECT_EQ(setup.write_interval, 1);
    EXPECT_EQ(setup.num_core, 1);
    EXPECT_FALSE(setup.high_speed);
    EXPECT_EQ(setup.mixture_gas1, "CH4");
    // An empty species map stands for the methane-air species of the library.
    ASSERT_EQ(setup.combustion_materials.size(), 5);
    EXPECT_EQ(setup.combustion_materials.value("H2O").name, "Water-vapour");

    // The same request for high speed is kept now that the flow is compressible. The adaptive step
    // is asked for but not kept with this configuration.
    cfg.flow_type = false;
    cfg.adaptive = true;
    // A map that is not empty replaces the five default species entirely; it is not merged with
    // them.
    cfg.combustion_materials = {{"X", setupMaterial()}};
    setup.applyConfig(cfg);
    EXPECT_TRUE(setup.high_speed);
    EXPECT_FALSE(setup.adaptive);
    EXPECT_EQ(setup.combustion_materials.keys(), QStringList{"X"});
}

TEST(SetupState, BuoyancyNeedsHeatOrTwoPhases)
{
    ::Setup setup;
    setupEnvironment env;
    env.buoyancy = true;
    env.pRefAbs = 90000;
    setup.setEnvironment(env);
    // The request stays in setup.buoyancy, while the environment's copy, which needs heat transfer
    // or two phases, is off. The reference pressure is copied to pRef at the same time.
    EXPECT_TRUE(setup.buoyancy);
    EXPECT_FALSE(setup.environment.buoyancy);
    EXPECT_EQ(setup.pRef, 90000);
    // Applying a configuration without heat clears the request itself, so the environment has to
    // be set again after heat is switched on.
    setup.applyConfig(setupConfig());
    EXPECT_FALSE(setup.buoyancy);

    setupConfig heat;
    heat.heat_transfer = true;
    setup.applyConfig(heat);
    setup.setEnvironment(env);
    EXPECT_TRUE(setup.environment.buoyancy);
    // This changes pRef alone; the environment keeps the 90000 it was given.
    setup.setPref(5);
    EXPECT_EQ(setup.pRef, 5);
    EXPECT_EQ(setup.environment.pRefAbs, 90000);
}

TEST(SetupState, ZonesAndRoles)
{
    ::Setup setup;
    // The zone has no porous settings yet, so its resistance model is ignored. setPorous must come
    // first.
    setup.setPorousResistance("z", setupPorousZoneResistance());
    EXPECT_TRUE(setup.porousResistances.isEmpty());
    setup.setPorous(" z ", 0.1, 2, 3, 0.5);
    EXPECT_EQ(setup.porousCoefficients.value("z"), QVector3D(0.1f, 2, 3));
    setup.setPorousResistance(" z", setupPorousZoneResistance());
    EXPECT_EQ(setup.porousResistances.size(), 1);
    // Setting the coefficients anew discards the zone's resistance model, so a caller that wants
    // to keep it must set it again afterwards.
    setup.setPorous("z", 1, 1, 1, 1);
    EXPECT_TRUE(setup.porousResistances.isEmpty());
    setup.setPorous("  ", 1, 1, 1, 1);
    EXPECT_EQ(setup.porousCoefficients.size(), 1);

    // A blank axis stores nothing, not even the speed, which keeps the axis and speed maps in
    // step.
    setup.setRotating("r", "  ", 100);
    EXPECT_TRUE(setup.rotatingRpm.isEmpty());
    setup.setRotating(" r ", " 0 0 1 ", 100);
    setup.setRotating("s", "1 0 0", 50);
    EXPECT_EQ(setup.rotatingAxes.value("r"), "0 0 1");
    {
        LogCapture log;
        // Keeping all zones must log nothing; only a zone that is really dropped is named in the
        // message.
        setup.retainRotatingZones({"r", "s"});
        EXPECT_TRUE(log.lines.isEmpty());
        setup.retainRotatingZones({"r"});
        EXPECT_EQ(log.lines, QStringList{"[\u2139\uFE0F Info] Removed rotation settings for "
                                         "deleted or non-rotating zones: s"});
    }
    EXPECT_EQ(setup.rotatingAxes.keys(), QStringList{"r"});
    setup.clearZoneAssignments();
    EXPECT_TRUE(setup.rotatingRpm.isEmpty() && setup.porousLengths.isEmpty());

    // Names are trimmed, roles go to lower case, an empty role becomes "fluid" and a blank name is
    // dropped. The first zone of a role in key order becomes its region: "a" comes before "c".
    setup.setDomainRoles({{" b ", " SOLID "}, {"a", ""}, {"c", "Fluid"}, {" ", "solid"}});
    EXPECT_EQ(setup.domain_roles,
              (QMap<QString, QString>{{"a", "fluid"}, {"b", "solid"}, {"c", "fluid"}}));
    EXPECT_EQ(setup.fluidRegion, "a");
    EXPECT_EQ(setup.solidRegion, "b");
    // One zone is named for both roles. The map can hold a single role and ends up with "solid",
    // while fluidRegion still keeps the name.
    setup.setRegionRoles(" x ", "x");
    EXPECT_EQ(setup.domain_roles, (QMap<QString, QString>{{"x", "solid"}}));
    EXPECT_EQ(setup.fluidRegion, "x");

    setup.setPath("/p");
    setup.resetState();
    EXPECT_TRUE(setup.casePath.isEmpty() && setup.domain_roles.isEmpty());
    EXPECT_EQ(setup.write_interval, 1000);
}

TEST(SetupState, UnassignKeepsOnlyTheNamedKind)
{
    ::Setup setup;
    strInlet in;
    in.geometryName = "p ";
    setup.setInlets({in, in});
    strWall wall;
    wall.geometryName = " p";
    setup.setWalls({wall});
    setup.setSymmetries({{"p"}, {"q"}});
    // The patch is taken out of the inlets, both duplicates included, and out of the symmetries,
    // but its wall stays. Blanks around the names make no difference.
    setup.unassignBCs(" p ", "Wall");
    EXPECT_TRUE(setup.inlets.isEmpty());
    EXPECT_EQ(setup.walls.size(), 1);
    EXPECT_EQ(setup.symmetries.size(), 1);
    // The kind is compared with its case: "wall" is not the kind "Wall", so this time the wall
    // record goes as well.
    setup.unassignBCs("p", "wall");
    EXPECT_TRUE(setup.walls.isEmpty());
}

TEST(SetupState, BafflePairsOfTheMeshNameTheRecords)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString mesh = dir.filePath("Mesh");
    ASSERT_TRUE(makeChannelMesh(mesh));
    ASSERT_TRUE(addBaffle(mesh, "B", 0.4, "wall"));

    ::Setup setup;
    strInterface generic;
    generic.geometryName = "Interface";
    strInterface unnamed;
    strInterface other;
    other.geometryName = "fan";
    // A patch name that is in no mesh, to show that derived names replace what a record brought
    // with it.
    other.patchMaster = "stale";
    setup.setInterfaces({generic, unnamed, other});
    EXPECT_EQ(setup.interfaces[0].patchMaster, "");  // no path yet
    strWall wall;
    wall.geometryName = "B";
    strWall plain;
    plain.geometryName = "walls";
    plain.patchMaster = "x";
    setup.setWalls({wall, plain});
    // Setting the path derives the names again for records already stored. Generic and unnamed
    // interfaces take the baffle's name. "fan" keeps its own, but gets B's patches because B is
    // the only pair. The wall "walls" does not match the pair, so it loses its "x".
    setup.setPath(dir.path());
    EXPECT_EQ(setup.interfaces[0].geometryName, "B");
    EXPECT_EQ(setup.interfaces[0].patchMaster, "B_master");
    EXPECT_EQ(setup.interfaces[1].geometryName, "B");
    EXPECT_EQ(setup.interfaces[2].geometryName, "fan");
    EXPECT_EQ(setup.interfaces[2].patchSlave, "B_slave");
    EXPECT_EQ(setup.walls[0].patchSlave, "B_slave");
    EXPECT_TRUE(setup.walls[1].patchMaster.isEmpty());

    // With a second pair, a name that matches neither gets no patches.
    ASSERT_TRUE(addBaffle(mesh, "C", 0.6, "wall"));
    setup.setInterfaces({other});
    EXPECT_TRUE(setup.interfaces[0].patchMaster.isEmpty());
    EXPECT_TRUE(setup.interfaces[0].patchSlave.isEmpty());
}
