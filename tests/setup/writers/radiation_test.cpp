/*
 * Checks the radiation dictionaries and the start fields G and qr that Setup writes for its two
 * models, P1 (radiation_model 2) and view factor (1). The tests fill a Setup, call
 * writeRadiationProperties and then writeRadiationField, and compare the files with text put
 * together by brpEntry and fieldEntry. They also cover the removal of files from an earlier
 * choice, cases split into regions, and paths that cannot be written. The last test hands the
 * written files to the OpenFOAM solvers and is skipped where OpenFOAM is not installed.
 */
#include "setup/model/boundaryrewriters.h"
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "support/channelcase.h"
#include "setup/writers/radiation.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;

namespace {

QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

QString brpEntry(const QString& name, const QString& type, const QString& e)
{
    // One number serves as both emissivity and absorptivity, as for a grey surface. It is passed
    // as text because the comparison is by characters: "1" and "1.0" would differ.
    return name + "\n{\n    type            " + type +
           ";\n    wallAbsorptionEmissionModel\n    {\n        type            "
           "constantAbsorption;\n"
           "        emissivity      " +
           e + ";\n        absorptivity    " + e + ";\n    }\n}\n\n";
}

QString fieldEntry(const QString& name, const QString& type, const QString& extra = {})
{
    // The extra text goes between type and value and has to bring its own indentation and final
    // newline.
    return "    " + name + "\n    {\n        type            " + type + ";\n" + extra +
           "        value           uniform 0;\n    }\n";
}

strWall wall(const QString& name, double emissivity)
{
    // The emissivity is taken as given, even outside 0 to 1, so that tests can show what the
    // writer makes of such values.
    strWall w;
    w.geometryName = name;
    w.emissivity = emissivity;
    return w;
}

// A radiating case with a patch of every kind; the mesh boundary adds an auxiliary patch and
// repeats a wall.
void radiatingCase(::Setup& s, int model)
{
    s.heat_transfer = true;
    s.radiation_model = model;
    strInlet inlet;
    inlet.geometryName = "in";
    // Differs from the 288.15 that the outlet keeps by default, so a mix-up of the two openings
    // would show in Trad.
    inlet.radiation_temperature = 400;
    strOutlet outlet;
    outlet.geometryName = "out";
    s.inlets = {inlet};
    s.outlets = {outlet};
    // Values out of range and a blank name on purpose: in boundaryRadiationProperties 1.3 is
    // written as 1 and -0.2 as 0, while the wall named with a space gets no entry.
    s.walls = {wall("hot", 1.3), wall("dark", -0.2), wall(" ", 0.5)};
    s.symmetries = {strSymmetry{"side"}};
    strInterface fan;
    fan.geometryName = "fan";
    // Each interface becomes two patches, NAME_master and NAME_slave. The type decides their
    // condition in G: cyclic for the fan, zeroGradient for the thin wall.
    fan.interfaceType = "Fan";
    strInterface thin;
    thin.geometryName = "thin";
    thin.interfaceType = "Thin wall";
    s.interfaces = {fan, thin};
    // Needs projectPath, so setPath has to come before this helper. "hot" is already a wall of the
    // setup and must not be listed twice; "extra" is known from the mesh alone. A failed ASSERT
    // leaves this helper but not the calling test.
    ASSERT_TRUE(
        writeCaseFile(s.projectPath + "/Mesh/constant/polyMesh/boundary",
                      "2\n(\nhot\n{\n    type wall;\n}\nextra\n{\n    type patch;\n}\n)\n"));
}

}  // namespace

