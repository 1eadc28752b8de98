#include "setup/model/foamcases.h"
#include "setup/model/gasmixture.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "support/channelcase.h"
#include "setup/writers/gasmixturefields.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

using namespace vrix::test;
using vrix::casefile::patchEntry;

namespace {

QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// Returns the value between the uniform keyword and the next semicolon. The prefix searched for is
// 24 characters long, so for "internalField   uniform 0.233;" found at 0 the semicolon is at 29,
// and 29 - 0 - 24 = 5 characters give 0.233. The text must contain a uniform internal field in
// exactly this spacing.
QString internalOf(const QString& text)
{
    const int at = text.indexOf("internalField   uniform ");
    return text.mid(at + 24, text.indexOf(';', at) - at - 24);
}

// Sets only the name and the type. Composition and mixture settings stay at their defaults, which
// the tests use to get inlets that state no composition of their own.
strInlet inlet(const QString& name, const QString& type)
{
    strInlet i;
    i.geometryName = name;
    i.inletType = type;
    return i;
}

}  // namespace

TEST(MixtureFields, CombustionCaseTakesItsCompositionFromTheFreestreamInlet)
{
    QTemporaryDir dir;
    // The mesh lists a wall patch with the same name as the thin interface below. It has to exist
    // before writeMixture runs, and the expected text ends with an entry for it.
    ASSERT_TRUE(writeCaseFile(dir.path() + "/Mesh/constant/polyMesh/boundary",
                              "1\n(\nthin\n{\n    type wall;\n}\n)\n"));
    ::Setup setup;
    setup.setPath(dir.path());
    setup.mixture = true;
    setup.combustion_model = 1;
    strInlet fuel = inlet("fuel", "Velocity");
    fuel.compositionPreset = "fuel";
    fuel.speciesMassFractions = presetComposition("fuel", "methane-air");
    strInlet air = inlet("air", "Freestream");
    air.speciesMassFractions = presetComposition("air", "methane-air");
    // The freestream inlet is deliberately not first, so its composition can become the initial
    // state only through its type and not through its position. The pressure inlet has no
    // composition and must fall back to the same values.
    setup.inlets = {fuel, air, inlet("back", "Pressure")};
    strOutlet out;
    out.geometryName = "out";
    strOutlet own;
    own.geometryName = "own";
    // One outlet states its own backflow composition and the other does not, so both the explicit
    // value and the fallback are covered: 0.1 against 0.233 for O2.
    own.speciesMassFractions = {{"O2", 0.1}, {"N2", 0.9}};
    setup.outlets = {out, own};
    strWall wall;
    wall.geometryName = "walls";
    setup.walls = {wall};
    setup.symmetries = {strSymmetry{"side"}};
    strInterface fan;
    // Only the base name is given, so the patch names fan_master and fan_slave in the expected
    // text are derived from it.
    fan.geometryName = "fan";
    fan.interfaceType = "Fan";
    strInterface thin;
    thin.geometryName = "thin";
    thin.interfaceType = "Thin wall";
    thin.patchMaster = "walls";  // already written: not repeated
    thin.patchSlave = "thin_slave";
    setup.interfaces = {fan, thin};
    LogCapture log;
    setup.writeMixture();
    const QStringList species = mechanismSpecies("methane-air");
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(species.isEmpty());
    for (const QString& s : species) {
        const QString text = fileText(setup.casePath + "/0/" + s);
        // Air is 0.233 O2 and 0.767 N2 by mass, which adds up to 1; the other species of the
        // mechanism still get a file, with 0.
        const QString expected = s == "O2" ? "0.233" : s == "N2" ? "0.767" : "0";
        EXPECT_EQ(internalOf(text), expected) << s.toStdString();
        EXPECT_TRUE(text.startsWith(vrix::casefile::header("volScalarField", "0", s) +
                                    "dimensions      [0 0 0 0 0 0 0];\n\ninternalField   "
                                    "uniform " +
                                    expected + ";\n\nboundaryField\n{\n"));
    }
    const QString o2 = fileText(setup.casePath + "/0/O2");
    // The offset of 2 skips the brace and its line end, so the comparison starts at the first
    // patch and runs to the end of the file. That fixes the order of the patches and proves that
    // none is repeated, walls in particular. Using patchEntry for the expected text keeps the test
    // independent of column layout.
    EXPECT_EQ(o2.mid(o2.indexOf("{\n    fuel\n") + 2).toStdString(),
              (patchEntry("fuel", {{"type", "fixedValue"}, {"value", "uniform 0"}}) +
               patchEntry("air", {{"type", "freestream"},
                                  {"freestreamValue", "uniform 0.233"},
                                  {"value", "uniform 0.233"}}) +
               patchEntry("back", {{"type", "inletOutlet"},
                                   {"inletValue", "uniform 0.233"},
                                   {"value", "$internalField"}}) +
               patchEntry("out", {{"type", "inletOutlet"},
                                  {"inletValue", "uniform 0.233"},
                                  {"value", "$internalField"}}) +
               patchEntry("own", {{"type", "inletOutlet"},
                                  {"inletValue", "uniform 0.1"},
                                  {"value", "$internalField"}}) +
               patchEntry("walls", {{"type", "zeroGradient"}}) +
               patchEntry("side", {{"type", "symmetry"}}) +
               patchEntry("fan_master", {{"type", "cyclic"}}) +
               patchEntry("fan_slave", {{"type", "cyclic"}}) +
               patchEntry("thin_slave", {{"type", "zeroGradient"}}) +
               patchEntry("thin", {{"type", "zeroGradient"}}) + "}\n")
                  .toStdString());
    // A valid composition leaves Ydefault at 0, and an outlet with its own composition gets 0
    // there too.
    const QString ydefault = fileText(setup.casePath + "/0/Ydefault");
    EXPECT_EQ(internalOf(ydefault), "0");
    EXPECT_TRUE(ydefault.contains(patchEntry(
        "own",
        {{"type", "inletOutlet"}, {"inletValue", "uniform 0"}, {"value", "$internalField"}})));
    // The fuel inlet brings pure methane although the domain starts without any, so patch values
    // come from the inlet's own record and not from the reference.
    EXPECT_TRUE(
        fileText(setup.casePath + "/0/CH4")
            .contains(patchEntry("fuel", {{"type", "fixedValue"}, {"value", "uniform 1"}})));
    // The size must be asserted before lines[0] is read. One line also means that none of the
    // patches above caused a warning.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith("Mixture species fields written."));
}

