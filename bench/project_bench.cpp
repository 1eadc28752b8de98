// Opening a 100 MB project file (the reader, the reload of the solution data and the result
// entities, which share one parse) against reading and parsing its bytes once with
// QJsonDocument; and reloading 400 monitoring points from one 500-row probe file.
//   build/bench/vrix_bench --benchmark_filter=Project\|Probe
#include "project/projectmanager.h"
#include "project/projectparser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Kept between runs, since writing the large project takes longer than opening it: remove the
// folder after changing what is written into it.
QString scratch()
{
    return QDir::tempPath() + QStringLiteral("/vrix-bench-project");
}

// A triangulated body of a few hundred thousand vertices, as the geometry store delivers it.
QJsonArray meshSolids(int vertexCount)
{
    QJsonArray vertices;
    for (int i = 0; i < vertexCount; ++i) {
        const double t = i * 0.001;
        vertices.append(
            QJsonArray{std::cos(t) * 0.123456789, std::sin(t) * 0.987654321, t * 1e-3 + 0.5});
    }
    QJsonArray triangles;
    for (int i = 0; i + 2 < vertexCount; ++i)
        triangles.append(QJsonArray{i, i + 1, i + 2});
    return QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Hull")},
                                  {QStringLiteral("kind"), 16},
                                  {QStringLiteral("vertices"), vertices},
                                  {QStringLiteral("triangles"), triangles}}};
}

// The project folder with its ~100 MB project file, written once as the program writes it:
// geometry arrays, a history with its digest, settings, monitors and result entities.
const QString& largeProject()
{
    static const QString folder = [] {
        const QString path = scratch() + QStringLiteral("/Large");
        if (QFile::exists(path + QStringLiteral("/large.vrix")))
            return path;
        QDir().mkpath(path);
        projectManager pm;
        pm.solidsJson = meshSolids(335000);
        pm.hasSolids = true;
        const QString archive(1 << 20, QLatin1Char('A'));
        pm.historyProvider = [archive] {
            return QJsonObject{{QStringLiteral("format"), 1},
                               {QStringLiteral("archive"), archive},
                               {QStringLiteral("current"), QJsonObject()}};
        };
        QJsonArray monitors;
        for (int i = 0; i < 20; ++i)
            monitors.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Pnt%1").arg(i)},
                                        {QStringLiteral("variable"), QStringLiteral("p")},
                                        {QStringLiteral("coords"), QJsonArray{i, 0, 0}}});
        QJsonArray resultPoints;
        for (int i = 0; i < 20; ++i)
            resultPoints.append(QJsonObject{{QStringLiteral("id"), i + 1},
                                            {QStringLiteral("coords"), QJsonArray{i, 1, 2}}});
        const QJsonObject doc{
            {QStringLiteral("00"),
             QJsonObject{{QStringLiteral("current"), QStringLiteral("result")},
                         {QStringLiteral("state"), QStringLiteral("done")}}},
            {QStringLiteral("02_Mesh"),
             QJsonObject{
                 {QStringLiteral("mesh_set"), QJsonObject{{QStringLiteral("mesh_size"), 0.1}}}}},
            {QStringLiteral("03_Setup"),
             QJsonObject{
                 {QStringLiteral("setup_set"), QJsonObject{{QStringLiteral("steady"), true}}}}},
            {QStringLiteral("04_Solution"),
             QJsonObject{{QStringLiteral("stability"), QStringLiteral("Stable")},
                         {QStringLiteral("monitoringPoints"), monitors}}},
            {QStringLiteral("05_Result"), QJsonObject{{QStringLiteral("points"), resultPoints}}}};
        pm.writeProjectFile(path + QStringLiteral("/large.vrix"), doc);
        return path;
    }();
    return folder;
}

QString largeProjectFile()
{
    return largeProject() + QStringLiteral("/large.vrix");
}

void BM_ParseProjectBytesOnce(benchmark::State& state)
{
    const QString path = largeProjectFile();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        benchmark::DoNotOptimize(doc.isObject());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_ParseProjectBytesOnce)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// What opening asks of the project files: the whole record, the solution data and the result
// entities.
void BM_OpenProject(benchmark::State& state)
{
    const QString path = largeProjectFile();
    projectManager pm;
    for (auto _ : state) {
        projectContents contents;
        QString error;
        if (!pm.readProjectFile(path, contents, error)) {
            state.SkipWithError("the project file did not read");
            return;
        }
        pm.reloadSolutionData(contents);
        QList<postPoint> points;
        QList<postLine> lines;
        QList<postPlane> planes;
        QList<postPatch> patches;
        readResultEntities(contents.resultSection, points, lines, planes, patches);
        benchmark::DoNotOptimize(points.size());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// 400 points probed into one file of 500 rows: one velocity vector per point and row.
const QString& probeProject()
{
    static const QString folder = [] {
        const QString path = scratch() + QStringLiteral("/Probes");
        const QString probes = path + QStringLiteral("/Solution/postProcessing/myProbes/0");
        QDir().mkpath(probes);
        QFile file(probes + QStringLiteral("/U"));
        file.open(QIODevice::WriteOnly);
        QByteArray header = "# Time";
        for (int p = 0; p < 400; ++p)
            header += ' ' + QByteArray::number(p);
        file.write(header + '\n');
        for (int row = 0; row < 500; ++row) {
            QByteArray line = QByteArray::number(row * 0.01);
            for (int p = 0; p < 400; ++p)
                line += " (" + QByteArray::number(0.001 * p + row, 'g', 12) + ' ' +
                        QByteArray::number(-0.5 * p, 'g', 12) + ' ' +
                        QByteArray::number(1e-3 * row, 'g', 12) + ')';
            file.write(line + '\n');
        }
        return path;
    }();
    return folder;
}

void BM_ReloadProbeMonitors(benchmark::State& state)
{
    projectContents contents;
    contents.folder = probeProject();
    contents.simulationType = 1;
    for (int p = 0; p < 400; ++p)
        contents.monitoringPoints.append({QStringLiteral("Pnt%1").arg(p + 1), float(p), 0.0f, 0.0f,
                                          p % 2 ? QStringLiteral("Umag") : QStringLiteral("Ux"),
                                          true});
    projectManager pm;
    for (auto _ : state) {
        pm.reloadSolutionData(contents);
        benchmark::DoNotOptimize(contents.solutionData->monitorSeries.size());
    }
}
BENCHMARK(BM_ReloadProbeMonitors)->Unit(benchmark::kMillisecond);

}  // namespace
