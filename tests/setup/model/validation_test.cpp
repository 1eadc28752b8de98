/*
 * Checks which messages a Setup returns from validationErrors and vofValidationErrors. Each test
 * starts from makeValid or makeValidVof, alters some fields, and often compares the whole list, so
 * the wording and order of messages are fixed here too. Rules that look at the mesh are reached by
 * writing a small boundary or cellZones file into a temporary folder and pointing projectPath at
 * it. A changed message text or a reordered check therefore needs a matching change in these
 * lists.
 */
#include "setup/model/foamcases.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

namespace {
// Every ordered comparison with NaN is false, so a range check written only as "too small or too
// large" would let it pass. The tests use it to reach the checks for finite numbers.
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Sets only the name and type. The other fields keep the defaults of strInlet until a test
// overrides the one it examines.
strInlet inlet(const QString& name, const QString& type)
{
    strInlet in;
    in.geometryName = name;
    in.inletType = type;
    return in;
}

strOutlet outlet(const QString& name, const QString& type)
{
    strOutlet out;
    out.geometryName = name;
    out.outletType = type;
    return out;
}

// Without a second argument this stores a null string in thermalType, replacing whatever value the
// record starts with.
strWall wall(const QString& name, const QString& thermal = QString())
{
    strWall w;
    w.geometryName = name;
    w.thermalType = thermal;
    return w;
}

// A laminar incompressible channel in air that passes every check.
void makeValid(::Setup& s)
{
    // False means laminar; tests that need turbulence set it to true. flow_type is not assigned
    // here, so the incompressible case rests on the default of Setup, and compressible tests set
    // it to false themselves. Fields not assigned here keep their old values when a Setup is
    // passed in again.
    s.flow_mode = false;
    s.fluidMaterial = lookupMaterial("Air");
    s.inlets = {inlet("in", "Velocity")};
    s.outlets = {outlet("out", "Pressure")};
    s.walls = {wall("walls")};
}

// A valid two-phase setup of one fluid domain.
void makeValidVof(::Setup& s)
{
    // Runs first because it assigns the inlets, outlets and walls that the two-phase case needs as
    // well. The role and the initial condition below must use the same domain name: TwoPhaseRows
    // stores a condition under another name and is told that the fluid domain has none.
    makeValid(s);
    s.vof = true;
    s.phase1_properties = lookupMaterial("Water");
    s.phase2_properties = lookupMaterial("Air");
    s.domain_roles = {{"fluid", "fluid"}};
    s.vof_initial_conditions = {{"fluid", setupVofInitialCondition()}};
}

// Matches a whole message, not part of one. It serves tests in which other messages may stand
// beside the expected one.
bool has(const QStringList& list, const QString& text)
{
    return list.contains(text);
}
}  // namespace

TEST(Validation, AValidSetupHasNoMessage)
{
    ::Setup setup;
    makeValid(setup);
    EXPECT_EQ(setup.validationErrors(), QStringList());
    makeValidVof(setup);
    EXPECT_EQ(setup.validationErrors(), QStringList());

    ::Setup unnamed;
    makeValid(unnamed);
    // A cleared name still yields a single message, with the empty name shown between the quotes.
    unnamed.fluidMaterial.name.clear();
    EXPECT_EQ(unnamed.validationErrors(),
              QStringList{"Fluid material '': select a material in Domain properties."});
}

