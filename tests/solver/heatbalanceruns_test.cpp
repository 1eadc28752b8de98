#include "platform/openfoam.h"
#include "post/compute/heatreport.h"
#include "post/compute/surfacereports.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/model/solutionrecords.h"
#include "solver/casereaders.h"
#include "solver/solver.h"
#include "solvercase.h"
#include "support/channelcase.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <vtkMultiBlockDataSet.h>
#include <vtkPolyData.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include <unistd.h>

using namespace vrix::test;

namespace {

// Both walls of the channel, 0.8 m long and 0.2 m deep.
constexpr double kWallArea = 2 * 0.8 * 0.2;

struct BalanceRun {
    QList<HeatBalanceSample> samples;  // the starting state left out
    int lastIteration = 0;             // the solver's last time
    QString log;                       // the program's log
    QString solverLog;                 // the run's log file, log.<application>
};

// Runs the channel written by the case writers on `layout` with the changes of `configure`
// (heat transfer on); `inspect` is handed the solved case before it goes.
BalanceRun balanceRun(const std::function<void(::Setup&)>& configure,
                      const ChannelLayout& layout = projectChannelLayout(),
                      const std::function<void(const QString&)>& inspect = {})
{
    BalanceRun result;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    ::Setup setup;
    if (!writeChannelProject(
            project, setup,
            [&](::Setup& s) {
                s.heat_transfer = true;
                configure(s);
            },
            layout))
        return result;
    const QString solution = copyToSolution(project);
    Solver solver;
    QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
    LogCapture log;
    QObject::connect(
        &solver, &Solver::heatBalanceToMainWin,
        [&](double heatIn, double heatOut, double storage, double time, const QString& reason) {
            result.samples.append({time, heatIn, heatOut, storage, std::nan(""), reason});
        });
    solver.run(solution, 1, false);
    if (finished.isEmpty() && !finished.wait(120000))
        return {};
    QFile file(solution + "/log." + solver.application());
    if (file.open(QIODevice::ReadOnly))
        result.solverLog = QString::fromUtf8(file.readAll());
    if (!result.samples.isEmpty())
        result.samples.removeFirst();
    result.lastIteration = solver.currentIteration();
    result.log = log.lines.join('\n');
    if (inspect)
        inspect(solution);
    return result;
}

}  // namespace

// A laminar channel heated by 10 W through its walls (a heat flux, written as the temperature
// gradient q/k): once the run has settled, 10 W enter and 10 W leave.
TEST(HeatBalanceRuns, LaminarChannelHeatedByTenWatts)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    const BalanceRun run = balanceRun([](::Setup& s) {
        s.flow_mode = false;
        s.inlets[0].U = 0.1;
        s.walls[0].thermalType = "heatFlux";
        s.walls[0].heatFlux = 10.0 / kWallArea;
        s.iteration_number = 120;
        s.write_interval = 120;
    });
    const QList<HeatBalanceSample>& samples = run.samples;
    ASSERT_FALSE(samples.isEmpty());
    const HeatBalanceSample& last = samples.last();
    EXPECT_TRUE(last.reason.isEmpty()) << last.reason.toStdString();
    EXPECT_NEAR(last.heatIn, 10.0, 0.2) << "time " << last.time;
    EXPECT_NEAR(last.heatOut, 10.0, 0.2) << "time " << last.time;
}

// A turbulent (k-epsilon) channel with a wall 10 K above the inflow: the wall's heat, conducted
// with the wall function's turbulent diffusivity, leaves with the flow.
TEST(HeatBalanceRuns, TurbulentChannelWithAHotWallBalances)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    const BalanceRun run = balanceRun([](::Setup& s) {
        s.flow_mode = true;
        s.model = 1;
        s.walls[0].thermalType = "fixedValue";
        s.walls[0].temperature = s.inlets[0].temperature + 10;
        s.iteration_number = 200;
        s.write_interval = 200;
    });
    const QList<HeatBalanceSample>& samples = run.samples;
    ASSERT_FALSE(samples.isEmpty());
    const HeatBalanceSample& last = samples.last();
    EXPECT_TRUE(last.reason.isEmpty()) << last.reason.toStdString();
    EXPECT_GT(last.heatIn, 1.0);
    EXPECT_NEAR(last.heatOut / last.heatIn, 1.0, 0.02)
        << last.heatIn << " W in, " << last.heatOut << " W out";
}

