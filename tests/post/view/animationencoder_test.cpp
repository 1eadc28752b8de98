// The animation's file names, info file, encoder run and time label, without a window.
#include "post/view/animationencoder.h"
#include "post/toolstubs.h"
#include "post/videoprobe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace vrix::post;
using vrix::test::writeScript;

namespace {

// Saves solid-coloured frames under the names the encoder's input pattern looks for, and stops at
// the first one that cannot be saved. The folder must exist already, since saving an image does
// not create it.
bool writeFrames(const QString& dir, int count, QSize size)
{
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_RGB32);
        // The hue moves on by 37 degrees a frame and wraps at 360, so frame 10 gets 370 % 360 = 10
        // and neighbouring frames differ clearly.
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
        if (!image.save(QDir(dir).filePath(animationFrameName(i))))
            return false;
    }
    return true;
}

}  // namespace

TEST(AnimationNames, TargetFolderBaseAndSuffix)
{
    const QString r = QStringLiteral("/tmp/p/Result");
    struct Case {
        const char* output;
        const char* folder;
        const char* base;
        const char* suffix;
    } cases[] = {
        {"", "/tmp/p/Result", "animation", "mp4"},
        {"   ", "/tmp/p/Result", "animation", "mp4"},
        {"animation.mp4", "/tmp/p/Result", "animation", "mp4"},
        // A relative name keeps only its file name and goes into the result folder.
        {"sub/dir/clip.avi", "/tmp/p/Result", "clip", "avi"},
        {"clip", "/tmp/p/Result", "clip", "mp4"},
        {".mp4", "/tmp/p/Result", "animation", "mp4"},
        {"/other/place/movie.v2.mkv", "/other/place", "movie.v2", "mkv"},
    };
    // Blank output takes every default. ".mp4" has a suffix but no base, so just the base is
    // filled in, and "movie.v2.mkv" is split at its last dot.
    for (const Case& c : cases) {
        const AnimationTarget t = animationTarget(r, QString::fromUtf8(c.output));
        EXPECT_EQ(t.folder, c.folder) << c.output;
        EXPECT_EQ(t.baseName, c.base) << c.output;
        EXPECT_EQ(t.suffix, c.suffix) << c.output;
    }
}

TEST(AnimationNames, TheVideoNameAlwaysCarriesTheFirstFreeNumber)
{
    QTemporaryDir dir;
    const AnimationTarget target = animationTarget(dir.path(), QString());
    EXPECT_EQ(freeVideoPath(target), dir.filePath("animation1.mp4"));
    // Opening for writing is enough to create the empty file, and the temporary closes it at once.
    // A name counts as taken by being there, whatever the file holds.
    QFile(dir.filePath("animation1.mp4")).open(QIODevice::WriteOnly);
    EXPECT_EQ(freeVideoPath(target), dir.filePath("animation2.mp4"));
    // A gap is filled before higher numbers.
    QFile(dir.filePath("animation3.mp4")).open(QIODevice::WriteOnly);
    EXPECT_EQ(freeVideoPath(target), dir.filePath("animation2.mp4"));
    // The bare name does not count as taken or free: it is never written.
    QFile(dir.filePath("animation.mp4")).open(QIODevice::WriteOnly);
    EXPECT_EQ(freeVideoPath(target), dir.filePath("animation2.mp4"));
}

