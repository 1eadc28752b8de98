/*
 * Checks the zone sources of a case: constant/MRFProperties for rotating zones and
 * system/fvOptions for porous zones and radiation. The tests fill the setup's zone maps and
 * boundary records, call the writers and compare the text on disk; LogCapture shows what was
 * reported. Both files depend on the current setup, so a writer with nothing to say has to remove
 * a file left by an earlier run. Zone origins, zone shapes and cell counts come from the project
 * file and the mesh folder, which therefore have to exist before the call. The last test lets
 * simpleFoam read the result.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "support/channelcase.h"
#include "setup/writers/zonesources.h"
#include "platform/locations.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;

namespace {

QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// Appends records that carry a name and defaults otherwise, which is enough for
// nonRotatingPatches. The order inlets, outlets, symmetries is the order in which that list is
// expected.
void nameBoundaries(::Setup& s, const QStringList& inlets, const QStringList& outlets,
                    const QStringList& symmetries)
{
    for (const QString& name : inlets) {
        strInlet inlet;
        inlet.geometryName = name;
        s.inlets.append(inlet);
    }
    for (const QString& name : outlets) {
        strOutlet outlet;
        outlet.geometryName = name;
        s.outlets.append(outlet);
    }
    for (const QString& name : symmetries)
        s.symmetries.append(strSymmetry{name});
}

}  // namespace

// Compares the whole file, so a change in spacing or entry order fails here. The other rotating
// tests look at fragments.
TEST(RotatingZones, OneBlockPerTurningZone)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    nameBoundaries(setup, {"in"}, {"out"}, {"sym"});
    // 600 rpm is 600 * 2 * pi / 60 = 62.8318530718 rad/s, the omega below.
    setup.rotatingRpm.insert("rotor", 600);
    // The outer blanks are dropped and the vector is scaled to length 1, so "0 0 2" becomes (0 0
    // 1).
    setup.rotatingAxes.insert("rotor", " 0 0 2 ");
    LogCapture log;
    setup.writeMRFProperties();
    const QString path = setup.casePath + "/constant/MRFProperties";
    EXPECT_EQ(fileText(path).toStdString(),
              "FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
              "    class       dictionary;\n    location    \"constant\";\n"
              "    object      MRFProperties;\n}\n\n"
              "MRF_rotor\n{\n"
              "    active              yes;\n"
              "    cellZone            rotor;\n"
              "    nonRotatingPatches  (in out sym);\n"
              "    origin              (0 0 0);\n"
              "    axis                (0 0 1);\n"
              "    omega               62.8318530718;\n"
              "}\n\n");
    // ASSERT, because the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith("MRFProperties written: " + path));
}

// Feeds untidy input to the MRF writer: padded names, different case, repeated patches, a negative
// speed and an axis that is not a vector.
TEST(RotatingZones, NamesAxesOriginsAndSpeeds)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // The origin comes from the mesh stage's zone list in the project file.
    const QString project = vrix::platform::projectFilePath(dir.path());
    // Zone names are matched after trimming and without regard to case, so " ROTOR " serves the
    // zone "rotor". For y, py1 = -2 wins over y1 = 7; for x, where px1 is missing, x1 = 1.5 is
    // used. The z1 given as a string is not a number and counts as 0, which makes the origin (1.5
    // -2 0).
    QJsonObject rotor{{"name", " ROTOR "}, {"x1", 1.5}, {"py1", -2.0}, {"y1", 7.0}, {"z1", "3"}};
    QJsonObject mesh{{"zones", QJsonArray{QJsonObject{{"name", "other"}, {"x1", 9.0}}, rotor}}};
    ASSERT_TRUE(writeCaseFile(project, QJsonDocument(QJsonObject{{"02_Mesh", mesh}}).toJson()));
    // Patch names are trimmed, blanks skipped and repeats dropped, but case is kept because
    // OpenFOAM names are case-sensitive. So "Out" and "out" both stay, while the second "in" goes.
    nameBoundaries(setup, {"in", " Out "}, {"in", "out", "  "}, {});
    // The sign is kept and gives the direction of rotation: -100 * 2 * pi / 60 = -10.471975512.
    setup.rotatingRpm.insert("rotor", -100);
    setup.rotatingAxes.insert("rotor", "1 1 0");
    setup.rotatingRpm.insert("still", 0);
    setup.rotatingRpm.insert("bad", 60);
    // One part that is not a number spoils the whole axis, and the zone gets the default (0 0 1)
    // instead of being left out.
    setup.rotatingAxes.insert("bad", "1 x 0");
    setup.writeMRFProperties();
    const QString text = fileText(setup.casePath + "/constant/MRFProperties");
    EXPECT_FALSE(text.contains("MRF_still"));
    EXPECT_TRUE(text.contains("MRF_bad\n{\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("    nonRotatingPatches  (in Out out);\n"));
    EXPECT_TRUE(text.contains("    axis                (0 0 1);\n    omega               "
                              "6.28318530718;\n"));
    // The axis 1 1 0 has length 1.414..., so its components become 0.707106781187.
    EXPECT_TRUE(text.contains("    origin              (1.5 -2 0);\n"
                              "    axis                (0.707106781187 0.707106781187 0);\n"
                              "    omega               -10.471975512;\n"))
        << text.toStdString();
    // Bad comes before rotor: zones are written in name order.
    EXPECT_LT(text.indexOf("MRF_bad"), text.indexOf("MRF_rotor"));
}

// Each case starts with an old file on disk and sets up a reason for having no entry: no zones, a
// zone at 0 rpm, or a turning zone with simulation_type 2.
TEST(RotatingZones, FileIsRemovedWhenNothingTurns)
{
    const std::function<void(::Setup&)> cases[] = {
        [](::Setup&) {},
        [](::Setup& s) { s.rotatingRpm.insert("rotor", 0); },
        [](::Setup& s) {
            s.rotatingRpm.insert("rotor", 100);
            s.simulation_type = 2;
        },
    };
    for (const auto& configure : cases) {
        QTemporaryDir dir;
        ::Setup setup;
        setup.setPath(dir.path());
        const QString path = setup.casePath + "/constant/MRFProperties";
        ASSERT_TRUE(writeCaseFile(path, "old"));
        configure(setup);
        LogCapture log;
        setup.writeMRFProperties();
        EXPECT_FALSE(QFileInfo::exists(path));
        // A zone set to 0 rpm is said to stand still; nothing else is logged.
        const QStringList said = setup.rotatingRpm.value("rotor", 1) == 0 &&
                                         setup.simulation_type == 1
                                     ? QStringList{"[\u2139\uFE0F Info] Rotating zone 'rotor' is "
                                                   "set to 0 rpm: it is stationary and gets no "
                                                   "MRFProperties entry."}
                                     : QStringList{};
        EXPECT_EQ(log.lines, said);
    }
}

// A rotor wholly inside its zone turns (it stays out of nonRotatingPatches); every other wall,
// also one the zone cuts, is listed; a zone whose cellZone holds no cell gets no block, and a
// porous zone without cells no source.
TEST(RotatingZones, WallsStandStillUnlessWhollyInsideAZone)
{
    // Zone shapes are read from the project file, surfaces from Mesh/constant/triSurface and cells
    // from Mesh/constant/polyMesh/cellZones, so all three are written before the setup is used.
    QTemporaryDir dir;
    const QString project = vrix::platform::projectFilePath(dir.path());
    const QJsonObject rotor{{"name", "rotor"},        {"zone_type", "cylinder"}, {"rotating", true},
                            {"px1", 0.0},             {"py1", 0.0},              {"pz1", 0.0},
                            {"px2", 0.5},             {"py2", 0.0},              {"pz2", 0.0},
                            {"px3", 0.0},             {"py3", 0.0},              {"pz3", 1.0}};
    // The same shape as rotor under another name. What keeps it out of the file is its empty cell
    // list alone.
    QJsonObject away = rotor;
    away["name"] = "away";
    ASSERT_TRUE(writeCaseFile(
        project, QJsonDocument(QJsonObject{{"02_Mesh", QJsonObject{{"zones", QJsonArray{rotor, away}}}}})
                     .toJson()));
    // topoSet writes an empty zone's list without its type ("away"), as OpenFOAM's lists of no
    // element may be written ("bed").
    // The patches' surfaces: a blade inside the zone, a casing reaching out of it.
    const auto stl = [](std::initializer_list<std::array<double, 3>> points) {
        // Builds an ASCII STL with a single triangle. The normal is a fixed dummy; the corner
        // points are what tells a surface inside the zone from one that leaves it.
        QString text = "solid s\n facet normal 0 0 1\n  outer loop\n";
        for (const auto& p : points)
            text += QString("   vertex %1 %2 %3\n").arg(p[0]).arg(p[1]).arg(p[2]);
        return (text + "  endloop\n endfacet\nendsolid s\n").toUtf8();
    };
    const QString surfaces = dir.path() + "/Mesh/constant/triSurface/";
    ASSERT_TRUE(writeCaseFile(surfaces + "blade.stl", stl({{0.1, 0, 0.2}, {0.2, 0, 0.2}, {0.1, 0.1, 0.8}})));
    // Shares its first corner, (0.1 0 0.2), with the blade but reaches x = 2 and y = 2. Looking at
    // one point would not tell the two apart, so all corners must lie inside before a wall counts
    // as turning.
    ASSERT_TRUE(writeCaseFile(surfaces + "casing.stl", stl({{0.1, 0, 0.2}, {2, 0, 0.2}, {0.1, 2, 0.8}})));
    ASSERT_TRUE(writeCaseFile(dir.path() + "/Mesh/constant/polyMesh/cellZones",
                              "FoamFile\n{\n    class       regIOobject;\n"
                              "    object      cellZones;\n}\n\n3\n(\nrotor\n{\n"
                              "    type cellZone;\ncellLabels      List<label> 2(0 1);\n}\n\n"
                              "away\n{\n    type cellZone;\ncellLabels      0();\n}\n\n"
                              "bed\n{\n    type cellZone;\ncellLabels      List<label> 0();\n}\n)\n"));
    ::Setup setup;
    setup.setPath(dir.path());
    nameBoundaries(setup, {"in"}, {"out"}, {});
    // The wall records have the names of the surface files without .stl; that is how a wall finds
    // its surface.
    for (const char* name : {"blade", "casing"}) {
        strWall wall;
        wall.geometryName = name;
        setup.walls.append(wall);
    }
    // Both zones have a speed, so the missing block for "away" cannot be put down to 0 rpm.
    setup.rotatingRpm = {{"rotor", 60}, {"away", 60}};
    setup.porousCoefficients.insert("bed", QVector3D(1, 1, 1));
    setup.writeMRFProperties();
    setup.writePorousFvOptions();
    const QString text = fileText(setup.casePath + "/constant/MRFProperties");
    EXPECT_TRUE(text.contains("MRF_rotor\n{\n    active              yes;\n"
                              "    cellZone            rotor;\n"
                              "    nonRotatingPatches  (in out casing);\n"))
        << text.toStdString();
    // Searches for the bare name, so it must not turn up as a block, as a cellZone or in the patch
    // list.
    EXPECT_FALSE(text.contains("away")) << text.toStdString();
    // "bed" is the sole porous zone and has no cells, which leaves no source at all, and then no
    // file is written either.
    EXPECT_FALSE(QFileInfo::exists(setup.casePath + "/system/fvOptions"));
}

// Three zones cover the ways to the coefficients: loss factors divided by a length, viscous and
// inertial resistances, and a length of 0.
TEST(PorousZones, DarcyForchheimerCoefficientsOfBothModels)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // The loss factor over the zone length gives f: (10 20 30) / 0.5 = (20 40 60). The viscous
    // part d is zero in this model.
    setup.porousCoefficients.insert("bed", QVector3D(10, 20, 30));
    setup.porousLengths.insert("bed", 0.5);
    setup.porousCoefficients.insert("filter", QVector3D(1, 1, 1));
    // When this model is chosen the resistance replaces the (1 1 1) inserted above for the same
    // zone.
    setupPorousZoneResistance resistance;
    resistance.model = "viscous/inertial";
    resistance.viscous = {1e5, 1e5, 1e5};
    resistance.inertial = {10, 10, 10};
    setup.porousResistances.insert("filter", resistance);
    // Both values enter the second model. Viscosity times density is 1.2 * 1.5e-5 = 1.8e-5, so d =
    // 1e5 / 1.8e-5 = 5555555555.56. OpenFOAM's Forchheimer term contains a factor rho / 2, so f =
    // 2 * 10 / 1.2 = 16.6666666667.
    setup.fluidMaterial.density = 1.2;
    setup.fluidMaterial.viscosity = 1.5e-5;
    setup.porousCoefficients.insert("thin", QVector3D(1, 2, 3));
    // A length of 0 would divide by zero. It is replaced by 1e-12, which turns (1 2 3) into (1e+12
    // 2e+12 3e+12).
    setup.porousLengths.insert("thin", 0);
    LogCapture log;
    setup.writePorousFvOptions();
    const QString path = setup.casePath + "/system/fvOptions";
    const QString text = fileText(path);
    EXPECT_TRUE(text.startsWith("FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                                "    class       dictionary;\n    location    \"system\";\n"
                                "    object      fvOptions;\n}\n\nporous_bed\n{\n"));
    // The whole block is compared once, for "bed". The axes e1 and e2 are those of the mesh, so
    // the three components of d and f act along x, y and z.
    EXPECT_TRUE(text.contains(
        "porous_bed\n{\n    type            explicitPorositySource;\n    active          yes;\n"
        "    explicitPorositySourceCoeffs\n    {\n        selectionMode   cellZone;\n"
        "        cellZone        bed;\n        type            DarcyForchheimer;\n"
        "        DarcyForchheimerCoeffs\n        {\n"
        "            d   d [0 -2 0 0 0 0 0] (0 0 0);\n"
        "            f   f [0 -1 0 0 0 0 0] (20 40 60);\n"
        "            coordinateSystem\n            {\n                type cartesian;\n"
        "                origin (0 0 0);\n                coordinateRotation\n"
        "                {\n                    type axesRotation;\n"
        "                    e1 (1 0 0);\n                    e2 (0 1 0);\n"
        "                }\n            }\n        }\n    }\n}\n\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        "            d   d [0 -2 0 0 0 0 0] (5555555555.56 5555555555.56 5555555555.56);\n"
        "            f   f [0 -1 0 0 0 0 0] (16.6666666667 16.6666666667 16.6666666667);\n"));
    EXPECT_TRUE(text.contains("f   f [0 -1 0 0 0 0 0] (1e+12 2e+12 3e+12);\n"));
    // Radiation shares this file, so a setup without it must not get a radiation source along with
    // its porous zones.
    EXPECT_FALSE(text.contains("Radiation"));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith("Porous fvOptions written: " + path));
}

// Both kinds of source go into one file. The rows switch on radiation models for different flow
// kinds, plus one porous zone in a conjugate case, and give the block that has to appear, if any.
TEST(PorousZones, RadiationSourceOfCompressibleCasesAndRemoval)
{
    // The row with a gas mixture leaves flow_type alone and still gets the source, while the
    // Boussinesq row, equal in its other settings, does not. High speed turns it off although
    // flow_type is the compressible one.
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        const char* block;  // empty: no file
    } cases[] = {
        {"nothing", [](::Setup&) {}, ""},
        {"P1 compressible",
         [](::Setup& s) {
             s.flow_type = false;
             s.heat_transfer = true;
             s.radiation_model = 2;
         },
         "p1Radiation\n{\n    type    radiation;\n    active  yes;\n    fields  (h);\n}\n\n"},
        {"view factor compressible",
         [](::Setup& s) {
             s.flow_type = false;
             s.heat_transfer = true;
             s.radiation_model = 1;
         },
         "viewFactorRadiation\n{\n    type    radiation;\n"},
        {"P1 gas mixture",
         [](::Setup& s) {
             s.mixture = true;
             s.mixture_gas1 = "CH4";
             s.mixture_gas2 = "Air";
             s.heat_transfer = true;
             s.radiation_model = 2;
         },
         "p1Radiation\n{\n"},
        {"P1 high speed",
         [](::Setup& s) {
             s.flow_type = false;
             s.high_speed = true;
             s.heat_transfer = true;
             s.radiation_model = 2;
         },
         ""},
        {"P1 Boussinesq",
         [](::Setup& s) {
             s.heat_transfer = true;
             s.radiation_model = 2;
         },
         ""},
        {"porous zone of a conjugate case",
         [](::Setup& s) {
             s.simulation_type = 2;
             s.porousCoefficients.insert("bed", QVector3D(1, 1, 1));
         },
         ""},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ::Setup setup;
        setup.setPath(dir.path());
        const QString path = setup.casePath + "/system/fvOptions";
        // Gives the rows without a block something to remove, and the others something to
        // overwrite.
        ASSERT_TRUE(writeCaseFile(path, "old"));
        c.configure(setup);
        setup.writePorousFvOptions();
        // An empty string in the table means that the old file must be gone, not merely emptied.
        if (*c.block == '\0') {
            EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
        } else {
            const QString text = fileText(path);
            EXPECT_TRUE(text.contains(c.block)) << c.name << "\n" << text.toStdString();
            EXPECT_FALSE(text.contains("porous_")) << c.name;
        }
    }
}

// Failures of these two writers are read from the log here. The codes in brackets are part of the
// expected text.
TEST(ZoneSources, UnwritableFilesAreLoggedWithTheirCodes)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // Both kinds of zone are needed: without an entry the writers would try to remove the file
    // instead of writing it.
    setup.rotatingRpm.insert("rotor", 10);
    setup.porousCoefficients.insert("bed", QVector3D(1, 1, 1));
    // Puts a folder that is not empty where the file belongs, so the write cannot succeed.
    ASSERT_TRUE(QDir().mkpath(setup.casePath + "/constant/MRFProperties/held"));
    ASSERT_TRUE(QDir().mkpath(setup.casePath + "/system/fvOptions/held"));
    LogCapture log;
    setup.writeMRFProperties();
    setup.writePorousFvOptions();
    // The exact list also fixes that a failed write adds no success line, and that the second
    // writer still runs after the first has failed.
    EXPECT_EQ(log.lines,
              QStringList({"[\u274C Error][SET_MRF] Failed to write constant/MRFProperties.",
                           "[\u274C Error][SET_POROUS_FVOPTIONS] Failed to write porous "
                           "fvOptions."}));
}

// simpleFoam reads the rotating zone and both kinds of porous zone on the channel.
TEST(ZoneSources, SimpleFoamRunsWithRotatingAndPorousZones)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    // The three boxes lie one behind the other along x without overlapping, so no cell belongs to
    // two zones. Their names are the keys used in the maps below.
    ASSERT_TRUE(makeProjectChannel(dir.path(), {{"rotor", {0.1f, -1, -1}, {0.3f, 1, 1}},
                                                {"bed", {0.4f, -1, -1}, {0.55f, 1, 1}},
                                                {"filter", {0.6f, -1, -1}, {0.75f, 1, 1}}}));
    ::Setup setup;
    setup.setPath(dir.path());
    setChannelRecords(setup);
    setup.flow_mode = false;
    setup.rotatingRpm.insert("rotor", 60);
    setup.rotatingAxes.insert("rotor", "1 0 0");
    setup.porousCoefficients.insert("bed", QVector3D(10, 20, 30));
    // The extent of the box along x, 0.55 - 0.4, so the loss factors are spread over the real
    // thickness.
    setup.porousLengths.insert("bed", 0.15);
    // Zero factors, since this zone takes its values from the resistance. It must still reach the
    // solver, as the check for porous_filter shows.
    setup.porousCoefficients.insert("filter", QVector3D(0, 0, 0));
    setupPorousZoneResistance resistance;
    resistance.model = "Viscous/Inertial";
    resistance.viscous = {1e5, 1e5, 1e5};
    resistance.inertial = {10, 10, 10};
    setup.porousResistances.insert("filter", resistance);
    setup.writeControlDict();
    setup.writeFvSchemes();
    setup.writeFvSolution();
    setup.writeMRFProperties();
    setup.writePorousFvOptions();
    const QString caseDir = setup.casePath;
    // Velocity and pressure are written by hand, because the calls above produce just the
    // dictionaries. The patch names must match those of the channel mesh.
    ASSERT_TRUE(writeStandInField(caseDir, "U", "volVectorField", "[0 1 -1 0 0 0 0]", "(0 0 0)",
                                  "    inlet { type fixedValue; value uniform (1 0 0); }\n"
                                  "    outlet { type zeroGradient; }\n"
                                  "    walls { type noSlip; }\n"));
    ASSERT_TRUE(writeStandInField(caseDir, "p", "volScalarField", "[0 2 -2 0 0 0 0]", "0",
                                  "    inlet { type zeroGradient; }\n"
                                  "    outlet { type fixedValue; value uniform 0; }\n"
                                  "    walls { type zeroGradient; }\n"));
    ASSERT_TRUE(writeCaseFile(
        caseDir + "/constant/transportProperties",
        foamDictionary("transportProperties", "transportModel Newtonian;\nnu 1.5e-05;\n")));
    ASSERT_TRUE(writeTurbulenceStandIns(caseDir, false));
    // The copy is taken after the last file is written; anything added to the case folder later
    // would not reach the solver.
    const QString solution = copyToSolution(dir.path());
    ASSERT_FALSE(solution.isEmpty());
    QString output;
    EXPECT_TRUE(runClean(solution, "simpleFoam", &output)) << output.toStdString();
    // The zone names in the output show that simpleFoam really read both files: a run that ignored
    // them could also finish without an error.
    EXPECT_TRUE(output.contains("MRF_rotor")) << output.toStdString();
    EXPECT_TRUE(output.contains("porous_filter")) << output.toStdString();
    // A results folder for step 3 shows that the solver iterated with the sources and wrote
    // fields, and did not just start.
    EXPECT_TRUE(QFileInfo::exists(solution + "/3/U"));
}
