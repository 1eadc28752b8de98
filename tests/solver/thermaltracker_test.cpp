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

// The velocity is judged on the components the mesh resolves: a component left out may be far
// from its target (noise of a zero field) or not solved at all; a resolved one must be there
// and converged, so that a genuinely 3-D run is not stopped early.
TEST(ThermalConvergence, VelocityOfTheResolvedComponents)
{
    const QMap<QString, double> targets{{"U", 1e-3}, {"p_rgh", 1e-3}, {"T", 1e-3}};
    const struct {
        const char* name;
        unsigned components;
        QMap<QString, double> velocity;  // the component residuals logged
        bool stops;
    } cases[] = {
        {"z left out, its residual noise", 3, {{"Ux", 1e-4}, {"Uy", 1e-4}, {"Uz", 0.2}}, true},
        {"z left out and not solved", 3, {{"Ux", 1e-4}, {"Uy", 1e-4}}, true},
        {"z resolved and far off",
         kAllVelocityComponents,
         {{"Ux", 1e-4}, {"Uy", 1e-4}, {"Uz", 0.2}},
         false},
        {"z resolved and not solved", kAllVelocityComponents, {{"Ux", 1e-4}, {"Uy", 1e-4}}, false},
        {"y left out, x not solved", 5, {{"Uy", 1e-4}, {"Uz", 1e-4}}, false},
        {"the resolved ones together too large", 3, {{"Ux", 8e-4}, {"Uy", 8e-4}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermalConvergenceTracker tracker;
        bool stopped = false;
        for (int t = 1; t <= 5; ++t) {
            tracker.track(QString("Time = %1").arg(t));
            QMap<QString, double> residuals = c.velocity;
            residuals.insert("p_rgh", 1e-4);
            residuals.insert("T", 1e-4);
            for (auto it = residuals.cbegin(); it != residuals.cend(); ++it)
                tracker.track(QString("DILUPBiCGStab:  Solving for %1, Initial residual = %2, "
                                      "Final residual = 1e-12, No Iterations 1")
                                  .arg(it.key())
                                  .arg(it.value()));
            stopped = tracker.evaluate(balanced(t), targets, false, c.components);
        }
        EXPECT_EQ(stopped, c.stops);
    }
}

// A conjugate run solves its regions in turn: each region's residuals are its own, judged against
// the targets of its fvSolution (the velocity from the region's components); a target of the
// case's top-level dictionary names no region and is left out. What is short at the end is
// named with its region. A target of a field the run never solves is no criterion.
TEST(ThermalConvergence, RegionsAreJudgedOnTheirOwnTargets)
{
    const QMap<QString, double> targets{{"water/U", 1e-4},
                                        {"water/p_rgh", 5e-4},
                                        {"water/h", 1e-6},
                                        {"steel/h", 1e-6},
                                        {"h", 1e-12}};
    const auto step = [](ThermalConvergenceTracker& tracker, int time, double steelH) {
        tracker.track(QString("Time = %1").arg(time));
        tracker.track("Solving for fluid region water");
        for (const auto& [v, r] :
             {std::pair{"Ux", 1e-6}, std::pair{"Uy", 1e-6}, std::pair{"Uz", 1e-6},
              std::pair{"h", 1e-7}, std::pair{"p_rgh", 1e-5}})
            tracker.track(QString("DILUPBiCGStab:  Solving for %1, Initial residual = %2, Final "
                                  "residual = 1e-12, No Iterations 1")
                              .arg(v)
                              .arg(r));
        tracker.track("Solving for solid region steel");
        tracker.track(QString("DICPCG:  Solving for h, Initial residual = %1, Final residual = "
                              "1e-12, No Iterations 3")
                          .arg(steelH));
        // The second corrector's solve does not count.
        tracker.track("DICPCG:  Solving for h, Initial residual = 1e-12, Final residual = 0, "
                      "No Iterations 1");
    };
    ThermalConvergenceTracker tracker;
    step(tracker, 1, 3e-4);
    EXPECT_FALSE(tracker.evaluate(balanced(1), targets, false));
    EXPECT_TRUE(tracker.regions);
    EXPECT_DOUBLE_EQ(tracker.initialResiduals.value("steel/h"), 3e-4);
    EXPECT_DOUBLE_EQ(tracker.initialResiduals.value("water/h"), 1e-7);
    const QList<ConvergenceShortfall> shortfalls =
        tracker.residualShortfalls(targets, false, kAllVelocityComponents);
    ASSERT_EQ(shortfalls.size(), 1);
    EXPECT_EQ(shortfalls[0], (ConvergenceShortfall{"steel/h residual", "0.0003", "1e-06"}));
    bool stopped = false;
    for (int t = 2; t <= 6; ++t) {
        step(tracker, t, 5e-7);
        stopped = tracker.evaluate(balanced(t), targets, false);
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(tracker.residualShortfalls(targets, false, kAllVelocityComponents).isEmpty());

    // A region's velocity not solved at all is short of its target.
    ThermalConvergenceTracker still;
    still.track("Time = 1");
    still.track("Solving for fluid region water");
    const QList<ConvergenceShortfall> unsolved =
        still.residualShortfalls(targets, false, kAllVelocityComponents);
    EXPECT_TRUE(
        unsolved.contains(ConvergenceShortfall{"water/U residual", "not solved", "0.0001"}));
    EXPECT_EQ(unsolved.size(), 4);

    // A target of a field the run never solves (the incident radiation G of a view-factor run,
    // whose solver solves no such field) holds only until the first time is through.
    QMap<QString, double> radiating = targets;
    radiating.insert("water/G", 1e-6);
    ThermalConvergenceTracker viewFactor;
    step(viewFactor, 1, 5e-7);
    EXPECT_FALSE(viewFactor.evaluate(balanced(1), radiating, false));
    EXPECT_TRUE(viewFactor.residualShortfalls(radiating, false, kAllVelocityComponents)
                    .contains(ConvergenceShortfall{"water/G residual", "not solved", "1e-06"}));
    stopped = false;
    for (int t = 2; t <= 6; ++t) {
        step(viewFactor, t, 5e-7);
        stopped = viewFactor.evaluate(balanced(t), radiating, false);
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(viewFactor.residualShortfalls(radiating, false, kAllVelocityComponents).isEmpty());
}
