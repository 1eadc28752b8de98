/*
 * Checks the rules behind the run settings: which labels and controls fit the physics, which typed
 * values are replaced by defaults, and how the iteration count changes when the scheme switches.
 * The functions take plain values and texts and return results, so no window is needed. Most
 * checks are table rows whose name or input is printed on failure.
 */
#include "setup/stage/runsettings.h"

#include <gtest/gtest.h>

TEST(RunSettings, LabelsAndStatesFollowThePhysics)
{
    // Designated initialisers name only what differs from a default RunPhysics, which is steady
    // with the other flags off. The last row shows high speed overriding a ticked adaptive box:
    // the control is disabled, an untick is requested and the label returns to the plain time
    // step.
    const struct {
        const char* name;
        RunPhysics physics;
        const char* iterations;
        const char* timeStep;
        bool stepEnabled, totalEnabled, intervalEnabled, adaptiveEnabled, uncheck;
    } cases[] = {
        {"steady", {}, "Iterations", "Time step, s", false, false, false, false, false},
        {"steady mixture",
         {.gasMixture = true},
         "Pseudo steps",
         "Pseudo step, s",
         true,
         false,
         false,
         false,
         false},
        {"steady vof",
         {.vof = true},
         "Iterations",
         "Max local step, s",
         true,
         false,
         true,
         false,
         false},
        {"transient",
         {.steady = false},
         "Iter. per step",
         "Time step, s",
         true,
         true,
         true,
         true,
         false},
        {"adaptive",
         {.steady = false, .adaptiveChecked = true},
         "Iter. per step",
         "Max time step, s",
         true,
         true,
         true,
         true,
         false},
        {"transient high speed, adaptive",
         {.steady = false, .adaptiveChecked = true, .highSpeed = true},
         "Iter. per step",
         "Time step, s",
         true,
         true,
         true,
         false,
         true},
    };
    for (const auto& c : cases) {
        const RunControls r = runControls(c.physics);
        EXPECT_EQ(r.iterationsLabel, c.iterations) << c.name;
        EXPECT_EQ(r.timeStepLabel, c.timeStep) << c.name;
        EXPECT_EQ(r.timeStepEnabled, c.stepEnabled) << c.name;
        EXPECT_EQ(r.totalTimeEnabled, c.totalEnabled) << c.name;
        EXPECT_EQ(r.intervalEnabled, c.intervalEnabled) << c.name;
        EXPECT_EQ(r.adaptiveEnabled, c.adaptiveEnabled) << c.name;
        EXPECT_EQ(r.uncheckAdaptive, c.uncheck) << c.name;
    }
    EXPECT_TRUE(runControls({.gasMixture = true}).timeStepToolTip.isEmpty());
    EXPECT_EQ(runControls({.vof = true}).intervalToolTip, "Save results every N LTS iterations.");
}

// Iterations and step are judged separately. Steady high speed raises 1000 to 20000 but keeps
// 30000, and lowers 0.1 to 1e-05 but keeps 5e-06; the transient case leaves the iterations at 10.
// A gas mixture works the other way: 20000 drops to 1000 while 500 stays, and a step of 1e-05
// rises to 0.01. Text that is no number, or a negative step, is replaced too, yet without special
// physics even an empty step is left alone.
TEST(RunSettings, DefaultsReplaceUnsuitedRunLengths)
{
    const struct {
        RunPhysics physics;
        const char* iterations;
        const char* step;
        const char* wantIterations;
        const char* wantStep;
    } cases[] = {
        {{.highSpeed = true}, "1000", "0.1", "20000", "1e-05"},
        {{.highSpeed = true}, "30000", "5e-06", "30000", "5e-06"},
        {{.highSpeed = true}, "abc", "-1", "20000", "1e-05"},
        {{.steady = false, .highSpeed = true}, "10", "0.001", "10", "1e-05"},
        {{.steady = false, .highSpeed = true}, "10", "1e-06", "10", "1e-06"},
        {{.gasMixture = true}, " 10000 ", "0.1", "1000", "0.01"},
        {{.gasMixture = true}, "500", "1e-05", "500", "0.01"},
        {{.gasMixture = true}, "20000", "0.2", "1000", "0.2"},
        {{}, "10", "", "10", ""},
    };
    for (const auto& c : cases) {
        const RunTexts out = runDefaults(c.physics, {c.iterations, c.step});
        EXPECT_EQ(out.iterations, c.wantIterations) << c.iterations << " " << c.step;
        EXPECT_EQ(out.timeStep, c.wantStep) << c.iterations << " " << c.step;
    }
}

TEST(RunSettings, SwitchingTheSchemeAndStoredValues)
{
    // The steady defaults, the start-up's 1000 among them, give the transient default; a gas
    // mixture keeps its own 1000 steps, and typed counts stay.
    const struct {
        const char* text;
        bool gasMixture;
        const char* want;
    } toTransient[] = {{"20000", false, "10"},  {"10000", false, "10"}, {"", false, "10"},
                       {" 1000 ", false, "10"}, {"1000", true, "1000"}, {"10000", true, "10"},
                       {"500", false, "500"},   {"10", false, "10"}};
    for (const auto& c : toTransient)
        EXPECT_EQ(iterationsAfterTransient(c.text, c.gasMixture).toStdString(), c.want)
            << c.text << (c.gasMixture ? " mixture" : "");
    // Only the transient default of 10 is replaced, spaces ignored, so 12 survives. The second
    // argument outranks the third: both set give 20000, the third alone 1000, neither 10000.
    EXPECT_EQ(iterationsAfterSteady(" 10 ", false, false), "10000");
    EXPECT_EQ(iterationsAfterSteady("10", true, true), "20000");
    EXPECT_EQ(iterationsAfterSteady("10", false, true), "1000");
    EXPECT_EQ(iterationsAfterSteady("12", true, false), "12");

    // Fractions are cut rather than rounded, and a number too large for an int counts as
    // unreadable and gives 0.
    EXPECT_EQ(coreCountOfText("2.9"), 2);
    EXPECT_EQ(coreCountOfText(""), 0);
    EXPECT_EQ(coreCountOfText("1e30"), 0);
    // An interval never falls below 1, so zero and negative texts are raised to it.
    EXPECT_EQ(writeIntervalOfText("-4"), 1);
    EXPECT_EQ(writeIntervalOfText("0"), 1);
    EXPECT_EQ(writeIntervalOfText("3"), 3);
    EXPECT_EQ(iterationsOfText("x"), 0);
    EXPECT_EQ(decimalOfText("x"), 0.0);
    EXPECT_EQ(runNumberText(1e-05), "1e-05");
}
