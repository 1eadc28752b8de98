#include "mesh/workflow/fixtures/meshfixtures.h"
#include "solvercase.h"
#include "solver/solver.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vrix::test;

namespace {

// A Solution case whose solver is a stand-in that prints a prepared log and exits.
struct ReplayRun {
    // Members are built in this order and destroyed in reverse. The solver goes before the case
    // folder and the tool folder it ran from, and the spies, which take the solver's address, come
    // after it.
    FakeFoamBin bin;
    SolverCase c;
    Solver solver;
    QSignalSpy residuals{&solver, &Solver::residualsToMainWin};
    QSignalSpy massFlows{&solver, &Solver::massFlowToMainWin};
    QSignalSpy finished{&solver, &Solver::simFinishedToMainWin};

    explicit ReplayRun(const QString& application = "simpleFoam", const QString& project = setupProjectJson(true))
        : c({{"system/controlDict", "application " + application + ";\nstartTime 0;\nstopAt endTime;\n"}},
            project)
    {
        application_ = application;
    }

    // Runs the stand-in on the log; true when the run ended within the time.
    bool replay(const QByteArray& log, int exitCode = 0, bool resume = false)
    {
        writeFile(c.project + "/replay.txt", log);
        // The script ends with the wanted exit code, so a failing solver can be played after its
        // full output.
        bin.addTool(application_, QString("cat '%1/replay.txt'\nexit %2").arg(c.project).arg(exitCode));
        // Dropping the signals of an earlier replay keeps an old end from counting as the end of
        // this run.
        finished.clear();
        solver.run(c.solution, 1, resume);
        // The end may already be recorded when run() returns. wait() sees only later signals, so
        // the spy is looked at first.
        return !finished.isEmpty() || finished.wait(10000);
    }

    // (iteration, variable, residual) of every residual signal.
    QList<std::tuple<int, QString, double>> sent() const
    {
        QList<std::tuple<int, QString, double>> out;
        // The signal carries iteration, residual, name and time; the tuple puts the name before
        // the residual and leaves the time out.
        for (const QList<QVariant>& s : residuals)
            out.append({s[0].toInt(), s[2].toString(), s[1].toDouble()});
        return out;
    }

    QString application_;
};

// Numbers are written with the six significant digits that arg() gives by default, so tests that
// compare exactly should pass values that survive this, such as 0.375.
QByteArray residualLine(const char* variable, double initial, double final)
{
    return QString("smoothSolver:  Solving for %1, Initial residual = %2, Final residual = %3, "
                   "No Iterations 2\n")
        .arg(variable)
        .arg(initial)
        .arg(final)
        .toUtf8();
}

}  // namespace

// The residual sent for a variable is the initial residual of its first solve in the iteration:
// velocity as the magnitude of its three components, after the third of them.
TEST(OutputParser, InitialResidualsOfTheFirstSolves)
{
    ScopedPrompt prompt;
    ReplayRun run;
    // In iteration 5, p is solved before Uz, so p is reported first. U is sqrt(0.375² + 0.5² +
    // 1.5²) = sqrt(2.640625) = 1.625, a value that doubles hold exactly. The later solves of Ux
    // (0.9) and p (0.05) change nothing. Iteration 6 has no Uz, so it sends no U.
    const QByteArray log = "Time = 5\n\n" + residualLine("Ux", 0.375, 0.001) + residualLine("Uy", 0.5, 0.002) +
                           "GAMG:  Solving for p, Initial residual = 0.5, Final residual = 0.01, No Iterations 3\n" +
                           residualLine("Uz", 1.5, 0.003) + residualLine("Ux", 0.9, 0.1) +
                           "GAMG:  Solving for p, Initial residual = 0.05, Final residual = 0.001, No Iterations 3\n" +
                           "time step continuity errors : sum local = 1e-05, global = 1e-06\n" +
                           "Time = 6\n" + residualLine("Ux", 0.1, 0.1) + residualLine("Uy", 0.1, 0.1) +
                           "Time = 7\n";
    ASSERT_TRUE(run.replay(log));
    const QList<std::tuple<int, QString, double>> expected = {{5, "p", 0.5}, {5, "U", 1.625}};
    EXPECT_EQ(run.sent(), expected);
    EXPECT_EQ(fileBytes(run.c.path("residuals.csv")), "5,p,0.5\n5,U,1.625\n");
    EXPECT_EQ(fileBytes(run.c.path("log.simpleFoam")), log);
    EXPECT_TRUE(std::isnan(run.residuals[0][3].toDouble())) << "steady counting sends no time";
}