TEST(Radiation, P1DictionariesAndFields)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    radiatingCase(setup, 2);
    // Goes into the absorptivity line as 0.5, while the emission of the gas keeps its default of
    // 0.
    setup.fluidMaterial.radiation_absorption = 0.5;
    // Results of an earlier view-factor setup go.
    for (const char* stale :
         {"constant/viewFactorsDict", "constant/F", "constant/mapDist", "constant/finalAgglom",
          "constant/globalFaceFaces", "system/viewFactorsDict"})
        ASSERT_TRUE(writeCaseFile(setup.casePath + "/" + stale, "old"));
    // Created after the stale files are in place; removing them must not add a message to the two
    // expected below.
    LogCapture log;
    setup.writeRadiationProperties();
    setup.writeRadiationField();
    // Not an ASSERT, so the test goes on after a wrong count; value() below gives an empty string
    // for a missing line instead of reading out of range.
    EXPECT_EQ(log.lines.size(), 2);
    EXPECT_TRUE(log.lines.value(0).endsWith("Radiation properties written."));
    EXPECT_TRUE(log.lines.value(1).endsWith("Radiation fields G and qr written."));
    for (const char* stale :
         {"constant/viewFactorsDict", "constant/F", "constant/mapDist", "constant/finalAgglom",
          "constant/globalFaceFaces", "system/viewFactorsDict"})
        EXPECT_FALSE(QFileInfo::exists(setup.casePath + "/" + stale)) << stale;

    EXPECT_EQ(fileText(setup.casePath + "/constant/radiationProperties").toStdString(),
              (vrix::casefile::header("dictionary", "constant", "radiationProperties") +
               "radiationModel  P1;\nradiation       on;\nsolverFreq      1;\n"
               "absorptionEmissionModel constantAbsorptionEmission;\n"
               "constantAbsorptionEmissionCoeffs\n{\n"
               "    absorptivity [0 -1 0 0 0 0 0] 0.5;\n"
               "    emissivity   [0 -1 0 0 0 0 0] 0;\n"
               "    E            [1 -1 -3 0 0 0 0] 0;\n}\n"
               "scatterModel none;\nsootModel none;\nP1Coeffs {}\n")
                  .toStdString());
    // The order is part of the check: walls, inlets, outlets, symmetries, interface halves, then
    // patches found in the mesh alone. P1 treats openings as black surfaces, hence the 1 for "in"
    // and "out".
    EXPECT_EQ(fileText(setup.casePath + "/constant/boundaryRadiationProperties").toStdString(),
              (vrix::casefile::header("dictionary", "constant", "boundaryRadiationProperties") +
               brpEntry("hot", "opaqueDiffusive", "1") + brpEntry("dark", "opaqueDiffusive", "0") +
               brpEntry("in", "opaqueDiffusive", "1") + brpEntry("out", "opaqueDiffusive", "1") +
               brpEntry("side", "transparent", "0") + brpEntry("fan_master", "transparent", "0") +
               brpEntry("fan_slave", "transparent", "0") +
               brpEntry("thin_master", "transparent", "0") +
               brpEntry("thin_slave", "transparent", "0") + brpEntry("extra", "transparent", "0"))
                  .toStdString());

    // The start value is 4 * sigma * T^4, the G of a black surrounding at 288.15 K: 4 *
    // 5.670374e-08 * 288.15^4 is about 1563.67.
    const QString G = fileText(setup.casePath + "/0/G");
    EXPECT_TRUE(G.startsWith(vrix::casefile::header("volScalarField", "0", "G") +
                             "dimensions      [1 0 -3 0 0 0 0];\n"
                             "internalField   uniform 1563.674031076026;\nboundaryField\n{\n"))
        << G.toStdString();
    // The offset of 2 skips the brace and newline, so the comparison runs from the first patch to
    // the end of the file. The openings come before the walls here, unlike in
    // boundaryRadiationProperties.
    EXPECT_EQ(G.mid(G.indexOf("{\n    in\n") + 2).toStdString(),
              (fieldEntry("in", "MarshakRadiationFixedTemperature",
                          "        Trad            uniform 400;\n") +
               fieldEntry("out", "MarshakRadiationFixedTemperature",
                          "        Trad            uniform 288.15;\n") +
               fieldEntry("hot", "MarshakRadiation", "        T               T;\n") +
               fieldEntry("dark", "MarshakRadiation", "        T               T;\n") +
               fieldEntry("side", "symmetry") + fieldEntry("fan_master", "cyclic") +
               fieldEntry("fan_slave", "cyclic") + fieldEntry("thin_master", "zeroGradient") +
               fieldEntry("thin_slave", "zeroGradient") + fieldEntry("extra", "zeroGradient") +
               "}\n")
                  .toStdString());
    const QString qr = fileText(setup.casePath + "/0/qr");
    EXPECT_TRUE(qr.contains("internalField   uniform 0;\n"));
    // What leaves through an opening is kept as P1 computes it.
    EXPECT_TRUE(qr.contains(fieldEntry("in", "calculated") + fieldEntry("out", "calculated") +
                            fieldEntry("hot", "calculated")));

    // A wall that does not emit gives no Marshak condition.
    setup.walls[0].emissivity = 0;
    // Writing the field again is enough: G is replaced, and the radiation dictionaries are left as
    // they were.
    setup.writeRadiationField();
    EXPECT_TRUE(fileText(setup.casePath + "/0/G").contains(fieldEntry("hot", "zeroGradient")));
}

