#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/casegeneration.h"
#include "solvercase.h"
#include "solver/solver.h"
#include "solver/velocitycomponents.h"
#include "support/channelcase.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"
#include "support/smalldisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>


using namespace vrix::test;

namespace {

using Residual = std::tuple<int, QString, double>;

// The test's own reading of a solver log: per iteration the initial residual of each
// variable's first solve, velocity as the magnitude of its three components. `steady`: the
// iteration is the integer time, else the count of times.
// The velocity's residual combines the components the mesh resolves (all three unless given).
QList<Residual> readInitialResiduals(const QString& log, bool steady, bool finalInstead = false,
                                     unsigned components = kAllVelocityComponents)
{
    static const QRegularExpression solving(
        "Solving for (\\w+), Initial residual = ([^,]+), Final residual = ([^,]+)");
    const int firstStep = 0;
    QList<Residual> out;
    int iteration = firstStep;
    QSet<QString> taken;
    QList<double> velocity;
    for (const QString& raw : log.split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith("Time = ")) {
            iteration = steady ? int(std::lround(line.mid(7).toDouble())) : iteration + 1;
            taken.clear();
            velocity.clear();
            continue;
        }
        const QRegularExpressionMatch m = solving.match(line);
        if (!m.hasMatch() || taken.contains(m.captured(1)) || iteration == firstStep)
            continue;
        taken.insert(m.captured(1));
        const double value = QLocale::c().toDouble(m.captured(finalInstead ? 3 : 2));
        if (m.captured(1).startsWith("U") && m.captured(1).size() == 2) {
            velocity << value;
            if (velocity.size() == 3) {
                double sum = 0;
                for (int c = 0; c < 3; ++c)
                    if (components & (1u << c))
                        sum += velocity[c] * velocity[c];
                out.append({iteration, "U", std::sqrt(sum)});
            }
        } else {
            out.append({iteration, m.captured(1), value});
        }
    }
    return out;
}

QByteArray residualsCsv(const QList<Residual>& residuals)
{
    QByteArray out;
    for (const auto& [iteration, name, value] : residuals) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", value);
        out += QByteArray::number(iteration) + ',' + name.toUtf8() + ',' + number + '\n';
    }
    return out;
}

// Records every residual signal and whether the solver was running when it came.
struct Recorder {
    QList<Residual> residuals;
    bool sentWhileRunning = false;
    QSignalSpy finished;

    explicit Recorder(Solver& solver) : finished(&solver, &Solver::simFinishedToMainWin)
    {
        QObject::connect(&solver, &Solver::residualsToMainWin,
                         [this, &solver](int iteration, double residual, const QString& name, double) {
                             if (residuals.isEmpty())
                                 sentWhileRunning = solver.isRunning();
                             residuals.append({iteration, name, residual});
                         });
    }
    bool waitForEnd(int ms) { return !finished.isEmpty() || finished.wait(ms); }
};

QString logText(const QString& solution, const QString& application)
{
    return QString::fromUtf8(fileBytes(solution + "/log." + application));
}

// Qt's warnings while the object lives.
struct QtWarnings {
    QStringList seen;
    QtMessageHandler previous;
    static inline QStringList* target = nullptr;

    QtWarnings()
    {
        target = &seen;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                             const QString& message) {
            if (type == QtWarningMsg && target)
                target->append(message);
        });
    }
    ~QtWarnings()
    {
        qInstallMessageHandler(previous);
        target = nullptr;
    }
};