// A channel one cell thick between its two symmetry sides, as a 2-D case is meshed: its
// velocity across the layer is zero by the geometry, and the residual of that component,
// normalised by next to nothing, tells nothing of convergence. The laminar and the k-epsilon
// run each reach the thermal stop well before their iteration limit, with 10 W in and out.
// The solver ends on the stop at once: it sees the stop at the end of the time step it was
// solving when the stop was decided, and ends after the next one; on a loaded machine the
// controlDict edit may land a time step later (these take a few milliseconds). The run's log
// has the stop after the lines of the time step it was decided in.
TEST(HeatBalanceRuns, OneCellThickChannelReachesTheThermalStop)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    const ChannelLayout slab = oneCellThickChannelLayout();
    constexpr int kLimit = 1500;
    const struct {
        const char* name;
        bool turbulent;
        double speed;
    } cases[] = {{"laminar", false, 0.1}, {"k-epsilon", true, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BalanceRun run = balanceRun(
            [&](::Setup& s) {
                s.flow_mode = c.turbulent;
                s.model = c.turbulent ? 1 : 0;
                s.inlets[0].U = c.speed;
                s.walls[0].thermalType = "heatFlux";
                s.walls[0].heatFlux = 10.0 / kWallArea;
                s.iteration_number = kLimit;
                s.write_interval = kLimit;
            },
            slab);
        ASSERT_FALSE(run.samples.isEmpty()) << run.log.toStdString();
        // The stop was asked for and the solver ended on it, not on its iteration limit.
        EXPECT_TRUE(run.log.contains("Thermal convergence reached: final residuals and heat "
                                     "imbalance satisfied"))
            << run.log.toStdString();
        EXPECT_LT(run.lastIteration, kLimit);
        const QRegularExpressionMatch decided =
            QRegularExpression("Thermal convergence reached at iteration (\\d+): [^\n]*clean stop\\.")
                .match(run.log);
        ASSERT_TRUE(decided.hasMatch()) << run.log.toStdString();
        const int at = decided.captured(1).toInt();
        const QString stop = decided.captured(0);
        ASSERT_EQ(run.solverLog.count(stop), 1) << stop.toStdString();
        const qsizetype stopAt = run.solverLog.indexOf(stop);
        const QString before = run.solverLog.left(stopAt);
        const QString after = run.solverLog.mid(stopAt + stop.size());
        // The solver reads the stop when it starts the step after next. It can run ahead of the
        // parser only by what its one-page pipe and the page read before the decision hold:
        // while the parser's thread is held up on a loaded machine, as many whole steps more as
        // two pages of the smallest step's output hold (the run used to go on for hundreds).
        qsizetype smallestStep = after.size();
        for (const QString& step : after.split("\nTime = ").mid(1, qMax(0, run.lastIteration - at - 1)))
            smallestStep = std::min(smallestStep, step.size());
        const long page = ::sysconf(_SC_PAGESIZE);
        const int ahead = int(2 * page / std::max<qsizetype>(smallestStep, 1));
        EXPECT_GE(run.lastIteration, at + 1);
        EXPECT_LE(run.lastIteration, at + 2 + ahead)
            << "decided at " << at << ", steps of " << smallestStep << " bytes or more";
        EXPECT_EQ(before.section("\nTime = ", -1).section('\n', 0, 0).toInt(), at);
        EXPECT_FALSE(after.section("\nTime = ", 0, 0).contains("vrixBalance"))
            << "balance lines of the time step after the stop line: " << after.left(300).toStdString();
        EXPECT_EQ(after.section("\nTime = ", 1, 1).section('\n', 0, 0).toInt(), at + 1);
        const HeatBalanceSample& last = run.samples.last();
        EXPECT_TRUE(last.reason.isEmpty()) << last.reason.toStdString();
        EXPECT_NEAR(last.heatIn, 10.0, 0.2) << "time " << last.time;
        EXPECT_NEAR(last.heatOut, 10.0, 0.2) << "time " << last.time;
    }
}