TEST(MixtureFields, TwoGasMixtureFallbacks)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    setup.mixture = true;
    setup.mixture_gas1 = "CH4";
    setup.mixture_gas2 = "Air";
    setup.outlets = {strOutlet()};
    setup.outlets[0].geometryName = "out";
    // No mixture inlet: the last gas fills the domain, and plain inlets bring that.
    setup.inlets = {inlet("plain", "Velocity")};
    // With Air as the last gas, CH4 starts at 0 and Air at 1. The outlet refers to $internalField
    // here, where the first test had a number taken from the freestream inlet.
    setup.writeMixture();
    EXPECT_EQ(internalOf(fileText(setup.casePath + "/0/CH4")), "0");
    EXPECT_EQ(internalOf(fileText(setup.casePath + "/0/Air")), "1");
    EXPECT_EQ(internalOf(fileText(setup.casePath + "/0/Ydefault")), "0");
    EXPECT_TRUE(
        fileText(setup.casePath + "/0/Air")
            .contains(patchEntry("plain", {{"type", "fixedValue"}, {"value", "uniform 1"}})));
    EXPECT_TRUE(fileText(setup.casePath + "/0/Air")
                    .contains(patchEntry("out", {{"type", "inletOutlet"},
                                                 {"inletValue", "$internalField"},
                                                 {"value", "$internalField"}})));

    // A mixture inlet whose fractions add up to nothing: species 0, Ydefault 1, one warning.
    strInlet empty = inlet("mixtureWithoutGas", "Pressure");
    empty.mixtureEnabled = true;
    empty.mixtureFraction1 = 0;
    // A negative fraction is included to show that it cannot produce a usable composition either.
    empty.mixtureFraction2 = -1;
    strInlet mixed = inlet("mixed", "Velocity");
    mixed.mixtureEnabled = true;
    mixed.mixtureFraction1 = 0.25;
    mixed.mixtureFraction2 = 0.75;
    // The failing inlet comes second, so being chosen as the reference depends on its pressure
    // type, not on the order of the list.
    setup.inlets = {mixed, empty};
    // Capture starts after the first write, so only messages of the second one are counted.
    LogCapture log;
    setup.writeMixture();
    // Three files are written, CH4, Air and Ydefault, and the failing inlet appears in each of
    // them. Still, its warning may be logged only once.
    EXPECT_EQ(log.lines.filter("mixtureWithoutGas").size(), 1)
        << log.lines.join("\n").toStdString();
    // The pressure inlet is the reference: its failed composition sets the initial state.
    EXPECT_EQ(internalOf(fileText(setup.casePath + "/0/CH4")), "0");
    EXPECT_EQ(internalOf(fileText(setup.casePath + "/0/Ydefault")), "1");
    // A neighbour with a failed composition must not affect a valid inlet, which keeps its 0.25.
    EXPECT_TRUE(
        fileText(setup.casePath + "/0/CH4")
            .contains(patchEntry("mixed", {{"type", "fixedValue"}, {"value", "uniform 0.25"}})));
    // The failed inlet carries 1 in Ydefault, so the fractions on that patch still add up to 1
    // while the species stay at 0.
    EXPECT_TRUE(fileText(setup.casePath + "/0/Ydefault")
                    .contains(patchEntry("mixtureWithoutGas", {{"type", "inletOutlet"},
                                                               {"inletValue", "uniform 1"},
                                                               {"value", "$internalField"}})));
}

