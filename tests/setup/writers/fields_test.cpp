/*
 * Checks the field files that Setup writes to the 0 folder of a case: velocity, pressure and the
 * turbulence fields, patch by patch. Small builders make boundary conditions from a name and a
 * kind, the tests fill in the rest, pass them to Setup and run a writer. zeroFile then reads the
 * field back and entryOf cuts out a single patch, so a check cannot be met by the text of another
 * one. Tests on interfaces and rotating zones first put a mesh boundary, surfaces or a project
 * file on disk, because the entries depend on them. The last test calls the boundary writers
 * directly on a text stream and needs no case folder.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "setup/writers/turbulencefields.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

using namespace vrix::test;

namespace {

// The kind is passed on as it is, spaces and capitals included, because the tests vary its
// spelling on purpose. Fields not set here keep the defaults of the struct.
strInlet inletOf(const QString& name, const QString& kind, double u = 1.0)
{
    strInlet inlet;
    inlet.geometryName = name;
    inlet.inletType = kind;
    inlet.U = u;
    return inlet;
}

strOutlet outletOf(const QString& name, const QString& kind)
{
    strOutlet outlet;
    outlet.geometryName = name;
    outlet.outletType = kind;
    return outlet;
}

// The defaults describe a smooth wall at rest, so tests name the flow or the roughness only where
// it matters.
strWall wallOf(const QString& name, const QString& flow = "noSlip", double roughness = 0)
{
    strWall wall;
    wall.geometryName = name;
    wall.flowType = flow;
    wall.roughness = roughness;
    return wall;
}

strInterface interfaceOf(const QString& name, const QString& kind)
{
    strInterface f;
    f.geometryName = name;
    f.interfaceType = kind;
    return f;
}

// The text of one patch's entry in a field file, from its name to its closing brace.
QString entryOf(const QString& text, const QString& patch)
{
    // The line break after the name keeps "fan" from matching "fan_master". A patch without a
    // block gives an empty string, which the tests use to check that an entry is absent.
    const qsizetype at = text.indexOf("    " + patch + "\n    {\n");
    if (at < 0)
        return {};
    // The closing line, four spaces, a brace and a line break, is six characters long; adding 6
    // takes it into the result.
    return text.mid(at, text.indexOf("    }\n", at) + 6 - at);
}

// Reads from disk at each call, so after a second write it has to be called again to see the new
// text.
QString zeroFile(const ::Setup& setup, const QString& name)
{
    return QString::fromUtf8(fileBytes(setup.casePath + "/0/" + name));
}

// A case whose mesh boundary lists the patches, master halves first unless reversed.
void writeMeshBoundary(const QString& projectDir, const QStringList& patches)
{
    // An OpenFOAM boundary file opens with the number of patches, so it is taken from the list and
    // cannot disagree with it.
    QString body = QString::number(patches.size()) + "\n(\n";
    for (const QString& patch : patches)
        body += "    " + patch + "\n    {\n        type patch;\n    }\n";
    body += ")\n";
    // Goes to the project's Mesh folder and not to casePath. ASSERT returns without a value, which
    // is why this helper is void; it ends the helper and not the calling test.
    ASSERT_TRUE(writeCaseFile(projectDir + "/Mesh/constant/polyMesh/boundary",
                              foamDictionary("boundary", body, "polyBoundaryMesh")));
}

void writeStl(const QString& path, const QList<QVector3D>& corners)
{
    QString text = "solid patch\n";
    // Three corners make one facet, and one or two left over at the end are ignored.
    for (qsizetype i = 0; i + 2 < corners.size(); i += 3) {
        text += "facet normal 0 0 1\nouter loop\n";
        for (int j = 0; j < 3; ++j)
            text += QString("vertex %1 %2 %3\n")
                        .arg(corners[i + j].x())
                        .arg(corners[i + j].y())
                        .arg(corners[i + j].z());
        text += "endloop\nendfacet\n";
    }
    ASSERT_TRUE(writeCaseFile(path, text + "endsolid patch\n"));
}

}  // namespace

TEST(VelocityField, EntriesByKindAndPrecision)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // No usable density: the mass flow entries below fall back to 1.225.
    setup.fluidMaterial.density = 0;
    strInlet flow = inletOf("flow", "Mass flow");
    // The same value is used for inlet and outlet to show their different precision: the inlet
    // writes six digits, 1.23457, and the outlet keeps 1.23456789.
    flow.massFlow = 1.23456789;
    // The spaces around the name must not reach the file, and the kind counts in small letters
    // too.
    strInlet far = inletOf(" far ", "freestream", 10.1);
    // A second freestream inlet, with another speed. The internal field takes 10.1 from the first
    // one, although a plain velocity inlet of 0.05 stands before it in the list.
    strInlet later = inletOf("later", "Freestream", 3);
    strOutlet out = outletOf("out", "Mass flow");
    out.massFlow = 1.23456789;
    strOutlet open = outletOf("open", "Open");
    // The speed of an open outlet is the value for flow coming back in; the plain pressure outlet
    // uses the internal field for that.
    open.U = 2;
    setup.setInlets({inletOf("v", "Velocity", 0.05), flow, far, later, inletOf("p", "Pressure"),
                     inletOf("o", "open", 2)});
    setup.setOutlets({out, open, outletOf("plain", "Pressure")});
    setup.setWalls({wallOf("w"), wallOf("s", "slip")});
    strSymmetry side;
    side.geometryName = "side";
    setup.setSymmetries({side});
    LogCapture log;
    setup.writeU();
    const QString text = zeroFile(setup, "U");
    EXPECT_TRUE(text.contains("    class       volVectorField;\n    location    \"0\";\n"
                              "    object      U;\n}\n\ndimensions      [0 1 -1 0 0 0 0];\n"
                              "internalField   uniform (10.1 0 0);\nboundaryField\n{\n"));
    EXPECT_EQ(entryOf(text, "v"), "    v\n    {\n        type            fixedValue;\n"
                                  "        value           uniform (0.05 0 0);\n    }\n");
    EXPECT_EQ(entryOf(text, "flow"),
              "    flow\n    {\n        type            flowRateInletVelocity;\n"
              "        massFlowRate    constant 1.23457;\n"
              "        rhoInlet        1.225;\n    }\n");
    EXPECT_TRUE(entryOf(text, "far").contains("        freestreamValue uniform (10.1 0 0);\n"));
    // Type and value are matched in one piece, so no other line may stand between them.
    EXPECT_TRUE(entryOf(text, "p").contains(
        "pressureInletOutletVelocity;\n        value           $internalField;"));
    EXPECT_TRUE(entryOf(text, "o").contains("        value           uniform (2 0 0);\n"));
    EXPECT_TRUE(entryOf(text, "out")
                    .contains("        massFlowRate    constant 1.23456789;\n"
                              "        rhoOutlet       1.225;\n"));
    EXPECT_TRUE(entryOf(text, "open").contains("        inletValue      uniform (2 0 0);\n"));
    EXPECT_TRUE(entryOf(text, "plain").contains("        inletValue      $internalField;\n"));
    EXPECT_EQ(entryOf(text, "w"), "    w\n    {\n        type noSlip;\n    }\n");
    EXPECT_EQ(entryOf(text, "s"), "    s\n    {\n        type slip;\n    }\n");
    EXPECT_EQ(entryOf(text, "side"), "    side\n    {\n        type symmetry;\n    }\n");
    // The brace of the last patch is followed directly by the one that closes boundaryField.
    EXPECT_TRUE(text.endsWith("    }\n}\n"));
    EXPECT_EQ(log.lines, QStringList{"[\u2139\uFE0F Info] U file written."});

    // With no inlet to take a speed from, the internal field starts at rest. The second write
    // replaces the first file.
    setup.setInlets({});
    setup.writeU();
    EXPECT_TRUE(zeroFile(setup, "U").contains("internalField   uniform (0 0 0);\n"));
}

TEST(VelocityField, WallsInsideARotatingZoneRotate)
{
    QTemporaryDir dir;
    // The folder has a capital and the project file below does not: the writer looks for the
    // folder's name in small letters.
    const QString project = dir.path() + "/Fan";
    ::Setup setup;
    setup.setPath(project);
    setup.setWalls({wallOf("blade"), wallOf("shroud"), wallOf("hub")});
    // Revolutions per minute become radians per second with the sign kept: -60 times 2 pi / 60 is
    // -6.28318530718, and 100 gives 10.471975512. The zone "other" has no speed here, so it is
    // passed over although it encloses every wall and comes first.
    setup.rotatingRpm = {{"rotor", -60}, {"spare", 100}};
    // Has length 2 on purpose: the entry is expected to hold the unit vector (0 0 1).
    setup.rotatingAxes = {{"rotor", "0 0 2"}};
    // The box zone reaches to x = 1; the blade lies just inside the tolerance, the shroud's
    // last point beyond it. The older list of refinement regions is read when "zones" is absent.
    ASSERT_TRUE(writeCaseFile(project + "/fan.vrix",
                              R"({"02_Mesh": {"refinement_regions": [
              {"name": "other", "x1": -9, "y1": -9, "z1": -9, "x2": 9, "y2": 9, "z2": 9},
              {"name": " rotor ", "x1": 0, "y1": 0, "z1": 0, "x2": 1, "y2": 1, "z2": 1},
              {"name": "spare", "zone_type": "Cylinder", "px1": 0, "py1": 0, "pz1": 0,
               "px2": 5, "py2": 0, "pz2": 0, "px3": 0, "py3": 0, "pz3": 5}]}})"));
    // The surface of a wall is found by its patch name, so each file is named after its wall.
    const QString surfaces = project + "/Mesh/constant/triSurface/";
    writeStl(surfaces + "blade.stl", {{0.5, 0.5, 0.5}, {1.00005f, 0.5, 0.5}, {0.5, 1, 1}});
    // One corner at x = 1.001 is enough to put the whole wall outside the box, though its other
    // two lie inside. It then belongs to the cylinder of "spare", which is why it turns at 100.
    writeStl(surfaces + "shroud.stl", {{0.5, 0.5, 0.5}, {1.001f, 0.5, 0.5}, {0.5, 1, 1}});
    // Well outside the box but within the cylinder: the corners reach x = 4 at most and are no
    // more than about 4.12 from the x axis, against a length and a radius of 5.
    writeStl(surfaces + "hub.stl", {{4, 0, 1}, {0, 4, 1}, {1, 1, 4}});
    setup.writeU();
    const QString text = zeroFile(setup, "U");
    EXPECT_EQ(entryOf(text, "blade"),
              "    blade\n    {\n        type            rotatingWallVelocity;\n"
              "        origin          (0 0 0);\n        axis            (0 0 1);\n"
              "        omega           -6.28318530718;\n        value           uniform (0 0 0);\n"
              "    }\n");
    EXPECT_TRUE(entryOf(text, "shroud").contains("        omega           10.471975512;\n"))
        << text.toStdString();
    EXPECT_TRUE(entryOf(text, "hub").contains("        omega           10.471975512;\n"));
}

// A project folder copied or renamed to a name with a dot ("rotor.v2") holds the project file
// of its name up to the dot: the writers read its rotating zone there as in "rotor", so the
// rotating frame turns about the zone's own origin and the blade turns with it.
TEST(VelocityField, AFolderNameWithADotKeepsItsRotatingZones)
{
    QTemporaryDir dir;
    QStringList mrf, velocity;
    // Both folders get the same rotor.vrix and the same surface, so the folder name is the only
    // difference between the runs.
    for (const QString& name : {QStringLiteral("rotor"), QStringLiteral("rotor.v2")}) {
        const QString project = dir.path() + "/" + name;
        ::Setup setup;
        setup.setPath(project);
        setup.setInlets({inletOf("in", "Velocity")});
        setup.setWalls({wallOf("blade")});
        setup.rotatingRpm = {{"fan", 120}};
        setup.rotatingAxes = {{"fan", "1 0 0"}};
        // The origin expected below is the first point of the zone, (2 3 4), and not its centre.
        ASSERT_TRUE(writeCaseFile(project + "/rotor.vrix", R"({"02_Mesh": {"zones": [
              {"name": "fan", "rotating": true, "refinement": false, "px1": 2, "py1": 3,
               "pz1": 4, "px2": 3, "py2": 4, "pz2": 5}]}})"));
        // All corners lie between (2 3 4) and (3 4 5), so the blade is inside the zone and has to
        // turn with it.
        writeStl(project + "/Mesh/constant/triSurface/blade.stl",
                 {{2.5, 3.5, 4.5}, {2.6, 3.5, 4.5}, {2.5, 3.6, 4.6}});
        setup.writeMRFProperties();
        setup.writeU();
        mrf << QString::fromUtf8(fileBytes(setup.casePath + "/constant/MRFProperties"));
        velocity << zeroFile(setup, "U");
    }
    // The plain folder is checked against known text first. Otherwise the comparison of the two
    // runs would also pass if both had missed the zone.
    EXPECT_TRUE(mrf[0].contains("    origin              (2 3 4);\n")) << mrf[0].toStdString();
    EXPECT_TRUE(entryOf(velocity[0], "blade").contains("rotatingWallVelocity;\n"
                                                       "        origin          (2 3 4);\n"))
        << velocity[0].toStdString();
    EXPECT_EQ(mrf[1], mrf[0]);
    EXPECT_EQ(velocity[1], velocity[0]);
}

TEST(VelocityField, InterfacesBecomeCyclicSwirlingOrWalls)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // The interface entries follow the patches listed here, so the boundary has to be on disk
    // before writeU. "fan" has only its two halves, while "thin" has a block of its own as well.
    writeMeshBoundary(dir.path(), {"fan_slave", "fan_master", "swirl_master", "swirl_slave", "thin",
                                   "thin_master", "thin_slave"});
    strInterface fan = interfaceOf("fan", "Fan");
    strInterface swirl = interfaceOf("swirl", "fan");
    // The angle is what sets this fan apart from the plain one: its halves get the vrixFanSwirl
    // condition instead of cyclic.
    swirl.swirlAngle = 15;
    // Given as diameters and written as radii: 0.4 becomes a tip radius of 0.2, and 0.1 a hub
    // radius of 0.05.
    swirl.tipDiameter = 0.4;
    swirl.hubDiameter = 0.1;
    strInterface thin = interfaceOf("thin", "Thin wall");
    // A thin wall takes its flow type on both halves and on its own block, and the capital letter
    // makes no difference.
    thin.flowType = "Slip";
    setup.setInterfaces({fan, swirl, thin});
    setup.writeU();
    const QString text = zeroFile(setup, "U");
    EXPECT_TRUE(entryOf(text, "fan_master").contains("type            cyclic;"));
    EXPECT_TRUE(entryOf(text, "fan_slave").contains("type            cyclic;"));
    EXPECT_TRUE(entryOf(text, "fan").isEmpty());  // no block of its own in the mesh
    EXPECT_EQ(entryOf(text, "swirl_master"),
              "    swirl_master\n    {\n        type            vrixFanSwirl;\n"
              "        patchType       cyclic;\n        swirlAngle      15;\n"
              "        reverse         false;\n        origin          (0 0 0);\n"
              "        hubRadius       0.05;\n        tipRadius       0.2;\n"
              "        jump            uniform (0 0 0);\n        value           uniform (0 0 0);\n"
              "    }\n");
    EXPECT_FALSE(entryOf(text, "swirl_slave").isEmpty());
    for (const QString patch : {"thin", "thin_master", "thin_slave"})
        EXPECT_TRUE(entryOf(text, patch).contains("type            slip;")) << patch.toStdString();
}

TEST(PressureFields, KinematicAbsoluteAndSupersonic)
{
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        QStringList present;
    } cases[] = {
        {"incompressible",
         [](::Setup& s) {
             // Incompressible pressure is divided by the density: the outlet's 10 becomes 8, and
             // the inlet's 50, set in the loop below, becomes 40.
             s.fluidMaterial.density = 1.25;
             strOutlet open = outletOf("o", "Open");
             open.pressure = 10;
             s.setOutlets({open});
         },
         {"dimensions      [0 2 -2 0 0 0 0];\ninternalField   uniform 0;\n",
          "    in\n    {\n        type            fixedValue;\n        value           uniform "
          "40;\n",
          "    o\n    {\n        type            fixedValue;\n        value           uniform 8;\n",
          "    w\n    {\n        type            zeroGradient;\n    }\n"}},
        {"compressible without a reference",
         [](::Setup& s) {
             s.flow_type = false;
             // A reference of 0 falls back to 101325. The inlet's gauge value of 50 is added to
             // it, which gives 101375.
             s.pRef = 0;
         },
         {"dimensions      [1 -1 -2 0 0 0 0];\ninternalField   uniform 101325;\n",
          "        value           uniform 101375;\n"}},
        {"species",
         [](::Setup& s) {
             // A species mixture has absolute pressure in pascals, as the dimensions show,
             // although this row leaves flow_type alone.
             s.mixture = true;
             s.mixture_gas1 = "CH4";
             s.mixture_gas2 = "Air";
             s.pRef = 2e5;
         },
         {"dimensions      [1 -1 -2 0 0 0 0];\ninternalField   uniform 200000;\n"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ::Setup setup;
        setup.setPath(dir.path());
        strInlet in = inletOf("in", "Pressure");
        in.pressure = 50;
        setup.setInlets({in});
        setup.setWalls({wallOf("w")});
        // Runs after the common inlet and wall are in place, so a row can add to them or replace
        // them.
        c.configure(setup);
        setup.writeP();
        const QString text = zeroFile(setup, "p");
        for (const QString& line : c.present)
            EXPECT_TRUE(text.contains(line)) << c.name << ": " << line.toStdString() << "\n"
                                             << text.toStdString();
    }

    // A high-speed inlet fixes its pressure from Mach 1 on (about 1.18 at 400 m/s in air).
    for (const double speed : {400.0, 300.0}) {
        QTemporaryDir dir;
        ::Setup setup;
        setup.setPath(dir.path());
        setup.flow_type = false;
        setup.high_speed = true;
        setup.TRef = 288.15;
        strInlet in = inletOf("in", "Velocity", speed);
        // With no temperature of its own the inlet uses TRef. At 288.15 K sound travels at about
        // 340 m/s in air, so 300 m/s is about Mach 0.88 and stays below the limit.
        in.temperature = 0;
        in.pressure = 1000;
        setup.setInlets({in});
        setup.setOutlets({outletOf("out", "Pressure")});
        setup.writeP();
        const QString text = zeroFile(setup, "p");
        // One check for both speeds: the fixed value 101325 + 1000 has to be there at 400 m/s and
        // must be missing at 300.
        EXPECT_EQ(entryOf(text, "in").contains("uniform 102325"), speed == 400.0) << speed;
        EXPECT_TRUE(entryOf(text, "out")
                        .contains("        type            waveTransmissive;\n"
                                  "        field           p;\n"
                                  "        psi             thermo:psi;\n"
                                  "        gamma           1.3"));
    }
}

TEST(PressureFields, FanJumpsAndPorousBaffles)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // Turns the pressure rise into the kinematic jump: 100 / 1.2 is 83.3333333333, written to
    // twelve digits.
    setup.fluidMaterial.density = 1.2;
    // Brings p_rgh into the case; without it writePrgh would leave no file for the loop below.
    setup.heat_transfer = true;
    writeMeshBoundary(dir.path(), {"fan_master", "fan_slave", "back_slave", "back_master", "mesh",
                                   "mesh_master", "mesh_slave"});
    strInterface fan = interfaceOf("fan", "Fan");
    fan.pressureRise = 100;
    strInterface back = interfaceOf("back", "Fan");  // listed slave first: turned over
    back.pressureRise = 100;
    strInterface mesh = interfaceOf("mesh", "Porous");
    // Becomes the inertial coefficient I. With D at 0 and a length of 1 the pressure loss grows
    // with the square of the velocity alone.
    mesh.ksi = 5;
    setup.setInterfaces({fan, back, mesh});
    setup.setWalls({wallOf("w")});
    LogCapture log;
    setup.writeP();
    setup.writePrgh();
    // Both fields have to carry the same jumps, so one set of expectations serves for the two.
    for (const QString field : {"p", "p_rgh"}) {
        const QString text = zeroFile(setup, field);
        EXPECT_EQ(
            entryOf(text, "fan_master"),
            "    fan_master\n    {\n        type            fan;\n"
            "        patchType       cyclic;\n        jumpTable       constant 83.3333333333;\n"
            "        jump            uniform 83.3333333333;\n"
            "        value           $internalField;\n    }\n")
            << field.toStdString();
        // The sign follows the order in the boundary: fan_master stands before its slave and gets
        // the positive jump, back_slave stands before its master and gets the negative one.
        EXPECT_TRUE(entryOf(text, "back_slave").contains("constant -83.3333333333;"));
        EXPECT_EQ(entryOf(text, "mesh_master"),
                  "    mesh_master\n    {\n        type            porousBafflePressure;\n"
                  "        patchType       cyclic;\n        D               0;\n"
                  "        I               5;\n        length          1;\n"
                  "        uniformJump     true;\n        relax           0.1;\n"
                  "        jump            uniform 0;\n"
                  "        value           $internalField;\n    }\n");
        // The block named after the interface itself is not one of the two coupled halves, so it
        // gets no baffle condition.
        EXPECT_TRUE(entryOf(text, "mesh").contains("zeroGradient"));
    }
    // The walls of p_rgh balance the buoyancy force instead of using a zero gradient; rhok is the
    // density field of the Boussinesq solvers.
    EXPECT_EQ(entryOf(zeroFile(setup, "p_rgh"), "w"),
              "    w\n    {\n        type            fixedFluxPressure;\n"
              "        rho             rhok;\n        value           uniform 0;\n    }\n");
    EXPECT_EQ(log.lines, QStringList({"[\u2139\uFE0F Info] p file written (kinematic pressure).",
                                      "[\u2139\uFE0F Info] p_rgh file written."}));

    // Without heat or species there is no p_rgh to write.
    QTemporaryDir other;
    ::Setup plain;
    plain.setPath(other.path());
    plain.writePrgh();
    EXPECT_FALSE(QFile::exists(plain.casePath + "/0/p_rgh"));
}

TEST(TurbulenceFields, InternalValuesAndWallEntries)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    setup.model = 1;
    strInlet a = inletOf("a", "Velocity");
    a.k = 0.5;
    strInlet b = inletOf("b", "Freestream");
    b.k = 1.5;
    strInlet c = inletOf("c", "Velocity");
    // Left out of the internal value, which is the mean of the positive ones: (0.5 + 1.5) / 2 = 1,
    // where counting the zero would give 0.67. The inlet's own entry is raised to 1e-12, so that k
    // stays positive.
    c.k = 0;
    setup.setInlets({a, b, c});
    strOutlet open = outletOf("open", "Open");
    // The two zeros are treated differently: k is raised to 1e-12, while epsilon is taken from the
    // internal field.
    open.k = 0;
    open.epsilon = 0;
    setup.setOutlets({open, outletOf("plain", "Pressure")});
    // The spaces and capitals of " SLIP " must not matter. That wall has a roughness too, but slip
    // comes first, so it gets no rough wall function.
    setup.setWalls(
        {wallOf("smooth"), wallOf("slippery", " SLIP ", 0.001), wallOf("rough", "noSlip", 0.001)});
    setup.writeK();
    setup.writeEpsilon();
    setup.writeOmega();
    setup.writeNut();
    const QString k = zeroFile(setup, "k");
    const QString epsilon = zeroFile(setup, "epsilon");
    const QString omega = zeroFile(setup, "omega");
    const QString nut = zeroFile(setup, "nut");
    EXPECT_TRUE(k.contains("dimensions      [0 2 -2 0 0 0 0];\ninternalField   uniform 1;\n"));
    EXPECT_TRUE(entryOf(k, "c").contains("value           uniform 1e-12;"));
    EXPECT_EQ(entryOf(k, "b"), "    b\n    {\n        type            inletOutlet;\n"
                               "        inletValue      uniform 1.5;\n"
                               "        value           uniform 1.5;\n    }\n");
    // The inlet k entry repeats its number in the value line; here the value refers to the
    // internal field.
    EXPECT_TRUE(entryOf(epsilon, "b").contains("        value           $internalField;\n"));
    EXPECT_TRUE(entryOf(k, "open").contains("inletValue      uniform 1e-12;"));
    // An open outlet without its own dissipation takes the internal value.
    EXPECT_TRUE(entryOf(epsilon, "open").contains("inletValue      uniform 1;"));
    EXPECT_TRUE(entryOf(k, "plain").contains("zeroGradient"));
    EXPECT_EQ(entryOf(k, "smooth"), "    smooth\n    {\n        type            kqRWallFunction;\n"
                                    "        value           uniform 0;\n    }\n");
    EXPECT_EQ(entryOf(epsilon, "smooth"),
              "    smooth\n    {\n        type epsilonWallFunction;\n        value uniform 0;\n"
              "    }\n");
    // Slip walls get no wall function in any field.
    EXPECT_TRUE(entryOf(k, "slippery").contains("zeroGradient"));
    EXPECT_EQ(entryOf(epsilon, "slippery"),
              "    slippery\n    {\n        type zeroGradient;\n    }\n");
    EXPECT_TRUE(entryOf(omega, "slippery").contains("zeroGradient"));
    EXPECT_TRUE(entryOf(nut, "slippery").contains("type            calculated;"));
    // The wall's roughness is written as Ks, the sand-grain height, with a fixed roughness
    // constant Cs of 0.5.
    EXPECT_EQ(entryOf(nut, "rough"),
              "    rough\n    {\n        type            nutkRoughWallFunction;\n"
              "        Ks              uniform 0.001;\n        Cs              uniform 0.5;\n"
              "        value           uniform 0;\n    }\n");
    EXPECT_TRUE(nut.contains("internalField   uniform 0;\n"));
    EXPECT_TRUE(entryOf(nut, "a").contains("type            calculated;"));

    // Without inlets: the fallbacks in the stream's six-digit form.
    QTemporaryDir other;
    ::Setup bare;
    bare.setPath(other.path());
    bare.model = 1;
    bare.writeK();
    bare.writeEpsilon();
    bare.writeOmega();
    EXPECT_TRUE(zeroFile(bare, "k").contains("internalField   uniform 0.0001;\n"));
    EXPECT_TRUE(zeroFile(bare, "epsilon").contains("internalField   uniform 1e-06;\n"));
    EXPECT_TRUE(zeroFile(bare, "omega").contains("internalField   uniform 1e-06;\n"));
    bare.model = 2;
    bare.flow_mode = false;
    // The run above with model 1 left this file behind. It has to go first, or its mere presence
    // would hide whether the next call wrote one.
    QFile::remove(bare.casePath + "/0/epsilon");
    bare.writeEpsilon();
    // This case has had no nut file so far, so nothing needs removing before the check.
    bare.writeNut();
    EXPECT_FALSE(QFile::exists(bare.casePath + "/0/epsilon"));
    EXPECT_FALSE(QFile::exists(bare.casePath + "/0/nut"));
}

TEST(TurbulenceFields, RegionOutletsAndFallbackWalls)
{
    ::Setup setup;
    // Region "a" is recognised by the patch name: fluid-a_out belongs to it and solid_out does
    // not. No path is set, because the functions below write to a stream.
    setup.setOutlets({outletOf("fluid-a_out", "Pressure"), outletOf("solid_out", "Pressure")});
    setup.setWalls({wallOf("fluid-a_wall"), wallOf("wall-solid")});
    // Collects what a boundary writer puts out. QTextStream buffers its text, so without the flush
    // the string could be returned incomplete.
    const auto boundary = [&](const std::function<void(QTextStream&)>& write) {
        QString text;
        QTextStream stream(&text);
        write(stream);
        stream.flush();
        return text;
    };
    // The number is the internal value of the field and the last argument names the region.
    const QString k = boundary([&](QTextStream& o) { writeKBoundary(setup, o, 0.01, "a"); });
    const QString eps =
        boundary([&](QTextStream& o) { writeEpsilonBoundary(setup, o, 0.01, "a"); });
    const QString omega =
        boundary([&](QTextStream& o) { writeOmegaBoundary(setup, o, 0.01, "a"); });
    // The backflow value of k is not the 0.01 passed in, whereas epsilon and omega use that number
    // as it is.
    EXPECT_TRUE(entryOf(k, "fluid-a_out").contains("inletValue      uniform 0.00375;"));
    EXPECT_TRUE(entryOf(eps, "fluid-a_out").contains("inletValue      uniform 0.01;"));
    EXPECT_TRUE(entryOf(omega, "fluid-a_out").contains("value           uniform 0.01;"));
    // An outlet of another region gets no entry at all, since its patch is not part of this
    // region's mesh.
    EXPECT_TRUE(entryOf(k, "solid_out").isEmpty());
    // Refers to the internal field here, where the case with a single region above writes 0.
    EXPECT_TRUE(entryOf(k, "fluid-a_wall").contains("value           $internalField;"));
    // A wall the name test does not place in the region still gets its wall function.
    EXPECT_EQ(entryOf(eps, "wall-solid"),
              "    wall-solid\n    {\n        type epsilonWallFunction;\n"
              "        value $internalField;\n    }\n");
}
