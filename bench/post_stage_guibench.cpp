// The Result stage's animation on a small transient case (a blockMesh channel of 8 x 4 x 2 cells
// with 100 saved times): 100 frames made through the main window and encoded, against ffmpeg
// encoding the same 100 frames alone. Run on one core:
//   taskset -c 0 xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench
//     --benchmark_filter=ResultAnimation
#include "foambench.h"
#include "guibench.h"

#include "app/mainwindow.h"
#include "platform/tools.h"
#include "post/model/post.h"
#include "post/stage/animdialog.h"
#include "post/view/animationencoder.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr int kTimes = 100;

QString timeName(int i)
{
    return QString::number(0.01 * i, 'g', 12);
}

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
    QFile(dir + "/case.foam").open(QIODevice::WriteOnly);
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
    Post* post = nullptr;
    AnimDialog* dialog = nullptr;
    QComboBox* times = nullptr;
    QString resultDir;
    bool ready = false;
    const char* problem = "";

    AnimationStage()
    {
        qputenv("VRIX_PROJECTS_ROOT", projects.path().toLocal8Bit());
        window = new MainWindow;
        vrix::bench::showExposed(*window, 1400, 900);
        vrix::bench::settle();
        post = window->findChild<Post*>();
        dialog = window->findChild<AnimDialog*>();
        times = window->findChild<QComboBox*>(QStringLiteral("comboBox_time"));
        const QString project = window->projectFolder();
        if (!post || !dialog || !times || project.isEmpty()) {
            problem = "the window made no project";
            return;
        }
        if (!writeTransientChannel(project + QStringLiteral("/Solution"))) {
            problem = "blockMesh did not run";
            return;
        }
        resultDir = project + QStringLiteral("/Result");
        post->loadResults(project + QStringLiteral("/Solution"));
        vrix::bench::settle();
        // The initial "0" is no result time.
        ready = times->count() == kTimes;
        if (!ready)
            problem = "the result model did not list the saved times";
    }

    void animate()
    {
        emit dialog->createAnimationRequested(timeName(1), timeName(kTimes), 25, 1, QString());
    }
    void removeVideos()
    {
        QDir dir(resultDir);
        for (const QString& name : dir.entryList({QStringLiteral("animation*.mp4")}, QDir::Files))
            dir.remove(name);
    }
};

AnimationStage& stage()
{
    // Kept to the end of the process: a widget must not outlive the application object.
    static auto* s = new AnimationStage;
    return *s;
}

void BM_ResultAnimation_100Frames(benchmark::State& state)
{
    AnimationStage& s = stage();
    if (!s.ready || vrix::platform::ffmpegExecutable().isEmpty()) {
        state.SkipWithError(s.ready ? "ffmpeg is not installed" : s.problem);
        return;
    }
    for (auto _ : state) {
        s.animate();
        state.PauseTiming();
        s.removeVideos();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResultAnimation_100Frames)->Unit(benchmark::kSecond)->Iterations(3);

void BM_ResultAnimationEncoderAlone_100Frames(benchmark::State& state)
{
    AnimationStage& s = stage();
    const QString ffmpeg = vrix::platform::ffmpegExecutable();
    if (!s.ready || ffmpeg.isEmpty()) {
        state.SkipWithError(s.ready ? "ffmpeg is not installed" : s.problem);
        return;
    }
    // The same frames, kept: made once with no encoder to be found.
    static QTemporaryDir frames;
    if (QDir(frames.path()).entryList({QStringLiteral("frame_*.png")}).size() != kTimes) {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", frames.path().toLocal8Bit() + "/none");
        s.animate();
        qputenv("PATH", path);
        const QDir made(s.resultDir + QStringLiteral("/animation_frames"));
        for (const QString& name : made.entryList({QStringLiteral("frame_*.png")}, QDir::Files))
            QFile::copy(made.filePath(name), QDir(frames.path()).filePath(name));
    }
    const QString video = QDir(frames.path()).filePath(QStringLiteral("alone.mp4"));
    for (auto _ : state) {
        const vrix::post::EncodeResult r = vrix::post::encodeAnimation(ffmpeg, frames.path(), 25, video);
        if (!r.ok)
            state.SkipWithError("ffmpeg failed");
        state.PauseTiming();
        QFile::remove(video);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResultAnimationEncoderAlone_100Frames)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
