#include "mesh/workflow/fixtures/meshfixtures.h"
#include "setup/model/setup.h"
#include "solvercase.h"
#include "solver/solver.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"
#include "support/smalldisk.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <csignal>
#include <functional>

using namespace vrix::test;

namespace {

const QString kControlDict = "application simpleFoam;\nstartTime 0;\n    stopAt  endTime; // until the end\n";

bool anyEndsWith(const QStringList& lines, const QString& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith(text); });
}

int countContaining(const QStringList& lines, const QString& text)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); }));
}

}  // namespace

TEST(SolverStop, PauseThenKillAndTheStopAtEntry)
{
    ScopedPrompt prompt;
    FakeFoamBin bin;
    bin.addTool("simpleFoam", "echo 'Time = 1'\nexec sleep 30");
    SolverCase c({{"system/controlDict", kControlDict}}, setupProjectJson(true));
    Solver solver;
    QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
    LogCapture log;
    solver.stopHard();
    solver.requestStop();
    EXPECT_TRUE(anyEndsWith(log.lines, "⚠️ No solver process to stop."));

    solver.run(c.solution, 1, false);
    ASSERT_TRUE(solver.isRunning());
    EXPECT_TRUE(anyEndsWith(log.lines, "Solver started. Monitoring residuals…"));
    EXPECT_EQ(c.bytes("system/controlDict"), "application simpleFoam;\nstartTime 0;\n    stopAt\tendTime;\n");
    solver.requestStop();
    EXPECT_TRUE(solver.stopRequested());
    EXPECT_TRUE(solver.isRunning());
    EXPECT_EQ(c.bytes("system/controlDict"), "application simpleFoam;\nstartTime 0;\n    stopAt\twriteNow;\n");
    EXPECT_GE(QDateTime::currentDateTimeUtc().secsTo(QFileInfo(c.path("system/controlDict")).lastModified()), 10);
    solver.requestStop();
    EXPECT_FALSE(solver.isRunning());
    EXPECT_FALSE(solver.stopRequested());
    EXPECT_EQ(c.bytes("system/controlDict"), "application simpleFoam;\nstartTime 0;\n    stopAt\tendTime;\n");
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
    QTest::qWait(50);
    EXPECT_EQ(finished.size(), 1);
    solver.requestStop();
    EXPECT_TRUE(anyEndsWith(log.lines, "Solver already stopped."));

    // A hard stop reports nothing.
    solver.run(c.solution, 1, false);
    ASSERT_TRUE(solver.isRunning());
    finished.clear();
    prompt->messages.clear();
    solver.stopHard();
    QTest::qWait(200);
    EXPECT_FALSE(solver.isRunning());
    EXPECT_EQ(finished.size(), 0);
    EXPECT_TRUE(prompt->messages.isEmpty());
}