TEST(Radiation, GreyGasBlockOfCombustionCases)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    setup.heat_transfer = true;
    setup.radiation_model = 2;
    // A combustion model with P1 replaces the constant absorption by coefficients for the gases a
    // flame produces.
    setup.combustion_model = 1;
    setup.writeRadiationProperties();
    const QString text = fileText(setup.casePath + "/constant/radiationProperties");
    EXPECT_TRUE(text.contains("solverFreq      1;\n// Grey-gas LTE approximation; "));
    // With invTemp true the polynomial is in 1/T. At 1000 K the CO2 terms are 18.741 - 121.31 +
    // 273.5 - 194.05 + 56.31 - 5.8169, about 27.37. Tcommon equals Tlow and both coefficient rows
    // are the same, so one fit covers the whole range.
    EXPECT_TRUE(text.contains(
        "\n// Published CO2/H2O fit range: 300-2500 K. No soot or scattering.\n"
        "absorptionEmissionModel greyMeanAbsorptionEmission;\n"
        "greyMeanAbsorptionEmissionCoeffs\n{\n    lookUpTableFileName none;\n    EhrrCoeff 0;\n"
        "    CO2\n    {\n        Tlow 300;\n        Thigh 2500;\n        Tcommon 300;\n"
        "        invTemp true;\n"
        "        loTcoeffs (18.741 -121.310e3 273.500e6 -194.050e9 56.310e12 -5.8169e15);\n"
        "        hiTcoeffs (18.741 -121.310e3 273.500e6 -194.050e9 56.310e12 -5.8169e15);\n"
        "    }\n    H2O\n"));
    EXPECT_LT(text.indexOf("    H2O\n"), text.indexOf("    CH4\n"));
    // With invTemp false the coefficients multiply powers of T itself, which is why they shrink so
    // fast from one term to the next.
    EXPECT_TRUE(text.contains("        invTemp false;\n"
                              "        loTcoeffs (6.6334 -0.0035686 1.6682e-8 2.5611e-10 "
                              "-2.6558e-14 0);\n"));
    EXPECT_TRUE(text.endsWith("    }\n}\nscatterModel none;\nsootModel none;\nP1Coeffs {}\n"));
    // The grey-gas block has to take the place of the constant one; a second
    // absorptionEmissionModel entry would compete with it.
    EXPECT_FALSE(text.contains("constantAbsorptionEmission"));
}

