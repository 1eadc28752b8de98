#include "setup/model/boundaryrewriters.h"
#include "setup/model/foamcases.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/casegeneration.h"
#include "support/channelcase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace vrix::test;

namespace {

// Every file of the folder with its bytes, by relative path.
QMap<QString, QByteArray> folderFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), fileBytes(path));
    }
    return files;
}

QString applicationOf(const QString& caseDir)
{
    const QRegularExpression pattern(QStringLiteral("application\\s+(\\w+);"));
    return pattern.match(QString::fromUtf8(fileBytes(caseDir + "/system/controlDict"))).captured(1);
}

// The channel's records with air as the fluid.
void prepareChannel(::Setup& setup, int iterations = 3)
{
    setChannelRecords(setup, iterations);
    setup.fluidMaterial = lookupMaterial(QStringLiteral("Air"));
}

void heated(::Setup& s, const QString& wallType = QStringLiteral("fixedValue"))
{
    s.heat_transfer = true;
    s.walls[0].thermalType = wallType;
    s.walls[0].temperature = 320;
    s.walls[0].heatFlux = 500;
    s.walls[0].ambientTemperature = 330;
}

void sutherlandGases(::Setup& s)
{
    s.combustion_materials = defaultSpeciesMaterials();
    for (setupMaterial& m : s.combustion_materials)
        m.transportModel = QStringLiteral("sutherland");
}

// A grey medium that absorbs, as P1 needs.
void participating(::Setup& s)
{
    s.radiation_model = 2;
    s.fluidMaterial.radiation_absorption = 0.5;
    s.fluidMaterial.radiation_emission = 0.5;
    s.fluidMaterial.radiationSpecified = true;
}

void transient(::Setup& s, double dt = 0.001)
{
    s.steady = false;
    s.time_step = dt;
    s.total_step = 3 * dt;
    s.write_interval = 3;
}

void gasMixture(::Setup& s)
{
    s.flow_type = false;
    s.mixture = true;
    s.mixture_gas1 = QStringLiteral("CH4");
    s.mixture_gas2 = QStringLiteral("Air");
    s.inlets[0].mixtureEnabled = true;
    s.inlets[0].mixtureFraction1 = 0.05;
    s.inlets[0].mixtureFraction2 = 0.95;
}

// The rotating zone around the whole channel in the project file, and the walls' surface that
// lies inside it.
void rotatingChannel(::Setup& s)
{
    const QString project = s.projectPath;
    ASSERT_TRUE(writeCaseFile(project + "/" + QFileInfo(project).fileName().toLower() + ".vrix",
                              R"({"02_Mesh": {"zones": [{"name": "rotor", "x1": -0.1,
                                  "y1": -0.1, "z1": -0.1, "x2": 0.9, "y2": 0.5, "z2": 0.3}]}})"));
    ASSERT_TRUE(writeCaseFile(project + "/Mesh/constant/triSurface/walls.stl",
                              "solid walls\nfacet normal 0 1 0\nouter loop\nvertex 0 0 0\n"
                              "vertex 0.8 0 0\nvertex 0.8 0 0.2\nendloop\nendfacet\n"
                              "endsolid walls\n"));
    s.rotatingRpm.insert("rotor", 30);
    s.rotatingAxes.insert("rotor", "1 0 0");
}

strInterface baffleInterface(const QString& kind)
{
    strInterface f;
    f.geometryName = QStringLiteral("baffle");
    f.interfaceType = kind;
    return f;
}

}  // namespace

TEST(CaseGeneration, RefusalsWriteNothing)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    prepareChannel(setup);
    ASSERT_TRUE(writeCaseFile(setup.casePath + "/system/controlDict", "earlier"));

    setup.inlets[0].U = qQNaN();
    CaseGeneration outcome = generateCase(setup);
    EXPECT_FALSE(outcome.written);
    EXPECT_FALSE(outcome.messages.isEmpty());
    EXPECT_EQ(fileBytes(setup.casePath + "/system/controlDict"), "earlier");

    // A file where the Setup folder should be cannot be emptied into a folder.
    setup.inlets[0].U = 1;
    QDir(setup.casePath).removeRecursively();
    ASSERT_TRUE(writeCaseFile(setup.casePath, "not a folder"));
    outcome = generateCase(setup);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.title, "Setup");
    EXPECT_EQ(outcome.messages,
              QStringList{"Could not prepare the Setup folder. Check file access and try again."});
    EXPECT_EQ(fileBytes(setup.casePath), "not a folder");
}