// Pause stops a run that saves on a schedule in time at its next scheduled save, so that its
// saved times stay on the schedule when it resumes: saves by run time count from the time the
// run started at, saves every N fixed steps from time 0. A run whose next save would lie past
// the end time runs to its end; a steady run saved every N iterations, and a run saved
// otherwise, writes the step it is at.
TEST(SolverStop, PauseStopsAtTheNextScheduledSave)
{
    const QString head = "application pimpleFoam;\nstartTime 0;\nstopAt endTime;\n";
    const struct {
        const char* name;
        bool steady;
        QString settings;
        const char* startFolder;  // the time the run resumes from, when not 0
        Solver::PauseTarget::Kind kind;
        double time;
        const char* stopAt;
    } cases[] = {
        {"adaptive, every 0.01 s", false,
         "endTime 1.5;\nwriteControl adjustableRunTime;\nwriteInterval 0.01;\nadjustTimeStep yes;\n",
         nullptr, Solver::PauseTarget::NextSave, 0.06, "nextWrite"},
        {"resumed off the schedule", false,
         "endTime 1.5;\nwriteControl adjustableRunTime;\nwriteInterval 0.01;\nadjustTimeStep yes;\n",
         "0.0512", Solver::PauseTarget::NextSave, 0.0612, "nextWrite"},
        {"every 5 fixed steps of 0.002 s", false,
         "endTime 1.5;\ndeltaT 0.002;\nwriteControl timeStep;\nwriteInterval 5;\nadjustTimeStep no;\n",
         nullptr, Solver::PauseTarget::NextSave, 0.06, "nextWrite"},
        {"an end off the schedule after the next save", false,
         "endTime 0.065;\nwriteControl adjustableRunTime;\nwriteInterval 0.01;\n", nullptr,
         Solver::PauseTarget::NextSave, 0.06, "nextWrite"},
        {"an end off the schedule before the next save", false,
         "endTime 0.058;\nwriteControl adjustableRunTime;\nwriteInterval 0.01;\n", nullptr,
         Solver::PauseTarget::EndTime, 0.058, "endTime"},
        {"steady, saved by pseudo time", true,
         "endTime 1;\nwriteControl adjustableRunTime;\nwriteInterval 0.02;\n", nullptr,
         Solver::PauseTarget::NextSave, 0.06, "nextWrite"},
        {"steady, every 100 iterations", true,
         "endTime 1000;\ndeltaT 1;\nwriteControl timeStep;\nwriteInterval 100;\n", nullptr,
         Solver::PauseTarget::CurrentStep, std::nan(""), "writeNow"},
        {"saved by CPU time", false, "endTime 1.5;\nwriteControl cpuTime;\nwriteInterval 60;\n",
         nullptr, Solver::PauseTarget::CurrentStep, std::nan(""), "writeNow"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        ScopedPrompt prompt;
        FakeFoamBin bin;
        bin.addTool("pimpleFoam", "echo 'Time = 0.0532'\nexec sleep 30");
        QMap<QString, QString> files{{"system/controlDict", head + t.settings}};
        if (t.startFolder)
            files.insert(QString(t.startFolder) + "/U", "U");
        SolverCase c(files, setupProjectJson(t.steady));
        Solver solver;
        solver.run(c.solution, 1, false);
        ASSERT_TRUE(solver.isRunning());
        ASSERT_TRUE(QTest::qWaitFor([&] { return solver.currentIteration() > 0; }, 5000));
        const Solver::PauseTarget target = solver.pause();
        EXPECT_EQ(target.kind, t.kind);
        if (std::isnan(t.time))
            EXPECT_TRUE(std::isnan(target.time));
        else
            EXPECT_NEAR(target.time, t.time, 1e-12);
        EXPECT_TRUE(c.bytes("system/controlDict").contains(QByteArray("stopAt\t") + t.stopAt + ";"))
            << c.bytes("system/controlDict").toStdString();
        // Resume before the solver came to its stop: the run goes on to its end.
        EXPECT_TRUE(solver.cancelPause());
        EXPECT_TRUE(solver.isRunning());
        EXPECT_TRUE(c.bytes("system/controlDict").contains("stopAt\tendTime;"));
        EXPECT_FALSE(solver.stopRequested());
        solver.stopHard();
    }
}

// A paused run ends with a box that says where it stopped and that it can be resumed, not that
// it completed; one that reached its end time after a pause completed.
TEST(SolverStop, APausedRunSaysWhereItStopped)
{
    const QString dict = "application pimpleFoam;\nstartTime 0;\nstopAt endTime;\nendTime %1;\n"
                         "writeControl adjustableRunTime;\nwriteInterval 0.01;\n";
    // The solver as OpenFOAM runs it to its next save once it reads the stop.
    const QString solver = "echo 'Time = 0.0532'\n"
                           "while ! grep -q nextWrite system/controlDict; do sleep 0.05; done\n"
                           "echo 'Time = 0.056'\necho 'Time = 0.058'\necho 'Time = 0.06'\necho End\n";
    for (const char* end : {"1.5", "0.06"}) {
        SCOPED_TRACE(end);
        ScopedPrompt prompt;
        FakeFoamBin bin;
        bin.addTool("pimpleFoam", solver);
        SolverCase c({{"system/controlDict", dict.arg(end)}}, setupProjectJson(false));
        Solver s;
        QSignalSpy finished(&s, &Solver::simFinishedToMainWin);
        LogCapture log;
        s.run(c.solution, 1, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.currentIteration() > 0; }, 5000));
        EXPECT_EQ(s.pause().kind, Solver::PauseTarget::NextSave);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
        QTest::qWait(50);
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Simulation");
        if (QString(end) == "1.5") {
            EXPECT_TRUE(s.lastRunPaused());
            EXPECT_EQ(s.lastRunTime(), 0.06);
            EXPECT_EQ(prompt->messages[0].text,
                      "Simulation paused at t = 0.06 s. It can be resumed from there.");
            EXPECT_TRUE(anyEndsWith(log.lines, "Simulation paused at t = 0.06 s. It can be resumed "
                                               "from there."));
        } else {
            EXPECT_FALSE(s.lastRunPaused());
            EXPECT_EQ(prompt->messages[0].text, "Simulation completed successfully!");
        }
        EXPECT_TRUE(c.bytes("system/controlDict").contains("stopAt\tendTime;"));
    }
}

// A solver that reads the pause late, past the save it was to stop at, stops at the next one,
// and the status bar says so; when that next save would lie past the end time, the stop is
// taken back and the run ends at its end, as a completed run.
TEST(SolverStop, APauseReadLateWaitsForTheNextSaveOrTheEnd)
{
    const QString dict = "application pimpleFoam;\nstartTime 0;\nstopAt endTime;\nendTime %1;\n"
                         "writeControl adjustableRunTime;\nwriteInterval 0.01;\n";
    const QString waitForNextWrite =
        "echo 'Time = 0.0532'\n"
        "while ! grep -q nextWrite system/controlDict; do sleep 0.05; done\n"
        "echo 'Time = 0.062'\n";
    const struct {
        const char* end;
        QString rest;  // the solver's output once it has passed 0.06
        const char* status;
        const char* box;
    } cases[] = {
        {"1.5", "echo 'Time = 0.066'\necho 'Time = 0.07'\necho End\n",
         "Pausing: the solver stops at its next saved time, t = 0.07 s.",
         "Simulation paused at t = 0.07 s. It can be resumed from there."},
        {"0.065",
         "while ! grep -q 'stopAt.endTime' system/controlDict; do sleep 0.05; done\n"
         "echo 'Time = 0.064'\necho End\n",
         "Pausing: the next saved time lies past the end, so the solver runs on to its end time, "
         "t = 0.065 s.",
         "Simulation completed successfully!"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.end);
        ScopedPrompt prompt;
        FakeFoamBin bin;
        bin.addTool("pimpleFoam", waitForNextWrite + t.rest);
        SolverCase c({{"system/controlDict", dict.arg(t.end)}}, setupProjectJson(false));
        Solver s;
        QSignalSpy finished(&s, &Solver::simFinishedToMainWin);
        QSignalSpy status(&s, &Solver::statusMessageToMainWin);
        s.run(c.solution, 1, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.currentIteration() > 0; }, 5000));
        const Solver::PauseTarget target = s.pause();
        EXPECT_EQ(target.kind, Solver::PauseTarget::NextSave);
        EXPECT_NEAR(target.time, 0.06, 1e-12);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
        QTest::qWait(50);
        ASSERT_FALSE(status.isEmpty());
        EXPECT_EQ(status.last().at(0).toString().toStdString(), t.status);
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].text.toStdString(), t.box);
        EXPECT_TRUE(c.bytes("system/controlDict").contains("stopAt\tendTime;"));
    }
}

