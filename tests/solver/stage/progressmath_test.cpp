/*
 * Checks the arithmetic behind a solver run's progress bar and its balance read-outs. Residual
 * tolerances come from a case's fvSolution or from defaults, and a set of rules carries them into
 * the progress estimate. That estimate compares the first and latest residuals held in a state
 * object, and keeps its predicted total there, so successive calls on one state influence each
 * other. The remaining tests cover imbalance texts and colours, flow and heat ratios, the factor
 * from face flux to mass flow, and the cache in front of the tolerance file.
 */
#include "solver/stage/progressmath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace vrix::solution;

namespace {

SmartProgressRules steadyRules()
{
    SmartProgressRules rules;
    rules.tolerances = defaultResidualTolerances();
    // Without this flag no call reports convergence, however small the residuals are.
    rules.stopAllowed = true;
    return rules;
}

// Mimics a residual arriving from the run: the first value of a name is kept for good and the
// latest is overwritten. Plotting U as 1.0 and then 0.01 therefore records a fall of two decades;
// the iteration count is passed separately to smartProgress.
void plot(SmartProgressState& state, const QString& name, double residual)
{
    if (!state.first.contains(name))
        state.first.insert(name, residual);
    state.latest.insert(name, residual);
}

}  // namespace

TEST(ProgressBar, TimeAndIterationFractions)
{
    EXPECT_EQ(fractionProgress(0.5 / 2.0, "%p%"), (ProgressView{0, 100, 25, "%p%"}));
    // A finished fraction stops at 99, and a negative one is held at 0.
    EXPECT_EQ(fractionProgress(1.0, "%p%").value, 99);
    EXPECT_EQ(fractionProgress(300.0 / 1000, "Iteration %p%"),
              (ProgressView{0, 100, 30, "Iteration %p%"}));
    EXPECT_EQ(fractionProgress(-1, "%p%").value, 0);
    EXPECT_TRUE(busyProgress().busy());
    EXPECT_EQ(busyProgress().format, "Running...");
}

TEST(Tolerances, ResidualControlEntriesReplaceTheDefaults)
{
    // The p entries outside residualControl, 1e-8 before it and 7 after it, must not leak in.
    // Inside, U takes its value from the tolerance key of a sub-dictionary, the quoted alternation
    // gives each of its three names 1e-3, and the unreadable T entry leaves the default of 5e-4.
    const QString text = R"fv(
solvers { p { tolerance 1e-8; } }
residualControl
{
    p               2e-3;   // a plain entry
    U
    {
        tolerance   1e-5;
        relTol      0;
    }
    "(k|epsilon|omega)" 1e-3;
    T               junk;
}
other { p 7; }
)fv";
    const QHash<QString, double> t = residualControlTolerances(text);
    EXPECT_DOUBLE_EQ(t["p"], 2e-3);
    EXPECT_DOUBLE_EQ(t["U"], 1e-5);
    EXPECT_DOUBLE_EQ(t["k"], 1e-3);
    EXPECT_DOUBLE_EQ(t["epsilon"], 1e-3);
    EXPECT_DOUBLE_EQ(t["omega"], 1e-3);
    EXPECT_DOUBLE_EQ(t["T"], 5e-4);
    EXPECT_DOUBLE_EQ(t["p_rgh"], 5e-4);

    // Empty text, an empty block, a block that never closes and an entry outside any block each
    // yield the complete defaults; the unclosed p 1e-2 is not taken over.
    for (const QString& bad : {QString(), QString("residualControl { }"),
                               QString("residualControl { p 1e-2;"), QString("p 1e-2;")})
        EXPECT_EQ(residualControlTolerances(bad), defaultResidualTolerances())
            << bad.toStdString();
}

TEST(Tolerances, ReadFromTheCaseOrDefaults)
{
    QTemporaryDir dir;
    EXPECT_EQ(readResidualControlTolerances(dir.path()), defaultResidualTolerances());
    QDir(dir.path()).mkpath("system");
    QFile file(dir.path() + "/system/fvSolution");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SIMPLE { residualControl { U 3e-4; } }\n");
    // Closing flushes the buffered text, so the read below sees the whole entry.
    file.close();
    EXPECT_DOUBLE_EQ(readResidualControlTolerances(dir.path())["U"], 3e-4);
}

