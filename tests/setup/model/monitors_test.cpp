/*
 * Checks the function objects that a Setup adds to an OpenFOAM case to monitor its run: probes,
 * face averages, patch fluxes, wall y+, acoustic power and two-phase output.
 * appendControlDictFunction empties the functions folder of old files, writes one file per object
 * there and rebuilds the functions block of an existing controlDict so that it includes them,
 * while other objects stand in the block as text. The text tests compare the results exactly,
 * since spacing and order are part of what is kept stable. The solver tests then run simpleFoam
 * and interFoam on a small channel and look for the output of the objects.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace vrix::test;

namespace {
solMonPoint entry(const QString& name, const QString& variable, float x = 0, float y = 0,
                  float z = 0, bool enabled = true)
{
    // The fields of solMonPoint are filled by position, with the coordinates before the variable;
    // the helper takes the variable earlier so that tests can leave the coordinates out.
    return solMonPoint{name, x, y, z, variable, enabled};
}

std::string readText(const QString& path)
{
    // As a std::string the content is printed by GoogleTest as readable text when a comparison
    // fails.
    return fileBytes(path).toStdString();
}

// The functions block sits between other entries and holds nested braces, so its end is found only
// by matching braces; stopping at the first closing one would cut old in two and damage what
// follows.
const char* const kControlDict = R"(application simpleFoam;
functions
{
    old { type probes; nested { a 1; } }
}
after { kept yes; }
)";

// A uniform field of the channel mesh in its "0" folder; front and back are symmetry planes.
bool writeChannelField(const QString& caseDir, const char* name, const char* foamClass,
                       const char* dims, const char* internal, const char* patches)
{
    // The quoted name is a regular expression that covers both symmetry planes, so callers supply
    // only inlet, outlet and walls. Each patch needs an entry, or the solver stops while reading
    // the field.
    return writeCaseFile(
        caseDir + "/0/" + name,
        foamDictionary(name,
                       QString("dimensions %1;\ninternalField uniform %2;\nboundaryField\n{\n"
                               "    \"(front|back)\" { type symmetryPlane; }\n%3}\n")
                           .arg(dims, internal, patches),
                       foamClass));
}

// Fields of a turbulent channel for the channel mesh: air at 1 m/s, k-omega SST.
bool writeChannelFields(const QString& caseDir)
{
    const auto field = [&](const char* name, const char* foamClass, const char* dims,
                           const char* internal, const char* patches) {
        return writeChannelField(caseDir, name, foamClass, dims, internal, patches);
    };
    // simpleFoam is incompressible, so p is pressure divided by density, with dimensions m2/s2.
    // The k and omega values give a turbulent viscosity of about 0.01 / 10 = 0.001 m2/s, some 67
    // times the laminar 1.5e-05. The && chain stops at the first file that cannot be written, and
    // the caller then sees false.
    return field("U", "volVectorField", "[0 1 -1 0 0 0 0]", "(1 0 0)",
                 "    inlet { type fixedValue; value uniform (1 0 0); }\n"
                 "    outlet { type zeroGradient; }\n    walls { type noSlip; }\n") &&
           field("p", "volScalarField", "[0 2 -2 0 0 0 0]", "0",
                 "    inlet { type zeroGradient; }\n"
                 "    outlet { type fixedValue; value uniform 0; }\n"
                 "    walls { type zeroGradient; }\n") &&
           field("k", "volScalarField", "[0 2 -2 0 0 0 0]", "0.01",
                 "    inlet { type fixedValue; value uniform 0.01; }\n"
                 "    outlet { type zeroGradient; }\n"
                 "    walls { type kqRWallFunction; value uniform 0.01; }\n") &&
           field("omega", "volScalarField", "[0 0 -1 0 0 0 0]", "10",
                 "    inlet { type fixedValue; value uniform 10; }\n"
                 "    outlet { type zeroGradient; }\n"
                 "    walls { type omegaWallFunction; value uniform 10; }\n") &&
           field("nut", "volScalarField", "[0 2 -1 0 0 0 0]", "0",
                 "    inlet { type calculated; value uniform 0; }\n"
                 "    outlet { type calculated; value uniform 0; }\n"
                 "    walls { type nutkWallFunction; value uniform 0; }\n") &&
           writeCaseFile(caseDir + "/constant/transportProperties",
                         foamDictionary("transportProperties",
                                        "transportModel Newtonian;\nnu 1.5e-05;\n")) &&
           writeCaseFile(caseDir + "/constant/turbulenceProperties",
                         foamDictionary("turbulenceProperties",
                                        "simulationType RAS;\nRAS\n{\n    RASModel kOmegaSST;\n"
                                        "    turbulence on;\n    printCoeffs off;\n}\n"));
}
}  // namespace

TEST(Monitors, ObjectsAreWrittenAndIncluded)
{
    QTemporaryDir dir;
    const QString project = dir.path();
    const QString functions = dir.filePath("Solution/system/functions/");
    // Emptying the functions folder removes plain files such as stale but leaves subfolders alone.
    ASSERT_TRUE(writeCaseFile(functions + "stale", "old"));
    ASSERT_TRUE(QDir().mkpath(functions + "keep"));
    ASSERT_TRUE(writeCaseFile(dir.filePath("Solution/system/controlDict"), kControlDict));
    // This patch list decides which fluxes can be monitored: it has "my inlet" and outlet, but not
    // gone.
    ASSERT_TRUE(writeCaseFile(dir.filePath("Solution/constant/polyMesh/boundary"),
                              "2\n(\nmy inlet\n{\n}\noutlet\n{\n}\n)\n"));

    ::Setup setup;
    // With flow_mode off there is no vrixWallYPlus text, so the block expected below holds only
    // old and the includes.
    setup.flow_mode = false;
    strInlet inlet;
    inlet.geometryName = " my inlet ";
    strOutlet outlet;
    outlet.geometryName = "outlet";
    strOutlet gone;
    gone.geometryName = "gone";
    // The same inlet is given twice, and its name carries outer spaces; a single inletFlux object
    // for the trimmed name must result.
    setup.setInlets({inlet, inlet});
    setup.setOutlets({outlet, gone});
    LogCapture log;
    // Names that begin with "Pnt" share the probes object, and others get a face average each. Ux
    // and Umag both reduce to the field U, so the probes read (U p). The disabled Pnt4 is dropped,
    // while the disabled outlet is still written: the flag holds back probes only. The match is
    // case-sensitive, which makes pnt5 a face average, and noField yields nothing because its
    // variable is blank.
    setup.appendControlDictFunction(
        project, {entry("Pnt1", "Ux", 0.1f, 1e7f, -2.5f), entry("Pnt2", "Umag"),
                  entry("Pnt3", "p"), entry("Pnt4", "T", 0, 0, 0, false), entry("pnt5", "Uy"),
                  entry("outlet", " p ", 0, 0, 0, false), entry("noField", " ")});

    EXPECT_FALSE(QFile::exists(functions + "stale"));
    EXPECT_TRUE(QDir(functions + "keep").exists());
    // Coordinates are floats written in plain, short form: 1e7 appears as 10000000 without an
    // exponent and 0.1f as 0.1 without rounding digits.
    EXPECT_EQ(readText(functions + "myProbes"),
              "myProbes\n{\n    type            probes;\n    libs            (\"libsampling\");\n"
              "    writeControl    timeStep;\n    writeInterval   1;\n"
              "    fields          (U p);\n    probeLocations\n    (\n"
              "        (0.1 10000000 -2.5)\n        (0 0 0)\n        (0 0 0)\n    );\n}\n");
    EXPECT_TRUE(fileBytes(functions + "faceAvg_pnt5").contains("    fields          (U);\n"));
    EXPECT_TRUE(fileBytes(functions + "faceAvg_outlet").contains("    name            outlet;\n"));
    // The space becomes an underscore in the object and file name, but the name entry must keep
    // it, since that has to match the patch in the mesh.
    EXPECT_EQ(readText(functions + "inletFlux_my_inlet"),
              "inletFlux_my_inlet\n{\n    type            surfaceFieldValue;\n"
              "    libs            (\"libfieldFunctionObjects\");\n"
              "    writeControl    timeStep;\n    writeInterval   1;\n    log             true;\n"
              "    writeFields     no;\n    regionType      patch;\n"
              "    name            my inlet;\n    operation       sum;\n"
              "    fields          (phi);\n}\n");
    // A patch the mesh lacks is skipped with a warning rather than written, because the solver
    // could not find it; the other objects are still completed.
    EXPECT_EQ(log.lines,
              QStringList({"[\u26A0\uFE0F Warning] Skipping outlet flux monitor for missing "
                           "patch: gone",
                           "[\u2139\uFE0F Info] Functions written to system/functions/ and "
                           "controlDict updated."}));
    // The block moves to the end of the file with its old object first, followed by the includes
    // for probes, face averages, inlets and outlets. The entries on either side of its former
    // place are kept.
    EXPECT_EQ(readText(dir.filePath("Solution/system/controlDict")),
              "application simpleFoam;\n\nafter { kept yes; }\n\n\nfunctions\n{\n"
              "    old { type probes; nested { a 1; } }\n"
              "    #include \"functions/myProbes\"\n"
              "    #include \"functions/faceAvg_pnt5\"\n"
              "    #include \"functions/faceAvg_outlet\"\n"
              "    #include \"functions/inletFlux_my_inlet\"\n"
              "    #include \"functions/outletFlux_outlet\"\n}\n");
}

TEST(Monitors, ControlDictEdgeCases)
{
    QTemporaryDir dir;
    const QString controlDict = dir.filePath("Solution/system/controlDict");
    ::Setup setup;
    setup.flow_mode = false;
    LogCapture log;
    // With no controlDict in place, the call warns and names the path it tried.
    setup.appendControlDictFunction(dir.path(), {});
    EXPECT_EQ(log.lines, QStringList{"[\u26A0\uFE0F Warning] Could not open controlDict for "
                                     "patching: " +
                                     controlDict});

    // The word functions inside a comment must not be taken for the block; the comment stays as it
    // is and a new block is appended.
    ASSERT_TRUE(writeCaseFile(controlDict, "// functions are below\nendTime 1;\n"));
    // A probe without a variable leaves no field to sample, so myProbes is written as an empty
    // file, which is still included and is harmless as an include.
    setup.appendControlDictFunction(dir.path(), {entry("Pnt1", "")});
    EXPECT_EQ(readText(controlDict), "// functions are below\nendTime 1;\n\n\nfunctions\n{\n"
                                     "    #include \"functions/myProbes\"\n}\n");
    EXPECT_EQ(readText(dir.filePath("Solution/system/functions/myProbes")), "");
    // A second call replaces the block instead of adding another, and the blank lines before it do
    // not grow. The myProbes include goes because its file was removed with the others.
    setup.appendControlDictFunction(dir.path(), {});
    EXPECT_EQ(readText(controlDict), "// functions are below\nendTime 1;\n\n\nfunctions\n{\n}\n");
}

// Run writes its monitors beside every object the case was written with: objects are kept
// by name (one of the same name as Run's own is replaced by it), and so are the block's
// directives, but for an include of an object file the emptied functions folder no longer has.
TEST(Monitors, ObjectsOfTheWrittenCaseAreKept)
{
    QTemporaryDir dir;
    const QString controlDict = dir.filePath("Solution/system/controlDict");
    ASSERT_TRUE(writeCaseFile(dir.filePath("Solution/system/functions/old"), "old {}"));
    // This file lies in system and not in system/functions, so emptying the folder does not touch
    // it and its include remains valid.
    ASSERT_TRUE(writeCaseFile(dir.filePath("Solution/system/extra"), "extra { type probes; }"));
    // The text holds braces that must not be counted, one pair in a line comment before the block
    // and a closing one in the comment inside vrixMach. It also mixes a plain and a quoted object
    // name with three directives, one of which includes a file that is about to be removed.
    ASSERT_TRUE(writeCaseFile(
        controlDict,
        "application sonicFoam;\n// functions { are below }\nlibs (\"libfieldFunctionObjects\");\n"
        "functions\n{\n"
        "vrixWallYPlus\n{ type yPlus; old yes; }\n"
        "vrixMach\n{ type MachNo; field U; result Mach; /* } */ }\n"
        "    #include \"functions/old\"\n"
        "    #include \"extra\"\n"
        "    #includeFunc mag(U)\n"
        "\"vrixEndWrite_air\"\n{ type writeObjects; objects (\".*\"); timeStart 0.001; }\n"
        "}\nendTime 0.001;\n"));
    ::Setup setup;
    setup.appendControlDictFunction(dir.path(), {entry("Pnt1", "p", 0.01f, 0.01f, 0.01f)});
    // Kept objects come first, then the fresh vrixWallYPlus in place of the old one, then the kept
    // directives and last the new include. Only the start of each kept object is indented again;
    // its inner text, comment included, is copied unchanged. The include of functions/old is gone
    // with its file.
    EXPECT_EQ(
        readText(controlDict),
        "application sonicFoam;\n// functions { are below }\nlibs (\"libfieldFunctionObjects\");"
        "\n\nendTime 0.001;\n\n\n"
        "functions\n{\n"
        "    vrixMach\n{ type MachNo; field U; result Mach; /* } */ }\n"
        "    \"vrixEndWrite_air\"\n{ type writeObjects; objects (\".*\"); timeStart 0.001; }\n" +
            setup.wallYPlusFunctionText().toStdString() +
            "    #include \"extra\"\n"
            "    #includeFunc mag(U)\n"
            "    #include \"functions/myProbes\"\n}\n");
}

