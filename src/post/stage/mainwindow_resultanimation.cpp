// The Result stage's animation: the view saved once per saved time of a range, with the camera
// held, and the frames encoded into a video in the Result folder.
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include "base/logger.h"
#include "platform/prompt.h"
#include "platform/tools.h"
#include "post/stage/animdialog.h"
#include "post/view/animationencoder.h"
#include "post/view/postwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QScopeGuard>

void MainWindow::on_pushButton_animation_clicked()
{
    AnimDialog* dialog = ensureAnimDialog();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void MainWindow::createResultAnimation(const QString& startTime, const QString& endTime,
                                       int speed, int repeat, const QString& outputFile)
{
    using namespace vrix::post;
    // The frame loop lets the user work; a second request meanwhile is not started.
    if (animationRunning)
        return;
    QComboBox* times = ui->comboBox_time;
    if (!times || !postView)
        return;
    const auto exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    const int first = times->findText(startTime, exact);
    const int last = times->findText(endTime, exact);
    if (first < 0 || last < 0 || last < first)
        return;

    const QString resultDir = projectDir + QStringLiteral("/Result");
    const QString video = freeVideoPath(animationTarget(resultDir, outputFile));
    const QString framesDir = resultDir + QStringLiteral("/animation_frames");
    QDir().mkpath(framesDir);
    QDir().mkpath(resultDir);
    removeAnimationFrames(framesDir);

    const int rememberedIndex = times->currentIndex();
    const CameraState camera = postView->captureCameraState();
    postView->setUpdatesEnabled(false);
    postView->setPreserveCamera(true);
    animationRunning = true;
    animationCancelled = false;
    const auto running = qScopeGuard([this] { animationRunning = false; });
    const auto settle = [](int ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    };

    const int passes = std::max(1, repeat);
    int frame = 0;
    for (int pass = 0; pass < passes && !animationCancelled; ++pass) {
        for (int j = first; j <= last && !animationCancelled; ++j) {
            times->setCurrentIndex(j);
            settle(100);
            settle(100);
            if (animationCancelled)
                break;
            postView->applyCameraState(camera);
            settle(50);
            if (animationCancelled)
                break;
            // The label is painted before the one save: the same file as saving, loading,
            // painting and saving again, for one image write instead of two and a read.
            const QString file = QDir(framesDir).filePath(animationFrameName(frame++));
            QImage image = postView->viewImage();
            if (!image.isNull()) {
                paintAnimationTimeLabel(image, times->currentText());
                image.save(file, "PNG");
            }
        }
    }
    if (animationCancelled) {
        // New, Open or closing the window: its project is going away, so nothing is encoded.
        postView->setPreserveCamera(false);
        postView->setUpdatesEnabled(true);
        return;
    }

    if (rememberedIndex >= 0) {
        times->setCurrentIndex(rememberedIndex);
        settle(100);
        postView->applyCameraState(camera);
    }
    postView->setPreserveCamera(false);
    postView->setUpdatesEnabled(true);
    postView->update();

    writeAnimationInfo(resultDir, {video, framesDir, startTime, endTime, speed, repeat, frame});
    const EncodeResult encoded =
        encodeAnimation(vrix::platform::ffmpegExecutable(), framesDir, speed, video);
    const QString title = tr("Animation");
    if (encoded.ok) {
        removeAnimationFrames(framesDir);
        QDir(resultDir).rmdir(QStringLiteral("animation_frames"));
        ensureAnimDialog()->setPreviewFile(video);
        vrix::Prompt::information(
            this, title, tr("Animation saved to:\n%1").arg(QDir::toNativeSeparators(video)));
        return;
    }
    Logger::instance().log(2, QStringLiteral("POST_ANIMATION"),
                           QStringLiteral("MP4 was not created: %1").arg(encoded.error));
    vrix::Prompt::warning(this, title,
                          tr("Frames saved to:\n%1\n\nMP4 was not created.\n%2")
                              .arg(QDir::toNativeSeparators(framesDir), encoded.error));
}
