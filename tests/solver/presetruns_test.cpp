/*
 * Runs real OpenFOAM applications on small channel cases and checks the patched, monitored or
 * realigned case against what the run logs and saves. Each test writes a project into its own
 * temporary directory, copies it to a solution directory and works on that copy. The order
 * matters: the case must be changed after the copy and before the application starts, because the
 * log and the time directories are judged afterwards. Where OpenFOAM is not available the tests
 * skip instead of failing.
 */
#include "base/logger.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/casegeneration.h"
#include "solvercase.h"
#include "solver/casereaders.h"
#include "solver/dicttext.h"
#include "solver/heatbalance.h"
#include "solver/presets.h"
#include "solver/solver.h"
#include "support/channelcase.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace vrix::test;

namespace {

// Ends the run at its only scheduled save: with dt = 0.001 it stops at 0.003, and the write
// interval counts steps, not seconds. A caller wanting another length overrides total_step
// afterwards.
void transient(::Setup& s, double dt)
{
    s.steady = false;
    s.time_step = dt;
    s.total_step = 3 * dt;
    s.write_interval = 3;
}

// Indexes the first wall unchecked, so the setup must already hold one when this is applied.
void heated(::Setup& s)
{
    s.heat_transfer = true;
    s.flow_mode = false;
    s.walls[0].thermalType = QStringLiteral("fixedValue");
    s.walls[0].temperature = 320;
}

double dictNumber(const QString& path, const char* key)
{
    return readDictScalar(readFileWithoutComments(path), QLatin1String(key));
}

}  // namespace

// Cases as the case writers write them, patched with each pair of stability and convergence
// presets (and aligned where transient), are accepted by the solvers and run to their end.
TEST(PresetRuns, PatchedCasesRunOnOpenFoam)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    // These are fragments matched with contains(), so the preset name that follows the colon is
    // not compared.
    const QString relaxed = "fvSolution patched (relaxationFactors) using preset: ";
    const QString residualControl = "fvSolution patched (residualControl) using preset: ";
    const QString noAdjustableStep = "controlDict has no adjustable time-step block to patch.";
    // The first word of name must be the application the case writer picks; further words only
    // tell apart rows that share one. log lists the fragments that patching has to leave in the
    // log.
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        QStringList log;
    } cases[] = {
        {"simpleFoam", [](::Setup&) {}, {relaxed, residualControl}},
        {"pimpleFoam adaptive",
         [](::Setup& s) {
             transient(s, 0.001);
             s.adaptive = true;
         },
         {relaxed, "controlDict patched (maxCo) using preset: ", residualControl}},
        {"sonicFoam",
         [](::Setup& s) {
             // No time step is set here, as the preset writes deltaT itself; the end time is
             // fitted to it further down.
             s.flow_type = false;
             s.high_speed = true;
         },
         {"fvSolution has no relaxationFactors block.",
          "controlDict patched (deltaT/maxCo/maxDeltaT) using preset: ", residualControl}},
        {"interFoam",
         [](::Setup& s) {
             transient(s, 0.001);
             s.vof = true;
             s.flow_mode = false;
             s.phase1_properties = lookupMaterial("Water");
             s.phase2_properties = lookupMaterial("Air");
             s.vof_initial_conditions.insert(s.fluidRegionName(), {});
         },
         {relaxed, "No fvSolution residualControl blocks found to patch."}},
        {"buoyantBoussinesqSimpleFoam",
         [](::Setup& s) {
             heated(s);
             s.buoyancy = true;
             s.g = {0, -9.81, 0};
         },
         {relaxed, residualControl}},
        {"buoyantBoussinesqSimpleFoam without buoyancy", heated, {relaxed, residualControl}},
    };
    // Stability and convergence are paired, not crossed, so each case runs three times rather than
    // nine.
    const QList<QPair<const char*, const char*>> presets = {
        {"Conservative", "Strict"}, {"Standard", "Default"}, {"Aggressive", "Fast"}};
    for (const auto& c : cases) {
        for (const auto& [stability, convergence] : presets) {
            SCOPED_TRACE(QString("%1, %2, %3").arg(c.name, stability, convergence).toStdString());
            QTemporaryDir dir;
            const QString project = dir.path() + "/Channel";
            ::Setup setup;
            ASSERT_TRUE(writeChannelProject(project, setup, c.configure));
            const QString solution = copyToSolution(project);
            ASSERT_FALSE(solution.isEmpty());
            Solver solver;
            solver.setProjectDir(project);
            // Capturing has to begin before the two setters, since the lines they log are what the
            // expectations below read.
            LogCapture capture;
            solver.setStabilityControl(stability);
            solver.setConvergenceControl(convergence);
            const QString app = applicationFromControlDict(solution);
            // "pimpleFoam adaptive" is cut at its first space and compared as "pimpleFoam".
            ASSERT_EQ(app, QString(c.name).section(' ', 0, 0));
            const QString controlDict = solution + "/system/controlDict";
            QString log;
            if (app == "sonicFoam") {
                // Three of the preset's steps.
                const double dt = dictNumber(controlDict, "deltaT");
                // deltaT is read after patching, so the end time follows the preset's value.
                // Sixteen digits keep the product from being rounded to the six that
                // QString::number gives by default.
                ASSERT_TRUE(runClean(solution, "foamDictionary", &log,
                                     {controlDict, "-entry", "endTime", "-set",
                                      QString::number(3 * dt, 'g', 16)}))
                    << log.toStdString();
            }
            if (app == "interFoam") {
                // interFoam starts from the phase fraction in the start time, so setFields has to
                // fill it first.
                ASSERT_TRUE(runClean(solution, "setFields", &log)) << log.toStdString();
            }
            // Each preset met in the written case what it patches, or said why not.
            const QString lines = capture.lines.join('\n');
            EXPECT_FALSE(lines.contains(Logger::levelLabel(2))) << lines.toStdString();
            for (const QString& expected : c.log)
                EXPECT_TRUE(lines.contains(expected)) << lines.toStdString();
            // A steady run has no time step to limit, and is not told it lacks one.
            EXPECT_FALSE(lines.contains(noAdjustableStep)) << lines.toStdString();
            EXPECT_TRUE(runClean(solution, app, &log)) << log.toStdString();
            // The leading newline keeps "ExecutionTime = " lines from counting as a time step.
            EXPECT_TRUE(log.contains(QRegularExpression("\\nTime = [0-9.e-]+\\n")))
                << log.toStdString();
            // The solver prints this after leaving its time loop, so it shows the run was not cut
            // short.
            EXPECT_TRUE(log.contains("\nEnd")) << log.toStdString();
        }
    }
}

