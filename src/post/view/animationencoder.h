#pragma once

#include <QString>
#include <QStringList>

class QImage;

// The steps of a result animation that need no window: where the video goes, the frame files,
// the info file beside the video, the encoder run and the time label painted on each frame.
namespace vrix::post {

// Where a video of that requested name goes: its folder, complete base name and suffix.
struct AnimationTarget {
    QString folder;
    QString baseName;
    QString suffix;
};

// An empty name gives "animation.mp4" in the result folder, a relative one keeps only its file
// name there, an absolute one stays; a missing suffix is "mp4", a missing base "animation".
AnimationTarget animationTarget(const QString& resultDir, const QString& outputFile);
// The first of base1.suffix, base2.suffix, ... in the target's folder that does not exist.
QString freeVideoPath(const AnimationTarget& target);

// "frame_0000.png", "frame_0001.png", ...: at least four digits.
QString animationFrameName(int index);
// Deletes the files "frame_*.png" in the folder; the number deleted.
int removeAnimationFrames(const QString& framesDir);

// What "animation_info.txt" records of one run.
struct AnimationInfo {
    QString videoPath;
    QString framesDir;
    QString startTime;
    QString endTime;
    int speed = 0;
    int repeat = 0;
    int frames = 0;
};
QString animationInfoText(const AnimationInfo& info);
// Replaces "animation_info.txt" in the result folder; false when it cannot be written.
bool writeAnimationInfo(const QString& resultDir, const AnimationInfo& info);

// The encoder's frame rate: the speed, at least 1.
QString animationFrameRate(int speed);
// The encoder's arguments for the frames "frame_%04d.png" of its working folder.
QStringList animationEncoderArguments(int speed, const QString& videoPath);

// The outcome of one encoder run; `error` says why no video was made.
struct EncodeResult {
    bool ok = false;
    QString error;
};
// The lines of an encoder's output that say why it failed: the last few, without blank lines
// and without ffmpeg's banner of version, build options and library versions, which is most of
// what it writes.
QString encoderFailureReason(const QString& output);

// Runs the encoder (empty: not installed) in the frames folder and waits for its end. A run
// that fails in any way leaves no file under the video name: a half-written video would look
// like a finished one.
EncodeResult encodeAnimation(const QString& encoder, const QString& framesDir, int speed,
                             const QString& videoPath);

// Paints "Time: <time> s" in white on a dark box near the image's top left corner.
void paintAnimationTimeLabel(QImage& image, const QString& timeText);
// Loads the frame, paints the label on it and saves it back; false when it cannot be loaded
// or saved.
bool labelAnimationFrame(const QString& framePath, const QString& timeText);

}  // namespace vrix::post