TEST(CaseGeneration, GeneratedTwiceGivesTheSameFilesAndNoLeftovers)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    prepareChannel(setup);
    const CaseGeneration first = generateCase(setup);
    ASSERT_TRUE(first.written) << first.messages.join('\n').toStdString();
    const auto files = folderFiles(setup.casePath);
    EXPECT_TRUE(files.contains("0/U") && files.contains("0/p") && files.contains("0/omega") &&
                files.contains("constant/transportProperties"))
        << QStringList(files.keys()).join(' ').toStdString();
    EXPECT_FALSE(files.contains("0/p_rgh") || files.contains("0/epsilon"));

    ASSERT_TRUE(writeCaseFile(setup.casePath + "/0/epsilon", "stale"));
    ASSERT_TRUE(generateCase(setup).written);
    EXPECT_EQ(folderFiles(setup.casePath), files);
}

// Every combination is written through Setup onto the 20x6x3 channel, copied to Solution with
// the mesh and run for a few steps by the solver its controlDict names.
TEST(CaseGeneration, WrittenCasesRunOnOpenFoam)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    enum class Baffle { None, Cyclic, WallPair, Thin };
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        Baffle baffle = Baffle::None;
        QList<BoxZone> zones = {};
        // Steps of the run where the written end time asks for more (steady high-speed runs).
        double endTime = 0;
    } cases[] = {
        {"simpleFoam laminar",
         [](::Setup& s) {
             s.flow_mode = false;
         }},
        {"simpleFoam kEpsilon with a slip wall",
         [](::Setup& s) {
             s.model = 1;
             s.walls[0].flowType = "slip";
         }},
        {"simpleFoam SST rough wall",
         [](::Setup& s) {
             s.walls[0].roughness = 0.001;
         }},
        {"simpleFoam SST slip wall",
         [](::Setup& s) {
             s.walls[0].flowType = "slip";
         }},
        {"pimpleFoam laminar",
         [](::Setup& s) {
             transient(s);
             s.flow_mode = false;
         }},
        {"pimpleFoam SST adaptive",
         [](::Setup& s) {
             transient(s);
             s.adaptive = true;
         }},
        {"pimpleFoam SST-SAS",
         [](::Setup& s) {
             transient(s);
             s.model = 3;
         }},
        {"buoyantBoussinesqSimpleFoam laminar, fixed-temperature wall",
         [](::Setup& s) {
             s.flow_mode = false;
             heated(s);
         }},
        {"buoyantBoussinesqSimpleFoam laminar, heat-flux wall",
         [](::Setup& s) {
             s.flow_mode = false;
             heated(s, "heatFlux");
         }},
        {"buoyantBoussinesqSimpleFoam SST with buoyancy",
         [](::Setup& s) {
             heated(s);
             s.buoyancy = true;
             s.g = {0, -9.81, 0};
         }},
        {"buoyantBoussinesqSimpleFoam P1",
         [](::Setup& s) {
             heated(s);
             participating(s);
         }},
        {"buoyantBoussinesqSimpleFoam S2S",
         [](::Setup& s) {
             heated(s);
             s.radiation_model = 1;
         }},
        {"buoyantBoussinesqPimpleFoam",
         [](::Setup& s) {
             heated(s);
             transient(s);
         }},
        // The convection wall takes its conductivity from the transient solver's T equation too.
        {"buoyantBoussinesqPimpleFoam, convection wall",
         [](::Setup& s) {
             heated(s, "convection");
             transient(s);
         }},
        {"rhoSimpleFoam const/hConst, heat-flux wall",
         [](::Setup& s) {
             s.flow_type = false;
             heated(s, "heatFlux");
         }},
        {"rhoSimpleFoam convection wall",
         [](::Setup& s) {
             s.flow_type = false;
             heated(s, "convection");
         }},
        {"rhoSimpleFoam sutherland/janaf",
         [](::Setup& s) {
             s.flow_type = false;
             heated(s);
             s.fluidMaterial.transportModel = "sutherland";
             s.fluidMaterial.thermoModel = "janaf";
         }},
        {"rhoSimpleFoam P1",
         [](::Setup& s) {
             s.flow_type = false;
             heated(s);
             participating(s);
         }},
        {"rhoSimpleFoam S2S",
         [](::Setup& s) {
             s.flow_type = false;
             heated(s);
             s.radiation_model = 1;
         }},
        {"rhoPimpleFoam transient",
         [](::Setup& s) {
             s.flow_type = false;
             transient(s);
         }},
        {"rhoPimpleFoam adaptive",
         [](::Setup& s) {
             s.flow_type = false;
             transient(s);
             s.adaptive = true;
         }},
        {"sonicFoam steady",
         [](::Setup& s) {
             s.flow_type = false;
             s.high_speed = true;
         },
         Baffle::None,
         {},
         3e-5},
        {"sonicFoam transient",
         [](::Setup& s) {
             s.flow_type = false;
             s.high_speed = true;
             transient(s, 1e-6);
         }},
        // The one-step mixture of the eddy-dissipation model exists only with Sutherland
        // transport and JANAF polynomials.
        {"rhoReactingFoam EDM",
         [](::Setup& s) {
             setChannelCombustion(s);
             sutherlandGases(s);
         }},
        {"rhoReactingFoam laminar combustion, const transport",
         [](::Setup& s) {
             setChannelCombustion(s);
             s.flow_mode = false;
         }},
        {"rhoReactingFoam laminar combustion, sutherland transport",
         [](::Setup& s) {
             setChannelCombustion(s);
             s.flow_mode = false;
             sutherlandGases(s);
         }},
        {"rhoReactingFoam EDM with P1",
         [](::Setup& s) {
             setChannelCombustion(s);
             sutherlandGases(s);
             heated(s);
             s.walls[0].temperature = 400;
             participating(s);
         }},
        {"rhoReactingFoam CH4/Air mixture",
         [](::Setup& s) {
             gasMixture(s);
         }},
        {"MRF with a rotating wall",
         [](::Setup& s) {
             s.flow_mode = false;
             rotatingChannel(s);
         },
         Baffle::None,
         {{"rotor", {-1, -1, -1}, {2, 2, 2}}}},
        {"porous zones, Simple and Viscous/Inertial",
         [](::Setup& s) {
             s.porousCoefficients.insert("bed", QVector3D(10, 20, 30));
             s.porousLengths.insert("bed", 0.15);
             s.porousCoefficients.insert("filter", QVector3D(0, 0, 0));
             setupPorousZoneResistance resistance;
             resistance.model = "Viscous/Inertial";
             resistance.viscous = {1e5, 1e5, 1e5};
             resistance.inertial = {10, 10, 10};
             s.porousResistances.insert("filter", resistance);
         },
         Baffle::None,
         {{"bed", {0.2f, -1, -1}, {0.35f, 1, 1}}, {"filter", {0.5f, -1, -1}, {0.65f, 1, 1}}}},
        {"thin wall with heat transfer",
         [](::Setup& s) {
             heated(s);
             s.interfaces = {baffleInterface("Thin wall")};
         },
         Baffle::Thin},
        {"mass flow in and out",
         [](::Setup& s) {
             s.inlets[0].inletType = "Mass flow";
             s.inlets[0].massFlow = 0.01;
             s.outlets[0].outletType = "Mass flow";
             s.outlets[0].massFlow = 0.01;
         }},
        {"power-law fluid",
         [](::Setup& s) {
             s.flow_mode = false;
             s.fluidMaterial.viscosityModel = "powerLaw";
             s.fluidMaterial.density = 1060;
             s.fluidMaterial.powerLawM = 0.035;
             s.fluidMaterial.powerLawN = 0.6;
             s.fluidMaterial.muMin = 0.00345;
             s.fluidMaterial.muMax = 0.55471;
         }},
        {"fan on a cyclic baffle",
         [](::Setup& s) {
             strInterface fan = baffleInterface("Fan");
             fan.pressureRise = 10;
             s.interfaces = {fan};
         },
         Baffle::Cyclic},
        {"porous baffle on a wall pair made cyclic",
         [](::Setup& s) {
             strInterface porous = baffleInterface("Porous");
             porous.porousModel = "Viscous/Inertial";
             porous.porousLinear = 1e3;
             porous.porousQuadratic = 10;
             s.interfaces = {porous};
         },
         Baffle::WallPair},
        {"two cores",
         [](::Setup& s) {
             s.num_core = 2;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString project = dir.path() + "/Channel";
        ASSERT_TRUE(makeProjectChannel(project, c.zones,
                                       c.baffle == Baffle::None ? QString() : "baffle",
                                       c.baffle == Baffle::Cyclic ? "cyclic" : "wall"));
        if (c.baffle == Baffle::WallPair) {
            ASSERT_TRUE(makeInterfacePatchesCyclic(project + "/Mesh/constant/polyMesh/boundary",
                                                   "baffle_master", "baffle_slave"));
        }
        ::Setup setup;
        setup.setPath(project);
        prepareChannel(setup);
        c.configure(setup);
        const CaseGeneration outcome = generateCase(setup);
        if (!outcome.written) {
            ADD_FAILURE() << outcome.messages.join('\n').toStdString();
            continue;
        }
        const QString solution = copyToSolution(project);
        ASSERT_FALSE(solution.isEmpty());
        const QString solver = applicationOf(solution);
        QString log;
        if (c.endTime > 0) {
            ASSERT_TRUE(runClean(solution, "foamDictionary", &log,
                                 {solution + "/system/controlDict", "-entry", "endTime", "-set",
                                  QString::number(c.endTime)}))
                << log.toStdString();
        }
        if (setup.heat_transfer && setup.radiation_model == 1) {
            // The view factors come from the wall faces the walls' group names.
            ASSERT_TRUE(addWallGroups(solution + "/constant/polyMesh/boundary", "viewFactorWall"));
            ASSERT_TRUE(runClean(solution, "faceAgglomerate", &log)) << log.toStdString();
            ASSERT_TRUE(runClean(solution, "viewFactorsGen", &log)) << log.toStdString();
        }
        if (setup.num_core > 1) {
            ASSERT_TRUE(runClean(solution, "decomposePar", &log)) << log.toStdString();
            EXPECT_TRUE(runClean(solution, "mpirun", &log,
                                 {"--allow-run-as-root", "--oversubscribe", "-np",
                                  QString::number(setup.num_core), solver, "-parallel"}))
                << log.toStdString();
        } else {
            EXPECT_TRUE(runClean(solution, solver, &log)) << log.toStdString();
        }
        // The solver went through its steps to the end, not just through start-up.
        EXPECT_TRUE(log.contains(QRegularExpression("\\nTime = [0-9.e-]+\\n")))
            << log.toStdString();
        EXPECT_TRUE(log.contains("\nEnd")) << log.toStdString();
    }
}

namespace {

// The channel's case for `iterations` iterations, configured further by `configure`, written and
// copied to the Solution folder; empty (with the failure reported) when that did not work.
QString writtenChannelSolution(const QTemporaryDir& dir, int iterations,
                               const std::function<void(::Setup&)>& configure = {})
{
    const QString project = dir.path() + "/Channel";
    if (!makeProjectChannel(project)) {
        ADD_FAILURE() << "the channel project was not made";
        return {};
    }
    ::Setup setup;
    setup.setPath(project);
    prepareChannel(setup, iterations);
    if (configure)
        configure(setup);
    const CaseGeneration outcome = generateCase(setup);
    if (!outcome.written) {
        ADD_FAILURE() << outcome.messages.join('\n').toStdString();
        return {};
    }
    return copyToSolution(project);
}

}  // namespace

// A steady run longer than 1000 iterations whose length 1000 does not divide: the solver writes
// only at multiples of the interval, so its last iteration must be one of them.
TEST(CaseGeneration, LongSteadyRunWritesItsLastIteration)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString solution = writtenChannelSolution(dir, 1500);
    ASSERT_FALSE(solution.isEmpty());
    // The channel settles long before 1500 iterations; without the solver's own residual
    // criteria it runs to the end time, as a case that has not converged by then does.
    const QString fvSolution = solution + "/system/fvSolution";
    QString text = QString::fromUtf8(fileBytes(fvSolution));
    ASSERT_TRUE(text.contains("    residualControl\n"));
    ASSERT_TRUE(writeCaseFile(fvSolution, text.replace("    residualControl\n",
                                                       "    unusedResidualControl\n")));
    QString log;
    ASSERT_TRUE(runClean(solution, applicationOf(solution), &log)) << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains("\nTime = 1500\n"));
    const QStringList times =
        QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_TRUE(times.contains("1500")) << times.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(solution + "/1500/U"));
}

