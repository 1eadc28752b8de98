// The domain tree's rebuild on a large conjugate project, in the real window: a project file that
// carries the DTC hull's surface text (about 30 MB) beside two mesh zones, and a cellZones file
// of 1,000,000 cells in two zones as topoSet writes it (no names list). The rebuild with the
// solid domains' state is timed against the least it must do: parse the project file once and
// read cellZones once. Each run sees both files changed (touched between runs, outside the
// timing), as after a save or a new mesh; a second pair of runs keeps them as they are, as
// between the rebuilds of one session. Run on one core:
//   taskset -c 0 xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench
//     --benchmark_filter=SetupDomains
#include "guibench.h"

#include "app/mainwindow.h"
#include "project/projectfiles.h"
#include "setup/model/meshreaders.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

constexpr int kCells = 1000000;
constexpr int kFluidCells = 600000;

QByteArray cellZonesText()
{
    QByteArray text = "FoamFile\n{\n    version 2.0;\n    format ascii;\n    class regIOobject;\n"
                      "    location \"constant/polyMesh\";\n    object cellZones;\n}\n\n2\n(\n";
    const auto zone = [&text](const char* name, int first, int count) {
        text += QByteArray(name) + "\n{\n    type cellZone;\ncellLabels      List<label> \n" +
                QByteArray::number(count) + "\n(\n";
        for (int cell = first; cell < first + count; ++cell)
            text += QByteArray::number(cell) + '\n';
        text += ")\n;\n}\n\n";
    };
    zone("fluid", 0, kFluidCells);
    zone("solid", kFluidCells, kCells - kFluidCells);
    text += ")\n";
    return text;
}

// A shown window whose project holds the hull and the two-zone mesh; nullptr without the sample.
struct HullProject {
    QTemporaryDir projects;
    MainWindow* window = nullptr;
    QString projectFile;
    QString cellZones;

    HullProject()
    {
        if (vrix::bench::hullStlText().empty())
            return;
        qputenv("VRIX_PROJECTS_ROOT", projects.path().toLocal8Bit());
        window = new MainWindow;  // kept to the end of the process
        vrix::bench::showExposed(*window, 1400, 900);
        vrix::bench::settle();
        const QString folder = window->projectFolder();
        if (folder.isEmpty())
            return;
        projectFile = projectFilePath(folder);
        QFile in(projectFile);
        if (!in.open(QIODevice::ReadOnly))
            return;
        QJsonObject doc = QJsonDocument::fromJson(in.readAll()).object();
        in.close();
        doc.insert(QStringLiteral("01_Geometry"),
                   QJsonObject{{QStringLiteral("hull_stl"),
                                QString::fromStdString(vrix::bench::hullStlText())}});
        const QJsonObject porous{{"name", "screen"}, {"zone_type", "box"}, {"porous", true}};
        const QJsonObject rotor{{"name", "rotor"}, {"zone_type", "cylinder"}, {"rotating", true}};
        doc.insert(QStringLiteral("02_Mesh"),
                   QJsonObject{{QStringLiteral("zones"), QJsonArray{porous, rotor}}});
        QFile out(projectFile);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write(QJsonDocument(doc).toJson(QJsonDocument::Compact));
        out.close();
        cellZones = folder + QStringLiteral("/Mesh/constant/polyMesh/cellZones");
        QDir().mkpath(QFileInfo(cellZones).absolutePath());
        QFile zones(cellZones);
        if (!zones.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        zones.write(cellZonesText());
    }
    bool ready() const { return window && !cellZones.isEmpty(); }
};

HullProject& hullProject()
{
    static HullProject project;
    return project;
}

void touch(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

void populateAndSolidState(benchmark::State& state, bool changedFiles)
{
    HullProject& project = hullProject();
    if (!project.ready())
        return state.SkipWithError("the DTC hull sample is not installed");
    for (auto _ : state) {
        if (changedFiles) {
            state.PauseTiming();
            touch(project.projectFile);
            touch(project.cellZones);
            state.ResumeTiming();
        }
        QMetaObject::invokeMethod(project.window, "populateMaterialTree");
        QMetaObject::invokeMethod(project.window, "setSolidMaterial");
    }
    state.counters["projectMB"] = double(QFileInfo(project.projectFile).size()) / 1e6;
    state.counters["cellZonesMB"] = double(QFileInfo(project.cellZones).size()) / 1e6;
}

void SetupDomains_PopulateAndSolidState(benchmark::State& state)
{
    populateAndSolidState(state, true);
}
BENCHMARK(SetupDomains_PopulateAndSolidState)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(10);

void SetupDomains_PopulateAndSolidStateUnchanged(benchmark::State& state)
{
    populateAndSolidState(state, false);
}
BENCHMARK(SetupDomains_PopulateAndSolidStateUnchanged)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(10);

// The yardstick: one parse of the project file and one read of cellZones.
void SetupDomains_OneParseAndOneRead(benchmark::State& state)
{
    HullProject& project = hullProject();
    if (!project.ready())
        return state.SkipWithError("the DTC hull sample is not installed");
    for (auto _ : state) {
        QFile file(project.projectFile);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(QJsonDocument::fromJson(file.readAll()));
        QFile zones(project.cellZones);
        zones.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(cellZoneNamesOf(zones.readAll()));
    }
}
BENCHMARK(SetupDomains_OneParseAndOneRead)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(10);

}  // namespace
