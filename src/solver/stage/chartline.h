#pragma once

#include <QList>
#include <QPointF>

#include <cmath>
#include <utility>
#include <vector>

namespace vrix::solution {

struct PixelColumns;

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

// Every point of a chart line, kept with what drawing it needs, updated as points come: the line
// laid out in columns of a fixed width (a power of two, half a pixel column or less of the range
// last drawn) with each column's first, lowest, highest and last point, and the lowest and
// highest point of each aligned run of 2, 4, 8, ... points. A copy for drawing the line over a
// range its columns fit (the axes refitted many times a second to a growing line) is made from
// the columns, at a cost that does not grow with the points; a copy for any other range costs a
// few look-ups of the runs per pixel column instead of a visit of every point.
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

    // A copy that draws the same picture as columnExtremes(points(), x0, x1, columns): per pixel
    // column its first, last, lowest and highest point, a point counted in the column its
    // layout column starts in (less than half a pixel column to the left of its own at most).
    // The layout columns follow the range: the copy is not const.
    QList<QPointF> columnExtremes(double x0, double x1, int columns);

private:
    using Extremes = std::pair<qsizetype, qsizetype>;  // indices of the lowest and highest point
    Extremes combine(Extremes left, Extremes right) const;
    Extremes extremesOf(qsizetype first, qsizetype last) const;
    // The copy made by look-ups of the runs, exactly that of chartmath's columnExtremes.
    QList<QPointF> columnExtremesByRuns(const PixelColumns& columnOf) const;

    // A layout column: its first, lowest, highest and last point (first -1: no point yet).
    struct Column {
        qsizetype first = -1, low = -1, high = -1, last = -1;
    };
    // Takes the point at `index` into its layout column; drops the layout when the line grows
    // past the columns it may have.
    void layOut(qsizetype index);
    // Lays the whole line out anew in columns `width` wide; false when it would need more
    // columns than `most`.
    bool layOutAll(double width, qsizetype most);
    qint64 layoutColumnOf(double x) const { return qint64(std::floor(x / layoutWidth_)); }
    // Builds the runs the point at `index` completes, from the point's level up.
    void completeRuns(qsizetype index);

    BlockList<QPointF> points_;
    // levels_[k] holds the extremes of the points 2^(k+1)*j .. 2^(k+1)*(j+1)-1, for every run
    // already complete.
    std::vector<BlockList<Extremes>> levels_;
    // The look-ups and the layout need x to grow from point to point and y to be comparable; a
    // line that breaks either (a restored file out of order, a NaN) is copied by visiting every
    // point.
    bool ordered_ = true;
    // The layout: its columns' width (0: none), the number of the first column (x / width,
    // rounded down), and the columns from there to the last point's.
    double layoutWidth_ = 0;
    qint64 layoutBase_ = 0;
    qsizetype layoutMost_ = 0;
    std::vector<Column> layout_;
};

}  // namespace vrix::solution