TEST(MixtureFields, SingleSpeciesWritesNothingAndFailuresAreLogged)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    setup.mixture = true;
    setup.mixture_gas1 = "CH4";
    // Names that differ only in case count as the same gas, which leaves one species and therefore
    // nothing to write, not even the time folder.
    setup.mixture_gas2 = "ch4";
    setup.writeMixture();
    EXPECT_FALSE(QFileInfo::exists(setup.casePath + "/0"));

    setup.mixture_gas2 = "Air";
    // A folder occupies the path of the CH4 file, so that file cannot be opened for writing. The
    // folder inside it keeps it from being empty. Other fields are unaffected, which makes the
    // failure hit exactly one species.
    ASSERT_TRUE(QDir().mkpath(setup.casePath + "/0/CH4/held"));
    LogCapture log;
    setup.writeMixture();
    // The error names the field, and the closing message follows all the same, because one failed
    // field does not stop the loop.
    EXPECT_EQ(log.lines, QStringList({"[\u274C Error][SET_MIXTURE_FIELD] Failed to write mixture "
                                      "field: CH4",
                                      "[\u2139\uFE0F Info] Mixture species fields written."}))
        << log.lines.join("\n").toStdString();
    // The fields after the failed one are still written.
    EXPECT_TRUE(QFileInfo::exists(setup.casePath + "/0/Air"));
    EXPECT_TRUE(QFileInfo::exists(setup.casePath + "/0/Ydefault"));
}

TEST(MixtureFields, RegionModeWritesIntoTheRegionFolder)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    setup.mixture = true;
    setup.mixture_gas1 = "CH4";
    setup.mixture_gas2 = "Air";
    // There is no mesh in this project, so the two inlets differ only in their names, and that has
    // to be enough to sort them by region.
    setup.inlets = {inlet("fluid-in", "Velocity"), inlet("solid-in", "Velocity")};
    // The spaces around the name must be trimmed; otherwise the files would not be found under
    // 0/air.
    setup.writeMixture(" air ");
    const QString text = fileText(setup.casePath + "/0/air/CH4");
    // The header has to name the region folder as well as the path on disk.
    EXPECT_TRUE(text.contains("    location    \"0/air\";\n"));
    EXPECT_TRUE(text.contains("    fluid-in\n"));
    EXPECT_FALSE(text.contains("solid-in"));
}