TEST(Validation, JanafWindowIsCheckedFirstForTheInitialTemperature)
{
    ::Setup setup;
    makeValid(setup);
    setup.flow_type = false;
    setup.heat_transfer = true;
    setup.mixture = true;
    setup.mixture_gas1 = "CH4";
    setup.mixture_gas2 = "N2";
    // The windows differ so that the allowed range has to be their overlap: the larger lower
    // limit, 300, and the smaller upper limit, 3000. Neither gas alone has the range 300 to 3000
    // K.
    for (auto [m, name, lo, hi] : {std::tuple{&setup.mixture1_properties, "CH4", 200.0, 3000.0},
                                   std::tuple{&setup.mixture2_properties, "N2", 300.0, 5000.0}}) {
        *m = lookupMaterial(name);
        m->state = "Gas";
        m->thermoModel = "janaf";
        m->transportModel = "sutherland";
        m->Tlow = lo;
        m->Thigh = hi;
    }
    // 250 K lies inside the CH4 window but below the N2 one, so a check against the first gas
    // alone would accept it.
    setup.inlets[0].temperature = 250;
    const QStringList errors = setup.validationErrors();
    // indexOf gives -1 for a missing message. Once the first index is known to be 0 or more,
    // requiring the second to be greater proves both that it is present and that it comes later.
    const qsizetype initial = errors.indexOf("Initial gas temperature: temperature must be within "
                                             "the selected JANAF data range, 300 to 3000 K.");
    const qsizetype atInlet = errors.indexOf("Inlet 'in': temperature must be within the "
                                             "selected JANAF data range, 300 to 3000 K.");
    ASSERT_GE(initial, 0) << errors.join('\n').toStdString();
    EXPECT_GT(atInlet, initial);
}

TEST(Validation, TwoPhaseMessagesComeFirstAndOnce)
{
    ::Setup setup;
    makeValidVof(setup);
    // An empty name and a single space both count as no material, and the two phases together
    // still give one message.
    setup.phase1_properties.name.clear();
    setup.phase2_properties.name = " ";
    // One bad value breaks two rules: the model is not a supported one, and radiation is on
    // without heat transfer. Both are reported, after the phase message.
    setup.radiation_model = 3;
    const QStringList errors = setup.validationErrors();
    // Stops the test when the list is too short, since the lines below index it directly.
    ASSERT_GE(errors.size(), 3);
    EXPECT_EQ(errors[0], "Select both VOF phase materials.");
    EXPECT_EQ(errors.count("Select both VOF phase materials."), 1);
    EXPECT_EQ(errors[1], "Select a supported radiation model.");
    EXPECT_EQ(errors[2], "Radiation requires heat transfer.");
}

TEST(Validation, TwoPhaseRows)
{
    QTemporaryDir dir;
    ::Setup setup;
    makeValidVof(setup);
    setup.projectPath = dir.path();
    // Only t_master is a wall and t_slave is a plain patch, so the rule that both sides of a thin
    // wall are meshed as walls fails on one side.
    ASSERT_TRUE(vrix::test::writeCaseFile(
        dir.filePath("Mesh/constant/polyMesh/boundary"),
        "2\n(\nt_master\n{\n    type wall;\n}\nt_slave\n{\n    type patch;\n}\n)\n"));
    strInterface thin;
    thin.geometryName = "t";
    // Still recognised as a thin wall: surrounding spaces and letter case do not matter for this
    // type.
    thin.interfaceType = " thin wall ";
    thin.vofWallAdhesion = true;
    thin.vofContactAngle = 181;
    strInterface fan;
    fan.geometryName = "f";
    fan.interfaceType = "Fan";
    fan.vofWallAdhesion = true;
    // Gives no message about the angle. The fan is refused for its type, and only the thin wall's
    // 181 degrees is measured against the range of 0 to 180.
    fan.vofContactAngle = kNan;
    setup.interfaces = {thin, fan};
    setupVofInitialCondition box;
    box.distribution = 2;
    box.box_min = {2, 2, 2};
    // Replaces the condition stored for "fluid". The fluid domain now has none, yet the box under
    // "other" is still checked, so this one record leads to two messages.
    setup.vof_initial_conditions = {{"other", box}};
    setup.inlets = {inlet("in", "Freestream")};
    setup.outlets = {outlet("out", "Mass flow")};
    setup.acoustic_model = 1;
    setup.heat_transfer = true;
    // Calls the two-phase checks directly, so messages of the general checks cannot mix with this
    // list. Compressibility is left alone; heat transfer is what breaks the first rule.
    EXPECT_EQ(setup.vofValidationErrors(),
              QStringList({"VOF supports incompressible, isothermal flow in one fluid domain.",
                           "Proudman acoustics is not supported with VOF.",
                           "VOF thin wall 't' requires both sides meshed as wall patches. "
                           "Generate its Thin wall mesh before proceeding.",
                           "VOF thin wall 't': contact angle must be between 0 and 180 degrees.",
                           "VOF interface 'f': only Thin wall is supported; fan and porous "
                           "interfaces are not supported.",
                           "Apply the initial phase distribution for the fluid domain before "
                           "running VOF.",
                           "Each VOF box minimum must be finite and smaller than its maximum.",
                           "VOF inlet 'in': use Velocity, Mass flow, Pressure, or Open.",
                           "VOF outlet 'out': use Pressure or Open."}));

    // Two zones in the mesh are two domains even when one role is stored.
    ::Setup zones;
    // makeValidVof stores a single role, so the two zones a and b can only be learnt from the
    // cellZones file.
    makeValidVof(zones);
    zones.projectPath = dir.path();
    ASSERT_TRUE(vrix::test::writeCaseFile(dir.filePath("Mesh/constant/polyMesh/cellZones"),
                                          "names 2 (a b)"));
    EXPECT_TRUE(has(zones.vofValidationErrors(), "VOF currently supports one fluid domain. Merge "
                                                 "multiple fluid domains before running."));
}