TEST(SolverEnd, CrashesMissingApplicationsAndSerialFallback)
{
    {
        SCOPED_TRACE("a crashed transient run");
        ScopedPrompt prompt;
        FakeFoamBin bin;
        bin.addTool("pimpleFoam", "echo 'Time = 0.1'\nexit 3");
        SolverCase c({{"system/controlDict", "application pimpleFoam;\n"}}, setupProjectJson(false));
        Solver solver;
        QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
        LogCapture log;
        solver.run(c.solution, 1, false);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
        QTest::qWait(50);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_TRUE(anyEndsWith(log.lines, "❌ Solver terminated abnormally. exitStatus=0 exitCode=3"));
        EXPECT_TRUE(log.lines.join('\n').contains("[ERR042]"));
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Simulation Error");
        EXPECT_EQ(prompt->messages[0].text,
                  "Solver failed or terminated abnormally.\n\nThe solver ended with exit code 3 "
                  "without an error message.\n\nIts output is in " +
                      c.solution + "/log.pimpleFoam.");
        EXPECT_EQ(countContaining(log.lines, "converge"), 0);
        EXPECT_TRUE(c.bytes("system/controlDict").contains("stopAt\tendTime;"));
    }
    {
        SCOPED_TRACE("no application entry");
        ScopedPrompt prompt;
        SolverCase c({{"system/controlDict", "startTime 0;\nstopAt writeNow;\n"},
                      {"log.simpleFoam", "old"}, {"residuals.csv", "1,p,1\n"},
                      {"postProcessing/probes/0/p", "x"}, {"case.foam", "stale"}},
                     setupProjectJson(true));
        Solver solver;
        LogCapture log;
        solver.run(c.solution, 1, false);
        EXPECT_FALSE(solver.isRunning());
        EXPECT_TRUE(log.lines.join('\n').contains("[ERR_APP] controlDict has no 'application' entry."));
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "❌ Solver");
        EXPECT_EQ(prompt->messages[0].text, "system/controlDict has no 'application' entry.");
        EXPECT_FALSE(QFileInfo::exists(c.path("log.simpleFoam")) || QFileInfo::exists(c.path("residuals.csv")) ||
                     QFileInfo::exists(c.path("postProcessing")));
        EXPECT_EQ(c.bytes("case.foam"), "");
        EXPECT_EQ(c.bytes("system/controlDict"), "startTime 0;\nstopAt\tendTime;\n");
        // A case folder that is not there starts nothing either.
        prompt->messages.clear();
        solver.run(c.project + "/Missing", 1, false);
        EXPECT_FALSE(solver.isRunning());
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].text, "system/controlDict has no 'application' entry.");
    }
    {
        SCOPED_TRACE("4 cores and a failing decomposePar");
        ScopedPrompt prompt;
        FakeFoamBin bin;
        SolverCase c({{"system/controlDict", kControlDict}}, setupProjectJson(true));
        bin.addTool("decomposePar", "exit 1");
        bin.addTool("simpleFoam", QString("echo \"$@\" > '%1/arguments'").arg(c.project));
        Solver solver;
        QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
        solver.run(c.solution, 4, false);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
        EXPECT_EQ(fileBytes(c.project + "/arguments"), "-case " + c.solution.toUtf8() + "\n");
        EXPECT_TRUE(c.bytes("system/decomposeParDict").contains("numberOfSubdomains 4;"));
        EXPECT_TRUE(c.bytes("system/decomposeParDict").contains("method hierarchical;"));
    }
}

TEST(SolverEnd, CompletionCheckOfAnMrfRun)
{
    ScopedPrompt prompt;
    FakeFoamBin bin;
    SolverCase c({{"system/controlDict", kControlDict},
                  {"constant/MRFProperties", "zones {}\n"},
                  {"system/fvSolution", "solvers { p {} U {} }\nSIMPLE { residualControl { p 1e-4; U 1e-4; } }\n"}},
                 setupProjectJson(true));
    QByteArray log;
    for (int i = 1; i <= 10; ++i) {
        log += "Time = " + QByteArray::number(i) + "\n";
        for (const char* u : {"Ux", "Uy", "Uz"})
            log += QByteArray("smoothSolver:  Solving for ") + u + ", Initial residual = 5e-05, Final residual = 1e-07, No Iterations 1\n";
        if (i != 3)
            log += "GAMG:  Solving for p, Initial residual = 1e-05, Final residual = 1e-08, No Iterations 1\n";
    }
    writeFile(c.project + "/replay.txt", log);
    bin.addTool("simpleFoam", QString("cat '%1/replay.txt'").arg(c.project));
    Solver solver;
    QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
    LogCapture capture;
    QStringList stopAtDuringRun;
    QObject::connect(&solver, &Solver::residualsToMainWin, [&] {
        stopAtDuringRun << QString::fromUtf8(c.bytes("system/controlDict")).section('\n', 2, 2);
    });
    solver.run(c.solution, 1, false);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
    EXPECT_EQ(countContaining(capture.lines, "Steady case converged for"), 1) << capture.lines.join('\n').toStdString();
    EXPECT_TRUE(anyEndsWith(capture.lines, "Steady case converged for 5 consecutive completed steps at 8 "
                                           "(minimum flow time nan). Requesting stopAt=writeNow."))
        << capture.lines.join('\n').toStdString();
    EXPECT_TRUE(stopAtDuringRun.contains("    stopAt\twriteNow;"));
}