TEST(Tolerances, ThermalVelocityAndConjugateTemperature)
{
    // The flags add up as the test proceeds: thermal mode loosens U from 1e-4 to 0.002, and
    // conjugate then tightens the solid temperature to 1e-6. The pressure, checked with both set,
    // still has its 5e-4.
    SmartProgressRules rules = steadyRules();
    EXPECT_DOUBLE_EQ(residualTolerance(rules, "U"), 1e-4);
    EXPECT_DOUBLE_EQ(residualTolerance(rules, "nut"), 1e-4);
    rules.thermalMode = true;
    EXPECT_DOUBLE_EQ(residualTolerance(rules, "U"), 0.002);
    rules.conjugate = true;
    EXPECT_DOUBLE_EQ(residualTolerance(rules, "T(solid)"), 1e-6);
    EXPECT_DOUBLE_EQ(residualTolerance(rules, "p"), 5e-4);
}

TEST(SmartProgress, EstimatesFromTheResidualDecay)
{
    {
        // Both converged at iteration 1: the per-iteration test needs i > 1, so the estimate
        // runs: E = 1, n = 6.
        SmartProgressState state;
        plot(state, "p", 1e-5);
        plot(state, "U", 1e-5);
        const QMap<QString, double> row{{"p", 1e-5}, {"U", 1e-5}};
        const SmartProgressResult r = smartProgress(1, state, steadyRules(), &row, {"p", "U"});
        EXPECT_FALSE(r.converged);
        // One iteration of six is 16.7 %, which is rounded to 17.
        EXPECT_EQ(r.view, (ProgressView{0, 100, 17, "%p%"}));
    }
    {
        // U from 1 to 0.01 in 10 iterations: 0.2 decades each, 20 to reach 1e-4.
        SmartProgressState state;
        // p starts below its tolerance of 5e-4 and never falls, yet it does not hold up the
        // estimate; U alone decides the total, and 10 of 20 iterations give 50.
        plot(state, "p", 1e-6);
        plot(state, "U", 1.0);
        plot(state, "U", 0.01);
        const SmartProgressResult r = smartProgress(10, state, steadyRules(), nullptr, {});
        EXPECT_EQ(r.view.value, 50);
        EXPECT_EQ(state.predictedTotal, 20);
    }
    {
        // Stalled residuals keep the bar busy; so does a missing velocity.
        SmartProgressState state;
        plot(state, "p", 0.1);
        plot(state, "U", 0.1);
        EXPECT_TRUE(smartProgress(4, state, steadyRules(), nullptr, {}).view.busy());
        // p is far below its tolerance, so only the absent U can keep this bar busy.
        SmartProgressState pressureOnly;
        plot(pressureOnly, "p", 1e-9);
        EXPECT_TRUE(smartProgress(4, pressureOnly, steadyRules(), nullptr, {}).view.busy());
        // Iteration 0 has no elapsed iterations from which to derive a decay rate.
        EXPECT_TRUE(smartProgress(0, state, steadyRules(), nullptr, {}).view.busy());
    }
}

TEST(SmartProgress, PredictionFallsSmoothlyAndRisesAtOnce)
{
    SmartProgressState state;
    plot(state, "p", 1e-6);
    plot(state, "U", 1.0);
    plot(state, "U", 0.01);
    smartProgress(10, state, steadyRules(), nullptr, {});
    ASSERT_EQ(state.predictedTotal, 20);
    plot(state, "U", 1e-3);  // 3 decades in 10: predicts 14
    smartProgress(10, state, steadyRules(), nullptr, {});
    // A lower prediction moves the stored total only a fifth of the way, here 3 + 16 = 19, so the
    // bar does not leap forward. The 20 asserted above is the old value in this blend.
    EXPECT_EQ(state.predictedTotal, int(0.2 * 15 + 0.8 * 20));
    plot(state, "U", 0.1);  // 1 decade in 10: predicts 40
    smartProgress(10, state, steadyRules(), nullptr, {});
    EXPECT_EQ(state.predictedTotal, 40);
}