// The residual targets of the case's SIMPLE residualControl block.
QMap<QString, double> residualControl(const QString& solution)
{
    const QString text = QString::fromUtf8(fileBytes(solution + "/system/fvSolution"));
    const QRegularExpressionMatch block =
        QRegularExpression("\\bresidualControl\\s*\\{([^}]*)\\}").match(text);
    QMap<QString, double> targets;
    static const QRegularExpression entry("(\\w+)\\s+([0-9.eE+-]+)\\s*;");
    for (auto it = entry.globalMatch(block.captured(1)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        targets.insert(m.captured(1), m.captured(2).toDouble());
    }
    return targets;
}

// The end of a steady run stopped at its limit as the log has it: each target of the case's
// residual control that the last iteration's residual is above, in name order.
QString shortOfTargets(const QString& solution, const QList<Residual>& residuals)
{
    const int last = std::get<0>(residuals.last());
    const QMap<QString, double> targets = residualControl(solution);
    QStringList shortOf;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        for (const auto& [iteration, name, value] : residuals)
            if (iteration == last && name == it.key() && value > it.value())
                shortOf << QString("%1 residual %2 (target %3)")
                               .arg(name, QString::number(value, 'g', 3),
                                    QString::number(it.value(), 'g', 3));
    EXPECT_FALSE(shortOf.isEmpty()) << "no residual of the last iteration is above its target";
    return "Solver stopped, but convergence was not reached.\n\nShort of their targets: " +
           shortOf.join("; ") +
           ".\n\nReview the residuals before accepting the result. Resume with a larger "
           "iteration limit if needed.";
}

// The Solution case of a laminar transient channel run of 1000 steps of 1 ms, written every
// `writeInterval` steps; empty when it could not be written.
QString transientChannel(const QString& project, int writeInterval)
{
    ::Setup setup;
    const bool written = writeChannelProject(project, setup, [&](::Setup& s) {
        s.steady = false;
        s.flow_mode = false;
        s.time_step = 0.001;
        s.total_step = 1000;
        s.write_interval = writeInterval;
    });
    return written ? copyToSolution(project) : QString();
}

}  // namespace

// A serial run and a run on two ranks of the channel, as the Solution stage builds them.
TEST(SolverRuns, SimpleFoamSerialAndOnTwoRanks)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    ::Setup setup;
    ASSERT_TRUE(writeChannelProject(project, setup, [](::Setup& s) { s.iteration_number = 8; }));
    int serialIterations = 0;
    for (int cores : {1, 2}) {
        SCOPED_TRACE(cores);
        const QString solution = copyToSolution(project);
        ASSERT_FALSE(solution.isEmpty());
        Solver solver;
        Recorder recorder(solver);
        LogCapture log;
        solver.run(solution, cores, false);
        ASSERT_TRUE(solver.isRunning()) << log.lines.join('\n').toStdString();
        ASSERT_TRUE(recorder.waitForEnd(120000));
        const QString text = logText(solution, "simpleFoam");
        EXPECT_TRUE(text.contains("\nEnd")) << text.toStdString();
        EXPECT_TRUE(recorder.sentWhileRunning);
        const QList<Residual> expected =
            readInitialResiduals(text, true, false, resolvedVelocityComponentsOfCase(solution));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(recorder.residuals, expected);
        EXPECT_EQ(fileBytes(solution + "/residuals.csv"), residualsCsv(expected));
        // Eight iterations are far from the residual targets: the end says which were short,
        // with the values the log gave in the last iteration.
        EXPECT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages.value(0).icon, vrix::Prompt::Icon::Warning);
        EXPECT_EQ(prompt->messages.value(0).text.toStdString(),
                  shortOfTargets(solution, expected).toStdString());
        std::printf("the end of %d iterations on %d core(s): \"%s\"\n",
                    std::get<0>(expected.last()), cores,
                    qPrintable(prompt->messages.value(0).text));
        prompt->messages.clear();
        const int iterations = std::get<0>(expected.last());
        if (cores == 1) {
            serialIterations = iterations;
            EXPECT_EQ(iterations, 8);
            continue;
        }
        EXPECT_TRUE(text.contains("nProcs : 2")) << text.toStdString();
        EXPECT_EQ(iterations, serialIterations);
        EXPECT_TRUE(solver.runReconstructPar(solution));
        EXPECT_TRUE(QFileInfo::exists(solution + "/8/U"));
    }
}

