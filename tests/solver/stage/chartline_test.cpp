// A chart line kept point by point must draw what a copy made from all its points at once draws,
// whatever range and width it is drawn at: the same points where its points are out of order,
// else the same extremes in every pixel column, each within half a pixel column of its place.
#include "solver/stage/chartline.h"
#include "solver/stage/chartmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace vrix::solution;

namespace {

struct View {
    double x0, x1;
    int columns;
};

// Whole line, zoomed into the middle, starting past the first points, ending before the last,
// one column, and widths that do not divide the point count.
const View kViews[] = {
    {0, 5000, 640}, {1200, 1800, 97}, {300, 5000, 1}, {-50, 2000, 333}, {0, 10, 7},
    {4990, 6000, 50}, {2500, 2500, 100},
};

// Exactly the same points (QPointF's own comparison is fuzzy and never equals a NaN).
testing::AssertionResult samePoints(const QList<QPointF>& a, const QList<QPointF>& b)
{
    const auto same = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
    if (a.size() != b.size())
        return testing::AssertionFailure() << a.size() << " points instead of " << b.size();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same(a[i].x(), b[i].x()) || !same(a[i].y(), b[i].y()))
            return testing::AssertionFailure()
                   << "point " << i << " is (" << a[i].x() << ", " << a[i].y() << ") instead of ("
                   << b[i].x() << ", " << b[i].y() << ")";
    return testing::AssertionSuccess();
}

// The copy draws the picture of the line: points of the line in its order, its first and last
// among them, at most four per pixel column, and a polyline that passes through the height of
// every point of the line near it: within its own pixel column for a copy made from all points
// at once, within another half a column for one made from layout columns.
testing::AssertionResult samePicture(const QList<QPointF>& line, const QList<QPointF>& copy,
                                     const View& v)
{
    const PixelColumns columnOf(v.x0, v.x1, v.columns, line.size());
    if (!columnOf.thins)
        return samePoints(copy, line);
    if (copy.size() > 4 * (v.columns + 2))
        return testing::AssertionFailure() << copy.size() << " points drawn";
    if (copy.isEmpty() || copy.first() != line.first() || copy.last() != line.last())
        return testing::AssertionFailure() << "the ends of the line are not drawn";
    qsizetype at = 0;
    for (const QPointF& p : copy) {
        while (at < line.size() && !(line[at].x() == p.x() && line[at].y() == p.y()))
            ++at;
        if (at == line.size())
            return testing::AssertionFailure()
                   << "(" << p.x() << ", " << p.y() << ") is not a point of the line in its order";
    }
    // Points left and right of the range are one column each.
    const double column = (v.x1 - v.x0) / v.columns;
    qsizetype segment = 0;
    for (const QPointF& p : line) {
        const double near = columnOf(p.x()) < 0 || columnOf(p.x()) >= v.columns
                                ? INFINITY
                                : 1.5 * column;
        const double from = p.x() - near, to = p.x() + near;
        while (segment + 1 < copy.size() && copy[segment + 1].x() < from)
            ++segment;
        bool reached = false;
        for (qsizetype k = segment; !reached && k < copy.size() && copy[k].x() <= to; ++k) {
            const QPointF a = copy[k], b = k + 1 < copy.size() ? copy[k + 1] : copy[k];
            // The segment a-b within from..to.
            auto yAt = [&](double x) {
                return b.x() == a.x() ? a.y() : a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
            };
            const double x0 = std::max(a.x(), from), x1 = std::min(b.x(), to);
            const double y0 = b.x() == a.x() ? a.y() : yAt(x0), y1 = b.x() == a.x() ? b.y() : yAt(x1);
            reached = x0 <= x1 && std::min(y0, y1) <= p.y() && p.y() <= std::max(y0, y1);
        }
        if (!reached)
            return testing::AssertionFailure() << "the height of (" << p.x() << ", " << p.y()
                                               << ") is not drawn near it";
    }
    return testing::AssertionSuccess();
}

void expectSameCopies(ChartLine& line, const char* when)
{
    const QList<QPointF> points = line.points();
    for (const View& v : kViews)
        ASSERT_TRUE(samePicture(points, line.columnExtremes(v.x0, v.x1, v.columns), v))
            << when << ", " << line.size() << " points, view " << v.x0 << ".." << v.x1 << " in "
            << v.columns << " columns";
}

