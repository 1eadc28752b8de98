/*
 * Turns solver results into what the charts, tables and monitor lists show: axis ranges, tick
 * steps, label formats, thinned point lists and text. The functions share no changing state.
 * Residuals are first gathered one by one into extremes, and the axis ranges are then computed
 * from those alone, without another visit of the points. Empty or unusable input gives a fixed
 * fallback range or an empty text, so callers get something to draw before the first value
 * arrives.
 */
#include "solver/stage/chartmath.h"

#include "base/magnitude.h"
#include "base/numbertext.h"
#include "base/units.h"

#include <QLatin1String>

#include <algorithm>
#include <cmath>

namespace vrix::solution {

QString residualDisplayName(const QString& variable)
{
    if (variable == QLatin1String("solid_T"))
        return QStringLiteral("T(solid)");
    if (variable == QLatin1String("solid_h"))
        return QStringLiteral("h(solid)");
    return variable;
}

// Inverse of residualDisplayName(): a name added to one must be added to the other, or a displayed
// name no longer leads back to its variable.
QString residualRawName(const QString& displayName)
{
    if (displayName == QLatin1String("T(solid)"))
        return QStringLiteral("solid_T");
    if (displayName == QLatin1String("h(solid)"))
        return QStringLiteral("solid_h");
    return displayName;
}

// The tolerance is relative to the smaller magnitude, so zero equals only zero, and a NaN equals
// nothing.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool chartableResidual(double residual)
{
    return usableMonitorValue(residual);
}

// A residual left out is counted but does not move maxIteration. A zero can raise max but not
// minPositive, which the logarithmic axis needs above zero.
void ResidualExtremes::take(int iteration, double residual)
{
    if (!chartableResidual(residual)) {
        ++leftOut;
        return;
    }
    maxIteration = std::max(maxIteration, iteration);
    if (residual > 0)
        minPositive = std::min(minPositive, residual);
    max = std::max(max, residual);
}

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
// The largest residual a chart draws.
constexpr double kChartTop = 1e299;

bool hasPositive(const ResidualExtremes& e)
{
    return e.minPositive < kLargest;
}

}  // namespace

AxisRange logResidualRange(const ResidualExtremes& e)
{
    // The clamp leaves room for hi to be ten times lo and still stay within kChartTop.
    const double lo = hasPositive(e) ? std::clamp(e.minPositive, 1e-300, kChartTop / 10) : 1e-10;
    const double hi = std::min(std::max(10.0 * lo, e.max), kChartTop);
    const int top = int(std::ceil(std::log10(hi)));
    // Every charted residual lies on the axis, however many decades that takes: the labels
    // thin out (logAxisBase), the residuals stay in sight.
    const int bottom = std::min(int(std::floor(std::log10(lo))), top - 1);
    // Residuals from 3e-5 to 0.2 give top 0 and bottom -5, an axis from 1e-5 to 1.
    return {std::pow(10.0, bottom), std::pow(10.0, top)};
}

AxisRange linearResidualRange(const ResidualExtremes& e)
{
    double lo = 1e-10, hi = 0.01;
    if (hasPositive(e) && e.max > 0) {
        lo = std::clamp(e.minPositive, 1e-300, kChartTop / 10);
        hi = std::min(std::max(10.0 * lo, e.max), kChartTop);
    }
    // For 0.001 to 1 the pad is 0.999: the lower end would fall below zero and is held at 0, the
    // upper end becomes about 1.1.
    const double pad = std::max(0.1 * hi, hi - lo);
    return {std::max(lo - 0.05 * pad, 0.0), hi + 0.1 * pad};
}

double logAxisBase(const AxisRange& r, double height)
{
    const double decades = std::log10(r.high) - std::log10(r.low);
    if (!std::isfinite(decades) || decades <= 0 || !std::isfinite(height) || height <= 0)
        return 10.0;
    // A label is about 15 pixels high; closer than 20 apart they are cut to "...".
    const int labels = int(std::clamp(height / 20, 1.0, 1000.0));
    // Twelve decades on 100 pixels leave 5 labels, 2.4 decades each, rounded up to a base of 1000.
    // The 1e-9 keeps a ratio that is whole but for rounding from going up one more decade.
    return std::pow(10.0, std::max(int(std::ceil(decades / labels - 1e-9)), 1));
}