// The channel run until simpleFoam's own residual control is met, within a limit it does not
// reach: the end says the run completed, and the log's last residuals are all within their
// targets (simpleFoam judges the velocity by its largest component).
TEST(SolverRuns, SimpleFoamThatMeetsItsTargetsCompletes)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    constexpr int kLimit = 3000;
    ScopedPrompt prompt;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    ::Setup setup;
    ASSERT_TRUE(
        writeChannelProject(project, setup, [](::Setup& s) { s.iteration_number = kLimit; }));
    const QString solution = copyToSolution(project);
    ASSERT_FALSE(solution.isEmpty());
    Solver solver;
    Recorder recorder(solver);
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    solver.run(solution, 1, false);
    ASSERT_TRUE(recorder.waitForEnd(240000));
    const QString text = logText(solution, "simpleFoam");
    static const QRegularExpression converged("SIMPLE solution converged in (\\d+) iterations");
    const QRegularExpressionMatch m = converged.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.right(2000).toStdString();
    EXPECT_LT(m.captured(1).toInt(), kLimit);
    std::printf("simpleFoam met its residual control in %s iterations, %lld ms\n",
                qPrintable(m.captured(1)), clock.elapsed());
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].icon, vrix::Prompt::Icon::Information);
    EXPECT_EQ(prompt->messages[0].text, "Simulation completed successfully!");
    EXPECT_FALSE(log.lines.join('\n').contains("convergence was not reached"));
}

// A long transient run paused by the user writes its current time and ends within seconds;
// resumed, it numbers its time steps after the last one.
TEST(SolverRuns, PimpleFoamPausedAndResumed)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    const QString solution = transientChannel(project, 1000000);
    ASSERT_FALSE(solution.isEmpty());
    Solver solver;
    Recorder recorder(solver);
    LogCapture log;
    const QtWarnings warnings;
    solver.run(solution, 1, false);
    ASSERT_TRUE(solver.isRunning());
    QElapsedTimer clock;
    clock.start();
    while (recorder.residuals.size() < 20 && clock.elapsed() < 60000)
        QTest::qWait(20);
    ASSERT_TRUE(solver.isRunning());
    solver.requestStop();
    clock.restart();
    ASSERT_TRUE(recorder.waitForEnd(20000)) << "no clean stop within 20 s";
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(log.lines.join('\n').contains("Simulation completed successfully!"));
    EXPECT_FALSE(log.lines.join('\n').contains("ERR042"));
    QString latest;
    for (const QString& name : QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        if (name.toDouble(&number) > latest.toDouble() && number)
            latest = name;
    }
    EXPECT_FALSE(latest.isEmpty()) << "the clean stop wrote no time";
    EXPECT_TRUE(QFileInfo::exists(solution + "/" + latest + "/U"));
    EXPECT_TRUE(fileBytes(solution + "/system/controlDict").contains("stopAt\tendTime;"));
    const int last = std::get<0>(recorder.residuals.last());

    recorder.residuals.clear();
    recorder.finished.clear();
    solver.run(solution, 1, true);
    // Each start puts the earlier process away without a word from Qt.
    EXPECT_TRUE(warnings.seen.filter("QProcess").isEmpty()) << warnings.seen.join('\n').toStdString();
    ASSERT_TRUE(solver.isRunning());
    clock.restart();
    while (recorder.residuals.isEmpty() && clock.elapsed() < 60000)
        QTest::qWait(20);
    ASSERT_FALSE(recorder.residuals.isEmpty());
    EXPECT_EQ(std::get<0>(recorder.residuals.first()), last + 1);
    solver.requestStop();
    solver.requestStop();
    EXPECT_FALSE(solver.isRunning());
}

