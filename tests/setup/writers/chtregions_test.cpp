/*
 * Checks the files a conjugate heat transfer case gets for its regions, by writing a whole small
 * case into a temporary folder and reading the results back from disk. One shared helper gives the
 * project two fluid and two solid zones, and each test then alters the setup, calls the region
 * writers and compares text or raw bytes. Fluid regions are held against the case-level files or
 * against each other, solid regions against literal text. Several tests call a writer twice on one
 * folder, so the second pass also shows which files it removes.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "setup/writers/chtregions.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vrix::test;

namespace {

QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// Fluids air and water, solids steel and copper.
void fourRegions(::Setup& s)
{
    // The zone file goes under projectPath, so setPath must have run before this helper. The zones
    // alternate between fluid and solid, which makes the expected lists "air water" and "steel
    // copper" prove grouping by role instead of plain zone order.
    writeCaseFile(s.projectPath + "/Mesh/constant/polyMesh/cellZones",
                  "names 4 (air steel water copper)\n");
    s.simulation_type = 2;
    s.heat_transfer = true;
    s.setDomainRoles(
        {{"air", "fluid"}, {"water", "fluid"}, {"steel", "solid"}, {"copper", "solid"}});
}

}  // namespace

TEST(ChtRegions, RegionPropertiesAndTheInactiveCases)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    fourRegions(setup);
    // Capture starts only after the setup is filled, so the count of one line below belongs to
    // writeRegionProperties alone.
    LogCapture log;
    setup.writeRegionProperties();
    const QString path = setup.casePath + "/constant/regionProperties";
    EXPECT_EQ(fileText(path).toStdString(),
              (vrix::casefile::header("dictionary", "constant", "regionProperties") +
               "regions\n(\n    fluid (air water)\n    solid (steel copper)\n);\n")
                  .toStdString());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith("regionProperties written: " + path));

    // Heat transfer off, or one zone: nothing at all.
    for (int variant = 0; variant < 2; ++variant) {
        // A fresh folder for each variant keeps output of the other variant from deciding the
        // existence checks.
        QTemporaryDir other;
        ::Setup s;
        s.setPath(other.path());
        fourRegions(s);
        // Variant 0 keeps the four zones and drops heat transfer. Variant 1 keeps heat transfer
        // but overwrites the zone list with a single zone, while the roles still name four
        // regions.
        if (variant == 0)
            s.heat_transfer = false;
        else
            writeCaseFile(other.path() + "/Mesh/constant/polyMesh/cellZones", "names 1 (air)\n");
        // This old file is a marker: an active writeChtConstantFiles deletes it, as the constant
        // files test expects, so its survival shows that the call left the case untouched.
        ASSERT_TRUE(writeCaseFile(s.casePath + "/constant/transportProperties", "old"));
        s.writeRegionProperties();
        s.writeChtSystemFiles();
        s.writeChtConstantFiles();
        EXPECT_FALSE(QFileInfo::exists(s.casePath + "/constant/regionProperties"));
        EXPECT_FALSE(QFileInfo::exists(s.casePath + "/system/air"));
        EXPECT_TRUE(QFileInfo::exists(s.casePath + "/constant/transportProperties"));
    }
}

TEST(ChtRegions, SystemFilesOfFluidAndSolidRegions)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    fourRegions(setup);
    // Value 1 brings the G solver and G relaxation entries into the solid fvSolution; the second
    // pass uses 2 and expects no G block.
    setup.radiation_model = 1;
    setup.solidMaterial.heatSource = -2e5;
    // The three case-level files have to exist before the region writer runs, because the fluid
    // folders are expected to hold byte-for-byte copies of them.
    setup.writeFvSchemes();
    setup.writeFvSolution();
    setup.writeDecomposeParDict();
    LogCapture log;
    setup.writeChtSystemFiles();
    const QString system = setup.casePath + "/system/";
    for (const char* name : {"fvSchemes", "fvSolution", "decomposeParDict"}) {
        EXPECT_EQ(fileBytes(system + "air/" + name), fileBytes(system + name)) << name;
        EXPECT_EQ(fileBytes(system + "water/" + name), fileBytes(system + name)) << name;
    }
    // Of the three files only decomposeParDict reaches a solid unchanged; its schemes and solution
    // are generated for the solid, with their own location in the header.
    EXPECT_EQ(fileBytes(system + "steel/decomposeParDict"), fileBytes(system + "decomposeParDict"));
    const QString schemes = fileText(system + "steel/fvSchemes");
    EXPECT_TRUE(schemes.contains("    location    \"system/steel\";\n"));
    EXPECT_TRUE(
        schemes.endsWith("laplacianSchemes\n{\n    default     Gauss linear limited 0.33;\n}\n\n"
                         "interpolationSchemes\n{\n    default     linear;\n}\n\n"
                         "snGradSchemes\n{\n    default     limited 0.33;\n}\n"));
    const QString solution = fileText(system + "steel/fvSolution");
    // The closing brace after the G block pins GFinal as the last solver, and the next check pins
    // G directly behind TFinal.
    EXPECT_TRUE(
        solution.contains("    GFinal\n    {\n        solver          PCG;\n"
                          "        preconditioner  DIC;\n        tolerance       1e-8;\n"
                          "        relTol          0;\n        maxIter         50;\n    }\n}\n"))
        << solution.toStdString();
    EXPECT_TRUE(
        solution.contains("    TFinal\n    {\n        solver          PCG;\n"
                          "        preconditioner  DIC;\n        tolerance       1e-8;\n"
                          "        relTol          0;\n        maxIter         50;\n    }\n\n"
                          "    G\n"));
    // The setup is still steady here, so the controls sit in SIMPLE with vrixResidualControl; the
    // transient pass below expects PIMPLE with residualControl.
    EXPECT_TRUE(
        solution.contains("SIMPLE\n{\n    nNonOrthogonalCorrectors 1;\n"
                          "    vrixResidualControl\n    {\n        h\n        {\n"
                          "            tolerance       1e-6;\n            relTol          0;\n"
                          "        }\n"));
    EXPECT_TRUE(solution.endsWith("        T          0.9;\n        G          0.9;\n    }\n}\n"));
    // The source is per unit volume; a second solid gets the first's files and its own source.
    const QString options = fileText(system + "copper/fvOptions");
    EXPECT_TRUE(options.contains("    location    \"system/copper\";\n"));
    // The heat source of -2e5 appears as the first number of the pair, sign kept, with 0 as the
    // second. A sink is therefore written just like a source.
    EXPECT_TRUE(options.contains("    volumeMode      specific;\n    injectionRateSuSp\n    {\n"
                                 "        h           (-200000 0);\n    }\n}\n"));
    // Equal bytes include the header, so copper's fvSolution carries the same location line as
    // steel's, unlike fvOptions, which names its own region.
    EXPECT_EQ(fileBytes(system + "copper/fvSolution"), fileBytes(system + "steel/fvSolution"));
    EXPECT_EQ(log.lines.filter("CHT solid fvOptions written: ").size(), 2);
    EXPECT_TRUE(log.lines.last().endsWith("CHT system region folders written."));

    // No heat source: no solid fvOptions anywhere; transient schemes and counters.
    setup.solidMaterial.heatSource = 1e-13;
    setup.steady = false;
    setup.radiation_model = 2;
    setup.writeChtSystemFiles();
    EXPECT_FALSE(QFileInfo::exists(system + "steel/fvOptions"));
    EXPECT_FALSE(QFileInfo::exists(system + "copper/fvOptions"));
    // Matching from the start of the file fixes both the header and ddtSchemes as the first block,
    // with Euler chosen because steady is now false.
    EXPECT_TRUE(fileText(system + "steel/fvSchemes")
                    .startsWith(vrix::casefile::header("dictionary", "system/steel", "fvSchemes") +
                                "ddtSchemes\n{\n    default     Euler;\n}\n\n"));
    const QString transient = fileText(system + "steel/fvSolution");
    EXPECT_TRUE(transient.contains("PIMPLE\n{\n    nOuterCorrectors         1;\n"
                                   "    nCorrectors              1;\n"
                                   "    nNonOrthogonalCorrectors 1;\n    residualControl\n"));
    EXPECT_FALSE(transient.contains("    G\n"));
}

TEST(ChtRegions, ConstantFilesOfFluidAndSolidRegions)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    fourRegions(setup);
    // Goes with the laminar simulationType expected in the air region further down.
    setup.flow_mode = false;
    setup.environment.buoyancy = true;
    // Zero stands for "not given" in these three fields. The expected text shows the replacements:
    // viscosity 1.5e-5, density 1.225 and conductivity 0.0242.
    setup.fluidMaterial.viscosity = 0;
    setup.fluidMaterial.density = 0;
    setup.fluidMaterial.thermalConductivity = 0;
    // A default material supplies the solid's Cp of 1006.43 and kappa of 0.0242. Only the density
    // is then zeroed, and it comes out as 7850, so the solid's fallback differs from the fluid's
    // 1.225.
    setup.solidMaterial = setupMaterial();
    setup.solidMaterial.density = 0;
    // The case's g file must be there first, since each checked region g is compared with it byte
    // for byte.
    setup.writeG();
    ASSERT_TRUE(writeCaseFile(setup.casePath + "/constant/transportProperties", "old"));
    setup.writeChtConstantFiles();
    const QString constant = setup.casePath + "/constant/";
    EXPECT_EQ(fileBytes(constant + "air/g"), fileBytes(constant + "g"));
    EXPECT_EQ(fileBytes(constant + "steel/g"), fileBytes(constant + "g"));
    // Once the regions have their own properties the case-level transportProperties is removed,
    // whereas the case-level g is kept.
    EXPECT_FALSE(QFileInfo::exists(constant + "transportProperties"));
    EXPECT_TRUE(QFileInfo::exists(constant + "g"));
    const QString fluid = fileText(constant + "air/thermophysicalProperties");
    // The viscosity is kinematic, so mu is 1.5e-5 * 1.225 = 1.8375e-5, and Pr is Cp * mu / kappa =
    // 1006.43 * 1.8375e-5 / 0.0242, about 0.764. Both go through casefile::number so that the
    // digits are formatted as in the other case files.
    const QString mu = vrix::casefile::number(1.5e-5 * 1.225);
    EXPECT_TRUE(fluid.contains("    equationOfState rhoConst;\n")) << fluid.toStdString();
    EXPECT_TRUE(fluid.contains("mixture\n{\n    specie\n    {\n        nMoles      1;\n"
                               "        molWeight   28.966;\n    }\n"
                               "    equationOfState\n    {\n        rho         1.225;\n    }\n"
                               "    thermodynamics\n    {\n        Cp          1006.43;\n"
                               "        Hf          0;\n    }\n"
                               "    transport\n    {\n        mu          " +
                               mu +
                               ";\n"
                               "        Pr          " +
                               vrix::casefile::number(1006.43 * 1.5e-5 * 1.225 / 0.0242) +
                               ";\n    }\n}\n"))
        << fluid.toStdString();
    EXPECT_EQ(fileBytes(constant + "water/thermophysicalProperties"), fluid.toUtf8());
    EXPECT_TRUE(
        fileText(constant + "air/turbulenceProperties").endsWith("simulationType  laminar;\n"));
    const QString solid = fileText(constant + "copper/thermophysicalProperties");
    // The copper file names steel in its header because the solid properties are made for the
    // first solid and reused for the next. A change that writes them per region has to change this
    // line too.
    EXPECT_TRUE(solid.contains("    location    \"constant/steel\";\n"));
    EXPECT_TRUE(solid.contains("    type            heSolidThermo;\n"));
    EXPECT_TRUE(solid.contains("    thermodynamics\n    {\n        Hf          0;\n"
                               "        Sf          0;\n        Cp          1006.43;\n    }\n"
                               "    transport\n    {\n        kappa       0.0242;\n    }\n"
                               "    equationOfState\n    {\n        rho         7850;\n    }\n}\n"))
        << solid.toStdString();

    // Buoyancy off: the region g files go, the case's stays.
    setup.environment.buoyancy = false;
    setup.writeChtConstantFiles();
    EXPECT_FALSE(QFileInfo::exists(constant + "air/g"));
    EXPECT_FALSE(QFileInfo::exists(constant + "steel/g"));
    EXPECT_TRUE(QFileInfo::exists(constant + "g"));
}
