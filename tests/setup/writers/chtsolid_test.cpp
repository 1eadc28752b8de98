/*
 * Checks the initial temperature, enthalpy and pressure fields written for a solid region, patch
 * by patch. A shared fixture builds an air/steel project on disk, with a boundary file for each
 * region and matching setup records, and each test changes a few records before calling a writer.
 * The writers combine both sources: the boundary file tells which patches the region has, the
 * records tell what condition they get. One test removes the solid's boundary file to cover the
 * choice made from the records alone, and others cover radiation across the contact and failed
 * writes.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "setup/writers/chtfluid.h"
#include "setup/writers/chtsolid.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vrix::test;
using vrix::casefile::patchEntry;

namespace {

QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

QString boundary(const QList<QPair<QString, QString>>& patches)
{
    // The patch count precedes the list, as in an OpenFOAM boundary file. Face counts and start
    // faces are the same dummy numbers for each patch, because the tests depend on names and types
    // only.
    QString text = QString::number(patches.size()) + "\n(\n";
    for (const auto& [name, type] : patches)
        text +=
            name + "\n{\n    type            " + type + ";\n    nFaces 1;\n    startFace 0;\n}\n";
    return text + ")\n";
}

strWall wall(const QString& name, const QString& thermal)
{
    strWall w;
    w.geometryName = name;
    w.thermalType = thermal;
    return w;
}

// A split air/steel project: the steel region touches the air through "steel_to_air", shares
// the outer wall "walls" and the symmetry side "front", and owns the wall "base".
struct SplitProject {
    // Declared before the setup, so it is destroyed after it and the folder outlives the object
    // that points into it.
    QTemporaryDir dir;
    ::Setup setup;

    SplitProject()
    {
        // Has to come first: the boundary files below are placed through casePath, which is read
        // from the setup.
        setup.setPath(dir.path());
        writeCaseFile(dir.path() + "/Mesh/constant/polyMesh/cellZones", "names 2 (air steel)\n");
        // The patch minX has no record in the setup, so it covers the patches left over after
        // inlets, walls, interfaces and symmetries are matched.
        writeCaseFile(setup.casePath + "/constant/steel/polyMesh/boundary",
                      boundary({{"minX", "patch"},
                                {"walls", "wall"},
                                {"base", "wall"},
                                {"front", "symmetry"},
                                {"inlet", "patch"},
                                {"steel_to_air", "mappedWall"}}));
        writeCaseFile(setup.casePath + "/constant/air/polyMesh/boundary",
                      boundary({{"inlet", "patch"},
                                {"walls", "wall"},
                                {"front", "symmetry"},
                                {"air_to_steel", "mappedWall"}}));
        setup.simulation_type = 2;
        setup.heat_transfer = true;
        setup.setDomainRoles({{"air", "fluid"}, {"steel", "solid"}});
        strInlet inlet;
        inlet.geometryName = "inlet";
        setup.inlets = {inlet};
        strWall outer = wall("walls", "fixedValue");
        strWall base = wall("base", "heatFlux");
        base.heatFlux = 1000;
        // Tests reach these by position: walls[1] is "base", the one wall found in the steel
        // boundary but not in the air's.
        setup.walls = {outer, base};
        setup.symmetries = {strSymmetry{"front"}};
        // A conductivity of zero would make the flux-to-gradient division fail, so it exercises
        // the lower limit: 1000 gives a gradient of 1e+15, as if divided by 1e-12.
        setup.solidMaterial.thermalConductivity = 0;
        setup.solidMaterial.specificHeat = 460;
    }
};

}  // namespace

TEST(ChtSolid, TemperatureOfASplitSolidRegion)
{
    SplitProject project;
    ::Setup& setup = project.setup;
    strInterface contact;
    // Written in capitals while the patch is in lower case, and the resistance is still expected
    // on steel_to_air.
    contact.geometryName = "STEEL_TO_AIR";
    contact.thermalType = "resistance";
    contact.thermalResistance = 0.002;
    setup.interfaces = {contact};
    LogCapture log;
    writeChtSolidT(setup, "steel");
    const QString path = setup.casePath + "/0/steel/T";
    const QString text = fileText(path);
    // The whole file is compared, so the order of entries counts as well. It is not the order of
    // the boundary file: the unmatched minX comes first, then inlet, walls, the coupled patch and
    // finally the symmetry side. The resistance of 0.002 appears as a layer of thickness 0.002
    // with conductivity 1, since thickness divided by conductivity gives the resistance back.
    EXPECT_EQ(
        text.toStdString(),
        (vrix::casefile::header("volScalarField", "0/steel", "T") +
         "dimensions      [0 0 0 1 0 0 0];\ninternalField   uniform 288.15;\n"
         "boundaryField\n{\n" +
         patchEntry("minX", {{"type", "zeroGradient"}}) +
         patchEntry("inlet", {{"type", "zeroGradient"}}) +
         // The outer wall is the fluid's: the solid side stays adiabatic.
         patchEntry("walls", {{"type", "zeroGradient"}}) +
         patchEntry("base", {{"type", "fixedGradient"},
                             {"gradient", "uniform 1e+15"},
                             {"value", "uniform 288.15"}}) +
         patchEntry("steel_to_air", {{"type", "compressible::turbulentTemperatureRadCoupledMixed"},
                                     {"Tnbr", "T"},
                                     {"kappaMethod", "solidThermo"},
                                     {"useImplicit", "true"},
                                     {"qrNbr", "none"},
                                     {"qr", "none"},
                                     {"thicknessLayers", "(0.002)"},
                                     {"kappaLayers", "(1)"},
                                     {"value", "$internalField"}}) +
         patchEntry("front", {{"type", "symmetry"}}) + "}\n")
            .toStdString());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith("CHT solid T file written: " + path));
}

TEST(ChtSolid, EnthalpyCarriesTheContactOfEveryInterfaceRecord)
{
    SplitProject project;
    ::Setup& setup = project.setup;
    // Turns "base" from a heat flux wall into a convection wall; its old heatFlux of 1000 stays
    // set but must not show in the entry.
    setup.walls[1].thermalType = "convection";
    // Zero counts as not given, and Ta is expected to fall back to 288.15.
    setup.walls[1].ambientTemperature = 0;
    writeChtSolidH(setup, "steel");
    // Enthalpy is specific heat times temperature: 460 * 288.15 = 132549. The same number serves
    // as internal value and as patch value, while Ta in the convection entry remains a
    // temperature.
    const QString hs = vrix::casefile::number(460 * 288.15);
    QString text = fileText(setup.casePath + "/0/steel/h");
    EXPECT_TRUE(text.contains("internalField   uniform " + hs + ";\n"));
    EXPECT_TRUE(text.contains(patchEntry("base", {{"type", "externalWallHeatFluxTemperature"},
                                                  {"mode", "coefficient"},
                                                  {"Ta", "uniform 288.15"},
                                                  {"h", "uniform 10"},
                                                  {"kappaMethod", "solidThermo"},
                                                  {"value", "uniform " + hs}})))
        << text.toStdString();
    // Without interface records the pair patch is one of the remaining patches.
    EXPECT_TRUE(text.contains(patchEntry("steel_to_air", {{"type", "zeroGradient"}})));

    // The fan has a resistance of its own, 1, which must not become a layer, so a resistance alone
    // is not enough to get one. Neither record bears the name of the pair patch, yet each one
    // leads to an entry for steel_to_air, in the order of the list.
    strInterface fan;
    fan.geometryName = "fan";
    fan.interfaceType = "Fan";
    fan.thermalType = "Resistance";
    fan.thermalResistance = 1;
    strInterface contact;
    contact.geometryName = "other";
    contact.thermalType = "Resistance";
    contact.thermalResistance = 0.002;
    setup.interfaces = {fan, contact};
    writeChtSolidH(setup, "steel");
    text = fileText(setup.casePath + "/0/steel/h");
    const int first = text.indexOf("    steel_to_air\n");
    // Searching from first + 1 finds the next entry and not the same one again. If there is no
    // second entry the result is -1 and the assertion stops the test before the text is cut at a
    // bad position.
    const int second = text.indexOf("    steel_to_air\n", first + 1);
    ASSERT_GT(second, first);
    // The text between the two hits is the fan's entry; from the second hit on it is the
    // contact's.
    EXPECT_FALSE(text.mid(first, second - first).contains("thicknessLayers"));
    EXPECT_TRUE(text.mid(second).contains("        thicknessLayers (0.002);\n"));
    EXPECT_TRUE(text.mid(second).contains("        value           uniform " + hs + ";\n"));
}

TEST(ChtSolid, PressureAndARegionWithoutSplitMesh)
{
    SplitProject project;
    ::Setup& setup = project.setup;
    // Zero again means not given, and the field starts from 101325.
    setup.pRef = 0;
    writeChtSolidP(setup, "steel");
    const QString p = fileText(setup.casePath + "/0/steel/p");
    EXPECT_TRUE(
        p.contains("dimensions      [1 -1 -2 0 0 0 0];\ninternalField   uniform 101325;\n"));
    EXPECT_TRUE(p.contains(patchEntry("steel_to_air", {{"type", "zeroGradient"}})));
    EXPECT_TRUE(p.contains(patchEntry("front", {{"type", "symmetry"}})));
    // The outer wall is a fixedValue wall in the records, but that is a thermal choice and must
    // not leak into the pressure field.
    EXPECT_FALSE(p.contains("fixed"));

    // Before the split: no inlet entries, walls placed by their names and owners.
    QDir(setup.casePath + "/constant/steel").removeRecursively();
    // Four cases of that judgement: "walls" is left out although it starts like the next name,
    // "wall" and "wall-solid-top" are taken by name, and "fluid-side" is taken only because
    // solidOwned is set on the next line, against what its name suggests.
    setup.walls = {wall("walls", "fixedValue"), wall("wall", "fixedValue"),
                   wall("wall-solid-top", "fixedValue"), wall("fluid-side", "fixedValue")};
    setup.walls[3].solidOwned = true;
    writeChtSolidT(setup, "steel");
    const QString t = fileText(setup.casePath + "/0/steel/T");
    EXPECT_FALSE(t.contains("inlet"));
    EXPECT_FALSE(t.contains("    walls\n"));
    EXPECT_TRUE(
        t.contains(patchEntry("wall", {{"type", "fixedValue"}, {"value", "uniform 288.15"}})));
    EXPECT_TRUE(t.contains("    wall-solid-top\n"));
    EXPECT_TRUE(t.contains("    fluid-side\n"));
    // The contact patch name is formed without a mesh to read it from, and its entry closes the
    // file, so no symmetry entry follows it here.
    EXPECT_TRUE(t.endsWith(coupledWallEntry("steel_to_air", false, std::nullopt, "$internalField", false) +
                           "}\n"));
}

// Under radiation the radiative flux that the fluid's exchange leaves on the coupled wall
// crosses it with the conducted heat: the fluid's side reads its own qr, the solid's side the
// fluid's.
TEST(ChtSolid, UnderRadiationTheCoupledWallCarriesTheFluidsRadiativeFlux)
{
    SplitProject project;
    ::Setup& setup = project.setup;
    // No interface record is added, and the temperature files are still expected to couple the
    // pair patch. The enthalpy writer differs: without records it gives that patch zeroGradient.
    setup.radiation_model = 1;
    writeChtSolidT(setup, "steel");
    writeChtFluidT(setup, "air");
    // Both sides share this entry apart from the four arguments. It has no layer lines because no
    // resistance is set, and qrNbr and qr swap their values between the solid and the fluid side.
    const auto coupled = [](const QString& patch, const QString& kappa, const QString& qrNbr,
                            const QString& qr) {
        return patchEntry(patch, {{"type", "compressible::turbulentTemperatureRadCoupledMixed"},
                                  {"Tnbr", "T"},
                                  {"kappaMethod", kappa},
                                  {"useImplicit", "true"},
                                  {"qrNbr", qrNbr},
                                  {"qr", qr},
                                  {"value", "$internalField"}});
    };
    EXPECT_TRUE(fileText(setup.casePath + "/0/steel/T")
                    .contains(coupled("steel_to_air", "solidThermo", "qr", "none")));
    EXPECT_TRUE(fileText(setup.casePath + "/0/air/T")
                    .contains(coupled("air_to_steel", "fluidThermo", "none", "qr")));
    // Called directly with false as the last argument, the helper gives none for both fluxes
    // although the setup has radiation on: the caller has to pass that state in.
    EXPECT_EQ(coupledWallEntry("steel_to_air", false, std::nullopt, "$internalField", false),
              coupled("steel_to_air", "solidThermo", "none", "none"));
}

TEST(ChtSolid, UnwritableFilesAreLoggedWithTheirCodes)
{
    SplitProject project;
    ::Setup& setup = project.setup;
    // A folder is created at the path of each file, so opening it for writing fails on any
    // platform and under any user rights. The inner folder "held" keeps it from being empty, so it
    // cannot be cleared away by a plain remove.
    for (const char* name : {"T", "h", "p"})
        ASSERT_TRUE(QDir().mkpath(setup.casePath + "/0/steel/" + name + "/held"));
    LogCapture log;
    writeChtSolidT(setup, "steel");
    writeChtSolidH(setup, "steel");
    writeChtSolidP(setup, "steel");
    // Whole lines are compared in call order, so each failure must log exactly one line, with no
    // success message beside it. The three codes do not follow one pattern, and each has to be
    // kept as spelled.
    EXPECT_EQ(
        log.lines,
        QStringList({"[\u274C Error][SET_CHT_T] Failed to write solid-region T file.",
                     "[\u274C Error][SET_CHT_H_SOLID] Failed to write solid-region h file.",
                     "[\u274C Error][SET_CHT_SOLID_P] Failed to write solid-region p file."}));
}
