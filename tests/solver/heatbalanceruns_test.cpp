#include "setup/model/setup.h"
#include "setup/model/solutionrecords.h"
#include "solver/solver.h"
#include "solvercase.h"
#include "support/channelcase.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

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
// (heat transfer on).
BalanceRun balanceRun(const std::function<void(::Setup&)>& configure,
                      const ChannelLayout& layout = projectChannelLayout())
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
        EXPECT_GE(run.lastIteration, at + 1);
        EXPECT_LE(run.lastIteration, at + 3) << "decided at " << at;
        const QString stop = decided.captured(0);
        ASSERT_EQ(run.solverLog.count(stop), 1) << stop.toStdString();
        const qsizetype stopAt = run.solverLog.indexOf(stop);
        const QString before = run.solverLog.left(stopAt);
        const QString after = run.solverLog.mid(stopAt + stop.size());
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
