// The Setup stage's boundary tree and To Solution in the real window, on projects opened at the
// Setup stage:
// - one click on a wall of the 1,000-patch cube of the Setup view (every patch a wall), with its
//   dialog already open, against one bare render of the same view;
// - To Solution on the cube as a 1 M-cell channel (inlet, outlet, walls; laminar, steady),
//   against the work it cannot avoid, each timed alone: the setup check, the case generation
//   and a plain recursive copy of the Setup folders and the mesh.
// Run on one core:
//   taskset -c 0 xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench
//     --benchmark_filter='SetupTreeClick|ToSolution'
#include "guibench.h"

#include "app/mainwindow.h"
#include "platform/gui/vtkrenderwidget.h"
#include "platform/prompt.h"
#include "project/projectfiles.h"
#include "setup/model/setup.h"
#include "setup/stage/setupwindow.h"
#include "setup/writers/casegeneration.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <vtkGenericOpenGLRenderWindow.h>


namespace {

vrix::bench::RecordingPrompt& prompt()
{
    return vrix::bench::recordingPrompt();
}

// A shown window that opened a project at the Setup stage: the cube's mesh as the project's
// mesh and the given boundary conditions, laminar steady incompressible flow, 3 iterations on
// one core.
struct SetupStageProject {
    QTemporaryDir projects;
    MainWindow* window = nullptr;  // kept to the end of the process
    QString folder;
    std::string problem;

    SetupStageProject(const QString& cube, const QJsonObject& boundaries)
    {
        prompt();
        if (cube.isEmpty()) {
            problem = "blockMesh did not run";
            return;
        }
        qputenv("VRIX_PROJECTS_ROOT", projects.path().toLocal8Bit());
        window = new MainWindow;
        vrix::bench::showExposed(*window, 1400, 900);
        vrix::bench::settle();
        folder = projects.path() + QStringLiteral("/Bench");
        if (!vrix::bench::copyTree(cube + QStringLiteral("/constant/polyMesh"),
                      folder + QStringLiteral("/Mesh/constant/polyMesh"))) {
            problem = "the mesh could not be copied";
            return;
        }
        QFile(folder + QStringLiteral("/Mesh/case.foam")).open(QIODevice::WriteOnly);
        const QJsonObject setupSet{{"steady", true},         {"flow_type", true},
                                   {"flow_mode", false},     {"heat_transfer", false},
                                   {"iteration_number", 3},  {"write_interval", 3},
                                   {"num_core", 1}};
        const QJsonObject document{
            {"00", QJsonObject{{"current", "setup"}, {"state", "pending"},
                               {"simulation_type", 1}}},
            {"03_Setup", QJsonObject{{"setup_set", setupSet}, {"boundary_cond", boundaries}}}};
        QFile file(projectFilePath(folder));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(document).toJson()) <= 0) {
            problem = "the project file could not be written";
            return;
        }
        file.close();
        QMetaObject::invokeMethod(window, "openProjectFile", Q_ARG(QString, file.fileName()));
        vrix::bench::settle();
        if (window->projectFolder() != folder)
            problem = "the project did not open: " + prompt().last.toStdString();
    }
    bool ready() const { return problem.empty(); }

    setupWindow* view() const { return window->findChild<setupWindow*>(); }
    Setup* model() const { return window->findChild<Setup*>(); }
    QTreeWidgetItem* wallItem(const QString& name) const
    {
        auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Boundary"));
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* kind = tree->topLevelItem(i);
            if (kind->text(0) != QLatin1String("Wall"))
                continue;
            for (int j = 0; j < kind->childCount(); ++j)
                if (kind->child(j)->text(0) == name)
                    return kind->child(j);
        }
        return nullptr;
    }
};

QJsonObject record(const QString& name, const char* key, const char* type)
{
    QJsonObject o{{"geometryName", name}};
    if (key)
        o.insert(QLatin1String(key), QLatin1String(type));
    return o;
}

SetupStageProject& thousandWalls()
{
    static auto* project = [] {
        QJsonArray walls;
        for (int i = 0; i < 1000; ++i)
            walls.append(record(vrix::bench::wallPatchName(i), "flowType", "noSlip"));
        return new SetupStageProject(vrix::bench::thousandPatchCube(),
                                     QJsonObject{{"walls", walls}});
    }();
    return *project;
}

void clickWall(SetupStageProject& project, QTreeWidgetItem* item)
{
    QMetaObject::invokeMethod(project.window, "on_treeWidget_Boundary_itemClicked",
                              Q_ARG(QTreeWidgetItem*, item), Q_ARG(int, 0));
    // The highlight laid on again once the dialog is open, and its drawing.
    vrix::bench::settle();
}