TEST(AnimationNames, FramesAreNumberedWithAtLeastFourDigitsAndOnlyTheyAreCleared)
{
    // Four digits are a minimum width, not a limit. The encoder's frame_%04d.png pattern follows
    // the same rule, so both sides still agree at 12345.
    EXPECT_EQ(animationFrameName(0), "frame_0000.png");
    EXPECT_EQ(animationFrameName(14), "frame_0014.png");
    EXPECT_EQ(animationFrameName(12345), "frame_12345.png");

    QTemporaryDir dir;
    // One decoy shares the frames' prefix and the other their suffix, so matching on either alone
    // would delete too much.
    for (const char* name : {"frame_0000.png", "frame_0099.png", "frame_notes.txt", "cover.png"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    // The return value is the number of files removed; a folder that does not exist counts as 0,
    // not as an error.
    EXPECT_EQ(removeAnimationFrames(dir.path()), 2);
    // entryList sorts by name by default, which fixes the order of the expected list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"cover.png", "frame_notes.txt"}));
    EXPECT_EQ(removeAnimationFrames(dir.filePath("missing")), 0);
}

TEST(AnimationInfoFile, SevenLinesEachEndedByABreak)
{
    QTemporaryDir dir;
    // Filled by position: video, frames folder, start, end, speed, repeat, frame count. The three
    // numbers differ, so swapped fields would show in the text.
    AnimationInfo info{dir.filePath("animation1.mp4"), dir.filePath("animation_frames"),
                       "0.1", "0.5", 0, 3, 15};
    ASSERT_TRUE(writeAnimationInfo(dir.path(), info));
    QFile file(dir.filePath("animation_info.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file keeps the speed as it was given, 0 here, although the encoder would run at a frame
    // rate of 1 for it.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("Output: %1\nFrames directory: %2\nStart time: 0.1\nEnd time: 0.5\n"
                             "Speed: 0\nRepeat: 3\nFrames: 15\n")
                  .arg(info.videoPath, info.framesDir));
    // A folder that cannot take the file gives false.
    EXPECT_FALSE(writeAnimationInfo(dir.filePath("missing/deeper"), info));
}

TEST(AnimationEncoder, FrameRateAndArguments)
{
    // Speeds below 1 are raised to 1, so the encoder is not given a zero or negative rate.
    EXPECT_EQ(animationFrameRate(-3), "1");
    EXPECT_EQ(animationFrameRate(0), "1");
    EXPECT_EQ(animationFrameRate(1), "1");
    EXPECT_EQ(animationFrameRate(50), "50");
    // The scale filter rounds each side down to an even number, 641 to 640 for example, because
    // yuv420p video from libx264 needs even sides. The frame pattern is relative, so it works only
    // with the frames folder as working folder. The output path comes last, which the stub scripts
    // below rely on.
    EXPECT_EQ(animationEncoderArguments(0, "/r/animation1.mp4"),
              (QStringList{"-y", "-framerate", "1", "-i", "frame_%04d.png", "-vf",
                           "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v", "libx264", "-profile:v",
                           "baseline", "-level", "3.0", "-pix_fmt", "yuv420p", "-movflags",
                           "+faststart", "/r/animation1.mp4"}));
}

TEST(AnimationEncoder, FailuresLeaveNoFileUnderTheVideoName)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("animation1.mp4");
    const QString frames = dir.filePath("animation_frames");
    ASSERT_TRUE(QDir().mkpath(frames));

    // An empty program path means no encoder was found, and gets a message of its own.
    EncodeResult missing = encodeAnimation(QString(), frames, 10, video);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "Bundled ffmpeg was not found at:\nffmpeg (searched on PATH)");

    // Each stub writes part of a video, then fails its own way; its arguments and working
    // folder are recorded.
    const QByteArray writePartial =
        "for a; do last=$a; done\npwd > \"$0.cwd\"\necho \"$@\" > \"$0.args\"\n"
        "printf 'ftyp partial' > \"$last\"\n";
    // The ending is appended to the shared opening and decides how the stub fails. A kill is told
    // apart from an exit code, exit code 0 is not enough without a video, and the code itself is
    // reported when the encoder printed nothing.
    struct Stub {
        const char* name;
        QByteArray ending;
        const char* errorPart;
    } stubs[] = {
        {"exits_nonzero", "echo 'Unknown encoder libx264'\nexit 1\n", "Unknown encoder libx264"},
        {"kills_itself", "kill -9 $$\n", "The encoder stopped unexpectedly."},
        {"exit_zero_without_video", "rm -f \"$last\"\nexit 0\n", "The encoder wrote no video."},
        {"exits_silently", "exit 4\n", "The encoder ended with exit code 4."},
    };
    for (const Stub& stub : stubs) {
        const QString path = dir.filePath(QString::fromLatin1(stub.name));
        // In the script $0 is the stub's own path, so the .cwd and .args records land beside the
        // stub and not in the frames folder.
        ASSERT_TRUE(writeScript(path, "#!/bin/sh\n" + writePartial + stub.ending));
        const EncodeResult r = encodeAnimation(path, frames, 0, video);
        EXPECT_FALSE(r.ok) << stub.name;
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(stub.errorPart))) << stub.name;
        // The same video path serves each pass, so a partial file left behind by one stub would be
        // caught here.
        EXPECT_FALSE(QFileInfo::exists(video)) << stub.name;
        QFile cwd(path + ".cwd");
        ASSERT_TRUE(cwd.open(QIODevice::ReadOnly)) << stub.name;
        // Canonical paths are compared because pwd may print the temporary folder with its
        // symbolic links resolved. The check matters since the frame pattern is relative.
        EXPECT_EQ(QFileInfo(QString::fromUtf8(cwd.readAll()).trimmed()).canonicalFilePath(),
                  QFileInfo(frames).canonicalFilePath());
    }
    QFile args(dir.filePath("exits_nonzero.args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // This run was given speed 0, which reaches the command line as rate 1.
    EXPECT_TRUE(args.readAll().startsWith("-y -framerate 1 -i frame_%04d.png"));

    // A program that cannot start gives the reason the system gave.
    const QString notExecutable = dir.filePath("not_executable");
    // The new file has no execute permission, so the start itself fails and there is no exit code
    // or output to report. The wording comes from the system, so the test asks only for some text.
    QFile(notExecutable).open(QIODevice::WriteOnly);
    const EncodeResult r = encodeAnimation(notExecutable, frames, 0, video);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

// What a failed encoder says is cut to the lines that give the reason; ffmpeg's banner of
// version and build options goes.
TEST(AnimationEncoder, FailureReasonIsTheLastLinesWithoutTheBanner)
{
    const QString banner = "ffmpeg version 5.1 Copyright (c) 2000-2022 the FFmpeg developers\n"
                           "  built with gcc 12\n  configuration: --prefix=/usr --enable-gpl\n"
                           "  libavutil      57. 28.100 / 57. 28.100\n";
    // In the second case six lines follow the banner. A carriage return ends a line just as a line
    // feed does, and the pair \r\n leaves no blank line, so the last three are the two progress
    // lines and "Conversion failed!". A banner with nothing after it gives an empty reason.
    const struct {
        QString output;
        QString reason;
    } cases[] = {
        {banner + "[image2 @ 0x5] Could find no file with path 'frame_%04d.png'\n"
                  "frame_%04d.png: No such file or directory\n",
         "[image2 @ 0x5] Could find no file with path 'frame_%04d.png'\n"
         "frame_%04d.png: No such file or directory"},
        // Progress lines end in a carriage return; only the last three lines are kept.
        {banner + "Input #0, image2\n  Duration: 00:00:01\nStream mapping:\n"
                  "frame=    5 fps=0.0\rframe=   10 fps=9.0\r\nConversion failed!\r\n",
         "frame=    5 fps=0.0\nframe=   10 fps=9.0\nConversion failed!"},
        {"encoder broke\n\n", "encoder broke"},
        {banner, ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoderFailureReason(c.output), c.reason) << c.output.toStdString();
}

TEST(AnimationEncoder, AnEncoderReadingItsInputGetsEndOfFile)
{
    QTemporaryDir dir;
    const QString stub = dir.filePath("reads_input");
    // Would wait for ever on an open input.
    ASSERT_TRUE(writeScript(stub, "#!/bin/sh\nfor a; do last=$a; done\ncat > /dev/null\nprintf v > \"$last\"\n"));
    // The stub's cat ends only at end of file, so encodeAnimation must close or empty the
    // program's input. The one byte it writes is enough for success: the content is not checked
    // for being a video.
    const EncodeResult r = encodeAnimation(stub, dir.path(), 5, dir.filePath("a1.mp4"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

TEST(AnimationEncoder, RealEncoderMakesAnH264VideoOfEveryFrame)
{
    // GTEST_SKIP leaves the test here, so the lines below can count on both tools.
    if (!vrix::test::ffmpegToolsAvailable())
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    QTemporaryDir dir;
    const QString frames = dir.filePath("animation_frames");
    ASSERT_TRUE(QDir().mkpath(frames));
    // Both sides are even already, so the scale filter keeps them and the exact size can be
    // expected below.
    ASSERT_TRUE(writeFrames(frames, 15, QSize(1920, 1080)));
    const QString video = freeVideoPath(animationTarget(dir.path(), QString()));
    const EncodeResult r =
        encodeAnimation(QStandardPaths::findExecutable("ffmpeg"), frames, 50, video);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const vrix::test::VideoFacts facts = vrix::test::probeVideo(video);
    EXPECT_EQ(facts.codec, "h264");
    EXPECT_EQ(facts.width, 1920);
    EXPECT_EQ(facts.height, 1080);
    // ffprobe counted these frames from the stream, so a frame dropped or doubled while encoding
    // would show.
    EXPECT_EQ(facts.frames, 15);

    // Without frames the real encoder fails, and the reason is its last word, not its banner.
    const QString empty = dir.filePath("no_frames");
    // The folder has to exist so that ffmpeg starts in it and fails over the missing frames.
    ASSERT_TRUE(QDir().mkpath(empty));
    const EncodeResult failed = encodeAnimation(QStandardPaths::findExecutable("ffmpeg"), empty, 50,
                                                dir.filePath("none.mp4"));
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.error.endsWith("frame_%04d.png: No such file or directory"))
        << failed.error.toStdString();
    EXPECT_FALSE(failed.error.contains("configuration:"));
    // Two line breaks at most means three lines, the limit set for a failure reason.
    EXPECT_LE(failed.error.count('\n'), 2);
}

TEST(AnimationLabel, PaintsTheTimeOnADarkBoxAtTheTopLeft)
{
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    paintAnimationTimeLabel(image, QStringLiteral("  0.25 "));
    // Outside the box nothing changed.
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(300, 150), QColor(Qt::white));
    // The box's corner: black at alpha 160 over white.
    const QColor corner = image.pixelColor(25, 21);
    // White keeps 255 - 160 = 95 of its 255 under the box; the tolerance of 2 allows for rounding
    // in the blend.
    EXPECT_NEAR(corner.red(), 255 - 160, 2);
    // The text draws white inside the box's margins.
    int white = 0;
    // Glyph shapes depend on the installed font, so bright pixels are counted instead of compared.
    // The box itself is near 95 and stays far below the 240 threshold.
    for (int y = 28; y < 50; ++y)
        for (int x = 36; x < 120; ++x)
            white += image.pixelColor(x, y).lightness() > 240;
    EXPECT_GT(white, 20);
}

TEST(AnimationLabel, LabellingAFrameFileEqualsPaintingBeforeTheSave)
{
    QTemporaryDir dir;
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    const QString frame = dir.filePath(animationFrameName(0));
    ASSERT_TRUE(image.save(frame));
    // Reads the saved frame, paints the label and writes it back under the same name. PNG is
    // lossless, so the round trip can be compared pixel by pixel.
    ASSERT_TRUE(labelAnimationFrame(frame, QStringLiteral("0.3")));
    QImage painted = image;
    paintAnimationTimeLabel(painted, QStringLiteral("0.3"));
    // A loaded PNG may come in another pixel format, and images of different formats do not
    // compare equal, so it is converted first.
    EXPECT_EQ(QImage(frame).convertToFormat(QImage::Format_RGB32), painted);
    // This frame was not saved, so there is nothing to label and the call reports false.
    EXPECT_FALSE(labelAnimationFrame(dir.filePath("frame_0001.png"), "0.3"));
}