TEST(Monitors, InlineObjects)
{
    ::Setup setup;
    EXPECT_EQ(setup.wallYPlusFunctionText(),
              "vrixWallYPlus\n{ type yPlus; libs (\"libfieldFunctionObjects\"); useNamePrefix "
              "false; useWallFunction true; executeControl writeTime; writeControl writeTime; "
              "writeInterval 1; }\n");
    // The default acoustic_model gives no acoustic object; setting it to 1 below switches the text
    // on, and the fluid's density of 1.2 is carried into rhoInf.
    EXPECT_TRUE(setup.acousticPowerFunctionText().isEmpty());
    setup.acoustic_model = 1;
    setup.fluidMaterial.density = 1.2;
    EXPECT_TRUE(setup.acousticPowerFunctionText().endsWith(
        "        alphaEps        0.1;\n        rhoInf          1.2;\n"
        "        aRef            343;\n    }\n"));
    // Turning flow_mode off silences both the acoustic and the y+ text, even though acoustic_model
    // is still 1.
    setup.flow_mode = false;
    EXPECT_TRUE(setup.acousticPowerFunctionText().isEmpty());
    EXPECT_TRUE(setup.wallYPlusFunctionText().isEmpty());

    EXPECT_TRUE(setup.vofFunctionObjects().isEmpty());
    // flow_mode is still off here, so the two-phase objects depend on vof and not on that setting.
    setup.vof = true;
    strInlet in;
    in.geometryName = "in";
    strWall baffle;
    baffle.patchMaster = "b_master";
    baffle.patchSlave = "b_slave";
    // The repeated inlet counts once, and the baffle counts as two patches, b_master and b_slave,
    // which makes the three surfaceFieldValue objects expected below.
    setup.inlets = {in, in};
    setup.walls = {baffle};
    const QString text = setup.vofFunctionObjects();
    EXPECT_TRUE(text.startsWith("vrixVofFields\n{ type writeObjects;"));
    EXPECT_EQ(text.count("type surfaceFieldValue;"), 3);
    // The sum is taken over rhoPhi, the mass flux, so that phases of different density add up to a
    // mass flow rather than a volume flow.
    EXPECT_TRUE(text.contains("vrixVofMassFlow_b_slave\n{ type surfaceFieldValue; libs "
                              "(\"libfieldFunctionObjects\"); regionType patch; name b_slave; "
                              "operation sum; fields (rhoPhi);"));
}