TEST(Radiation, ViewFactorFilesAndFields)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    radiatingCase(setup, 1);
    LogCapture log;
    setup.writeRadiationProperties();
    setup.writeRadiationField();
    EXPECT_TRUE(fileText(setup.casePath + "/constant/radiationProperties")
                    .contains("radiationModel  viewFactor;\n\nsolverFreq      1;\n\n"
                              "absorptionEmissionModel none;\n\n"));
    // Openings are transparent in this model, where P1 makes them opaque with emissivity 1.
    const QString brp = fileText(setup.casePath + "/constant/boundaryRadiationProperties");
    EXPECT_TRUE(
        brp.contains(brpEntry("in", "transparent", "0") + brpEntry("out", "transparent", "0")));
    const QString vf = fileText(setup.casePath + "/system/viewFactorsDict");
    // Only "hot" and "dark" get an agglomeration block: openings, symmetry, interfaces, the mesh's
    // extra patch and the wall with the blank name stay out.
    EXPECT_EQ(vf.toStdString(),
              (vrix::casefile::header("dictionary", "system", "viewFactorsDict") +
               "writeFacesAgglomeration true;\nwriteViewFactorMatrix   false;\n"
               "dumpRays                false;\n\nGaussQuadTol            0.01;\n"
               "distTol                 8;\nalpha                   0.21;\n"
               "intTol                  1e-2;\n\n"
               "hot\n{\n    nFacesInCoarsestLevel 10;\n    featureAngle          10;\n}\n"
               "dark\n{\n    nFacesInCoarsestLevel 10;\n    featureAngle          10;\n}\n")
                  .toStdString());
    // The dictionary exists in system and in constant, and the two copies must be the same byte
    // for byte.
    EXPECT_EQ(fileBytes(setup.casePath + "/constant/viewFactorsDict"), vf.toUtf8());
    const QString G = fileText(setup.casePath + "/0/G");
    // This model exchanges heat between surfaces and solves no equation for G, so the field starts
    // at zero and its walls are merely "calculated". The wall condition sits in qr instead.
    EXPECT_TRUE(G.contains("internalField   uniform 0;\n"));
    EXPECT_TRUE(G.contains(fieldEntry("in", "zeroGradient") + fieldEntry("out", "zeroGradient") +
                           fieldEntry("hot", "calculated")));
    EXPECT_TRUE(fileText(setup.casePath + "/0/qr")
                    .contains(fieldEntry("hot", "greyDiffusiveRadiationViewFactor",
                                         "        qro             uniform 0;\n")));
    // One message covers both copies of the dictionary.
    EXPECT_EQ(log.lines.filter("viewFactorsDict written.").size(), 1);

    // Without walls the dictionary goes; the constant copy stays as it was.
    setup.walls.clear();
    // Drops the messages of the first two writers, so the count below concerns the next call
    // alone.
    log.lines.clear();
    setup.writeViewFactorsDict();
    EXPECT_FALSE(QFileInfo::exists(setup.casePath + "/system/viewFactorsDict"));
    EXPECT_EQ(fileBytes(setup.casePath + "/constant/viewFactorsDict"), vf.toUtf8());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith("viewFactorsDict written."));
}

TEST(Radiation, EverythingIsRemovedWithoutRadiation)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // The zone list names the regions. It has to exist before the writers run, since the stale
    // files lie in folders called air and steel.
    ASSERT_TRUE(
        writeCaseFile(dir.path() + "/Mesh/constant/polyMesh/cellZones", "names 2 (air steel)\n"));
    setup.simulation_type = 2;
    // Heat transfer alone does not ask for radiation; radiation_model is left at its default,
    // which here means none.
    setup.heat_transfer = true;
    // A sample of places where a file can linger: the top-level folders, and constant, system and
    // 0 of both regions.
    const QStringList files = {"constant/radiationProperties",
                               "constant/boundaryRadiationProperties",
                               "constant/viewFactorsDict",
                               "system/viewFactorsDict",
                               "constant/air/radiationProperties",
                               "constant/steel/boundaryRadiationProperties",
                               "constant/steel/viewFactorsDict",
                               "system/air/viewFactorsDict",
                               "0/air/G",
                               "0/steel/qr"};
    for (const QString& file : files)
        ASSERT_TRUE(writeCaseFile(setup.casePath + "/" + file, "old"));
    LogCapture log;
    setup.writeRadiationProperties();
    setup.writeRadiationField();
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(setup.casePath + "/" + file)) << file.toStdString();
    // Clearing up is silent: no "written" message may appear when nothing was written.
    EXPECT_TRUE(log.lines.isEmpty());
}