// A steady reacting run adjusts its pseudo-time step to the Courant number, so the number of
// steps it takes is not known when the case is written; its end must still be written.
TEST(CaseGeneration, SteadyRunWithAnAdjustedStepWritesItsEnd)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString solution = writtenChannelSolution(dir, 40, [](::Setup& s) {
        setChannelCombustion(s);
        s.flow_mode = false;
        s.time_step = 0.001;
    });
    ASSERT_FALSE(solution.isEmpty());
    // The channel's slow flow would let every step reach the largest one; a small Courant
    // limit stands in for a fine mesh, so that the steps shrink and their number is uneven.
    QString log;
    ASSERT_TRUE(runClean(solution, "foamDictionary", &log,
                         {solution + "/system/controlDict", "-entry", "maxCo", "-set", "0.003"}))
        << log.toStdString();
    ASSERT_TRUE(runClean(solution, applicationOf(solution), &log)) << log.right(2000).toStdString();
    EXPECT_GT(log.count("\nTime = "), 40);
    EXPECT_TRUE(log.contains("\nTime = 0.04\n")) << log.right(2000).toStdString();
    EXPECT_TRUE(QFileInfo::exists(solution + "/0.04/T"));
}

namespace {

// The enthalpy flow in W that leaves through the outlet above what enters through the inlet, from
// the face fluxes and temperatures the solver wrote at `time` (the Boussinesq route's phi is a
// volume flow).
double enthalpyRise(const QString& solution, const QString& time, double rhoCp)
{
    const QString boundary = solution + "/constant/polyMesh/boundary";
    double sum = 0;
    for (const char* patch : {"inlet", "outlet"}) {
        const int faces = patchFaces(boundary, patch);
        const QList<double> phi = patchValues(solution + "/" + time + "/phi", patch, faces);
        const QList<double> T = patchValues(solution + "/" + time + "/T", patch, faces);
        if (faces == 0 || phi.size() != faces || T.size() != faces) {
            ADD_FAILURE() << "no face values of " << patch << " at " << time.toStdString();
            return std::nan("");
        }
        for (int i = 0; i < faces; ++i)
            sum += phi[i] * T[i];
    }
    return rhoCp * sum;
}

}  // namespace

