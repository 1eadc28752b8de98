/*
 * Checks that a two-phase setup is written as an interFoam case with the expected contents. The
 * tests of written text build a VofProject, change a few records, write through writeChecked and
 * compare strings read back from the case folder. The mesh boundary, both phase materials and an
 * initial condition for the fluid region are in place before a write, because the patch entries
 * and the fill are derived from them. The refusal test also calls generateCase, which has to
 * report the same messages as the writer. The last test needs an OpenFOAM installation: it copies
 * generated cases to the solution folder and runs setFields and then interFoam there.
 */
#include "setup/model/foamcases.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/model/setupconfig.h"
#include "setup/writers/casegeneration.h"
#include "support/channelcase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;

namespace {

// Reads the file whole, line breaks included, so expectations can span several lines and check
// that entries follow each other directly.
QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// A two-phase setup on a hand-written mesh boundary: inlet, outlet, the wall "walls", a thin
// wall "gate" meshed as two wall halves, a cyclic pair and a patch no record names.
struct VofProject {
    // Declared before setup and so destroyed after it. The folder goes with the fixture, which
    // gives each block that declares its own VofProject a fresh project.
    QTemporaryDir dir;
    ::Setup setup;

    // Brings the setup to a state that writeVofCase accepts, so that a test can change one or two
    // records and attribute a different result to them.
    VofProject()
    {
        setup.setPath(dir.path());
        QString boundary = "7\n(\n";
        for (const auto& [name, type] : QList<QPair<QString, QString>>{{"inlet", "patch"},
                                                                       {"outlet", "patch"},
                                                                       {"walls", "wall"},
                                                                       {"gate_master", "wall"},
                                                                       {"gate_slave", "wall"},
                                                                       {"periodic", "cyclic"},
                                                                       {"meshed", "wall"}})
            boundary += name + "\n{\n    type " + type + ";\n    nFaces 1;\n    startFace 0;\n}\n";
        // The leading 7 has to equal the number of patches in the list above; change both
        // together. The face counts are dummies, since the expectations here depend on patch names
        // and types.
        writeCaseFile(dir.path() + "/Mesh/constant/polyMesh/boundary", boundary + ")\n");
        setup.vof = true;
        setup.flow_mode = false;
        setup.phase1_properties = lookupMaterial("Water");
        setup.phase2_properties = lookupMaterial("Air");
        // Set after the lookup so that the expected numbers do not hang on the material table: the
        // rho entries and the mixture density at a mass-flow inlet follow from 1000 and 1.2.
        setup.phase1_properties.density = 1000;
        setup.phase2_properties.density = 1.2;
        strInlet inlet;
        inlet.geometryName = "inlet";
        inlet.inletType = "Velocity";
        strOutlet outlet;
        outlet.geometryName = "outlet";
        outlet.outletType = "Pressure";
        strWall walls;
        walls.geometryName = "walls";
        walls.flowType = "noSlip";
        strWall periodic;
        periodic.geometryName = "periodic";
        periodic.flowType = "slip";
        // The record says "gate" while the mesh has gate_master and gate_slave: one thin-wall
        // record stands for both halves, which are found by these suffixes.
        strInterface gate;
        gate.geometryName = "gate";
        gate.interfaceType = "Thin wall";
        gate.vofWallAdhesion = true;
        gate.vofContactAngle = 70;
        setup.inlets = {inlet};
        setup.outlets = {outlet};
        setup.walls = {walls, periodic};
        setup.interfaces = {gate};
        // A default condition, filed under the region name. A test replaces it by inserting again
        // under the same key.
        setup.vof_initial_conditions.insert(setup.fluidRegionName(), {});
    }

    QString file(const QString& relative) const { return setup.casePath + "/" + relative; }
};

// Runs writeVofCase and checks that the boundary records come back as they were.
bool writeChecked(::Setup& s, QString* error)
{
    // Qt lists share their data until one side is modified, so these copies keep the old records
    // even if the write changes the setup's lists on the way.
    const QList<strWall> walls = s.walls;
    const QList<strInterface> interfaces = s.interfaces;
    const bool written = s.writeVofCase(error);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. The comparison also runs after a failed write, so an early return that left altered
    // records behind would show up here.
    EXPECT_EQ(s.walls, walls);
    EXPECT_EQ(s.interfaces, interfaces);
    return written;
}

}  // namespace