namespace {

// The properties of a two-gas mixture that other writers own, with constant properties.
bool writeMixtureStandIns(const QString& caseDir)
{
    // The placeholders are the gas name, its molar weight and its heat capacity; viscosity and
    // Prandtl number are the same for both gases.
    const QString gas = "%1 { specie { molWeight %2; } thermodynamics { Cp %3; Hf 0; } "
                        "transport { mu 1.8e-05; Pr 0.7; } }\n";
    // The calls are chained with &&, so the first failed write ends the chain and the caller gets
    // false. Pressure is absolute here, 101325, as a perfect gas needs it for its density. Air is
    // the inert species, whose fraction the solver obtains as 1 minus the others. Combustion and
    // chemistry are off, so the run tests transport of the written fields and no reactions.
    return writeStandInField(caseDir, "U", "volVectorField", "[0 1 -1 0 0 0 0]", "(0 0 0)",
                             "    inlet { type fixedValue; value uniform (1 0 0); }\n"
                             "    outlet { type zeroGradient; }\n"
                             "    walls { type noSlip; }\n") &&
           writeStandInField(caseDir, "p", "volScalarField", "[1 -1 -2 0 0 0 0]", "101325",
                             "    inlet { type zeroGradient; }\n"
                             "    outlet { type fixedValue; value uniform 101325; }\n"
                             "    walls { type zeroGradient; }\n") &&
           writeCaseFile(caseDir + "/constant/thermophysicalProperties",
                         foamDictionary("thermophysicalProperties",
                                        "thermoType { type heRhoThermo; mixture "
                                        "multiComponentMixture; transport const; thermo hConst; "
                                        "equationOfState perfectGas; specie specie; energy "
                                        "sensibleEnthalpy; }\nspecies (CH4 Air);\n"
                                        "inertSpecie Air;\n" +
                                            gas.arg("CH4", "16.04", "2220") +
                                            gas.arg("Air", "28.96", "1006"))) &&
           writeCaseFile(caseDir + "/constant/combustionProperties",
                         foamDictionary("combustionProperties", "combustionModel none;\n")) &&
           writeCaseFile(caseDir + "/constant/chemistryProperties",
                         foamDictionary("chemistryProperties",
                                        "chemistryType { solver none; method standard; }\n"
                                        "chemistry off;\ninitialChemicalTimeStep 1;\n"));
}

}  // namespace

// rhoReactingFoam reads the mass fractions and the temperature of a methane-air mixture whose
// inlet carries a quarter of methane, and solves P1 radiation through its source.
TEST(MixtureFields, ReactingSolverRunsTheWrittenMixture)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(makeProjectChannel(dir.path()));
    ::Setup setup;
    setup.setPath(dir.path());
    // The channel records have to be set first, because the mixture settings below change
    // inlets[0], which would not exist otherwise.
    setChannelRecords(setup);
    setup.flow_mode = false;
    setup.flow_type = false;
    setup.mixture = true;
    setup.mixture_gas1 = "CH4";
    setup.mixture_gas2 = "Air";
    setup.inlets[0].mixtureEnabled = true;
    // The fractions 0.25 and 0.75 add up to 1, so the inlet is a valid composition and, unlike the
    // failing inlet above, gives no warning.
    setup.inlets[0].mixtureFraction1 = 0.25;
    setup.inlets[0].mixtureFraction2 = 0.75;
    setup.heat_transfer = true;
    setup.radiation_model = 2;
    // P1 in a grey, absorbing gas: in a transparent one the walls, which take its radiative
    // flux, would lose their heat to nothing.
    setup.fluidMaterial.radiation_absorption = 1;
    setup.fluidMaterial.radiation_emission = 1;
    setup.writeControlDict();
    setup.writeFvSchemes();
    setup.writeFvSolution();
    setup.writeT();
    setup.writeMixture();
    setup.writePorousFvOptions();
    setup.writeRadiationProperties();
    setup.writeRadiationField();
    ASSERT_TRUE(writeMixtureStandIns(setup.casePath));
    ASSERT_TRUE(writeTurbulenceStandIns(setup.casePath, false));
    // The solver runs in the copy, so its time folders are looked for there. An empty path is
    // treated as a failed copy and ends the test before a solver is started.
    const QString solution = copyToSolution(dir.path());
    ASSERT_FALSE(solution.isEmpty());
    QString output;
    EXPECT_TRUE(runClean(solution, "rhoReactingFoam", &output)) << output.toStdString();
    // A clean exit alone would not show that radiation was active; this line appears only if the
    // equation for G was solved.
    EXPECT_TRUE(output.contains("Solving for G")) << output.toStdString();
    // Three steps of the transient solver's 1 ms.
    EXPECT_TRUE(fileText(solution + "/0.003/CH4").contains("internalField"))
        << output.toStdString();
}
