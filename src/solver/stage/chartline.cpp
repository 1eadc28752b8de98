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
    if (ordered_) {
        completeRuns(points_.size() - 1);
        layOut(points_.size() - 1);
    } else {
        layoutWidth_ = 0;
        layout_.clear();
    }
}

void ChartLine::replaceLast(QPointF point)
{
    const qsizetype n = points_.size();
    if ((n > 1 && !(point.x() >= points_[n - 2].x())) || std::isnan(point.y()))
        ordered_ = false;
    const QPointF replaced = points_.back();
    points_.back() = point;
    if (!ordered_ || layoutWidth_ <= 0 || layoutColumnOf(point.x()) != layoutColumnOf(replaced.x())) {
        layoutWidth_ = 0;
        layout_.clear();
    }
    if (!ordered_)
        return;
    completeRuns(n - 1);
    if (layoutWidth_ > 0) {
        // The column's extremes may have been the replaced point.
        Column& column = layout_.back();
        const auto [low, high] = extremesOf(column.first, n - 1);
        column.low = low;
        column.high = high;
    }
}

void ChartLine::layOut(qsizetype index)
{
    if (layoutWidth_ <= 0)
        return;
    const qint64 at = layoutColumnOf(points_[index].x()) - layoutBase_;
    if (at >= layoutMost_) {
        layoutWidth_ = 0;
        layout_.clear();
        return;
    }
    if (at >= qint64(layout_.size()))
        layout_.resize(size_t(at + 1));
    Column& column = layout_[size_t(at)];
    if (column.first < 0) {
        column = {index, index, index, index};
        return;
    }
    // Ties keep the earlier point, as a visit from the left does.
    const double y = points_[index].y();
    if (y < points_[column.low].y())
        column.low = index;
    if (y > points_[column.high].y())
        column.high = index;
    column.last = index;
}

bool ChartLine::layOutAll(double width, qsizetype most)
{
    layout_.clear();
    layoutWidth_ = width;
    layoutMost_ = most;
    layoutBase_ = layoutColumnOf(points_[0].x());
    if (layoutColumnOf(points_.back().x()) - layoutBase_ >= most) {
        layoutWidth_ = 0;
        return false;
    }
    for (qsizetype i = 0; i < points_.size(); ++i)
        layOut(i);
    return true;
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

QList<QPointF> ChartLine::columnExtremes(double x0, double x1, int columns)
{
    if (!ordered_)
        return vrix::solution::columnExtremes(points(), x0, x1, columns);
    const PixelColumns columnOf(x0, x1, columns, points_.size());
    if (!columnOf.thins)
        return points();
    // Layout columns half a pixel column wide or less, but more than a quarter: a point is
    // drawn less than half a pixel column from its place, from columns few enough to copy at
    // any length of the line. A line wider than the range (a zoom into it) is looked up.
    const double width = std::exp2(std::floor(std::log2((x1 - x0) / (2.0 * columns))));
    const qsizetype most = 16 * qsizetype(columns) + 64;
    if (!(width > 0) || !std::isfinite(width))
        return columnExtremesByRuns(columnOf);
    if (layoutWidth_ > 0 && layoutWidth_ < width) {
        // The range has grown: neighbouring columns become one, as many times as it takes.
        while (layoutWidth_ < width) {
            std::vector<Column> merged((layout_.size() + 1) / 2 + 1);
            const qint64 base = layoutBase_ >= 0 ? layoutBase_ / 2 : -((-layoutBase_ + 1) / 2);
            for (size_t k = 0; k < layout_.size(); ++k) {
                const Column& from = layout_[k];
                if (from.first < 0)
                    continue;
                Column& to = merged[size_t((layoutBase_ + qint64(k) - 2 * base) / 2)];
                if (to.first < 0) {
                    to = from;
                    continue;
                }
                const auto [low, high] = combine({to.low, to.high}, {from.low, from.high});
                to = {to.first, low, high, from.last};
            }
            while (!merged.empty() && merged.back().first < 0)
                merged.pop_back();
            layout_ = std::move(merged);
            layoutBase_ = base;
            layoutWidth_ *= 2;
        }
        layoutMost_ = most;
    }
    if (layoutWidth_ != width && !layOutAll(width, most))
        return columnExtremesByRuns(columnOf);
    layoutMost_ = most;
    QList<QPointF> out;
    out.reserve(4 * (columns + 2));
    auto keep = [&](const Column& c) {
        const qsizetype kept[4] = {c.first, std::min(c.low, c.high), std::max(c.low, c.high),
                                   c.last};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1])
                out.append(points_[kept[k]]);
    };
    Column group;
    int groupColumn = 0;
    for (size_t k = 0; k < layout_.size(); ++k) {
        const Column& c = layout_[k];
        if (c.first < 0)
            continue;
        const int column = columnOf(double(layoutBase_ + qint64(k)) * layoutWidth_);
        if (group.first >= 0 && column == groupColumn) {
            const auto [low, high] = combine({group.low, group.high}, {c.low, c.high});
            group = {group.first, low, high, c.last};
            continue;
        }
        if (group.first >= 0)
            keep(group);
        group = c;
        groupColumn = column;
    }
    if (group.first >= 0)
        keep(group);
    return out;
}

QList<QPointF> ChartLine::columnExtremesByRuns(const PixelColumns& columnOf) const
{
    // The column never falls as x grows: the points of a column are one stretch of the line.
    const qsizetype count = points_.size();
    QList<QPointF> out;
    out.reserve(4 * (columnOf.columns + 2));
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
