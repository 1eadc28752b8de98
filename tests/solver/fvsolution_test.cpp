/*
 * Checks how the stability and convergence presets rewrite a case's OpenFOAM dictionaries:
 * relaxation factors, residual controls and convection schemes. A test lays out a case as a map
 * from relative path to file text, then either points a Solver at the project and applies a preset
 * by name, or calls the free functions that work on text or on the solution folder. Results are
 * compared as whole files, so layout and comments count as much as numbers, and captured log lines
 * show what was reported. Several checks apply a preset twice, because a second pass over patched
 * text has to leave it as it is.
 */
#include "solvercase.h"
#include "solver/presets.h"
#include "solver/solver.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

using namespace vrix::test;

// The rows pin which entries a preset may touch. With Conservative, p goes from 0.3 to 0.2, U from
// 0.7 to 0.3 and the catch-all pattern from 0.9 to 0.5, while the tab after U and the
// commented-out entries stay. A value given as a macro, such as T $p, is also kept. The quoted
// (U|k|epsilon) cannot match a name ending in Final, so that row gains no final pattern, unlike
// the rows with a trailing wildcard.
TEST(RelaxationPreset, FactorsOfThePresetTable)
{
    const QString patched = "fvSolution patched (relaxationFactors) using preset: %1";
    const struct {
        const char* name;
        const char* preset;
        // The application decides which pressure name the preset addresses: for the buoyant solver
        // p_rgh is rewritten from .5 to 0.4, and the p entry beside it keeps its 5e-1.
        const char* application;
        // Further case files by relative path; the reacting row uses this to supply the species
        // list that names CH4.
        QMap<QString, QString> extra;
        const char* input;
        // A null pointer means the patch must refuse the dictionary and leave the input text
        // unchanged.
        const char* expected;
        QString log;
    } cases[] = {
        {"fields and equations, comments kept", "Conservative", "simpleFoam", {},
         "relaxationFactors\n{\n    fields\n    {\n        p 0.3; // p 0.9;\n    }\n"
         "    equations\n    {\n        U\t0.7;\n        h 0.3;\n        \".*\" 0.9;\n"
         "        // U 0.9;\n    }\n}\n",
         "relaxationFactors\n{\n    fields\n    {\n        p 0.2; // p 0.9;\n    }\n"
         "    equations\n    {\n        U\t0.3;\n        h 0.3;\n        \".*\" 0.5;\n"
         "        // U 0.9;\n        \".*Final\" 1;\n    }\n}\n",
         patched.arg("Conservative")},
        {"p_rgh instead of p, number forms", "Aggressive", "buoyantBoussinesqSimpleFoam", {},
         "relaxationFactors\n{\n    fields\n    {\n        p_rgh .5;\n        rho 1.;\n"
         "        p 5e-1;\n    }\n    equations\n    {\n        \"(U|k|epsilon)\" 5e-1;\n"
         "        T $p;\n    }\n}\n",
         "relaxationFactors\n{\n    fields\n    {\n        p_rgh 0.4;\n        rho 0.1;\n"
         "        p 5e-1;\n    }\n    equations\n    {\n        \"(U|k|epsilon)\" 0.7;\n"
         "        T $p;\n    }\n}\n",
         patched.arg("Aggressive")},
        {"reacting: every equation and species gets one factor", "Standard", "rhoReactingFoam",
         {{"constant/reactions", "species ( CH4 O2\n N2 );\nreactions {}\n"}},
         "relaxationFactors\n{\n    fields { p 0.3; }\n    equations\n    {\n        U 0.7;\n"
         "        h 0.3;\n        CH4 0.5;\n        \"Yi.*\" 0.5;\n        T 0.2;\n    }\n}\n",
         "relaxationFactors\n{\n    fields { p 0.3; }\n    equations\n    {\n        U 1;\n"
         "        h 1;\n        CH4 1;\n        \"Yi.*\" 1;\n        T 1;\n"
         "        \".*Final\" 1;\n    }\n}\n",
         patched.arg("Standard")},
        {"only an equations block", "Standard", "pimpleFoam", {},
         "relaxationFactors { equations { U 0.1; } }\n",
         "relaxationFactors { equations { U 0.5; } }\n", patched.arg("Standard")},
        // A transient run's last corrector of each step is never relaxed: the two-phase
        // writer's pattern for every equation keeps the final correctors at 1 whatever factor
        // the preset gives the others, and a pattern that reaches final names gets a final
        // pattern after it.
        {"two-phase pattern", "Standard", "interFoam", {},
         "relaxationFactors { equations { \".*\" 1; \".*Final\" 1; } }\n",
         "relaxationFactors { equations { \".*\" 0.7; \".*Final\" 1; } }\n",
         patched.arg("Standard")},
        {"pattern without final entry", "Conservative", "pimpleFoam", {},
         "relaxationFactors { equations { \"(U|k).*\" 0.9; } }\n",
         "relaxationFactors { equations { \"(U|k).*\" 0.3; \".*Final\" 1; } }\n",
         patched.arg("Conservative")},
        {"no relaxationFactors", "Standard", "simpleFoam", {}, "SIMPLE { }\n", nullptr,
         "fvSolution has no relaxationFactors block."},
        {"neither fields nor equations", "Standard", "simpleFoam", {},
         "relaxationFactors { other { p 0.3; } }\n", nullptr,
         "relaxationFactors has no fields/equations sections."},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        QMap<QString, QString> files = t.extra;
        // These two inserts come after the copy of the extra files, so they would replace an extra
        // entry with the same path.
        files.insert("system/fvSolution", t.input);
        files.insert("system/controlDict", QString("application %1;\n").arg(t.application));
        SolverCase c(files, setupProjectJson(true));
        Solver solver;
        solver.setProjectDir(c.project);
        // The second run starts from the output of the first. It shows that a factor already at
        // its target is written back identically and that the added final pattern is not appended
        // a second time.
        for (int run = 0; run < 2; ++run) {
            // A fresh capture for each run makes the count below refer to a single patch call.
            LogCapture capture;
            solver.patchFvSolution(t.preset);
            EXPECT_EQ(c.bytes("system/fvSolution").toStdString(), t.expected ? t.expected : t.input)
                << run;
            // Fatal on purpose, since the next check indexes the first line. A failure here leaves
            // the whole test, so later rows are not run.
            ASSERT_EQ(capture.lines.size(), 1) << capture.lines.join('\n').toStdString();
            // Only the end of the line is compared, which leaves whatever prefix the logger puts
            // before the message out of the test.
            EXPECT_TRUE(capture.lines[0].endsWith(t.log)) << capture.lines[0].toStdString();
        }
    }
}

