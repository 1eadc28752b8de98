#include "solver/stage/chartline.h"

#include "solver/stage/chartmath.h"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace vrix::solution {

ChartLine::ChartLine(QList<QPointF> points)
{
    for (const QPointF& point : points)
        append(point);
}

QList<QPointF> ChartLine::points() const
{
    QList<QPointF> all;
    all.reserve(points_.size());
    for (qsizetype i = 0; i < points_.size(); ++i)
        all.append(points_[i]);
    return all;
}

void ChartLine::append(QPointF point)
{
    // A NaN makes "lowest" depend on the order the points are compared in, so only a visit
    // of every point in order gives the copy its picture.
    if ((!points_.empty() && !(point.x() >= points_.back().x())) || std::isnan(point.y()))
        ordered_ = false;
    points_.push_back(point);
    if (ordered_)
        completeRuns(points_.size() - 1);
}

void ChartLine::replaceLast(QPointF point)
{
    const qsizetype n = points_.size();
    if ((n > 1 && !(point.x() >= points_[n - 2].x())) || std::isnan(point.y()))
        ordered_ = false;
    points_.back() = point;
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
                   : combine(levels_[k - 1][qsizetype(2 * run)], levels_[k - 1][qsizetype(2 * run + 1)]);
        if (levels_.size() == k)
            levels_.emplace_back();
        // A replaced last point rebuilds the runs it ends instead of adding them.
        if (size_t(levels_[k].size()) == run)
            levels_[k].push_back(value);
        else
            levels_[k][qsizetype(run)] = value;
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
            if (i % run != 0 || i + run - 1 > last || i / run >= levels_[k].size())
                break;
            step = levels_[k][i / run];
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
        return vrix::solution::columnExtremes(points(), x0, x1, columns);
    // The column never falls as x grows: the points of a column are one stretch of the line.
    const qsizetype count = points_.size();
    const PixelColumns columnOf(x0, x1, columns, count);
    if (!columnOf.thins)
        return points();
    QList<QPointF> out;
    out.reserve(4 * (columns + 2));
    for (qsizetype from = 0; from < count;) {
        const int column = columnOf(points_[from].x());
        const auto rest = std::views::iota(from + 1, count);
        const qsizetype end =
            from + 1 +
            (std::ranges::partition_point(
                 rest, [&](qsizetype i) { return columnOf(points_[i].x()) == column; }) -
             rest.begin());
        const qsizetype to = end - 1;
        const auto [low, high] = extremesOf(from, to);
        const qsizetype kept[4] = {from, std::min(low, high), std::max(low, high), to};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1])
                out.append(points_[kept[k]]);
        from = end;
    }
    return out;
}

}  // namespace vrix::solution