TEST(Validation, RecordTypesAndPressures)
{
    ::Setup setup;
    makeValid(setup);
    setup.flow_type = false;
    setup.heat_transfer = true;
    setup.fluidMaterial.state = "Gas";
    // Inlet types are compared with their letter case, so "velocity" is not "Velocity". The NaN
    // speed then gets no message of its own, because the type that would use it was not
    // recognised, but the temperature is still checked.
    strInlet lower = inlet("v", "velocity");
    lower.U = kNan;
    lower.temperature = -1;
    strInlet low = inlet("in1", "Pressure");
    // Far enough below zero that adding the reference pressure still leaves no positive absolute
    // pressure.
    low.pressure = -200000;
    strInlet nan = inlet("n", "Open");
    nan.pressure = kNan;
    setup.inlets = {lower, low, nan};
    setup.outlets = {outlet("o", "pressure")};
    const QStringList errors = setup.validationErrors();
    EXPECT_EQ(errors,
              QStringList({"Inlet 'v': select a valid inlet type.",
                           "Inlet 'v': temperature must be above 0 K.",
                           "Inlet 'in1': gauge pressure plus reference pressure must be greater "
                           "than zero (absolute pressure).",
                           "Inlet 'n': pressure must be finite.",
                           "Outlet 'o': select a valid outlet type."}));

    // Incompressible flow has no absolute pressure rule, so the inlet at -200000 now passes. The
    // NaN pressure of the Velocity inlet is ignored as well, since that type does not use it.
    setup.flow_type = true;
    setup.inlets = {low, inlet("hs", "Velocity")};
    setup.inlets[1].pressure = kNan;
    EXPECT_TRUE(setup.validationErrors().size() == 1);  // only the outlet's type
}