TEST(Monitors, MultiRegionPointsAreSortedByRegion)
{
    QTemporaryDir dir;
    // The zone names are the region names of the case, with air first.
    ASSERT_TRUE(writeCaseFile(dir.filePath("Mesh/constant/polyMesh/cellZones"),
                              "names 2 (air heater)"));
    ASSERT_TRUE(writeCaseFile(dir.filePath("Solution/system/controlDict"), "endTime 1;"));
    ::Setup setup;
    setup.setPath(dir.path());
    setup.simulation_type = 2;
    setup.heat_transfer = true;
    strInlet in;
    in.geometryName = "inlet";
    setup.inlets = {in};
    // The locator answers nothing for x = 0.1 and HEATER for x = 0.9. The first point therefore
    // falls back to the first region, air, and the second is matched to heater in spite of its
    // letter case.
    setup.setRegionLocator([](const QString&, double x, double, double) {
        return x > 0.5 ? QStringLiteral("HEATER") : QString();
    });
    setup.appendControlDictFunction(dir.path(),
                                    {entry("Pnt1", "T", 0.1f), entry("Pnt2", "T", 0.9f)});
    const QByteArray probes = fileBytes(dir.filePath("Solution/system/functions/myProbes"));
    // One file holds an object for each region in turn, named after it, because a probes object
    // samples a single region's mesh.
    EXPECT_TRUE(probes.startsWith("myProbes_air\n{"));
    EXPECT_TRUE(probes.contains("    region          air;\n"));
    EXPECT_TRUE(probes.contains("}\nmyProbes_heater\n{"));
    EXPECT_TRUE(probes.contains("        (0.9 0 0)\n    );\n}\n"));
    EXPECT_TRUE(fileBytes(dir.filePath("Solution/system/controlDict")).contains(
        "vrixWallYPlus_air\n{ type yPlus;"));
    EXPECT_FALSE(QFile::exists(dir.filePath("Solution/system/functions/inletFlux_inlet")));
}

