/*
 * Runs ffprobe on a video file and turns its key=value output into a struct that tests can
 * compare. Callers should first ask whether both tools are on PATH. A failed probe gives the
 * struct's defaults, with its read flag still false.
 */
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace vrix::test {

// What ffprobe reads of a video's first stream: codec, size and the frames it decodes.
struct VideoFacts {
    bool read = false;
    QString codec;
    int width = 0;
    int height = 0;
    int frames = 0;
};

inline bool ffmpegToolsAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

inline VideoFacts probeVideo(const QString& path)
{
    QProcess probe;
    // Counting frames makes ffprobe go through the stream, so the number does not rest on the
    // file's header. Without the section wrappers each output line is a bare pair such as
    // width=1920.
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-count_frames"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height,nb_read_frames"),
                 QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    VideoFacts facts;
    // The wait also returns false when ffprobe could not start.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return facts;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n')) {
        const QString key = line.section('=', 0, 0).trimmed();
        const QString value = line.section('=', 1).trimmed();
        if (key == QLatin1String("codec_name"))
            facts.codec = value;
        else if (key == QLatin1String("width"))
            facts.width = value.toInt();
        else if (key == QLatin1String("height"))
            facts.height = value.toInt();
        else if (key == QLatin1String("nb_read_frames"))
            facts.frames = value.toInt();
    }
    // Only the codec name decides this; a number that cannot be parsed stays 0 while read is true.
    facts.read = !facts.codec.isEmpty();
    return facts;
}

}  // namespace vrix::test