// A layer one cell thick between symmetry or empty sides leaves its component out of the
// velocity residual: the component is zero by the geometry and its residual noise, and between
// empty sides the solver does not solve it at all.
TEST(OutputParser, VelocityOfTheComponentsTheMeshResolves)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    for (const char* sides : {"symmetry", "empty"}) {
        SCOPED_TRACE(sides);
        QTemporaryDir mesh;
        ChannelLayout layer;
        // One cell across the thickness is what makes the z component drop out.
        layer.nz = 1;
        layer.front.type = layer.back.type = QLatin1String(sides);
        ASSERT_TRUE(makeChannelMesh(mesh.path(), layer));
        ReplayRun run;
        ASSERT_TRUE(
            copyFolder(mesh.path() + "/constant/polyMesh", run.c.path("constant/polyMesh")));
        QByteArray log =
            "Time = 1\n" + residualLine("Ux", 0.3, 1e-3) + residualLine("Uy", 0.4, 1e-3);
        // Only the symmetry case prints Uz. If its 0.9 were counted, U would be about 1.03 in
        // place of sqrt(0.3² + 0.4²) = 0.5. Both cases also expect U before p, so U must go out
        // once Uy is read, without waiting for a third component.
        if (QLatin1String(sides) == QLatin1String("symmetry"))
            log += residualLine("Uz", 0.9, 1e-3);
        log += residualLine("p", 0.25, 1e-3) + "Time = 2\n";
        ASSERT_TRUE(run.replay(log));
        const QList<std::tuple<int, QString, double>> expected = {{1, "U", 0.5}, {1, "p", 0.25}};
        EXPECT_EQ(run.sent(), expected);
    }
}

// Garbage in the output (bytes that are no text, carriage returns, residuals that are no
// numbers) leaves the residuals of the clean log.
TEST(OutputParser, GarbageInTheOutputChangesNoResidual)
{
    ScopedPrompt prompt;
    const QByteArray clean = "Time = 1\n" + residualLine("p", 0.25, 0.01) + "Time = 2\n" +
                             residualLine("p", 0.125, 0.01) + residualLine("T", 0.5, 0.01) + "End\n";
    QByteArray dirty = clean;
    // The garbage takes a line of its own, followed by a line holding just a carriage return.
    // "Time = 2" still starts a line but now ends in a carriage return too.
    dirty.replace("Time = 2\n", QByteArray::fromHex("fffe0001") + " binary \xc3\n\r\nTime = 2\r\n");
    // The clean log has no k, so one k row or signal would break the comparison below.
    dirty.replace("Time = 1\n", "Time = 1\nsmoothSolver:  Solving for k, Initial residual = e, "
                                "Final residual = e, No Iterations 1\n");
    dirty.replace(residualLine("T", 0.5, 0.01), residualLine("T", 0.5, 0.01).replace("\n", "\r\n"));
    // One stand-in folder at a time: each replaces the tool locator's folder.
    auto replayed = [](const QByteArray& log) {
        ReplayRun run;
        EXPECT_TRUE(run.replay(log));
        return std::make_pair(run.sent(), fileBytes(run.c.path("residuals.csv")));
    };
    const auto reference = replayed(clean);
    // Equal but empty results would also compare equal, so the clean log must first give its three
    // residuals: p twice and T once.
    EXPECT_EQ(reference.first.size(), 3);
    EXPECT_EQ(replayed(dirty), reference);
}

