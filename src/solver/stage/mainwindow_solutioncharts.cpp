// The Solution stage's residual and monitoring charts and the residual table: every residual
// and monitor value the solver sends is plotted as it arrives, the axes fitted to what is
// drawn, and the charts saved as images when the case goes on to Result.
#include "app/mainwindow.h"
#include "base/fieldunits.h"
#include "base/logger.h"
#include "base/magnitude.h"
#include "base/units.h"
#include "project/projectmanager.h"
#include "ui_MainWindow.h"
#include "widgets/appearance.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <utility>
#include <cmath>

using namespace vrix::solution;

namespace {

QLineSeries* seriesFor(QMap<QString, QLineSeries*>& map, QChart* chart, const QString& key,
                       const QString& name, QAbstractAxis* x, QAbstractAxis* y)
{
    if (QLineSeries* series = map.value(key))
        return series;
    auto* series = new QLineSeries();
    series->setName(name);
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    map.insert(key, series);
    return series;
}

// The unit of a monitor's line by the variable its name ends with ("Pnt1 [Umag]"); null for a
// variable without one (a kinematic pressure, a volume fraction).
const ResultFieldUnit* monitorUnit(const QString& seriesName)
{
    const qsizetype open = seriesName.lastIndexOf(QLatin1Char('['));
    if (open < 0 || !seriesName.endsWith(QLatin1Char(']')))
        return nullptr;
    return resultFieldUnit(seriesName.mid(open + 1, seriesName.size() - open - 2));
}

// A monitor's value as the chart shows it: in the chosen unit system.
double monitorShown(const QString& seriesName, double value)
{
    const ResultFieldUnit* unit = monitorUnit(seriesName);
    return unit ? unit->display(value) : value;
}

// A logarithmic axis labels every decade while the labels fit its chart's plot, and every
// second, third, ... decade where they would not.
void fitLogLabels(QLogValueAxis* axis, const QChart* chart)
{
    axis->setBase(logAxisBase({axis->min(), axis->max()}, chart->plotArea().height()));
}

}  // namespace

MainWindow::PointPlacement MainWindow::placeChartPoint(QLineSeries* series, double x, double y)
{
    ChartLine& data = chartData[series];
    if (!data.isEmpty() && fuzzyEqual(data.last().x(), x)) {
        data.replaceLast(QPointF(x, y));
        changedSeries.insert(series);
        scheduleChartRefresh();
        return PointPlacement::Replaced;
    }
    if (!data.isEmpty() && x < data.last().x())
        return PointPlacement::Dropped;
    data.append(QPointF(x, y));
    changedSeries.insert(series);
    scheduleChartRefresh();
    return PointPlacement::Appended;
}

void MainWindow::forgetPendingPoints(const QMap<QString, QLineSeries*>& series)
{
    for (QLineSeries* s : series) {
        chartData.remove(s);
        changedSeries.remove(s);
    }
}

void MainWindow::redrawSeries(QLineSeries* series)
{
    const auto axes = series->attachedAxes();
    const QValueAxis* x = nullptr;
    for (QAbstractAxis* axis : axes)
        if (axis->orientation() == Qt::Horizontal)
            x = qobject_cast<QValueAxis*>(axis);
    const QChart* chart = series->chart();
    const auto found = chartData.find(series);
    if (found == chartData.end()) {
        series->clear();
        return;
    }
    // A monitor keeps its values in SI; its line shows them in the chosen system. Every
    // conversion is increasing, so the extremes the copy keeps stay the extremes.
    QList<QPointF> points = !x || !chart ? found->points()
                                         : found->columnExtremes(
                                               x->min(), x->max(),
                                               int(std::ceil(chart->plotArea().width())));
    if (chart && chart == ui->graph_monitoring->chart())
        if (const ResultFieldUnit* unit = monitorUnit(series->name()))
            for (QPointF& p : points)
                p.setY(unit->display(p.y()));
    series->replace(points);
}

void MainWindow::scheduleChartRefresh()
{
    if (chartRefreshTimer && !chartRefreshTimer->isActive())
        chartRefreshTimer->start();
}