// A line out of order is copied as from scratch.
void expectExactCopies(ChartLine& line, const char* when)
{
    for (const View& v : kViews)
        ASSERT_TRUE(samePoints(line.columnExtremes(v.x0, v.x1, v.columns),
                               columnExtremes(line.points(), v.x0, v.x1, v.columns)))
            << when << ", " << line.size() << " points, view " << v.x0 << ".." << v.x1 << " in "
            << v.columns << " columns";
}

}  // namespace

TEST(ChartLine, CopyMatchesAFromScratchCopyAsPointsComeAndAreReplaced)
{
    // Few distinct values: a column's lowest and highest occur more than once, so the copy
    // must keep the first of equals as a visit from the left does.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 5);
    ChartLine line;
    double x = 0;
    for (int batch = 0; batch < 40; ++batch) {
        const int count = 1 + batch * 7;
        for (int i = 0; i < count; ++i) {
            // Now and then two points share an x: both are kept.
            x += (i % 13 == 0) ? 0.0 : 1.0 + 0.25 * (i % 3);
            line.append(QPointF(x, level(random) * 0.5));
        }
        expectSameCopies(line, "after appending");
        // The solver's latest value of an iteration replaces the one drawn for it.
        line.replaceLast(QPointF(x, level(random) * 0.5 - 1.0));
        expectSameCopies(line, "after replacing the last point");
    }
    ASSERT_GT(line.size(), 4 * 640);
}

TEST(ChartLine, LinesTheLookUpsCannotServeAreCopiedPointByPoint)
{
    struct Case {
        const char* name;
        QList<QPointF> points;
    };
    const double nan = std::nan("");
    QList<QPointF> falling, withNan, backwards;
    for (int i = 0; i < 3000; ++i) {
        falling.append(QPointF(i, std::pow(10.0, -i / 500.0)));
        withNan.append(QPointF(i, i == 1500 ? nan : std::sin(i * 0.1)));
        backwards.append(QPointF(i == 2000 ? 10.0 : double(i), std::cos(i * 0.3)));
    }
    const Case cases[] = {
        {"falling residual", falling},
        {"a NaN in the middle", withNan},
        {"a point out of order", backwards},
    };
    for (const Case& c : cases) {
        const auto expectCopies = &c == &cases[0] ? expectSameCopies : expectExactCopies;
        ChartLine built(c.points);
        EXPECT_TRUE(samePoints(built.points(), c.points)) << c.name;
        expectCopies(built, c.name);
        ChartLine grown;
        for (const QPointF& p : c.points)
            grown.append(p);
        expectCopies(grown, c.name);
    }
    // A replaced last point that steps back before its neighbour.
    ChartLine line(falling);
    line.replaceLast(QPointF(-1, 0.5));
    expectExactCopies(line, "last point moved back");
}

// A run's line drawn as the window draws it, the range refitted to the last iteration at every
// refresh while points come: the copy keeps the picture as its layout columns merge, and stays
// within four points per pixel column however long the line grows.
TEST(ChartLine, GrowingRangeKeepsThePictureAtAnyLength)
{
    ChartLine line;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(0.5, 1.5);
    int refreshes = 0;
    for (int i = 1; i <= 200000; ++i) {
        line.append(QPointF(i, std::pow(10.0, -i / 40000.0) * noise(random)));
        if (i % 997 == 0)
            line.replaceLast(QPointF(i, 2.0));
        if (i % 5000 == 0 || i == 3000) {
            const View view{0, double(i), 1250};
            const QList<QPointF> copy = line.columnExtremes(view.x0, view.x1, view.columns);
            ++refreshes;
            if (i % 50000 == 0 || i == 3000)
                ASSERT_TRUE(samePicture(line.points(), copy, view)) << i << " points";
            else
                ASSERT_LE(copy.size(), 4 * (view.columns + 2));
        }
    }
    // A zoom into the line, then the whole range again.
    const View zoom{150000, 150400, 200};
    ASSERT_TRUE(samePicture(line.points(), line.columnExtremes(zoom.x0, zoom.x1, zoom.columns), zoom));
    const View whole{0, 200000, 1250};
    EXPECT_TRUE(samePicture(line.points(), line.columnExtremes(whole.x0, whole.x1, whole.columns), whole));
    EXPECT_EQ(refreshes, 41);
}
