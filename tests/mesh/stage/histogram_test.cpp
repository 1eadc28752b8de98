#include "mesh/stage/meshqualityhistogram.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QSignalSpy>
#include <QTest>
#include <QLocale>
#include <QToolTip>
#include <QApplication>
#include <QHelpEvent>
#include <QValueAxis>

namespace {

MeshQualityDistribution counts(std::initializer_list<std::pair<int, qint64>> bands, qint64 invalid = 0)
{
    MeshQualityDistribution d;
    for (auto [band, count] : bands) {
        d.orthogonalityBins[static_cast<size_t>(band)] = count;
        d.skewnessBins[static_cast<size_t>(9 - band)] = count;
        d.cellCount += count;
    }
    d.invalidCellCount = invalid;
    return d;
}

class Histogram : public ::testing::Test {
protected:
    QChartView view;
    MeshQualityHistogram h{&view};

    void SetUp() override
    {
        view.resize(320, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Middle of the row of a band, in viewport coordinates.
    QPoint rowCentre(int band)
    {
        const QRectF plot = h.chart()->plotArea();
        const double rowHeight = plot.height() / h.bars()->count();
        const QPointF chartPoint(plot.center().x(), plot.bottom() - (band - h.firstShownBin() + 0.5) * rowHeight);
        return view.mapFromScene(h.chart()->mapToScene(chartPoint));
    }
};

}  // namespace

TEST_F(Histogram, AxesFollowTheOccupiedBands)
{
    EXPECT_EQ(h.chart()->title(), "No mesh quality data");
    EXPECT_EQ(h.bars()->count(), 10);
    EXPECT_DOUBLE_EQ(h.qualityAxis()->max(), 1.0);
    EXPECT_EQ(h.qualityAxis()->tickCount(), 11);
    EXPECT_EQ(h.countAxis()->max(), 1.0);
    EXPECT_EQ(h.countAxis()->tickCount(), 2);

    h.setDistribution(counts({{3, 40}, {7, 101}}));
    EXPECT_EQ(h.chart()->title(), "Orthogonality quality");
    EXPECT_EQ(h.bars()->count(), 5);
    EXPECT_DOUBLE_EQ(h.qualityAxis()->min(), 0.3);
    EXPECT_DOUBLE_EQ(h.qualityAxis()->max(), 0.8);
    EXPECT_EQ(h.qualityAxis()->tickCount(), 6);
    EXPECT_EQ(h.countAxis()->max(), 112.0);
    EXPECT_EQ(h.countAxis()->tickCount(), 3);

    struct Case {
        qint64 largest;
        double top;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 4}, Case{10, 12}, Case{100, 112}, Case{1000, 1100}}) {
        h.setDistribution(counts({{5, c.largest}}));
        EXPECT_EQ(h.countAxis()->max(), c.top) << c.largest;
    }
}

TEST_F(Histogram, ClicksSelectAndRestoreABand)
{
    h.setDistribution(counts({{3, 40}, {7, 101}}, 5));
    EXPECT_TRUE(h.explanation().contains("5 cells have invalid geometry"));
    QSignalSpy selection(&h, &MeshQualityHistogram::selectionChanged);
    QWidget* viewport = view.viewport();

    // An empty row in the middle does nothing; press on one row and release on another neither.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(5));
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(3));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(7));
    EXPECT_EQ(selection.count(), 0);

    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(7));
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection[0], (QList<QVariant>{false, 7}));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(7));
    ASSERT_EQ(selection.count(), 2);
    EXPECT_EQ(selection[1], (QList<QVariant>{false, -1}));

    // A change of measure with a band selected drops it under the old measure first.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(3));
    h.setSkewnessMode(true);
    ASSERT_EQ(selection.count(), 4);
    EXPECT_EQ(selection[3], (QList<QVariant>{false, -1}));
    EXPECT_EQ(h.chart()->title(), "Skewness quality");
    EXPECT_DOUBLE_EQ(h.qualityAxis()->min(), 0.2);

    // A new distribution drops a selection.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(6));
    ASSERT_EQ(selection.count(), 5);
    EXPECT_EQ(selection[4], (QList<QVariant>{true, 6}));
    h.setDistribution(counts({{1, 3}}));
    ASSERT_EQ(selection.count(), 6);
    EXPECT_EQ(selection[5], (QList<QVariant>{true, -1}));
    EXPECT_FALSE(h.explanation().contains("invalid geometry"));
}

TEST_F(Histogram, HoverNamesTheRowUnderThePointer)
{
    // Counts are written in the user's locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::unique_ptr<void, std::function<void(void*)>> restore(
        this, [before](void*) { QLocale::setDefault(before); });
    h.setDistribution(counts({{3, 40}, {7, 1101}}));
    QWidget* viewport = view.viewport();
    auto tipShown = [](bool shown) {
        return QTest::qWaitFor([shown] { return QToolTip::isVisible() == shown; }, 3000);
    };
    auto pointing = [&] {
        return viewport->testAttribute(Qt::WA_SetCursor) &&
               viewport->cursor().shape() == Qt::PointingHandCursor;
    };

    QTest::mouseMove(viewport, rowCentre(7));
    ASSERT_TRUE(tipShown(true));
    EXPECT_EQ(QToolTip::text(),
              "Quality 0.7–0.8: 1,101 cells (96.49%)\nClick anywhere in this row to show its cells.");
    EXPECT_TRUE(pointing());

    // The hint follows the selection at once.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(7));
    EXPECT_EQ(QToolTip::text(),
              "Quality 0.7–0.8: 1,101 cells (96.49%)\nClick this row again to restore the mesh.");

    // An empty row, and leaving the chart, show nothing.
    QTest::mouseMove(viewport, rowCentre(5));
    EXPECT_TRUE(tipShown(false));
    EXPECT_FALSE(pointing());
    QTest::mouseMove(viewport, rowCentre(3));
    ASSERT_TRUE(tipShown(true));
    EXPECT_TRUE(QToolTip::text().startsWith("Quality 0.3–0.4: 40 cells (3.51%)"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_TRUE(tipShown(false));
    EXPECT_FALSE(pointing());

    // A tool tip request over a row answers with the row's own text; elsewhere the view's.
    QHelpEvent overRow(QEvent::ToolTip, rowCentre(3), viewport->mapToGlobal(rowCentre(3)));
    EXPECT_TRUE(QApplication::sendEvent(viewport, &overRow));
    ASSERT_TRUE(tipShown(true));
    EXPECT_TRUE(QToolTip::text().startsWith("Quality 0.3–0.4: 40 cells"));
    QHelpEvent overEmptyRow(QEvent::ToolTip, rowCentre(5), viewport->mapToGlobal(rowCentre(5)));
    QApplication::sendEvent(viewport, &overEmptyRow);
    EXPECT_TRUE(tipShown(false));
}

// In the main window the chart view goes before the histogram, which the window owns: the
// viewport's last events, sent while the view is being destroyed, leave the view alone (run
// under UndefinedBehaviorSanitizer, a touch of the half-destroyed view is reported).
TEST(HistogramTeardown, TheChartViewMayGoFirst)
{
    auto* view = new QChartView;
    MeshQualityHistogram h(view);
    view->resize(320, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    h.setDistribution(counts({{3, 40}}));
    QTest::mouseMove(view->viewport(), view->viewport()->rect().center());
    delete view;
    EXPECT_EQ(h.selected(), -1);
}
