/*
 * Checks how a project file becomes a projectContents: solver settings, materials, zones, regions,
 * environment and boundary conditions from "03_Setup", and monitors from "04_Solution". Round-trip
 * tests build their input with the JSON writers and so hold reader and writer to each other, while
 * handwritten documents pin the defaults and the repair of contradictory or malformed values. The
 * helpers write the document, read it through projectManager and hand back the contents. Some
 * results also depend on files beside the project file, a controlDict or the mesh points, and
 * those must be in place before the read.
 */
#include "projecttest.h"

#include "project/projectmanager.h"
#include "setup/model/boundaryjson.h"
#include "setup/model/casejson.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace vrix::test;

namespace {
// The setup is put in last, so it replaces a "03_Setup" that more might hold. The check is an
// EXPECT because a gtest ASSERT cannot be used in a function that returns a value; after a failed
// read the caller still gets the contents as they are.
projectContents readSetup(const QString& folder, const QJsonObject& setup,
                          const QJsonObject& more = {})
{
    QJsonObject doc = more;
    doc["03_Setup"] = setup;
    const QString path = writeProject(folder, doc);
    projectManager pm;
    projectContents contents;
    QString error;
    EXPECT_TRUE(pm.readProjectFile(path, contents, error));
    return contents;
}

// value_or keeps a missing config from being dereferenced: the check above it records the failure
// and the caller goes on with a default config.
setupConfig readConfig(const QString& folder, const QJsonObject& setupSet)
{
    const projectContents p = readSetup(folder, {{"setup_set", setupSet}});
    EXPECT_TRUE(p.setupConfig.has_value());
    return p.setupConfig.value_or(setupConfig());
}

// "setup_set" as the Setup stage writes it.
QJsonObject setupSetJson(const setupConfig& c)
{
    // A field added to setupConfig needs a line here too, or the round trip cannot carry its
    // value. The exception is simulation_type, which is read from the separate section "00".
    return QJsonObject{
        {"steady", c.steady},
        {"adaptive", c.adaptive},
        {"iteration_number", c.iteration_number},
        {"time_step", c.time_step},
        {"total_step", c.total_step},
        {"write_interval", c.write_interval},
        {"flow_mode", c.flow_mode},
        {"model", c.model},
        {"flow_type", c.flow_type},
        {"high_speed", c.high_speed},
        {"heat_transfer", c.heat_transfer},
        {"radiation_model", c.radiation_model},
        {"acoustic_model", c.acoustic_model},
        {"acoustic_sound_speed", c.acoustic_sound_speed},
        {"mixture", c.mixture},
        {"combustion_model", c.combustion_model},
        {"combustion_materials", speciesMaterialsToJson(c.combustion_materials)},
        {"ignition", ignitionToJson(c.ignition)},
        {"reaction_mechanism", c.reaction_mechanism},
        {"vof", c.vof},
        {"surface_tension", c.surface_tension},
        {"vof_initial_conditions", vofInitialConditionToJson(c.vof_initial_conditions)},
        {"phase1_properties", setupMaterialToJson(c.phase1_properties)},
        {"phase2_properties", setupMaterialToJson(c.phase2_properties)},
        {"mixture_gas1", c.mixture_gas1},
        {"mixture_gas2", c.mixture_gas2},
        {"mixture1_properties", setupMaterialToJson(c.mixture1_properties)},
        {"mixture2_properties", setupMaterialToJson(c.mixture2_properties)},
        {"num_core", c.num_core}};
}

void writeControlDict(const QString& caseFolder, const QByteArray& text)
{
    writeBytes(caseFolder + "/system/controlDict", text);
}
}  // namespace