void SetupTreeClick_OneWallOf1000(benchmark::State& state)
{
    SetupStageProject& project = thousandWalls();
    if (!project.ready())
        return state.SkipWithError(project.problem.c_str());
    QTreeWidgetItem* items[] = {project.wallItem(vrix::bench::wallPatchName(100)),
                                project.wallItem(vrix::bench::wallPatchName(900))};
    if (!items[0] || !items[1] || !project.view())
        return state.SkipWithError("the boundary tree does not list the walls");
    if (project.view()->patchNames().size() != 1000)
        return state.SkipWithError("the Setup view does not show the walls");
    // The first click opens the wall dialog; the clicks timed find it open.
    clickWall(project, items[1]);
    int next = 0;
    for (auto _ : state)
        clickWall(project, items[next++ % 2]);
}
BENCHMARK(SetupTreeClick_OneWallOf1000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(5);

void SetupTreeClick_BareRender(benchmark::State& state)
{
    SetupStageProject& project = thousandWalls();
    if (!project.ready() || !project.view())
        return state.SkipWithError(project.problem.c_str());
    vtkRenderWindow* window = project.view()->renderView()->renderWindow();
    for (auto _ : state)
        window->Render();
}
BENCHMARK(SetupTreeClick_BareRender)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(5);

SetupStageProject& channel()
{
    static auto* project = [] {
        QJsonObject inlet = record(QStringLiteral("inlet"), "inletType", "Velocity");
        inlet.insert(QStringLiteral("U"), 1.0);
        return new SetupStageProject(
            vrix::bench::channelCube(),
            QJsonObject{
                {"inlets", QJsonArray{inlet}},
                {"outlets", QJsonArray{record(QStringLiteral("outlet"), "outletType", "Pressure")}},
                {"walls", QJsonArray{record(QStringLiteral("walls"), "flowType", "noSlip")}}});
    }();
    return *project;
}

bool toSolution(SetupStageProject& project)
{
    const QString marker = project.folder + QStringLiteral("/Solution/case.foam");
    QFile::remove(marker);
    auto* next = project.window->findChild<QPushButton*>(QStringLiteral("pushButton_setNext"));
    if (next)
        next->click();
    return QFile::exists(marker);
}

// The channel after one To Solution, so that its Setup folder is written; null when it fails.
SetupStageProject* writtenChannel(benchmark::State& state)
{
    SetupStageProject& project = channel();
    if (!project.ready()) {
        state.SkipWithError(project.problem.c_str());
        return nullptr;
    }
    static const bool done = toSolution(project);
    if (!done) {
        state.SkipWithError(("To Solution failed: " + prompt().last.toStdString()).c_str());
        return nullptr;
    }
    return &project;
}

void ToSolution_Channel1M(benchmark::State& state)
{
    SetupStageProject* project = writtenChannel(state);
    if (!project)
        return;
    for (auto _ : state)
        if (!toSolution(*project))
            return state.SkipWithError("To Solution failed");
}
BENCHMARK(ToSolution_Channel1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ToSolution_SetupCheckAlone(benchmark::State& state)
{
    SetupStageProject* project = writtenChannel(state);
    if (!project)
        return;
    Setup* model = project->model();
    for (auto _ : state)
        benchmark::DoNotOptimize(model->setupCheck());
}
BENCHMARK(ToSolution_SetupCheckAlone)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

void ToSolution_GenerateCaseAlone(benchmark::State& state)
{
    SetupStageProject* project = writtenChannel(state);
    if (!project)
        return;
    Setup* model = project->model();
    for (auto _ : state)
        if (!generateCase(*model).written)
            return state.SkipWithError("the case was not written");
}
BENCHMARK(ToSolution_GenerateCaseAlone)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

// The folders To Solution copies, copied by the standard library into a fresh folder.
void ToSolution_PlainCopyAlone(benchmark::State& state)
{
    SetupStageProject* project = writtenChannel(state);
    if (!project)
        return;
    const QString target = project->projects.path() + QStringLiteral("/PlainCopy");
    const QString setup = project->folder + QStringLiteral("/Setup/");
    for (auto _ : state) {
        bool copied = true;
        for (const char* name : {"0", "constant", "system"})
            copied = vrix::bench::copyTree(setup + QLatin1String(name), target + QLatin1Char('/') +
                                                              QLatin1String(name)) && copied;
        copied = vrix::bench::copyTree(project->folder + QStringLiteral("/Mesh/constant/polyMesh"),
                          target + QStringLiteral("/constant/polyMesh")) && copied;
        if (!copied)
            return state.SkipWithError("the copy failed");
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(ToSolution_PlainCopyAlone)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

}  // namespace