// A steady heat-balance run that ends on its own is told what its balance earned: one that
// never met the thermal criteria (no sample at all, or 11.6 % of the heat unaccounted for at its
// iteration limit) stopped unconverged; one that met them (also when a residual rose over its
// target again in the time steps the solver took to stop), and a run without the balance,
// completed successfully.
TEST(SolverEnd, HeatBalanceRunsEndingNormally)
{
    // Iterations of a laminar run with small residuals (T's over its target from iteration
    // `rising` on) whose 10 W in through the walls leave partly by advection.
    const auto iterations = [](int count, double advected, int rising = 0) {
        QByteArray log;
        for (int i = 1; i <= count; ++i) {
            log += "Time = " + QByteArray::number(i) + "\n\n";
            for (const char* v : {"Ux", "Uy", "Uz", "T", "p_rgh"})
                log += QByteArray("DILUPBiCGStab:  Solving for ") + v + ", Initial residual = " +
                       (rising > 0 && i >= rising && v == std::string_view("T") ? "0.001" : "1e-06") +
                       ", Final residual = 1e-09, No Iterations 1\n";
            log += "ExecutionTime = 0.1 s  ClockTime = 0 s\n\n"
                   "surfaceFieldValue vrixBalanceConduction_0 write:\n"
                   "    areaNormalIntegrate(walls) of vrixBalanceGradT = 10\n\n"
                   "surfaceFieldValue vrixBalanceAdvection_0 write:\n"
                   "    weightedSum(walls) of vrixBalanceTemperature = " +
                   QByteArray::number(advected) + "\n\n";
        }
        return log + "End\n";
    };
    const auto unconverged = [](const QString& shortOf) {
        return "Solver stopped, but thermal convergence was not reached.\n\nShort of their "
               "targets: " +
               shortOf +
               ".\n\nReview the residuals and heat imbalance before accepting the result. "
               "Resume with a larger iteration limit if needed.";
    };
    const struct {
        const char* name;
        QByteArray log;
        bool heatTransfer;
        vrix::Prompt::Icon icon;
        QString box;
        QString logged;
    } cases[] = {
        {"no sample", "Time = 1\n", true, vrix::Prompt::Icon::Warning,
         unconverged("heat imbalance not available (target below 1 %); p residual not solved "
                     "(target 0.0005); T residual not solved (target 0.0005); U residual not "
                     "solved (target 0.0001)"),
         "[⚠️ Warning] Solver stopped, but thermal convergence was not reached."},
        {"the iteration limit at 11.6 % imbalance", iterations(12, 8.84), true,
         vrix::Prompt::Icon::Warning, unconverged("heat imbalance 11.6 % (target below 1 %)"),
         "[⚠️ Warning] Solver stopped, but thermal convergence was not reached."},
        {"converged", iterations(8, 10), true, vrix::Prompt::Icon::Information,
         "Simulation completed successfully!", "Thermal convergence reached: final residuals"},
        {"converged, T over its target on the way to the stop", iterations(7, 10, 6), true,
         vrix::Prompt::Icon::Information, "Simulation completed successfully!",
         "Thermal convergence reached: final residuals"},
        {"no heat transfer", iterations(3, 8.84), false, vrix::Prompt::Icon::Information,
         "Simulation completed successfully!", "Simulation completed successfully!"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        ScopedPrompt prompt;
        FakeFoamBin bin;
        SolverCase c({{"system/controlDict", "application buoyantBoussinesqSimpleFoam;\n"},
                      {"system/fvSchemes", "ddtSchemes { default steadyState; }\n"},
                      {"constant/transportProperties", "nu 1; rho 1; Cp 1; Pr 1; TRef 300;\n"},
                      {"constant/turbulenceProperties", "simulationType laminar;\n"},
                      {"constant/polyMesh/boundary", "(\n    walls\n    {\n        type wall;\n    }\n)\n"}},
                     QString(R"({"03_Setup": {"setup_set": {"steady": true, "heat_transfer": %1}}})")
                         .arg(t.heatTransfer ? "true" : "false"));
        writeFile(c.project + "/replay.txt", t.log);
        bin.addTool("buoyantBoussinesqSimpleFoam", QString("cat '%1/replay.txt'").arg(c.project));
        Solver solver;
        QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
        QSignalSpy balance(&solver, &Solver::heatBalanceToMainWin);
        LogCapture log;
        solver.run(c.solution, 1, false);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
        ASSERT_GE(balance.size(), 1);
        if (t.heatTransfer) {
            EXPECT_EQ(balance[0][4].toString(), "Waiting for the first complete heat-balance sample.");
        }
        EXPECT_TRUE(log.lines.join('\n').contains(t.logged)) << log.lines.join('\n').toStdString();
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].icon, t.icon);
        EXPECT_EQ(prompt->messages[0].title, "Simulation");
        EXPECT_EQ(prompt->messages[0].text, t.box);
    }
}

