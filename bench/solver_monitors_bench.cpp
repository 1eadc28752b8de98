// One monitor update of a run whose probe and face-average files hold 10 or 10^5 lines: the
// update reads only the files' ends, so both should cost about the same.
//   build/bench/vrix_bench --benchmark_filter=SolverMonitor
#include "solver/solver.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

void writeText(const QString& path, const QByteArray& text)
{
    // absolutePath() is the folder that holds the file, so callers can name paths several levels
    // deep without making the folders first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
}

// `lines` data lines below a header, the time counting up.
QByteArray dataFile(const QByteArray& header, int lines, const QByteArray& values)
{
    // The header has to bring its own final newline. With header "# Time\n", 2 lines and values
    // "0.25" the result is "# Time\n1\t0.25\n2\t0.25\n".
    QByteArray text = header;
    for (int i = 1; i <= lines; ++i)
        text += QByteArray::number(i) + '\t' + values + '\n';
    return text;
}

// A project with four monitor points and two monitor faces, and their output after `lines`
// iterations.
struct MonitoredRun {
    QTemporaryDir dir;
    QString project;
    explicit MonitoredRun(int lines)
    {
        project = dir.path() + "/Proj";
        writeText(project + "/proj.vrix", R"({"03_Setup": {"setup_set": {"steady": true}},
            "04_Solution": {
              "monitoringPoints": [{"name": "Pnt1", "coords": [0.1, 0, 0], "variable": "p"},
                                   {"name": "Pnt2", "coords": [0.2, 0, 0], "variable": "Umag"},
                                   {"name": "Pnt3", "coords": [0.3, 0, 0], "variable": "Ux"},
                                   {"name": "Pnt4", "coords": [0.4, 0, 0], "variable": "p"}],
              "monitoringFaces": [{"name": "inlet", "variable": "Umag"},
                                  {"name": "outlet", "variable": "p"}]}})");
        const QString post = project + "/Solution/postProcessing/";
        const QByteArray probes = "# Probe 0 (0.1 0 0)\n# Probe 1 (0.2 0 0)\n# Probe 2 (0.3 0 0)\n"
                                  "# Probe 3 (0.4 0 0)\n#       Probe             0             1             2             3\n"
                                  "#        Time\n";
        // One column per probe, in the order of the monitoring points above, whose coordinates the
        // header repeats. Tabs part the columns.
        writeText(post + "myProbes/0/p", dataFile(probes, lines, "101325.1\t101324.8\t101324.2\t101323.9"));
        // Each column is a whole vector in brackets with spaces inside, so only the tabs separate
        // one probe from the next. The points that ask for Umag and Ux have no file of their own;
        // this is the only probe file with velocity.
        writeText(post + "myProbes/0/U",
                  dataFile(probes, lines, "(1.01 0.02 -0.003)\t(0.98 0.01 0.002)\t(0.95 -0.01 0)\t(0.91 0 0.001)"));
        // The folder name ends in the face's name from the project file, so the two have to be
        // changed together. The inlet's average is a vector, the outlet's a plain number.
        writeText(post + "faceAvg_inlet/0/surfaceFieldValue.dat",
                  dataFile("# Region type : patch inlet\n# Time\tareaAverage(U)\n", lines, "(1 0 0)"));
        writeText(post + "faceAvg_outlet/0/surfaceFieldValue.dat",
                  dataFile("# Region type : patch outlet\n# Time\tareaAverage(p)\n", lines, "0.25"));
    }
};

MonitoredRun& monitoredRun(int lines)
{
    // Keeps one run per line count until the program exits, so repeated calls of the benchmark
    // function don't write the 100,000-line files again. Indexing the map adds a null entry for a
    // new count, which is then filled through the reference.
    static std::map<int, std::unique_ptr<MonitoredRun>> runs;
    auto& run = runs[lines];
    if (!run)
        run = std::make_unique<MonitoredRun>(lines);
    return *run;
}

void BM_SolverMonitorUpdate(benchmark::State& state)
{
    MonitoredRun& run = monitoredRun(int(state.range(0)));
    // One solver serves all the iterations and the files stay as they are, so every update after
    // the first meets data that has not grown.
    Solver solver;
    solver.setProjectDir(run.project);
    qint64 values = 0;
    QObject::connect(&solver, &Solver::monitorValueToMainWin, [&] { ++values; });
    for (auto _ : state)
        solver.updateMonitoringOncePerIter();
    // Signals received per update, averaged so that it doesn't depend on how many iterations were
    // run. A 0 here means the timing covers updates that delivered no values.
    state.counters["values"] = benchmark::Counter(double(values) / double(state.iterations()));
}
// Each Arg becomes state.range(0), the number of data lines in every monitor file.
BENCHMARK(BM_SolverMonitorUpdate)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
