#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace vrix::mesh {

// Cells of the last layer statistics line of snappyHexMesh ("Added N out of M cells").
struct LayerCellSummary {
    std::uint64_t addedCells = 0;
    std::uint64_t requestedCells = 0;
    bool valid = false;  // both numbers read, M > 0 and M >= N
};

// Fills the summary when the trimmed line is a layer statistics line; false otherwise.
bool parseLayerAdditionLine(LayerCellSummary& summary, const QString& line);

// The two log lines that report the layer coverage of a run, or none when the summary is not
// valid: "Boundary layers: ..." and, when cells are missing, the incomplete-coverage line.
QStringList layerCoverageLines(const LayerCellSummary& summary);

// Reads snappyHexMesh's output as it arrives: appends it to the log file at once, splits it into
// lines without holding more than the unfinished last one, moves the progress at the phase
// headers, passes the iteration lines on to the log window and keeps the layer statistics.
class SnappyOutputReader {
public:
    SnappyOutputReader(QString logPath, std::function<void(int)> progress,
                       std::function<void(const QString&)> logLine);

    void consume(const QByteArray& bytes);
    // The end of the output: a last line without a line feed counts for the layer statistics
    // only.
    void finish();

    const LayerCellSummary& summary() const { return summary_; }

private:
    void handleLine(const char* begin, const char* end);

    QString logPath_;
    std::function<void(int)> progress_;
    std::function<void(const QString&)> logLine_;
    QByteArray pending_;
    LayerCellSummary summary_;
};

}  // namespace vrix::mesh