// A steady run without the heat balance is held to the residual targets of its fvSolution: one
// that stops at its iteration limit above any of them says which, with the value it ended at;
// one the solver's own residual control stopped (simpleFoam judges a vector by its largest
// component, not its magnitude), and a transient run, completed successfully.
TEST(SolverEnd, SteadyRunsEndingAtTheirLimitSayWhichTargetsWereShort)
{
    // Iterations of a channel whose velocity components are each below the target of 1e-4 (their
    // magnitude is not) and whose pressure ends at `pressure`.
    const auto iterations = [](int count, const char* pressure, bool converged) {
        QByteArray log;
        for (int i = 1; i <= count; ++i) {
            log += "Time = " + QByteArray::number(i) + "\n\n";
            for (const char* u : {"Ux", "Uy", "Uz"})
                log += QByteArray("smoothSolver:  Solving for ") + u +
                       ", Initial residual = 7e-05, Final residual = 1e-07, No Iterations 1\n";
            log += QByteArray("GAMG:  Solving for p, Initial residual = ") +
                   (i == count ? pressure : "0.01") + ", Final residual = 1e-08, No Iterations 3\n";
        }
        if (converged)
            log +=
                "\nSIMPLE solution converged in " + QByteArray::number(count) + " iterations\n\n";
        return log + "End\n";
    };
    const QString review =
        "\n\nReview the residuals before accepting the result. Resume with a larger iteration "
        "limit if needed.";
    const struct {
        const char* name;
        const char* application;
        bool steady;
        QByteArray log;
        vrix::Prompt::Icon icon;
        QString box;
    } cases[] = {
        {"the limit, the pressure short", "simpleFoam", true, iterations(6, "0.003", false),
         vrix::Prompt::Icon::Warning,
         "Solver stopped, but convergence was not reached.\n\nShort of their targets: U residual "
         "0.000121 (target 0.0001); p residual 0.003 (target 0.0001)." +
             review},
        {"the limit, the velocity's magnitude short", "simpleFoam", true,
         iterations(6, "5e-05", false), vrix::Prompt::Icon::Warning,
         "Solver stopped, but convergence was not reached.\n\nShort of their targets: U residual "
         "0.000121 (target 0.0001)." +
             review},
        {"stopped by its own residual control", "simpleFoam", true, iterations(6, "5e-05", true),
         vrix::Prompt::Icon::Information, "Simulation completed successfully!"},
        {"transient", "pimpleFoam", false, iterations(6, "0.003", false),
         vrix::Prompt::Icon::Information, "Simulation completed successfully!"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        ScopedPrompt prompt;
        FakeFoamBin bin;
        SolverCase c(
            {{"system/controlDict",
              QString("application %1;\nstartTime 0;\nstopAt endTime;\n").arg(t.application)},
             {"system/fvSolution",
              "solvers { p {} U {} }\nSIMPLE { residualControl { p 1e-4; U 1e-4; } }\n"}},
            setupProjectJson(t.steady));
        writeFile(c.project + "/replay.txt", t.log);
        bin.addTool(t.application, QString("cat '%1/replay.txt'").arg(c.project));
        Solver solver;
        QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
        LogCapture log;
        solver.run(c.solution, 1, false);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].icon, t.icon);
        EXPECT_EQ(prompt->messages[0].title, "Simulation");
        EXPECT_EQ(prompt->messages[0].text.toStdString(), t.box.toStdString());
        // The log says the same, a warning when the run fell short.
        EXPECT_TRUE(log.lines.join('\n').contains(t.box)) << log.lines.join('\n').toStdString();
        EXPECT_EQ(countContaining(log.lines, "[⚠️ Warning] Solver stopped, but convergence"),
                  t.icon == vrix::Prompt::Icon::Warning ? 1 : 0);
    }
}

TEST(SolverEnd, LatestTimeFolder)
{
    QTemporaryDir dir;
    for (const char* name : {"0", "0.5", "10", "2"})
        QDir().mkpath(dir.path() + "/" + name);
    EXPECT_EQ(Solver::latestTimeDir(dir.path()), "10");
    EXPECT_EQ(Solver::latestTimeDir(dir.path() + "/0"), "");
    EXPECT_EQ(Solver::latestTimeDir(dir.path() + "/missing"), "");
}

// Without the solver executable a run is refused before anything of the case or of the last
// run's state is touched: fresh or resumed.
TEST(SolverEnd, AMissingSolverChangesNothing)
{
    ScopedPrompt prompt;
    FakeFoamBin bin;  // no tools at all
    SolverCase c({{"system/controlDict", "application icoFoam;\nstartTime 0;\nstopAt writeNow;\n"},
                  {"log.icoFoam", "old"},
                  {"residuals.csv", "1,p,1\n"},
                  {"netMassFlow.json", "{}"},
                  {"postProcessing/myProbes/0/p", "1 2\n"},
                  {"case.foam", "stale"}},
                 setupProjectJson(false));
    const QMap<QString, QByteArray> before = folderFiles(c.solution);
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume" : "fresh");
        prompt->messages.clear();
        Solver solver;
        QSignalSpy net(&solver, &Solver::netMassFlowToMainWin);
        QSignalSpy balance(&solver, &Solver::heatBalanceToMainWin);
        LogCapture log;
        solver.run(c.solution, 1, resume);
        EXPECT_FALSE(solver.isRunning());
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "❌ Solver");
        EXPECT_EQ(prompt->messages[0].text,
                  "Solver executable not found:\nicoFoam\n\nSearched in:\n" + bin.folder());
        EXPECT_TRUE(log.lines.join('\n').contains(
            "[ERR_APP] Solver executable not found: icoFoam in " + bin.folder()));
        const QMap<QString, QByteArray> after = folderFiles(c.solution);
        EXPECT_TRUE(after == before) << QStringList(after.keys()).join(' ').toStdString();
        EXPECT_TRUE(net.isEmpty() && balance.isEmpty()) << "the charts keep the last run";
    }
}

