/*
 * Checks which monitor values a Solver sends for a project's probe points and faces, and which
 * line of a data file each value comes from. A test typically writes a case folder and its project
 * JSON, points a Solver at it, attaches a QSignalSpy and then triggers an update, either directly
 * or by feeding solver output. The spy has to exist before the update, since it records just what
 * is emitted after its construction. The line readers lastDataLine and dataLineAt are also called
 * directly on small files, so a wrong value can be told apart from a wrong line.
 */
#include "solvercase.h"
#include "solver/monitors.h"
#include "solver/solver.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vrix::test;

namespace {

// Both arguments are JSON array text pasted in unescaped, "[]" standing for no monitors. The
// two-argument arg() substitutes in one pass, so a %2 inside points would not be replaced by
// faces.
QString monitorsProject(const QString& points, const QString& faces)
{
    return QString(R"({"03_Setup": {"setup_set": {"steady": true}},
                       "04_Solution": {"monitoringPoints": %1, "monitoringFaces": %2}})")
        .arg(points, faces);
}

// Turns each signal into (value, monitor name, variable). The x value, argument 0, goes to xs if
// given; xs is appended to, not cleared, so pass an empty list. The doubles are later compared
// exactly, which works because the tests use values that come out exact.
QList<std::tuple<double, QString, QString>> sentValues(const QSignalSpy& spy, QList<double>* xs = nullptr)
{
    QList<std::tuple<double, QString, QString>> out;
    for (const QList<QVariant>& s : spy) {
        out.append({s[1].toDouble(), s[2].toString(), s[3].toString()});
        if (xs)
            *xs << s[0].toDouble();
    }
    return out;
}

// A monitor output file "data.dat" in the case, holding exactly these bytes.
QString dataFile(const SolverCase& c, const QByteArray& text)
{
    // Opened without the Text flag so that line endings reach the disk as given, which the CRLF
    // cases rely on. The QFile destructor closes and flushes the file before the caller can read
    // it.
    QFile file(c.path("data.dat"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
}

}  // namespace

TEST(Monitors, PointValuesByProbeIndex)
{
    // The disabled Pnt2 takes up no probe column: Pnt3 is expected to read the second vector, (3 0
    // 4), whose magnitude is 5. Pnt3 is named by "label" instead of "name", and Pnt4 has no
    // variable and yields nothing.
    const QString points = R"([{"name": "Pnt1", "coords": [0, 0, 0], "variable": "p"},
                               {"name": "Pnt2", "coords": [1, 0, 0], "variable": "p", "enabled": false},
                               {"label": "Pnt3", "coords": [2, 0, 0], "variable": "Umag"},
                               {"name": "Pnt4", "variable": ""}])";
    const struct {
        const char* name;
        const char* uLine;
        const char* pLine;
        // An empty list means that neither point sends: one bad component spoils its whole vector,
        // 1e300 is refused although it is a finite double, and a line with too few columns gives
        // no value for the missing probe.
        QList<std::tuple<double, QString, QString>> expected;
    } cases[] = {
        {"vector and scalar probes", "12 (1 2 2) (3 0 4)", "12 101325 98.5",
         {{101325, "Pnt1", "p"}, {5, "Pnt3", "Umag"}}},
        {"a component that is no number", "12 (1 2 2) (3 nan 4)", "12 1e300 98.5", {}},
        {"short lines", "12 (1 2 2)", "12", {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The older rows, 11 in U and 10 in p, hold other numbers, so reading a row that is not
        // the newest would show up in the result.
        SolverCase c({{"postProcessing/myProbes/0/U", "# Probe 0 (0 0 0)\n# Time U\n11 (0 0 0) (0 0 0)\n" + QString(t.uLine) + "\n"},
                      {"postProcessing/myProbes/0/p", QString("10 1 2\n") + t.pLine + "\n\n"},
                      {"postProcessing/myProbes/0.5/junk", ""}},
                     monitorsProject(points, "[]"));
        // A later time folder without the field: the point yields nothing there.
        Solver solver;
        solver.setProjectDir(c.project);
        QSignalSpy spy(&solver, &Solver::monitorValueToMainWin);
        solver.updateMonitoringOncePerIter();
        EXPECT_TRUE(spy.isEmpty()) << "the latest time folder 0.5 holds no probes";
        // With 0.5 gone, folder 0 is the latest again. The same Solver must now find it, so the
        // folder chosen in the first update must not stick. The spy was still empty, so what it
        // holds next comes from the second update alone.
        QDir(c.path("postProcessing/myProbes/0.5")).removeRecursively();
        solver.updateMonitoringOncePerIter();
        EXPECT_EQ(sentValues(spy), t.expected);
    }
}

TEST(Monitors, FaceAveragesAndTheirFolders)
{
    // Two entries may share a face: both inlet monitors read the same row (3 4 0), giving 5 for
    // Umag and 3 for Ux.
    const QString faces = R"([{"name": "outlet main", "variable": "p"},
                              {"name": "inlet", "variable": "Umag"},
                              {"name": "inlet", "variable": "Ux"},
                              {"name": "wall-2", "variable": "T", "enabled": false}])";
    // The outlet's folder carries the face name with its space and its file is called other.dat,
    // so neither the underscore form nor the usual file name may be required. The wall has a
    // readable value, 300, which stays unsent because that monitor is disabled.
    SolverCase c({{"postProcessing/faceAvg_outlet main/0/other.dat", "# Time areaAverage(p)\n5 0.25\n"},
                  {"postProcessing/faceAvg_inlet/0/surfaceFieldValue.dat", "# header\n4 (1 1 1)\n5 (3 4 0)\n"},
                  {"postProcessing/faceAvg_wall_2/0/surfaceFieldValue.dat", "5 300\n"}},
                 monitorsProject("[]", faces));
    Solver solver;
    solver.setProjectDir(c.project);
    QSignalSpy spy(&solver, &Solver::monitorValueToMainWin);
    solver.updateMonitoringOncePerIter();
    const QList<std::tuple<double, QString, QString>> expected = {
        {0.25, "outlet main", "p"}, {5, "inlet", "Umag"}, {3, "inlet", "Ux"}};
    // Filled while the next line's arguments are evaluated, so the check of xs has to come after
    // it. The zeros are the solver's own iteration, as no output has been consumed, and not the 5
    // in the files' first column.
    QList<double> xs;
    EXPECT_EQ(sentValues(spy, &xs), expected);
    EXPECT_EQ(xs, QList<double>({0, 0, 0})) << "a steady run sends the iteration";

    // A run of spaces, hyphens or underscores becomes a single underscore, so " -- " gives "_". An
    // empty name gives "x", which keeps the key from being empty.
    const struct {
        const char* name;
        const char* key;
    } keys[] = {{"inlet 1", "inlet_1"}, {"a__b", "a_b"}, {"wall-2", "wall_2"}, {" -- ", "_"}, {"", "x"}};
    for (const auto& k : keys)
        EXPECT_EQ(monitorFaceKey(k.name), k.key) << k.name;
}

