/*
 * Turns the output stream of snappyHexMesh into progress values, log window lines and a layer cell
 * count. consume takes chunks cut at arbitrary places, joins them into lines through the pending_
 * buffer and hands each complete line to handleLine, which sorts it by its first bytes. finish
 * must be called once the output has ended, or a last line without a line feed is lost to the
 * statistics. layerCoverageLines then words the summary that is left.
 */
#include "mesh/workflow/snappyoutput.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>

namespace vrix::mesh {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool startsWith(const char* begin, const char* end, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return std::size_t(end - begin) >= n && std::memcmp(begin, prefix, n) == 0;
}

bool equals(const char* begin, const char* end, const char* text)
{
    return std::size_t(end - begin) == std::strlen(text) && startsWith(begin, end, text);
}

int phaseProgress(const char* begin, const char* end)
{
    if (equals(begin, end, "Refinement phase"))
        return 20;
    if (equals(begin, end, "Morphing phase") || equals(begin, end, "Snapping phase"))
        return 45;
    if (equals(begin, end, "Layer addition phase") ||
        equals(begin, end, "Shrinking and layer addition phase"))
        return 75;
    return -1;
}

}  // namespace

// Each matching line overwrites the summary, so the last one of a run counts. The result only says
// that the line matched: "Added 0 out of 0 cells" returns true but leaves the summary not valid,
// which also keeps the division in layerCoverageLines away from zero.
bool parseLayerAdditionLine(LayerCellSummary& summary, const QString& line)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Added\\s+(\\d+)\\s+out of\\s+(\\d+)\\s+cells\\b"));
    const QRegularExpressionMatch match = pattern.match(line.trimmed());
    if (!match.hasMatch())
        return false;
    bool addedOk = false;
    bool requestedOk = false;
    summary.addedCells = match.captured(1).toULongLong(&addedOk);
    summary.requestedCells = match.captured(2).toULongLong(&requestedOk);
    // A number too large for 64 bits matches the pattern but fails to convert.
    if (!addedOk)
        summary.addedCells = 0;
    if (!requestedOk)
        summary.requestedCells = 0;
    summary.valid = addedOk && requestedOk && summary.requestedCells != 0 &&
                    summary.requestedCells >= summary.addedCells;
    return true;
}

QStringList layerCoverageLines(const LayerCellSummary& summary)
{
    if (!summary.valid)
        return {};
    const bool short_ = summary.addedCells < summary.requestedCells;
    // With one decimal, 9996 of 10000 cells is 99.96 and would be rounded to 100.0, so it is shown
    // as <100; 9994 of 10000 still prints as 99.9.
    const double percent = 100.0 * double(summary.addedCells) / double(summary.requestedCells);
    // A few missing cells must not read as full coverage.
    const QString shown =
        short_ && percent >= 99.95 ? QStringLiteral("<100") : QString::number(percent, 'f', 1);
    QStringList lines{
        QStringLiteral("Boundary layers: %1 of %2 requested layer cells created (%3%).")
            .arg(summary.addedCells)
            .arg(summary.requestedCells)
            .arg(shown)};
    if (short_)
        lines.append(QStringLiteral("Incomplete boundary-layer coverage: snappy locally reduced or "
                                    "omitted layers. Detailed patch statistics: "
                                    "log.snappyHexMesh."));
    return lines;
}

SnappyOutputReader::SnappyOutputReader(QString logPath, std::function<void(int)> progress,
                                       std::function<void(const QString&)> logLine)
    : logPath_(std::move(logPath))
    , progress_(std::move(progress))
    , logLine_(std::move(logLine))
{
}

void SnappyOutputReader::consume(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // The raw bytes go to the log before any parsing, and parsing goes on even if the log cannot
    // be opened.
    QFile log(logPath_);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(bytes);

    // Lines are taken from the new bytes in place; only an unfinished tail is kept.
    const char* data = bytes.constData();
    const char* const end = data + bytes.size();
    const char* feed = static_cast<const char*>(std::memchr(data, '\n', std::size_t(end - data)));
    if (!feed) {
        pending_.append(bytes);
        return;
    }
    // Completes the line begun by earlier chunks. After "Morph it", the chunk "eration 3\nAdded"
    // yields the line "Morph iteration 3", and "Added" becomes the new tail.
    if (!pending_.isEmpty()) {
        pending_.append(data, feed - data);
        handleLine(pending_.constData(), pending_.constData() + pending_.size());
        pending_.clear();
        data = feed + 1;
    }
    while (data < end) {
        feed = static_cast<const char*>(std::memchr(data, '\n', std::size_t(end - data)));
        if (!feed) {
            pending_.append(data, end - data);
            break;
        }
        handleLine(data, feed);
        data = feed + 1;
    }
}

// The tail is already in the log file, and neither callback is run for it. A second call finds the
// buffer empty and does nothing.
void SnappyOutputReader::finish()
{
    if (pending_.isEmpty())
        return;
    parseLayerAdditionLine(summary_, QString::fromLocal8Bit(pending_));
    pending_.clear();
}

void SnappyOutputReader::handleLine(const char* begin, const char* end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    // Also drops the carriage return of a CRLF ending, without which the exact comparisons in
    // phaseProgress would fail.
    while (end > begin && isBlank(end[-1]))
        --end;
    if (begin == end)
        return;
    // Most lines are none of the few the run reads: test their first bytes before decoding.
    if (startsWith(begin, end, "Added")) {
        parseLayerAdditionLine(summary_, QString::fromLocal8Bit(begin, end - begin));
        return;
    }
    const int progress = phaseProgress(begin, end);
    // Phase headers get past this test through their progress value, so they move the progress and
    // also appear in the log window.
    if (progress < 0 && !startsWith(begin, end, "Surface refinement iteration ") &&
        !startsWith(begin, end, "Morph iteration ") &&
        !startsWith(begin, end, "Layer addition iteration "))
        return;
    if (progress >= 0 && progress_)
        progress_(progress);
    if (logLine_)
        logLine_(QStringLiteral("snappyHexMesh: ") + QString::fromLocal8Bit(begin, end - begin));
}

}  // namespace vrix::mesh
