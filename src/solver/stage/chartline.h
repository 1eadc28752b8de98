#pragma once

#include <QList>
#include <QPointF>

#include <utility>
#include <vector>

namespace vrix::solution {

// Every point of a chart line, kept with what drawing it needs: the lowest and highest point of
// each aligned run of 2, 4, 8, ... points, updated as points come. A copy of each pixel
// column's extremes for any range then costs a few look-ups per column instead of a visit of
// every point, which matters when the axes are refitted many times a second to a growing line.
class ChartLine {
public:
    ChartLine() = default;
    explicit ChartLine(QList<QPointF> points);

    const QList<QPointF>& points() const { return points_; }
    bool isEmpty() const { return points_.isEmpty(); }
    qsizetype size() const { return points_.size(); }
    const QPointF& last() const { return points_.last(); }

    void append(QPointF point);
    void replaceLast(QPointF point);

    // The same copy as columnExtremes(points(), x0, x1, columns).
    QList<QPointF> columnExtremes(double x0, double x1, int columns) const;

private:
    using Extremes = std::pair<qsizetype, qsizetype>;  // indices of the lowest and highest point
    Extremes combine(Extremes left, Extremes right) const;
    Extremes extremesOf(qsizetype first, qsizetype last) const;
    // Builds the runs the point at `index` completes, from the point's level up.
    void completeRuns(qsizetype index);

    QList<QPointF> points_;
    // levels_[k] holds the extremes of the points 2^(k+1)*j .. 2^(k+1)*(j+1)-1, for every run
    // already complete.
    std::vector<std::vector<Extremes>> levels_;
    // The look-ups need x to grow from point to point and y to be comparable; a line that
    // breaks either (a restored file out of order, a NaN) is copied by visiting every point.
    bool ordered_ = true;
};

}  // namespace vrix::solution
