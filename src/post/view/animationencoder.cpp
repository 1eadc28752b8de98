/*
 * Encodes numbered PNG frames into a video by running ffmpeg, and writes a text summary of the
 * run. animationTarget splits the wanted file into folder, base name and suffix, and freeVideoPath
 * turns these into an unused path. encodeAnimation depends on that path being free, because it
 * deletes whatever lies there after a failure. The frame names are shared knowledge:
 * animationFrameName and the input pattern in animationEncoderArguments must change together. Time
 * labels are painted into the frame files, so they have to be added before encoding.
 */
#include "post/view/animationencoder.h"

#include "platform/atomicfile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace vrix::post {

// An empty name gives animation.mp4 in resultDir. A relative one keeps only its file name, so
// "clips/run.avi" becomes run.avi in resultDir, while an absolute path is used as given.
AnimationTarget animationTarget(const QString& resultDir, const QString& outputFile)
{
    const QString requested = outputFile.trimmed();
    QString path;
    if (requested.isEmpty())
        path = QDir(resultDir).filePath(QStringLiteral("animation.mp4"));
    else if (QFileInfo(requested).isRelative())
        path = QDir(resultDir).filePath(QFileInfo(requested).fileName());
    else
        path = requested;

    const QFileInfo info(path);
    AnimationTarget target;
    target.folder = info.absolutePath();
    if (target.folder.isEmpty())
        target.folder = resultDir;
    target.suffix = info.suffix();
    if (target.suffix.isEmpty())
        target.suffix = QStringLiteral("mp4");
    // Only the last dot splits the name: "run.v2.avi" gives "run.v2" and "avi". A bare ".mp4" has
    // no base name and becomes "animation".
    target.baseName = info.completeBaseName();
    if (target.baseName.isEmpty())
        target.baseName = QStringLiteral("animation");
    return target;
}

// The number is always added, starting at 1: animation1.mp4, then animation2.mp4. No file is
// created, so asking again before the video is written returns the same path.
QString freeVideoPath(const AnimationTarget& target)
{
    const QDir folder(target.folder);
    for (int n = 1;; ++n) {
        const QString path = folder.filePath(
            QStringLiteral("%1%2.%3").arg(target.baseName).arg(n).arg(target.suffix));
        if (!QFileInfo::exists(path))
            return path;
    }
}

// Four digits are the minimum width: 7 gives frame_0007.png and 12345 gives frame_12345.png, the
// same as the encoder's %04d.
QString animationFrameName(int index)
{
    return QStringLiteral("frame_%1.png").arg(index, 4, 10, QLatin1Char('0'));
}

// Old frames must go before a shorter run: 60 new frames written over 100 old ones would leave 40
// for the encoder to read as well. Returns the number of files really deleted, which is 0 for a
// missing folder.
int removeAnimationFrames(const QString& framesDir)
{
    QDir dir(framesDir);
    int removed = 0;
    const QStringList frames =
        dir.entryList({QStringLiteral("frame_*.png")}, QDir::Files | QDir::Hidden);
    for (const QString& name : frames)
        if (dir.remove(name))
            ++removed;
    return removed;
}

QString animationInfoText(const AnimationInfo& info)
{
    QString text;
    text += QStringLiteral("Output: %1\n").arg(info.videoPath);
    text += QStringLiteral("Frames directory: %1\n").arg(info.framesDir);
    text += QStringLiteral("Start time: %1\n").arg(info.startTime);
    text += QStringLiteral("End time: %1\n").arg(info.endTime);
    text += QStringLiteral("Speed: %1\n").arg(info.speed);
    text += QStringLiteral("Repeat: %1\n").arg(info.repeat);
    text += QStringLiteral("Frames: %1\n").arg(info.frames);
    return text;
}

bool writeAnimationInfo(const QString& resultDir, const AnimationInfo& info)
{
    return vrix::platform::writeFileAtomically(QDir(resultDir).filePath(QStringLiteral("animation_info.txt")),
                                     animationInfoText(info).toUtf8());
}

// speed is used as frames per second. Zero and negative values become 1, since the encoder needs a
// positive rate.
QString animationFrameRate(int speed)
{
    return QString::number(qMax(1, speed));
}

