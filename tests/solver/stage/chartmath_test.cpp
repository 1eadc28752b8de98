#include "base/units.h"
#include "solver/stage/chartmath.h"
#include "solver/stage/residualhistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

using namespace vrix::solution;

TEST(ResidualNames, SolidFieldsReadableAndBack)
{
    EXPECT_EQ(residualDisplayName("solid_T"), "T(solid)");
    EXPECT_EQ(residualDisplayName("solid_h"), "h(solid)");
    EXPECT_EQ(residualDisplayName("T"), "T");
    EXPECT_EQ(residualRawName("T(solid)"), "solid_T");
    EXPECT_EQ(residualRawName("h(solid)"), "solid_h");
    EXPECT_EQ(residualRawName("p_rgh"), "p_rgh");
}

TEST(ResidualAxis, RangesBeforeAndAfterResiduals)
{
    const ResidualExtremes none;
    const AxisRange linear = linearResidualRange(none);
    EXPECT_DOUBLE_EQ(linear.low, 0.0);
    EXPECT_NEAR(linear.high, 0.01099999999, 1e-15);
    const AxisRange log = logResidualRange(none);
    EXPECT_DOUBLE_EQ(log.low, 1e-10);
    EXPECT_DOUBLE_EQ(log.high, 1e-9);

    ResidualExtremes some;
    some.take(3, 0.2);
    some.take(4, 3e-5);
    some.take(5, 0.0);  // a zero residual leaves the smallest positive one alone
    EXPECT_EQ(some.maxIteration, 5);
    EXPECT_DOUBLE_EQ(some.minPositive, 3e-5);
    const AxisRange decades = logResidualRange(some);
    EXPECT_DOUBLE_EQ(decades.low, 1e-5);
    EXPECT_DOUBLE_EQ(decades.high, 1.0);
}

// Residuals from a diverging run up to the largest double, and down to the smallest: a
// residual of 1e299 or more is left out and counted; the axes stay finite and end below
// 1.2e299, and a logarithmic one covers every residual charted, one huge residual included.
TEST(ResidualAxis, RangesStayFiniteAndDrawable)
{
    const double largest = std::numeric_limits<double>::max();
    struct Case {
        std::vector<double> residuals;
        int leftOut;
        double logLow, logHigh;
    } cases[] = {
        {{0.5, 1.5e308}, 1, 0.1, 10.0}, {{1e-3, largest, 1.5e307}, 2, 1e-3, 1e-2},
        {{1e299, 0.5}, 1, 0.1, 10.0},   {{1e298, 0.5}, 0, 0.1, 1e298},
        {{1e-300, 0.1}, 0, 1e-300, 0.1}, {{4.9e-324}, 0, 1e-300, 1e-299},
        {{1.0, 1e-7, 1e20, 1e298}, 0, 1e-7, 1e298},
    };
    for (const Case& c : cases) {
        ResidualExtremes e;
        for (const double r : c.residuals)
            e.take(1, r);
        SCOPED_TRACE(testing::Message() << c.residuals.front() << ", " << c.residuals.back());
        EXPECT_EQ(e.leftOut, c.leftOut);
        const AxisRange log = logResidualRange(e);
        EXPECT_NEAR(std::log10(log.low), std::log10(c.logLow), 1e-9);
        EXPECT_NEAR(std::log10(log.high), std::log10(c.logHigh), 1e-9);
        const AxisRange linear = linearResidualRange(e);
        EXPECT_TRUE(std::isfinite(linear.low) && std::isfinite(linear.high));
        EXPECT_GE(linear.low, 0.0);
        EXPECT_LT(linear.low, linear.high);
        EXPECT_LT(linear.high, 1.2e299);
    }
    // Extremes taken in by other means are held to the same ends.
    ResidualExtremes beyond;
    beyond.minPositive = 1e-5;
    beyond.max = largest;
    EXPECT_DOUBLE_EQ(logResidualRange(beyond).high, 1e299);
    EXPECT_LT(linearResidualRange(beyond).high, 1.2e299);
}