TEST(Monitors, TheSolverRunsTheObjects)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString solution = dir.filePath("Solution");
    // The mesh goes straight into Solution, where the solver runs. The test writes no controlDict
    // of its own and relies on the one that comes with the channel case.
    ASSERT_TRUE(makeChannelMesh(solution));
    ASSERT_TRUE(writeChannelFields(solution));
    ::Setup setup;
    strInlet in;
    in.geometryName = "inlet";
    strOutlet out;
    out.geometryName = "outlet";
    setup.setInlets({in});
    setup.setOutlets({out});
    setup.appendControlDictFunction(dir.path(), {entry("Pnt1", "Ux", 0.45f, 0.15f, 0.05f),
                                                 entry("Pnt2", "p", 0.25f, 0.25f, 0.15f),
                                                 entry("outlet", "p")});
    QString log;
    // A solver that fails leaves nothing worth checking, so the test ends here and prints the
    // solver's log.
    ASSERT_TRUE(runFoamTool(solution, "simpleFoam", {}, &log)) << log.toStdString();
    // Function objects that write data get a folder of their own name under postProcessing, so
    // finding it shows that the solver accepted the object and ran it.
    const QStringList objects =
        QDir(solution + "/postProcessing").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const char* name :
         {"myProbes", "faceAvg_outlet", "inletFlux_inlet", "outletFlux_outlet", "vrixWallYPlus"})
        EXPECT_TRUE(objects.contains(name)) << name << " in " << objects.join(' ').toStdString();
    // The folder 0 is the start time, and probes write one file per field. The monitor for Ux
    // therefore ends up in the file U.
    EXPECT_TRUE(QFile::exists(solution + "/postProcessing/myProbes/0/U"));
    EXPECT_TRUE(QFile::exists(solution + "/postProcessing/vrixWallYPlus/0/yPlus.dat"));
}

