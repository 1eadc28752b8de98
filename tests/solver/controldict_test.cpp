/*
 * Checks the code that rewrites time-step and output entries in a case's controlDict, both when
 * transient output is aligned to a fixed interval and when a stability preset is applied. Table
 * rows supply the input text, the project settings and the exact result; a SolverCase puts them on
 * disk and expectGolden runs the edit on them. Because whole files are compared byte for byte,
 * spacing, entry order and untouched lines are part of what is tested. Each edit runs twice, so it
 * must also recognise its own output and leave it alone. The last test covers fvSolution and the
 * spelling of preset names without that helper.
 */
#include "solvercase.h"
#include "solver/presets.h"
#include "solver/solver.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

using namespace vrix::test;

namespace {

// Goes in front of every table input and every expected text, so each row also proves that the
// edit leaves the FoamFile block and an unrelated comment as they were.
const QString kHeader = "FoamFile\n{\n    version     2.0;\n    object      controlDict;\n}\n"
                        "// a comment that must survive\n";

// Runs the action twice: the first run must give `expected` (the input when null) and the
// given log lines; the second must change no byte and log only `againLog`.
void expectGolden(SolverCase& c, const QString& file, const std::function<void()>& action,
                  const char* expected, const QStringList& log, const QStringList& againLog)
{
    // Read before the action runs, since a null `expected` means the file must still hold exactly
    // these bytes.
    const QByteArray before = c.bytes(file);
    {
        // The inner scope ends this capture before the second one starts, so the lines of the two
        // runs are counted apart.
        LogCapture capture;
        action();
        EXPECT_EQ(c.bytes(file), expected ? (kHeader + expected).toUtf8() : before);
        EXPECT_EQ(capture.lines.size(), log.size()) << capture.lines.join('\n').toStdString();
        // Only the end of a line is compared, so text in front of the message does not matter. The
        // smaller of the two counts bounds the loop because a failed size check above does not
        // stop the test.
        for (int i = 0; i < std::min(log.size(), capture.lines.size()); ++i)
            EXPECT_TRUE(capture.lines[i].endsWith(log[i])) << capture.lines[i].toStdString();
    }
    // The second run is measured against the first run's result rather than `expected`, so a step
    // or end time that is scaled again on each call shows up here.
    const QByteArray first = c.bytes(file);
    LogCapture capture;
    action();
    EXPECT_EQ(c.bytes(file), first) << "a second call changed the file";
    EXPECT_EQ(capture.lines.size(), againLog.size()) << capture.lines.join('\n').toStdString();
}

}  // namespace

