#include "solver/solver.h"

#include <gtest/gtest.h>

namespace {

HeatBalanceSample balanced(double time, double imbalance = 0.001)
{
    HeatBalanceSample s;
    s.time = time;
    s.heatIn = 100;
    s.heatOut = 100;
    s.imbalance = imbalance;
    return s;
}

void feedStep(ThermalConvergenceTracker& tracker, int time, double residual)
{
    tracker.track(QString("Time = %1").arg(time));
    for (const char* v : {"Ux", "Uy", "Uz", "p_rgh", "T"})
        tracker.track(QString("DILUPBiCGStab:  Solving for %1, Initial residual = %2, Final residual = 1e-12, "
                              "No Iterations 1")
                          .arg(v)
                          .arg(residual));
    // A later solve and a line whose residual is no number change nothing.
    tracker.track("DILUPBiCGStab:  Solving for T, Initial residual = 1e-12, Final residual = 0, No Iterations 0");
    tracker.track("DILUPBiCGStab:  Solving for p, Initial residual = nan, Final residual = e, No Iterations 0");
}

}  // namespace

TEST(ThermalConvergence, FivePassingSamplesOfSuccessiveTimes)
{
    const QMap<QString, double> targets{{"U", 1e-3}, {"p_rgh", 1e-3}, {"T", 1e-3}};
    ThermalConvergenceTracker tracker;
    // Initial residuals above the targets fail even though the final ones are tiny.
    feedStep(tracker, 1, 0.5);
    EXPECT_FALSE(tracker.evaluate(balanced(1), targets, false));
    EXPECT_EQ(tracker.consecutivePasses, 0);
    EXPECT_FALSE(tracker.initialResiduals.contains("p")) << "a residual that is no number is ignored";
    for (int t = 2; t <= 5; ++t) {
        feedStep(tracker, t, 1e-4);
        EXPECT_FALSE(tracker.evaluate(balanced(t), targets, false)) << t;
    }
    EXPECT_EQ(tracker.consecutivePasses, 4);
    // The imbalance must stay below 1 %.
    feedStep(tracker, 6, 1e-4);
    EXPECT_FALSE(tracker.evaluate(balanced(6, 0.02), targets, false));
    EXPECT_EQ(tracker.consecutivePasses, 0);
    for (int t = 7; t <= 11; ++t) {
        feedStep(tracker, t, 1e-4);
        EXPECT_EQ(tracker.evaluate(balanced(t), targets, false), t == 11) << t;
    }
    // The same step again returns the last answer; a turbulent run also needs k and omega.
    EXPECT_TRUE(tracker.evaluate(balanced(11), targets, false));
    feedStep(tracker, 12, 1e-4);
    EXPECT_FALSE(tracker.evaluate(balanced(12), targets, true));
}
