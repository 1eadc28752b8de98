// The setup check's region-role pass (cell zones, owner and neighbour of the Mesh case) on a
// blockMesh of 1,000,000 cells split into two zones by topoSet, against the bare time to read
// the three files. The mesh is made once by the real tools and kept in the temporary folder;
// without OpenFOAM the benches are skipped.
//   build/bench/vrix_bench --benchmark_filter=RegionRole
#include "platform/openfoam.h"
#include "setup/model/casetext.h"
#include "setup/model/regiontopology.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>

namespace {

bool runTool(const QString& caseDir, const QString& tool)
{
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    QProcess process;
    process.setProcessEnvironment(install.environment());
    process.setWorkingDirectory(caseDir);
    process.setStandardOutputFile(caseDir + "/log." + tool);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(install.executable(tool), {"-case", caseDir});
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A dictionary with its FoamFile header.
bool writeDictionary(const QString& path, const char* body)
{
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile file(path);
    const QByteArray object = path.mid(path.lastIndexOf('/') + 1).toUtf8();
    return file.open(QIODevice::WriteOnly) &&
           file.write("FoamFile { version 2.0; format ascii; class dictionary; object " + object +
                      "; }\n" + body) > 0;
}

// A project folder whose Mesh case is a 100 x 100 x 100 box with the zones "left" and "right".
const QString& millionCellProject()
{
    static const QString project = [] {
        const QString dir = QDir::tempPath() + "/vrix-bench-regionroles-1M";
        const QString mesh = dir + "/Mesh";
        if (QFile::exists(mesh + "/constant/polyMesh/cellZones"))
            return dir;
        if (!vrix::platform::openFoamInstall().hasExecutable("blockMesh"))
            return QString();
        const bool made =
            writeDictionary(mesh + "/system/controlDict",
                            "application none; startFrom startTime; startTime 0; stopAt "
                            "endTime; endTime 1; deltaT 1; writeControl timeStep; "
                            "writeInterval 1;\n") &&
            writeDictionary(mesh + "/system/blockMeshDict",
                            "vertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) (0 0 1) (1 0 1) (1 1 1) "
                            "(0 1 1));\nblocks (hex (0 1 2 3 4 5 6 7) (100 100 100) "
                            "simpleGrading (1 1 1));\nedges ();\nboundary (walls { type wall; "
                            "faces ((0 4 7 3) (1 2 6 5) (0 1 5 4) (3 7 6 2) (0 3 2 1) "
                            "(4 5 6 7)); });\n") &&
            writeDictionary(mesh + "/system/topoSetDict",
                            "actions (\n{ name left; type cellZoneSet; action new; source "
                            "boxToCell; sourceInfo { box (-1 -1 -1) (0.5 2 2); } }\n{ name "
                            "right; type cellZoneSet; action new; source boxToCell; sourceInfo "
                            "{ box (0.5 -1 -1) (2 2 2); } }\n);\n") &&
            runTool(mesh, "blockMesh") && runTool(mesh, "topoSet");
        return made ? dir : QString();
    }();
    return project;
}

void BM_RegionRolePass(benchmark::State& state)
{
    const QString project = millionCellProject();
    if (project.isEmpty()) {
        state.SkipWithError("no OpenFOAM to make the mesh with");
        return;
    }
    const QMap<QString, QString> roles{{"left", "fluid"}, {"right", "fluid"}};
    for (auto _ : state) {
        const QStringList pairs = touchingSameRoleRegionPairs(project, roles);
        if (pairs.size() != 1)
            state.SkipWithError("the two zones were not found touching");
        benchmark::DoNotOptimize(pairs);
    }
}
BENCHMARK(BM_RegionRolePass)->Unit(benchmark::kMillisecond);

// Only reading the bytes of cellZones, owner and neighbour, as the pass reads them (mapped),
// each byte once: the floor under the pass.
void BM_RegionRoleFilesRead(benchmark::State& state)
{
    const QString project = millionCellProject();
    if (project.isEmpty()) {
        state.SkipWithError("no OpenFOAM to make the mesh with");
        return;
    }
    const QString mesh = project + "/Mesh/constant/polyMesh/";
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const char* name : {"cellZones", "owner", "neighbour"}) {
            const CaseFileView file(mesh + name);
            if (!file.isOpen())
                state.SkipWithError("mesh file missing");
            const QByteArray& content = file.bytes();
            bytes += content.size();
            benchmark::DoNotOptimize(std::count(content.cbegin(), content.cend(), '\n'));
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_RegionRoleFilesRead)->Unit(benchmark::kMillisecond);

// The parts of the pass: the zones' cell lists, and one face-addressing list.
void BM_RegionRoleReadZones(benchmark::State& state)
{
    const QString project = millionCellProject();
    if (project.isEmpty()) {
        state.SkipWithError("no OpenFOAM to make the mesh with");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(readCellZoneCells(project));
}
BENCHMARK(BM_RegionRoleReadZones)->Unit(benchmark::kMillisecond);

void BM_RegionRoleReadOwner(benchmark::State& state)
{
    const QString project = millionCellProject();
    if (project.isEmpty()) {
        state.SkipWithError("no OpenFOAM to make the mesh with");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(readLabelList(project + "/Mesh/constant/polyMesh/owner"));
}
BENCHMARK(BM_RegionRoleReadOwner)->Unit(benchmark::kMillisecond);

}  // namespace
