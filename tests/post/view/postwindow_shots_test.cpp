// Images of the whole result view and its camera, under Xvfb.
#include "postviewfixture.h"

#include "base/logger.h"
#include "support/logcapture.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <vtkCamera.h>

namespace {

// Reads the colour back from the saved file, so it tests what was written and not what the view
// shows.
QColor centreOf(const QString& path)
{
    const QImage image(path);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The gradient has to be off, or the renderer would blend the colour with its second background
// colour.
void setBackground(vtkRenderer* renderer, double r, double g, double b)
{
    renderer->GradientBackgroundOff();
    renderer->SetBackground(r, g, b);
}

TEST_F(PostView, TheSavedViewImageIsTheCurrentFrameWhileUpdatesAreOff)
{
    const QString path = project.path() + QStringLiteral("/frame.png");
    // An animation holds the view's updates back while it steps through the times; each frame
    // it saves must show the scene as it is now, not the last frame composed on screen.
    view.setUpdatesEnabled(false);
    setBackground(p.renderer(), 0.0, 1.0, 0.0);
    ASSERT_TRUE(view.saveViewImage(path));
    EXPECT_EQ(QImage(path).size(), QSize(1920, 1080));
    // The limits leave room for small colour differences, yet keep green and red clearly apart.
    EXPECT_GT(centreOf(path).green(), 200);
    EXPECT_LT(centreOf(path).red(), 60);
    // The second colour is what catches a stale image: no events are processed in between, so a
    // save that reused the last frame would still be green.
    setBackground(p.renderer(), 1.0, 0.0, 0.0);
    ASSERT_TRUE(view.saveViewImage(path));
    EXPECT_GT(centreOf(path).red(), 200);
    EXPECT_LT(centreOf(path).green(), 60);
    view.setUpdatesEnabled(true);

    // Whatever the view's aspect ratio, the image is 1920 x 1080.
    view.resize(300, 700);
    // Lets the resize reach the view before the next save. The view is now taller than wide,
    // unlike the 900 x 600 of the fixture.
    QApplication::processEvents();
    ASSERT_TRUE(view.saveViewImage(path));
    EXPECT_EQ(QImage(path).size(), QSize(1920, 1080));

    EXPECT_FALSE(view.saveViewImage(QStringLiteral("  ")));
}

TEST_F(PostView, ScreenshotsGetThePngEndingAndLogTheOutcome)
{
    showBox();
    // The fixture only names this folder, and a screenshot into a missing folder fails, as the
    // last case below shows.
    ASSERT_TRUE(QDir().mkpath(result));
    vrix::test::LogCapture log;
    struct Case {
        QString chosen;
        QString written;
    };
    // The ending is added unless the name already ends in .png in either case. A .png in the
    // middle does not count, so dot.png.bak becomes dot.png.bak.png.
    const QList<Case> cases = {
        {result + QStringLiteral("/shot"), result + QStringLiteral("/shot.png")},
        {result + QStringLiteral("/Upper.PNG"), result + QStringLiteral("/Upper.PNG")},
        {result + QStringLiteral("/dot.png.bak"), result + QStringLiteral("/dot.png.bak.png")},
    };
    for (const Case& c : cases) {
        // The scripted prompt hands out the queued paths in place of a file dialog, one for each
        // screenShot(true).
        prompt->fileAnswers.enqueue(c.chosen);
        view.screenShot(true);
        EXPECT_EQ(QImage(c.written).size(), QSize(1920, 1080)) << c.chosen.toStdString();
        EXPECT_EQ(log.lines.last(), Logger::formatLine(0, QString(), QStringLiteral("Screenshot saved to: ")
                                                                          + c.written));
    }

    // A cancelled dialog and a shot of false do nothing.
    const qsizetype logged = log.lines.size();
    // The queue is empty by now, which stands for a cancelled dialog.
    view.screenShot(true);
    prompt->fileAnswers.enqueue(result + QStringLiteral("/never"));
    view.screenShot(false);
    EXPECT_EQ(log.lines.size(), logged);
    EXPECT_FALSE(QFile::exists(result + QStringLiteral("/never.png")));
    // The shot of false never asked for a path, so its answer is still queued and would be taken
    // by the next call.
    prompt->fileAnswers.clear();

    // A blank path fails as it was entered: the log line ends in the three spaces, with no .png
    // added.
    prompt->fileAnswers.enqueue(QStringLiteral("   "));
    view.screenShot(true);
    EXPECT_EQ(log.lines.last(),
              Logger::formatLine(2, QStringLiteral("ERR050"),
                                 QStringLiteral("Failed to save screenshot to:    ")));
    // Saving does not create missing folders, and the name already has its ending, so the log
    // repeats the path unchanged.
    const QString unwritable = project.path() + QStringLiteral("/missing/folder/shot.png");
    prompt->fileAnswers.enqueue(unwritable);
    view.screenShot(true);
    EXPECT_EQ(log.lines.last(),
              Logger::formatLine(2, QStringLiteral("ERR050"),
                                 QStringLiteral("Failed to save screenshot to: ") + unwritable));
    // Failures go to the log alone and open no message box, not even for the two failed saves.
    EXPECT_TRUE(prompt->messages.isEmpty());
}

TEST_F(PostView, TheCameraIsCapturedAppliedAndKeptAcrossANewGrid)
{
    showBox();
    CameraState state;
    state.position = {3.0, 4.0, 5.0};
    state.focalPoint = {0.5, 0.5, 0.5};
    state.viewUp = {0.0, 0.0, 1.0};
    state.parallelScale = 2.5;
    state.viewAngle = 20.0;
    state.parallelProjection = true;
    view.applyCameraState(state);
    const CameraState back = view.captureCameraState();
    EXPECT_EQ(back.position, state.position);
    EXPECT_EQ(back.focalPoint, state.focalPoint);
    EXPECT_EQ(back.parallelScale, 2.5);
    // The view angle must survive the round trip even though a parallel projection makes no use of
    // it.
    EXPECT_EQ(back.viewAngle, 20.0);
    EXPECT_TRUE(back.parallelProjection);

    // An animation keeps its camera while the times change; otherwise a new grid resets it.
    view.setPreserveCamera(true);
    showBox();
    EXPECT_EQ(view.captureCameraState().position, state.position);
    view.setPreserveCamera(false);
    showBox();
    EXPECT_NE(view.captureCameraState().position, state.position);
    // Looking a type up by name succeeds only once it is registered with Qt's type system.
    EXPECT_TRUE(QMetaType::fromName("CameraState").isValid());
}

}  // namespace