// A solver stopped by a full disk, or output the run could not keep, is reported with the
// folder and its free space, never as an unstable solution.
TEST(SolverEnd, FailedWritesAreReportedAsSuch)
{
    const QString fatal =
        "--> FOAM FATAL IO ERROR: \n"
        "error in IOstream \"%1/0.04/uniform/time\" for operation "
        "Foam::Ostream& Foam::operator<<(Foam::Ostream&, char)\n\n"
        "file: %1/0.04/uniform/time at line 20.\n\n"
        "    From function virtual bool Foam::IOstream::check(const char*) const\n"
        "    in file db/IOstreams/IOstreams/IOstream.C at line 55.\n\nFOAM exiting\n";
    const struct {
        const char* name;
        bool solverError;  // the solver prints its write error and exits 1
        bool fullLog;      // the run's log goes to a device that is always full
        int exitCode;
        QString title, start;
    } cases[] = {
        {"the solver's write error", true, false, 1, "Simulation Error",
         "Solver failed or terminated abnormally.\n\nA file of the case could not be "
         "written.\n\nThe "
         "solver could not write:\n%1/0.04/uniform/time\n\n"},
        {"the log on a full device, the solver failing", false, true, 1, "Simulation Error",
         "Solver failed or terminated abnormally.\n\nA file of the case could not be "
         "written.\n\nNot "
         "written:\n%1/log.pimpleFoam: No space left on device\n\n"},
        {"the log on a full device, the solver ending well", false, true, 0, "Simulation",
         "Simulation completed, but not all of its output was saved.\n\nA file of the case could "
         "not be "
         "written.\n\nNot written:\n%1/log.pimpleFoam: No space left on device\n\n"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        ScopedPrompt prompt;
        FakeFoamBin bin;
        SolverCase c(
            {{"system/controlDict", "application pimpleFoam;\n"}, {"residuals.csv", "1,p,0.5\n"}},
            setupProjectJson(false));
        writeFile(c.project + "/fatal.txt", fatal.arg(c.solution).toUtf8());
        bin.addTool(
            "pimpleFoam",
            QString("echo 'Time = 0.1'\n%1exit %2")
                .arg(t.solverError ? QString("cat '%1/fatal.txt'\n").arg(c.project) : QString())
                .arg(t.exitCode));
        if (t.fullLog) {
            ASSERT_TRUE(QFile::link("/dev/full", c.path("log.pimpleFoam")));
        }
        Solver solver;
        QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
        LogCapture log;
        solver.run(c.solution, 1, true);  // resumed: the log is kept
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
        ASSERT_EQ(prompt->messages.size(), 1);
        const QString text = prompt->messages[0].text;
        EXPECT_EQ(prompt->messages[0].title, t.title);
        EXPECT_TRUE(text.startsWith(t.start.arg(c.solution))) << text.toStdString();
        const QRegularExpression end("\\n\\nFolder: " + QRegularExpression::escape(c.solution) +
                                     "\\nFree space: [0-9.]+ (bytes|KiB|MiB|GiB|TiB|PiB)$");
        EXPECT_TRUE(end.match(text).hasMatch()) << text.toStdString();
        EXPECT_FALSE(text.contains("unstable"));
        const QString lines = log.lines.join('\n');
        // The failed write of the log as it happens, and a failed solver at its end.
        EXPECT_EQ(lines.count("[ERR_DISK]"), int(t.fullLog) + int(t.exitCode != 0))
            << lines.toStdString();
        if (t.fullLog) {
            EXPECT_TRUE(lines.contains("[ERR_DISK] Could not write " + c.solution +
                                       "/log.pimpleFoam: No space left on device. Free space in " +
                                       c.solution))
                << lines.toStdString();
        }
        EXPECT_EQ(c.bytes("residuals.csv"), "1,p,0.5\n")
            << "resumed: the rows of the last run stay";
    }
}

// A log that fills the disk part way through a block: the failed write is named with the
// system's reason, not "Unknown error".
TEST(SolverEnd, ALogWriteThatFillsTheDiskGivesTheSystemsReason)
{
    ScopedPrompt prompt;
    FakeFoamBin bin;
    // Far more output than the disk has room for, in lines the parser reads as it goes.
    bin.addTool("pimpleFoam", "yes 'Time = 0.1 .........................................' | "
                              "head -n 20000\nexit 1");
    SolverCase made({{"system/controlDict", "application pimpleFoam;\n"}}, setupProjectJson(false));
    QTemporaryDir dir;
    SmallDisk disk(dir.path() + "/disk");
    if (!disk.mounted())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error.toStdString() << ")";
    // The case, copied onto the small disk.
    const QString project = dir.path() + "/disk/Proj";
    QDirIterator files(made.project, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString to = project + from.mid(made.project.size());
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    }
    const QString solution = project + "/Solution";
    ASSERT_TRUE(disk.shrinkTo(48 * 1024));
    Solver solver;
    QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
    LogCapture log;
    solver.run(solution, 1, true);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(20000));
    const QString lines = log.lines.join('\n');
    EXPECT_TRUE(lines.contains("[ERR_DISK] Could not write " + solution +
                               "/log.pimpleFoam: No space left on device. Free space in " +
                               solution))
        << lines.toStdString();
    EXPECT_FALSE(lines.contains("Unknown error")) << lines.toStdString();
}

