/*
 * Checks the start fields written for the fluid side of a conjugate air/steel case: as text
 * against exact patch entries, and as whole cases run by OpenFOAM. The text tests build a small
 * project in a temporary folder, call the field writers on its Setup and read the files back from
 * the region's folder under 0. Region boundary files and interface records decide which patches
 * appear, so tests change one of them and write again. The last test generates complete cases on a
 * real channel mesh and is skipped when OpenFOAM is not installed.
 */
#include "setup/model/foamcases.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "setup/writers/casegeneration.h"
#include "support/channelcase.h"
#include "setup/writers/chtfluid.h"
#include "setup/writers/turbulencefields.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;
using vrix::casefile::patchEntry;

namespace {

QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// Gives the text of a polyMesh boundary file: the patch count, then one block per patch in the
// given order. Each patch claims one face starting at 0, so only names, types and order mean
// anything; no mesh lies behind it.
QString boundary(const QList<QPair<QString, QString>>& patches)
{
    QString text = QString::number(patches.size()) + "\n(\n";
    for (const auto& [name, type] : patches)
        text +=
            name + "\n{\n    type            " + type + ";\n    nFaces 1;\n    startFace 0;\n}\n";
    return text + ")\n";
}

// The boundaryField block of a field file.
QString boundaryField(const QString& path)
{
    // The header "boundaryField\n{\n" is 16 characters long, and the 2 taken off the end are the
    // closing brace and its newline. What remains is the patch entries alone, so tests can compare
    // from the first or the last character with startsWith and endsWith. This relies on the file
    // ending right after that brace. A file without the block gives an empty string.
    const QString text = fileText(path);
    const qsizetype start = text.indexOf("boundaryField\n{\n");
    return start < 0 ? QString() : text.mid(start + 16, text.size() - start - 16 - 2);
}

// A split air/steel project: the air region has the inlet, the outlet, the shared wall
// "walls", the symmetry side "front", a patch "fin" no record names and the coupled
// "air_to_steel".
struct FluidProject {
    // Declared before setup so that it is destroyed after it: the folder stays on disk for as long
    // as the Setup that points into it.
    QTemporaryDir dir;
    ::Setup setup;

    FluidProject()
    {
        setup.setPath(dir.path());
        // Two zones make this a split case. The zone list belongs to the project's Mesh folder,
        // while the region boundary files below go under the Setup's own case folder.
        writeCaseFile(dir.path() + "/Mesh/constant/polyMesh/cellZones", "names 2 (air steel)\n");
        // The order of these patches matters: the p test compares the whole boundaryField with
        // entries in exactly this order.
        writeCaseFile(setup.casePath + "/constant/air/polyMesh/boundary",
                      boundary({{"inlet", "patch"},
                                {"outlet", "patch"},
                                {"walls", "wall"},
                                {"front", "symmetry"},
                                {"fin", "wall"},
                                {"air_to_steel", "mappedWall"}}));
        writeCaseFile(
            setup.casePath + "/constant/steel/polyMesh/boundary",
            boundary({{"walls", "wall"}, {"front", "symmetry"}, {"steel_to_air", "mappedWall"}}));
        setup.simulation_type = 2;
        setup.heat_transfer = true;
        setup.setDomainRoles({{"air", "fluid"}, {"steel", "solid"}});
        strInlet inlet;
        inlet.geometryName = "inlet";
        inlet.inletType = "Velocity";
        inlet.U = 1;
        strOutlet outlet;
        outlet.geometryName = "outlet";
        outlet.outletType = "Pressure";
        strWall walls;
        walls.geometryName = "walls";
        walls.thermalType = "fixedValue";
        walls.temperature = 320;
        setup.inlets = {inlet};
        setup.outlets = {outlet};
        setup.walls = {walls};
        setup.symmetries = {strSymmetry{"front"}};
    }

    QString field(const QString& region, const QString& name) const
    {
        return setup.casePath + "/0/" + region + "/" + name;
    }
};

// An interface record between the two coupled patches. The resistance comes out in the T file as
// one layer whose thickness is the value and whose conductivity is 1, so 0.002 is written as
// thicknessLayers (0.002) with kappaLayers (1), and 0.002 / 1 gives the resistance back.
strInterface resistance(const QString& name, double value)
{
    strInterface f;
    f.geometryName = name;
    f.patchMaster = "air_to_steel";
    f.patchSlave = "steel_to_air";
    f.thermalType = "Resistance";
    f.thermalResistance = value;
    return f;
}

}  // namespace

