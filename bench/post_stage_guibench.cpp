// The Result stage in the main window:
// - the animation on a small transient case (a blockMesh channel of 8 x 4 x 2 cells with 100
//   saved times): 100 frames made through the main window and encoded, against ffmpeg encoding
//   the same 100 frames alone;
// - reopening a project at the Result stage (the 1 M-hex blockMesh channel with one written
//   time, three planes with a contour and vectors, two patch contours, 5,000 residual
//   iterations of six variables), against the work it cannot avoid, each timed alone: reading
//   the project file, reading the solution data, loading the results and drawing the plots.
// Run on one core:
//   taskset -c 0 xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench
//     --benchmark_filter='ResultAnimation|ResultReopen'
#include "foambench.h"
#include "guibench.h"

#include "app/mainwindow.h"
#include "platform/tools.h"
#include "post/model/post.h"
#include "post/stage/animdialog.h"
#include "post/view/animationencoder.h"
#include "post/view/postwindow.h"
#include "project/projectcontents.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "project/resultsection.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

// Two fixtures feed the benchmarks here, each built on first use and kept: a main window with a
// small transient result, and a project folder written to disk at the Result stage. A benchmark
// first asks its fixture whether it is ready and skips with the stored problem text if not. The
// animation pair shares the window and its Result folder. The reopen group shares the project
// file, and its partial benchmarks each time one piece of the work on the same data. Each fixture
// window is built right after VRIX_PROJECTS_ROOT is set for it.
constexpr int kTimes = 100;

// Twelve significant digits hide the binary rounding of 0.01 * i, so 7 gives "0.07" and 100 gives
// "1". The folder names and the range asked for in animate() both come from here and must stay the
// same text.
QString timeName(int i)
{
    return QString::number(0.01 * i, 'g', 12);
}

// The value fills the interior, the inlet and the walls alike, since each %4 is replaced. The
// parent folder is made first because QFile does not create folders. The result is false if the
// file cannot be opened or nothing is written.
bool writeField(const QString& path, const QString& foamClass, const QString& dimensions,
                const QString& value)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QString text =
        QStringLiteral("FoamFile { version 2.0; format ascii; class %1; object %2; }\n"
                       "dimensions %3;\ninternalField uniform %4;\nboundaryField\n{\n"
                       "    inlet { type fixedValue; value uniform %4; }\n"
                       "    outlet { type zeroGradient; }\n"
                       "    walls { type fixedValue; value uniform %4; }\n}\n")
            .arg(foamClass, QFileInfo(path).fileName(), dimensions, value);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

// The channel with its saved times 0.01 to 1, each with uniform U and p of its own.
bool writeTransientChannel(const QString& dir)
{
    using vrix::bench::writeFoamText;
    // The conditions run in order and stop at the first failure, so the dictionaries are on disk
    // before blockMesh reads them.
    if (!writeFoamText(dir + "/system/controlDict",
                       "application icoFoam; startFrom startTime; startTime 0; stopAt endTime; "
                       "endTime 1; deltaT 0.01; writeControl timeStep; writeInterval 1;\n") ||
        !writeFoamText(dir + "/system/blockMeshDict",
                       "convertToMeters 1;\nvertices ((0 0 0) (0.8 0 0) (0.8 0.1 0) (0 0.1 0) "
                       "(0 0 0.1) (0.8 0 0.1) (0.8 0.1 0.1) (0 0.1 0.1));\nblocks (hex (0 1 2 3 "
                       "4 5 6 7) (8 4 2) simpleGrading (1 1 1));\nedges ();\nboundary (inlet { "
                       "type patch; faces ((0 4 7 3)); } outlet { type patch; faces ((1 2 6 5)); "
                       "} walls { type wall; faces ((0 1 5 4) (3 7 6 2) (0 3 2 1) (4 5 6 7)); "
                       "});\n") ||
        !writeFoamText(dir + "/constant/transportProperties", "nu 1e-05;\n") ||
        !vrix::bench::runFoam(dir, QStringLiteral("blockMesh")))
        return false;
    // Opening for writing is enough to create the empty file.
    QFile(dir + "/case.foam").open(QIODevice::WriteOnly);
    // Both ends are included: folder "0" and then 100 saved times. Time i holds U = (i 0 0) and p
    // = i, so no two frames show the same values.
    for (int i = 0; i <= kTimes; ++i) {
        const QString folder = dir + QLatin1Char('/') + (i == 0 ? QStringLiteral("0") : timeName(i));
        if (!writeField(folder + "/U", "volVectorField", "[0 1 -1 0 0 0 0]",
                        QStringLiteral("(%1 0 0)").arg(i)) ||
            !writeField(folder + "/p", "volScalarField", "[0 2 -2 0 0 0 0]", QString::number(i)))
            return false;
    }
    return true;
}