namespace {
// A laminar two-phase channel for interFoam on the channel mesh: phase1 fills the channel and
// enters at the inlet at 0.1 m/s.
bool writeTwoPhaseChannel(const QString& caseDir)
{
    // The class in the file header has to suit the content: plain dictionaries use the default,
    // while g must be declared as a uniformDimensionedVectorField.
    const auto file = [&](const QString& path, const char* object, const QString& body,
                          const char* foamClass = "dictionary") {
        return writeCaseFile(caseDir + "/" + path, foamDictionary(object, body, foamClass));
    };
    const auto field = [&](const char* name, const char* foamClass, const char* dims,
                           const char* internal, const char* patches) {
        return writeChannelField(caseDir, name, foamClass, dims, internal, patches);
    };
    // interFoam works with real densities, so p_rgh is in Pa, unlike the kinematic p of
    // simpleFoam. Five fixed steps of 0.001 s reach the end time 0.005, and writeInterval 5 makes
    // that the one write after the start, which is the folder the test looks into. The
    // fixedFluxPressure condition at inlet and walls sets the pressure gradient to match the
    // prescribed velocity under gravity.
    return field("U", "volVectorField", "[0 1 -1 0 0 0 0]", "(0.1 0 0)",
                 "    inlet { type fixedValue; value uniform (0.1 0 0); }\n"
                 "    outlet { type zeroGradient; }\n    walls { type noSlip; }\n") &&
           field("p_rgh", "volScalarField", "[1 -1 -2 0 0 0 0]", "0",
                 "    inlet { type fixedFluxPressure; value uniform 0; }\n"
                 "    outlet { type fixedValue; value uniform 0; }\n"
                 "    walls { type fixedFluxPressure; value uniform 0; }\n") &&
           field("alpha.phase1", "volScalarField", "[0 0 0 0 0 0 0]", "1",
                 "    inlet { type fixedValue; value uniform 1; }\n"
                 "    outlet { type zeroGradient; }\n    walls { type zeroGradient; }\n") &&
           file("constant/transportProperties", "transportProperties",
                "phases (phase1 phase2);\n"
                "phase1 { transportModel Newtonian; nu 1e-06; rho 1000; }\n"
                "phase2 { transportModel Newtonian; nu 1.48e-05; rho 1; }\nsigma 0.07;\n") &&
           file("constant/g", "g", "dimensions [0 1 -2 0 0 0 0];\nvalue (0 -9.81 0);\n",
                "uniformDimensionedVectorField") &&
           file("constant/turbulenceProperties", "turbulenceProperties",
                "simulationType laminar;\n") &&
           file("system/controlDict", "controlDict",
                "application interFoam;\nstartFrom startTime;\nstartTime 0;\nstopAt endTime;\n"
                "endTime 0.005;\ndeltaT 0.001;\nwriteControl timeStep;\nwriteInterval 5;\n"
                "writeFormat ascii;\nwritePrecision 6;\ntimeFormat general;\n"
                "runTimeModifiable false;\nadjustTimeStep no;\nmaxCo 1;\nmaxAlphaCo 1;\n") &&
           file("system/fvSchemes", "fvSchemes",
                "ddtSchemes { default Euler; }\ngradSchemes { default Gauss linear; }\n"
                "divSchemes\n{\n    div(rhoPhi,U) Gauss linearUpwind grad(U);\n"
                "    div(phi,alpha) Gauss vanLeer;\n    div(phirb,alpha) Gauss linear;\n"
                "    div(((rho*nuEff)*dev2(T(grad(U))))) Gauss linear;\n}\n"
                "laplacianSchemes { default Gauss linear corrected; }\n"
                "interpolationSchemes { default linear; }\nsnGradSchemes { default corrected; }\n") &&
           file("system/fvSolution", "fvSolution",
                "solvers\n{\n"
                "    \"alpha.phase1.*\" { nAlphaCorr 2; nAlphaSubCycles 1; cAlpha 1; MULESCorr yes; "
                "nLimiterIter 5; solver smoothSolver; smoother symGaussSeidel; tolerance 1e-8; "
                "relTol 0; }\n"
                "    \"pcorr.*\" { solver PCG; preconditioner DIC; tolerance 1e-5; relTol 0; }\n"
                "    p_rgh { solver PCG; preconditioner DIC; tolerance 1e-7; relTol 0.05; }\n"
                "    p_rghFinal { $p_rgh; relTol 0; }\n"
                "    U { solver smoothSolver; smoother symGaussSeidel; tolerance 1e-6; relTol 0; }\n"
                "}\nPIMPLE { momentumPredictor no; nOuterCorrectors 1; nCorrectors 3; "
                "nNonOrthogonalCorrectors 0; }\n");
}
}  // namespace