// A failed run is told what its output shows. Only a solution that blew up (a floating point
// exception, a residual or Courant number that is no finite number, a Courant number a hundred
// times the case's limit) is told to take a smaller time step, a steady one only that it
// diverged; a fatal error is quoted, a killed solver or rank named. Real runs of the channel
// where the signs come from OpenFOAM itself, the solver's own lines replayed elsewhere.
TEST(SolverEnd, FailedRunsAreToldWhatTheirOutputShows)
{
    const QString header = "Solver failed or terminated abnormally.\n\n";
    const QString output = "\n\nIts output is in %1/log.%2.";
    const QString fatal = "Time = 0.2\n\n[1] \n[1] --> FOAM FATAL ERROR: \n"
                          "[1] cannot find file \"/case/processor1/0.2/U\"\n[1] \n"
                          "[1]     From function virtual Foam::autoPtr<Foam::ISstream> readStream\n"
                          "FOAM parallel run exiting\n";
    const QString killedRank =
        "Courant Number mean: 0.45 max: 2.77\nTime = 0.006\n"
        "--------------------------------------------------------------------------\n"
        "mpirun noticed that process rank 1 with PID 0 on node vm exited on signal 9 (Killed).\n"
        "--------------------------------------------------------------------------\n";
    const QString interface = "Courant Number mean: 0.2 max: 0.9\n"
                              "Interface Courant Number mean: 0.1 max: 350\nTime = 0.3\n";
    const QString steadyNan =
        "Time = 12\n\nsmoothSolver:  Solving for Ux, Initial residual = nan, Final residual = "
        "nan, No Iterations 1000\n";
    const QString coarseStep = "Courant Number mean: 2 max: 20\nTime = 0.5\n";
    // The channel's run, changed by `change` before it starts.
    using Change = std::function<void(const QString& solution)>;
    const auto removeU = [](const QString& solution) { QFile::remove(solution + "/0/U"); };
    const auto unknownScheme = [](const QString& solution) {
        const QString path = solution + "/system/fvSchemes";
        QByteArray text = readFile(path);
        text.replace("gradSchemes", "gradSchemes\n{ default bogusGrad; }\nunusedGradSchemes");
        writeFile(path, text);
    };
    const struct {
        const char* name;
        // A real run of the channel with this time step and inlet speed, changed by `change`...
        double timeStep, speed;
        Change change;
        bool kill;  // ...and killed once it runs
        // ...or a replay of these lines by a stand-in of the solver, in a case whose controlDict
        // has these entries, ended by this shell command.
        QString replay, controlDict, end;
        bool steady;
        QString text;  // what the box says after its first line, %1 the case's folder
    } cases[] = {
        {"a diverging transient run", 0.2, 5, {}, false, {}, {}, {}, false,
         "The transient solution appears unstable: the Courant number reached * (maxCo 1) and "
         "the solver stopped on a floating point exception. Try decreasing the time step."},
        {"a missing field file", 0.001, 1, removeU, false, {}, {}, {}, false,
         "The solver stopped on an error:\nFOAM FATAL ERROR\ncannot find file \"%1/0/U\"" +
             output.arg("%1", "pimpleFoam")},
        {"an unknown scheme in a dictionary", 0.001, 1, unknownScheme, false, {}, {}, {}, false,
         "The solver stopped on an error:\nFOAM FATAL IO ERROR\nUnknown grad type bogusGrad\n"
         "file: %1/system/fvSchemes.gradSchemes.default at line *." +
             output.arg("%1", "pimpleFoam")},
        {"a killed solver", 0.001, 1, {}, true, {}, {}, {}, false,
         "The solver was ended by signal 9 (Killed)." + output.arg("%1", "pimpleFoam")},
        {"a fatal error of a rank", 0, 0, {}, false, fatal, {}, "exit 1", false,
         "The solver stopped on an error:\nFOAM FATAL ERROR\ncannot find file "
         "\"/case/processor1/0.2/U\"" +
             output.arg("%1", "pimpleFoam")},
        {"a killed rank", 0, 0, {}, false, killedRank, {}, "exit 137", false,
         "A process of the parallel run ended abnormally:\nmpirun noticed that process rank 1 with "
         "PID 0 on node vm exited on signal 9 (Killed)." +
             output.arg("%1", "pimpleFoam")},
        {"an interface Courant number beyond maxAlphaCo", 0, 0, {}, false, interface,
         "maxCo 1;\nmaxAlphaCo 0.5;\n", "exit 1", false,
         "The transient solution appears unstable: the interface Courant number reached 350 "
         "(maxAlphaCo 0.5). Try decreasing the time step."},
        {"a floating point exception without a trace", 0, 0, {}, false,
         "Time = 0.3\nTime = 0.4\n", {}, "kill -FPE $$", false,
         "The transient solution appears unstable: the solver stopped on a floating point "
         "exception. Try decreasing the time step."},
        // The trap of sonicFoam's heat-flux wall, in its first step: no time step mends it.
        {"a floating point exception in the first step", 0, 0, {}, false,
         "Time = 1e-06\n\n#0  Foam::error::printStack(Foam::Ostream&) at ??:?\n"
         "#1  Foam::sigFpe::sigHandler(int) at ??:?\n#2  ? in /lib/x86_64-linux-gnu/libc.so.6\n"
         "#3  Foam::heThermo<Foam::psiThermo, Foam::pureMixture<Foam::species::thermo<"
         "Foam::perfectGas<Foam::specie> > > >::he(Foam::Field<double> const&, "
         "Foam::Field<double> const&, int) const at ??:?\n"
         "#4  Foam::mixedEnergyFvPatchScalarField::updateCoeffs() at ??:?\n"
         "#5  Foam::fvMatrix<double>::fvMatrix(Foam::GeometricField<double, Foam::fvPatchField, "
         "Foam::volMesh> const&, Foam::dimensionSet const&) in /usr/bin/sonicFoam\n",
         {}, "kill -FPE $$", false,
         "The solver stopped on a floating point exception in its first step, before the "
         "solution could diverge: a value of the case's set-up could not be computed (in "
         "Foam::heThermo::he, called from Foam::mixedEnergyFvPatchScalarField::updateCoeffs). A "
         "smaller time step will not help." +
             output.arg("%1", "pimpleFoam")},
        {"a steady residual that is no number", 0, 0, {}, false, steadyNan, {}, "exit 1", true,
         "The solution diverged: a residual was not a finite number."},
        {"a coarse step, then killed", 0, 0, {}, false, coarseStep, "maxCo 0.5;\n", "kill -9 $$",
         false, "The solver was ended by signal 9 (Killed)." + output.arg("%1", "pimpleFoam")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const bool real = t.replay.isEmpty();
        if (real && !openFoamAvailable()) {
            std::printf("OpenFOAM is not installed: %s skipped\n", t.name);
            continue;
        }
        ScopedPrompt prompt;
        std::unique_ptr<FakeFoamBin> bin;
        QTemporaryDir dir;
        QString solution;
        std::unique_ptr<SolverCase> c;
        if (real) {
            const QString project = dir.path() + "/Channel";
            ::Setup setup;
            ASSERT_TRUE(writeChannelProject(project, setup, [&](::Setup& s) {
                s.steady = false;
                s.time_step = t.timeStep;
                s.total_step = (t.kill ? 100000 : 100) * t.timeStep;
                s.write_interval = 100000;
                s.inlets[0].U = t.speed;
            }));
            solution = copyToSolution(project);
            ASSERT_FALSE(solution.isEmpty());
            if (t.change)
                t.change(solution);
        } else {
            c = std::make_unique<SolverCase>(
                QMap<QString, QString>{
                    {"system/controlDict", "application pimpleFoam;\n" + t.controlDict}},
                setupProjectJson(t.steady));
            solution = c->solution;
            bin = std::make_unique<FakeFoamBin>();
            writeFile(c->project + "/replay.txt", t.replay.toUtf8());
            bin->addTool("pimpleFoam", QString("cat '%1/replay.txt'\n%2").arg(c->project, t.end));
        }
        Solver solver;
        QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
        QSignalSpy residuals(&solver, &Solver::residualsToMainWin);
        solver.run(solution, 1, false);
        if (t.kill) {
            ASSERT_TRUE(!residuals.isEmpty() || residuals.wait(60000));
            const QProcess* process = solver.findChild<QProcess*>();
            ASSERT_TRUE(process && process->processId() > 0);
            ASSERT_EQ(::kill(pid_t(process->processId()), SIGKILL), 0);
        }
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(120000));
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Simulation Error");
        const QString expected = header + QString(t.text).replace("%1", solution);
        // A star stands for a number the run prints.
        const QRegularExpression pattern(
            "^" + QRegularExpression::escape(expected).replace("\\*", "[-+.0-9e]+") + "$");
        EXPECT_TRUE(pattern.match(prompt->messages[0].text).hasMatch())
            << prompt->messages[0].text.toStdString() << "\n-- expected --\n"
            << expected.toStdString();
    }
}