// A diverged run writes nan, infinities and huge numbers into its averages as into its probes:
// such a value is not sent, and a velocity whose squares overflow has its finite magnitude.
TEST(Monitors, ValuesThatAreNoFiniteNumbersAreNotSent)
{
    const struct {
        const char* variable;
        const char* faceLine;
        // Ux of (1 nan 0) is not sent although its own component is 1. For (1e200 0 0) the square
        // would be 1e400, beyond the largest double of about 1.8e308, yet the magnitude 1e200 is
        // expected.
        QList<double> expected;
    } cases[] = {
        {"p", "2 0.5", {0.5}},     {"p", "2 nan", {}},
        {"p", "2 -inf", {}},       {"p", "2 1e999", {}},
        {"p", "2 1e300", {}},      {"Umag", "2 (nan 0 0)", {}},
        {"Ux", "2 (1 nan 0)", {}}, {"Umag", "2 (1e200 0 0)", {1e200}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.variable) + " " + t.faceLine);
        // The row "1 1" before the tested one is valid for p: when the newest value is refused,
        // nothing is sent, and the older 1 must not take its place.
        SolverCase c(
            {{"postProcessing/faceAvg_inlet/0/surfaceFieldValue.dat",
              QString("# Time\n1 1\n") + t.faceLine + "\n"}},
            monitorsProject("[]",
                            QString(R"([{"name": "inlet", "variable": "%1"}])").arg(t.variable)));
        Solver solver;
        solver.setProjectDir(c.project);
        QSignalSpy spy(&solver, &Solver::monitorValueToMainWin);
        solver.updateMonitoringOncePerIter();
        QList<double> sent;
        for (const QList<QVariant>& s : spy)
            sent << s[1].toDouble();
        EXPECT_EQ(sent, t.expected);
    }
    SolverCase c({{"postProcessing/myProbes/0/U", "# Time U U\n1 (1e200 0 0) (1 0 0)\n"}},
                 monitorsProject(R"([{"name": "Pnt1", "variable": "Umag"}])", "[]"));
    Solver solver;
    solver.setProjectDir(c.project);
    QSignalSpy spy(&solver, &Solver::monitorValueToMainWin);
    solver.updateMonitoringOncePerIter();
    // Stops the test here if nothing was sent, as spy[0] below would otherwise index an empty
    // list.
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][1].toDouble(), 1e200);
}

