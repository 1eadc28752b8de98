// The Solution stage's set-up: the monitor dialog, the solver, the two charts, the connections
// between them and the window, and the mouse behaviours of the Solution and Result trees and
// the charts.
#include "app/mainwindow.h"
#include "solver/solver.h"
#include "solver/stage/chartmath.h"
#include "solver/stage/monitordialog.h"
#include "ui_MainWindow.h"
#include "widgets/treecheckindicator.h"
#include "widgets/wrappedtreetext.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QValueAxis>

namespace {

struct ChartColours {
    QColor background, plotArea, text, grid;
};

ChartColours chartColours()
{
    const QPalette palette = QApplication::palette();
    return {palette.color(QPalette::Window), palette.color(QPalette::Window).darker(115),
            palette.color(QPalette::WindowText), palette.color(QPalette::Mid)};
}

void styleAxis(QAbstractAxis* axis, const QColor& text, const QColor& grid)
{
    axis->setLabelsBrush(text);
    axis->setTitleBrush(text);
    axis->setLinePen(QPen(text));
    axis->setGridLineVisible(true);
    axis->setGridLinePen(QPen(grid));
}

// An axis labelled with whole numbers ("%d", iterations) gets its ticks on whole numbers, so
// that each label reads the value it marks; any other keeps its fixed ticks.
void fitWholeNumberTicks(QValueAxis* axis)
{
    if (axis->labelFormat() != QLatin1String("%d")) {
        axis->setTickType(QValueAxis::TicksFixed);
        return;
    }
    axis->setTickAnchor(0.0);
    axis->setTickInterval(vrix::solution::iterationTickInterval(axis->max() - axis->min(), 6));
    axis->setTickType(QValueAxis::TicksDynamic);
}

}  // namespace

void MainWindow::makeChart(QChartView* view, const QString& title, const QString& valueTitle,
                           const QString& valueFormat, double low, double high,
                           QValueAxis** xAxis, QValueAxis** valueAxis)
{
    const ChartColours colours = chartColours();
    auto* chart = new QChart();
    chart->setTitle(title);
    chart->legend()->setVisible(true);
    chart->setAnimationOptions(QChart::NoAnimation);

    auto* x = new QValueAxis();
    x->setTitleText(tr("Iteration"));
    x->setLabelFormat(QStringLiteral("%d"));
    x->setRange(0, 10);
    // The ticks must fit the new range before the chart lays the axis out for it: its
    // rangeChanged comes after that layout, which with the old interval of 1 over a range such
    // as 0..500000 makes half a million labels and holds the window for minutes. minChanged and
    // maxChanged come first, also when a zoom moves the range.
    connect(x, &QValueAxis::minChanged, x, [x] { fitWholeNumberTicks(x); });
    connect(x, &QValueAxis::maxChanged, x, [x] { fitWholeNumberTicks(x); });
    connect(x, &QValueAxis::labelFormatChanged, x, [x] { fitWholeNumberTicks(x); });
    chart->addAxis(x, Qt::AlignBottom);
    fitWholeNumberTicks(x);
    auto* y = new QValueAxis();
    y->setTitleText(valueTitle);
    y->setLabelFormat(valueFormat);
    y->setRange(low, high);
    chart->addAxis(y, Qt::AlignLeft);
    *xAxis = x;
    *valueAxis = y;

    chart->setBackgroundBrush(colours.background);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setPlotAreaBackgroundBrush(colours.plotArea);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitleBrush(colours.text);
    chart->legend()->setLabelColor(colours.text);
    styleAxis(x, colours.text, colours.grid);
    styleAxis(y, colours.text, colours.grid);
    view->setBackgroundBrush(colours.background);
    view->setAutoFillBackground(true);
    view->setRenderHint(QPainter::Antialiasing, true);

    view->setChart(chart);
    view->setRubberBand(QChartView::RectangleRubberBand);
    view->viewport()->installEventFilter(this);
}

