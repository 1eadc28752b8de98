// Opening a project: the Solution stage rebuilt. The monitors come from the project file; the
// charts, the mass flow and the heat balance from what the solver left in the Solution folder.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "base/logger.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "setup/model/solutionrecords.h"
#include "solver/dicttext.h"
#include "solver/presets.h"
#include "solver/stage/chartmath.h"
#include "solver/stage/progressmath.h"
#include "ui_MainWindow.h"

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLineSeries>
#include <QSignalBlocker>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vrix::solution;

namespace {

constexpr int kNameRole = Qt::UserRole + 11;
constexpr int kKindRole = Qt::UserRole + 12;
constexpr int kVariableRole = Qt::UserRole + 13;

void addRestoredMonitor(QTreeWidget* tree, const QString& base, const QString& name,
                        const QString& kind, const QString& variable)
{
    const QString text = monitorTextWithVariable(base, variable);
    auto* item = new QTreeWidgetItem();
    item->setText(0, text);
    item->setToolTip(0, text);
    item->setData(0, kNameRole, name);
    item->setData(0, kKindRole, kind);
    item->setData(0, kVariableRole, variable);
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsEnabled);
    item->setCheckState(0, Qt::Checked);
    tree->addTopLevelItem(item);
}

// Selects the item of exactly that text, else the first; the combo's handlers stay quiet.
QString selectPreset(QComboBox* box, const QString& text)
{
    const QSignalBlocker quiet(box);
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index >= 0 ? index : 0);
    return box->currentText();
}

}  // namespace

void MainWindow::restoreSolutionStage(projectContents& contents)
{
    projectMgr->reloadSolutionData(contents);
    const projectSolutionData data = contents.solutionData.value_or(projectSolutionData());

    {
        QTreeWidget* tree = ui->treeWidget_solution;
        const QSignalBlocker quiet(tree);
        tree->clear();
        tree->setRootIsDecorated(false);
        // The point reads as it did when it was added, so a reopened project looks the same.
        for (const solMonPoint& p : contents.monitoringPoints)
            addRestoredMonitor(tree, monitorPointText(p.name, p.x, p.y, p.z), p.name,
                               QStringLiteral("point"), p.variable);
        for (const solMonFace& f : contents.monitoringFaces)
            addRestoredMonitor(tree, f.name, f.name, QStringLiteral("face"), f.variable);
    }

    QString stability = data.stability.trimmed();
    if (stability.isEmpty())
        stability = QStringLiteral("Default");
    selectedStability =
        selectPreset(ui->comboBox_stability, normalizeStabilityPreset(stability));
    selectedConvergence = selectPreset(ui->comboBox_convergence, data.convergence.trimmed());
    // Opening writes nothing into the solved case: the presets go into it when the user
    // changes one or runs the case.
    presetsToApply = true;

    monitorPoints = contents.monitoringPoints;
    monitorFaces = contents.monitoringFaces;

    restoreResidualChart(data.residualSeries);
    if (ui->graph_monitoring->chart() && monitorXAxis && monitorYAxis) {
        restoreMonitoringHistory(data.monitorSeries);
        ui->graph_monitoring->viewport()->update();
    }

    massImbalance = 0.0;
    netMassFlow = vofEnabled ? readNetMassFlow(projectDir + QStringLiteral("/Solution"))
                             : std::numeric_limits<double>::quiet_NaN();
    refreshMassFlowDisplay();
    const HeatBalanceSample heat = readHeatBalanceFile(projectDir + QStringLiteral("/Solution"));
    updateHeatBalance(heat.heatIn, heat.heatOut, heat.storage, heat.time, heat.reason,
                      heat.radiated);

    // A run read back shows as it ended: the time of each step in the table, the full bar.
    if (!residualHistory.isEmpty()) {
        if (ui->radioButton_setTransient->isChecked()) {
            const QString solution = projectDir + QStringLiteral("/Solution");
            QFile log(solution + QStringLiteral("/log.") + applicationFromControlDict(solution));
            if (log.open(QIODevice::ReadOnly)) {
                residualTimes = logStepTimes(log);
                refreshResidualOutput();
            }
        }
        showProgress(vrix::solution::endedProgress());
    }

    // A project reopened after a run continues it: whatever ran was stopped. One that never
    // ran starts as To Solution left it.
    const bool ran = solutionCaseHasRun(projectDir + QStringLiteral("/Solution"));
    runState = ran ? 2 : 0;
    ui->pushButton_solStart->setText(ran ? tr("Resume") : tr("Run"));
    ui->pushButton_solRestart->setEnabled(ran);
    ui->statusBar->showMessage(tr("Set Monitoring point/face and Run simulation."));
}

void MainWindow::restoreResidualChart(const QList<solProbeSeries>& history)
{
    QChart* chart = ui->graph_residuals->chart();
    if (chart && residualXAxis && residualYAxis) {
        clearResidualChart();
        residualHistory.clear();
        residualTimes.clear();
        residualVariables.clear();
        residualExtremes.max = 1e-10;
        for (const solProbeSeries& entry : history) {
            if (entry.points.isEmpty())
                continue;
            const QString display = residualDisplayName(entry.name);
            auto* series = new QLineSeries();
            series->setName(display + QStringLiteral("-res"));
            chart->addSeries(series);
            series->attachAxis(residualXAxis);
            series->attachAxis(residualYAxis);
            QList<QPointF> plotted;
            plotted.reserve(entry.points.size());
            for (const QPointF& p : entry.points) {
                const int iteration = static_cast<int>(std::lround(p.x()));
                residualHistory.set(iteration, display, p.y());
                if (chartableResidual(p.y()))
                    plotted.append(QPointF(p.x(), std::max(p.y(), 1e-300)));
                residualExtremes.take(iteration, p.y());
            }
            chartData.insert(series, ChartLine(plotted));
            changedSeries.insert(series);
            if (!residualVariables.contains(display))
                residualVariables.append(display);
            residualSeries.insert(display, series);
        }
        if (residualExtremes.leftOut > 0)
            Logger::instance().log(
                1, QStringLiteral("WARN_RESIDUALS"),
                QStringLiteral("%1 of the residuals read are 1e299 or more and are left out of "
                               "the convergence chart; the table keeps them.")
                    .arg(residualExtremes.leftOut));
        resetResidualAxes();
        // The restored run is shown whole, one iteration past its last.
        if (residualExtremes.maxIteration > 0)
            residualXAxis->setRange(0, residualExtremes.maxIteration + 1);
        // The lines are drawn for the range the axes now show.
        flushSolutionCharts();
    }
    refreshResidualOutput();
    ui->graph_residuals->viewport()->update();
}