TEST(Monitors, OnlyTheTailOfALongFileIsNeeded)
{
    // Makes a file of roughly 430 kB whose last row alone has (6 0 8). The magnitude 10 expected
    // for Pnt2 therefore proves the last row was read; an earlier one would give 5. The plain
    // variable "U" is sent as a magnitude, like Umag.
    QString lines;
    for (int i = 0; i < 20000; ++i)
        lines += QString::number(i) + " (1 2 2) (3 0 4)\n";
    SolverCase c({{"postProcessing/myProbes/0/U", lines + "20000 (1 2 2) (6 0 8)\n"}},
                 monitorsProject(R"([{"name": "Pnt1", "variable": "Uy"}, {"name": "Pnt2", "variable": "U"}])", "[]"));
    EXPECT_EQ(lastDataLine(c.path("postProcessing/myProbes/0/U")), "20000 (1 2 2) (6 0 8)");
    Solver solver;
    solver.setProjectDir(c.project);
    QSignalSpy spy(&solver, &Solver::monitorValueToMainWin);
    solver.updateMonitoringOncePerIter();
    const QList<std::tuple<double, QString, QString>> expected = {{2, "Pnt1", "Uy"}, {10, "Pnt2", "U"}};
    EXPECT_EQ(sentValues(spy), expected);
}

