#pragma once

#include <QIODevice>
#include <QList>
#include <QPointF>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <limits>

// The rules behind the Solution stage's residual and monitoring charts, the residual table and
// the monitor tree, without widgets.
namespace vrix::solution {

// A residual variable as shown in the chart and the table: the solid region's temperature and
// enthalpy get a readable name; residualRawName maps back.
QString residualDisplayName(const QString& variable);
QString residualRawName(const QString& displayName);

// Equal up to rounding of the twelfth significant digit.
bool fuzzyEqual(double a, double b);

struct AxisRange {
    double low = 0.0;
    double high = 0.0;
};

// Whether a residual is drawn in the residual chart: a finite one below 1e299. Past that (a
// diverging run's 1e308) the ends of a logarithmic axis fitted to it are no longer finite, and
// the positions of a linear axis overflow. A residual left out of the chart stays in the table.
bool chartableResidual(double residual);

// The extremes a chart's axes are fitted to. A residual chart starts with no positive residual;
// a monitoring chart with no value (the largest value below the smallest).
struct ResidualExtremes {
    int maxIteration = 0;
    double minPositive = std::numeric_limits<double>::max();
    double max = 0.0;
    // How many residuals were left out of the chart.
    int leftOut = 0;
    // Takes in a residual of an iteration (clamped to 1e-300 as plotted); one the chart leaves
    // out is only counted.
    void take(int iteration, double residual);
};
struct MonitorExtremes {
    double maxX = 0.0;
    double minY = std::numeric_limits<double>::max();
    double maxY = -std::numeric_limits<double>::max();
};

// The residual axis: decades around the residuals on a logarithmic axis, a padded linear range
// otherwise; both start from 1e-10 to 0.01 while there is no residual. Both end below 1.2e299.
// A logarithmic axis spans every decade from the smallest positive residual to the largest, so
// that one huge residual does not push the others off the chart; a zero residual, drawn at
// 1e-300, is not counted, so it does not squeeze the others into a sliver.
AxisRange logResidualRange(const ResidualExtremes& e);
AxisRange linearResidualRange(const ResidualExtremes& e);
// The base of a logarithmic axis over `r` in a plot `height` pixels high: 10, or a larger power
// of ten where a label per decade would not fit, so that its labels stay readable.
double logAxisBase(const AxisRange& r, double height);
// The step between the ticks of an iteration axis spanning `span`: a whole number of
// iterations, 1, 2 or 5 times a power of ten, the least that makes at most `intervals` steps.
double iterationTickInterval(double span, int intervals);
// The value axis of the monitoring chart: 5 % padding around the values, 0 to 1 with none.
AxisRange monitorValueRange(const MonitorExtremes& e);
// The label format of a monitoring value axis from `min` to `max` with `ticks` ticks: exponent
// labels for very large or small values, fixed ones otherwise, with enough digits to tell the
// ticks apart. Empty when the range gives no format (not finite, not positive).
QString monitorLabelFormat(double min, double max, int ticks);

// A copy of a line's points for drawing it `columns` pixels wide over x0..x1: per pixel column
// its first, last, lowest and highest point, which draws the same picture as every point. A
// line of few points comes back as it is.
QList<QPointF> columnExtremes(const QList<QPointF>& points, double x0, double x1, int columns);

// The pixel column of x on a line of `count` points drawn `columns` pixels wide over x0..x1:
// -1 left of the range, `columns` right of it, never falling as x grows. `thins` tells whether
// a copy of the columns' extremes draws fewer points than the line has.
struct PixelColumns {
    PixelColumns(double x0, double x1, int columns, qsizetype count);
    int operator()(double x) const
    {
        return x < x0 ? -1 : x > x1 ? columns : std::min(int((x - x0) * scale), columns - 1);
    }
    double x0, x1;
    int columns;
    double scale = 0.0;
    bool thins = false;
};

// The iterations the residual table shows: the last ones.
constexpr int kResidualTableRows = 100;
// The residual table of the last kResidualTableRows iterations: the header repeated every 5
// rows, a time column in transient runs. Empty without any residual.
QString residualTable(const QMap<int, QMap<QString, double>>& history,
                      const QMap<int, double>& times, const QStringList& variables,
                      bool transient);
// The time of each step of a transient run as its log tells it, for the table of a run read
// back: the output parser counts a step for every "Time =" line whose value differs from the
// line before, from 1, across the runs the log holds.
QMap<int, double> logStepTimes(QIODevice& log);

// The monitor tree's texts: "Pnt1 (0.1, 0.25, -1) m", the point as it is kept (in single
// precision) in the shortest digits that read back to it, so 0.045 reads 0.045 when the point
// is added and when the project is opened again, or in feet to seven significant digits under
// the imperial system, with the unit; the variable as the suffix "  -  Umag", and an item text
// with any such suffix cut off.
QString monitorPointText(const QString& name, float x, float y, float z);
QString monitorTextWithVariable(const QString& base, const QString& variable);
QString monitorBaseText(const QString& text);
// "Pnt" followed by one more than the largest number of a "Pnt<number>" name.
QString nextMonitorPointName(const QStringList& names);
// The series name of a monitor's values: "Pnt1 [p]".
QString monitorSeriesName(const QString& monitor, const QString& variable);

}  // namespace vrix::solution