namespace {

QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// The Boussinesq case as a case of buoyantSimpleFoam, whose energy equation and wall function
// live where OpenFOAM's wallHeatFlux looks (a compressible turbulence model): the same mesh,
// boundary values, schemes and solver settings, water of constant density with the same
// properties, g zero, the turbulent Prandtl number of the Boussinesq case, and the compressible
// form of the same thermal wall function. It runs `iterations` and logs the walls' heat at its
// end.
bool writeCompressibleTwin(const QString& boussinesq, const QString& twin, int iterations)
{
    if (!copyFolder(boussinesq + "/0", twin + "/0") ||
        !copyFolder(boussinesq + "/constant/polyMesh", twin + "/constant/polyMesh") ||
        !QDir().mkpath(twin + "/system"))
        return false;
    for (const char* file : {"constant/g", "system/fvSchemes", "system/fvSolution"})
        if (!QFile::copy(boussinesq + "/" + file, twin + "/" + file))
            return false;
    const QString transport = readFileWithoutComments(boussinesq + "/constant/transportProperties");
    const auto value = [&](const char* key) {
        return QString::number(readDictScalar(transport, key), 'g', 17);
    };
    const double rho = readDictScalar(transport, "rho");
    const QString mu = QString::number(rho * readDictScalar(transport, "nu"), 'g', 17);
    static const QRegularExpression rasModel("RASModel\\s+(\\w+)\\s*;");
    const QString model =
        rasModel.match(readFileWithoutComments(boussinesq + "/constant/turbulenceProperties"))
            .captured(1);
    const auto replaced = [](QString text, const QList<QPair<QString, QString>>& changes) {
        for (const auto& [from, to] : changes)
            text.replace(from, to);
        return text;
    };
    return !model.isEmpty() &&
           writeCaseFile(
               twin + "/constant/thermophysicalProperties",
               foamDictionary("thermophysicalProperties",
                              "thermoType { type heRhoThermo; mixture pureMixture; transport "
                              "const; thermo hConst; equationOfState rhoConst; specie specie; "
                              "energy sensibleEnthalpy; }\nmixture { specie { molWeight 18; } "
                              "equationOfState { rho " +
                                  value("rho") + "; } thermodynamics { Cp " + value("Cp") +
                                  "; Hf 0; } transport { mu " + mu + "; Pr " + value("Pr") +
                                  "; } }\n")) &&
           writeCaseFile(twin + "/constant/turbulenceProperties",
                         foamDictionary("turbulenceProperties",
                                        "simulationType RAS;\nRAS { RASModel " + model +
                                            "; turbulence on; printCoeffs off; " + model +
                                            "Coeffs { Prt " + value("Prt") + "; } }\n")) &&
           writeStandInField(
               twin, "alphat", "volScalarField", "[1 -1 -1 0 0 0 0]", "0",
               "    walls { type compressible::alphatJayatillekeWallFunction; Prt " + value("Prt") +
                   "; value uniform 0; }\n"
                   "    \"(inlet|outlet)\" { type calculated; value uniform 0; }\n") &&
           writeCaseFile(twin + "/0/p_rgh", replaced(fileText(boussinesq + "/0/p_rgh"),
                                                     {{"[0 2 -2 0 0 0 0]", "[1 -1 -2 0 0 0 0]"},
                                                      {"uniform 0;", "uniform 100000;"}})) &&
           writeStandInField(twin, "p", "volScalarField", "[1 -1 -2 0 0 0 0]", "100000",
                             "    \"(inlet|outlet|walls)\" { type calculated; value "
                             "$internalField; }\n") &&
           writeCaseFile(twin + "/system/controlDict",
                         foamDictionary("controlDict",
                                        QString("application buoyantSimpleFoam;\nstartFrom "
                                                "startTime;\nstartTime 0;\nstopAt endTime;\n"
                                                "endTime %1;\ndeltaT 1;\nwriteControl timeStep;\n"
                                                "writeInterval %1;\nwriteFormat ascii;\n"
                                                "writePrecision 10;\nfunctions { wallHeat { type "
                                                "wallHeatFlux; libs (\"libfieldFunctionObjects\"); "
                                                "patches (walls); writeControl writeTime; } "
                                                "}\n")
                                            .arg(iterations)));
}

// The case's last written time folder.
QString lastTime(const QString& solution)
{
    QString last;
    for (const QString& name : QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const double t = name.toDouble(&number);
        if (number && t > last.toDouble())
            last = name;
    }
    return last;
}

// The type of the patch's entry in a field file.
QString patchType(const QString& file, const QString& patch)
{
    const QRegularExpression entry(
        QStringLiteral("\\n\\s*%1\\s*\\{\\s*type\\s+([^;\\s]+)\\s*;").arg(patch));
    return entry.match(readFileWithoutComments(file)).captured(1);
}

}  // namespace

