#pragma once

#include <QList>
#include <QPointF>

#include <utility>
#include <vector>

namespace vrix::solution {

// Items kept in blocks of a fixed size that never move once filled. Appending costs the same at
// any length, where one growing array now and then copies everything it holds at once: for a
// line of several hundred thousand points that copy (made for every series in the same
// iteration) would hold the window for tens of milliseconds.
template <typename T>
class BlockList {
public:
    qsizetype size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](qsizetype i) { return blocks_[size_t(i) >> kShift][size_t(i) & kMask]; }
    const T& operator[](qsizetype i) const
    {
        return blocks_[size_t(i) >> kShift][size_t(i) & kMask];
    }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    void push_back(const T& value)
    {
        if (blocks_.empty() || blocks_.back().size() > kMask)
            blocks_.emplace_back().reserve(kMask + 1);
        blocks_.back().push_back(value);
        ++size_;
    }

private:
    static constexpr int kShift = 12;
    static constexpr size_t kMask = (size_t(1) << kShift) - 1;
    std::vector<std::vector<T>> blocks_;
    qsizetype size_ = 0;
};

// Every point of a chart line, kept with what drawing it needs: the lowest and highest point of
// each aligned run of 2, 4, 8, ... points, updated as points come. A copy of each pixel
// column's extremes for any range then costs a few look-ups per column instead of a visit of
// every point, which matters when the axes are refitted many times a second to a growing line.
class ChartLine {
public:
    ChartLine() = default;
    explicit ChartLine(QList<QPointF> points);

    QList<QPointF> points() const;
    bool isEmpty() const { return points_.empty(); }
    qsizetype size() const { return points_.size(); }
    const QPointF& last() const { return points_.back(); }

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

    BlockList<QPointF> points_;
    // levels_[k] holds the extremes of the points 2^(k+1)*j .. 2^(k+1)*(j+1)-1, for every run
    // already complete.
    std::vector<BlockList<Extremes>> levels_;
    // The look-ups need x to grow from point to point and y to be comparable; a line that
    // breaks either (a restored file out of order, a NaN) is copied by visiting every point.
    bool ordered_ = true;
};

}  // namespace vrix::solution