TEST(Validation, TurbulenceAndRotationLimits)
{
    ::Setup setup;
    makeValid(setup);
    setup.flow_mode = true;
    const struct {
        double i, l;
        bool ok;
    } turbulence[] = {{0, 0, true}, {5, 0, false}, {100, 1, true}, {100.5, 1, false}};
    for (const auto& c : turbulence) {
        setup.inlets[0].I = c.i;
        setup.inlets[0].L = c.l;
        EXPECT_EQ(setup.validationErrors().isEmpty(), c.ok) << c.i << " " << c.l;
    }
    setup.inlets[0].I = 5;
    setup.inlets[0].L = 1;
    // Components are split at any whitespace, tabs included, but not at commas. Exactly three are
    // needed and they must not all be zero. 1e39 is an ordinary double but lies above the largest
    // float, about 3.4e38, and is refused.
    const struct {
        const char* axis;
        bool ok;
    } axes[] = {{"0 0 1", true}, {" 0\t 0  1 ", true}, {"0,0,1", false},
                {"0 0", false},  {"0 0 0", false},     {"1e39 0 0", false}};
    for (const auto& c : axes) {
        setup.rotatingAxes = {{"r", c.axis}};
        setup.rotatingRpm = {{"r", 10}};
        EXPECT_EQ(setup.validationErrors().isEmpty(), c.ok) << c.axis;
    }
    // The zone is known from its speed alone, so clearing the axes does not hide it: the missing
    // axis is reported next to the NaN speed.
    setup.rotatingRpm = {{"r", kNan}};
    setup.rotatingAxes.clear();
    EXPECT_EQ(setup.validationErrors(),
              QStringList({"Rotating zone 'r': rotation speed must be finite.",
                           "Rotating zone 'r': enter a finite, nonzero axis as three components, "
                           "for example 0 0 1."}));
}

// A case holding a number v1912 cannot read is refused before it is written, whether the number
// was stored as typed or follows from typed ones.
TEST(Validation, NumbersOpenFoamCannotReadAreRefused)
{
    const double beyond = 1.5 * kLargestCaseNumber;
    const struct {
        const char* name;
        std::function<void(::Setup&)> change;
    } cases[] = {
        {"inlet velocity",
         [=](::Setup& s) {
             s.inlets[0].U = beyond;
         }},
        {"outlet pressure",
         [=](::Setup& s) {
             s.outlets[0].pressure = -beyond;
         }},
        {"turbulent kinetic energy",
         [=](::Setup& s) {
             s.flow_mode = true;
             s.inlets[0].I = 5;
             s.inlets[0].L = 1;
             s.inlets[0].k = beyond;
         }},
        {"loss coefficient per length",
         [](::Setup& s) {
             // Each typed number is readable alone. Their quotient, 1e30 / 1e-280 = 1e310, is past
             // the largest double, about 1.8e308.
             s.setPorous("porous", 1e30, 0, 0, 1e-280);
         }},
        {"wall heat flux as a gradient",
         [](::Setup& s) {
             s.heat_transfer = true;
             s.walls[0].thermalType = "heatFlux";
             // The flux is divided by the conductivity to give a gradient, and in a poor conductor
             // such as air that raises it well above the typed 1e299.
             s.walls[0].heatFlux = 1e299;
         }},
        {"rotation speed",
         [=](::Setup& s) {
             s.rotatingAxes = {{"r", "0 0 1"}};
             s.rotatingRpm = {{"r", beyond}};
         }},
    };
    // Each row changes a fresh Setup, so a message can only come from that row's own number.
    for (const auto& c : cases) {
        ::Setup setup;
        makeValid(setup);
        c.change(setup);
        EXPECT_FALSE(setup.validationErrors().isEmpty()) << c.name;
    }
    // The largest number that v1912 reads is still one, where the field has no bound of its
    // own (an inlet's speed has: kFastestInletSpeed).
    ::Setup setup;
    makeValid(setup);
    setup.outlets[0].pressure = kLargestCaseNumber;
    EXPECT_TRUE(setup.validationErrors().isEmpty())
        << setup.validationErrors().join('\n').toStdString();
}