// One shown main window with the channel loaded as its result, made once.
struct AnimationStage {
    QTemporaryDir projects;
    MainWindow* window = nullptr;
    // These three pointers are found among the window's children and belong to the window, so
    // nothing here deletes them.
    Post* post = nullptr;
    AnimDialog* dialog = nullptr;
    QComboBox* times = nullptr;
    QString resultDir;
    bool ready = false;
    // Always a string literal, handed to SkipWithError when `ready` is false.
    const char* problem = "";

    AnimationStage()
    {
        // Set before the window is constructed, so the value is in place when the window makes its
        // project.
        qputenv("VRIX_PROJECTS_ROOT", projects.path().toLocal8Bit());
        window = new MainWindow;
        vrix::bench::showExposed(*window, 1400, 900);
        vrix::bench::settle();
        post = window->findChild<Post*>();
        times = window->findChild<QComboBox*>(QStringLiteral("comboBox_time"));
        const QString project = window->projectFolder();
        // Each early return leaves `ready` false and `problem` set; the benchmarks look at these
        // before they touch the pointers, which may still be null.
        if (!post || !times || project.isEmpty()) {
            problem = "the window made no project";
            return;
        }
        // The case is written into the project the window has just made, so it has to follow the
        // lookup of the project folder and come before the results are loaded.
        if (!writeTransientChannel(project + QStringLiteral("/Solution"))) {
            problem = "blockMesh did not run";
            return;
        }
        resultDir = project + QStringLiteral("/Result");
        post->loadResults(project + QStringLiteral("/Solution"));
        vrix::bench::settle();
        // The animation dialog is built on first use: opened as its button opens it (the button
        // is disabled while the Result page is closed here) and closed again.
        QMetaObject::invokeMethod(window, "on_pushButton_animation_clicked");
        // This lookup has to follow the call above, which creates the dialog.
        dialog = window->findChild<AnimDialog*>();
        if (!dialog) {
            problem = "the animation dialog did not open";
            return;
        }
        // Hidden, the dialog still serves as the sender of the animation request.
        dialog->hide();
        // The initial "0" is no result time.
        ready = times->count() == kTimes;
        if (!ready)
            problem = "the result model did not list the saved times";
    }

    // Sends the dialog's own request signal, so the work takes the same route as a request from
    // the user. Both callers rely on the result being there on return: one deletes the video next,
    // the other copies the frames. The 25 is the same rate that the encoder benchmark passes to
    // encodeAnimation.
    void animate()
    {
        emit dialog->createAnimationRequested(timeName(1), timeName(kTimes), 25, 1, QString());
    }
    // The wildcard also catches videos with something added after "animation". The frame images
    // are in a subfolder and are not touched.
    void removeVideos()
    {
        QDir dir(resultDir);
        for (const QString& name : dir.entryList({QStringLiteral("animation*.mp4")}, QDir::Files))
            dir.remove(name);
    }
};

// The first call pays for the window, the mesh and the loading. Both benchmarks call it before
// their loops, so none of that is timed.
AnimationStage& stage()
{
    // Kept to the end of the process: a widget must not outlive the application object.
    static auto* s = new AnimationStage;
    return *s;
}