void MainWindow::initSolution()
{
    monitorDialog = new MonitorDialog(this);
    solver = new Solver(this);
    chartRefreshTimer = new QTimer(this);
    chartRefreshTimer->setSingleShot(true);
    // Ten refreshes a second: under a software renderer a refresh of the window costs tens of
    // milliseconds, and more of them would take the time a streaming run needs for its data.
    chartRefreshTimer->setInterval(100);
    connect(chartRefreshTimer, &QTimer::timeout, this, &MainWindow::flushSolutionCharts);
    progressAnimationHold =
        new vrix::solution::AnimationHold(ui->progressBar_solution, chartRefreshTimer, this);
    chartRefreshPace = new vrix::solution::RefreshPace(
        chartRefreshTimer, {ui->graph_residuals->viewport(), ui->graph_monitoring->viewport()},
        this);
    ui->lineEdit_timestep->setEnabled(false);
    ui->lineEdit_totaltime->setEnabled(false);
    ui->pushButton_solRestart->setEnabled(false);
    // The preset last chosen is the one the combo shows: "Default" names no stability preset.
    selectedStability = ui->comboBox_stability->currentText();
    selectedConvergence = ui->comboBox_convergence->currentText();

    QValueAxis* residualY = nullptr;
    makeChart(ui->graph_residuals, tr("Convergence graph"), tr("Residual"),
              QStringLiteral("%.1e"), 1e-10, 0.01, &residualXAxis, &residualY);
    residualYAxis = residualY;
    residualSeries.clear();
    if (ui->checkBox_logscale->isChecked()) {
        residualLogScale = true;
        on_checkBox_logscale_toggled(true);
    } else {
        residualLogScale = false;
        resetResidualAxes();
    }

    makeChart(ui->graph_monitoring, tr("Monitoring graph"), tr("Value"), QStringLiteral("%.2e"),
              0, 1, &monitorXAxis, &monitorYAxis);
    monitorSeries.clear();
    connect(monitorYAxis, &QValueAxis::rangeChanged, this,
            [this](qreal, qreal) { updateMonitoringAxisLabels(); });
    updateMonitoringAxisLabels();
    updateMonitoringAxisMode();
    ui->checkBox_autoscale->setChecked(true);
    residualAutoscale = monitorAutoscale = true;
    // A zoom shows another range: the drawn copies of the lines are made for it again.
    for (auto [axis, series] : {std::pair{residualXAxis, &residualSeries},
                                std::pair{monitorXAxis, &monitorSeries}})
        connect(axis, &QValueAxis::rangeChanged, this, [this, series = series] {
            for (QLineSeries* s : *series)
                changedSeries.insert(s);
            scheduleChartRefresh();
        });

    ui->treeWidget_solution->viewport()->installEventFilter(this);
    ui->treeWidget_solution->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->treeWidget_solution->setRootIsDecorated(false);
    ui->treeWidget_solution->setIndentation(0);
    // A point's coordinates in feet and its variable are wider than the tree: they wrap.
    wrapTreeItemText(ui->treeWidget_solution);
    // The Result tree's check boxes are told apart from its items by the same filter.
    ui->treeWidget_Post->viewport()->installEventFilter(this);
}

void MainWindow::connectSolutionStage()
{
    connect(this, &MainWindow::projectDirTo, solver, &Solver::setProjectDir);
    connect(this, &MainWindow::stabilityToSolver, solver, &Solver::setStabilityControl);
    connect(this, &MainWindow::convergenceToSolver, solver, &Solver::setConvergenceControl);
    connect(ui->treeWidget_solution, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { onSolutionTreeItemClicked(item); });
    connect(ui->treeWidget_solution, &QTreeWidget::itemChanged, this,
            &MainWindow::onSolutionItemChanged);
    connect(monitorDialog, &MonitorDialog::monitorToMainWin, this, &MainWindow::setMonitor);
    connect(ui->treeWidget_solution, &QWidget::customContextMenuRequested, this,
            &MainWindow::solMenu);
    connect(solver, &Solver::massFlowToMainWin, this, &MainWindow::updateMassFlow);
    connect(solver, &Solver::netMassFlowToMainWin, this, &MainWindow::updateNetMassFlow);
    connect(solver, &Solver::heatBalanceToMainWin, this, &MainWindow::updateHeatBalance);
    connect(solver, &Solver::residualsToMainWin, this, &MainWindow::residualsGraph);
    connect(solver, &Solver::monitorValueToMainWin, this, &MainWindow::monitoringGraph);
    connect(solver, &Solver::statusMessageToMainWin, this, &MainWindow::showSolverStatusMessage);
    connect(solver, &Solver::simFinishedToMainWin, this, &MainWindow::simFinished);
}

void MainWindow::solMenu(const QPoint& pos)
{
    // The tree offers no menu: the request only looks at what lies under the mouse.
    Q_UNUSED(ui->treeWidget_solution->itemAt(pos));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!ui)
        return QMainWindow::eventFilter(watched, event);
    QTreeWidget* tree = nullptr;
    bool* pressedFlag = nullptr;
    if (watched == ui->treeWidget_solution->viewport()) {
        tree = ui->treeWidget_solution;
        pressedFlag = &checkIndicatorPressed.solution;
    } else if (watched == ui->treeWidget_Post->viewport()) {
        tree = ui->treeWidget_Post;
        pressedFlag = &checkIndicatorPressed.post;
    }
    if (tree) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint pos = mouse->position().toPoint();
                *pressedFlag = isOnTreeCheckIndicator(tree, tree->itemAt(pos), pos);
            }
        }
        return QMainWindow::eventFilter(watched, event);
    }

    QChartView* view = nullptr;
    if (watched == ui->graph_residuals->viewport())
        view = ui->graph_residuals;
    else if (watched == ui->graph_monitoring->viewport())
        view = ui->graph_monitoring;
    const QEvent::Type type = event->type();
    // Only a mouse event is read as one: the viewport gets every other kind through here too.
    if (view && view->chart() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
         type == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (type) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::MiddleButton) {
                chartPanning = true;
                chartPanLast = mouse->position().toPoint();
                view->setCursor(Qt::ClosedHandCursor);
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (chartPanning) {
                const QPoint p = mouse->position().toPoint();
                view->chart()->scroll(chartPanLast.x() - p.x(), p.y() - chartPanLast.y());
                chartPanLast = p;
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (chartPanning && mouse->button() == Qt::MiddleButton) {
                chartPanning = false;
                view->unsetCursor();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