TEST(Validation, PhysicsRows)
{
    ::Setup setup;
    makeValid(setup);
    setup.mixture = true;
    setup.flow_type = false;
    setup.heat_transfer = true;
    // The names differ only in letter case and must count as the same gas.
    setup.mixture_gas1 = "Air";
    setup.mixture_gas2 = "AIR";
    EXPECT_TRUE(has(setup.validationErrors(), "Mixture: select two different gases."));

    ::Setup p1;
    makeValid(p1);
    p1.mixture = true;
    p1.flow_type = false;
    p1.heat_transfer = true;
    p1.combustion_model = 1;
    p1.radiation_model = 2;
    // With no inlet there is none that could bring CH4, CO2 or H2O into the initial fill, so the
    // gas counts as wholly transparent. Here radiation_model 2 is P1.
    p1.inlets.clear();
    p1.outlets.clear();
    EXPECT_TRUE(has(p1.validationErrors(),
                    "P1 combustion cannot start with a wholly transparent gas fill. The inlet "
                    "used for initial composition must contain CH4, CO2 or H2O; pure air or "
                    "nitrogen makes the radiation equation ill-conditioned. Use radiation Off "
                    "for a transparent initial fill."));

    ::Setup zones;
    makeValid(zones);
    // Viscosity over density is 1e-10 / 1e-300 = 1e290. Multiplied by a coefficient of 1e300 this
    // overflows a double, while the zero on the Z axis stays zero and must not be named.
    zones.fluidMaterial.density = 1e-300;
    zones.fluidMaterial.viscosity = 1e-10;
    zones.porousCoefficients = {{"z", QVector3D()}};
    setupPorousZoneResistance r;
    r.model = "viscous/inertial";
    r.viscous = {1e300, 1e300, 0};
    zones.porousResistances = {{"z", r}};
    // One line per axis that overflows, naming the coefficients that do.
    const QString overflow =
        "Porous zone 'z': coefficients are too large for the selected fluid properties (%1).";
    const QStringList errors = zones.validationErrors();
    EXPECT_EQ(errors.count(overflow.arg("viscous X")), 1) << errors.join('\n').toStdString();
    EXPECT_EQ(errors.count(overflow.arg("viscous Y")), 1);
    // filter matches part of a message, so this also rules out a third line for Z or for another
    // kind of coefficient.
    EXPECT_EQ(errors.filter("too large").size(), 2);
}

TEST(Validation, SetupsTheSolverCannotRun)
{
    ::Setup setup;
    makeValid(setup);
    setup.heat_transfer = true;
    setup.radiation_model = 1;
    setup.walls = {wall("hot", "fixedValue"), wall("dark")};
    // Only "dark" has its emissivity set to 0; "hot" keeps the default and must not be reported.
    // Here radiation_model 1 is S2S.
    setup.walls[1].emissivity = 0;
    strInterface contact;
    contact.geometryName = "c";
    contact.interfaceType = "Thin wall";
    contact.thermalType = "Resistance";
    // The writers couple a fan with perfect contact whatever its thermal type says.
    strInterface fan = contact;
    fan.geometryName = "f";
    fan.interfaceType = "Fan";
    // Comes after the fan was copied, so the fan keeps "Resistance" while the contact gets a
    // leading space and a small letter. That spelling must still count as a resistance.
    contact.thermalType = " resistance";
    setup.interfaces = {contact, fan};
    EXPECT_EQ(setup.validationErrors(),
              QStringList({"Interface 'c': a thermal resistance needs a fluid and a solid region; "
                           "in a single-region case use Perfect contact.",
                           "Wall 'dark': emissivity must be above 0 with S2S radiation."}));

    // Heat-flux and convection walls run on the Boussinesq route, laminar and turbulent.
    ::Setup boussinesq;
    makeValid(boussinesq);
    boussinesq.heat_transfer = true;
    boussinesq.walls = {wall("q", "heatFlux"), wall("h", "convection")};
    for (const bool turbulent : {false, true}) {
        boussinesq.flow_mode = turbulent;
        EXPECT_EQ(boussinesq.validationErrors(), QStringList()) << turbulent;
    }
    // Under radiation the convection wall cannot take the radiative flux there; the same wall
    // of a compressible gas can.
    for (const int model : {1, 2}) {
        // flow_mode is still true from the loop above, so both radiation models are tried on
        // turbulent flow. Only the convection wall is refused; the heat-flux wall "q" stays
        // accepted.
        boussinesq.radiation_model = model;
        boussinesq.fluidMaterial.radiation_absorption = 0.5;
        EXPECT_EQ(boussinesq.validationErrors(),
                  QStringList({"Wall 'h': a convection wall cannot take radiation in an "
                               "incompressible heat-transfer case; give it a heat flux or a "
                               "fixed temperature, or switch radiation off."}))
            << model;
    }
    boussinesq.flow_type = false;
    // Looks only for the convection wall message. Others may appear, since the rest of the setup
    // was not prepared for compressible flow.
    EXPECT_EQ(boussinesq.validationErrors().filter("convection wall"), QStringList());
}