// The two-phase objects must be ones the two-phase solver accepts: one mass-flow sum per patch
// (a single object over several patches is refused) and the phase fields written at write time.
TEST(Monitors, TheTwoPhaseSolverRunsItsObjects)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString solution = dir.filePath("Solution");
    ASSERT_TRUE(makeChannelMesh(solution));
    ASSERT_TRUE(writeTwoPhaseChannel(solution));
    ::Setup setup;
    setup.vof = true;
    // With flow_mode off the y+ object stays out, while the two-phase objects are still written.
    setup.flow_mode = false;
    strInlet in;
    in.geometryName = "inlet";
    strOutlet out;
    out.geometryName = "outlet";
    strWall walls;
    walls.geometryName = "walls";
    // Symmetry planes are handed over as well, since the test expects a mass-flow object on all
    // five patches of the channel.
    strSymmetry front, back;
    front.geometryName = "front";
    back.geometryName = "back";
    setup.setInlets({in});
    setup.setOutlets({out});
    setup.setWalls({walls});
    setup.setSymmetries({front, back});
    // No points are given, so the run has no probes or face averages.
    setup.appendControlDictFunction(dir.path(), {});
    QString log;
    ASSERT_TRUE(runFoamTool(solution, "interFoam", {}, &log)) << log.toStdString();
    const QStringList objects =
        QDir(solution + "/postProcessing").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const char* patch : {"inlet", "outlet", "walls", "front", "back"}) {
        const QString name = QString("vrixVofMassFlow_") + patch;
        EXPECT_TRUE(objects.contains(name)) << name.toStdString() << " in "
                                            << objects.join(' ').toStdString();
    }
    // The case itself supplies only alpha.phase1 and no rho field, so these two files show that
    // the writeObjects entry took effect at the write time.
    EXPECT_TRUE(QFile::exists(solution + "/0.005/alpha.phase2"));
    EXPECT_TRUE(QFile::exists(solution + "/0.005/rho"));
}
