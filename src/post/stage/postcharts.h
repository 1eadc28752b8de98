#pragma once

#include <QList>
#include <QString>

#include <utility>

class QChart;

using ChartPoints = QList<std::pair<double, double>>;

enum class PostChartKind { Line, History, Spectrum };

// Everything one chart of the post-processing panel is drawn from.
struct PostChartRequest {
    PostChartKind kind = PostChartKind::Line;
    ChartPoints values;
    QString name;        // the line chart's title before the summary
    QString summary;     // the time statistic in force, empty for none
    QString field;       // the field (a line's values, a history's, a spectrum's)
    QString pointLabel;
    ChartPoints overlay;  // imported points, already transformed
    QString overlayName;
    // Spectrum figures, in Hz and in the field's SI unit.
    double nyquist = 0.0;
    double resolution = 0.0;
    double dominantFrequency = 0.0;
    double peakAmplitude = 0.0;
};

namespace postcharts {

// A quantity and its display unit for a chart axis.
QString chartAxisTitle(const QString& name);
double chartValueToDisplay(const QString& name, double value);
// Spectrum amplitudes of a temperature are differences: scaled, never offset.
double spectrumValueToDisplay(const QString& name, double value);
// A chart name with the characters that no file name may hold replaced by "_".
QString safeChartFileName(const QString& name);
// The points of an experimental data file's text: two numbers a line, separated by commas or
// blanks; comment, blank and unparsable lines are skipped.
ChartPoints parseExperimentalData(const QString& text);

// The placeholder shown when there is nothing to draw.
QChart* emptyChart();
// The chart, or null when no value is finite.
QChart* buildChart(const PostChartRequest& request);
// The chart (already in a scene) as a 500 x 350 image, written atomically; false on failure.
bool saveChartImage(QChart* chart, const QString& path);

}  // namespace postcharts