// A heat-flux wall puts its q*A into the air, and a convection wall exchanges h*(Ta - Tw) over
// each of its faces, on the Boussinesq route in laminar and in turbulent flow: the air that
// enters at 300 K leaves, once the run has settled, carrying that heat.
TEST(CaseGeneration, HeatFluxAndConvectionWallsDeliverTheirHeat)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    // The channel has settled by then: a run of 400 iterations writes the same fields.
    constexpr int kIterations = 150;
    constexpr double kFlux = 500, kCoefficient = 10, kAmbient = 330;
    const ChannelLayout channel;
    const double wallArea = 2 * channel.length * channel.depth;
    const struct {
        const char* name;
        bool turbulent;
        const char* thermalType;
    } cases[] = {
        {"laminar, heat flux", false, "heatFlux"},
        {"kEpsilon, heat flux", true, "heatFlux"},
        {"laminar, convection", false, "convection"},
        {"kEpsilon, convection", true, "convection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        double rhoCp = 0;
        const QString solution = writtenChannelSolution(dir, kIterations, [&](::Setup& s) {
            s.heat_transfer = true;
            s.flow_mode = c.turbulent;
            s.model = 1;
            s.inlets[0].temperature = 300;
            // The inlet's fixed temperature conducts heat back out at the rate of the turbulent
            // diffusivity there; the records' k = epsilon = 1 would carry several percent of
            // the wall's heat upstream. 5 % intensity over 4 cm keeps that small.
            s.inlets[0].k = 0.00375;
            s.inlets[0].epsilon = 9.4e-4;
            s.walls[0].thermalType = c.thermalType;
            s.walls[0].heatFlux = kFlux;
            s.walls[0].heatTransferCoeff = kCoefficient;
            s.walls[0].ambientTemperature = kAmbient;
            rhoCp = s.fluidMaterial.density * s.fluidMaterial.specificHeat;
        });
        ASSERT_FALSE(solution.isEmpty());
        QString log;
        ASSERT_TRUE(runClean(solution, applicationOf(solution), &log))
            << log.right(2000).toStdString();
        const QString time = QString::number(kIterations);
        const double rise = enthalpyRise(solution, time, rhoCp);
        double expected = kFlux * wallArea;
        if (QString(c.thermalType) == "convection") {
            const int faces = patchFaces(solution + "/constant/polyMesh/boundary", "walls");
            const QList<double> wallT = patchValues(solution + "/" + time + "/T", "walls", faces);
            ASSERT_EQ(wallT.size(), faces);
            expected = 0;
            for (const double Tw : wallT)
                expected += kCoefficient * wallArea / faces * (kAmbient - Tw);  // faces alike
        }
        std::printf("%s: wall %.5g W, outlet enthalpy rise %.5g W (%+.2f %%)\n", c.name, expected,
                    rise, 100 * (rise / expected - 1));
        EXPECT_GT(expected, 1);
        EXPECT_NEAR(rise, expected, 0.02 * expected);
    }
}