TEST(ConvergencePreset, ResidualControlIsRewrittenAndTouched)
{
    const char* fvSolution =
        "solvers\n{\n    p { solver GAMG; }\n    U { solver smoothSolver; }\n}\n"
        "SIMPLE\n{\n    residualControl\n    {\n        p 1e-3; // target\n        U 1e-4;\n"
        "        \"(k|epsilon|omega)\" 1e-3;\n        deep { residualControl { p 1; } }\n    }\n}\n"
        "PIMPLE\n{\n    vrixResidualControl\n    {\n        p { tolerance 1e-2; relTol 0; }\n"
        "        T { relTol 0.5; }\n    }\n}\n"
        "other { residualControl { p 7; } }\n";
    const char* strict =
        "solvers\n{\n    p { solver GAMG; }\n    U { solver smoothSolver; }\n}\n"
        "SIMPLE\n{\n    residualControl\n    {\n        p 0.0001; // target\n        U 5e-05;\n"
        "        \"(k|epsilon|omega)\" 0.0001;\n        deep { residualControl { p 1; } }\n    }\n}\n"
        "PIMPLE\n{\n    vrixResidualControl\n    {\n        p { tolerance 0.0001; relTol 0; }\n"
        "        T { relTol 0.5; }\n    }\n}\n"
        "other { residualControl { p 0.0001; } }\n";
    // The solid region has an fvSolution without any residual control, which is why the log below
    // reports one patched file although the case holds two.
    SolverCase c({{"system/fvSolution", fvSolution},
                  {"system/controlDict", "application simpleFoam;\n"},
                  {"system/solid/fvSolution", "solvers { h { solver PCG; } }\n"}},
                 setupProjectJson(true));
    const QString path = c.path("system/fvSolution");
    // Taken before the case is patched, as the reference for the modification time checked after
    // both runs.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Solver solver;
    solver.setProjectDir(c.project);
    for (int run = 0; run < 2; ++run) {
        LogCapture capture;
        solver.setConvergenceControl("Strict");
        EXPECT_EQ(c.bytes("system/fvSolution"), strict);
        // A non-fatal check is enough here, because value() yields an empty string for an index
        // that is out of range.
        EXPECT_EQ(capture.lines.size(), 2);
        EXPECT_TRUE(capture.lines.value(0).endsWith(
            "fvSolution patched (residualControl) using preset: Strict (1 file(s))."))
            << capture.lines.value(0).toStdString();
        EXPECT_TRUE(capture.lines.value(1).endsWith("Convergence preset: Strict"));
    }
    // A file merely written during this quick test would be about zero seconds newer than the
    // reference, so the difference can only come from a modification time deliberately set ahead
    // of the clock.
    EXPECT_GE(before.secsTo(QFileInfo(path).lastModified().toUTC()), 11);
    EXPECT_EQ(solver.convergencePreset(), "Strict");
    // Declared targets where they exist; the solid region has none and gets the preset's.
    const QMap<QString, double> targets{
        {"U", 5e-05}, {"p", 0.0001}, {"solid/h", 1e-06}};
    // The region's field carries its region name as a prefix. The k, epsilon and omega pattern
    // adds no targets, as the solvers block has entries for p and U alone. The map compares
    // doubles exactly, so a target must parse to the same value as the literal.
    EXPECT_EQ(solver.residualTargets(), targets);
}

