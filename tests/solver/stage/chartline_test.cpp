// A chart line kept point by point must draw exactly what a copy made from all its points at
// once draws, whatever range and width it is drawn at.
#include "solver/stage/chartline.h"
#include "solver/stage/chartmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

void expectSameCopies(const ChartLine& line, const char* when)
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
        ChartLine built(c.points);
        EXPECT_TRUE(samePoints(built.points(), c.points)) << c.name;
        expectSameCopies(built, c.name);
        ChartLine grown;
        for (const QPointF& p : c.points)
            grown.append(p);
        expectSameCopies(grown, c.name);
    }
    // A replaced last point that steps back before its neighbour.
    ChartLine line(falling);
    line.replaceLast(QPointF(-1, 0.5));
    expectSameCopies(line, "last point moved back");
}
