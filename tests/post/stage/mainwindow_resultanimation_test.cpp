// The Result stage's animation in the real main window under Xvfb on a solved transient case:
// frames per saved time and pass, the real encoder checked with ffprobe, failing encoders and a
// run ended by a new project.
#include "resultstageprobe.h"
#include "ui_MainWindow.h"

#include "post/model/post.h"
#include "post/resultcases.h"
#include "post/stage/animdialog.h"
#include "post/toolstubs.h"
#include "post/videoprobe.h"
#include "post/view/postwindow.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using vrix::test::PathGuard;

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ResultAnimation : public ::testing::Test {
protected:
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    ResultStageProbe p{w};
    QString result;
    QString frames;

    void SetUp() override
    {
        if (!vrix::test::openFoamAvailable())
            GTEST_SKIP() << "OpenFOAM is not installed";
        w.resize(1100, 760);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);  // the first turn of the event loop makes a project
        ASSERT_FALSE(p.projectDir().isEmpty());
        result = p.projectDir() + "/Result";
        frames = result + "/animation_frames";
        // Every test starts from a project without earlier videos or frames.
        ASSERT_TRUE(QDir(result).removeRecursively());
        ASSERT_TRUE(QDir(p.projectDir() + "/Solution").removeRecursively());
        ASSERT_TRUE(vrix::test::makeTransientCase(p.projectDir() + "/Solution"));
        p.steady() = false;
        p.post().loadResults(p.projectDir() + "/Solution");
        p.ui().tabWidget->setTabEnabled(4, true);
        p.ui().tabWidget->setCurrentIndex(4);
        QTest::qWait(50);
        ASSERT_EQ(p.ui().comboBox_time->count(), 3);
        prompt->messages.clear();
    }

    QStringList frameFiles() const
    {
        return QDir(frames).entryList({"frame_*.png"}, QDir::Files, QDir::Name);
    }
};

}  // namespace

TEST_F(ResultAnimation, MakesOneFramePerTimeAndPassAndRestoresTimeAndCamera)
{
    if (!vrix::test::ffmpegToolsAvailable())
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    p.ui().comboBox_time->setCurrentText("0.2");
    p.view().setViewPost(4);
    const CameraState before = p.view().captureCameraState();
    p.ui().pushButton_resStream->setChecked(true);
    QSignalSpy streams(&w, &MainWindow::streamToPostWin);

    p.createAnimation("0.1", "0.3", 1, 2);
    ASSERT_EQ(prompt->messages.size(), 1) << prompt->texts().join('\n').toStdString();
    const QString video = result + "/animation1.mp4";
    EXPECT_EQ(prompt->messages.at(0).title, "Animation");
    EXPECT_EQ(prompt->messages.at(0).text, "Animation saved to:\n" + video);
    const vrix::test::VideoFacts facts = vrix::test::probeVideo(video);
    EXPECT_EQ(facts.codec, "h264");
    EXPECT_EQ(facts.width, 1920);
    EXPECT_EQ(facts.height, 1080);
    EXPECT_EQ(facts.frames, 6);
    // The frames go once the video exists; the info file stays.
    EXPECT_FALSE(QDir(frames).exists());
    const QString info = readText(result + "/animation_info.txt");
    EXPECT_TRUE(info.startsWith("Output: " + video + "\n")) << info.toStdString();
    EXPECT_TRUE(info.contains("\nSpeed: 1\nRepeat: 2\nFrames: 6\n")) << info.toStdString();
    EXPECT_EQ(p.animation().playFile(), video);

    // Time and camera are back; streamlines went off at the first change of time.
    EXPECT_EQ(p.ui().comboBox_time->currentText(), "0.2");
    EXPECT_EQ(p.post().currentTime(), "0.2");
    const CameraState after = p.view().captureCameraState();
    EXPECT_EQ(after.position, before.position);
    EXPECT_EQ(after.focalPoint, before.focalPoint);
    EXPECT_FALSE(p.ui().pushButton_resStream->isChecked());
    ASSERT_GE(streams.count(), 1);
    EXPECT_FALSE(streams.at(0).at(0).toBool());
    EXPECT_TRUE(p.view().updatesEnabled());

    // The next video takes the next number; a start at the last time gives one frame a pass.
    prompt->messages.clear();
    p.createAnimation("0.3", "0.3", 50, 1);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages.at(0).text, "Animation saved to:\n" + result + "/animation2.mp4");
    EXPECT_EQ(vrix::test::probeVideo(result + "/animation2.mp4").frames, 1);
}