void MainWindow::flushSolutionCharts()
{
    if (chartRefreshTimer)
        chartRefreshTimer->stop();
    // A series lays out its whole line again for new axes and again for new points. Emptied
    // before its axes move, a series with new points is laid out once, for the new range.
    const QSet<QLineSeries*> changed = std::exchange(changedSeries, {});
    for (QLineSeries* series : changed)
        series->clear();
    if (residualViewDirty) {
        residualViewDirty = false;
        if (residualAutoscale)
            resetResidualAxes();
        refreshResidualOutput();
        ui->graph_residuals->viewport()->update();
    }
    if (monitorViewDirty) {
        monitorViewDirty = false;
        if (monitorAutoscale)
            resetMonitoringAxes();
        ui->graph_monitoring->viewport()->update();
    }
    if (progressPoint.pending) {
        progressPoint.pending = false;
        updateProgressForResidual(progressPoint.iteration, progressPoint.time);
    }
    if (progressAnimationHold)
        progressAnimationHold->release();
    // After the axes: the copies are made for the range they show.
    for (QLineSeries* series : changed)
        redrawSeries(series);
    // The new ranges change the axes' labels, and with them a chart's layout. Laid out now, a
    // chart is drawn once with everything that changed: its scene repaints the whole window the
    // moment it has taken in its changes, and a layout left for later repaints it a second time.
    // (A layout that nothing changed is left as it is.)
    for (QChartView* view : {ui->graph_residuals, ui->graph_monitoring})
        if (QGraphicsLayout* layout = view->chart() ? view->chart()->layout() : nullptr)
            layout->activate();
    // A next refresh (started by the axes this one moved, or a point that came meanwhile) is
    // counted from the moment the window has drawn this one.
    if (chartRefreshPace)
        chartRefreshPace->refreshed();
}

void MainWindow::clearResidualChart()
{
    forgetPendingPoints(residualSeries);
    if (QChart* chart = ui->graph_residuals->chart())
        chart->removeAllSeries();
    residualSeries.clear();
    residualExtremes = ResidualExtremes();
}

void MainWindow::clearMonitoringChart()
{
    forgetPendingPoints(monitorSeries);
    if (QChart* chart = ui->graph_monitoring->chart())
        chart->removeAllSeries();
    monitorSeries.clear();
    monitorExtremes = MonitorExtremes();
    updateMonitoringAxisTitle();
}

// A run from time 0 starts on empty charts and an empty table. The last run's lines would
// otherwise hold the new one back: a point behind the end of its line is not drawn, so the new
// run would show nothing until it passed where the last one stopped.
void MainWindow::clearRunCharts()
{
    if (ui->graph_residuals->chart()) {
        clearResidualChart();
        resetResidualAxes();
        ui->graph_residuals->viewport()->update();
    }
    if (ui->graph_monitoring->chart()) {
        clearMonitoringChart();
        updateMonitoringAxisMode();
        resetMonitoringAxes();
        ui->graph_monitoring->viewport()->update();
    }
    residualHistory.clear();
    residualTimes.clear();
    residualVariables.clear();
    ui->textOutput_data->clear();
}

// The live chart gets each monitor's newest value whenever the solver's output is read, which
// can be one point for many iterations, while the monitor files hold every value. At the end of
// a run the chart is drawn again from those files, as opening the project draws it.
void MainWindow::completeMonitoringChart()
{
    if (!ui->graph_monitoring->chart() || !monitorXAxis || !monitorYAxis || !projectMgr)
        return;
    projectContents monitors;
    monitors.folder = projectDir;
    monitors.simulationType = simulationType;
    monitors.fluidDomain = fluidDomainName;
    monitors.monitoringPoints = monitorPoints;
    monitors.monitoringFaces = monitorFaces;
    QList<solProbeSeries> history = projectMgr->readMonitorHistory(monitors);
    // A line that no file holds keeps what was drawn of it.
    for (auto it = monitorSeries.cbegin(); it != monitorSeries.cend(); ++it) {
        const bool stored =
            std::any_of(history.cbegin(), history.cend(),
                        [&](const solProbeSeries& s) { return s.name == it.key(); });
        const auto drawn = chartData.constFind(it.value());
        if (!stored && drawn != chartData.cend() && !drawn->isEmpty())
            history.append({it.key(), drawn->points()});
    }
    restoreMonitoringHistory(history);
}

