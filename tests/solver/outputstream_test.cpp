// A run's output on its way from the process through the solver's output thread to the
// receivers of its signals: what arrives and in what order, how the receiving thread fares with
// a long log, and what a stop, a reset or the end of the solver in the middle of a stream leave.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "solver/solver.h"
#include "solvercase.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <memory>
#include <tuple>

using namespace vrix::test;

namespace {

using Residual = std::tuple<int, QString, double>;

// One steady iteration with residuals of its own, a flux of the inlet and the outlet, and a
// continuity line.
QByteArray iteration(int t)
{
    const auto r = [t](double scale) {
        return QByteArray::number(scale / (1 + t % 977), 'g', 6);
    };
    return "Time = " + QByteArray::number(t) + "\n\n" +
           "smoothSolver:  Solving for Ux, Initial residual = " + r(0.5) +
           ", Final residual = 0.001, No Iterations 2\n" +
           "smoothSolver:  Solving for Uy, Initial residual = " + r(0.25) +
           ", Final residual = 0.001, No Iterations 2\n" +
           "smoothSolver:  Solving for Uz, Initial residual = " + r(0.125) +
           ", Final residual = 0.001, No Iterations 2\n" +
           "GAMG:  Solving for p, Initial residual = " + r(0.75) +
           ", Final residual = 0.002, No Iterations 7\n" +
           "GAMG:  Solving for p, Initial residual = 0.0001, Final residual = 0.00001, No "
           "Iterations 7\n" +
           "time step continuity errors : sum local = 1e-05, global = 2e-06, cumulative = 3e-06\n" +
           "smoothSolver:  Solving for k, Initial residual = " + r(0.3) +
           ", Final residual = 0.001, No Iterations 1\n" +
           "surfaceFieldValue flux write:\n    sum(in) of phi = -" + r(2) +
           "\n    sum(out) of phi = " + r(1.5) + "\n" +
           "ExecutionTime = 0.11 s  ClockTime = 0 s\n\n";
}

QByteArray logOf(int iterations)
{
    QByteArray log;
    for (int t = 1; t <= iterations; ++t)
        log += iteration(t);
    return log;
}

const QString kProject = R"({"03_Setup": {"setup_set": {"steady": true},
    "boundary_cond": {"inlets": [{"geometryName": "in"}], "outlets": [{"geometryName": "out"}]}}})";

// A Solution case whose stand-in simpleFoam prints `log` (once, or over and over).
struct Stream {
    FakeFoamBin bin;
    SolverCase c{
        {{"system/controlDict", "application simpleFoam;\nstartTime 0;\nstopAt endTime;\n"}},
        kProject};
    explicit Stream(const QByteArray& log, bool repeated = false)
    {
        writeFile(c.project + "/stream.txt", log);
        const QString cat = QString("cat '%1/stream.txt'").arg(c.project);
        bin.addTool("simpleFoam", repeated ? "while :; do " + cat + "; done" : "exec " + cat);
    }
};

QList<Residual> residualsOf(const QSignalSpy& spy)
{
    QList<Residual> out;
    for (const QList<QVariant>& s : spy)
        out.append({s[0].toInt(), s[2].toString(), s[1].toDouble()});
    return out;
}

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < milliseconds)
        QTest::qWait(5);
    return done();
}

}  // namespace

// A log of several megabytes streamed through a run gives the receivers what the same output
// given to the parser directly gives, in the same order and on the solver's own thread, and
// the same log and residuals.csv; the solver's thread never waits for a lock of the output
// thread meanwhile, from the run's start to its end.
TEST(OutputStream, StreamedAsParsedDirectly)
{
    ScopedPrompt prompt;
    const QByteArray log = logOf(6000);
    ASSERT_GT(log.size(), 4 << 20);

    Solver direct;
    Stream stream(log);
    direct.setProjectDir(stream.c.project);
    QSignalSpy directResiduals(&direct, &Solver::residualsToMainWin);
    QSignalSpy directFlows(&direct, &Solver::massFlowToMainWin);
    for (qsizetype at = 0; at < log.size(); at += 100000)
        direct.consumeOutput(log.mid(at, 100000));
    const QByteArray directCsv = stream.c.bytes("residuals.csv");
    ASSERT_EQ(residualsOf(directResiduals).size(), 3 * 6000);
    QFile::remove(stream.c.path("residuals.csv"));
    QFile::remove(stream.c.path("log.simpleFoam"));

    Solver solver;
    QSignalSpy residuals(&solver, &Solver::residualsToMainWin);
    QSignalSpy flows(&solver, &Solver::massFlowToMainWin);
    QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
    QList<QThread*> threads;
    QObject::connect(&solver, &Solver::residualsToMainWin, [&] {
        if (threads.isEmpty() || threads.last() != QThread::currentThread())
            threads.append(QThread::currentThread());
    });
    solver.run(stream.c.solution, 1, false);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(threads, QList<QThread*>{solver.thread()});
    EXPECT_EQ(residualsOf(residuals), residualsOf(directResiduals));
    EXPECT_EQ(flows.size(), directFlows.size());
    EXPECT_EQ(flows.last(), directFlows.last());
    EXPECT_EQ(stream.c.bytes("residuals.csv"), directCsv);
    EXPECT_EQ(stream.c.bytes("log.simpleFoam"), log);
    EXPECT_EQ(solver.currentIteration(), 6000);
    EXPECT_EQ(solver.latestResiduals(), direct.latestResiduals());
    EXPECT_EQ(solver.lockWaits().count, 0);
    EXPECT_EQ(solver.lockWaits().nanoseconds, 0);
}