// The heat-balance objects run in a heated laminar channel and every iteration's log lines
// make one sample whose powers are the test's own sums of those lines.
TEST(PresetRuns, HeatBalanceSamplesOfARealRun)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    ::Setup setup;
    ASSERT_TRUE(writeChannelProject(project, setup, [](::Setup& s) {
        heated(s);
        s.iteration_number = 5;
        s.write_interval = 5;
    }));
    const QString solution = copyToSolution(project);
    ASSERT_FALSE(solution.isEmpty());
    HeatBalanceMonitor monitor;
    // Has to precede the run, whose log must contain the values the monitor parses.
    ASSERT_TRUE(prepareHeatBalance(monitor, solution, true, false)) << monitor.reason.toStdString();
    QString log;
    ASSERT_TRUE(runClean(solution, applicationFromControlDict(solution), &log)) << log.toStdString();

    const QString transport = readFileWithoutComments(solution + "/constant/transportProperties");
    const auto scalar = [&](const char* key) { return readDictScalar(transport, key); };
    const double rhoCp = scalar("rho") * scalar("Cp");
    // Conductivity is rho Cp times the thermal diffusivity nu / Pr: rhoCp = 1200, nu = 1.5e-5 and
    // Pr = 0.75 give 0.024.
    const double conductivity = rhoCp * scalar("nu") / scalar("Pr");
    const QRegularExpression value(
        "^\\s*(areaNormalIntegrate|weightedSum)\\((\\w+)\\) of \\w+ = (\\S+)$");

    // Both sums hold magnitudes; the sign of a power only decides which one it joins.
    struct Sums {
        double in = 0, out = 0;
        int values = 0;
    };
    QList<Sums> expected;
    QList<HeatBalanceSample> samples;
    for (const QString& raw : log.split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith("Time = "))
            expected.append(Sums());
        const QRegularExpressionMatch m = value.match(raw);
        // Values logged before the first "Time = " line belong to no iteration and are passed
        // over.
        if (m.hasMatch() && !expected.isEmpty()) {
            const double v = QLocale::c().toDouble(m.captured(3));
            // Powers count as positive when leaving through the outward normal. An advective sum
            // of -0.5 with rhoCp = 1200 is -600, adding 600 to in. Conduction runs against the
            // gradient, hence the minus: a gradient integral of 1000 with conductivity 0.024 is
            // -24, heat entering.
            const double power = m.captured(1) == "weightedSum" ? v * rhoCp : -v * conductivity;
            (power >= 0 ? expected.last().out : expected.last().in) += std::abs(power);
            ++expected.last().values;
        }
        HeatBalanceSample sample;
        // One sample draws on several lines, so the monitor must be fed the whole log in order by
        // the same object.
        if (monitor.parseLine(line, sample))
            samples.append(sample);
    }
    // Both sizes are asserted, not just expected, because the loop below indexes five entries of
    // each list.
    ASSERT_EQ(expected.size(), 5) << log.toStdString();
    ASSERT_EQ(samples.size(), 5) << log.toStdString();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Two operations on three patches make six values per iteration.
        EXPECT_EQ(expected[i].values, 6) << "conduction and advection of inlet, outlet and walls";
        EXPECT_DOUBLE_EQ(samples[i].time, i + 1);
        // The tolerance is relative for large powers and absolute near zero: 600 allows about
        // 6e-7, 0 allows 1e-9.
        EXPECT_NEAR(samples[i].heatIn, expected[i].in, 1e-9 * (1 + expected[i].in));
        EXPECT_NEAR(samples[i].heatOut, expected[i].out, 1e-9 * (1 + expected[i].out));
        // Keeps the comparisons above from passing on zeros alone.
        EXPECT_GT(samples[i].heatIn + samples[i].heatOut, 0);
    }
    EXPECT_DOUBLE_EQ(readHeatBalanceFile(solution).time, 5);
}