QAbstractAxis* MainWindow::makeResidualAxis(bool logarithmic, QChartView* view)
{
    QAbstractAxis* axis = nullptr;
    if (logarithmic) {
        auto* log = new QLogValueAxis();
        log->setBase(10.0);
        log->setMinorTickCount(8);
        log->setMinorGridLineVisible(false);
        log->setLabelFormat(QStringLiteral("%.0e"));
        if (QChart* chart = view->chart()) {
            const auto fit = [log, chart] {
                fitLogLabels(log, chart);
            };
            connect(log, &QLogValueAxis::rangeChanged, log, fit);
            connect(chart, &QChart::plotAreaChanged, log, fit);
        }
        axis = log;
    } else {
        auto* linear = new QValueAxis();
        linear->setLabelFormat(QStringLiteral("%.1e"));
        axis = linear;
    }
    axis->setTitleText(tr("Residual"));
    const QPalette palette = view->palette();
    axis->setLabelsBrush(palette.color(QPalette::WindowText));
    axis->setTitleBrush(palette.color(QPalette::WindowText));
    axis->setLinePen(QPen(palette.color(QPalette::WindowText)));
    axis->setGridLineVisible(true);
    axis->setGridLinePen(QPen(palette.color(QPalette::Mid)));
    return axis;
}

void MainWindow::residualsGraph(int iteration, double residual, QString variable,
                                double timeValue)
{
    QChart* chart = ui->graph_residuals->chart();
    if (!chart || !residualXAxis || !residualYAxis)
        return;
    const QString display = residualDisplayName(variable);
    const double y = std::max(residual, 1e-300);
    if (chartableResidual(residual)) {
        QLineSeries* series =
            seriesFor(residualSeries, chart, display, display + QStringLiteral("-res"),
                      residualXAxis, residualYAxis);
        // An iteration behind the series is not recorded at all.
        if (placeChartPoint(series, iteration, y) == PointPlacement::Dropped)
            return;
    } else if (residualExtremes.leftOut == 0) {
        Logger::instance().log(
            1, QStringLiteral("WARN_RESIDUALS"),
            QStringLiteral("The %1 residual %2 of iteration %3 is left out of the convergence "
                           "chart, which draws residuals below 1e299; the table keeps it. Later "
                           "ones are left out too, without another warning.")
                .arg(display, QString::number(residual, 'g', 6))
                .arg(iteration));
    }
    residualExtremes.take(iteration, residual);
    residualViewDirty = true;

    residualHistory.set(iteration, display, residual);
    if (std::isfinite(timeValue))
        residualTimes[iteration] = timeValue;
    if (!residualVariables.contains(display))
        residualVariables.append(display);

    const QString key = variable.trimmed();
    if (!progressResiduals.first.contains(key))
        progressResiduals.first.insert(key, y);
    progressResiduals.latest.insert(key, y);
    progressPoint = {true, iteration, timeValue};
}

void MainWindow::monitoringGraph(double xValue, double value, QString pointName,
                                 QString variable)
{
    QChart* chart = ui->graph_monitoring->chart();
    if (!chart || !monitorXAxis || !monitorYAxis)
        return;
    // A value the monitor could not compute (a face average over nothing) is not drawn: one
    // NaN would pin the axes to their empty range, and one near the largest double would take
    // their ends past it.
    if (!usableMonitorValue(value) || !usableMonitorValue(xValue))
        return;
    const QString name = monitorSeriesName(pointName, variable);
    const bool newLine = !monitorSeries.contains(name);
    QLineSeries* series =
        seriesFor(monitorSeries, chart, name, name, monitorXAxis, monitorYAxis);
    if (newLine)
        updateMonitoringAxisTitle();
    const PointPlacement placed = placeChartPoint(series, xValue, value);
    if (placed == PointPlacement::Dropped)
        return;
    if (placed == PointPlacement::Appended)
        monitorExtremes.maxX = std::max(monitorExtremes.maxX, xValue);
    const double shown = monitorShown(name, value);
    monitorExtremes.minY = std::min(monitorExtremes.minY, shown);
    monitorExtremes.maxY = std::max(monitorExtremes.maxY, shown);
    monitorViewDirty = true;
}