TEST(OutputParser, RegionsMassFlowsAndTimeSteps)
{
    ScopedPrompt prompt;
    {
        SCOPED_TRACE("a solid region's temperature");
        ReplayRun run("chtMultiRegionSimpleFoam");
        // The layout and tools a conjugate run checks before it starts.
        writeCaseFile(run.c.path("constant/regionProperties"), "regions (fluid (fluid) solid (heater));\n");
        writeCaseFile(run.c.path("constant/polyMesh/cellZones"), "1\n(\nfluid\n{\n    type cellZone;\n"
                                                                  "    cellLabels List<label> 1(0);\n}\n)\n");
        run.bin.addTool("splitMeshRegions", "exit 0");
        // The region line turns T into solid_T for the window and heater/T in the latest
        // residuals. The next Time line ends the region, so the T after it is plain.
        ASSERT_TRUE(run.replay("Time = 1\nSolving for solid region heater\n" +
                               residualLine("T", 0.02, 0.001) + "Time = 2\n" + residualLine("T", 0.01, 0.001)));
        const QList<std::tuple<int, QString, double>> expected = {{1, "solid_T", 0.02}, {2, "T", 0.01}};
        EXPECT_EQ(run.sent(), expected);
        EXPECT_DOUBLE_EQ(run.solver.latestResiduals().value("heater/T"), 0.02);
    }
    {
        SCOPED_TRACE("inlets {a} and outlets {b, c}");
        ReplayRun run("simpleFoam", R"({"03_Setup": {"boundary_cond": {"inlets": [{"geometryName": "a"}],
                                         "outlets": [{"geometryName": "b"}, {"geometryName": "c"}]}}})");
        // The outlets give 0.25 + 0.75 = 1: the second value of b is not used, and x is no
        // boundary of the project. Time 2 brings only the inlet, so no second pair is sent.
        ASSERT_TRUE(run.replay("Time = 1\nsurfaceFieldValue flux write:\n"
                               "    sum(c) of phi = 0.25\n    sum(x) of phi = 9\n    sum(a) of phi = -1\n"
                               "    sum(b) of phi = 0.75\n    sum(b) of phi = 0.5\nTime = 2\n"
                               "    sum(a) of phi = -2\n"));
        ASSERT_EQ(run.massFlows.size(), 1);
        EXPECT_DOUBLE_EQ(run.massFlows[0][0].toDouble(), -1);
        EXPECT_DOUBLE_EQ(run.massFlows[0][1].toDouble(), 1);
    }
    {
        SCOPED_TRACE("transient time steps, resumed after iteration 120");
        ReplayRun run("pimpleFoam", setupProjectJson(false));
        // Numbering goes on from the last readable row, 120, past the bad line, which stays in the
        // file.
        writeCaseFile(run.c.path("residuals.csv"), "119,p,0.1\n120,p,0.1\nbad line\n");
        // The repeated time 0.25 is one step, so its second p is not sent; time 0.5 becomes
        // iteration 122. The "s" after the number does not stop it from being read as 0.25.
        ASSERT_TRUE(run.replay("Time = 0.25s\n" + residualLine("p", 0.5, 0.1) + "Time = 0.25s\n" +
                                   residualLine("p", 0.25, 0.1) + "Time = 0.5\n" + residualLine("p", 0.125, 0.1),
                               0, true));
        const QList<std::tuple<int, QString, double>> expected = {{121, "p", 0.5}, {122, "p", 0.125}};
        EXPECT_EQ(run.sent(), expected);
        EXPECT_DOUBLE_EQ(run.residuals[0][3].toDouble(), 0.25);
        EXPECT_EQ(fileBytes(run.c.path("residuals.csv")), "119,p,0.1\n120,p,0.1\nbad line\n121,p,0.5\n122,p,0.125\n");
    }
}

TEST(OutputParser, TwoPhaseNetMassFlowOncePerTime)
{
    ScopedPrompt prompt;
    ReplayRun run("interFoam", setupProjectJson(false));
    // This replaces the controlDict from the constructor. Just the two real objects count as
    // expected flows; the commented name must not be waited for, since it never reports.
    writeCaseFile(run.c.path("system/controlDict"),
                  "application interFoam;\nfunctions\n{\nvrixVofMassFlow_inlet { type surfaceFieldValue; }\n"
                  "vrixVofMassFlow_outlet { type surfaceFieldValue; }\n// vrixVofMassFlow_old\n}\n");
    run.bin.addTool("setFields", "exit 0");
    QSignalSpy net(&run.solver, &Solver::netMassFlowToMainWin);
    ASSERT_TRUE(run.replay(
        "Time = 0.1\nsurfaceFieldValue vrixVofMassFlow_inlet write:\n"
        "    sum(inlet) of rhoPhi = -2\nsurfaceFieldValue vrixVofMassFlow_outlet write:\n"
        "    sum(outlet) of rhoPhi = 1.5\nTime = 0.2\n"
        "surfaceFieldValue vrixVofMassFlow_inlet write:\n    sum(inlet) of rhoPhi = -1\n"
        // Sums past the largest double are no flow.
        "Time = 0.3\nsurfaceFieldValue vrixVofMassFlow_inlet write:\n"
        "    sum(inlet) of rhoPhi = 1e308\nsurfaceFieldValue vrixVofMassFlow_outlet write:\n"
        "    sum(outlet) of rhoPhi = 1e308\n"));
    ASSERT_EQ(net.size(), 2);  // NaN at the fresh start, then one net flow
    EXPECT_TRUE(std::isnan(net[0][0].toDouble()));
    // The fluxes sum to -2 + 1.5 = -0.5 and the net flow has the opposite sign, so a gain is
    // positive. Time 0.2 lacks the outlet and sends nothing.
    EXPECT_DOUBLE_EQ(net[1][0].toDouble(), 0.5);
    EXPECT_TRUE(fileBytes(run.c.path("netMassFlow.json")).contains("\"time\": 0.1"));
}