// Inputs To Solution refuses for the case they would make, each naming its field: an inlet
// faster than any real flow (the bound itself still taken, whatever way the speed points), and
// a heat-flux wall of a high-speed case, whose solver stops at its first step on it; a subsonic
// compressible case, a fixed-temperature high-speed wall and a convection wall run.
TEST(Validation, InletSpeedBoundAndHighSpeedHeatFlux)
{
    // The bound applies to the length of the velocity, not to each component. Three components of
    // 5.7e4 give about 98,700 m/s and pass. Two of 8e4 give about 113,100 m/s and fail, although
    // each is below 100000; the message shows three significant digits, 1.13e+05.
    const struct {
        const char* name;
        std::function<void(::Setup&)> change;
        QStringList errors;
    } rows[] = {
        {"an inlet at the bound", [](::Setup& s) { s.inlets[0].U = kFastestInletSpeed; }, {}},
        {"an inlet within the bound along a diagonal",
         [](::Setup& s) { s.inlets[0].U = s.inlets[0].V = s.inlets[0].W = 5.7e4; },
         {}},
        {"an inlet of 1e6 m/s",
         [](::Setup& s) { s.inlets[0].U = -1e6; },
         {"Inlet 'in': a velocity (x-, y- and z-Velocity) of 1e+06 m/s is beyond the 100000 "
          "m/s no real flow reaches. Enter a smaller velocity."}},
        {"an inlet beyond the bound on two axes",
         [](::Setup& s) { s.inlets[0].V = s.inlets[0].W = 8e4; },
         {"Inlet 'in': a velocity (x-, y- and z-Velocity) of 1.13e+05 m/s is beyond the 100000 "
          "m/s no real flow reaches. Enter a smaller velocity."}},
        {"a heat-flux wall at high speed",
         [](::Setup& s) {
             s.flow_type = false;
             s.high_speed = true;
             s.walls[0].thermalType = "heatFlux";
         },
         {highSpeedHeatFluxRefusal("walls")}},
        {"a heat-flux wall of subsonic compressible flow",
         [](::Setup& s) {
             s.flow_type = false;
             s.walls[0].thermalType = "heatFlux";
         },
         {}},
        {"a fixed-temperature wall at high speed",
         [](::Setup& s) {
             s.flow_type = false;
             s.high_speed = true;
             s.walls[0].thermalType = "fixedValue";
         },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ::Setup setup;
        makeValid(setup);
        setup.flow_mode = true;
        setup.heat_transfer = true;
        // Flux and temperature are set before the row runs, so a row that only switches
        // thermalType already has a usable value to go with it.
        setup.walls[0].heatFlux = 1000;
        setup.walls[0].temperature = 350;
        row.change(setup);
        EXPECT_EQ(setup.validationErrors(), row.errors);
    }
    // The high-speed row takes its expected text from this same function and would follow any
    // rewording. This line fixes how the text begins.
    EXPECT_TRUE(highSpeedHeatFluxRefusal("w").startsWith("Wall 'w': A high-speed (sonicFoam)"));
}