void MainWindow::updateMonitoringAxisTitle()
{
    if (!monitorYAxis)
        return;
    // Each variable with its unit in the chosen system; one without a unit of its own is in the
    // SI units the solver writes, and says so.
    QStringList units;
    for (auto it = monitorSeries.cbegin(); it != monitorSeries.cend(); ++it) {
        const QString name = it.key();
        const qsizetype open = name.lastIndexOf(QLatin1Char('['));
        const QString variable =
            open < 0 ? QString() : name.mid(open + 1, name.size() - open - 2);
        if (variable.isEmpty())
            continue;
        const ResultFieldUnit* unit = monitorUnit(name);
        const QString entry = QStringLiteral("%1, %2").arg(variable, unit ? unit->label() : tr("SI"));
        if (!units.contains(entry))
            units.append(entry);
    }
    monitorYAxis->setTitleText(units.isEmpty() ? tr("Value")
                                               : tr("Value (%1)").arg(units.join(QStringLiteral("; "))));
}

void MainWindow::refreshChartUnits()
{
    if (!ui->graph_monitoring->chart() || !monitorXAxis || !monitorYAxis)
        return;
    // The lines' values again in the chosen system, the axis fitted to them.
    monitorExtremes.minY = MonitorExtremes().minY;
    monitorExtremes.maxY = MonitorExtremes().maxY;
    for (auto it = monitorSeries.cbegin(); it != monitorSeries.cend(); ++it) {
        const auto data = chartData.constFind(it.value());
        if (data == chartData.cend())
            continue;
        for (const QPointF& p : data->points()) {
            if (!std::isfinite(p.y()))
                continue;
            const double shown = monitorShown(it.key(), p.y());
            monitorExtremes.minY = std::min(monitorExtremes.minY, shown);
            monitorExtremes.maxY = std::max(monitorExtremes.maxY, shown);
        }
        changedSeries.insert(it.value());
    }
    updateMonitoringAxisTitle();
    monitorViewDirty = true;
    flushSolutionCharts();
}

void MainWindow::resetResidualAxes()
{
    if (!ui->graph_residuals->chart() || !residualXAxis || !residualYAxis)
        return;
    residualXAxis->setRange(0, std::max(residualExtremes.maxIteration, 10));
    if (auto* log = qobject_cast<QLogValueAxis*>(residualYAxis)) {
        if (!residualLogScale)
            return;
        const AxisRange r = logResidualRange(residualExtremes);
        log->setTitleText(tr("Residual"));
        log->setLabelFormat(QStringLiteral("%.0e"));
        log->setMinorGridLineVisible(false);
        log->setRange(r.low, r.high);
    } else if (auto* linear = qobject_cast<QValueAxis*>(residualYAxis)) {
        const AxisRange r = linearResidualRange(residualExtremes);
        linear->setTitleText(tr("Residual"));
        linear->setLabelFormat(QStringLiteral("%.1e"));
        linear->setRange(r.low, r.high);
    }
}

void MainWindow::resetMonitoringAxes()
{
    if (!ui->graph_monitoring->chart() || !monitorXAxis || !monitorYAxis)
        return;
    const double least = ui->radioButton_setTransient->isChecked() ? 1.0 : 10.0;
    monitorXAxis->setRange(0, std::max(monitorExtremes.maxX, least));
    const AxisRange r = monitorValueRange(monitorExtremes);
    monitorYAxis->setRange(r.low, r.high);
}

void MainWindow::on_checkBox_logscale_toggled(bool checked)
{
    residualLogScale = checked;
    QChart* chart = ui->graph_residuals->chart();
    if (!chart || !residualXAxis || !residualYAxis)
        return;
    forgetPendingPoints(residualSeries);
    chart->removeAllSeries();
    residualSeries.clear();
    chart->removeAxis(residualYAxis);
    residualYAxis->deleteLater();
    residualYAxis = makeResidualAxis(checked, ui->graph_residuals);
    chart->addAxis(residualYAxis, Qt::AlignLeft);
    residualExtremes = ResidualExtremes();
    for (const QString& name : residualVariables) {
        QLineSeries* series = seriesFor(residualSeries, chart, name,
                                        name + QStringLiteral("-res"), residualXAxis,
                                        residualYAxis);
        changedSeries.insert(series);
        QList<QPointF> points;
        for (const auto& [iteration, value] : residualHistory.column(name)) {
            const double y = std::max(value, 1e-300);
            if (chartableResidual(value))
                points.append(QPointF(iteration, y));
            // As a residual arriving from the run: a zero one does not stretch the axis.
            residualExtremes.take(iteration, value);
        }
        chartData.insert(series, ChartLine(points));
    }
    residualViewDirty = true;
    flushSolutionCharts();
}

