#include "solvercase.h"
#include "solver/monitors.h"
#include "solver/solver.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vrix::test;

namespace {

QString monitorsProject(const QString& points, const QString& faces)
{
    return QString(R"({"03_Setup": {"setup_set": {"steady": true}},
                       "04_Solution": {"monitoringPoints": %1, "monitoringFaces": %2}})")
        .arg(points, faces);
}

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

}  // namespace

TEST(Monitors, PointValuesByProbeIndex)
{
    const QString points = R"([{"name": "Pnt1", "coords": [0, 0, 0], "variable": "p"},
                               {"name": "Pnt2", "coords": [1, 0, 0], "variable": "p", "enabled": false},
                               {"label": "Pnt3", "coords": [2, 0, 0], "variable": "Umag"},
                               {"name": "Pnt4", "variable": ""}])";
    const struct {
        const char* name;
        const char* uLine;
        const char* pLine;
        QList<std::tuple<double, QString, QString>> expected;
    } cases[] = {
        {"vector and scalar probes", "12 (1 2 2) (3 0 4)", "12 101325 98.5",
         {{101325, "Pnt1", "p"}, {5, "Pnt3", "Umag"}}},
        {"a component that is no number", "12 (1 2 2) (3 nan 4)", "12 1e300 98.5", {}},
        {"short lines", "12 (1 2 2)", "12", {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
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
        QDir(c.path("postProcessing/myProbes/0.5")).removeRecursively();
        solver.updateMonitoringOncePerIter();
        EXPECT_EQ(sentValues(spy), t.expected);
    }
}

TEST(Monitors, FaceAveragesAndTheirFolders)
{
    const QString faces = R"([{"name": "outlet main", "variable": "p"},
                              {"name": "inlet", "variable": "Umag"},
                              {"name": "inlet", "variable": "Ux"},
                              {"name": "wall-2", "variable": "T", "enabled": false}])";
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
    QList<double> xs;
    EXPECT_EQ(sentValues(spy, &xs), expected);
    EXPECT_EQ(xs, QList<double>({0, 0, 0})) << "a steady run sends the iteration";

    const struct {
        const char* name;
        const char* key;
    } keys[] = {{"inlet 1", "inlet_1"}, {"a__b", "a_b"}, {"wall-2", "wall_2"}, {" -- ", "_"}, {"", "x"}};
    for (const auto& k : keys)
        EXPECT_EQ(monitorFaceKey(k.name), k.key) << k.name;
}

TEST(Monitors, OnlyTheTailOfALongFileIsNeeded)
{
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
    const QByteArray longLine = "5 " + QByteArray(10000, '7');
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
        QFile file(c.path("data.dat"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(t.text);
        file.close();
        EXPECT_EQ(lastDataLine(c.path("data.dat")), t.expected);
    }
}

// The monitor lists follow the project file when it changes during the run.
TEST(Monitors, ProjectFileChangedDuringTheRun)
{
    const QString point = R"([{"name": "Pnt1", "variable": "p"%1}])";
    SolverCase c({{"postProcessing/myProbes/0/p", "1 0.5\n"}}, monitorsProject(point.arg(""), "[]"));
    Solver solver;
    solver.setProjectDir(c.project);
    QSignalSpy spy(&solver, &Solver::monitorValueToMainWin);
    solver.updateMonitoringOncePerIter();
    EXPECT_EQ(spy.size(), 1);
    writeCaseFile(c.project + "/proj.vrix", monitorsProject(point.arg(R"(, "enabled": false)"), "[]"));
    solver.updateMonitoringOncePerIter();
    EXPECT_EQ(spy.size(), 1) << "the point was switched off";
    writeCaseFile(c.project + "/proj.vrix", monitorsProject("[]", R"([{"name": "Pnt1", "variable": "p"}])"));
    writeCaseFile(c.path("postProcessing/faceAvg_Pnt1/0/surfaceFieldValue.dat"), "1 0.25\n");
    solver.updateMonitoringOncePerIter();
    ASSERT_EQ(spy.size(), 2);
    EXPECT_DOUBLE_EQ(spy[1][1].toDouble(), 0.25);
}