// A turbulent water channel (k-epsilon with wall functions, y+ about 50 on the walls) whose
// walls are 10 K above the inflow. The heat the program reports for the walls, the input of its
// heat balance (the inflow, at the reference temperature, brings none) and the Result stage's
// heat report on the wall patch, is the heat OpenFOAM's own wallHeatFlux finds for the same
// channel solved on buoyantSimpleFoam. The wall's turbulent diffusivity comes from the thermal
// wall function: without it (the wall's eddy viscosity over Prt) the walls pass 2.7 times that
// heat.
TEST(HeatBalanceRuns, TurbulentWaterWallPassesTheHeatOpenFoamFinds)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    ChannelLayout layout = oneCellThickChannelLayout();
    layout.length = 0.2;
    layout.height = 0.02;
    layout.depth = 0.002;
    layout.nx = 20;
    layout.ny = 10;
    constexpr int kLimit = 3000;
    // The compressible twin settles in 200 iterations.
    constexpr int kTwinIterations = 400;
    QString twinLog;
    SurfaceHeat reported;
    const BalanceRun run = balanceRun(
        [](::Setup& s) {
            s.fluidMaterial = lookupMaterial("Water");
            s.flow_mode = true;
            s.model = 1;
            // 5 % turbulence intensity, a mixing length of 7 % of the channel's height.
            s.inlets[0].U = 1.0;
            s.inlets[0].k = 3.75e-3;
            s.inlets[0].epsilon = 0.027;
            s.walls[0].thermalType = "fixedValue";
            s.walls[0].temperature = s.inlets[0].temperature + 10;
            s.iteration_number = kLimit;
            s.write_interval = kLimit;
        },
        layout,
        [&](const QString& solution) {
            EXPECT_EQ(patchType(solution + "/0/alphat", "walls").toStdString(),
                      "alphatJayatillekeWallFunction");
            const QString time = solution + "/" + lastTime(solution);
            const int faces = patchFaces(solution + "/constant/polyMesh/boundary", "walls");
            const QList<double> alphat = patchValues(time + "/alphat", "walls", faces);
            const QList<double> yPlus = patchValues(time + "/yPlus", "walls", faces);
            ASSERT_EQ(alphat.size(), faces);
            ASSERT_EQ(yPlus.size(), faces);
            EXPECT_GT(*std::min_element(alphat.begin(), alphat.end()), 0);
            EXPECT_GT(*std::min_element(yPlus.begin(), yPlus.end()), 30);

            QString error;
            const auto cells = prepareHeatReportData(solution, lastTime(solution),
                                                     vrix::platform::openFoamInstall(), &error);
            ASSERT_TRUE(cells) << error.toStdString();
            reported = integrateSurfaceHeat(extractPatchSurface(cells, "walls"), true, {});

            QTemporaryDir dir;
            const QString twin = dir.path() + "/twin";
            ASSERT_TRUE(writeCompressibleTwin(solution, twin, kTwinIterations));
            EXPECT_TRUE(runClean(twin, "buoyantSimpleFoam", &twinLog))
                << twinLog.right(3000).toStdString();
        });
    ASSERT_FALSE(run.samples.isEmpty()) << run.log.toStdString();
    const HeatBalanceSample& last = run.samples.last();
    EXPECT_TRUE(last.reason.isEmpty()) << last.reason.toStdString();
    static const QRegularExpression integral("min/max/integ\\(walls\\) = [^,]+, [^,]+, (\\S+)");
    double openFoam = std::nan("");
    for (auto it = integral.globalMatch(twinLog); it.hasNext();)
        openFoam = it.next().captured(1).toDouble();
    ASSERT_GT(openFoam, 0) << twinLog.right(3000).toStdString();
    EXPECT_NEAR(last.heatIn, openFoam, 0.01 * openFoam);
    ASSERT_TRUE(reported.ok);
    EXPECT_NEAR(reported.rate, openFoam, 0.01 * openFoam);
    std::printf("walls at +10 K after %d iterations: heat balance input %.8g W, Result heat "
                "report %.8g W, OpenFOAM's wallHeatFlux %.8g W (%+.4f %%, %+.4f %%)\n",
                run.lastIteration, last.heatIn, reported.rate, openFoam,
                100 * (last.heatIn - openFoam) / openFoam,
                100 * (reported.rate - openFoam) / openFoam);
}