// The interval is the nominal step times the save count, and the project's values win over the
// controlDict's: 2e-05 × 5 gives 0.0001 although the file says 3e-05 and 7. For sonicFoam the
// file's step must then divide the interval: 0.0001 / 3e-05 is 3.3, rounded up to 4 steps of
// 2.5e-05.
TEST(TransientAlignment, StepCountedOutputBecomesTimed)
{
    const QString aligned = "Transient outputs aligned every %1 s (nominal time step × Save every).";
    // Without a project the nominal step is maxDeltaT, not deltaT: 0.01 × 4 = 0.04. A save count
    // of 2.5 is dropped for the file's writeInterval, so 0.1 × 3 = 0.3. timePrecision is raised to
    // 12 or added, but 15 is kept. Rows with a null `expected` must stay untouched and log
    // nothing.
    const struct {
        const char* name;
        QString project;  // empty: no project file
        const char* controlDict;
        const char* fvSchemes;
        const char* expected;  // null: untouched
        QString interval;
    } cases[] = {
        {"nominal step times Save every", setupProjectJson(false, 0.001, 50),
         "application pimpleFoam;\ndeltaT          0.001;\nwriteControl    timeStep;\n"
         "writeInterval   50;\nadjustTimeStep  yes;\n",
         nullptr,
         "application pimpleFoam;\ndeltaT          0.001;\nwriteControl    adjustableRunTime;\n"
         "writeInterval   0.05;\nadjustTimeStep  yes;\n\ntimePrecision 12;\n",
         "0.05"},
        {"sonicFoam's step fitted to the interval", setupProjectJson(false, 2e-05, 5),
         "application sonicFoam;\ndeltaT 3e-05;\nwriteControl timeStep;\nwriteInterval 7;\n"
         "timePrecision 6;\n",
         nullptr,
         "application sonicFoam;\ndeltaT 2.5e-05;\nwriteControl adjustableRunTime;\n"
         "writeInterval 0.0001;\ntimePrecision 12;\n",
         "0.0001"},
        {"no project file: maxDeltaT; a higher precision stays", {},
         "deltaT 0.5;\nmaxDeltaT 0.01;\nwriteControl timeStep;\nwriteInterval 4;\n"
         "timePrecision 15;\n",
         nullptr,
         "deltaT 0.5;\nmaxDeltaT 0.01;\nwriteControl adjustableRunTime;\nwriteInterval 0.04;\n"
         "timePrecision 15;\n",
         "0.04"},
        {"a fractional Save every is ignored", setupProjectJson(false, 0.1, 2.5),
         "writeControl timeStep;\nwriteInterval 3;\n", nullptr,
         "writeControl adjustableRunTime;\nwriteInterval 0.3;\n\ntimePrecision 12;\n", "0.3"},
        {"a fixed step", setupProjectJson(false, 0.001, 50),
         "adjustTimeStep no;\nwriteControl timeStep;\nwriteInterval 50;\n", nullptr, nullptr, {}},
        {"local time stepping", setupProjectJson(false, 0.001, 50),
         "writeControl timeStep;\nwriteInterval 50;\n",
         "ddtSchemes\n{\n    default localEuler;\n}\n", nullptr, {}},
        {"a commented-out writeControl", setupProjectJson(false, 0.001, 50),
         "// writeControl timeStep;\nwriteInterval 50;\n", nullptr, nullptr, {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        QMap<QString, QString> files{{"system/controlDict", kHeader + t.controlDict}};
        // Most rows have no fvSchemes at all; only the local time stepping row needs one, because
        // localEuler is what makes the edit hold back there.
        if (t.fvSchemes)
            files.insert("system/fvSchemes", t.fvSchemes);
        SolverCase c(files, t.project);
        // The last argument is empty for every row: once writeControl is adjustableRunTime, a
        // repeat has nothing to align and must stay silent.
        expectGolden(
            c, "system/controlDict", [&] { alignTransientOutput(c.solution, c.project); },
            t.expected, t.expected ? QStringList{aligned.arg(t.interval)} : QStringList{}, {});
    }
    // The step only ever shrinks to fit: 0.00012 / 5e-05 is 2.4, so 3 steps of 4e-05. Rounding to
    // 2 steps would give 6e-05, above the step asked for.
    EXPECT_DOUBLE_EQ(alignStepToInterval(5e-05, 0.00012), 4e-05);
    // A zero interval or a negative step cannot be fitted, so the step comes back unchanged.
    EXPECT_DOUBLE_EQ(alignStepToInterval(0.5, 0), 0.5);
    EXPECT_DOUBLE_EQ(alignStepToInterval(-1, 2), -1);
}

// In a steady sonicFoam run endTime shrinks along with deltaT to keep the number of steps: 100 /
// 0.001 is 100000 steps, and at 1e-05 they end at 1. A deltaT of 1e-06, already below the preset's
// 1e-05, stays, and so does endTime. With timed output the preset's 5e-05 becomes 4e-05 to divide
// 0.00012, while maxDeltaT keeps 5e-05.
TEST(StabilityPreset, ControlDictLimitsAndSteps)
{
    const QString maxCo = "controlDict patched (maxCo) using preset: %1";
    const QString sonic = "controlDict patched (deltaT/maxCo/maxDeltaT) using preset: %1";
    // These fragments make a case count as reacting, burning or SAS, which changes the limit
    // picked for a preset: Aggressive gives 0.5 with active combustion, against 3 in the
    // pimpleFoam row, and Conservative gives 0.1 with kOmegaSSTSAS.
    const QString reacting = "thermoType { mixture reactingMixture; }\n";
    const QString combustion = "combustionModel EDC;\n";
    const QString sas = "simulationType RAS;\nRAS { RASModel kOmegaSSTSAS; }\n";
    // `steady` comes last with a default of true, so only the transient rows spell it out. It
    // decides whether a missing time-step entry is reported.
    const struct {
        const char* name;
        const char* preset;
        const char* controlDict;
        QMap<QString, QString> extra;
        const char* expected;  // null: untouched
        QStringList log;
        bool steady = true;
    } cases[] = {
        {"maxCo inserted after the adjustable step with its layout", "Standard",
         "application simpleFoam;\n  adjustTimeStep\tyes;\nend 1;\n", {},
         "application simpleFoam;\n  adjustTimeStep\tyes;\n  maxCo\t2;\nend 1;\n",
         {maxCo.arg("Standard")}},
        {"no adjustable block", "Standard", "application simpleFoam;\nadjustTimeStep on;\n", {},
         nullptr, {"controlDict has no adjustable time-step block to patch."}},
        // A steady run steps by iterations: without a time-step entry nothing is missing.
        {"steady, no time-step entry", "Standard", "application simpleFoam;\nendTime 1000;\n", {},
         nullptr, {}},
        {"transient, no time-step entry", "Standard", "application pimpleFoam;\nendTime 1;\n", {},
         nullptr, {"controlDict has no adjustable time-step block to patch."}, false},
        {"a fixed Euler step", "Aggressive", "application pimpleFoam;\nadjustTimeStep no;\nmaxCo 1;\n",
         {{"system/fvSchemes", "ddtSchemes { default Euler; }\n"}}, nullptr, {}},
        {"a fixed step under local time stepping", "fast",
         "application pimpleFoam;\nadjustTimeStep no;\nmaxCo    1;\n",
         {{"system/fvSchemes", "ddtSchemes { default localEuler; }\n"}},
         "application pimpleFoam;\nadjustTimeStep no;\nmaxCo    3;\n", {maxCo.arg("fast")}},
        {"sonicFoam, steady: a tiny step stays", "Conservative",
         "application sonicFoam;\ndeltaT 1e-06;\nendTime 0.5;\nadjustTimeStep yes;\nmaxCo 1;\n", {},
         "application sonicFoam;\ndeltaT 1e-06;\nendTime 0.5;\nadjustTimeStep yes;\nmaxCo 0.2;\n"
         "maxDeltaT 1e-05;\n",
         {sonic.arg("Conservative")}},
        {"sonicFoam, steady: the preset step keeps the step count", "Stable",
         "application sonicFoam;\ndeltaT 0.001;\nendTime 100;\nmaxCo 1;\nmaxDeltaT 1;\n", {},
         "application sonicFoam;\ndeltaT 1e-05;\nendTime 1;\nmaxCo 0.2;\nmaxDeltaT 1e-05;\n",
         {sonic.arg("Stable")}},
        {"sonicFoam, timed output: the step fits the interval", "Standard",
         "application sonicFoam;\ndeltaT 0.001;\nendTime 1;\nwriteControl adjustableRunTime;\n"
         "writeInterval 0.00012;\nmaxCo 1;\n", {},
         "application sonicFoam;\ndeltaT 4e-05;\nendTime 1;\nwriteControl adjustableRunTime;\n"
         "writeInterval 0.00012;\nmaxCo 0.5;\nmaxDeltaT 5e-05;\n",
         {sonic.arg("Standard")}, false},
        {"interFoam: both Courant limits", "Standard",
         "application interFoam;\n    maxCo\t\t1;\n", {},
         "application interFoam;\n    maxCo 0.5;\n\nmaxAlphaCo 0.25;\n", {}},
        {"reacting with active combustion", "Aggressive", "application rhoReactingFoam;\nmaxCo 1;\n",
         {{"constant/thermophysicalProperties", reacting}, {"constant/combustionProperties", combustion}},
         "application rhoReactingFoam;\nmaxCo 0.5;\n", {maxCo.arg("Aggressive")}},
        {"reacting with kOmegaSSTSAS", "Conservative", "application rhoReactingFoam;\nmaxCo 1;\n",
         {{"constant/thermophysicalProperties", reacting},
          {"constant/combustionProperties", combustion},
          {"constant/turbulenceProperties", sas}},
         "application rhoReactingFoam;\nmaxCo 0.1;\n", {maxCo.arg("Conservative")}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        QMap<QString, QString> files = t.extra;
        files.insert("system/controlDict", kHeader + t.controlDict);
        // The steady flag reaches the solver through the project file, so it has to be written
        // before the solver is pointed at the project.
        SolverCase c(files, setupProjectJson(t.steady));
        Solver solver;
        solver.setProjectDir(c.project);
        // The same log is expected both times: unlike the alignment above, a repeated patch
        // reports itself again even though no byte changes.
        expectGolden(
            c, "system/controlDict", [&] { solver.patchControlDict(t.preset); }, t.expected, t.log,
            t.log);
    }
}

// For interFoam the Courant limits in fvSolution are replaced too, and the comment behind an entry
// survives. The preset is passed misspelt and padded with spaces, and must still give the
// Aggressive values 0.75 and 0.5.
TEST(StabilityPreset, InterFoamAlsoPatchesFvSolutionAndNamesAreNormalised)
{
    SolverCase c({{"system/controlDict", kHeader + "application interFoam;\nmaxCo 1;\nmaxAlphaCo 1;\n"},
                  {"system/fvSolution", "PIMPLE\n{\n    maxCo 9; // limit\n    maxAlphaCo 9;\n}\n"}},
                 setupProjectJson(true));
    Solver solver;
    solver.setProjectDir(c.project);
    solver.patchControlDict(" AGGRESIVE ");
    EXPECT_EQ(c.bytes("system/fvSolution"),
              "PIMPLE\n{\n    maxCo 0.75; // limit\n    maxAlphaCo 0.5;\n}\n");

    // Case and surrounding spaces do not count, the misspelling is accepted as an alias, and an
    // empty name falls back to Standard.
    const struct {
        const char* text;
        const char* canonical;
    } names[] = {{"stable", "Conservative"}, {"Conservative", "Conservative"},
                 {"fast", "Aggressive"},     {"AGGRESIVE", "Aggressive"},
                 {" Aggressive ", "Aggressive"}, {"Default", "Standard"},
                 {"", "Standard"}};
    for (const auto& n : names)
        EXPECT_EQ(normalizeStabilityPreset(n.text), n.canonical) << n.text;
}