// Compares the exact set of file names in 0/air and 0/steel for each kind of physics, so both a
// missing field and a leftover one fail. The contents are left to the other tests, apart from the
// location line of p.
TEST(ChtFluid, ZeroFolderFieldsByPhysics)
{
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        QStringList fluid;
        QStringList solid;
    } cases[] = {
        {"steady laminar",
         [](::Setup& s) { s.flow_mode = false; },
         {"U", "p", "p_rgh", "T"},
         {"T", "p"}},
        // The compressible fluid keeps p_rgh: every fluid region of the conjugate solvers
        // solves for it.
        {"steady compressible SST",
         [](::Setup& s) { s.flow_type = false; },
         {"U", "p", "p_rgh", "T", "k", "omega", "nut", "alphat"},
         {"T", "p"}},
        {"transient kEpsilon",
         [](::Setup& s) {
             // The transient run adds h to both regions. With this model the fluid has omega as
             // well as epsilon, so both are expected.
             s.steady = false;
             s.model = 1;
         },
         {"U", "p", "p_rgh", "T", "h", "k", "omega", "epsilon", "nut", "alphat"},
         {"T", "h", "p"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each case, so files from one set of physics cannot satisfy or spoil
        // the next.
        FluidProject project;
        ::Setup& s = project.setup;
        c.configure(s);
        // Single-region leftovers directly in 0. All of them have to be gone afterwards, whether
        // or not the physics uses a field of that name, because the fields now belong in the
        // region folders.
        for (const char* stale : {"U", "T", "p", "p_rgh", "k", "omega", "epsilon", "nut", "alphat"})
            ASSERT_TRUE(writeCaseFile(s.casePath + "/0/" + stale, "stale"));
        // A leftover inside the region folder. The two steady cases must remove it, as their lists
        // have no h. In the transient case h is expected anyway, and there the steel's h, which is
        // not planted, shows that the writer creates the file.
        ASSERT_TRUE(writeCaseFile(project.field("air", "h"), "stale"));
        LogCapture log;
        s.writeChtZeroFiles();
        QStringList fluid = c.fluid;
        QStringList solid = c.solid;
        // The directory listing comes sorted by name, while the lists above are in reading order;
        // without sorting, equal sets would compare as different.
        fluid.sort();
        solid.sort();
        EXPECT_EQ(QDir(s.casePath + "/0/air").entryList(QDir::Files, QDir::Name), fluid);
        EXPECT_EQ(QDir(s.casePath + "/0/steel").entryList(QDir::Files, QDir::Name), solid);
        EXPECT_TRUE(QDir(s.casePath + "/0").entryList(QDir::Files).isEmpty());
        ASSERT_FALSE(log.lines.isEmpty());
        EXPECT_TRUE(log.lines.last().endsWith("CHT 0 region folders written."));
        EXPECT_TRUE(fileText(project.field("air", "p")).contains("    location    \"0/air\";\n"));
    }

    // One zone: nothing happens.
    FluidProject single;
    // Overwrites the zone list the constructor wrote. The region boundary files and the domain
    // roles stay, so the zone count is the only thing that sets this project apart from the split
    // one.
    writeCaseFile(single.dir.path() + "/Mesh/constant/polyMesh/cellZones", "names 1 (air)\n");
    ASSERT_TRUE(writeCaseFile(single.setup.casePath + "/0/U", "kept"));
    single.setup.writeChtZeroFiles();
    EXPECT_FALSE(QFileInfo::exists(single.setup.casePath + "/0/air"));
    EXPECT_EQ(fileBytes(single.setup.casePath + "/0/U"), "kept");
}

TEST(ChtFluid, RegionPatchesOfVelocityTemperatureAndPressure)
{
    FluidProject project;
    ::Setup& s = project.setup;
    // The interface has to be recorded before T is written, since the coupled wall's layer entries
    // checked below come from it.
    s.interfaces = {resistance("contact", 0.002)};
    LogCapture log;
    writeChtFluidU(s, "air");
    writeChtFluidT(s, "air");
    writeChtFluidP(s, "air");
    writeChtFluidPrgh(s, "air");

    const QString u = boundaryField(project.field("air", "U"));
    EXPECT_TRUE(
        u.startsWith(patchEntry("inlet", {{"type", "fixedValue"}, {"value", "uniform (1 0 0)"}})))
        << u.toStdString();
    // The split's own patches, the coupled wall and the unnamed one, are walls; the recorded
    // patches keep the entries of their records.
    EXPECT_TRUE(u.endsWith("    front\n    {\n        type symmetry;\n    }\n" +
                           patchEntry("air_to_steel", {{"type", "noSlip"}}) +
                           patchEntry("fin", {{"type", "noSlip"}})))
        << u.toStdString();
    // The inlet is both a record and a patch in the region's boundary file, yet it may appear once
    // only: patches a record has already covered must not be added again. The count of "walls" in
    // T checks the same rule.
    EXPECT_EQ(u.count("    inlet\n"), 1);
    EXPECT_TRUE(fileText(project.field("air", "U")).contains("internalField   uniform (0 0 0);\n"));

    const QString t = boundaryField(project.field("air", "T"));
    EXPECT_TRUE(t.contains(patchEntry("walls", {{"type", "fixedValue"}, {"value", "uniform 320"}})))
        << t.toStdString();
    // The coupled wall takes its temperature from the neighbouring region's T and carries the
    // contact resistance, while "fin", which has no record and no neighbour, is adiabatic.
    EXPECT_TRUE(t.contains(
        patchEntry("air_to_steel", {{"type", "compressible::turbulentTemperatureRadCoupledMixed"},
                                    {"Tnbr", "T"},
                                    {"kappaMethod", "fluidThermo"},
                                    {"useImplicit", "true"},
                                    {"qrNbr", "none"},
                                    {"qr", "none"},
                                    {"thicknessLayers", "(0.002)"},
                                    {"kappaLayers", "(1)"},
                                    {"value", "$internalField"}}) +
        patchEntry("fin", {{"type", "zeroGradient"}})))
        << t.toStdString();
    EXPECT_EQ(t.count("    walls\n"), 1);
    EXPECT_TRUE(fileText(project.field("air", "T")).contains("internalField   uniform 288.15;\n"));

    // p and p_rgh follow the region's boundary file: the outlet holds the reference pressure.
    s.pRef = 0;
    // Written a second time after pRef changes, so these files replace the earlier ones. With pRef
    // at 0, the outlet and the internal field of p_rgh are both 101325.
    writeChtFluidP(s, "air");
    writeChtFluidPrgh(s, "air");
    const QString fixed =
        patchEntry("outlet", {{"type", "fixedValue"}, {"value", "uniform 101325"}});
    // Equality of the whole block also proves that no patch is missing, repeated or out of order.
    // Here "fin" precedes the coupled wall as in the boundary file, whereas U above has them the
    // other way round.
    EXPECT_EQ(boundaryField(project.field("air", "p")),
              patchEntry("inlet", {{"type", "zeroGradient"}}) + fixed +
                  patchEntry("walls", {{"type", "zeroGradient"}}) +
                  patchEntry("front", {{"type", "symmetry"}}) +
                  patchEntry("fin", {{"type", "zeroGradient"}}) +
                  patchEntry("air_to_steel", {{"type", "zeroGradient"}}));
    const QString prgh = boundaryField(project.field("air", "p_rgh"));
    EXPECT_TRUE(prgh.contains(
        fixed + patchEntry("walls", {{"type", "fixedFluxPressure"}, {"value", "$internalField"}})));
    EXPECT_TRUE(
        fileText(project.field("air", "p_rgh")).contains("internalField   uniform 101325;\n"));
    EXPECT_EQ(log.lines.filter("Error").size(), 0);
    // p_rgh was written twice in this test, and each write logs its path once.
    EXPECT_EQ(
        log.lines.filter("CHT fluid p_rgh file written: " + project.field("air", "p_rgh")).size(),
        2);
}

// Written before the Solution stage splits the mesh, p and p_rgh already hold the coupled patch
// that the split will make: the solver refuses a field without an entry for a patch.
TEST(ChtFluid, PressureOfAnUnsplitCaseHasTheCoupledPatch)
{
    FluidProject project;
    ::Setup& s = project.setup;
    // Without this folder the air region has no boundary file to read, so the name air_to_steel
    // has to be found without it.
    ASSERT_TRUE(QDir(s.casePath + "/constant/air").removeRecursively());
    writeChtFluidP(s, "air");
    writeChtFluidPrgh(s, "air");
    const QString p = boundaryField(project.field("air", "p"));
    EXPECT_EQ(p.count(patchEntry("air_to_steel", {{"type", "zeroGradient"}})), 1) << p.toStdString();
    // Counting the bare name as well catches a second entry for the patch with different contents,
    // which the count of the exact entry would miss.
    EXPECT_EQ(p.count("air_to_steel"), 1);
    const QString prgh = boundaryField(project.field("air", "p_rgh"));
    EXPECT_EQ(prgh.count(patchEntry("air_to_steel", {{"type", "fixedFluxPressure"},
                                                     {"value", "$internalField"}})),
              1)
        << prgh.toStdString();
}

TEST(ChtFluid, TurbulenceStartValuesAndTheCoupledWall)
{
    FluidProject project;
    ::Setup& s = project.setup;
    s.model = 1;
    s.inlets[0].k = 0.1;
    s.inlets[0].epsilon = 1;
    s.inlets[0].omega = 0;  // not positive: the fallback
    // The inlet's k of 0.1 and epsilon of 1 lie below the steady floors and become 0.5 and 10; the
    // omega of 0 is not usable and gives 200.
    writeChtFluidK(s, "air");
    writeChtFluidEpsilon(s, "air");
    writeChtFluidOmega(s, "air");
    writeChtFluidAlphat(s, "air");

    // A steady conjugate start is floored; the boundary writer keeps the inlets' mean.
    EXPECT_TRUE(fileText(project.field("air", "k")).contains("internalField   uniform 0.5;\n"));
    const QString epsilon = fileText(project.field("air", "epsilon"));
    EXPECT_TRUE(epsilon.contains("internalField   uniform 10;\n"));
    // The same boundary writer is run into a string, and the file has to begin with its output.
    // The floor therefore affects the internal field only, and the region's extra patches come
    // after the recorded ones.
    const QString written =
        vrix::casefile::streamed([&](QTextStream& out) { writeEpsilonBoundary(s, out, 1, "air"); });
    EXPECT_TRUE(boundaryField(project.field("air", "epsilon")).startsWith(written));
    EXPECT_TRUE(epsilon.contains(patchEntry(
        "air_to_steel", {{"type", "epsilonWallFunction"}, {"value", "$internalField"}})));
    EXPECT_TRUE(fileText(project.field("air", "omega")).contains("internalField   uniform 200;\n"));

    // Without interface records the coupled wall still gets its alphat entry, once.
    const QString wall =
        patchEntry("air_to_steel", {{"type", "compressible::alphatJayatillekeWallFunction"},
                                    {"Prt", "0.85"},
                                    {"value", "uniform 0"}});
    EXPECT_EQ(fileText(project.field("air", "alphat")).count(wall), 1);

    // Transient: no floors; no inlet values give the small defaults.
    s.steady = false;
    // With the floors off, an inlet k of 0 leaves nothing to average, and the start value is
    // 0.0001 instead of 0.5.
    s.inlets[0].k = 0;
    writeChtFluidK(s, "air");
    EXPECT_TRUE(fileText(project.field("air", "k")).contains("internalField   uniform 0.0001;\n"));

    // Two interface records: h and alphat hold the pair entry once per record, in order.
    s.interfaces = {resistance("first", 0.002), resistance("second", 0)};
    // Perfect contact has no resistance, so the second entry must come without layers; this is
    // what tells the two entries apart below.
    s.interfaces[1].thermalType = "Perfect contact";
    writeChtFluidH(s, "air");
    writeChtFluidAlphat(s, "air");
    EXPECT_EQ(fileText(project.field("air", "alphat")).count(wall), 2);
    const QString h = boundaryField(project.field("air", "h"));
    // The leading spaces and the newline match the patch name only where it heads an entry. If the
    // patch is absent, both searches give -1 and the assertion below stops the test before the
    // text is cut at a bad position.
    const qsizetype first = h.indexOf("    air_to_steel\n");
    const qsizetype second = h.indexOf("    air_to_steel\n", first + 1);
    ASSERT_GT(second, first);
    EXPECT_TRUE(h.mid(first, second - first).contains("thicknessLayers (0.002);"));
    EXPECT_FALSE(h.mid(second).contains("thicknessLayers"));
    // The wall's 320 K is turned into an enthalpy: 322057.6 / 320 = 1006.43 J/kg for each kelvin,
    // counted from 0 K.
    EXPECT_TRUE(
        h.contains(patchEntry("walls", {{"type", "fixedValue"}, {"value", "uniform 322057.6"}})))
        << h.toStdString();

    // Laminar: no turbulence file is touched.
    FluidProject laminar;
    laminar.setup.flow_mode = false;
    writeChtFluidK(laminar.setup, "air");
    writeChtFluidNut(laminar.setup, "air");
    writeChtFluidAlphat(laminar.setup, "air");
    // Not even the region folder exists, so the writers returned before creating anything.
    EXPECT_FALSE(QFileInfo::exists(laminar.setup.casePath + "/0/air"));
}

// The conjugate cases the Setup stage writes, on the 20x6x3 channel split into air (lower half)
// and steel (upper half) the way the Solution stage splits it, run for a few steps by the solver
// the controlDict names. The symmetry sides "front" and "back" run through both regions.
TEST(ChtFluid, ConjugateCasesRunOnOpenFoam)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
    } cases[] = {
        {"chtMultiRegionSimpleFoam laminar",
         [](::Setup& s) {
             s.flow_mode = false;
         }},
        {"chtMultiRegionSimpleFoam SST",
         [](::Setup&) {
         }},
        {"chtMultiRegionSimpleFoam SST with buoyancy",
         [](::Setup& s) {
             // The environment is changed on a copy and handed back through setEnvironment, so
             // buoyancy and gravity take effect together.
             setupEnvironment env = s.environment;
             env.buoyancy = true;
             env.g = {0, -9.81, 0};
             s.setEnvironment(env);
         }},
        {"chtMultiRegionSimpleFoam contact resistance",
         [](::Setup& s) {
             s.flow_mode = false;
             s.interfaces = {resistance("contact", 0.002)};
         }},
        {"chtMultiRegionSimpleFoam solid heat source",
         [](::Setup& s) {
             s.flow_mode = false;
             s.solidMaterial.heatSource = 1e5;
         }},
        {"chtMultiRegionFoam transient",
         [](::Setup& s) {
             s.flow_mode = false;
             s.steady = false;
             // Three steps of 0.001 reach the end at 0.003, and an interval of 3 writes just that
             // last step. The check for the 0.003 folder below depends on these three values
             // agreeing.
             s.time_step = 0.001;
             s.total_step = 0.003;
             s.write_interval = 3;
         }},
        {"chtMultiRegionSimpleFoam compressible",
         [](::Setup& s) {
             s.flow_type = false;
         }},
        {"chtMultiRegionFoam compressible",
         [](::Setup& s) {
             s.flow_type = false;
             s.steady = false;
             s.time_step = 0.001;
             s.total_step = 0.003;
             s.write_interval = 3;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString project = dir.path() + "/Channel";
        // The boxes meet at y = 0.2 and reach past the channel on the other sides, so together
        // they cover it and no cell is left without a zone.
        ASSERT_TRUE(makeProjectChannel(
            project, {{"air", {-1, -1, -1}, {2, 0.2f, 2}}, {"steel", {-1, 0.2f, -1}, {2, 2, 2}}}));
        // The region meshes are made in the Solution folder first. The generated case is copied
        // over them later, once it has been written.
        const QString solution = splitToSolution(project);
        ASSERT_FALSE(solution.isEmpty());
        ::Setup setup;
        setup.setPath(project);
        setChannelRecords(setup, 3);
        setup.fluidMaterial = lookupMaterial("Air");
        setup.solidMaterial = lookupMaterial("Steel");
        setup.simulation_type = 2;
        setup.heat_transfer = true;
        setup.setDomainRoles({{"air", "fluid"}, {"steel", "solid"}});
        setup.walls[0].thermalType = "fixedValue";
        setup.walls[0].temperature = 320;
        // Runs after the common records are in place, so a case can override any of them, such as
        // the laminar switch or the interfaces.
        c.configure(setup);
        const CaseGeneration outcome = generateCase(setup);
        // A fatal check: a case that is not written ends the whole test. Failures of the solver
        // run below are only recorded, and the loop goes on to the next case.
        ASSERT_TRUE(outcome.written) << outcome.messages.join('\n').toStdString();
        ASSERT_TRUE(copySetupOver(project));
        QString log;
        // The solver follows setup.steady, which configure may have changed, so this has to come
        // after it.
        EXPECT_TRUE(runClean(
            solution, setup.steady ? "chtMultiRegionSimpleFoam" : "chtMultiRegionFoam", &log))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QRegularExpression("\\nTime = [0-9.e-]+\\n")))
            << log.toStdString();
        EXPECT_TRUE(log.contains("\nEnd")) << log.toStdString();
        // The solver wrote both regions' temperatures at the end.
        const QString last = setup.steady ? "3" : "0.003";
        // Steady runs name their folders by iteration, and three were asked for, so the last is
        // "3"; transient ones use the time, 0.003.
        EXPECT_TRUE(QFileInfo::exists(solution + "/" + last + "/air/T")) << log.toStdString();
        EXPECT_TRUE(QFileInfo::exists(solution + "/" + last + "/steel/T"));
    }
}