void MainWindow::on_checkBox_autoscale_toggled(bool checked)
{
    residualAutoscale = monitorAutoscale = checked;
    if (checked) {
        resetResidualAxes();
        resetMonitoringAxes();
    }
}

void MainWindow::updateMonitoringAxisMode()
{
    if (!monitorXAxis)
        return;
    const bool transient = ui->radioButton_setTransient->isChecked();
    monitorXAxis->setTitleText(transient ? tr("Time, s") : tr("Iteration"));
    monitorXAxis->setLabelFormat(transient ? QStringLiteral("%.3g") : QStringLiteral("%d"));
}

void MainWindow::updateMonitoringAxisLabels()
{
    if (!monitorYAxis)
        return;
    const QString format =
        monitorLabelFormat(monitorYAxis->min(), monitorYAxis->max(), monitorYAxis->tickCount());
    if (!format.isEmpty())
        monitorYAxis->setLabelFormat(format);
}

void MainWindow::refreshResidualOutput()
{
    QScrollBar* horizontal = ui->textOutput_data->horizontalScrollBar();
    const int column = horizontal->value();
    const QString table = residualTable(residualHistory.lastRows(kResidualTableRows), residualTimes,
                                        residualVariables, ui->radioButton_setTransient->isChecked());
    QTextDocument* document = ui->textOutput_data->document();
    if (table.isEmpty() || document->isEmpty()) {
        ui->textOutput_data->setPlainText(table);
    } else {
        // Replaced in place: emptying the document first would hide the scroll bars and show
        // them again, a second layout of the whole box on every refresh. The box is read-only,
        // so the edit keeps no undo step.
        document->setUndoRedoEnabled(false);
        QTextCursor cursor(document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(table);
    }
    QScrollBar* vertical = ui->textOutput_data->verticalScrollBar();
    vertical->setValue(vertical->maximum());
    horizontal->setValue(column);
}

void MainWindow::saveChartImage(QChartView* view, QString filePath)
{
    if (!view || !view->chart())
        return;
    flushSolutionCharts();
    const QSize size = view->size();
    view->resize(1200, 700);
    // The image goes into the printed report: light, whatever the window's look.
    Appearance::drawChartForPrint(view->chart(), view, [view, &filePath] {
        view->chart()->update();
        view->repaint();
        view->grab().save(filePath);
    });
    view->resize(size);
    view->chart()->update();
    view->repaint();
}

void MainWindow::saveMonitoringChartImage(const QString& filePath)
{
    if (unitSystem() != 1 || !monitorYAxis) {
        saveChartImage(ui->graph_monitoring, filePath);
        return;
    }
    // The report is in SI, pictures included: the chart is drawn in SI for the image and in the
    // window's units again afterwards. A range the user holds (autoscale off) keeps its place
    // on the lines, converted while every line has the same unit, else fitted to them.
    const double low = monitorYAxis->min();
    const double high = monitorYAxis->max();
    QSet<const ResultFieldUnit*> units;
    for (auto it = monitorSeries.cbegin(); it != monitorSeries.cend(); ++it)
        units.insert(monitorUnit(it.key()));
    const ResultFieldUnit* unit = units.size() == 1 ? *units.cbegin() : nullptr;
    const double siLow = unit ? unit->fromDisplayed(low) : low;
    const double siHigh = unit ? unit->fromDisplayed(high) : high;
    {
        const ScopedUnitSystem si(0);
        refreshChartUnits();
        if (!monitorAutoscale && units.size() <= 1)
            monitorYAxis->setRange(siLow, siHigh);
        else if (!monitorAutoscale)
            resetMonitoringAxes();
        saveChartImage(ui->graph_monitoring, filePath);
    }
    refreshChartUnits();
    if (!monitorAutoscale)
        monitorYAxis->setRange(low, high);
}