// A run that diverges in a streamed log says so once, in the log and to the window, in its place
// among the run's reports: after the residuals before it, before the end of the run. The next
// run, parsed on the same thread, says it again.
TEST(OutputStream, DivergenceIsToldOncePerRunInItsPlace)
{
    ScopedPrompt prompt;
    vrix::test::LogCapture log;
    const QByteArray nan = "GAMG:  Solving for p, Initial residual = nan, Final residual = nan, "
                           "No Iterations 1000\n";
    Stream stream(logOf(2000) + "Time = 2001\n\n" + nan + "Time = 2002\n\n" + nan);
    Solver solver;
    QStringList order;
    QObject::connect(&solver, &Solver::residualsToMainWin, [&](int iteration, double value) {
        EXPECT_TRUE(std::isfinite(value));
        if (order.isEmpty() || !order.last().startsWith("residual"))
            order.append("residuals");
        order.last() = QString("residuals to %1").arg(iteration);
    });
    QObject::connect(&solver, &Solver::statusMessageToMainWin, [&](const QString& text) {
        EXPECT_EQ(QThread::currentThread(), solver.thread());
        order.append(text);
    });
    // The log has told of the divergence by the time the run's end is reported.
    QObject::connect(&solver, &Solver::simFinishedToMainWin, [&] {
        order.append(QString("end, %1 logged").arg(log.lines.filter("[ERR_DIVERGED]").size()));
    });
    const QString said =
        "The solution has diverged: the p residual of iteration 2001 is not a finite number.";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        order.clear();
        QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
        solver.run(stream.c.solution, 1, false);
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(order,
                  (QStringList{"residuals to 2000", said, QString("end, %1 logged").arg(run)}));
    }
}

// A receiver slower than the output still lets the solver's thread go round its event loop
// often while a long log streams: the residuals reach it in short slices, never a whole read of
// output at a time. Counted in residuals between two turns of the loop, which a busy machine
// does not change, where the time between turns also holds the time the thread was not running.
TEST(OutputStream, ASlowReceiverStillLetsTheThreadTurn)
{
    ScopedPrompt prompt;
    Stream stream(logOf(500));
    Solver solver;
    QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
    int received = 0, sinceTurn = 0, most = 0;
    QObject::connect(&solver, &Solver::residualsToMainWin, [&] {
        ++received;
        most = std::max(most, ++sinceTurn);
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 1000000) {
        }
    });
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] { sinceTurn = 0; });
    tick.start();
    solver.run(stream.c.solution, 1, false);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(received, 3 * 500);
    EXPECT_EQ(solver.lockWaits().count, 0);
    // 1500 residuals at 1 ms each are 1.5 s of the receiver's time; a read of the output
    // (64 KiB from the pipe) holds about 200 of them, a slice of the thread's time about 8.
    EXPECT_LT(most, 30);
}

// A hard stop in the middle of a stream ends it there: nothing of the run arrives afterwards,
// and the next run streams as the first did. A reset kills the run and reports its end once,
// and a solver that goes away while its output streams takes its thread down with it.
TEST(OutputStream, StopResetAndEndInTheMiddleOfAStream)
{
    ScopedPrompt prompt;
    Stream stream(logOf(200), true);
    auto solver = std::make_unique<Solver>();
    QSignalSpy residuals(solver.get(), &Solver::residualsToMainWin);
    QSignalSpy finished(solver.get(), &Solver::simFinishedToMainWin);

    solver->run(stream.c.solution, 1, false);
    ASSERT_TRUE(waitFor([&] { return residuals.size() > 3000; }, 30000));
    solver->stopHard();
    const qsizetype stopped = residuals.size();
    QTest::qWait(300);
    EXPECT_EQ(residuals.size(), stopped);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(prompt->messages.isEmpty());

    residuals.clear();
    solver->run(stream.c.solution, 1, false);
    ASSERT_TRUE(waitFor([&] { return residuals.size() > 3000; }, 30000));
    EXPECT_EQ(std::get<0>(residualsOf(residuals).first()), 1) << "a fresh run starts again";
    solver->resetState();
    EXPECT_EQ(finished.size(), 1);
    const qsizetype reset = residuals.size();
    QTest::qWait(300);
    EXPECT_EQ(residuals.size(), reset);
    EXPECT_EQ(finished.size(), 1);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Simulation Error");

    solver->run(stream.c.solution, 1, false);
    ASSERT_TRUE(waitFor([&] { return residuals.size() > reset + 3000; }, 30000));
    solver.reset();
    QTest::qWait(100);
}
