#include "setup/model/setup.h"
#include "setup/model/solutionrecords.h"
#include "solver/solver.h"
#include "solvercase.h"
#include "support/channelcase.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

using namespace vrix::test;

namespace {

// Both walls of the channel, 0.8 m long and 0.2 m deep.
constexpr double kWallArea = 2 * 0.8 * 0.2;

// Runs the channel written by the case writers with the changes of `configure` (heat transfer
// on) and returns the heat-balance samples the run sent, the starting state left out.
QList<HeatBalanceSample> balanceRun(const std::function<void(::Setup&)>& configure)
{
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    ::Setup setup;
    if (!writeChannelProject(project, setup, [&](::Setup& s) {
            s.heat_transfer = true;
            configure(s);
        }))
        return {};
    const QString solution = copyToSolution(project);
    Solver solver;
    QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
    QList<HeatBalanceSample> samples;
    QObject::connect(
        &solver, &Solver::heatBalanceToMainWin,
        [&](double heatIn, double heatOut, double storage, double time, const QString& reason) {
            samples.append({time, heatIn, heatOut, storage, std::nan(""), reason});
        });
    solver.run(solution, 1, false);
    if (finished.isEmpty() && !finished.wait(120000))
        return {};
    if (!samples.isEmpty())
        samples.removeFirst();
    return samples;
}

}  // namespace

// A laminar channel heated by 10 W through its walls (a heat flux, written as the temperature
// gradient q/k): once the run has settled, 10 W enter and 10 W leave.
TEST(HeatBalanceRuns, LaminarChannelHeatedByTenWatts)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    const QList<HeatBalanceSample> samples = balanceRun([](::Setup& s) {
        s.flow_mode = false;
        s.inlets[0].U = 0.1;
        s.walls[0].thermalType = "heatFlux";
        s.walls[0].heatFlux = 10.0 / kWallArea;
        s.iteration_number = 120;
        s.write_interval = 120;
    });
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
    const QList<HeatBalanceSample> samples = balanceRun([](::Setup& s) {
        s.flow_mode = true;
        s.model = 1;
        s.walls[0].thermalType = "fixedValue";
        s.walls[0].temperature = s.inlets[0].temperature + 10;
        s.iteration_number = 200;
        s.write_interval = 200;
    });
    ASSERT_FALSE(samples.isEmpty());
    const HeatBalanceSample& last = samples.last();
    EXPECT_TRUE(last.reason.isEmpty()) << last.reason.toStdString();
    EXPECT_GT(last.heatIn, 1.0);
    EXPECT_NEAR(last.heatOut / last.heatIn, 1.0, 0.02)
        << last.heatIn << " W in, " << last.heatOut << " W out";
}