// A conjugate case radiates in its fluid: the fluid's faces to the solids join its walls in the
// exchange, opaque with the emissivity of the solid's own walls, while the solids, opaque and
// seen by nothing but through those faces, have no radiation files of their own.
TEST(Radiation, RegionCaseRadiatesInItsFluidWithTheFacesToTheSolids)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    ASSERT_TRUE(writeCaseFile(dir.path() + "/Mesh/constant/polyMesh/cellZones",
                              "names 3 (air steel copper)\n"));
    setup.simulation_type = 2;
    setup.heat_transfer = true;
    setup.radiation_model = 1;
    // The roles decide who gets radiation files: air as the fluid does, steel and copper as solids
    // do not.
    setup.setDomainRoles({{"air", "fluid"}, {"steel", "solid"}, {"copper", "solid"}});
    // The two emissivities differ so that the source of a value can be told: 0.9 belongs to the
    // fluid's wall, and 0.6 has to turn up on the faces to the solid.
    setup.walls = {wall("fluid-top", 0.9), wall("solid-base", 0.6)};
    const QStringList stale = {"constant/steel/radiationProperties",
                               "constant/steel/boundaryRadiationProperties",
                               "constant/steel/viewFactorsDict", "system/copper/viewFactorsDict",
                               "0/steel/G", "0/copper/qr"};
    // Leftovers in the folders of the solids, which must be gone afterwards although this case
    // does use radiation.
    for (const QString& file : stale)
        ASSERT_TRUE(writeCaseFile(setup.casePath + "/" + file, "old"));
    LogCapture log;
    setup.writeRadiationProperties();
    setup.writeRadiationField();

    // The fluid region gets the same model settings as the case as a whole, byte for byte.
    EXPECT_EQ(fileBytes(setup.casePath + "/constant/air/radiationProperties"),
              fileBytes(setup.casePath + "/constant/radiationProperties"));
    const QString brp = fileText(setup.casePath + "/constant/air/boundaryRadiationProperties");
    EXPECT_TRUE(brp.contains(brpEntry("fluid-top", "opaqueDiffusive", "0.9")));
    // air_to_steel is the fluid's side of the contact with steel. It is listed like a wall and
    // takes the 0.6 of "solid-base".
    EXPECT_TRUE(brp.contains(brpEntry("air_to_steel", "opaqueDiffusive", "0.6")))
        << brp.toStdString();
    const QString faces = fileText(setup.casePath + "/system/air/viewFactorsDict");
    EXPECT_TRUE(faces.contains("\nfluid-top\n{") && faces.contains("\nair_to_steel\n{"));
    // The solid's outer wall cannot be seen from the fluid, so it must have no place in the
    // view-factor exchange.
    EXPECT_FALSE(faces.contains("solid-base"));
    EXPECT_EQ(fileBytes(setup.casePath + "/constant/air/viewFactorsDict"), faces.toUtf8());
    // The two entries are joined in one string, so the contact faces have to follow directly after
    // the fluid's own wall.
    EXPECT_TRUE(fileText(setup.casePath + "/0/air/qr")
                    .contains(fieldEntry("fluid-top", "greyDiffusiveRadiationViewFactor",
                                         "        qro             uniform 0;\n") +
                              fieldEntry("air_to_steel", "greyDiffusiveRadiationViewFactor",
                                         "        qro             uniform 0;\n")));
    EXPECT_TRUE(fileText(setup.casePath + "/0/air/G").contains(fieldEntry("air_to_steel", "calculated")));
    // Goes through six files for both solids, which also covers the ones that were never there as
    // leftovers.
    for (const char* solid : {"steel", "copper"})
        for (const char* file : {"constant/%1/radiationProperties",
                                    "constant/%1/boundaryRadiationProperties",
                                    "constant/%1/viewFactorsDict", "system/%1/viewFactorsDict",
                                    "0/%1/G", "0/%1/qr"})
            EXPECT_FALSE(QFileInfo::exists(setup.casePath + "/" + QString(file).arg(solid)))
                << QString(file).arg(solid).toStdString();
    // The first count allows one region message in all and the second says it is the one for air;
    // together they rule out fields for a solid.
    EXPECT_EQ(log.lines.filter("Radiation fields G and qr written for region: ").size(), 1);
    EXPECT_EQ(log.lines.filter("Radiation fields G and qr written for region: air").size(), 1);

    // Without a wall of its own the solid's faces take a wall's default emissivity.
    setup.walls = {wall("fluid-top", 0.9)};
    // The dictionaries are written again over the old ones, and the contact faces now change from
    // 0.6 to 0.8.
    setup.writeRadiationProperties();
    EXPECT_TRUE(fileText(setup.casePath + "/constant/air/boundaryRadiationProperties")
                    .contains(brpEntry("air_to_steel", "opaqueDiffusive", "0.8")));
}