TEST(SmartProgress, ConvergenceNeedsEveryTestAndAnAllowedStop)
{
    const QMap<QString, double> row{{"p", 1e-5}, {"U", 1e-5}, {"k", 1e-5}};
    const QStringList variables{"p", "U", "k"};
    SmartProgressState state;
    plot(state, "p", 1e-5);
    plot(state, "U", 1e-5);
    plot(state, "k", 1e-5);
    SmartProgressResult r = smartProgress(3, state, steadyRules(), &row, variables);
    EXPECT_TRUE(r.converged);
    // Convergence shows 99 as literal text instead of a placeholder, and the predicted total
    // becomes the current iteration.
    EXPECT_EQ(r.view, (ProgressView{0, 100, 99, "99%"}));
    EXPECT_EQ(state.predictedTotal, 3);

    // A gas-mixture (or any run that may not stop) never converges, however small.
    SmartProgressRules noStop = steadyRules();
    noStop.stopAllowed = false;
    EXPECT_FALSE(smartProgress(3, state, noStop, &row, variables).converged);
    // Not before the minimum iteration.
    SmartProgressRules late = steadyRules();
    late.minimumIteration = 50;
    EXPECT_FALSE(smartProgress(3, state, late, &row, variables).converged);
    // A row that misses a variable fails the per-iteration test.
    const QMap<QString, double> partial{{"p", 1e-5}, {"U", 1e-5}};
    // The state still holds a small k; only the row lacks it, so the row is checked against the
    // list of variables and not against its own keys.
    EXPECT_FALSE(smartProgress(3, state, steadyRules(), &partial, variables).converged);
}

TEST(SmartProgress, ThermalRunsStillNeedConvergedVariables)
{
    // A thermal run skips the per-iteration test but not the variables: a temperature far
    // from its tolerance at the iteration limit is no convergence.
    SmartProgressRules thermal = steadyRules();
    thermal.thermalMode = true;
    // The minimum is inclusive: iteration 5 can converge with a minimum of 5.
    thermal.minimumIteration = 5;
    SmartProgressState state;
    plot(state, "p_rgh", 1e-5);
    // This passes only under the thermal limit of 0.002; the ordinary 1e-4 for U would reject it.
    // With no p plotted, p_rgh serves as the pressure.
    plot(state, "U", 1e-3);
    plot(state, "T", 0.5);
    EXPECT_FALSE(smartProgress(5, state, thermal, nullptr, {}).converged);
    plot(state, "T", 1e-5);
    EXPECT_TRUE(smartProgress(5, state, thermal, nullptr, {}).converged);
}

TEST(BalanceReadouts, TextsColoursAndHeatImbalance)
{
    EXPECT_EQ(imbalanceText(0.0), "0.00  %");
    EXPECT_EQ(imbalanceColour(0.0), "green");
    // The value is a fraction shown as a percentage, so -0.0215 reads -2.15. Its size decides the
    // colour: 2.15 % is orange although negative, and 3 % is red.
    EXPECT_EQ(imbalanceText(-0.0215), "-2.15  %");
    EXPECT_EQ(imbalanceColour(-0.0215), "orange");
    EXPECT_EQ(imbalanceColour(0.03), "red");
    EXPECT_EQ(imbalanceText(std::numeric_limits<double>::infinity()), "N/A");
    EXPECT_EQ(imbalanceText(std::nan("")), "N/A");
    EXPECT_EQ(imbalanceText(-1e300), "-1.00e+302  %");

    // Flows whose ratio is no finite number, or that are none, give no imbalance.
    const double inf = std::numeric_limits<double>::infinity();
    // The imbalance is (in - out) / in, so 1 and 0.95 give 0.05, while zero inflow gives 0. An
    // outflow of 1e300 over 1e-15 would be 1e315, beyond a double, and yields NaN; 1e290 still
    // fits as -1e305.
    struct Flows {
        double in, out, imbalance;
    } flows[] = {
        {1.0, 0.95, 0.05},      {0.0, 0.3, 0.0},          {1e-15, 1e300, std::nan("")},
        {1e-15, 1e290, -1e305}, {inf, 1.0, std::nan("")}, {1.0, std::nan(""), std::nan("")},
    };
    for (const Flows& f : flows) {
        const double imbalance = flowImbalance(f.in, f.out);
        // NaN never compares as near to anything, so it needs its own check. The margin below is
        // relative, which makes the expected 0 an exact match.
        if (std::isnan(f.imbalance))
            EXPECT_TRUE(std::isnan(imbalance)) << f.in << " " << f.out << ": " << imbalance;
        else
            EXPECT_NEAR(imbalance, f.imbalance, 1e-12 * std::abs(f.imbalance))
                << f.in << " " << f.out;
    }

    // Here (100 - 90) / 100 gives 0.1. With no heat coming in, the divisor is the 50 going out, so
    // the next result is -1 and not a division by zero.
    EXPECT_DOUBLE_EQ(heatImbalance(true, 100, 90, 5, 2, ""), 0.1);
    EXPECT_DOUBLE_EQ(heatImbalance(true, 0, 50, 0, 2, ""), -1.0);
    // From here each row spoils one condition: a message is present, the first flag is off, a heat
    // is negative, all heats are zero, or one is NaN.
    EXPECT_TRUE(std::isnan(heatImbalance(true, 100, 90, 5, 2, "monitoring off")));
    EXPECT_TRUE(std::isnan(heatImbalance(false, 100, 90, 5, 2, "")));
    EXPECT_TRUE(std::isnan(heatImbalance(true, 100, -1, 5, 2, "")));
    EXPECT_TRUE(std::isnan(heatImbalance(true, 0, 0, 0, 2, "")));
    EXPECT_TRUE(std::isnan(heatImbalance(true, 100, 90, std::nan(""), 2, "")));
}

