/*
 * Runs the writers of Setup in a temporary project and checks the case files they leave in the
 * system folder. Most expectations sit in tables: a lambda changes some Setup fields,
 * controlDictOf writes the dictionary and returns its text, and a loop looks for fragments that
 * must or must not be there. The number, interval and decomposition helpers are called directly
 * with values. One test hands the written files to the OpenFOAM tools and is skipped where those
 * are not installed. Each test with a Setup calls setPath before a writer, so the output lands in
 * the temporary folder.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "setup/writers/controldict.h"
#include "setup/writers/decomposition.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;

namespace {

QString controlDictOf(const std::function<void(::Setup&)>& configure)
{
    // Deletes the folder with everything in it when the function returns, so the file has to be
    // read before that.
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // Set before configure runs, so a row that needs turbulence can switch it on again, as the
    // SST-SAS row does.
    setup.flow_mode = false;
    configure(setup);
    setup.writeControlDict();
    return QString::fromUtf8(fileBytes(setup.casePath + "/system/controlDict"));
}

}  // namespace

TEST(CaseFile, NumbersIgnoreTheLocaleAndKeepTheExponentForm)
{
    // A default-constructed QLocale takes the current default. It is kept because setDefault acts
    // on the whole process and would change the number format of later tests.
    const QLocale saved;
    // German writes a decimal comma: a number formatted by the locale would come out as 0,85,
    // which OpenFOAM does not read as one number.
    QLocale::setDefault(QLocale(QLocale::German));
    // The digits are significant ones, not decimals: 1/3 at 6 gives 0.333333, and the fifteen
    // digits of 123456789012345 are cut at 12 to 1.23456789012e+14. Trailing zeros are dropped and
    // the exponent has at least two digits.
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {{1e-5, 12, "1e-05"},        {0.001, 12, "0.001"},
                 {101325.0, 12, "101325"},   {0.85, 12, "0.85"},
                 {1.0 / 3.0, 6, "0.333333"}, {10.1000003815, 16, "10.1000003815"},
                 {2.5e-7, 16, "2.5e-07"},    {123456789012345.0, 12, "1.23456789012e+14"}};
    // EXPECT and not ASSERT: a mismatch must not leave the function before the saved locale is put
    // back.
    for (const auto& c : cases)
        EXPECT_EQ(vrix::casefile::number(c.value, c.digits), c.text) << c.value;
    QLocale::setDefault(saved);
}

TEST(ControlDict, TimeControlsFollowTheRunKind)
{
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"steady incompressible",
         [](::Setup& s) { s.iteration_number = 5000; },
         {"application     simpleFoam;\n\n", "deltaT          1;\n", "endTime         5000;\n",
          "writeControl    timeStep;\n", "writeInterval   1000;\n", "timePrecision   6;\n",
          "writePrecision  6;\n"},
         {"adjustTimeStep", "functions"}},
        {"steady with no iterations",
         [](::Setup& s) { s.iteration_number = 0; },
         {"endTime         0;\n", "writeInterval   1;\n"},
         {}},
        {"plain transient",
         [](::Setup& s) {
             s.steady = false;
             s.time_step = 0.001;
             // Goes to endTime unchanged, so 2 is a time and not a number of steps. It also
             // becomes the timeStart of vrixEndWrite, which runs at each step but only from there
             // on. The write interval of 50 does count steps.
             s.total_step = 2;
             s.write_interval = 50;
         },
         {"application     pimpleFoam;", "deltaT          0.001;\n", "endTime         2;\n",
          "writeControl    timeStep;\n", "writeInterval   50;\n", "timePrecision   12;\n",
          "adjustTimeStep  no;\n",
          // The last step is saved also when the end time is not a save of the schedule.
          "vrixEndWrite\n{ type writeObjects; libs (\"libutilityFunctionObjects\"); objects "
          "(\".*\"); writeOption autoWrite; executeControl timeStep; writeControl timeStep; "
          "writeInterval 1; timeStart 2; }\n"},
         {"maxCo"}},
        {"adaptive transient",
         [](::Setup& s) {
             s.steady = false;
             s.adaptive = true;
             s.time_step = 0.001;
             // With a varying step the interval is turned into time: 50 steps of 0.001 give 0.05,
             // and adjustableRunTime makes the solver hit those times. The time step itself
             // becomes the upper limit, maxDeltaT.
             s.write_interval = 50;
         },
         {"writeControl    adjustableRunTime;\n", "writeInterval   0.05;\n",
          "adjustTimeStep  yes;\nmaxCo           2.0;\nmaxDeltaT       0.001;\n"},
         {}},
        {"adaptive SST-SAS",
         [](::Setup& s) {
             s.steady = false;
             s.adaptive = true;
             s.flow_mode = true;
             // The Courant limit falls from 2.0 in the row above to 0.5 for this model. The old
             // value is listed as absent, so that a second maxCo line cannot slip through.
             s.model = 3;
         },
         {"maxCo           0.5;\n"},
         {"maxCo           2.0;"}},
        {"high-speed transient is plain",
         [](::Setup& s) {
             s.steady = false;
             s.flow_type = false;
             s.high_speed = true;
             // Prints as 0.0001, while the 1e-05 of the next row keeps its exponent: the general
             // format changes to exponents below 1e-4.
             s.time_step = 1e-4;
             s.write_interval = 7;
         },
         {"application     sonicFoam;", "deltaT          0.0001;\n", "writeInterval   7;\n",
          "adjustTimeStep  no;\n"},
         {}},
        {"high-speed steady",
         [](::Setup& s) {
             s.flow_type = false;
             s.high_speed = true;
             // Too few for the run, which is stretched to 20000 pseudo-steps: 20000 times 1e-05
             // gives the end time 0.2. Saving every 500 steps gives the interval 0.005.
             s.iteration_number = 100;
         },
         {"deltaT          1e-05;\n", "endTime         0.2;\n",
          "writeControl    adjustableRunTime;\nwriteInterval   0.005;\n",
          "maxCo           0.5;\nmaxDeltaT       5e-05;\n"},
         {}},
        // Longer than the 20000 pseudo-steps a high-speed steady run takes at least: the
        // interval divides the run, so its end is a write time.
        {"high-speed steady, 20100 iterations",
         [](::Setup& s) {
             s.flow_type = false;
             s.high_speed = true;
             // 500 does not divide 20100, but 402 does, fifty times. So the interval is 402 times
             // 1e-05, which is 0.00402, and the end is 20100 times 1e-05, which is 0.201.
             s.iteration_number = 20100;
         },
         {"endTime         0.201;\n", "writeControl    adjustableRunTime;\nwriteInterval   0.00402;\n"},
         {}},
        {"steady combustion",
         [](::Setup& s) {
             s.flow_type = false;
             s.heat_transfer = true;
             s.mixture = true;
             s.combustion_model = 1;
             s.iteration_number = 1500;
             // Turns iterations into time: 1500 of them make an end time of 1.5, and the write
             // interval of 750 iterations becomes 0.75.
             s.time_step = 0.001;
         },
         {"application     rhoReactingFoam;", "deltaT          0.001;\n", "endTime         1.5;\n",
          "writeControl    adjustableRunTime;\nwriteInterval   0.75;\n", "adjustTimeStep  yes;\n"},
         // Laminar combustion runs on OpenFOAM's own reacting mixture.
         {"libvrixCombustionThermo"}},
        // Eddy dissipation needs the one-step mixture of the combustion plug-in; a swirling fan
        // the fan plug-in, named after it.
        {"turbulent combustion with a swirling fan",
         [](::Setup& s) {
             s.flow_type = false;
             s.heat_transfer = true;
             s.mixture = true;
             s.combustion_model = 1;
             s.flow_mode = true;
             strInterface fan;
             fan.geometryName = "fan";
             fan.interfaceType = "Fan";
             fan.swirlAngle = 15;
             // The libs list is matched whole, closing bracket included, so a further library or
             // another order fails the row as well.
             s.interfaces = {fan};
         },
         {"libs\n(\n    \"libfieldFunctionObjects\"\n    \"libvrixCombustionThermo\"\n"
          "    \"libvrixFan\"\n);\n\n"},
         {}},
        // Heat transfer on an incompressible fluid runs on the Boussinesq solvers, with buoyancy
        // or without (gravity 0 then leaves the temperature no effect on the flow).
        {"heated, laminar",
         [](::Setup& s) {
             s.heat_transfer = true;
             s.flow_mode = false;
         },
         {"application     buoyantBoussinesqSimpleFoam;"},
         {"functions"}},
        {"heated, turbulent transient",
         [](::Setup& s) {
             s.heat_transfer = true;
             s.flow_mode = true;
             s.steady = false;
         },
         {"application     buoyantBoussinesqPimpleFoam;"},
         {}},
        {"Boussinesq with buoyancy",
         [](::Setup& s) {
             s.heat_transfer = true;
             s.buoyancy = true;
         },
         {"application     buoyantBoussinesqSimpleFoam;"},
         {}},
        {"Boussinesq with radiation",
         [](::Setup& s) {
             s.heat_transfer = true;
             s.radiation_model = 1;
         },
         {"application     buoyantBoussinesqSimpleFoam;",
          "libs\n(\n    \"libfieldFunctionObjects\"\n    \"libradiationModels\"\n);\n\n"},
         // Not in the OpenFOAM build the cases run on: a solver naming them stops at start-up.
         {"libviewFactorModels", "libthermoTools"}},
        // The gauge pressure the Result stage shows is a difference of absolute pressures (and
        // a heating one of temperatures) written to twelve digits.
        {"compressible JANAF gas",
         [](::Setup& s) {
             s.flow_type = false;
             s.steady = false;
             // The end time comes back as timeStart of vrixMachEnd: an object that runs at each
             // step but starts at 0.001 acts only at the end of the run.
             s.total_step = 0.001;
             s.fluidMaterial.thermoModel = "janaf";
         },
         {"application     rhoPimpleFoam;", "writePrecision  12;\n",
          "functions\n{\nvrixMach\n{ type MachNo; libs (\"libfieldFunctionObjects\"); field U; "
          "result Mach; executeControl writeTime; writeControl writeTime; }\n"
          // The end, saved off the schedule, gets its Mach number too.
          "vrixMachEnd\n{ type MachNo; libs (\"libfieldFunctionObjects\"); field U; result Mach; "
          "executeControl timeStep; writeControl timeStep; writeInterval 1; timeStart 0.001; }\n"
          "vrixEndWrite\n"},
         {"region"}},
        {"steady JANAF gas",
         [](::Setup& s) {
             s.flow_type = false;
             // A steady run gets no end objects: its write interval divides the iterations, so the
             // last one is a regular save and vrixMach covers it.
             s.fluidMaterial.thermoModel = "janaf";
         },
         {"application     rhoSimpleFoam;", "writePrecision  12;\n", "vrixMach\n"},
         {"vrixMachEnd", "vrixEndWrite"}},
        {"heated Boussinesq",
         [](::Setup& s) { s.heat_transfer = true; },
         {"writePrecision  12;\n"},
         {"writePrecision  6;"}},
    };
    for (const auto& c : cases) {
        // Each row starts from a new Setup in a new folder, so nothing set by one row carries over
        // to the next.
        const QString text = controlDictOf(c.configure);
        // A wrong header or a missing application line stops the whole table, since the remaining
        // rows would fail in the same way.
        ASSERT_TRUE(text.startsWith("FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                                    "    class       dictionary;\n    location    \"system\";\n"
                                    "    object      controlDict;\n}\n\napplication     "))
            << c.name;
        // The fragments are searched one by one, so their order in the file is checked only where
        // one string spans several lines.
        for (const QString& line : c.present)
            EXPECT_TRUE(text.contains(line)) << c.name << ": " << line.toStdString() << "\n"
                                             << text.toStdString();
        for (const QString& line : c.absent)
            EXPECT_FALSE(text.contains(line)) << c.name << ": " << line.toStdString();
    }
}

// The solver writes only at multiples of the interval: one that does not divide the run loses
// the iterations after the last multiple.
TEST(ControlDict, SteadyWriteIntervalDividesTheRun)
{
    // 2500 gives 625, its largest divisor up to 1000. 2018 has only 2 below that limit, which
    // would mean far too many writes, so it takes 1009, just above. 3001 is prime and is written
    // once, at its end. Zero and negative counts give 1, so the interval is never zero.
    const struct {
        int iterations;
        int interval;
    } cases[] = {{-3, 1},    {0, 1},      {1, 1},      {7, 7},       {1000, 1000},
                 {5000, 1000}, {1500, 750}, {2500, 625}, {1001, 1001}, {1009, 1009},
                 {2018, 1009}, {3001, 3001}, {999999, 999}};
    for (const auto& c : cases)
        EXPECT_EQ(steadyWriteInterval(c.iterations), c.interval) << c.iterations;
    // Checks the rule for every length up to 30000. A run shorter than 500 has to be its own
    // interval, because the lower bound is then n itself: one write, at the end.
    for (int n = 1; n <= 30000; ++n) {
        const int interval = steadyWriteInterval(n);
        ASSERT_EQ(n % interval, 0) << n;
        // No more than twice the writes of one every 1000 iterations.
        ASSERT_GE(interval, std::min(n, 500)) << n;
    }
    // The largest 32-bit int is a prime, so its one usable interval is itself. The search has to
    // get there without overflowing.
    EXPECT_EQ(steadyWriteInterval(2147483647), 2147483647);
    // With a smaller most, as high-speed steady runs take it.
    EXPECT_EQ(steadyWriteInterval(20000, 500), 500);
    EXPECT_EQ(steadyWriteInterval(20100, 500), 402);
    // A prime again: no divisor near 500 exists, so the run is saved once, at its end.
    EXPECT_EQ(steadyWriteInterval(20011, 500), 20011);
    // Ties the helper to the writer: the dictionary has to carry the interval computed for its own
    // end time.
    EXPECT_TRUE(controlDictOf([](::Setup& s) { s.iteration_number = 1500; })
                    .contains("endTime         1500;\n\nwriteControl    timeStep;\n"
                              "writeInterval   750;\n"));
}

TEST(ControlDict, LockedFileIsLoggedAndTheOthersAreStillWritten)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // A folder where the file should be: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(setup.casePath + "/system/fvSchemes/held"));
    // Starts after the preparation, so the lines checked by index below come from the three
    // writers alone.
    LogCapture log;
    setup.writeControlDict();
    setup.writeFvSchemes();
    setup.writeDecomposeParDict();
    // Has to be an ASSERT, because the checks below index into the list.
    ASSERT_EQ(log.lines.size(), 3);
    EXPECT_TRUE(
        log.lines[0].endsWith("controlDict written: " + setup.casePath + "/system/controlDict"));
    EXPECT_EQ(log.lines[1], "[\u274C Error][ERR033] Failed to write fvSchemes.");
    EXPECT_TRUE(log.lines[2].endsWith("decomposeParDict file written."));
    // The failed write must leave what stood in its place untouched, contents included.
    EXPECT_TRUE(QFileInfo(setup.casePath + "/system/fvSchemes/held").isDir());
    EXPECT_FALSE(fileBytes(setup.casePath + "/system/decomposeParDict").isEmpty());
}

TEST(Ignition, RemovesTheInactiveDictionaryAndReportsWhenItCannot)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    const QString dict = setup.casePath + "/system/setFieldsDict";
    QString error;
    // Nothing here switches ignition on, so the dictionary must not exist afterwards. Finding none
    // to remove counts as success.
    EXPECT_TRUE(setup.writeIgnition(&error));
    ASSERT_TRUE(writeCaseFile(dict, "x"));
    EXPECT_TRUE(setup.writeIgnition(&error));
    EXPECT_FALSE(QFileInfo::exists(dict));
    // A successful call leaves the message empty, so a caller may show whatever it finds there.
    EXPECT_TRUE(error.isEmpty());
    // A folder with something in it takes the place of the file, so removing it as a file fails.
    ASSERT_TRUE(QDir().mkpath(dict + "/held"));
    EXPECT_FALSE(setup.writeIgnition(&error));
    EXPECT_EQ(error, "Could not remove the inactive ignition dictionary.");
    // The message is optional: without a pointer the failure shows in the result alone.
    EXPECT_FALSE(setup.writeIgnition());
}

TEST(Decomposition, FactorsMultiplyToTheCoresAndSplitTheLongestExtents)
{
    // For 6 cores, cutting the 0.8 side in three leaves pieces of about 0.27, shorter than the 0.4
    // side, which therefore takes the remaining factor 2. The prime 7 cannot be shared out and
    // goes to the longest side whole. No cores count as one, and extents of zero still give a
    // valid split.
    const struct {
        int cores;
        QVector3D extent;
        std::array<int, 3> n;
    } cases[] = {{1, {1, 1, 1}, {1, 1, 1}},
                 {0, {}, {1, 1, 1}},
                 {2, {0.2f, 0.8f, 0.4f}, {1, 2, 1}},
                 {6, {0.8f, 0.4f, 0.2f}, {3, 2, 1}},
                 {8, {1, 1, 1}, {2, 2, 2}},
                 {7, {0.1f, 0.1f, 5}, {1, 1, 7}},
                 {4, {}, {2, 2, 1}}};
    for (const auto& c : cases)
        EXPECT_EQ(hierarchicalFactors(c.cores, c.extent), c.n) << c.cores;
}

// The written dictionaries as the OpenFOAM tools read them: decomposePar splits the channel
// mesh with the written controlDict and decomposeParDict, foamDictionary parses each fvSchemes.
TEST(CaseWriters, OpenFoamReadsTheWrittenDictionaries)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString mesh = dir.filePath("Mesh");
    ChannelLayout layout;
    layout.nx = 20;
    layout.ny = 6;
    layout.nz = 3;
    ASSERT_TRUE(makeChannelMesh(mesh, layout));
    ::Setup setup;
    setup.setPath(dir.path());
    setup.num_core = 2;
    // OpenFOAM tools read system/controlDict when they start, so decomposePar depends on this file
    // as much as on its own dictionary.
    setup.writeControlDict();
    setup.writeDecomposeParDict();
    EXPECT_TRUE(QString::fromUtf8(fileBytes(setup.casePath + "/system/decomposeParDict"))
                    .contains("    n           (2 1 1);\n"));
    // decomposePar takes the mesh from the case it runs in, not from the project's Mesh folder.
    // QFile::copy makes no folders, so the target has to exist first.
    ASSERT_TRUE(QDir().mkpath(setup.casePath + "/constant/polyMesh"));
    for (const QString& name : QDir(mesh + "/constant/polyMesh").entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(mesh + "/constant/polyMesh/" + name,
                                setup.casePath + "/constant/polyMesh/" + name));
    QString output;
    ASSERT_TRUE(runFoamTool(setup.casePath, "decomposePar", {}, &output)) << output.toStdString();
    // The parts are numbered from 0, so processor1 is the second and last of the two.
    EXPECT_TRUE(QFileInfo::exists(setup.casePath + "/processor1/constant/polyMesh/faces"));
    EXPECT_FALSE(output.contains("FOAM FATAL"));

    const std::function<void(::Setup&)> variants[] = {
        [](::Setup&) {},
        [](::Setup& s) { s.heat_transfer = true; },
        [](::Setup& s) {
            s.flow_type = false;
            s.high_speed = true;
        },
        [](::Setup& s) {
            s.flow_type = false;
            s.steady = false;
            s.model = 1;
        },
    };
    for (const auto& configure : variants) {
        // Takes back what the previous variant set. The path is given again afterwards, before the
        // writer needs casePath.
        setup.resetState();
        setup.setPath(dir.path());
        configure(setup);
        setup.writeFvSchemes();
        // The tool has to parse the file to print it, so a syntax error shows up here, as would a
        // macro that cannot be expanded.
        ASSERT_TRUE(runFoamTool(setup.casePath, "foamDictionary",
                                {setup.casePath + "/system/fvSchemes", "-expand"}, &output))
            << output.toStdString();
        EXPECT_TRUE(output.contains("divSchemes")) << output.toStdString();
    }
}

// The writers are slots of Setup: a caller that knows only their names reaches them, with their
// arguments and results.
TEST(CaseWriters, AreSlotsReachableByName)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // The name is looked up at run time, so a renamed writer, or one that is no longer a slot,
    // still compiles and fails only here. A direct connection runs it before the call returns, so
    // the files can be checked right after.
    for (const char* writer : {"writeControlDict", "writeFvSchemes", "writeFvSolution", "writeU"})
        EXPECT_TRUE(QMetaObject::invokeMethod(&setup, writer, Qt::DirectConnection)) << writer;
    for (const char* file : {"system/controlDict", "system/fvSchemes", "system/fvSolution", "0/U"})
        EXPECT_TRUE(QFileInfo::exists(setup.casePath + "/" + file)) << file;

    QString error;
    // Starts as true, so the false expected below can only come from the writer's result.
    bool written = true;
    ASSERT_TRUE(QDir().mkpath(setup.casePath + "/system/setFieldsDict/held"));
    EXPECT_TRUE(QMetaObject::invokeMethod(&setup, "writeIgnition", Qt::DirectConnection,
                                          Q_RETURN_ARG(bool, written), Q_ARG(QString*, &error)));
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "Could not remove the inactive ignition dictionary.");
    // indexOfSlot gives -1 for an unknown slot and compares normalized signatures: no spaces, and
    // a const reference written as a plain value.
    const QMetaObject* meta = setup.metaObject();
    EXPECT_GE(meta->indexOfSlot("writeVofCase(QString*)"), 0);
    EXPECT_GE(meta->indexOfSlot("writeIncompAlphaTBoundary(QTextStream&,QString)"), 0);
}