TEST(Radiation, UnwritableFilesAreLogged)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    setup.heat_transfer = true;
    setup.radiation_model = 2;
    // A folder with something in it stands where the file should go. It can neither be opened as a
    // file nor removed as an empty folder, so the write fails whatever the user's rights.
    ASSERT_TRUE(QDir().mkpath(setup.casePath + "/constant/boundaryRadiationProperties/held"));
    ASSERT_TRUE(QDir().mkpath(setup.casePath + "/0/G/held"));
    LogCapture log;
    setup.writeRadiationProperties();
    setup.writeRadiationField();
    // The whole list is compared, so a failed part must also hold back the usual success message
    // of its writer.
    EXPECT_EQ(log.lines,
              QStringList({"[\u274C Error][SET_RAD] Failed to write "
                           "constant/boundaryRadiationProperties.",
                           "[\u274C Error][SET_RAD] Failed to write radiation field G."}));
    // One failure does not stop the rest: the other file of each pair is still written.
    EXPECT_TRUE(QFileInfo::exists(setup.casePath + "/constant/radiationProperties"));
    EXPECT_TRUE(QFileInfo::exists(setup.casePath + "/0/qr"));
}

// Both models run in the incompressible and the compressible solver with hot air coming in and
// adiabatic walls that take the radiative flux: P1 in a grey, absorbing gas with its Marshak
// walls, the view-factor model after its agglomeration and view-factor tools.
TEST(Radiation, SolversRunWithTheWrittenFiles)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const struct {
        const char* solver;
        bool compressible;
        int model;
    } cases[] = {{"buoyantBoussinesqSimpleFoam", false, 2},
                 {"buoyantBoussinesqSimpleFoam", false, 1},
                 {"rhoSimpleFoam", true, 2},
                 {"rhoSimpleFoam", true, 1}};
    for (const auto& c : cases) {
        // Names the solver and model in each failure message, since the same checks run for all
        // four combinations.
        SCOPED_TRACE(std::string(c.solver) + (c.model == 1 ? " view factor" : " P1"));
        QTemporaryDir dir;
        // An ASSERT in this loop ends the whole test, so the combinations after it are not run.
        ASSERT_TRUE(makeProjectChannel(dir.path()));
        ::Setup setup;
        setup.setPath(dir.path());
        setChannelRecords(setup);
        setup.flow_mode = false;
        setup.heat_transfer = true;
        // flow_type is true for incompressible flow, hence the negation.
        setup.flow_type = !c.compressible;
        setup.radiation_model = c.model;
        setup.inlets[0].temperature = 400;
        // P1 needs a gas that takes part, so absorption and emission are both set to 1. The
        // view-factor runs leave them alone, as their file has no absorption model.
        if (c.model == 2)
            setup.fluidMaterial.radiation_absorption = setup.fluidMaterial.radiation_emission = 1;
        setup.writeControlDict();
        setup.writeFvSchemes();
        setup.writeFvSolution();
        setup.writeT();
        setup.writePorousFvOptions();
        setup.writeRadiationProperties();
        setup.writeRadiationField();
        const QString caseDir = setup.casePath;
        ASSERT_TRUE(c.compressible ? writeCompressibleStandIns(caseDir)
                                   : writeBoussinesqStandIns(caseDir));
        ASSERT_TRUE(writeTurbulenceStandIns(caseDir, false));
        if (!c.compressible)
            setup.writeIncompAlphaT();
        const QString solution = copyToSolution(dir.path());
        ASSERT_FALSE(solution.isEmpty());
        QString output;
        if (c.model == 1) {
            // viewFactorsGen finds the surfaces to pair by this patch group, so the group has to
            // be in the copied mesh before the tools run.
            ASSERT_TRUE(addWallGroups(solution + "/constant/polyMesh/boundary", "viewFactorWall"));
            // The order is fixed: faceAgglomerate writes finalAgglom, viewFactorsGen reads it and
            // writes the view factors, and the solver loads those at its start. Each step is an
            // ASSERT because the next one cannot run without its result.
            ASSERT_TRUE(runClean(solution, "faceAgglomerate", &output)) << output.toStdString();
            ASSERT_TRUE(runClean(solution, "viewFactorsGen", &output)) << output.toStdString();
        }
        EXPECT_TRUE(runClean(solution, c.solver, &output)) << output.toStdString();
        // A qr file in the folder of time 3 shows that the run got that far and wrote the
        // radiative flux.
        EXPECT_TRUE(QFileInfo::exists(solution + "/3/qr")) << output.toStdString();
        if (c.model == 2) {
            // Just the P1 model solves an equation for G, so this line in the output shows that
            // radiation was really computed and not merely read.
            EXPECT_TRUE(output.contains("Solving for G")) << output.toStdString();
        }
    }
}