// The read-out's flows are face-flux sums: incompressible solvers carry a volume flow, which
// the fluid's density turns into kg/s; density-based solvers already carry kg/s.
TEST(BalanceReadouts, FaceFluxToMassFlowFactor)
{
    // The application decides the factor, and a common prefix is not enough:
    // buoyantBoussinesqSimpleFoam takes the density while buoyantSimpleFoam takes 1. A density of
    // 0 or NaN falls back to 1.225 where the density is used.
    const struct {
        const char* application;
        double density;
        double factor;
    } cases[] = {
        {"simpleFoam", 1.225, 1.225},
        {"pimpleFoam", 998.2, 998.2},
        {"buoyantBoussinesqSimpleFoam", 1000, 1000},
        {"buoyantBoussinesqPimpleFoam", 1.2, 1.2},
        {"interFoam", 1000, 1000},
        {"simpleFoam", 0, 1.225},  // no density known: air
        {"simpleFoam", std::nan(""), 1.225},
        {"rhoSimpleFoam", 1.225, 1},
        {"rhoPimpleFoam", 1.225, 1},
        {"rhoReactingFoam", 1.225, 1},
        {"reactingFoam", 1.225, 1},
        {"sonicFoam", 1.225, 1},
        {"buoyantSimpleFoam", 1.225, 1},
        {"chtMultiRegionSimpleFoam", 1.225, 1},
        {"chtMultiRegionFoam", 1.225, 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(faceFluxToMassFlow(c.application, c.density), c.factor)
            << c.application << " " << c.density;
}

TEST(Tolerances, CacheFollowsTheFileAndTheCase)
{
    QTemporaryDir one, two;
    for (const QString& dir : {one.path(), two.path()})
        QDir(dir).mkpath("system");
    // The file closes when the lambda returns, so the text is on disk before the cache looks. A
    // failed assertion leaves only the lambda, not the test.
    const auto write = [](const QString& dir, const char* text) {
        QFile file(dir + "/system/fvSolution");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write(one.path(), "SIMPLE { residualControl { U 3e-4; } }\n");
    write(two.path(), "SIMPLE { residualControl { U 7e-4; } }\n");
    ToleranceCache cache;
    EXPECT_DOUBLE_EQ(cache.tolerances(one.path())["U"], 3e-4);
    // Asking for a second case must not return the first one's 3e-4.
    EXPECT_DOUBLE_EQ(cache.tolerances(two.path())["U"], 7e-4);
    // A rewrite of another length is a changed file.
    write(two.path(), "SIMPLE { residualControl { U 2.5e-4; } }\n");
    EXPECT_DOUBLE_EQ(cache.tolerances(two.path())["U"], 2.5e-4);
    // Once the file is gone the default 1e-4 returns, not the cached 2.5e-4.
    QFile::remove(two.path() + "/system/fvSolution");
    EXPECT_DOUBLE_EQ(cache.tolerances(two.path())["U"], 1e-4);
}