// Convergence is judged on initial residuals: with relTol 0.1 the final residuals fall below
// the targets long before the equations do, and the run must go on until they do.
TEST(SolverRuns, MrfRunStopsOnceTheInitialResidualsMeetTheTargets)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    ::Setup setup;
    ASSERT_TRUE(writeChannelProject(project, setup, [](::Setup& s) {
        s.flow_mode = false;
        s.iteration_number = 400;
        s.write_interval = 400;
    }));
    const QString solution = copyToSolution(project);
    ASSERT_FALSE(solution.isEmpty());
    ASSERT_TRUE(writeCaseFile(solution + "/constant/MRFProperties",
                              foamDictionary("MRFProperties", "")));
    // Targets only this program reads, so that the solver's own residual control stays out.
    QString fvSolution = QString::fromUtf8(fileBytes(solution + "/system/fvSolution"));
    ASSERT_TRUE(fvSolution.contains("relTol          0.1;") || fvSolution.contains("relTol 0.1;"))
        << fvSolution.toStdString();
    fvSolution.replace(QRegularExpression("\\bresidualControl\\b"), "vrixResidualControl");
    ASSERT_TRUE(writeCaseFile(solution + "/system/fvSolution", fvSolution));
    Solver solver;
    solver.setProjectDir(project);
    solver.patchFvSolutionResidualControl("Fast");
    const QMap<QString, double> targets = solver.residualTargets();
    ASSERT_EQ(targets.keys(), QStringList({"U", "p"}));
    Recorder recorder(solver);
    LogCapture log;
    solver.run(solution, 1, false);
    ASSERT_TRUE(recorder.waitForEnd(120000));
    const QString text = logText(solution, "simpleFoam");
    ASSERT_TRUE(log.lines.join('\n').contains("Steady case converged for 5 consecutive completed steps"))
        << log.lines.join('\n').toStdString();
    // The channel is a slab between symmetry sides: its velocity is judged in its plane.
    const unsigned components = resolvedVelocityComponentsOfCase(solution);
    const QList<Residual> residuals = readInitialResiduals(text, true, false, components);
    const int last = std::get<0>(residuals.last());
    EXPECT_LT(last, 400);
    // Every one of the five judged steps had its initial residuals at or below the targets.
    auto passing = [&](const QList<Residual>& values) {
        QMap<int, int> passes;
        for (const auto& [iteration, name, value] : values)
            if (value <= targets.value(name))
                ++passes[iteration];
        return passes;
    };
    const QMap<int, int> initialPasses = passing(residuals);
    for (int i = last - 5; i < last; ++i)
        EXPECT_EQ(initialPasses.value(i), 2) << "iteration " << i;
    // Judged on the final residuals, the run would have stopped far earlier.
    const QMap<int, int> finalPasses = passing(readInitialResiduals(text, true, true, components));
    auto firstFull = [](const QMap<int, int>& passes) {
        for (auto it = passes.cbegin(); it != passes.cend(); ++it)
            if (it.value() == 2)
                return it.key();
        return -1;
    };
    EXPECT_GT(firstFull(initialPasses), firstFull(finalPasses));
    EXPECT_GT(firstFull(initialPasses), 5);
}

// The heat balance of a heated laminar channel arrives live, one sample per iteration.
TEST(SolverRuns, HeatBalanceSamplesArriveWhileRunning)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    ::Setup setup;
    ASSERT_TRUE(writeChannelProject(project, setup, [](::Setup& s) {
        s.heat_transfer = true;
        s.flow_mode = false;
        s.walls[0].thermalType = "fixedValue";
        s.walls[0].temperature = 320;
        s.iteration_number = 4;
        s.write_interval = 4;
    }));
    const QString solution = copyToSolution(project);
    Solver solver;
    QSignalSpy balance(&solver, &Solver::heatBalanceToMainWin);
    Recorder recorder(solver);
    solver.run(solution, 1, false);
    ASSERT_TRUE(recorder.waitForEnd(60000));
    ASSERT_EQ(balance.size(), 5) << "the starting state and four samples";
    for (int i = 1; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(balance[i][3].toDouble(), i);
        EXPECT_GT(balance[i][0].toDouble() + balance[i][1].toDouble(), 0);
    }
    EXPECT_DOUBLE_EQ(readHeatBalanceFile(solution).time, 4);
}

// A two-phase run gets its phases from setFields first and reports its net mass flow.
TEST(SolverRuns, InterFoamWithItsPhaseInitialisation)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    ::Setup setup;
    ASSERT_TRUE(writeChannelProject(project, setup, [](::Setup& s) {
        s.steady = false;
        s.time_step = 0.001;
        s.total_step = 0.003;
        s.write_interval = 3;
        s.vof = true;
        s.flow_mode = false;
        s.phase1_properties = lookupMaterial("Water");
        s.phase2_properties = lookupMaterial("Air");
        s.vof_initial_conditions.insert(s.fluidRegionName(), {});
    }));
    const QString solution = copyToSolution(project);
    Solver solver;
    QSignalSpy net(&solver, &Solver::netMassFlowToMainWin);
    Recorder recorder(solver);
    LogCapture log;
    solver.run(solution, 1, false);
    ASSERT_TRUE(recorder.waitForEnd(60000));
    EXPECT_TRUE(log.lines.join('\n').contains("setFields output:")) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(logText(solution, "interFoam").contains("\nEnd"));
    EXPECT_GE(net.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(solution + "/netMassFlow.json"));
}

