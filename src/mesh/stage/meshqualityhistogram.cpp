/*
 * Shows how many cells fall in each quality band as horizontal bars and turns clicks on the rows
 * into a band selection. New data or another measure ends in rebuildChart, which drops the empty
 * bands at both ends and refills the bars, so a row number and a band number differ by firstBin.
 * Pointer events arrive through an event filter on the view's viewport; binAt maps a position to a
 * band, and updateHover or toggleBin acts on it. Selection changes leave through selectionChanged,
 * with -1 when a selection ends.
 */
#include "mesh/stage/meshqualityhistogram.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QHelpEvent>
#include <QHorizontalBarSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>

#include <cmath>

// The order matters near the end: hoverRect must exist before plotAreaChanged is connected,
// because hideHover touches it, and rebuildChart comes last because it uses the axes, the bars and
// the hover rectangle.
MeshQualityHistogram::MeshQualityHistogram(QChartView* chartView, QObject* parent)
    : QObject(parent), view(chartView), viewport_(chartView->viewport())
{
    const QPalette palette = view->palette();
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor mid = palette.color(QPalette::Mid);

    chart_ = new QChart();
    series = new QHorizontalBarSeries(chart_);
    barSet = new QBarSet(QStringLiteral("Cells"));
    for (int i = 0; i < 10; ++i)
        barSet->append(0.0);
    barSet->setBrush(highlight);
    barSet->setBorderColor(Qt::transparent);
    barSet->setSelectedColor(QColor(255, 166, 51));
    series->append(barSet);
    series->setBarWidth(0.85);
    chart_->addSeries(series);
    chart_->legend()->hide();
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setMargins(QMargins(8, 2, 4, 2));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setBackgroundBrush(window);
    chart_->setBackgroundPen(Qt::NoPen);
    chart_->setPlotAreaBackgroundBrush(window.darker(115));
    chart_->setPlotAreaBackgroundVisible(true);

    // Places the bars, one category per row, and stays hidden. The numbers the user reads come
    // from qualityAxis_.
    categoryAxis = new QBarCategoryAxis(chart_);
    for (int i = 0; i < 10; ++i)
        categoryAxis->append(QString::number(i));
    chart_->addAxis(categoryAxis, Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    categoryAxis->setVisible(false);

    qualityAxis_ = new QValueAxis(chart_);
    qualityAxis_->setLabelFormat(QStringLiteral("%.1f"));
    qualityAxis_->setLabelsVisible(true);
    qualityAxis_->setTruncateLabels(false);
    // This axis is not attached to the series, so it moves no bar. rebuildChart gives it the range
    // of the shown bands, with one tick on each row boundary.
    chart_->addAxis(qualityAxis_, Qt::AlignLeft);
    qualityAxis_->setGridLineVisible(false);

    countAxis_ = new QValueAxis(chart_);
    countAxis_->setTitleText(QStringLiteral("Cells"));
    countAxis_->setLabelFormat(QStringLiteral("%.0f"));
    countAxis_->setTickCount(3);
    chart_->addAxis(countAxis_, Qt::AlignBottom);
    series->attachAxis(countAxis_);

    QFont axisFont = view->font();
    axisFont.setPixelSize(10);
    axisFont.setWeight(QFont::Normal);
    for (QValueAxis* axis : {qualityAxis_, countAxis_}) {
        axis->setLabelsFont(axisFont);
        axis->setTitleFont(axisFont);
        axis->setLabelsBrush(text);
        axis->setTitleBrush(text);
        axis->setLinePen(QPen(mid));
        axis->setGridLinePen(QPen(mid));
    }
    chart_->setTitleBrush(text);
    QFont titleFont = chart_->titleFont();
    titleFont.setPixelSize(11);
    chart_->setTitleFont(titleFont);

    view->setChart(chart_);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(240);
    view->setBackgroundBrush(window);

    hoverRect = new QGraphicsRectItem(chart_);
    hoverRect->setPen(Qt::NoPen);
    hoverRect->setBrush(QColor(255, 255, 255, 16));
    hoverRect->setZValue(100);
    // The rectangle lies above the bars, so it must not take mouse buttons meant for them.
    hoverRect->setAcceptedMouseButtons(Qt::NoButton);
    hoverRect->hide();
    // Without tracking, move events would come only while a button is held, and the rows would not
    // light up under a resting hand.
    view->setMouseTracking(true);
    viewport_->setMouseTracking(true);
    viewport_->installEventFilter(this);

    // A new plot area moves the rows, so a highlight drawn for the old one would mark the wrong
    // place.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { hideHover(); });
    // The index counts shown bars, not bands: with firstBin 3, bar 2 is band 5.
    connect(barSet, &QBarSet::clicked, this, [this](int index) {
        if (index >= 0 && index < barSet->count())
            toggleBin(index + firstBin);
    });
    rebuildChart();
}

// The chart belongs to the view once it shows it, and goes with it.
MeshQualityHistogram::~MeshQualityHistogram()
{
    // The pointer is null if the view went first, and then there is no filter left to remove.
    if (viewport_)
        viewport_->removeEventFilter(this);
}

// Refers into distribution_, so the values follow the current measure and change with the next
// setDistribution.
const std::array<qint64, 10>& MeshQualityHistogram::counts() const
{
    return skewnessMode ? distribution_.skewnessBins : distribution_.orthogonalityBins;
}

void MeshQualityHistogram::deselectAll()
{
    barSet->deselectAllBars();
}

void MeshQualityHistogram::hideHover()
{
    // updateHover returns early for the band it already shows; resetting hoverBin makes the next
    // call draw again, even for the same row.
    hoverBin = -1;
    hoverRect->hide();
    viewport_->unsetCursor();
    QToolTip::hideText();
}

void MeshQualityHistogram::setDistribution(const MeshQualityDistribution& distribution)
{
    // Runs before the data is replaced: otherwise rebuildChart would select the same band number
    // again in data of another grid.
    clearSelection();
    distribution_ = distribution;
    rebuildChart();
}

void MeshQualityHistogram::clearDistribution()
{
    clearSelection();
    distribution_ = MeshQualityDistribution{};
    rebuildChart();
}

void MeshQualityHistogram::setSkewnessMode(bool skewness)
{
    // skewnessMode still holds the old measure here, so the signal tells listeners which measure
    // lost its selection. A call with the measure already shown keeps the selection.
    if (skewness != skewnessMode && selectedBin >= 0) {
        selectedBin = -1;
        deselectAll();
        emit selectionChanged(skewnessMode, -1);
    }
    skewnessMode = skewness;
    rebuildChart();
}

void MeshQualityHistogram::clearSelection()
{
    // With nothing selected no signal goes out, so repeated calls are silent.
    if (selectedBin < 0)
        return;
    selectedBin = -1;
    deselectAll();
    emit selectionChanged(skewnessMode, -1);
}

// Maps the occupied span of bands to rows. Counts 0 0 0 4 0 9 0 0 0 0 give first 3 and last 5:
// three rows, the empty band 4 among them, and a quality axis from 0.3 to 0.6 with four ticks.
void MeshQualityHistogram::rebuildChart()
{
    hideHover();
    pressedBin = -1;
    const auto& c = counts();
    qint64 largest = 0;
    for (qint64 v : c)
        largest = std::max(largest, v);
    int first = 0, last = 9;
    // A largest count above zero guarantees a band that stops both loops, so neither needs a
    // bounds check. With all counts zero the ten bands stay.
    if (largest > 0) {
        first = 0;
        while (c[static_cast<size_t>(first)] == 0)
            ++first;
        last = 9;
        while (c[static_cast<size_t>(last)] == 0)
            --last;
    }
    firstBin = first;

    // The axis is off the series while bars and labels are swapped, and goes back once both have
    // the same number of rows.
    series->detachAxis(categoryAxis);
    deselectAll();
    barSet->remove(0, barSet->count());
    categoryAxis->clear();
    for (int band = first; band <= last; ++band) {
        barSet->append(static_cast<double>(c[static_cast<size_t>(band)]));
        categoryAxis->append(QString::number(band - first));
    }
    categoryAxis->setRange(QStringLiteral("0"), QString::number(last - first));
    series->attachAxis(categoryAxis);
    // Removing the bars lost their selected look while selectedBin stayed, so the look is restored
    // without a signal.
    if (selectedBin >= first && selectedBin <= last)
        barSet->selectBar(selectedBin - first);

    qualityAxis_->setRange(first / 10.0, (last + 1) / 10.0);
    qualityAxis_->setTickCount(last - first + 2);
    const double d = static_cast<double>(largest);
    if (largest < 2) {
        countAxis_->setTickCount(2);
        countAxis_->setRange(0, std::max(d, 1.0));
    } else {
        countAxis_->setTickCount(3);
        // An even upper end keeps the middle one of the three ticks whole. A largest count of 7
        // gives 3.85, rounded up to 4, so the ticks are 0, 4 and 8.
        countAxis_->setRange(0, 2 * std::ceil(d * 1.1 * 0.5));
    }

    if (distribution_.cellCount == 0)
        chart_->setTitle(QStringLiteral("No mesh quality data"));
    else
        chart_->setTitle(skewnessMode ? QStringLiteral("Skewness quality")
                                      : QStringLiteral("Orthogonality quality"));

    QString text = skewnessMode
        ? QStringLiteral("Each cell uses its worst face skewness: 1 = ideal, 0 = worst.")
        : QStringLiteral("Each cell uses its worst internal face non-orthogonality: 1 = orthogonal, "
                         "0 = 65 degrees or higher.");
    text += QStringLiteral("\nThe vertical axis runs from the lower edge of the lowest occupied "
                           "quality band to the upper edge of the highest occupied band.");
    if (distribution_.invalidCellCount != 0)
        text += QStringLiteral("\n%1 cells have invalid geometry and are included in the lowest "
                               "quality band.")
                    .arg(QLocale().toString(distribution_.invalidCellCount));
    text += QStringLiteral("\nClick anywhere across a quality row to isolate its cells. Click the "
                           "same row again to restore the mesh.");
    explanation_ = text;
    view->setToolTip(QString());
    view->viewport()->setToolTip(QString());
    const QList<QGraphicsItem*> children = chart_->childItems();
    for (QGraphicsItem* item : children) {
        if (auto* title = dynamic_cast<QGraphicsSimpleTextItem*>(item);
            title && title->font() == chart_->titleFont())
            title->setToolTip(text);
    }
    chart_->update();
}

int MeshQualityHistogram::binAt(const QPoint& viewportPos) const
{
    const QPointF scene = view->mapToScene(viewportPos);
    const QPointF point = chart_->mapFromScene(scene);
    const QRectF plot = chart_->plotArea();
    if (!plot.contains(point) || plot.height() <= 0 || distribution_.cellCount == 0)
        return -1;
    const int rows = barSet->count();
    if (rows < 1)
        return -1;
    // Rows count upwards from the bottom. With the plot's bottom at 200, height 160 and 4 rows, y
    // = 90 gives 2.75, so row 2; with firstBin 3 that is band 5.
    int row = static_cast<int>((plot.bottom() - point.y()) * rows / plot.height());
    // A point exactly on the top edge still lies in the plot and gives row == rows, one too many.
    row = std::clamp(row, 0, rows - 1);
    const int band = row + firstBin;
    // An empty row counts as no row, so it can be neither lit nor pressed.
    return counts()[static_cast<size_t>(band)] != 0 ? band : -1;
}

void MeshQualityHistogram::toggleBin(int band)
{
    if (band < firstBin || band >= firstBin + barSet->count() ||
        counts()[static_cast<size_t>(band)] == 0)
        return;
    if (band == selectedBin) {
        clearSelection();
        return;
    }
    // Going from one band to another sends a single signal with the new band, with no -1 in
    // between.
    deselectAll();
    selectedBin = band;
    barSet->selectBar(band - firstBin);
    emit selectionChanged(skewnessMode, band);
}

void MeshQualityHistogram::updateHover(int band)
{
    // Keeps the tooltip and rectangle from being redone at each mouse move within a row.
    if (band == hoverBin)
        return;
    hoverBin = band;
    if (band < 0) {
        hoverRect->hide();
        viewport_->unsetCursor();
        QToolTip::hideText();
        return;
    }
    const QRectF plot = chart_->plotArea();
    const double h = plot.height() / std::max(1, static_cast<int>(barSet->count()));
    // The inverse of binAt: with bottom 200, rows 50 high and firstBin 3, band 5 has its top at
    // 200 - 3 * 50 = 50.
    hoverRect->setRect(plot.left(), plot.bottom() - (band - firstBin + 1) * h, plot.width(), h);
    hoverRect->show();
    viewport_->setCursor(Qt::PointingHandCursor);
    // The band comes from binAt, which finds none while cellCount is 0, so the percentage below
    // never divides by zero.
    const qint64 count = counts()[static_cast<size_t>(band)];
    QString tip = QStringLiteral("Quality %1–%2: %3 cells (%4%)")
                      .arg(band / 10.0, 0, 'f', 1)
                      .arg((band + 1) / 10.0, 0, 'f', 1)
                      .arg(QLocale().toString(count))
                      .arg(count * 100.0 / static_cast<double>(distribution_.cellCount), 0, 'f', 2);
    tip += band == selectedBin ? QStringLiteral("\nClick this row again to restore the mesh.")
                               : QStringLiteral("\nClick anywhere in this row to show its cells.");
    QToolTip::showText(QCursor::pos(), tip, view);
}

// Returning true keeps an event from the chart view. Moves are passed on; a left press on an
// occupied row is kept, and so is the release that follows it.
bool MeshQualityHistogram::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport's last events (a hide or a leave, then its own destruction) come while the
    // chart view that owns it is being destroyed and is no chart view any more: they are told
    // by the viewport, which is still whole, and none of them reaches through the view.
    if (!viewport_ || watched != viewport_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        updateHover(binAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        return false;
    case QEvent::Leave:
    case QEvent::Hide:
        hideHover();
        pressedBin = -1;
        return false;
    case QEvent::ToolTip: {
        const int band = binAt(static_cast<QHelpEvent*>(event)->pos());
        // Resets hoverBin, so the tip appears again although the pointer has not left the row.
        hideHover();
        if (band >= 0) {
            updateHover(band);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press. Taking it as a press makes two quick
    // clicks toggle twice.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        pressedBin = binAt(mouse->position().toPoint());
        return pressedBin >= 0;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || pressedBin < 0)
            break;
        const int band = binAt(mouse->position().toPoint());
        const int pressed = pressedBin;
        pressedBin = -1;
        // Dragging to another row before letting go cancels the click.
        if (band != pressed)
            return true;
        toggleBin(band);
        // The band is the same but the tip's last sentence depends on the selection; without this
        // reset updateHover would keep the old text.
        hideHover();
        updateHover(band);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
