#include "solver/stage/chartline.h"

#include "solver/stage/chartmath.h"

#include <algorithm>
#include <cmath>

namespace vrix::solution {

ChartLine::ChartLine(QList<QPointF> points)
{
    points_.reserve(points.size());
    for (const QPointF& point : points)
        append(point);
}

void ChartLine::append(QPointF point)
{
    // A NaN makes "lowest" depend on the order the points are compared in, so only a visit
    // of every point in order gives the copy its picture.
    if ((!points_.isEmpty() && !(point.x() >= points_.last().x())) || std::isnan(point.y()))
        ordered_ = false;
    points_.append(point);
    if (ordered_)
        completeRuns(points_.size() - 1);
}

void ChartLine::replaceLast(QPointF point)
{
    const qsizetype n = points_.size();
    if ((n > 1 && !(point.x() >= points_[n - 2].x())) || std::isnan(point.y()))
        ordered_ = false;
    points_.last() = point;
    if (ordered_)
        completeRuns(n - 1);
}

void ChartLine::completeRuns(qsizetype index)
{
    for (size_t k = 0;; ++k) {
        const qsizetype length = qsizetype(2) << k;
        if ((index + 1) % length != 0)
            return;
        const size_t run = size_t((index + 1) / length - 1);
        const Extremes value =
            k == 0 ? combine({index - 1, index - 1}, {index, index})
                   : combine(levels_[k - 1][2 * run], levels_[k - 1][2 * run + 1]);
        if (levels_.size() == k)
            levels_.emplace_back();
        // A replaced last point rebuilds the runs it ends instead of adding them.
        if (levels_[k].size() == run)
            levels_[k].push_back(value);
        else
            levels_[k][run] = value;
    }
}

ChartLine::Extremes ChartLine::combine(Extremes left, Extremes right) const
{
    // Ties keep the earlier point, as a visit from the left does.
    return {points_[right.first].y() < points_[left.first].y() ? right.first : left.first,
            points_[right.second].y() > points_[left.second].y() ? right.second : left.second};
}

ChartLine::Extremes ChartLine::extremesOf(qsizetype first, qsizetype last) const
{
    Extremes found{first, first};
    for (qsizetype i = first + 1; i <= last;) {
        // The longest complete run that starts here and ends by `last`.
        Extremes step{i, i};
        qsizetype length = 1;
        for (size_t k = 0; k < levels_.size(); ++k) {
            const qsizetype run = qsizetype(2) << k;
            if (i % run != 0 || i + run - 1 > last || size_t(i / run) >= levels_[k].size())
                break;
            step = levels_[k][size_t(i / run)];
            length = run;
        }
        found = combine(found, step);
        i += length;
    }
    return found;
}

QList<QPointF> ChartLine::columnExtremes(double x0, double x1, int columns) const
{
    if (!ordered_)
        return vrix::solution::columnExtremes(points_, x0, x1, columns);
    // The column never falls as x grows: the points of a column are one stretch of the line.
    const PixelColumns columnOf(x0, x1, columns, points_.size());
    if (!columnOf.thins)
        return points_;
    QList<QPointF> out;
    out.reserve(4 * (columns + 2));
    for (auto first = points_.cbegin(); first != points_.cend();) {
        const int column = columnOf(first->x());
        const auto end = std::partition_point(first + 1, points_.cend(), [&](const QPointF& p) {
            return columnOf(p.x()) == column;
        });
        const qsizetype from = first - points_.cbegin();
        const qsizetype to = end - points_.cbegin() - 1;
        const auto [low, high] = extremesOf(from, to);
        const qsizetype kept[4] = {from, std::min(low, high), std::max(low, high), to};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1])
                out.append(points_[kept[k]]);
        first = end;
    }
    return out;
}

}  // namespace vrix::solution