double iterationTickInterval(double span, int intervals)
{
    if (!std::isfinite(span) || span <= 0)
        return 1.0;
    // A span of 730 in 10 intervals needs at least 73; the steps 1, 2, 5, 10, 20, 50 fail and 100
    // is taken.
    const double least = span / std::max(intervals, 1);
    for (double decade = 1.0;; decade *= 10.0)
        for (const double step : {decade, 2 * decade, 5 * decade})
            if (step >= least)
                return step;
}

AxisRange monitorValueRange(const MonitorExtremes& e)
{
    // Values past 1e299 are not charted; their span would not be finite.
    if (e.maxY < e.minY || !usableMonitorValue(e.minY) || !usableMonitorValue(e.maxY))
        return {0.0, 1.0};
    const double span = e.maxY - e.minY;
    // A flat line has no span, so it is padded by its own size: a constant 300 gets 285 to 315,
    // and a constant 0 still gets a range that is not empty.
    const double pad = span > 0 ? 0.05 * span : std::max(0.05 * std::abs(e.minY), 1e-12);
    return {e.minY - pad, e.maxY + pad};
}

QString monitorLabelFormat(double min, double max, int ticks)
{
    const double span = max - min;
    if (!std::isfinite(span) || span <= 0)
        return {};
    const double step = span / std::max(ticks - 1, 1);
    const double a = std::max(std::abs(max), std::abs(min));
    if (a >= 100000 || (a > 0 && a < 0.001)) {
        // Enough digits to tell neighbouring ticks apart: 100000 to 100400 with 5 ticks has a step
        // of 100, a / step is 1004, and the result is "%.5e". Only %1 is filled in here; the first
        // percent sign stays for the label format.
        const int n = std::clamp(int(std::ceil(std::log10(a / step))) + 1, 2, 15);
        return QStringLiteral("%.%1e").arg(n);
    }
    const int n = std::clamp(int(std::ceil(-std::log10(step))) + 1, 0, 12);
    return QStringLiteral("%.%1f").arg(n);
}

PixelColumns::PixelColumns(double x0, double x1, int columns, qsizetype count)
    : x0(x0), x1(x1), columns(columns)
{
    // A column keeps up to four points, so thinning starts only where there are more points than
    // that could keep. The scale is set only then: check thins before mapping an x to its column.
    thins = columns > 0 && x1 > x0 && count > 4 * qsizetype(columns);
    if (thins)
        scale = columns / (x1 - x0);
}

QList<QPointF> columnExtremes(const QList<QPointF>& points, double x0, double x1, int columns)
{
    const PixelColumns columnOf(x0, x1, columns, points.size());
    if (!columnOf.thins)
        return points;
    QList<QPointF> out;
    out.reserve(4 * (columns + 2));
    qsizetype first = 0;
    while (first < points.size()) {
        const int column = columnOf(points[first].x());
        qsizetype last = first, low = first, high = first;
        while (last + 1 < points.size() && columnOf(points[last + 1].x()) == column) {
            ++last;
            // Strict comparisons keep the earlier of equal points; ChartLine's look-ups follow the
            // same rule and must change with it.
            if (points[last].y() < points[low].y())
                low = last;
            if (points[last].y() > points[high].y())
                high = last;
        }
        // The kept indices are put in line order, so the thinned line runs through them as the
        // full one does. Equal indices end up side by side and are added once: a column with y 1,
        // 2, 3 keeps only its first and last point.
        qsizetype kept[4] = {first, std::min(low, high), std::max(low, high), last};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1])
                out.append(points[kept[k]]);
        first = last + 1;
    }
    return out;
}