// Targets are the solved fields, not the patterns themselves: one (k|epsilon|omega) entry yields
// three keys. The energy field is e because the thermophysical properties choose the internal
// energy.
TEST(ConvergencePreset, TargetsFollowTheMonitoredFields)
{
    // Holds entries that must not become targets of their own: rho with its diagonal solver,
    // pFinal, and the bare macro line. None of them appears in either expected map.
    const char* solvers =
        "solvers\n{\n    \"p.*\" { solver PBiCGStab; }\n    \"rho.*\" { solver diagonal; }\n"
        "    \"(U|e).*\" { solver PBiCGStab; }\n    \"(k|epsilon|omega).*\" { solver PBiCGStab; }\n"
        "    pFinal { solver PCG; }\n    $p;\n}\n";
    const struct {
        const char* name;
        // Appended to the solvers text. When it is empty, p_rgh joins the targets through the p.*
        // pattern; when controls are declared without p_rgh, it is left out.
        QString residuals;
        QMap<QString, double> targets;
    } cases[] = {
        {"declared names and a pattern", "SIMPLE { residualControl { p 1e-3; U 1e-4; e 1e-5; "
                                         "\"(k|epsilon|omega)\" 1e-3; } }\n",
         {{"U", 1e-4}, {"e", 1e-5}, {"epsilon", 1e-3}, {"k", 1e-3}, {"omega", 1e-3}, {"p", 1e-3}}},
        {"nothing declared: the preset's tolerances", "",
         {{"U", 0.0005}, {"e", 1e-05}, {"epsilon", 0.001}, {"k", 0.001}, {"omega", 0.001},
          {"p", 0.001}, {"p_rgh", 0.001}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SolverCase c({{"system/fvSolution", solvers + t.residuals},
                      {"system/controlDict", "application rhoSimpleFoam;\n"},
                      {"constant/thermophysicalProperties",
                       "thermoType { energy sensibleInternalEnergy; }\n"}});
        // Fast only shows in the second row. In the first, the declared U of 1e-4 wins over the
        // preset's 0.0005.
        EXPECT_EQ(collectResidualTargets(c.solution, "Fast"), t.targets);
    }

    // Names may be plain, prefixed with a region or quoted patterns. The pattern that is not a
    // valid regular expression still has to return a tolerance, here 0.0005, the same as p,
    // instead of failing.
    const struct {
        const char* field;
        double tolerance;
    } fields[] = {{"p", 0.0005},       {"solid_T", 1e-06},       {"\"(U|e).*\"", 1e-06},
                  {"\"(k|omega)\"", 0.0005}, {"\"([\"", 0.0005}, {"G", 1e-06}, {"Yi", 0.0005}};
    for (const auto& f : fields)
        EXPECT_DOUBLE_EQ(toleranceForField(f.field, tolerancePreset(" Default ")), f.tolerance)
            << f.field;
    // Preset names are matched without regard to case or surrounding blanks.
    EXPECT_DOUBLE_EQ(tolerancePreset(" strict ").U, 5e-05);
    EXPECT_DOUBLE_EQ(tolerancePreset("STABLE").p, 0.0001);
}

// Missing files, and folders where files should be, give the warnings and change no byte.
TEST(SolverPresets, UnreadableDictionariesAreLeftAlone)
{
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folders in place of the files" : "missing files");
        SolverCase c({{"system/fvSchemes", "ddtSchemes { default Euler; }\n"}}, setupProjectJson(false));
        if (folder) {
            // A directory at the dictionary's path exists but cannot be opened as a file, so it
            // takes another route to the same warnings.
            QDir().mkpath(c.path("system/controlDict"));
            QDir().mkpath(c.path("system/fvSolution"));
        }
        Solver solver;
        solver.setProjectDir(c.project);
        LogCapture capture;
        // The preset's name is still logged after the warnings, even though no dictionary could be
        // patched.
        solver.setStabilityControl("Standard");
        solver.setConvergenceControl("Strict");
        // The walk for fvSolution files lists files only: a folder of that name is not met.
        const QStringList want = {"Cannot open fvSolution: " + c.path("system/fvSolution"),
                                  "Cannot open controlDict: " + c.path("system/controlDict"),
                                  "Stability preset: Standard",
                                  "No fvSolution residualControl blocks found to patch.",
                                  "Convergence preset: Strict"};
        const QStringList& got = capture.lines;
        // The loop below indexes both lists by the same counter, so a difference in length has to
        // stop the test first.
        ASSERT_EQ(got.size(), want.size()) << got.join('\n').toStdString();
        for (int i = 0; i < want.size(); ++i)
            EXPECT_TRUE(got[i].endsWith(want[i])) << got[i].toStdString();
        EXPECT_EQ(c.bytes("system/fvSchemes"), "ddtSchemes { default Euler; }\n");
        EXPECT_EQ(QFileInfo(c.path("system/controlDict")).isDir(), folder);
        // Lists plain files only, so one expectation fits both passes: it ignores the folders made
        // above and would reveal a dictionary created by the patch.
        EXPECT_EQ(QDir(c.solution + "/system").entryList(QDir::Files), QStringList{"fvSchemes"});
    }
}

// "Conservative" turns the convection of every transported quantity to first-order upwind, in
// the case's schemes and every region's, and another preset puts back each scheme as written;
// the volume fraction, pressure and stress terms keep theirs.
TEST(ConvectionPreset, ConservativeIsFirstOrderAndTheOthersRestoreTheWrittenSchemes)
{
    const char* written =
        "divSchemes\n{\n    default                             none;\n"
        "    div(phi,U)                          bounded Gauss linearUpwind grad(U);\n"
        "    div(phi,T)                          bounded Gauss limitedLinear 1;\n"
        "    div(phi,k)                          Gauss limitedLinear 1;\n"
        "    div(phid,p)                         Gauss limitedLinear 1;\n"
        "    div(phi,alpha)  Gauss vanLeer;\n"
        "    div(rhoPhi,U) Gauss linearUpwind grad(U);\n"
        "    div(phi,Yi_h)                       Gauss multivariateSelection\n    {\n"
        "        CH4          limitedLinear01 1;\n        h               limitedLinear 1;\n"
        "    };\n"
        "    div(phi,omega)                      bounded Gauss upwind;\n"
        "    div(((rho*nuEff)*dev2(T(grad(U)))))  Gauss linear;\n}\n"
        "laplacianSchemes\n{\n    default     Gauss linear corrected;\n}\n";
    // The replaced scheme survives in a trailing comment on its own line, and that comment is what
    // a later preset restores from. A leading "bounded" or "Gauss" is kept, as only the
    // interpolation part changes. The omega term was upwind from the start, so it gets no comment
    // and is not altered in either direction.
    const char* firstOrder =
        "divSchemes\n{\n    default                             none;\n"
        "    div(phi,U)                          bounded Gauss upwind; // second order: bounded "
        "Gauss linearUpwind grad(U)\n"
        "    div(phi,T)                          bounded Gauss upwind; // second order: bounded "
        "Gauss limitedLinear 1\n"
        "    div(phi,k)                          Gauss upwind; // second order: Gauss "
        "limitedLinear 1\n"
        "    div(phid,p)                         Gauss limitedLinear 1;\n"
        "    div(phi,alpha)  Gauss vanLeer;\n"
        "    div(rhoPhi,U) Gauss upwind; // second order: Gauss linearUpwind grad(U)\n"
        "    div(phi,Yi_h)                       Gauss multivariateSelection\n    {\n"
        "        CH4          upwind; // second order: limitedLinear01 1\n"
        "        h               upwind; // second order: limitedLinear 1\n"
        "    };\n"
        "    div(phi,omega)                      bounded Gauss upwind;\n"
        "    div(((rho*nuEff)*dev2(T(grad(U)))))  Gauss linear;\n}\n"
        "laplacianSchemes\n{\n    default     Gauss linear corrected;\n}\n";
    EXPECT_EQ(convectionSchemesForPreset(written, "Conservative").toStdString(), firstOrder);
    // Patching already patched text must not record upwind as the scheme to restore, or the
    // original would be lost.
    EXPECT_EQ(convectionSchemesForPreset(firstOrder, "Conservative").toStdString(), firstOrder);
    for (const char* preset : {"Standard", "Aggressive", "Default"}) {
        EXPECT_EQ(convectionSchemesForPreset(firstOrder, preset).toStdString(), written) << preset;
        // Text without remembered schemes passes through the restoring presets unchanged.
        EXPECT_EQ(convectionSchemesForPreset(written, preset).toStdString(), written) << preset;
    }

    // The solver patches the case and its regions, and moves their times for a running solver.
    SolverCase c({{"system/fvSchemes", written},
                  {"system/fluid/fvSchemes", written},
                  {"system/controlDict", "application chtMultiRegionSimpleFoam;\n"}},
                 setupProjectJson(true));
    Solver solver;
    solver.setProjectDir(c.project);
    {
        LogCapture capture;
        solver.setStabilityControl("Conservative");
        EXPECT_EQ(c.bytes("system/fvSchemes").toStdString(), firstOrder);
        EXPECT_EQ(c.bytes("system/fluid/fvSchemes").toStdString(), firstOrder);
        // Searched in the joined log because the same call reports other things too; this case has
        // no fvSolution, for instance.
        EXPECT_TRUE(capture.lines.join('\n').contains(
            "fvSchemes patched (first-order upwind convection) using preset: Conservative"))
            << capture.lines.join('\n').toStdString();
    }
    // What the report is told: the schemes grouped by the fields they carry.
    const QJsonObject upwind = convectionSummary(c.solution);
    // The order is "first" even though the volume fraction and pressure terms keep their
    // higher-order schemes, so those terms do not count towards it.
    EXPECT_EQ(upwind.value("order").toString(), "first");
    solver.setStabilityControl("Standard");
    EXPECT_EQ(c.bytes("system/fvSchemes").toStdString(), written);
    EXPECT_EQ(c.bytes("system/fluid/fvSchemes").toStdString(), written);
    const QJsonObject summary = convectionSummary(c.solution);
    EXPECT_EQ(summary.value("order").toString(), "mixed");  // omega was written first order
    QStringList groups;
    for (const QJsonValue& v : summary.value("schemes").toArray())
        groups << v.toObject().value("fields").toString() + ": " +
                      v.toObject().value("scheme").toString();
    // Groups follow the order of the file and are split by scheme, so U appears twice: once for
    // phi and once for rhoPhi. CH4 is reported as "species", and the pressure, volume fraction and
    // stress terms are absent. The fluid region holds the same schemes, yet each is listed once.
    EXPECT_EQ(groups, QStringList({"U: bounded Gauss linearUpwind grad(U)",
                                   "T: bounded Gauss limitedLinear 1", "k: Gauss limitedLinear 1",
                                   "U: Gauss linearUpwind grad(U)", "omega: bounded Gauss upwind",
                                   "species: limitedLinear01 1", "h: limitedLinear 1"}));
    // A folder that does not exist gives an empty object, not one with an order and no schemes.
    EXPECT_TRUE(convectionSummary(c.solution + "/missing").isEmpty());
}