// A conjugate case is copied to Solution whole and split there by the run, serially and on two
// ranks (every region decomposed and reconstructed).
TEST(SolverRuns, ConjugateRunsSplitTheCopiedCase)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    for (int cores : {1, 2}) {
        SCOPED_TRACE(cores);
        QTemporaryDir dir;
        const QString project = dir.path() + "/Channel";
        ASSERT_TRUE(makeProjectChannel(
            project, {{"air", {-1, -1, -1}, {2, 0.2f, 2}}, {"steel", {-1, 0.2f, -1}, {2, 2, 2}}}));
        ::Setup setup;
        setup.setPath(project);
        setChannelRecords(setup, 3);
        setup.flow_mode = false;
        setup.fluidMaterial = lookupMaterial("Air");
        setup.solidMaterial = lookupMaterial("Steel");
        setup.simulation_type = 2;
        setup.heat_transfer = true;
        setup.setDomainRoles({{"air", "fluid"}, {"steel", "solid"}});
        setup.walls[0].thermalType = "fixedValue";
        setup.walls[0].temperature = 320;
        // The Setup case is written for the split topology (the region pair patches), as the
        // Setup stage writes it; the run then starts from a fresh copy and splits it itself.
        ASSERT_FALSE(splitToSolution(project).isEmpty());
        ASSERT_TRUE(generateCase(setup).written);
        ASSERT_TRUE(writeCaseFile(project + "/channel.vrix", setupProjectJson(true)));
        const QString solution = copyToSolution(project);
        ASSERT_FALSE(solution.isEmpty());
        const QByteArray setupT = fileBytes(project + "/Setup/0/steel/T");
        ASSERT_FALSE(setupT.isEmpty());
        Solver solver;
        Recorder recorder(solver);
        LogCapture log;
        solver.run(solution, cores, false);
        ASSERT_TRUE(solver.isRunning()) << log.lines.join('\n').toStdString();
        EXPECT_EQ(fileBytes(solution + "/0/steel/T"), setupT) << "the split kept the Setup's field";
        ASSERT_TRUE(recorder.waitForEnd(120000));
        const QString text = logText(solution, "chtMultiRegionSimpleFoam");
        EXPECT_TRUE(text.contains("\nEnd")) << text.toStdString() << log.lines.join('\n').toStdString();
        EXPECT_TRUE(solver.latestResiduals().contains("steel/h")) << text.toStdString();
        if (cores == 2) {
            EXPECT_TRUE(text.contains("nProcs : 2"));
            EXPECT_TRUE(QFileInfo::exists(solution + "/processor1/constant/steel/polyMesh/faces"));
            EXPECT_TRUE(solver.runReconstructPar(solution));
        }
        EXPECT_TRUE(QFileInfo::exists(solution + "/3/air/T"));
        EXPECT_TRUE(QFileInfo::exists(solution + "/3/steel/T"));
    }
}

// View-factor radiation: the view factors are made before the start, and again on the ranks'
// meshes for a parallel run.
TEST(SolverRuns, SurfaceToSurfaceRadiationSeriallyAndOnTwoRanks)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    for (int cores : {1, 2}) {
        SCOPED_TRACE(cores);
        QTemporaryDir dir;
        const QString project = dir.path() + "/Channel";
        ::Setup setup;
        ASSERT_TRUE(writeChannelProject(project, setup, [](::Setup& s) {
            s.heat_transfer = true;
            s.walls[0].thermalType = "fixedValue";
            s.walls[0].temperature = 320;
            s.radiation_model = 1;
        }));
        const QString solution = copyToSolution(project);
        Solver solver;
        Recorder recorder(solver);
        QSignalSpy notes(&solver, &Solver::statusMessageToMainWin);
        LogCapture log;
        solver.run(solution, cores, false);
        ASSERT_TRUE(solver.isRunning()) << log.lines.join('\n').toStdString();
        ASSERT_TRUE(recorder.waitForEnd(120000));
        const QString text = logText(solution, "buoyantBoussinesqSimpleFoam");
        EXPECT_TRUE(text.contains("\nEnd")) << text.toStdString();
        EXPECT_FALSE(log.lines.join('\n').contains("ERR")) << log.lines.join('\n').toStdString();
        ASSERT_GE(notes.size(), 4);
        EXPECT_EQ(notes[0][0].toString(), "Generating S2S view-factor data...");
        EXPECT_EQ(notes[3][0].toString(), "S2S view-factor data generated.");
        if (cores == 2) {
            EXPECT_TRUE(text.contains("nProcs : 2"));
        }
    }
}

