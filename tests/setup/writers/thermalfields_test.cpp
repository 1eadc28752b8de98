/*
 * Checks the temperature, internal energy and alphat fields that a Setup writes for an OpenFOAM
 * case, down to the text of the patch entries. A test fills the records of a fresh Setup, runs a
 * writer, and compares the result with entries built by patchEntry, so layout and number format
 * come from the same helpers the case files use. Whole files are read back from the 0 directory
 * under casePath, which is why setPath comes before the write; the boundary writers are also run
 * straight into a string with a chosen initial temperature and region. The last test hands the
 * written fields to the real solvers.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "support/channelcase.h"
#include "setup/writers/thermalfields.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

using namespace vrix::test;
using vrix::casefile::patchEntry;

namespace {

QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// Fields not set here keep strWall's own defaults, and some expectations rest on them: a
// convection wall made by this helper alone comes out with an ambient temperature of 288.15 and a
// coefficient of 10. The flow type matters to the alphat tests, where a slip wall gets a different
// entry.
strWall wall(const QString& name, const QString& thermal, const QString& flow = "noSlip")
{
    strWall w;
    w.geometryName = name;
    w.thermalType = thermal;
    w.flowType = flow;
    return w;
}

// The kind decides how the two halves, name_master and name_slave, are written: "Thin wall" gives
// them wall entries, while "Fan" and "Porous" give them cyclic ones.
strInterface interface(const QString& name, const QString& kind)
{
    strInterface i;
    i.geometryName = name;
    i.interfaceType = kind;
    return i;
}

// A laminar incompressible case with one patch of every kind.
void everyPatchKind(::Setup& s)
{
    s.heat_transfer = true;
    // Laminar, so that the heat flux wall gets a plain fixedGradient; a turbulent case would need
    // an expression with alphat in it. Tests that want wall functions must set this back after the
    // call.
    s.flow_mode = false;
    strInlet velocity;
    velocity.geometryName = "in";
    velocity.inletType = "Velocity";
    velocity.temperature = 300;
    strInlet open;
    open.geometryName = "door";
    open.inletType = "open";
    // Zero counts as no temperature given: the entry for door is expected to bring in the initial
    // temperature of the field, not 0 K.
    open.temperature = 0;
    strInlet free;
    free.geometryName = "far";
    // The blanks around the type have to be ignored for this patch to get its freestream entry.
    free.inletType = " Freestream ";
    free.temperature = 310;
    s.inlets = {velocity, open, free};
    strOutlet out;
    out.geometryName = "out";
    out.outletType = "Pressure";
    strOutlet vent;
    vent.geometryName = "vent";
    vent.outletType = "Open";
    // An open outlet with its own temperature lets that value in when the flow reverses, so vent
    // expects an inletValue of 320 where the pressure outlet expects $internalField.
    vent.temperature = 320;
    s.outlets = {out, vent};
    strWall hot = wall("hot", "fixedValue");
    hot.temperature = 350;
    strWall flux = wall("flux", "heatFlux");
    flux.heatFlux = 1000;
    strWall cooled = wall("cooled", "convection");
    // As with the open inlet, an ambient temperature of zero is replaced by the initial
    // temperature in the Ta of the written entry.
    cooled.ambientTemperature = 0;
    cooled.heatTransferCoeff = 25;
    s.walls = {hot, flux, cooled, wall("plain", "")};
    s.symmetries = {strSymmetry{"side"}};
    s.interfaces = {interface("baffle", "Thin wall"), interface("fan", "Fan")};
}

using EntryLinesFor = std::function<QString(const QString&, const QString&)>;

}  // namespace

// Covers the whole of 0/T in three parts: the exact opening up to the first patch name, the exact
// closing braces, and in between one complete entry for each patch, found in the order inlets,
// outlets, walls, symmetries, interfaces. A writer that changes the order of its passes fails here
// even if the entries themselves stay right.
TEST(TemperatureField, EntryOfEveryPatchKind)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    everyPatchKind(setup);
    LogCapture log;
    setup.writeT();
    const QString text = fileText(setup.casePath + "/0/T");
    // Without inlet records T0 would be 288.15; the slowest inlet sets it here.
    const double T0 = setup.initialTemperature();
    // Formatted by the writer's own number helper, so the comparison does not depend on how many
    // digits are printed.
    const QString t0 = vrix::casefile::number(T0);
    EXPECT_TRUE(text.startsWith(vrix::casefile::header("volScalarField", "0", "T") +
                                "dimensions      [0 0 0 1 0 0 0];\ninternalField   uniform " + t0 +
                                ";\nboundaryField\n{\n    in\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("    }\n}\n"));
    // The fluid is left at its defaults: conductivity 0.0242, density 1.225 and specific heat
    // 1006.43. The flux of 1000 thus becomes a gradient of 1000 / 0.0242, about 41322 K/m, and the
    // coefficient 25 becomes 25 / (1.225 * 1006.43), about 0.0203, because the Boussinesq energy
    // equation is divided by rho*cp.
    const QString entries[] = {
        patchEntry("in", {{"type", "fixedValue"}, {"value", "uniform 300"}}),
        patchEntry("door", {{"type", "inletOutlet"},
                            {"inletValue", "uniform " + t0},
                            {"value", "$internalField"}}),
        patchEntry(
            "far",
            {{"type", "freestream"}, {"freestreamValue", "uniform 310"}, {"value", "uniform 310"}}),
        patchEntry("out", {{"type", "inletOutlet"},
                           {"inletValue", "$internalField"},
                           {"value", "$internalField"}}),
        patchEntry(
            "vent",
            {{"type", "inletOutlet"}, {"inletValue", "uniform 320"}, {"value", "$internalField"}}),
        patchEntry("hot", {{"type", "fixedValue"}, {"value", "uniform 350"}}),
        patchEntry("flux", {{"type", "fixedGradient"},
                            {"gradient", "uniform " + vrix::casefile::number(1000 / 0.0242)},
                            {"value", "uniform " + t0}}),
        patchEntry("cooled", {{"type", "externalWallHeatFluxTemperature"},
                              {"mode", "coefficient"},
                              {"Ta", "uniform " + t0},
                              {"h", "uniform " + vrix::casefile::number(25 / (1.225 * 1006.43))},
                              {"kappaMethod", "lookup"},
                              {"kappa", "alphaEff"},
                              {"value", "uniform " + t0}}),
        patchEntry("plain", {{"type", "zeroGradient"}}),
        patchEntry("side", {{"type", "symmetry"}}),
        patchEntry("baffle_master", {{"type", "zeroGradient"}}),
        patchEntry("baffle_slave", {{"type", "zeroGradient"}}),
        patchEntry("fan_master", {{"type", "cyclic"}}),
        patchEntry("fan_slave", {{"type", "cyclic"}}),
    };
    // indexOf returns -1 for an entry that is absent, which is not greater than any value last can
    // hold, so one comparison catches both a wrong entry and a wrong order. After a failure last
    // falls back to -1 and the remaining entries are still checked.
    int last = -1;
    for (const QString& entry : entries) {
        const int at = text.indexOf(entry);
        EXPECT_GT(at, last) << entry.toStdString() << "\n" << text.toStdString();
        last = at;
    }
    // Stops the test before the lines are indexed if the count is off. The count also shows that
    // the fan raises no message; the thin wall's notice comes first because it is logged before
    // the file is reported as written.
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_TRUE(log.lines[0].contains("Thin wall baffle is treated as adiabatic"));
    EXPECT_TRUE(log.lines[1].endsWith("Thermal T file written."));
}

// Round numbers for the fluid show where each of them goes: rho*cp is 2000.
TEST(TemperatureField, HeatFluxAndConvectionWallsFollowTheThermophysics)
{
    // With rho*cp at 2000 the coefficient of 10 that the wall record holds by default appears as
    // 10 / 2000 = 0.005. The conductivity is looked up as alphaEff, which is kinematic, so h has
    // to be divided in the same way for the two to match.
    const QString boussinesqConvection =
        patchEntry("cooled", {{"type", "externalWallHeatFluxTemperature"},
                              {"mode", "coefficient"},
                              {"Ta", "uniform 330"},
                              {"h", "uniform 0.005"},
                              {"kappaMethod", "lookup"},
                              {"kappa", "alphaEff"},
                              {"value", "uniform 300"}});
    // Here kappa comes from the thermophysical model in real units, so the coefficient goes in
    // undivided as 10. Dividing it on this route would weaken the heat transfer by a factor of
    // 2000.
    const QString thermoConvection =
        patchEntry("cooled", {{"type", "externalWallHeatFluxTemperature"},
                              {"mode", "coefficient"},
                              {"Ta", "uniform 330"},
                              {"h", "uniform 10"},
                              {"kappaMethod", "fluidThermo"},
                              {"value", "uniform 300"}});
    const QString thermoFlux = patchEntry("flux", {{"type", "externalWallHeatFluxTemperature"},
                                                   {"mode", "flux"},
                                                   {"q", "uniform 1000"},
                                                   {"kappaMethod", "fluidThermo"},
                                                   {"value", "uniform 300"}});
    // The laminar gradient is 1000 / 0.05 = 20000. The turbulent one divides by 0.05 +
    // 2000*alphat, evaluated while the solver runs: alphat = 0 gives the same 20000, and alphat =
    // 0.001 gives 1000 / 2.05, about 488. The max keeps a negative alphat from shrinking the
    // divisor or turning its sign.
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        QString flux;
        QString convection;
    } cases[] = {
        {"incompressible laminar", [](::Setup& s) { s.flow_mode = false; },
         patchEntry(
             "flux",
             {{"type", "fixedGradient"}, {"gradient", "uniform 20000"}, {"value", "uniform 300"}}),
         boussinesqConvection},
        {"incompressible turbulent", [](::Setup&) {},
         patchEntry("flux", {{"type", "exprMixed"},
                             {"evalOnConstruct", "false"},
                             {"valueExpr", "\"0\""},
                             {"gradientExpr", "\"(1000)/(0.05+2000*max(alphat,0))\""},
                             {"fractionExpr", "\"0.0\""},
                             {"refValue", "uniform 0"},
                             {"refGradient", "uniform 0"},
                             {"valueFraction", "uniform 0"},
                             {"value", "uniform 300"}}),
         boussinesqConvection},
        {"compressible", [](::Setup& s) { s.flow_type = false; }, thermoFlux, thermoConvection},
        {"mixture",
         [](::Setup& s) {
             // The flow type stays at its default, the one the incompressible cases use, and yet
             // the thermophysical entries are expected: a gas mixture takes that route whatever
             // the flow type says.
             s.mixture = true;
             s.mixture_gas1 = "CH4";
             s.mixture_gas2 = "Air";
         },
         thermoFlux, thermoConvection},
    };
    for (const auto& c : cases) {
        ::Setup setup;
        setup.heat_transfer = true;
        setup.fluidMaterial.density = 2;
        setup.fluidMaterial.specificHeat = 1000;
        setup.fluidMaterial.thermalConductivity = 0.05;
        strWall flux = wall("flux", "heatFlux");
        flux.heatFlux = 1000;
        strWall cooled = wall("cooled", "convection");
        cooled.ambientTemperature = 330;
        setup.walls = {flux, cooled};
        c.configure(setup);
        QString text;
        QTextStream out(&text);
        // The initial temperature is passed in directly, so no inlet record is needed, and 300 can
        // be told apart from the ambient 330 and from the default 288.15 in the output.
        writeTBoundary(setup, out, 300, QString());
        out.flush();
        // Compares the complete output, so a surplus entry or a change of order fails as well as a
        // wrong value.
        EXPECT_EQ(text.toStdString(), (c.flux + c.convection).toStdString()) << c.name;
    }
}

// Under radiation every wall but a fixed-temperature one passes the radiative flux qr that
// reaches it on to the fluid, a tenth of each new value at each iteration: on the Boussinesq route through
// the gradient of an expression wall, elsewhere through the flux wall's own qr. The high-speed
// solver has no radiation, so its walls stay as they are.
TEST(TemperatureField, UnderRadiationTheWallsTakeTheRadiativeFlux)
{
    // The mixed condition blends value and gradient: the new wall temperature is 0.9 times the old
    // one plus 0.1 times what the gradient asks for. With the wall at 300 and the gradient asking
    // for 400, one iteration gives 0.9*300 + 0.1*400 = 310. Once the two agree the blend changes
    // nothing, so the fraction slows the approach without moving the converged temperature.
    const EntryLinesFor expression = [](const QString& name, const QString& gradient) {
        return patchEntry(name, {{"type", "exprMixed"},
                                 {"evalOnConstruct", "false"},
                                 {"valueExpr", "\"T\""},
                                 {"gradientExpr", "\"" + gradient + "\""},
                                 {"fractionExpr", "\"0.9\""},
                                 {"refValue", "uniform 0"},
                                 {"refGradient", "uniform 0"},
                                 {"valueFraction", "uniform 0"},
                                 {"value", "uniform 300"}});
    };
    const QString fixed = patchEntry("hot", {{"type", "fixedValue"}, {"value", "uniform 350"}});
    // The wall's own flux stays in q and the radiative part arrives separately through the field
    // qr. The relaxation of 0.1 does the work that the fraction 0.9 does in the expression walls.
    const QString thermoFlux = patchEntry("flux", {{"type", "externalWallHeatFluxTemperature"},
                                                   {"mode", "flux"},
                                                   {"q", "uniform 1000"},
                                                   {"kappaMethod", "fluidThermo"},
                                                   {"qr", "qr"},
                                                   {"qrRelaxation", "0.1"},
                                                   {"value", "uniform 300"}});
    // An adiabatic wall cannot remain zeroGradient here, since that would drop the radiative flux.
    // It becomes a flux wall with q = 0, so that qr is what passes through it.
    const QString thermoPlain = patchEntry("plain", {{"type", "externalWallHeatFluxTemperature"},
                                                     {"mode", "flux"},
                                                     {"q", "uniform 0"},
                                                     {"kappaMethod", "fluidThermo"},
                                                     {"qr", "qr"},
                                                     {"qrRelaxation", "0.1"},
                                                     {"value", "uniform 300"}});
    // The qr term is added to the wall's flux before the division by conductivity: in the laminar
    // case a qr of 500 would make the gradient (1000 + 500) / 0.05 = 30000. The plain wall has the
    // same divisor with qr alone above it.
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        QString expected;
    } cases[] = {
        {"Boussinesq laminar", [](::Setup& s) { s.flow_mode = false; },
         fixed + expression("flux", "(1000+qr)/0.05") + expression("plain", "(qr)/0.05")},
        {"Boussinesq turbulent", [](::Setup&) {},
         fixed + expression("flux", "(1000+qr)/(0.05+2000*max(alphat,0))") +
             expression("plain", "(qr)/(0.05+2000*max(alphat,0))")},
        {"compressible", [](::Setup& s) { s.flow_type = false; }, fixed + thermoFlux + thermoPlain},
        {"compressible, high speed",
         [](::Setup& s) {
             s.flow_type = false;
             s.high_speed = true;
         },
         fixed +
             patchEntry("flux", {{"type", "externalWallHeatFluxTemperature"},
                                 {"mode", "flux"},
                                 {"q", "uniform 1000"},
                                 {"kappaMethod", "fluidThermo"},
                                 {"value", "uniform 300"}}) +
             patchEntry("plain", {{"type", "zeroGradient"}})},
    };
    for (const auto& c : cases) {
        ::Setup setup;
        setup.heat_transfer = true;
        // Set for every case, the high-speed one included. That case therefore shows that
        // high_speed overrides the radiation setting, rather than merely that radiation was off.
        setup.radiation_model = 1;
        setup.fluidMaterial.density = 2;
        setup.fluidMaterial.specificHeat = 1000;
        setup.fluidMaterial.thermalConductivity = 0.05;
        strWall hot = wall("hot", "fixedValue");
        hot.temperature = 350;
        strWall flux = wall("flux", "heatFlux");
        flux.heatFlux = 1000;
        setup.walls = {hot, flux, wall("plain", "")};
        // Runs after the shared settings so that a case can override them.
        c.configure(setup);
        QString text;
        QTextStream out(&text);
        writeTBoundary(setup, out, 300, QString());
        out.flush();
        EXPECT_EQ(text.toStdString(), c.expected.toStdString()) << c.name;
    }

    // A region's walls, adiabatic or with a coefficient, take it too.
    ::Setup region;
    region.heat_transfer = true;
    region.radiation_model = 1;
    // The two walls take different paths in a region: the adiabatic one has the longer entry with
    // Ta and kappaName, the convection one the usual coefficient entry with the default 288.15 and
    // 10. In both, the two qr lines must stand before the value line to match.
    region.walls = {wall("fluid-top", ""), wall("fluid-hot", "convection")};
    QString text;
    QTextStream out(&text);
    writeTBoundary(region, out, 300, "air");
    out.flush();
    EXPECT_EQ(text.toStdString(), (patchEntry("fluid-top", {{"type", "externalWallHeatFluxTemperature"},
                                                            {"kappaMethod", "fluidThermo"},
                                                            {"mode", "flux"},
                                                            {"Ta", "$internalField"},
                                                            {"q", "uniform 0"},
                                                            {"qr", "qr"},
                                                            {"qrRelaxation", "0.1"},
                                                            {"value", "$internalField"},
                                                            {"kappaName", "none"}}) +
                                   patchEntry("fluid-hot", {{"type", "externalWallHeatFluxTemperature"},
                                                            {"mode", "coefficient"},
                                                            {"Ta", "uniform 288.15"},
                                                            {"h", "uniform 10"},
                                                            {"kappaMethod", "fluidThermo"},
                                                            {"qr", "qr"},
                                                            {"qrRelaxation", "0.1"},
                                                            {"value", "uniform 300"}}))
                                      .toStdString());
}

// With a region given, patches are chosen by name: for "air" those named fluid are written from
// their records. A second step then looks after the walls that were passed over, so that no wall
// record is left without an entry; interfaces outside the region get no such second chance.
TEST(TemperatureField, RegionModeFiltersPatchesAndGivesEveryWallAnEntry)
{
    ::Setup setup;
    setup.heat_transfer = true;
    strInlet inlet;
    // The temperature is left untouched, and the entry must show the record's default of 288.15,
    // not the 300 passed in as the initial temperature.
    inlet.geometryName = "fluid-in";
    setup.inlets = {inlet};
    // The first wall asks for a fixed temperature but ends as zeroGradient, because the fallback
    // entry does not look at the thermal type.
    setup.walls = {wall("wall-solid-side", "fixedValue"), wall("fluid-top", ""),
                   wall("fluid-hot", "convection")};
    setup.interfaces = {interface("baffle", "Thin wall")};
    QString text;
    QTextStream out(&text);
    writeTBoundary(setup, out, 300, "air");
    out.flush();
    EXPECT_TRUE(text.contains(
        patchEntry("fluid-in", {{"type", "fixedValue"}, {"value", "uniform 288.15"}})));
    EXPECT_TRUE(text.contains(patchEntry("fluid-top", {{"type", "externalWallHeatFluxTemperature"},
                                                       {"kappaMethod", "fluidThermo"},
                                                       {"mode", "flux"},
                                                       {"Ta", "$internalField"},
                                                       {"q", "uniform 0"},
                                                       {"value", "$internalField"},
                                                       {"kappaName", "none"}})))
        << text.toStdString();
    // A region's fluid has a thermophysical model, whatever the flow type says.
    EXPECT_TRUE(text.contains("    fluid-hot\n    {\n        type            "
                              "externalWallHeatFluxTemperature;\n        mode            "
                              "coefficient;\n        Ta              uniform 288.15;\n"
                              "        h               uniform 10;\n"
                              "        kappaMethod     fluidThermo;\n"));
    // The solid side's wall fails the filter, then gets the fallback.
    EXPECT_TRUE(text.endsWith(patchEntry("wall-solid-side", {{"type", "zeroGradient"}})));
    EXPECT_FALSE(text.contains("baffle"));
}

// The energy is written as cv*T, with cv taken as cp minus the specific gas constant. The file is
// compared whole, which also fixes the order of the patches and shows that temperatures missing
// from the records fall back to the initial state.
TEST(EnergyField, InternalEnergyOfAir)
{
    QTemporaryDir dir;
    // Lists thin as a wall patch of the mesh itself, besides the interface record of the same
    // name. The expected file therefore ends with a plain entry for thin after the ones for
    // thin_master and thin_slave.
    ASSERT_TRUE(writeCaseFile(dir.path() + "/Mesh/constant/polyMesh/boundary",
                              "1\n(\nthin\n{\n    type wall;\n}\n)\n"));
    ::Setup setup;
    setup.setPath(dir.path());
    setup.high_speed = true;
    strInlet inlet;
    inlet.geometryName = "in";
    inlet.temperature = 300;
    setup.inlets = {inlet};
    strOutlet outlet;
    outlet.geometryName = "out";
    setup.outlets = {outlet};
    strWall hot = wall("hot", "fixedValue");
    // Zero stands for no temperature, so this wall gets the energy of the initial temperature, 300
    // from the sole inlet, and not an energy of 0.
    hot.temperature = 0;
    // The third wall shares its name with the inlet. A patch may have one entry in the dictionary,
    // so the inlet's, written first, stands and the wall's is left out. The heat flux wall becomes
    // zeroGradient: its flux is not carried into this field.
    setup.walls = {hot, wall("cold", "heatFlux"), wall("in", "fixedValue")};
    setup.symmetries = {strSymmetry{"side"}};
    setup.interfaces = {interface("porous", "Porous"), interface("thin", "Thin wall")};
    setup.writeE();
    const QString text = fileText(setup.casePath + "/0/e");
    // R / W is 8314.46 / 28.966, about 287.04, so cv is about 719.39 J/(kg K) and the energy at
    // 300 K about 215816 J/kg.
    const double cv = 1006.43 - 8314.46261815324 / 28.966;
    const QString e0 = vrix::casefile::number(300 * cv);
    EXPECT_EQ(text.toStdString(),
              (vrix::casefile::header("volScalarField", "0", "e") +
               "dimensions      [0 2 -2 0 0 0 0];\ninternalField   uniform " + e0 +
               ";\nboundaryField\n{\n" +
               patchEntry("in", {{"type", "fixedValue"}, {"value", "uniform " + e0}}) +
               patchEntry("out", {{"type", "inletOutlet"},
                                  {"inletValue", "$internalField"},
                                  {"value", "$internalField"}}) +
               patchEntry("hot", {{"type", "fixedValue"}, {"value", "uniform " + e0}}) +
               patchEntry("cold", {{"type", "zeroGradient"}}) +
               patchEntry("side", {{"type", "symmetry"}}) +
               patchEntry("porous_master", {{"type", "cyclic"}}) +
               patchEntry("porous_slave", {{"type", "cyclic"}}) +
               patchEntry("thin_master", {{"type", "zeroGradient"}}) +
               patchEntry("thin_slave", {{"type", "zeroGradient"}}) +
               patchEntry("thin", {{"type", "zeroGradient"}}) + "}\n")
                  .toStdString());
}

// Two writers share the one file 0/alphat. With heat transfer the incompressible route writes it
// even for laminar flow, then with a fixed zero at the wall; the compressible route writes it for
// turbulent flow alone. The dimensions differ because the first is kinematic, in m2/s, and the
// second includes the density, in kg/(m s).
TEST(ThermalDiffusivity, WhichFileAndWhichWallEntry)
{
    const QString jayatilleke = patchEntry(
        "w", {{"type", "alphatJayatillekeWallFunction"}, {"Prt", "0.85"}, {"value", "uniform 0"}});
    const QString wallFunction =
        patchEntry("w", {{"type", "compressible::alphatJayatillekeWallFunction"},
                         {"Prt", "0.85"},
                         {"value", "uniform 0"}});
    const QString fixed = patchEntry("w", {{"type", "fixedValue"}, {"value", "uniform 0"}});
    const QString calculated = patchEntry("w", {{"type", "calculated"}, {"value", "uniform 0"}});
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        QString wallEntry;  // empty: no file
        QString head;
    } cases[] = {
        {"Boussinesq turbulent", [](::Setup& s) { s.heat_transfer = true; }, jayatilleke,
         "dimensions      [0 2 -1 0 0 0 0];\ninternalField   uniform 0;\nboundaryField\n"},
        {"Boussinesq laminar",
         [](::Setup& s) {
             s.heat_transfer = true;
             s.flow_mode = false;
         },
         fixed, "[0 2 -1 0 0 0 0]"},
        {"compressible turbulent", [](::Setup& s) { s.flow_type = false; }, wallFunction,
         "dimensions      [1 -1 -1 0 0 0 0];\n\ninternalField   uniform 0;\n\nboundaryField\n"},
        {"compressible slip wall",
         [](::Setup& s) {
             s.flow_type = false;
             s.walls[0].flowType = " slip ";
         },
         calculated, "[1 -1 -1 0 0 0 0]"},
        {"compressible laminar",
         [](::Setup& s) {
             s.flow_type = false;
             s.flow_mode = false;
         },
         "", ""},
        {"incompressible single gas", [](::Setup&) {}, "", ""},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ::Setup setup;
        setup.setPath(dir.path());
        // Must come before configure, since the slip case changes walls[0].
        setup.walls = {wall("w", "")};
        c.configure(setup);
        // The controller calls the one that applies; each tests its own condition.
        if (setup.flow_type)
            setup.writeIncompAlphaT();
        else
            setup.writeCompAlphaT();
        const QString path = setup.casePath + "/0/alphat";
        // Both writers are called, not just the one for the flow type, to show that neither
        // creates the file when its own condition does not hold.
        if (c.wallEntry.isEmpty()) {
            setup.writeIncompAlphaT();
            setup.writeCompAlphaT();
            EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
            continue;
        }
        const QString text = fileText(path);
        EXPECT_TRUE(text.contains(c.head)) << c.name << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(c.wallEntry)) << c.name << "\n" << text.toStdString();
    }
}

// The alphat writer goes through the walls first and the inlets after them, unlike the temperature
// writer. The halves of a thin wall get the wall function of a real wall, while those of a fan
// stay cyclic.
TEST(ThermalDiffusivity, PassesInOrderWithThinWallsAsWalls)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    everyPatchKind(setup);
    // Undoes the laminar setting of everyPatchKind; otherwise the walls would have a fixed zero in
    // place of the wall function looked for below.
    setup.flow_mode = true;
    LogCapture log;
    setup.writeIncompAlphaT();
    const QString text = fileText(setup.casePath + "/0/alphat");
    const QString jayatilleke = "alphatJayatillekeWallFunction";
    // The indent and the line break are part of the search text, so that a short name such as "in"
    // matches its own patch line and not the start of internalField or inletOutlet.
    const QStringList order = {"    hot\n",  "    plain\n",         "    in\n",
                               "    far\n",  "    out\n",           "    vent\n",
                               "    side\n", "    baffle_master\n", "    fan_slave\n"};
    int last = -1;
    for (const QString& name : order) {
        EXPECT_GT(text.indexOf(name), last) << name.toStdString() << text.toStdString();
        last = text.indexOf(name);
    }
    EXPECT_TRUE(text.contains(patchEntry(
        "baffle_slave", {{"type", jayatilleke}, {"Prt", "0.85"}, {"value", "uniform 0"}})));
    EXPECT_TRUE(text.contains(patchEntry("fan_master", {{"type", "cyclic"}})));
    EXPECT_TRUE(
        text.contains(patchEntry("door", {{"type", "calculated"}, {"value", "uniform 0"}})));
    // A single line means that the notice about the adiabatic thin wall belongs to the temperature
    // field and is not repeated here.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith("alphat file written."));

    // Region mode: the slip wall of another region still gets the wall function.
    setup.inlets.clear();
    setup.outlets.clear();
    setup.symmetries.clear();
    // The interfaces from everyPatchKind are still in the setup, yet the exact comparison below
    // has room for the two walls alone: baffle and fan fail the region filter and are left out.
    setup.walls = {wall("fluid-slide", "", "slip"), wall("solid-slide", "", "slip")};
    QString entries;
    QTextStream out(&entries);
    writeCompAlphaTBoundary(setup, out, "air");
    out.flush();
    EXPECT_EQ(entries.toStdString(),
              (patchEntry("fluid-slide", {{"type", "calculated"}, {"value", "uniform 0"}}) +
               patchEntry("solid-slide", {{"type", "compressible::alphatJayatillekeWallFunction"},
                                          {"Prt", "0.85"},
                                          {"value", "uniform 0"}}))
                  .toStdString());
}

TEST(ThermalFields, UnwritableFilesAreLoggedWithTheirCodes)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // These flags together satisfy the conditions of the four writers called below, so that each
    // gets as far as opening its file.
    setup.heat_transfer = true;
    setup.high_speed = true;
    setup.flow_type = false;
    // Puts a directory where the file should go, so opening it for writing fails whatever the
    // user's permissions. The inner directory keeps it from being empty, so it cannot simply be
    // removed either.
    for (const char* name : {"T", "e", "alphat"})
        ASSERT_TRUE(QDir().mkpath(setup.casePath + "/0/" + name + "/held"));
    LogCapture log;
    setup.writeT();
    setup.writeE();
    // This writer goes by heat transfer and still tries to write although the flow type is
    // compressible, as the third expected message shows. The caller has to pick the right one of
    // the two, or both would write the same 0/alphat.
    setup.writeIncompAlphaT();
    setup.writeCompAlphaT();
    EXPECT_EQ(log.lines, QStringList({"[\u274C Error][ERR040] Failed to write T file.",
                                      "[\u274C Error][ERR040E] Failed to write e file.",
                                      "[\u274C Error][SET042] Failed to write alphat file.",
                                      "[\u274C Error][SET042] Failed to write 0/alphat."}));
}

// The solvers read T and alphat as written, on the channel with and without a thin wall across
// it (a wall baffle: its halves take wall entries, not coupled ones).
TEST(ThermalFields, SolversRunWithTheWrittenFields)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    // The cases pair the two solver routes with the kinds of wall entry, since an entry can have
    // the expected text and still be refused by the solver that reads it.
    const struct {
        const char* name;
        bool thinWall;
        std::function<void(::Setup&)> configure;
    } cases[] = {
        {"Boussinesq laminar, fixed temperature, thin wall", true,
         [](::Setup& s) {
             s.flow_mode = false;
             s.walls[0].thermalType = "fixedValue";
             s.walls[0].temperature = 320;
         }},
        {"Boussinesq laminar, heat flux", false,
         [](::Setup& s) {
             s.flow_mode = false;
             s.walls[0].thermalType = "heatFlux";
             s.walls[0].heatFlux = 500;
         }},
        {"Boussinesq SST, thin wall", true,
         [](::Setup&) {
         }},
        {"compressible SST, heat flux", false,
         [](::Setup& s) {
             s.flow_type = false;
             s.walls[0].thermalType = "heatFlux";
             s.walls[0].heatFlux = 500;
         }},
        {"compressible SST, convection", false,
         [](::Setup& s) {
             s.flow_type = false;
             s.walls[0].thermalType = "convection";
             s.walls[0].ambientTemperature = 330;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // A thin wall needs its name in two places: here as a patch of the mesh and below as an
        // interface record. If the names differed, the written entries would not match the mesh's
        // patches.
        ASSERT_TRUE(makeProjectChannel(dir.path(), {}, c.thinWall ? "thin" : "", "wall"));
        ::Setup setup;
        setup.setPath(dir.path());
        setChannelRecords(setup);
        setup.heat_transfer = true;
        if (c.thinWall) {
            strInterface thin = interface("thin", "Thin wall");
            setup.interfaces = {thin};
        }
        // Has to follow setChannelRecords, which supplies the walls[0] that the cases change, and
        // precede the writers, which read the result.
        c.configure(setup);
        setup.writeControlDict();
        setup.writeFvSchemes();
        setup.writeFvSolution();
        setup.writeT();
        if (setup.flow_type)
            setup.writeIncompAlphaT();
        else
            setup.writeCompAlphaT();
        const QString caseDir = setup.casePath;
        ASSERT_TRUE(setup.flow_type ? writeBoussinesqStandIns(caseDir)
                                    : writeCompressibleStandIns(caseDir));
        ASSERT_TRUE(writeTurbulenceStandIns(caseDir, setup.flow_mode));
        // The solver runs in the copy, so anything written to the case after this call would not
        // reach it. An empty path means the copy failed.
        const QString solution = copyToSolution(dir.path());
        ASSERT_FALSE(solution.isEmpty());
        const QString solver = setup.flow_type ? "buoyantBoussinesqSimpleFoam" : "rhoSimpleFoam";
        QString output;
        EXPECT_TRUE(runClean(solution, solver, &output)) << output.toStdString();
        // A clean exit alone does not prove that the solver advanced; the temperature saved at
        // time 3 shows that it iterated and wrote the field back.
        EXPECT_TRUE(QFileInfo::exists(solution + "/3/T")) << output.toStdString();
    }
}