// A label per decade while they fit 20 pixels apart, else every second, third, ... decade.
TEST(ResidualAxis, LogLabelsFitThePlot)
{
    struct Case {
        double low, high, height, base;
    } cases[] = {
        {1e-5, 1, 116, 10}, {1e-10, 1, 116, 100}, {1e-30, 1, 116, 1e6},        {1e-30, 1, 600, 10},
        {1e-10, 1, 0, 10},  {1, 1, 116, 10},      {1e-300, 1e299, 116, 1e120},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(logAxisBase({c.low, c.high}, c.height), c.base)
            << c.low << " " << c.high << " " << c.height;
}

// Ticks of an iteration axis fall on whole numbers: a "%d" label reads what it marks.
TEST(IterationAxis, TicksAreWholeNiceSteps)
{
    struct Case {
        double span;
        double step;
    } cases[] = {{10, 2},  {11, 2},  {57, 10},
                 {4.5, 1}, {0.3, 1}, {125000, 50000},
                 {0, 1},   {-5, 1},  {std::numeric_limits<double>::infinity(), 1}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(iterationTickInterval(c.span, 6), c.step) << c.span;
}

TEST(MonitorAxis, ValueRangePadsAroundTheValues)
{
    struct Case {
        double minY, maxY, low, high;
    } cases[] = {
        {5, 5, 4.75, 5.25},
        {0, 0, -1e-12, 1e-12},
        {1, 3, 0.9, 3.1},
        {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 0, 1},
        {std::nan(""), 2, 0, 1},
        {-1e308, 1e308, 0, 1},
    };
    for (const Case& c : cases) {
        MonitorExtremes e;
        e.minY = c.minY;
        e.maxY = c.maxY;
        const AxisRange r = monitorValueRange(e);
        EXPECT_NEAR(r.low, c.low, 1e-15) << c.minY << " " << c.maxY;
        EXPECT_NEAR(r.high, c.high, 1e-15) << c.minY << " " << c.maxY;
    }
}

TEST(MonitorAxis, LabelFormatFollowsSpanAndMagnitude)
{
    EXPECT_EQ(monitorLabelFormat(0, 200000, 5), "%.2e");
    EXPECT_EQ(monitorLabelFormat(0, 1, 5), "%.2f");
    EXPECT_EQ(monitorLabelFormat(0, 0.0004, 5), "%.2e");
    EXPECT_EQ(monitorLabelFormat(101325, 101325.5, 5), "%.7e");
    EXPECT_EQ(monitorLabelFormat(1, 1, 5), "");
    EXPECT_EQ(monitorLabelFormat(0, std::numeric_limits<double>::infinity(), 5), "");
}

TEST(FuzzyEqual, TwelveDigits)
{
    EXPECT_TRUE(fuzzyEqual(1.0, 1.0 + 1e-13));
    EXPECT_FALSE(fuzzyEqual(1.0, 1.0 + 1e-11));
    EXPECT_TRUE(fuzzyEqual(0.0, 0.0));
    EXPECT_FALSE(fuzzyEqual(0.0, 1e-300));
}

TEST(ResidualTable, EmptyHistoryGivesNoText)
{
    EXPECT_EQ(residualTable({}, {}, {"p"}, false), "");
}

TEST(ResidualTable, HeaderEveryFiveRowsTimeColumnAndGaps)
{
    QMap<int, QMap<QString, double>> history;
    for (int i = 1; i <= 6; ++i)
        history[i]["p"] = 0.5 / i;
    history[6]["T(solid)"] = 1e-3;
    const QMap<int, double> times{{1, 0.1}, {2, 0.2}};
    const QStringList lines =
        residualTable(history, times, {"p", "T(solid)"}, true).split('\n');
    const QString header = "    Iter     Time, s             p      T(solid)";
    ASSERT_EQ(lines.size(), 2 + 5 + 2 + 1);
    EXPECT_EQ(lines[0], header);
    EXPECT_EQ(lines[1], QString(header.size(), '='));
    EXPECT_EQ(lines[2], "       1         0.1      5.00e-01              ");
    EXPECT_EQ(lines[4], "       3           -      1.67e-01              ");
    EXPECT_EQ(lines[7], header);
    EXPECT_EQ(lines[9], "       6           -      8.33e-02      1.00e-03");
}

TEST(ResidualTable, KeepsOnlyTheLastHundredIterations)
{
    QMap<int, QMap<QString, double>> history;
    for (int i = 1; i <= 130; ++i)
        history[i]["U"] = 1.0;
    const QStringList lines = residualTable(history, {}, {"U"}, false).split('\n');
    EXPECT_EQ(lines.size(), 100 + 2 * 20);
    EXPECT_TRUE(lines[2].startsWith("      31")) << lines[2].toStdString();
    EXPECT_TRUE(lines.last().startsWith("     130"));
}

// The history keeps every residual by iteration and variable, whatever order the iterations
// come in: the table's last rows, an iteration's row for the progress bar and a variable's
// column for a redrawn chart read what a map of maps would hold.
TEST(ResidualHistory, KeepsEveryResidualAsAMapOfRowsWould)
{
    ResidualHistory history;
    QMap<int, QMap<QString, double>> expected;
    auto set = [&](int iteration, const QString& name, double value) {
        history.set(iteration, name, value);
        expected[iteration][name] = value;
    };
    for (int i = 1; i <= 5000; ++i) {
        set(i, "U", 1.0 / i);
        if (i % 3 == 0)
            set(i, "p", 2.0 / i);
    }
    set(4000, "U", -1.0);         // replaced
    set(4500, "k", 0.5);          // a variable first seen late
    set(2500, "k", 0.25);         // ... and earlier
    set(0, "p", 9.0);             // an iteration before the first
    set(1234567, "p", 7.0);       // far ahead
    set(4999, "T(solid)", 3e-3);  // an existing row of another variable
    // A run resumed from an earlier iteration, the rows after it still there.
    for (int i = 100; i < 110; ++i)
        set(i, "U", 42.0);
    const QList<int> gaps{1234500, 6000, 4999};
    for (int i : gaps)
        if (!expected.contains(i))
            set(i, "omega", double(i));

    QMap<int, QMap<QString, double>> last;
    for (auto it = std::prev(expected.cend(), 100); it != expected.cend(); ++it)
        last.insert(it.key(), it.value());
    EXPECT_EQ(history.lastRows(100), last);
    for (int i : {0, 1, 3, 105, 2500, 4000, 4999, 6000, 1234567}) {
        QMap<QString, double> row;
        ASSERT_TRUE(history.row(i, &row)) << i;
        EXPECT_EQ(row, expected[i]) << i;
    }
    QMap<QString, double> none;
    EXPECT_FALSE(history.row(5001, &none));
    for (const QString& name : {"U", "p", "k", "T(solid)", "omega"}) {
        QList<std::pair<int, double>> column;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            if (it->contains(name))
                column.append({it.key(), it->value(name)});
        EXPECT_EQ(history.column(name), column) << name.toStdString();
    }
    history.clear();
    EXPECT_TRUE(history.isEmpty());
    EXPECT_TRUE(history.column("U").isEmpty());
}

TEST(MonitorTree, TextsAndNames)
{
    const QString base = monitorPointText("Pnt1", 0.1f, 0.25f, -1.0f);
    EXPECT_EQ(base, "Pnt1 (0.1, 0.25, -1) m");
    EXPECT_EQ(monitorPointText("Pnt2", 0.045f, 1e-5f, 123.456f), "Pnt2 (0.045, 1e-5, 123.456) m");
    const QString umag = monitorTextWithVariable(base, "Umag");
    EXPECT_EQ(umag, "Pnt1 (0.1, 0.25, -1) m  -  Umag");
    EXPECT_EQ(monitorTextWithVariable(monitorBaseText(umag), "p"),
              "Pnt1 (0.1, 0.25, -1) m  -  p");
    EXPECT_EQ(monitorBaseText("inlet  ->  x  -  p"), "inlet");
    // Under the imperial system the list reads feet, as the fields the point was typed in.
    setUnitSystem(1);
    EXPECT_EQ(monitorPointText("Pnt1", 0.3048f, 0.01f, -1.0f),
              "Pnt1 (1, 0.0328084, -3.28084) ft");
    setUnitSystem(0);
    EXPECT_EQ(monitorTextWithVariable("inlet", ""), "inlet");

    struct Case {
        QStringList names;
        QString next;
    } cases[] = {
        {{}, "Pnt1"},
        {{"Pnt1", "Pnt3"}, "Pnt4"},
        {{"Pntx", "pnt2", "Pnt1"}, "Pnt2"},
        {{"inlet", "Pnt10"}, "Pnt11"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextMonitorPointName(c.names), c.next) << c.names.join(',').toStdString();
    EXPECT_EQ(monitorSeriesName(" Pnt1 ", " p "), "Pnt1 [p]");
}

TEST(ColumnExtremes, KeepsEachColumnsFirstLastLowestAndHighest)
{
    QList<QPointF> few{{0, 1}, {1, 2}};
    EXPECT_EQ(columnExtremes(few, 0, 1, 10), few);

    QList<QPointF> many;
    for (int i = 0; i < 1000; ++i)
        many.append(QPointF(i, (i % 10 == 3) ? 5.0 : (i % 10 == 7) ? -5.0 : 0.1 * (i % 10)));
    const QList<QPointF> drawn = columnExtremes(many, 0, 1000, 100);
    ASSERT_LE(drawn.size(), 400);
    EXPECT_EQ(drawn.first(), many.first());
    EXPECT_EQ(drawn.last(), many.last());
    // Every column still reaches both extremes, in the order of the data.
    EXPECT_EQ(std::count_if(drawn.cbegin(), drawn.cend(), [](QPointF p) { return p.y() == 5.0; }),
              100);
    EXPECT_EQ(std::count_if(drawn.cbegin(), drawn.cend(), [](QPointF p) { return p.y() == -5.0; }),
              100);
    EXPECT_TRUE(std::is_sorted(drawn.cbegin(), drawn.cend(),
                               [](QPointF a, QPointF b) { return a.x() < b.x(); }));
}