// A transient run whose end time is not one of its scheduled saves still saves its last step,
// once, as a time it can go on from: with a fixed step counted in steps, and with an adjustable
// step saved by run time. Saved every 3 steps of 1 ms to 8 ms: 3 ms, 6 ms and the end.
TEST(TransientSaves, TheLastStepIsSavedOffTheSchedule)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    for (const bool adaptive : {false, true}) {
        SCOPED_TRACE(adaptive ? "adaptive" : "fixed step");
        QTemporaryDir dir;
        const QString project = dir.path() + "/Channel";
        ::Setup setup;
        ASSERT_TRUE(writeChannelProject(project, setup, [&](::Setup& s) {
            transient(s, 0.001);
            // Replaces the 0.003 set by transient(). The next scheduled save after 0.006 would be
            // 0.009, past the end, so the last step falls between saves.
            s.total_step = 0.008;
            s.adaptive = adaptive;
        }));
        const QString solution = copyToSolution(project);
        ASSERT_FALSE(solution.isEmpty());
        alignTransientOutput(solution, project);
        QString log;
        ASSERT_TRUE(runClean(solution, "pimpleFoam", &log)) << log.toStdString();
        const QRegularExpression timeLine("\\nTime = ([0-9.e-]+)\\n");
        QString last;
        // Each match overwrites the one before, leaving the final time exactly as the solver
        // printed it.
        for (auto it = timeLine.globalMatch(log); it.hasNext();)
            last = it.next().captured(1);
        ASSERT_FALSE(last.isEmpty());
        // Half a step of slack lets an adjustable step end slightly off 0.008; the 1e-12 absorbs
        // rounding.
        EXPECT_NEAR(last.toDouble(), 0.008, 0.0005 + 1e-12);
        QStringList saved = QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Leaves only the times the run saved: names such as constant and system do not convert,
        // and the start time 0 is not positive.
        saved.removeIf([](const QString& name) {
            bool number = false;
            return name.toDouble(&number) <= 0 || !number;
        });
        // Sorts by value because name order misplaces exponents: "9e-05" would follow "0.003".
        std::sort(saved.begin(), saved.end(),
                  [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
        // Comparing the whole list as text also catches a second save of the end under a slightly
        // different name, such as 0.00799999 beside 0.008.
        EXPECT_EQ(saved.join(' ').toStdString(), ("0.003 0.006 " + last).toStdString());
        // A restart needs more than the velocity: phi carries the face fluxes, and uniform/time
        // the time index and step size.
        EXPECT_TRUE(QFileInfo::exists(solution + "/" + last + "/U"));
        EXPECT_TRUE(QFileInfo::exists(solution + "/" + last + "/phi"));
        EXPECT_TRUE(QFileInfo::exists(solution + "/" + last + "/uniform/time"));
    }
}