QStringList animationEncoderArguments(int speed, const QString& videoPath)
{
    // -framerate has to precede -i to apply to the input. yuv420p with libx264 needs even
    // dimensions, so the scale filter rounds down: 1281x721 becomes 1280x720. The frame pattern
    // has no folder and resolves only because the process runs in the frames directory.
    return {QStringLiteral("-y"),
            QStringLiteral("-framerate"),
            animationFrameRate(speed),
            QStringLiteral("-i"),
            QStringLiteral("frame_%04d.png"),
            QStringLiteral("-vf"),
            QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2"),
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-profile:v"),
            QStringLiteral("baseline"),
            QStringLiteral("-level"),
            QStringLiteral("3.0"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"),
            QStringLiteral("-movflags"),
            QStringLiteral("+faststart"),
            videoPath};
}

// Keeps the last three non-blank lines outside the banner, as ffmpeg reports the cause at the end.
// Output without such lines gives an empty string, which the caller replaces with its own message.
QString encoderFailureReason(const QString& output)
{
    // Progress lines end in a carriage return alone.
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
    constexpr int kReasonLines = 3;
    QStringList lines;
    bool inBanner = false;
    for (const QString& line : output.split(lineEnd)) {
        if (line.trimmed().isEmpty())
            continue;
        // The banner: "ffmpeg version ..." and the indented lines under it.
        if (line.startsWith(QLatin1String("ffmpeg version"))) {
            inBanner = true;
            continue;
        }
        if (inBanner && line.front().isSpace())
            continue;
        // The first line that is not indented ends the banner, so indented lines after it are kept
        // as part of the message.
        inBanner = false;
        lines.append(line.trimmed());
    }
    // With five lines the cut starts at index 2; with two, the maximum stops it going negative and
    // both are kept.
    return lines.mid(std::max<qsizetype>(0, lines.size() - kReasonLines)).join(QLatin1Char('\n'));
}

// Blocks the calling thread until the encoder ends, with no time limit once it has started.
// videoPath should be absolute: the encoder would resolve a relative one against framesDir, but
// the existence checks here use the application's own working directory.
EncodeResult encodeAnimation(const QString& encoder, const QString& framesDir, int speed,
                             const QString& videoPath)
{
    EncodeResult result;
    if (encoder.isEmpty()) {
        result.error = QStringLiteral("Bundled ffmpeg was not found at:\n%1")
                           .arg(QStringLiteral("ffmpeg (searched on PATH)"));
        return result;
    }
    QProcess process;
    process.setWorkingDirectory(framesDir);
    // ffmpeg writes its messages to standard error; merging the channels lets readAll below return
    // them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // An encoder that asks before overwriting or waits for a key must not hang on our input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(encoder, animationEncoderArguments(speed, videoPath));
    if (!process.waitForStarted(5000)) {
        result.error = process.errorString();
        // Ends a process that may still be starting, before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished(1000);
    } else {
        process.waitForFinished(-1);
        // The exit code means something only after a normal exit, and even code 0 counts as
        // success only if the video exists.
        result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                    QFileInfo::exists(videoPath);
        if (!result.ok) {
            result.error = encoderFailureReason(QString::fromLocal8Bit(process.readAll()));
            if (result.error.isEmpty())
                result.error = process.exitStatus() != QProcess::NormalExit
                                   ? QStringLiteral("The encoder stopped unexpectedly.")
                               : process.exitCode() != 0
                                   ? QStringLiteral("The encoder ended with exit code %1.")
                                         .arg(process.exitCode())
                                   : QStringLiteral("The encoder wrote no video.");
        }
    }
    // The name was free before the run, so whatever lies there now is the encoder's unfinished
    // output.
    if (!result.ok && QFileInfo::exists(videoPath))
        QFile::remove(videoPath);
    return result;
}

void paintAnimationTimeLabel(QImage& image, const QString& timeText)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPointSize(15);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const QString text = QStringLiteral("Time: %1 s").arg(timeText.trimmed());
    const QRect bounds = painter.fontMetrics().boundingRect(text);
    // The box is the text size plus 12 pixels left and right and 8 above and below: text of 100x20
    // gives 124x36, and the adjustment when drawing takes the same margins off again.
    const QRect box(24, 20, bounds.width() + 24, bounds.height() + 16);
    painter.fillRect(box, QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(12, 8, -12, -8), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Overwrites the frame in place, so a second call would paint another label over the first.
// Returns false if the image cannot be loaded or saved.
bool labelAnimationFrame(const QString& framePath, const QString& timeText)
{
    QImage image;
    if (!image.load(framePath))
        return false;
    // The painter lives inside this call and has finished with the image by the time it is saved.
    paintAnimationTimeLabel(image, timeText);
    return image.save(framePath);
}

}  // namespace vrix::post