TEST_F(ResultAnimation, UnknownOrReversedTimesDoNothing)
{
    p.createAnimation("0.3", "0.1", 10, 1);
    p.createAnimation("0.15", "0.3", 10, 1);
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_FALSE(QDir(frames).exists());
}

TEST_F(ResultAnimation, WithoutAWorkingEncoderTheFramesStayAndNoVideoIsLeft)
{
    QTemporaryDir bin;
    // Frames of an earlier run go first.
    ASSERT_TRUE(QDir().mkpath(frames));
    QFile(frames + "/frame_0099.png").open(QIODevice::WriteOnly);

    vrix::test::LogCapture log;
    {
        PathGuard path(bin.path(), true);
        p.createAnimation("0.1", "0.3", 10, 1);
    }
    ASSERT_EQ(prompt->messages.size(), 1);
    // A failure, told as one in the box and the log.
    EXPECT_EQ(prompt->messages.at(0).icon, vrix::Prompt::Icon::Warning);
    EXPECT_EQ(log.lines.filter("[POST_ANIMATION] MP4 was not created: Bundled ffmpeg was not found")
                  .size(),
              1)
        << log.lines.join('\n').toStdString();
    EXPECT_EQ(prompt->messages.at(0).text,
              "Frames saved to:\n" + frames +
                  "\n\nMP4 was not created.\nBundled ffmpeg was not found at:\n"
                  "ffmpeg (searched on PATH)");
    EXPECT_EQ(frameFiles(), (QStringList{"frame_0000.png", "frame_0001.png", "frame_0002.png"}));
    EXPECT_TRUE(readText(result + "/animation_info.txt").contains("\nFrames: 3\n"));
    // Each frame is a full-size picture with its time written on it.
    const QImage frame(frames + "/frame_0000.png");
    EXPECT_EQ(frame.size(), QSize(1920, 1080));
    EXPECT_LT(frame.pixelColor(26, 22).lightness(), 110);

    // An encoder that writes part of the video and then fails leaves no video behind, and Play
    // keeps no file.
    ASSERT_TRUE(vrix::test::writeScript(
        bin.filePath("ffmpeg"), "#!/bin/sh\nfor a; do last=$a; done\nprintf partial > \"$last\"\n"
                                "echo 'encoder broke'\nexit 3\n"));
    prompt->messages.clear();
    {
        PathGuard path(bin.path(), false);
        p.createAnimation("0.2", "0.3", 10, 1);
    }
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_TRUE(prompt->messages.at(0).text.endsWith("MP4 was not created.\nencoder broke"))
        << prompt->messages.at(0).text.toStdString();
    EXPECT_FALSE(QFile::exists(result + "/animation1.mp4"));
    EXPECT_EQ(frameFiles(), (QStringList{"frame_0000.png", "frame_0001.png"}));
    EXPECT_TRUE(p.animation().playFile().isEmpty());
}

TEST_F(ResultAnimation, ANewProjectEndsTheFrameLoopWithoutEncoding)
{
    bool secondIgnored = false;
    // While the frames are being made: a second request, then a new project.
    QTimer::singleShot(30, [&] {
        secondIgnored = p.animationRunning();
        p.createAnimation("0.1", "0.3", 10, 1);
        p.cleanAll();
    });
    p.createAnimation("0.1", "0.3", 10, 3);
    EXPECT_TRUE(secondIgnored);
    EXPECT_FALSE(p.animationRunning());
    EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(result + "/animation1.mp4"));
    EXPECT_FALSE(QFile::exists(result + "/animation_info.txt"));
    EXPECT_LT(frameFiles().size(), 9);
    EXPECT_TRUE(p.view().updatesEnabled());
}

TEST_F(ResultAnimation, ClosingTheWindowEndsTheFrameLoopWithoutEncoding)
{
    QTimer::singleShot(30, [&] { w.close(); });
    p.createAnimation("0.1", "0.3", 10, 3);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(p.animationRunning());
    EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(result + "/animation1.mp4"));
    EXPECT_FALSE(QFile::exists(result + "/animation_info.txt"));
    EXPECT_TRUE(p.view().updatesEnabled());
}