// The last data line, however far from the end of the file it starts.
TEST(Monitors, LastDataLineOfEveryShape)
{
    // At 10002 bytes this line cannot fit in a 4096-byte block, so its start has to be looked for
    // further back.
    const QByteArray longLine = "5 " + QByteArray(10000, '7');
    // The comment is 1 + 4090 + 1 = 4092 bytes, and "9 9\n" adds 4. The data line thus starts
    // exactly on the block's first byte, where it could be mistaken for the tail of a cut-off line
    // and dropped.
    const QByteArray comment = "#" + QByteArray(4090, 'c') + "\n";  // with "9 9\n": the last 4096 bytes
    const struct {
        const char* name;
        QByteArray text;
        QString expected;
    } cases[] = {
        {"short file", "1 2\n3 4\n", "3 4"},
        {"blank and comment lines after it", "1 2\n3 4\n\n# note\n   \n", "3 4"},
        {"no newline at the end", "1 2\n3 4", "3 4"},
        {"carriage returns", "1 2\r\n3 4\r\n", "3 4"},
        {"a data line longer than the end first read", "1 2\n" + longLine + "\n", QString(longLine)},
        {"many comment lines after it", "1 2\n" + QByteArray("# c\n").repeated(5000), "1 2"},
        {"starting where the end first read starts", QByteArray("0 0\n").repeated(10) + "9 9\n" + comment, "9 9"},
        {"the first line of a long file", "7 8\n" + comment + comment, "7 8"},
        {"only comments", "# a\n# b\n", ""},
        {"empty", "", ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SolverCase c({});
        EXPECT_EQ(lastDataLine(dataFile(c, t.text)), t.expected);
    }
}

// The monitor lists follow the project file when it changes during the run.
TEST(Monitors, ProjectFileChangedDuringTheRun)
{
    // The placeholder takes extra JSON members for the point: nothing at first, then an "enabled":
    // false.
    const QString point = R"([{"name": "Pnt1", "variable": "p"%1}])";
    SolverCase c({{"postProcessing/myProbes/0/p", "1 0.5\n"}}, monitorsProject(point.arg(""), "[]"));
    Solver solver;
    solver.setProjectDir(c.project);
    QSignalSpy spy(&solver, &Solver::monitorValueToMainWin);
    solver.updateMonitoringOncePerIter();
    EXPECT_EQ(spy.size(), 1);
    // setProjectDir is not called again, so the running Solver has to notice the rewritten file by
    // itself.
    writeCaseFile(c.project + "/proj.vrix", monitorsProject(point.arg(R"(, "enabled": false)"), "[]"));
    solver.updateMonitoringOncePerIter();
    EXPECT_EQ(spy.size(), 1) << "the point was switched off";
    // The face reuses the name Pnt1 while the probe file still holds 0.5, so 0.25 can come only
    // from the face's folder. The spy keeps counting, hence the index 1 below.
    writeCaseFile(c.project + "/proj.vrix", monitorsProject("[]", R"([{"name": "Pnt1", "variable": "p"}])"));
    writeCaseFile(c.path("postProcessing/faceAvg_Pnt1/0/surfaceFieldValue.dat"), "1 0.25\n");
    solver.updateMonitoringOncePerIter();
    ASSERT_EQ(spy.size(), 2);
    EXPECT_DOUBLE_EQ(spy[1][1].toDouble(), 0.25);
}

// The solver writes its monitor files ahead of the output the window has read: the value shown
// for an iteration is the one the file holds for that iteration, not its newest.
TEST(Monitors, TheLineOfTheShownTime)
{
    // Each row's value equals its iteration, so a wrongly chosen row is plain from the failure
    // message.
    QByteArray steady = "# Probe 0 (0.06 0.01 0.01)\n# Time U\n";
    for (int i = 1; i <= 60; ++i)
        steady += QByteArray::number(i) + " (" + QByteArray::number(i) + " 0 0)\n";
    const QByteArray transient = "# Time p\n0.05 1\n0.1 2\n0.15 3\n0.2 4\n0.25 5\n0.3 6\n0.35 7\n";
    const struct {
        const char* name;
        QByteArray text;
        // The expected row is the last one whose time is not after this one: 0.27 gives the row of
        // 0.25. If there is no such row, or the time is nan, the newest row is returned.
        double time;
        QString expected;
    } cases[] = {
        {"an iteration the file has passed", steady, 10, "10 (10 0 0)"},
        {"the first iteration", steady, 1, "1 (1 0 0)"},
        {"the file's last iteration", steady, 60, "60 (60 0 0)"},
        {"the file behind the output", steady, 75, "60 (60 0 0)"},
        {"before the file's first time: its newest", steady, 0, "60 (60 0 0)"},
        {"no time yet", steady, std::nan(""), "60 (60 0 0)"},
        {"a time between two lines", transient, 0.27, "0.25 5"},
        {"a time read back as a double", transient, 0.1 + 0.2, "0.3 6"},
        {"comments, blank lines and CRLF among the data",
         "# a\r\n1 10\r\n\r\n# b\r\n2 20\r\n3 30\r\n# c\r\n4 40\r\n", 3, "3 30"},
        {"a half-written line at the end", "1 10\n2 20\n3 30\n4 (1", 2, "2 20"},
        {"lines of very different lengths", "1 " + QByteArray(9000, '1') + "\n2 2\n3 " + QByteArray(9000, '3') + "\n4 4\n", 2,
         "2 2"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SolverCase c({});
        EXPECT_EQ(dataLineAt(dataFile(c, t.text), t.time), t.expected);
    }

    // The values stay within the six significant digits that number() prints by default, such as
    // 9999.5 for iteration 19999, so the QString built for comparison matches the file's text.
    QByteArray longRun;
    for (int i = 1; i <= 20000; ++i)
        longRun += QByteArray::number(i) + ' ' + QByteArray::number(i * 0.5) + '\n';
    // The first probe is zero throughout and the second's x equals the iteration, so a result of
    // 12 confirms both the column and the row.
    QByteArray twoProbes;
    for (int i = 1; i <= 60; ++i)
        twoProbes += QByteArray::number(i) + " (0 0 0) (" + QByteArray::number(i) + " 0 0)\n";
    SolverCase c({{"postProcessing/myProbes/0/p", QString::fromLatin1(longRun)},
                  {"postProcessing/myProbes/0/U", QString::fromLatin1(twoProbes)}},
                 monitorsProject(R"([{"name": "Pnt1", "variable": "p"}, {"name": "Pnt2", "variable": "Ux"}])", "[]"));
    // Covers both ends of the file, their neighbours and two places inside, where a search by
    // position is most likely to be off by a row.
    for (int i : {1, 2, 9999, 12345, 19999, 20000})
        EXPECT_EQ(dataLineAt(c.path("postProcessing/myProbes/0/p"), i),
                  QString::number(i) + ' ' + QString::number(i * 0.5));

    // The solver's output has reached iteration 12; its files hold more.
    Solver solver;
    solver.setProjectDir(c.project);
    QSignalSpy spy(&solver, &Solver::monitorValueToMainWin);
    // Consuming the output is enough to send the monitors; updateMonitoringOncePerIter is not
    // called here. The newest rows would give 10000 and 60, whereas iteration 12 gives 12 * 0.5 =
    // 6 and 12. Two signals in total also show that each monitor is sent once for the iteration.
    solver.consumeOutput("Time = 12\n\nsmoothSolver:  Solving for Ux, Initial residual = 0.5, Final residual = 0.01, "
                         "No Iterations 2\n");
    ASSERT_EQ(solver.currentIteration(), 12);
    QList<double> xs;
    const QList<std::tuple<double, QString, QString>> expected = {{6, "Pnt1", "p"}, {12, "Pnt2", "Ux"}};
    EXPECT_EQ(sentValues(spy, &xs), expected);
    EXPECT_EQ(xs, QList<double>({12, 12}));
}