QString residualTable(const QMap<int, QMap<QString, double>>& history,
                      const QMap<int, double>& times, const QStringList& variables,
                      bool transient)
{
    if (history.isEmpty())
        return {};
    QString header = QStringLiteral("Iter").rightJustified(8);
    if (transient)
        header += QStringLiteral("Time, s").rightJustified(12);
    for (const QString& name : variables)
        header += name.rightJustified(14);
    const QString separator(header.size(), QLatin1Char('='));

    QStringList lines;
    // Counted back from the end: a long run holds hundreds of thousands of iterations.
    auto it = history.constEnd();
    // Stops at the first iteration when the history is shorter than the table.
    for (int n = 0; n < kResidualTableRows && it != history.constBegin(); ++n)
        --it;
    for (int shown = 0; it != history.constEnd(); ++it, ++shown) {
        if (shown % 5 == 0)
            lines << header << separator;
        QString row = QString::number(it.key()).rightJustified(8);
        if (transient) {
            const auto time = times.constFind(it.key());
            row += (time == times.constEnd() ? QStringLiteral("-")
                                             : QString::number(*time, 'g', 6))
                       .rightJustified(12);
        }
        for (const QString& name : variables) {
            const auto value = it->constFind(name);
            row += value == it->constEnd() ? QString(14, QLatin1Char(' '))
                                           : QString::number(*value, 'e', 2).rightJustified(14);
        }
        lines << row;
    }
    return lines.join(QLatin1Char('\n'));
}

// Numbers the distinct times of a log from 1. A time printed again right after itself takes no new
// number: 0.1, 0.1, 0.2 give 1 for 0.1 and 2 for 0.2.
QMap<int, double> logStepTimes(QIODevice& log)
{
    QMap<int, double> times;
    double last = std::numeric_limits<double>::quiet_NaN();
    int step = 0;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine().trimmed();
        if (!line.startsWith("Time ="))
            continue;
        QByteArray value = line.mid(6).trimmed();
        if (value.endsWith('s'))
            value.chop(1);
        bool ok = false;
        const double time = value.toDouble(&ok);
        if (!ok || !std::isfinite(time))
            continue;
        if (std::isnan(last) || std::abs(time - last) > 1e-12)
            times.insert(++step, time);
        last = time;
    }
    return times;
}

QString monitorPointText(const QString& name, float x, float y, float z)
{
    // Metres with the coordinates' own shortest digits; feet to the digits a float holds.
    const auto shown = [](float v) {
        return unitSystem() == 1 ? fieldNumberText(velocityToDisplay(shortestSingleDigits(v)), 7)
                                 : exactNumberText(v);
    };
    return QStringLiteral("%1 (%2, %3, %4) %5")
        .arg(name, shown(x), shown(y), shown(z), footOrMetreLabel());
}

QString monitorTextWithVariable(const QString& base, const QString& variable)
{
    return variable.isEmpty() ? base : base + QStringLiteral("  -  %1").arg(variable);
}

QString monitorBaseText(const QString& text)
{
    // Without a separator indexOf() gives -1, and left(-1) returns the whole text, so a plain name
    // passes unchanged. "Pnt1  -  p" becomes "Pnt1".
    QString base = text.left(text.indexOf(QLatin1String("  -  "))).trimmed();
    return base.left(base.indexOf(QLatin1String("  ->  "))).trimmed();
}

// Counts on from the largest number in use and leaves gaps unfilled: Pnt1 and Pnt4 give Pnt5.
// Names without a whole number after "Pnt" are skipped, and an empty list gives Pnt1.
QString nextMonitorPointName(const QStringList& names)
{
    int largest = 0;
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String("Pnt")))
            continue;
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        if (ok)
            largest = std::max(largest, n);
    }
    return QStringLiteral("Pnt%1").arg(largest + 1);
}

QString monitorSeriesName(const QString& monitor, const QString& variable)
{
    return monitor.trimmed() + QStringLiteral(" [") + variable.trimmed() + QLatin1Char(']');
}

}  // namespace vrix::solution