// Writes the same project with different time settings and compares controlDict, fvSchemes and
// fvSolution, which have to agree on the kind of time stepping.
TEST(VofCase, TimeSettingsBySteadinessAndAdaptiveStepping)
{
    // In controlDict a row lists the lines it cares about, not the whole file; the last row checks
    // nothing but the start step.
    const struct {
        const char* name;
        bool steady;
        bool adaptive;
        double timeStep;
        QStringList controlDict;
        QString ddt;
    } cases[] = {
        {"steady",
         true,
         false,
         0.01,
         {"endTime 500;", "deltaT 1;", "writeControl timeStep;", "writeInterval 50;",
          "adjustTimeStep no;", "maxDeltaT 0.01;"},
         "localEuler"},
        {"transient",
         false,
         false,
         0.01,
         {"endTime 2;", "deltaT 0.01;", "writeControl timeStep;", "writeInterval 5;",
          "adjustTimeStep no;", "maxDeltaT 0.01;"},
         "Euler"},
        {"adaptive",
         false,
         true,
         0.01,
         {"endTime 2;", "deltaT 0.0001;", "writeControl adjustableRunTime;", "writeInterval 0.05;",
          "adjustTimeStep yes;", "maxDeltaT 0.01;"},
         "Euler"},
        {"adaptive below the start step", false, true, 0.00005, {"deltaT 5e-05;"}, "Euler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VofProject project;
        ::Setup& s = project.setup;
        s.steady = c.steady;
        s.adaptive = c.adaptive;
        // The time step is the upper limit, maxDeltaT, in the rows that check it. An adaptive run
        // starts at the smaller of 0.0001 and this value: 0.01 gives deltaT 0.0001, while 0.00005
        // gives 5e-05, so the start never exceeds the limit.
        s.time_step = c.timeStep;
        // Both lengths are set in every row, so endTime shows which one was taken: 500 iterations
        // when steady, 2 seconds otherwise.
        s.iteration_number = 500;
        s.total_step = 2;
        // Counted in steps for fixed stepping. Adaptive steps vary in length, so there the
        // interval becomes a time: 5 steps of 0.01 give writeInterval 0.05.
        s.write_interval = c.steady ? 50 : 5;
        QString error;
        ASSERT_TRUE(writeChecked(s, &error)) << error.toStdString();
        const QString controlDict = fileText(project.file("system/controlDict"));
        EXPECT_TRUE(controlDict.startsWith(
            "FoamFile\n{ version 2.0; format ascii; class dictionary; object controlDict; }\n\n"
            "application interFoam;\n"));
        // The line breaks on both sides demand a whole unindented line, so a match inside a longer
        // entry does not count.
        for (const QString& line : c.controlDict)
            EXPECT_TRUE(controlDict.contains("\n" + line + "\n")) << line.toStdString();
        EXPECT_TRUE(fileText(project.file("system/fvSchemes"))
                        .contains("ddtSchemes { default " + c.ddt + "; }\n"));
        const QString solution = fileText(project.file("system/fvSolution"));
        // Compared with c.steady, so the local time step limits must be present in the steady row
        // and absent from the others.
        EXPECT_EQ(solution.contains(" maxDeltaT 0.01;\n rDeltaTSmoothingCoeff 0.1;\n"), c.steady);
    }
}

// Writes one project three times into the same folder. The first write covers the patch types and
// a fill up to a level, the later two an open inlet and both uniform backgrounds; each write has
// to replace the files of the one before.
TEST(VofCase, PatchEntriesPhasesAndInitialFill)
{
    VofProject project;
    ::Setup& s = project.setup;
    s.inlets[0].inletType = "Mass flow";
    s.inlets[0].massFlow = 0.5;
    // Sets the density at the inlet as well: 0.25 * 1000 + 0.75 * 1.2 = 250.9, the rhoInlet
    // expected below.
    s.inlets[0].vofFraction1 = 0.25;
    strInlet open;
    // Placed on the patch that has no record so far. It is not added to the setup until the second
    // write, so the first can still check that patch as a plain wall.
    open.geometryName = "meshed";
    open.inletType = "Open";
    open.pressure = 20;
    open.vofFraction1 = 0;
    setupEnvironment env = s.environment;
    env.buoyancy = true;
    env.g = {0, 0, -9.81};
    s.setEnvironment(env);
    // Phase 1 up to 0.3 along axis 2, which is z. The background stays the other phase.
    setupVofInitialCondition fill;
    fill.distribution = 1;
    fill.axis = 2;
    fill.level = 0.3;
    s.vof_initial_conditions.insert(s.fluidRegionName(), fill);
    QString error;
    ASSERT_TRUE(writeChecked(s, &error)) << error.toStdString();

    const QString u = fileText(project.file("0/U"));
    EXPECT_TRUE(u.contains("inlet { type flowRateInletVelocity; massFlowRate constant 0.5; rho "
                           "rho; rhoInlet 250.9; value uniform (0 0 0); }\n"))
        << u.toStdString();
    // The cyclic pair keeps its type although a record calls it a slip wall; both halves of the
    // thin wall are walls with the thin wall's contact angle; a patch no record names is a wall.
    EXPECT_TRUE(u.contains("periodic { type cyclic; }\n"));
    // Finding the two entries side by side also fixes their order, master before slave.
    EXPECT_TRUE(u.contains("gate_master { type noSlip; }\ngate_slave { type noSlip; }\n"));
    EXPECT_TRUE(u.contains("meshed { type noSlip; }\n"));
    // The mesh file lists inlet first, so the entries do not follow the mesh order.
    EXPECT_TRUE(u.contains("boundaryField\n{\ngate_master"));
    const QString alpha = fileText(project.file("0/alpha.phase1"));
    // The field itself holds just the background, phase 2. The filled part is left to setFields,
    // whose dictionary is checked below.
    EXPECT_TRUE(alpha.contains("internalField uniform 0;\n"));
    EXPECT_TRUE(alpha.contains("gate_slave { type constantAlphaContactAngle; theta0 70; limit "
                               "gradient; value uniform 0; }\n"));
    EXPECT_TRUE(alpha.contains("meshed { type zeroGradient; }\n"));
    EXPECT_TRUE(
        alpha.contains("outlet { type inletOutlet; inletValue uniform 0; value uniform 0; }"));
    EXPECT_TRUE(fileText(project.file("0/p_rgh"))
                    .contains("outlet { type prghPressure; p uniform 0; value uniform 0; }\n"));
    // The box is unbounded, written as 1e+30, except at its upper z, which is the level 0.3. Cells
    // inside get alpha.phase1 = 1, the rest keep the default 0.
    EXPECT_TRUE(fileText(project.file("system/setFieldsDict"))
                    .endsWith("defaultFieldValues (volScalarFieldValue alpha.phase1 0);\n"
                              "regions\n(\nboxToCell\n{ box (-1e+30 -1e+30 -1e+30) "
                              "(1e+30 1e+30 0.3); fieldValues (volScalarFieldValue alpha.phase1 "
                              "1); }\n);\n"));
    EXPECT_TRUE(fileText(project.file("constant/g")).endsWith("value (0 0 -9.81);\n"));
    EXPECT_TRUE(fileText(project.file("constant/transportProperties"))
                    .contains("phases (phase1 phase2);\nphase1\n{ transportModel Newtonian; nu "
                              "1e-06; rho 1000; }\nphase2\n{ transportModel Newtonian; nu "
                              "1.46e-05; rho 1.2; }\nsigma 0.0700"))
        << fileText(project.file("constant/transportProperties")).toStdString();

    // An open inlet takes its total pressure; a uniform fill with either background.
    s.inlets = {open};
    // Inserting under the same key drops the level fill. A default condition means phase 1
    // everywhere, hence the value 1 and an empty region list below.
    s.vof_initial_conditions.insert(s.fluidRegionName(), {});
    ASSERT_TRUE(writeChecked(s, &error)) << error.toStdString();
    EXPECT_TRUE(
        fileText(project.file("0/p_rgh"))
            .contains("meshed { type prghTotalPressure; p0 uniform 20; value uniform 0; }"));
    EXPECT_TRUE(
        fileText(project.file("0/alpha.phase1"))
            .contains("meshed { type inletOutlet; inletValue uniform 0; value uniform 0; }"));
    EXPECT_TRUE(fileText(project.file("system/setFieldsDict"))
                    .endsWith("(volScalarFieldValue alpha.phase1 1);\nregions\n(\n);\n"));
    EXPECT_TRUE(fileText(project.file("0/alpha.phase1")).contains("internalField uniform 1;\n"));
    setupVofInitialCondition airFilled;
    // Background 1 selects the second phase, so the fraction of phase 1 is 0 throughout.
    airFilled.background_phase = 1;
    s.vof_initial_conditions.insert(s.fluidRegionName(), airFilled);
    ASSERT_TRUE(writeChecked(s, &error));
    EXPECT_TRUE(fileText(project.file("0/alpha.phase1")).contains("internalField uniform 0;\n"));
}

// A dam break (a water column in the corner of an air-filled box) written after the Operating
// Conditions were applied, before or after two-phase flow was switched on: the water falls under
// the gravity the dialog shows, its default when gravity was never ticked.
TEST(VofCase, GravityDoesNotDependOnTheOrderOfPhysicsAndEnvironment)
{
    // Shared by the rows. Its initial condition is added inside the loop, because the key comes
    // from the setup of that row.
    setupConfig physics;
    physics.vof = true;
    physics.flow_mode = false;
    physics.steady = false;
    physics.phase1_properties = lookupMaterial("Water");
    physics.phase2_properties = lookupMaterial("Air");
    setupVofInitialCondition column;
    column.distribution = 2;
    column.box_min = {0, 0, 0};
    column.box_max = {0.146, 0.1, 0.292};
    // What Apply sends: gravity off without heat or two phases, the fields only when ticked.
    const auto dialog = [](bool ticked, setupVector g) {
        // When unticked, the g argument is ignored and the environment keeps its default vector,
        // which is how the dialog sends it.
        setupEnvironment env;
        env.buoyancy = ticked;
        if (ticked)
            env.g = g;
        return env;
    };
    // The first two rows differ in order alone and expect the same vector. The last one uses a
    // different direction, so a writer that always put the default would fail.
    const struct {
        const char* name;
        bool environmentFirst;
        setupEnvironment environment;
        const char* written;
    } cases[] = {
        {"dialog untouched, applied first", true, dialog(false, {}), "value (0 0 -9.81);\n"},
        {"dialog untouched, applied after", false, dialog(false, {}), "value (0 0 -9.81);\n"},
        {"gravity ticked after", false, dialog(true, {0, 0, -9.81}), "value (0 0 -9.81);\n"},
        {"own vector after", false, dialog(true, {0, -9.81, 0}), "value (0 -9.81 0);\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VofProject project;
        ::Setup& s = project.setup;
        // The fixture switches two-phase flow on; it is cleared here so that applyConfig is what
        // turns it on, before or after the environment arrives.
        s.vof = false;
        physics.vof_initial_conditions.insert(s.fluidRegionName(), column);
        if (c.environmentFirst)
            s.setEnvironment(c.environment);
        s.applyConfig(physics);
        if (!c.environmentFirst)
            s.setEnvironment(c.environment);
        // The physics applied once more, as Next does, changes nothing.
        s.applyConfig(physics);
        QString error;
        ASSERT_TRUE(writeChecked(s, &error)) << error.toStdString();
        EXPECT_TRUE(fileText(project.file("constant/g")).endsWith(c.written))
            << fileText(project.file("constant/g")).toStdString();
    }
}

// Each block uses its own project and stops the write at a later point than the one before: not
// enabled, rejected by validation, no mesh boundary, a file that cannot be written. How much is
// left on disk depends on that point.
TEST(VofCase, RefusalsAndFailuresLeaveTheRecords)
{
    {
        VofProject project;
        project.setup.vof = false;
        QString error;
        EXPECT_FALSE(writeChecked(project.setup, &error));
        EXPECT_EQ(error, "VOF is not enabled.");
        // The error pointer is optional: a caller that wants no message may pass null.
        EXPECT_FALSE(project.setup.writeVofCase(nullptr));
    }
    {
        // Validation messages come joined and nothing is written.
        VofProject project;
        // Two separate problems, so that the joined message has to contain at least one line
        // break.
        project.setup.heat_transfer = true;
        project.setup.acoustic_model = 1;
        QString error;
        EXPECT_FALSE(writeChecked(project.setup, &error));
        EXPECT_GE(error.count('\n'), 1) << error.toStdString();
        EXPECT_TRUE(error.contains("VOF supports incompressible, isothermal flow"));
        EXPECT_FALSE(QFileInfo::exists(project.setup.casePath));
        const CaseGeneration outcome = generateCase(project.setup);
        EXPECT_EQ(outcome.title, "VOF setup");
        // generateCase hands the messages over as a list; joined by line breaks they must equal
        // the text from writeVofCase.
        EXPECT_EQ(outcome.messages.join('\n'), error);
        EXPECT_FALSE(QFileInfo::exists(project.setup.casePath));
    }
    {
        // Without a mesh boundary the five case-wide files stay written.
        VofProject project;
        QFile::remove(project.dir.path() + "/Mesh/constant/polyMesh/boundary");
        project.setup.interfaces.clear();  // its halves can no longer be checked
        QString error;
        EXPECT_FALSE(writeChecked(project.setup, &error));
        EXPECT_EQ(error, "The VOF mesh boundary file is missing or invalid.");
        QStringList written;
        // Six names are tried and five expected. 0/U is the one with patch entries, which cannot
        // be made without the boundary file.
        for (const char* name : {"system/controlDict", "system/fvSchemes", "system/fvSolution",
                                 "constant/transportProperties", "constant/g", "0/U"})
            if (QFileInfo::exists(project.file(name)))
                written << name;
        EXPECT_EQ(written.size(), 5) << written.join(' ').toStdString();
        const CaseGeneration outcome = generateCase(project.setup);
        EXPECT_FALSE(outcome.written);
        EXPECT_EQ(outcome.title, "VOF setup");
        EXPECT_EQ(outcome.messages, QStringList{error});
    }
    {
        // A folder where a file belongs: the error names it, the earlier files stay.
        VofProject project;
        // The subfolder makes system/fvSolution a folder that is not empty, so no file can be
        // opened or moved into its place.
        ASSERT_TRUE(QDir().mkpath(project.file("system/fvSolution/blocked")));
        QString error;
        EXPECT_FALSE(writeChecked(project.setup, &error));
        EXPECT_TRUE(error.startsWith("Could not write " + project.file("system/fvSolution") + ": "))
            << error.toStdString();
        // Together with the next check this fixes the order of writing: fvSchemes comes before the
        // blocked file, constant/g after it.
        EXPECT_TRUE(QFileInfo::exists(project.file("system/fvSchemes")));
        EXPECT_FALSE(QFileInfo::exists(project.file("constant/g")));
    }
}

// Two-phase cases written through the Setup stage on the 20x6x3 channel (y up), filled by
// setFields and run a few steps by interFoam.
TEST(VofCase, WrittenCasesRunOnOpenFoam)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    // Fills phase 1 up to the height y. Axis 1 is y here, matching the gravity vector set below.
    const auto level = [](::Setup& s, double y) {
        setupVofInitialCondition fill;
        fill.distribution = 1;
        fill.axis = 1;
        fill.level = y;
        s.vof_initial_conditions.insert(s.fluidRegionName(), fill);
    };
    // A configure function runs after the common settings in the loop and overrides them, so a row
    // holds just its differences. thinWall is needed earlier, when the mesh is made.
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        bool thinWall = false;
    } cases[] = {
        {"fill level, laminar transient",
         [&](::Setup& s) {
             level(s, 0.2);
         }},
        {"adaptive",
         [&](::Setup& s) {
             level(s, 0.2);
             s.adaptive = true;
         }},
        {"steady localEuler",
         [&](::Setup& s) {
             level(s, 0.2);
             s.steady = true;
             s.iteration_number = 3;
             s.write_interval = 3;
         }},
        {"SST",
         [&](::Setup& s) {
             s.flow_mode = true;
         }},
        {"kEpsilon",
         [&](::Setup& s) {
             s.flow_mode = true;
             s.model = 1;
         }},
        {"mass-flow inlet, open outlet",
         [&](::Setup& s) {
             s.inlets[0].inletType = "Mass flow";
             s.inlets[0].massFlow = 0.1;
             s.inlets[0].vofFraction1 = 0.5;
             s.outlets[0].outletType = "Open";
         }},
        {"pressure inlet",
         [&](::Setup& s) {
             s.inlets[0].inletType = "Pressure";
             s.inlets[0].pressure = 10;
         }},
        {"contact-angle walls",
         [&](::Setup& s) {
             level(s, 0.2);
             s.walls[0].vofWallAdhesion = true;
             s.walls[0].vofContactAngle = 60;
         }},
        // The baffle closes the channel: the inlet holds a pressure instead of pushing flow.
        {"thin wall",
         [&](::Setup& s) {
             level(s, 0.2);
             s.inlets[0].inletType = "Pressure";
             strInterface thin;
             thin.geometryName = "baffle";
             thin.interfaceType = "Thin wall";
             thin.vofWallAdhesion = true;
             thin.vofContactAngle = 45;
             s.interfaces = {thin};
         },
         true},
        {"uniform fill",
         [](::Setup&) {
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString project = dir.path() + "/Channel";
        // The name "baffle" must equal the geometryName in the thin wall row, or the record would
        // not find its halves in the mesh.
        ASSERT_TRUE(makeProjectChannel(project, {}, c.thinWall ? "baffle" : QString(), "wall"));
        ::Setup setup;
        setup.setPath(project);
        setChannelRecords(setup, 3);
        setup.vof = true;
        setup.flow_mode = false;
        setup.steady = false;
        // Three steps of 0.001 reach 0.003, and an interval of 3 steps writes right at that end.
        setup.time_step = 0.001;
        setup.total_step = 0.003;
        setup.write_interval = 3;
        setup.phase1_properties = lookupMaterial("Water");
        setup.phase2_properties = lookupMaterial("Air");
        setupEnvironment env = setup.environment;
        env.buoyancy = true;
        env.g = {0, -9.81, 0};
        setup.setEnvironment(env);
        setup.vof_initial_conditions.insert(setup.fluidRegionName(), {});
        // Has to come after the defaults and before generateCase: level() replaces the default
        // fill inserted above, and the case is written from the final records.
        c.configure(setup);
        const CaseGeneration outcome = generateCase(setup);
        ASSERT_TRUE(outcome.written) << outcome.messages.join('\n').toStdString();
        const QString solution = copyToSolution(project);
        ASSERT_FALSE(solution.isEmpty());
        QString log;
        // setFields rewrites 0/alpha.phase1 in place, so it must run before the solver; a failure
        // here ends the test, as interFoam would start from the wrong fill.
        ASSERT_TRUE(runClean(solution, "setFields", &log)) << log.toStdString();
        // A level fills the lower cells only; the default fill leaves the field uniform.
        EXPECT_EQ(fileText(solution + "/0/alpha.phase1").contains("internalField   nonuniform"),
                  setup.vof_initial_conditions.value(setup.fluidRegionName()).distribution == 1);
        EXPECT_TRUE(runClean(solution, "interFoam", &log)) << log.toStdString();
        EXPECT_TRUE(log.contains("\nEnd")) << log.toStdString();
        // The phases were solved and the end written with both fractions.
        EXPECT_TRUE(log.contains("Phase-1 volume fraction = ")) << log.toStdString();
        // Time folders are named by iteration in a steady run with deltaT 1, and by seconds
        // otherwise. The adaptive row also has to land exactly on 0.003.
        const QString last = setup.steady ? "3" : "0.003";
        EXPECT_TRUE(QFileInfo::exists(solution + "/" + last + "/alpha.phase1"))
            << QDir(solution).entryList().join(' ').toStdString();
    }
}