// A solver that dies on a field broken after the copy reports one abnormal end, with the
// solver's error and the file it names.
TEST(SolverRuns, ABrokenFieldEndsTheRunAbnormally)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ScopedPrompt prompt;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Channel";
    ::Setup setup;
    ASSERT_TRUE(writeChannelProject(project, setup, [](::Setup&) {}));
    const QString solution = copyToSolution(project);
    ASSERT_TRUE(writeCaseFile(solution + "/0/U", foamDictionary("U", "dimensions [0 1 -1 0 0 0 0];\n"
                                                                      "internalField uniform (1 0;\n",
                                                                "volVectorField")));
    Solver solver;
    Recorder recorder(solver);
    LogCapture log;
    solver.run(solution, 1, false);
    ASSERT_TRUE(recorder.waitForEnd(60000));
    QTest::qWait(50);
    EXPECT_EQ(recorder.finished.size(), 1);
    const QString lines = log.lines.join('\n');
    EXPECT_TRUE(lines.contains("[ERR042] ❌ Solver terminated abnormally. exitStatus=0 exitCode=")) << lines.toStdString();
    EXPECT_FALSE(lines.contains("converge")) << lines.toStdString();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Simulation Error");
    const QString text = prompt->messages[0].text;
    EXPECT_TRUE(text.startsWith("Solver failed or terminated abnormally.\n\nThe solver stopped on "
                                "an error:\nFOAM FATAL IO ERROR\n\"ill defined primitiveEntry"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\nfile: " + solution + "/0/U at line 11.\n\nIts output is in " +
                              solution + "/log.simpleFoam."))
        << text.toStdString();
}

using vrix::test::SmallDisk;

// A disk that fills up during a run stops the solver at its next write: the run ends with the
// disk named as the cause, its folder and its free space, not with a hint at the time step.
TEST(SolverRuns, AFullDiskEndsTheRunWithItsOwnMessage)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    SmallDisk disk(dir.path() + "/disk");
    if (!disk.mounted())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error.toStdString() << ")";
    ScopedPrompt prompt;
    const QString project = dir.path() + "/disk/Channel";
    const QString solution = transientChannel(project, 1);
    ASSERT_FALSE(solution.isEmpty());
    // Room for a few time folders.
    ASSERT_TRUE(disk.shrinkTo(256 * 1024));
    Solver solver;
    Recorder recorder(solver);
    LogCapture log;
    solver.run(solution, 1, false);
    ASSERT_TRUE(recorder.waitForEnd(60000));
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Simulation Error");
    const QString text = prompt->messages[0].text;
    EXPECT_TRUE(
        text.startsWith("Solver failed or terminated abnormally.\n\nThe disk that holds the "
                        "case is full.\n\nThe solver could not write:\n" +
                        solution + "/"))
        << text.toStdString();
    EXPECT_TRUE(QRegularExpression("\\n\\nFolder: " + QRegularExpression::escape(solution) +
                                   "\\nFree space: [0-9.]+ (bytes|KiB)$")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_FALSE(text.contains("unstable"));
    EXPECT_TRUE(log.lines.join('\n').contains("[ERR_DISK] The disk that holds the case is full."))
        << log.lines.join('\n').toStdString();
    EXPECT_FALSE(recorder.residuals.isEmpty()) << "the run went on until the disk was full";
}