void BM_ResultAnimation_100Frames(benchmark::State& state)
{
    AnimationStage& s = stage();
    // The fixture's own problem takes precedence in the message; a missing ffmpeg is reported only
    // when the fixture is ready.
    if (!s.ready || vrix::platform::ffmpegExecutable().isEmpty()) {
        state.SkipWithError(s.ready ? "ffmpeg is not installed" : s.problem);
        return;
    }
    for (auto _ : state) {
        s.animate();
        // The clean-up is not timed, and it lets each run start without a video from the run
        // before.
        state.PauseTiming();
        s.removeVideos();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResultAnimation_100Frames)->Unit(benchmark::kSecond)->Iterations(3);

void BM_ResultAnimationEncoderAlone_100Frames(benchmark::State& state)
{
    AnimationStage& s = stage();
    // Looked up before PATH is changed below, so the encoder is still known when the timed loop
    // starts.
    const QString ffmpeg = vrix::platform::ffmpegExecutable();
    if (!s.ready || ffmpeg.isEmpty()) {
        state.SkipWithError(s.ready ? "ffmpeg is not installed" : s.problem);
        return;
    }
    // The same frames, kept: made once with no encoder to be found.
    static QTemporaryDir frames;
    // The folder is static, so a repeated call finds its 100 frames and does not make them again.
    if (QDir(frames.path()).entryList({QStringLiteral("frame_*.png")}).size() != kTimes) {
        // PATH is kept so that it can be put back. In between it names only a folder that does not
        // exist, and animate() leaves its images in animation_frames, from where they are copied.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", frames.path().toLocal8Bit() + "/none");
        s.animate();
        // Restored at once, since the variable holds for the whole process and later benchmarks
        // look for programs through it.
        qputenv("PATH", path);
        const QDir made(s.resultDir + QStringLiteral("/animation_frames"));
        for (const QString& name : made.entryList({QStringLiteral("frame_*.png")}, QDir::Files))
            QFile::copy(made.filePath(name), QDir(frames.path()).filePath(name));
    }
    // The video sits beside the frames, but its name does not match frame_*.png, so it does not
    // disturb the count above.
    const QString video = QDir(frames.path()).filePath(QStringLiteral("alone.mp4"));
    for (auto _ : state) {
        const vrix::post::EncodeResult r = vrix::post::encodeAnimation(ffmpeg, frames.path(), 25, video);
        if (!r.ok)
            state.SkipWithError("ffmpeg failed");
        state.PauseTiming();
        // Removed outside the timing, so the next run does not meet an existing output file.
        QFile::remove(video);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResultAnimationEncoderAlone_100Frames)->Unit(benchmark::kSecond)->Iterations(3);

// The reopened project: the channel cube, its cells numbered x fastest, with smooth fields.
constexpr int kSide = 100;
// Equal to the iteration_number written into the project's setup below; change the two together.
constexpr int kResidualIterations = 5000;

bool writeCellField(const QString& path, const char* foamClass, const char* dimensions,
                    const char* boundary, const std::function<QByteArray(double, double, double)>& at)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const int cells = kSide * kSide * kSide;
    QByteArray text = "FoamFile { version 2.0; format ascii; class " + QByteArray(foamClass) +
                      "; object " + QFileInfo(path).fileName().toLatin1() + "; }\ndimensions " +
                      dimensions + ";\ninternalField nonuniform List<" +
                      (QByteArray(foamClass) == "volVectorField" ? "vector" : "scalar") + "> " +
                      QByteArray::number(cells) + "\n(\n";
    // Forty bytes for each of the 1,000,000 cells are set aside at once, which saves repeated
    // growth while the lines are appended.
    text.reserve(40 * cells);
    for (int k = 0; k < kSide; ++k)
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                text += at((i + 0.5) / kSide, (j + 0.5) / kSide, (k + 0.5) / kSide) + '\n';
    text += ")\n;\nboundaryField\n{\n" + QByteArray(boundary) + "}\n";
    // A partial write counts as a failure too.
    return file.write(text) == text.size();
}

// Used both for the saved project and for the view benchmark, so both draw the same planes. The
// three are normal to x, y and z, with all origin coordinates at 0.37, 0.47 and 0.57 in turn.
QList<postPlane> reopenedPlanes()
{
    QList<postPlane> planes;
    const float normals[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        postPlane plane;
        plane.id = i + 1;
        plane.label = QStringLiteral("Pln%1").arg(i + 1);
        plane.ox = plane.oy = plane.oz = 0.37f + 0.1f * i;
        plane.nx = normals[i][0];
        plane.ny = normals[i][1];
        plane.nz = normals[i][2];
        plane.contourVars = {QStringLiteral("p")};
        plane.hasVector = true;
        planes.append(plane);
    }
    return planes;
}

// The names have to match patches of the mesh, as in the boundary entries of the fields. Like the
// planes, the list serves both the saved project and the view benchmark.
QList<postPatch> reopenedPatches()
{
    QList<postPatch> patches;
    for (const char* name : {"inlet", "outlet"}) {
        postPatch patch;
        patch.name = QLatin1String(name);
        patch.contourVars = {QStringLiteral("p")};
        patches.append(patch);
    }
    return patches;
}

// The Result-stage project, written once; `problem` says what went wrong.
struct ResultProject {
    QTemporaryDir projects;
    QString folder;
    QString file;
    // Doubles as the state: an empty text means that the project is complete.
    const char* problem = "";

    // Builds the project folder in the order mesh, fields, residuals, project file. `ok` gathers
    // the outcome, and once it is false the later checked writes are skipped.
    ResultProject()
    {
        const QString cube = vrix::bench::channelCube();
        if (cube.isEmpty()) {
            problem = "blockMesh did not run";
            return;
        }
        folder = projects.path() + QStringLiteral("/Reopened");
        const QString solution = folder + QStringLiteral("/Solution");
        const char* pBoundary = "    inlet { type zeroGradient; }\n"
                                "    outlet { type fixedValue; value uniform 0; }\n"
                                "    walls { type zeroGradient; }\n";
        const char* uBoundary = "    inlet { type fixedValue; value uniform (1 0 0); }\n"
                                "    outlet { type zeroGradient; }\n"
                                "    walls { type fixedValue; value uniform (0 0 0); }\n";
        // Six significant digits keep the field and residual files compact.
        const auto number = [](double v) { return QByteArray::number(v, 'g', 6); };
        // The mesh is copied twice, once for the project's Mesh folder and once for the Solution
        // case, which also needs the system folder.
        bool ok = vrix::bench::copyTree(cube + QStringLiteral("/constant/polyMesh"),
                           folder + QStringLiteral("/Mesh/constant/polyMesh")) &&
                  vrix::bench::copyTree(cube + QStringLiteral("/constant/polyMesh"),
                           solution + QStringLiteral("/constant/polyMesh")) &&
                  vrix::bench::copyTree(cube + QStringLiteral("/system"), solution + QStringLiteral("/system")) &&
                  writeCellField(solution + QStringLiteral("/100/p"), "volScalarField",
                                 "[0 2 -2 0 0 0 0]", pBoundary,
                                 [&](double x, double y, double z) {
                                     // Pressure falls from about 1 to about 0 along x, with a
                                     // ripple of at most 0.05 that grows with z, so the contours
                                     // are not plain straight bands.
                                     return number(1.0 - x + 0.05 * std::sin(6 * y) * z);
                                 }) &&
                  writeCellField(solution + QStringLiteral("/100/U"), "volVectorField",
                                 "[0 1 -1 0 0 0 0]", uBoundary,
                                 [&](double x, double y, double z) {
                                     // The x component is a duct profile: 0 at the walls and 1 in
                                     // the middle, where 4 * 0.5 * 0.5 * 4 * 0.5 * 0.5 = 1. The
                                     // other two components stay within 0.05, so the vectors vary
                                     // in direction.
                                     return '(' + number(4 * y * (1 - y) * 4 * z * (1 - z)) + ' ' +
                                            number(0.1 * std::sin(3 * x) * (z - 0.5)) + ' ' +
                                            number(0.1 * (y - 0.5)) + ')';
                                 });
        QFile(folder + QStringLiteral("/Mesh/case.foam")).open(QIODevice::WriteOnly);
        QFile marker(solution + QStringLiteral("/case.foam"));
        ok = ok && marker.open(QIODevice::WriteOnly) && marker.write("\n") == 1;
        marker.close();

        // Six variables over 5,000 iterations, as a steady turbulent run logs them.
        QByteArray residuals;
        const char* variables[] = {"Ux", "Uy", "Uz", "p", "k", "omega"};
        // Writes 30,000 rows of iteration, name and value. The exponent runs from just below -1 to
        // -5, so Ux goes from about 0.0998 to 1e-05. The factors 1.0 to 1.5 keep the six curves
        // apart. The product 4.0 * i comes first, which makes the division a floating-point one.
        for (int i = 1; i <= kResidualIterations; ++i)
            for (int v = 0; v < 6; ++v)
                residuals += QByteArray::number(i) + ',' + variables[v] + ',' +
                             number(std::pow(10.0, -1.0 - 4.0 * i / kResidualIterations) *
                                    (1.0 + 0.1 * v)) +
                             '\n';
        QFile residualFile(solution + QStringLiteral("/residuals.csv"));
        ok = ok && residualFile.open(QIODevice::WriteOnly) &&
             residualFile.write(residuals) == residuals.size();
        // Closing flushes the rows to disk before a benchmark reads the file.
        residualFile.close();

        const QJsonObject setupSet{{"steady", true},        {"flow_type", true},
                                   {"flow_mode", true},     {"model", 2},
                                   {"heat_transfer", false}, {"iteration_number", 5000},
                                   {"num_core", 1}};
        // The geometry names repeat the three patch names used in the field files.
        const QJsonObject boundaries{
            {"inlets", QJsonArray{QJsonObject{{"geometryName", "inlet"},
                                              {"inletType", "Velocity"}, {"U", 1.0}}}},
            {"outlets", QJsonArray{QJsonObject{{"geometryName", "outlet"},
                                               {"outletType", "Pressure"}}}},
            {"walls", QJsonArray{QJsonObject{{"geometryName", "walls"},
                                             {"flowType", "noSlip"}}}}};
        // "current" is set to the result stage, and 05_Result holds the planes and patches to be
        // drawn again. The first two lists of entities are left empty, as they are in the view
        // benchmark.
        const QJsonObject document{
            {"00", QJsonObject{{"current", "result"}, {"state", "pending"},
                               {"simulation_type", 1}}},
            {"03_Setup", QJsonObject{{"setup_set", setupSet}, {"boundary_cond", boundaries}}},
            {"04_Solution", QJsonObject{{"stability", "Default"}, {"convergence", "Default"}}},
            {"05_Result", resultEntitiesToJson({}, {}, reopenedPlanes(), reopenedPatches())}};
        file = projectFilePath(folder);
        QFile project(file);
        ok = ok && project.open(QIODevice::WriteOnly) &&
             project.write(QJsonDocument(document).toJson()) > 0;
        if (!ok)
            problem = "the project could not be written";
    }
    // True when the text is empty, that is, when its first character is the terminating zero.
    bool ready() const { return !*problem; }
};

ResultProject& resultProject()
{
    static auto* project = new ResultProject;
    return *project;
}

// The window the project is reopened in, kept to the end of the process.
MainWindow& reopeningWindow(QTemporaryDir& root)
{
    // Only the first call runs this block, so the folder passed in later calls has no effect. The
    // caller's folder is static and therefore still exists in later calls.
    static MainWindow* window = [&root] {
        qputenv("VRIX_PROJECTS_ROOT", root.path().toLocal8Bit());
        auto* made = new MainWindow;
        vrix::bench::showExposed(*made, 1400, 900);
        vrix::bench::settle();
        return made;
    }();
    return *window;
}

void BM_ResultReopen_Open(benchmark::State& state)
{
    ResultProject& project = resultProject();
    if (!project.ready())
        return state.SkipWithError(project.problem);
    static QTemporaryDir root;
    // The window is made and settled before the loop, so only the opening is timed. The second and
    // third runs open the project in a window that already shows it.
    MainWindow& window = reopeningWindow(root);
    auto* post = window.findChild<Post*>();
    for (auto _ : state) {
        QMetaObject::invokeMethod(&window, "openProjectFile", Q_ARG(QString, project.file));
        // The plots' visibility pass queued for the next turn of the event loop.
        vrix::bench::settle();
    }
    // Checked once after the loop, to make sure the times belong to a project that really opened
    // and has result patches.
    if (window.projectFolder() != project.folder || !post || post->resultPatchNameList().isEmpty())
        state.SkipWithError("the project did not open at its result");
}
// Real time also counts work done in other threads or processes, and the reopen benchmarks all use
// it so that their figures can be compared.
BENCHMARK(BM_ResultReopen_Open)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ResultReopen_ReadProjectFileAlone(benchmark::State& state)
{
    ResultProject& project = resultProject();
    if (!project.ready())
        return state.SkipWithError(project.problem);
    projectManager manager;
    for (auto _ : state) {
        // Fresh contents for each run, so nothing read earlier is carried over.
        projectContents contents;
        QString error;
        if (!manager.readProjectFile(project.file, contents, error))
            return state.SkipWithError("the project file was not read");
    }
}
BENCHMARK(BM_ResultReopen_ReadProjectFileAlone)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

void BM_ResultReopen_ReloadSolutionDataAlone(benchmark::State& state)
{
    ResultProject& project = resultProject();
    if (!project.ready())
        return state.SkipWithError(project.problem);
    projectManager manager;
    projectContents read;
    QString error;
    // The project file is read once, outside the loop, because its cost has a benchmark of its
    // own.
    if (!manager.readProjectFile(project.file, read, error))
        return state.SkipWithError("the project file was not read");
    for (auto _ : state) {
        // Each run starts from the contents as read from the file. The copy is part of the
        // measured time.
        projectContents contents = read;
        manager.reloadSolutionData(contents);
        // An empty residual series would mean that the main part of the work was not done, so the
        // benchmark stops with an error.
        if (!contents.solutionData || contents.solutionData->residualSeries.isEmpty())
            return state.SkipWithError("no residuals were read");
    }
}
BENCHMARK(BM_ResultReopen_ReloadSolutionDataAlone)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

void BM_ResultReopen_LoadResultsAlone(benchmark::State& state)
{
    ResultProject& project = resultProject();
    if (!project.ready())
        return state.SkipWithError(project.problem);
    for (auto _ : state) {
        // Building and destroying the Post object are both kept out of the timing. A new object
        // for each run means that loading never starts from results already held.
        state.PauseTiming();
        auto post = std::make_unique<Post>();
        state.ResumeTiming();
        post->loadResults(project.folder + QStringLiteral("/Solution"));
        state.PauseTiming();
        post.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResultReopen_LoadResultsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

// The result view given the loaded result as the window gives it, then the plots drawn from
// nothing each time.
void BM_ResultReopen_SetPostDataAlone(benchmark::State& state)
{
    ResultProject& project = resultProject();
    if (!project.ready())
        return state.SkipWithError(project.problem);
    Post post;
    postWindow view;
    vrix::bench::showExposed(view, 1100, 800);
    // The connections are made before loadResults, because signals sent during loading would
    // otherwise not reach the view.
    QObject::connect(&post, &Post::volumeGridToPostWin, &view, &postWindow::setVolumeGrid);
    QObject::connect(&post, &Post::volumeMBToPostWin, &view, &postWindow::setVolumeMB);
    QObject::connect(&post, &Post::boundaryMBToPostWin, &view, &postWindow::setBoundaryMB);
    QObject::connect(&post, &Post::resultDirChanged, &view, &postWindow::setResultDir);
    post.loadResults(project.folder + QStringLiteral("/Solution"));
    vrix::bench::settle();
    const QList<postPlane> planes = reopenedPlanes();
    const QList<postPatch> patches = reopenedPatches();
    for (auto _ : state) {
        state.PauseTiming();
        // Empty lists take the plots away, and settling lets queued work finish before the clock
        // starts again, so the timed call has everything to draw.
        view.setPostData({}, {}, {}, {});
        vrix::bench::settle();
        state.ResumeTiming();
        view.setPostData({}, {}, planes, patches);
    }
}
BENCHMARK(BM_ResultReopen_SetPostDataAlone)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

}  // namespace