// A run whose global continuity error stays a sizeable share of the inflow to its end (an inlet
// feeding a closed pocket) ends with a warning instead of "completed successfully"; a run that
// holds mass, a run too short to judge and a solver of mass fluxes end as completed runs.
TEST(SolverEnd, MassNotConservedToTheEndIsWarned)
{
    // The solver's output: `steps` times `dt` apart, each with the continuity line and the inlet
    // flow the program's flux monitor logs (2e-4 m3/s in).
    const auto solverLog = [](int steps, double dt, const char* global) {
        QString text;
        for (int i = 1; i <= steps; ++i)
            text += QString("echo 'Time = %1'\n"
                            "echo 'smoothSolver:  Solving for Ux, Initial residual = 0.01, "
                            "Final residual = 1e-05, No Iterations 2'\n"
                            "echo 'time step continuity errors : sum local = 5, global = %2, "
                            "cumulative = 1'\n"
                            "echo 'surfaceFieldValue inletFlux_inlet write:'\n"
                            "echo '    sum(inlet) of phi = -0.0002'\n")
                        .arg(i * dt)
                        .arg(global);
        return text + "echo End\n";
    };
    const QString lost =
        "The run ended without conserving mass: over its last 10 steps the continuity error "
        "stayed at 100 % of the inflow or more (100 % at the end). The cells gain or lose 0.0002 "
        "m\u00B3/s of the 0.0002 m\u00B3/s the inlets bring in.\n\nIts result is no flow field. "
        "Check that every inlet has a path to an outlet (no closed pocket behind a wall or thin "
        "wall) and that mass-flow boundaries balance.";
    const QString completed = "Simulation completed successfully!";
    const struct {
        const char* what;
        const char* application;
        int steps;
        double dt;
        const char* global;
        QString box;
    } cases[] = {
        // The mesh holds 4e-5 m3: 2e-4 m3/s renew it 5 times a second, so a global error of 5
        // per unit time step is the whole inflow.
        {"closed pocket, steady", "simpleFoam", 12, 1, "-5", lost},
        {"closed pocket, in time", "pimpleFoam", 12, 0.001, "-0.005", lost},
        {"mass held", "simpleFoam", 12, 1, "-1.2e-19", completed},
        {"under 5 % of the inflow", "simpleFoam", 12, 1, "0.245", completed},
        {"too short to judge", "simpleFoam", 10, 1, "-5", completed},
        {"mass fluxes", "rhoSimpleFoam", 12, 1, "-5", completed},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        ScopedPrompt prompt;
        FakeFoamBin bin;
        bin.addTool(t.application, solverLog(t.steps, t.dt, t.global));
        SolverCase c({{"system/controlDict", QString("application %1;\nstartTime 0;\n")
                                                 .arg(t.application)}},
                     setupProjectJson(t.dt == 1));
        ASSERT_TRUE(writeCaseFile(c.project + "/Mesh/log.checkMesh",
                                  "    Total volume = 4e-05.  Cell volumes OK.\n"));
        Solver s;
        QSignalSpy finished(&s, &Solver::simFinishedToMainWin);
        LogCapture log;
        s.run(c.solution, 1, false);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
        QTest::qWait(50);
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Simulation");
        EXPECT_EQ(prompt->messages[0].text.toStdString(), t.box.toStdString());
        EXPECT_EQ(countContaining(log.lines, "without conserving mass"), t.box == lost ? 1 : 0);
    }
}