TEST_F(ProjectTest, SetupSectionRoundTripsEveryField)
{
    // These values must agree with each other, because reading repairs contradictions: high_speed
    // needs flow_type false, and acoustic_model 1 needs flow_mode true. A clash would come back
    // changed and fail the comparison without any fault in the round trip.
    setupConfig c;
    c.simulation_type = 2;
    // Steady matters for the time step below: in a transient high-speed setup the reader would
    // replace 0.02 with the step of the case.
    c.steady = true;
    c.iteration_number = 750;
    c.time_step = 0.02;
    c.total_step = 3.5;
    c.write_interval = 7;
    c.model = 3;
    c.flow_type = false;
    c.high_speed = true;
    c.flow_mode = true;
    c.heat_transfer = true;
    c.radiation_model = 2;
    c.acoustic_model = 1;
    c.acoustic_sound_speed = 340.5;
    c.mixture = true;
    c.combustion_materials = defaultSpeciesMaterials();
    c.combustion_materials["CH4"].density = 0.7;
    // The key and the material are independent: AR carries the values of N2, and the reader must
    // not look them up again by key.
    c.combustion_materials["AR"] = lookupMaterial("N2");
    c.ignition = setupIgnition{true, 1800.0, {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}};
    c.reaction_mechanism = "custom-mech";
    c.surface_tension = 0.05;
    c.vof_initial_conditions["fluid"] =
        setupVofInitialCondition{1, 2, 0, 0.3, {0, 0, 0}, {1, 2, 3}};
    c.phase1_properties = lookupMaterial("Water");
    c.phase2_properties.density = 1.1;
    c.mixture_gas1 = "CH4";
    c.mixture_gas2 = "Air";
    c.num_core = 6;
    c.mixture1_properties = lookupMaterial("CH4");
    c.mixture2_properties = lookupMaterial("Air");

    // The keys added from here on are not part of setupConfig. They sit in the same JSON object
    // but are read into separate members of projectContents.
    QJsonObject set = setupSetJson(c);
    setupMaterial fluid = lookupMaterial("Water");
    // The heat source inside the fluid record is separate from "solid_heat_source": 5.0 comes back
    // within the material, 1200.0 as a value of its own.
    fluid.heatSource = 5.0;
    setupMaterial solid = lookupMaterial("Copper");
    setupPorousZoneResistance resistance{"Viscous/Inertial", {1, 2, 3}, {4, 5, 6}};
    QJsonObject porous{{"ksiX", 0.5}, {"ksiY", 1.5}, {"ksiZ", 2.5}, {"length", 0.2}};
    // The resistance is added to the object that already holds the coefficients and the length.
    // One zone entry is thus read into three maps, all under the name Filter.
    porousZoneResistanceToJson(porous, resistance);
    set["fluid"] = "Water";
    set["fluid_properties"] = setupMaterialToJson(fluid);
    set["solid_properties"] = setupMaterialToJson(solid);
    set["solid"] = "Copper";
    set["solid_heat_source"] = 1200.0;
    set["porous_zones"] = QJsonObject{{"Filter", porous}};
    set["rotating_zones"] = QJsonObject{{"Rotor", QJsonObject{{"axis", "0 0 1"}, {"rpm", 1500}}}};
    set["fluid_domain"] = "air";
    set["solid_domain"] = "block";
    set["domain_roles"] = QJsonObject{{"air", "fluid"}, {"block", "solid"}};
    setupEnvironment env{90000.0, true, 300.0, {0.0, -9.81, 0.0}};

    const projectContents p = readSetup(
        scratch("RoundTrip"), {{"setup_set", set}, {"environment", environmentToJson(env)}},
        {{"00", QJsonObject{{"simulation_type", 2}}}});
    ASSERT_TRUE(p.setupConfig.has_value());
    EXPECT_EQ(*p.setupConfig, c);
    EXPECT_EQ(p.fluidMaterial, fluid);
    EXPECT_EQ(p.solidMaterial, solid);
    EXPECT_EQ(p.material, "Water");
    EXPECT_EQ(p.solidMaterialName, "Copper");
    EXPECT_EQ(p.solidHeatSource, 1200.0);
    EXPECT_EQ(p.porousResistance,
              (QMap<QString, setupPorousZoneResistance>{{"Filter", resistance}}));
    // The coefficients are kept in single precision. 0.5, 1.5 and 2.5 are exact in it, so a plain
    // comparison holds.
    EXPECT_EQ(p.porousCoefficients["Filter"], (std::array<float, 3>{0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(p.porousLength["Filter"], 0.2);
    EXPECT_EQ(p.rotatingAxis, (QMap<QString, QString>{{"Rotor", "0 0 1"}}));
    EXPECT_EQ(p.rotatingRpm, (QMap<QString, double>{{"Rotor", 1500.0}}));
    EXPECT_EQ(p.fluidDomain, "air");
    EXPECT_EQ(p.solidDomain, "block");
    EXPECT_EQ(p.domainRoles, (QMap<QString, QString>{{"air", "fluid"}, {"block", "solid"}}));
    EXPECT_EQ(p.environment, env);
}

TEST_F(ProjectTest, PhysicsFlagsAreMadeConsistentOnReading)
{
    // Each case gives the stored keys and a function that edits the expected config. Whole configs
    // are compared, so a field that changes unasked fails the case too.
    struct Case {
        const char* name;
        QJsonObject set;
        std::function<void(setupConfig&)> expect;
    };
    // The starting point is what the reader gives when the keys are absent. An empty expect
    // function therefore means that the stored flags had no lasting effect, as with high_speed
    // while flow_type is true.
    const auto base = [] {
        setupConfig c;
        c.model = 1;
        c.flow_mode = false;
        return c;
    };
    const QList<Case> cases{
        {"high speed needs compressible flow",
         {{"high_speed", true}, {"flow_type", true}},
         [](setupConfig&) {
         }},
        {"two-phase flow drops species and heat",
         {{"vof", true},
          {"combustion_model", 1},
          {"flow_type", false},
          {"heat_transfer", true},
          {"radiation_model", 1},
          {"mixture", true},
          {"flow_mode", true},
          {"acoustic_model", 1}},
         [](setupConfig& c) {
             // Combustion, heat, radiation, mixture and acoustics are all switched off and
             // flow_type goes back to its default, although the file stores them otherwise.
             // Acoustics go even though flow_mode is on, so it is the two-phase rule that removes
             // them. adaptive comes on because no key says otherwise.
             c.vof = true;
             c.flow_mode = true;
             c.adaptive = true;
         }},
        {"combustion needs a compressible mixture with heat",
         {{"combustion_model", 1}, {"flow_type", true}, {"mixture", false}},
         [](setupConfig& c) {
             // An older combustion file without species materials gets the mechanism's own.
             c.combustion_materials = defaultSpeciesMaterials();
             // Combustion overrides the stored flow_type true and mixture false, and turns on
             // heat_transfer, which the file does not mention.
             c.combustion_model = 1;
             c.flow_type = false;
             c.mixture = true;
             c.heat_transfer = true;
             c.adaptive = true;
         }},
        {"acoustics only for turbulent flow",
         {{"acoustic_model", 1}},
         [](setupConfig&) {
         }},
        {"acoustic code 2 is off",
         {{"acoustic_model", 2}, {"flow_mode", true}},
         [](setupConfig& c) {
             // flow_mode is on here, so the code 2 itself is refused, not the lack of turbulence.
             c.flow_mode = true;
         }},
        {"turbulent acoustics",
         {{"acoustic_model", 1}, {"flow_mode", true}},
         [](setupConfig& c) {
             // The counterpart of the two cases before: with flow_mode on and code 1 the acoustic
             // model is kept.
             c.flow_mode = true;
             c.acoustic_model = 1;
         }},
        {"scale-adaptive model steps adaptively by default",
         {{"model", 3}, {"flow_mode", true}},
         [](setupConfig& c) {
             c.model = 3;
             c.flow_mode = true;
             // The file has no "adaptive" key, so model 3 decides it.
             c.adaptive = true;
         }},
        {"stored adaptive flag wins",
         {{"model", 3}, {"flow_mode", true}, {"adaptive", false}},
         [](setupConfig& c) {
             // The presence of the key counts, not its value: a stored false is kept where a
             // missing key would give true.
             c.model = 3;
             c.flow_mode = true;
         }},
        {"write interval below 2 reads as 1",
         {{"write_interval", 0}},
         [](setupConfig& c) {
             c.write_interval = 1;
         }},
        {"steady high-speed keeps its time step",
         {{"high_speed", true}, {"flow_type", false}, {"adaptive", true}},
         [](setupConfig& c) {
             // The stored adaptive true is dropped for high-speed flow, while the time step and
             // the write interval keep the values they have without a key.
             c.high_speed = true;
             c.flow_type = false;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setupConfig expected = base();
        c.expect(expected);
        // A numbered folder for each case keeps the project files of the cases apart.
        EXPECT_EQ(readConfig(scratch(QString("F%1").arg(n++)), c.set), expected);
    }
}

TEST_F(ProjectTest, TransientHighSpeedFilesTakeTheCaseTimeStep)
{
    // The file asks for output every 2 steps of 0.5, that is every 1.0 of simulated time. When the
    // step is replaced, the interval is rescaled to keep that time: a step of 0.25 gives 4, a step
    // of 0.125 gives 8.
    const QJsonObject set{{"high_speed", true},
                          {"flow_type", false},
                          {"steady", false},
                          {"time_step", 0.5},
                          {"write_interval", 2}};
    struct Case {
        const char* name;
        QByteArray solution;  // empty: no controlDict
        QByteArray setup;
        int interval;
        double step;
    };
    // The step is looked for in the Solution case first, then in Setup, and falls back to 1e-5. An
    // entry counts only at the start of its line, with spaces allowed: in the last case the
    // Solution file shows deltaT only in comments and behind another entry, so the 0.125 from
    // Setup is used.
    const Case cases[] = {
        {"solution case", "deltaT 0.25;\n", "", 4, 0.25},
        {"no case: the smallest step", "", "", 100000, 1e-5},
        {"the solution case wins", "FoamFile{}\n  deltaT   0.5 ;\n", "deltaT 0.1;", 2, 0.5},
        {"entries in comments or behind text are not seen",
         "/* deltaT 0.25; */\n// deltaT 0.25;\nstartTime 0; deltaT 0.25;\n", "deltaT 0.125;", 8,
         0.125},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = scratch(QString("T%1").arg(n++));
        // An empty text means that no file is written, which is not the same as an empty
        // controlDict.
        if (!c.solution.isEmpty())
            writeControlDict(folder + "/Solution", c.solution);
        if (!c.setup.isEmpty())
            writeControlDict(folder + "/Setup", c.setup);
        const setupConfig cfg = readConfig(folder, set);
        // 1.0 / 1e-5 comes out just below 100000 in double arithmetic, so the interval must be
        // rounded; cutting off the fraction would give 99999.
        EXPECT_EQ(cfg.write_interval, c.interval);
        EXPECT_DOUBLE_EQ(cfg.time_step, c.step);
        EXPECT_FALSE(cfg.adaptive);
    }
}

TEST_F(ProjectTest, RegionsEnvironmentAndOlderSetupForms)
{
    projectContents p = readSetup(
        scratch("Roles"),
        {{"material", "   "},
         {"environment", QJsonObject{{"g", QJsonArray{0, -9.81}}, {"TRef", "hot"}}},
         {"setup_set", QJsonObject{{"fluid", " Air "},
                                   {"fluid_domain", " F "},
                                   {"solid_domain", "S"},
                                   {"domain_roles",
                                    QJsonObject{{" a ", " SOLID "}, {"b", "gas"}, {" ", "solid"}}},
                                   {"porous_zones", QJsonObject{{"Bare", 3}}},
                                   {"fluid_properties", "not an object"}}}});
    // A blank "material" does not count, so the name comes from "fluid". It keeps its spaces,
    // unlike the region names, which are trimmed.
    EXPECT_EQ(p.material, " Air ");
    EXPECT_EQ(p.fluidDomain, "F");
    // Roles are trimmed and lower-cased, an unknown one such as "gas" becomes fluid, and the blank
    // region name is dropped. Since roles are stored, F and S get none from the domain names.
    EXPECT_EQ(p.domainRoles, (QMap<QString, QString>{{"a", "solid"}, {"b", "fluid"}}));
    // A zone whose value is not an object is still listed, with default resistance and a length of
    // 1.0.
    EXPECT_EQ(p.porousResistance["Bare"], setupPorousZoneResistance());
    EXPECT_EQ(p.porousLength["Bare"], 1.0);
    // A material record of the wrong type is left unset rather than filled with defaults.
    EXPECT_FALSE(p.fluidMaterial.has_value());
    ASSERT_TRUE(p.environment.has_value());
    // A missing component takes the default of its own axis, here -9.81 for z, while the two given
    // ones are kept. The text "hot" is no number, so TRef falls back to 288.15.
    EXPECT_EQ(p.environment->g, (setupVector{0.0, -9.81, -9.81}));
    EXPECT_EQ(p.environment->TRef, 288.15);

    p = readSetup(scratch("Roles2"),
                  {{"material", "Water"},
                   {"environment", QJsonObject()},
                   {"setup_set", QJsonObject{{"fluid_domain", "F"}, {"solid_domain", "S"}}}});
    EXPECT_EQ(p.material, "Water");
    // Without stored roles, the fluid and solid domain names supply them.
    EXPECT_EQ(p.domainRoles, (QMap<QString, QString>{{"F", "fluid"}, {"S", "solid"}}));
    // An empty environment object counts as none at all, so callers can tell it from one with
    // default values.
    EXPECT_FALSE(p.environment.has_value());

    // Older combustion files: the mixture materials stand in for their species.
    setupMaterial vapour = lookupMaterial("Water-vapour");
    // The capitals show that the name is matched to H2O without regard to case, and the density of
    // 0.6 shows that the file's values are used, not those of the material library. Argon matches
    // no species of the mechanism and is ignored.
    vapour.name = "WATER-vapour";
    vapour.density = 0.6;
    setupMaterial argon;
    argon.name = "Argon";
    const setupConfig cfg =
        readConfig(scratch("Species"), {{"combustion_model", 1},
                                        {"mixture1_properties", setupMaterialToJson(vapour)},
                                        {"mixture2_properties", setupMaterialToJson(argon)}});
    setupSpeciesMaterials expected = defaultSpeciesMaterials();
    expected["H2O"] = vapour;
    EXPECT_EQ(cfg.combustion_materials, expected);
}

TEST_F(ProjectTest, BoundaryConditionsRoundTripEveryStoredField)
{
    // This inlet fills the fields shared by the inlet types; the next two are copies that change
    // only what their type treats differently.
    strInlet velocity;
    velocity.geometryName = "in1";
    velocity.inletType = "Velocity";
    velocity.U = 3;
    velocity.V = -1;
    velocity.W = 0.5;
    velocity.temperature = 300;
    velocity.radiation_temperature = 310;
    velocity.I = 2;
    velocity.L = 0.1;
    velocity.k = 0.3;
    velocity.epsilon = 0.4;
    velocity.omega = 0.6;
    velocity.mixtureEnabled = true;
    velocity.mixtureGas1 = "CH4";
    velocity.mixtureGas2 = "Air";
    velocity.mixtureFraction1 = 0.3;
    velocity.mixtureFraction2 = 0.7;
    velocity.vofFraction1 = 0.2;
    velocity.compositionPreset = "custom";
    velocity.speciesMassFractions = {{"CH4", 0.1}, {"O2", 0.9}};
    strInlet massFlow = velocity;
    massFlow.geometryName = "in2";
    massFlow.inletType = "Mass flow";
    // Velocity is not read for a mass-flow inlet. The expected values must therefore be the
    // reading defaults 1, 0, 0 and not the 3, -1, 0.5 copied from the first inlet.
    massFlow.U = 1, massFlow.V = 0, massFlow.W = 0;
    massFlow.massFlow = 0.25;
    strInlet open = velocity;
    open.geometryName = "in3";
    open.inletType = "Open";
    // An open inlet keeps both: the velocity copied from the first inlet and this pressure.
    open.pressure = 50;
    strOutlet pressure;
    pressure.geometryName = "out1";
    pressure.outletType = "Pressure";
    pressure.pressure = -20;
    pressure.temperature = 290;
    pressure.radiation_temperature = 280;
    pressure.vofBackflowFraction1 = 0.4;
    pressure.compositionPreset = "fuel";
    pressure.speciesMassFractions = {{"CH4", 1.0}};
    strOutlet openOut = pressure;
    openOut.geometryName = "out2";
    openOut.outletType = "Open";
    openOut.U = 2, openOut.V = 3, openOut.W = 4, openOut.I = 8, openOut.L = 0.05;
    // The fields not set here must come back with the defaults of strOutlet.
    strOutlet massOut;
    massOut.geometryName = "out3";
    massOut.outletType = "Mass flow";
    massOut.massFlow = 0.75;
    // Walls and interfaces are filled by position, so a field inserted into either struct shifts
    // the values after it.
    strWall wall{"w", "noSlip", 1e-4, true, 60,  "convection", 350,
                 100, 300,      25,   0.9,  "m", "s",          true};
    strInterface fan{"fan1",
                     "Fan",
                     "slip",
                     true,
                     45,
                     1.5,
                     "Viscous/Inertial",
                     10,
                     20,
                     30,
                     true,
                     15,
                     1,
                     2,
                     3,
                     0.1,
                     0.5,
                     "Resistance",
                     0.01,
                     "fan1_master",
                     "fan1_slave"};
    // 295 differs from the stored radiation temperatures 310 and 280. A reader that preferred the
    // environment's value to the stored one would fail here.
    const setupEnvironment env{101000, false, 295, {0, 0, -9.81}};

    const QJsonObject bc{{"inlets", inletToProjectJson({velocity, massFlow, open})},
                         {"outlets", outletToProjectJson({pressure, openOut, massOut})},
                         {"walls", wallToProjectJson({wall})},
                         {"symmetries", symmetryToProjectJson({strSymmetry{"sym"}})},
                         {"interfaces", interfaceToProjectJson({fan})}};
    const projectContents p = readSetup(
        scratch("Boundaries"), {{"boundary_cond", bc}, {"environment", environmentToJson(env)}});
    EXPECT_EQ(p.inlets, (QList<strInlet>{velocity, massFlow, open}));
    EXPECT_EQ(p.outlets, (QList<strOutlet>{pressure, openOut, massOut}));
    EXPECT_EQ(p.walls, QList<strWall>{wall});
    // Symmetries are written as objects but read into plain names, as a name is all they carry.
    EXPECT_EQ(p.symmetries, QStringList{"sym"});
    EXPECT_EQ(p.interfaces, QList<strInterface>{fan});
}

TEST_F(ProjectTest, BoundaryEntriesFallBackToTheirReadingDefaults)
{
    // The entries leave out keys, use the wrong type or store values that their boundary type does
    // not use, such as U on a mass-flow inlet. Positions matter below, because some lists keep a
    // malformed entry and others drop it.
    const QJsonObject bc{
        {"inlets",
         QJsonArray{QJsonObject{{"inletType", "Mass flow"}, {"U", 5}, {"massFlow", 2}},
                    QJsonObject{{"inletType", "velocity"}, {"U", 5}, {"pressure", 9}},
                    QJsonObject{{"speciesMassFractions", QJsonObject{{"O2", 0.2}, {"N2", "x"}}}},
                    4}},
        {"outlets", QJsonArray{QJsonObject{{"outletType", "Odd"}, {"pressure", 7}, {"U", 3}}}},
        {"walls",
         QJsonArray{QJsonObject{{"temperature", 350}}, QJsonObject{{"patchMaster", " m "}}}},
        {"symmetries", QJsonArray{QJsonObject{{"geometryName", "  "}}, "sym",
                                  QJsonObject{{"geometryName", " s "}}}},
        {"interfaces", QJsonArray{QJsonObject{{"geometryName", " i "}, {"flowType", " "}}, 4,
                                  QJsonObject{{"geometryName", "  "}}}}};
    projectContents p = readSetup(scratch("Defaults"), {{"boundary_cond", bc}});
    ASSERT_EQ(p.inlets.size(), 4);
    EXPECT_EQ(p.inlets[0].U, 1.0);
    EXPECT_EQ(p.inlets[0].massFlow, 2.0);
    // The two temperatures of an inlet have different fallbacks, 0 and 288.15, while an outlet
    // uses 288.15 for its temperature.
    EXPECT_EQ(p.inlets[0].temperature, 0.0);
    EXPECT_EQ(p.inlets[0].radiation_temperature, 288.15);
    EXPECT_EQ(p.inlets[0].I, 0.0);
    // Type names are matched with case: "velocity" is not "Velocity", so the stored 5 is not read.
    EXPECT_EQ(p.inlets[1].U, 1.0);
    EXPECT_EQ(p.inlets[1].pressure, 0.0);
    // A fraction that is not a number removes only its own species.
    EXPECT_EQ(p.inlets[2].speciesMassFractions, (setupMassFractions{{"O2", 0.2}}));
    // The bare number 4 still takes a place in the list, as an inlet without a name.
    EXPECT_TRUE(p.inlets[3].geometryName.isEmpty());
    ASSERT_EQ(p.outlets.size(), 1);
    // An unknown outlet type still has its pressure read, but not its velocity.
    EXPECT_EQ(p.outlets[0].pressure, 7.0);
    EXPECT_EQ(p.outlets[0].U, 1.0);
    EXPECT_EQ(p.outlets[0].temperature, 288.15);
    ASSERT_EQ(p.walls.size(), 2);
    // The ambient temperature falls back to the wall's own temperature if that is stored, here
    // 350. Otherwise it is 288.15, even though the wall temperature itself then reads as 0.
    EXPECT_EQ(p.walls[0].ambientTemperature, 350.0);
    EXPECT_EQ(p.walls[1].temperature, 0.0);
    EXPECT_EQ(p.walls[1].ambientTemperature, 288.15);
    EXPECT_EQ(p.walls[1].patchMaster, "m");
    // A symmetry written as its bare name is read as the object form is.
    EXPECT_EQ(p.symmetries, (QStringList{"sym", "s"}));
    // Unlike inlets, interfaces that are not objects or have a blank name are dropped.
    ASSERT_EQ(p.interfaces.size(), 1);
    EXPECT_EQ(p.interfaces[0].geometryName, "i");
    EXPECT_EQ(p.interfaces[0].flowType, "noSlip");
    EXPECT_EQ(p.interfaces[0].porousModel, "Simple");

    // The environment's reference temperature is the radiation temperature's default.
    p = readSetup(scratch("Env"),
                  {{"boundary_cond", bc}, {"environment", QJsonObject{{"TRef", 300}}}});
    EXPECT_EQ(p.inlets[0].radiation_temperature, 300.0);
    EXPECT_EQ(p.outlets[0].radiation_temperature, 300.0);
}

TEST_F(ProjectTest, MonitorsRoundTripAndComeBackEnabled)
{
    // Both monitors with an "enabled" key store false, yet are expected enabled: the stored flag
    // has no effect on reading.
    const QJsonObject solution{
        {"monitoringPoints",
         QJsonArray{QJsonObject{{"name", "Pnt1"},
                                {"coords", QJsonArray{double(0.1f), -2, 3.5}},
                                {"variable", "Umag"},
                                {"enabled", false}},
                    QJsonObject{{"name", "Pnt2"}, {"coords", QJsonArray{1, 2}}, {"variable", "p"}},
                    "garbage"}},
        {"monitoringFaces",
         QJsonArray{QJsonObject{{"name", "outlet"}, {"variable", "T"}, {"enabled", false}}}}};
    const QString path = writeProject(scratch("Monitors"), {{"04_Solution", solution}});
    projectManager pm;
    projectContents p;
    QString error;
    ASSERT_TRUE(pm.readProjectFile(path, p, error));
    // Two coordinates do not make a position, so Pnt2 lands at the origin. The text entry is kept
    // as an unnamed point, which leaves the positions in the list unchanged.
    EXPECT_EQ(p.monitoringPoints, (QList<solMonPoint>{{"Pnt1", 0.1f, -2.0f, 3.5f, "Umag", true},
                                                      {"Pnt2", 0, 0, 0, "p", true},
                                                      {"", 0, 0, 0, "", true}}));
    EXPECT_EQ(p.monitoringFaces, (QList<solMonFace>{{"outlet", "T", true}}));
}

// An ignition record the case could not be given (a temperature no flame reaches, a box outside
// the mesh's domain, a box the record cannot hold) is named in what the open could not take and
// is not taken; one the case could take is kept as it was.
TEST_F(ProjectTest, AnIgnitionRecordTheCaseCannotTakeIsNamedAndLeftOut)
{
    struct Case {
        const char* what;
        setupIgnition ignition;
        bool withMesh;
        QString warning;  // empty: kept
    };
    // The first three cases break one rule each: temperature above 5000 K, a box starting at x =
    // 0.2 where the domain ends at 0.1, and equal Y bounds. The others show the limits of the
    // checks: overlapping the domain is enough, without a mesh the position is not judged, and a
    // disabled record is not judged at all.
    const Case cases[] = {
        {"a temperature no flame reaches",
         {true, 1e6, {0.01, 0.005, 0.005}, {0.02, 0.015, 0.015}},
         true,
         "03_Setup / setup_set / ignition: Ignition: the temperature 1e+06 K lies above 5000 K, "
         "which no flame reaches. The ignition region is not taken."},
        {"a box outside the domain",
         {true, 1500, {0.2, 0.0, 0.0}, {0.3, 0.01, 0.01}},
         true,
         "03_Setup / setup_set / ignition: Ignition: the box from (0.2, 0, 0) to (0.3, 0.01, "
         "0.01) m lies outside the domain, which spans (0, 0, 0) to (0.1, 0.02, 0.02) m. The "
         "ignition region is not taken."},
        {"a flat box",
         {true, 1500, {0.01, 0.01, 0.01}, {0.02, 0.01, 0.02}},
         true,
         "03_Setup / setup_set / ignition: Ignition: Y minimum must be finite and smaller than "
         "its maximum. The ignition region is not taken."},
        {"a box that reaches into the domain", {true, 1800, {0.09, -1, -1}, {1, 1, 1}}, true, {}},
        {"a box without a mesh to place it in", {true, 1800, {5, 5, 5}, {6, 6, 6}}, false, {}},
        {"a disabled record", {false, 1e6, {5, 5, 5}, {6, 6, 6}}, true, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = scratch(QString("Ignition%1").arg(n++));
        // The domain is the range of the points on each axis, not a list of corners: these four
        // give 0 to 0.1 in x and 0 to 0.02 in y and z.
        if (c.withMesh)
            writeBytes(folder + "/Mesh/constant/polyMesh/points",
                       "FoamFile { class vectorField; object points; }\n4\n(\n(0 0 0)\n"
                       "(0.1 0 0)\n(0.1 0.02 0)\n(0 0.02 0.02)\n)\n");
        setupConfig stored;
        stored.combustion_model = 1;
        stored.mixture = true;
        stored.ignition = c.ignition;
        // Only the ignition record and the warnings are compared afterwards, because reading also
        // adjusts other flags of a combustion setup, such as heat_transfer.
        const projectContents p = readSetup(folder, {{"setup_set", setupSetJson(stored)}});
        ASSERT_TRUE(p.setupConfig.has_value());
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(p.valueWarnings.isEmpty()) << p.valueWarnings.join('\n').toStdString();
            EXPECT_EQ(p.setupConfig->ignition, c.ignition);
        } else {
            // The list must hold this one warning and nothing else. It begins with the path of the
            // value in the document, so the user can find the entry.
            EXPECT_EQ(p.valueWarnings, QStringList{c.warning});
            // A refused record is replaced as a whole by the default; its valid parts are not
            // kept.
            EXPECT_EQ(p.setupConfig->ignition, setupIgnition());
        }
    }
}
