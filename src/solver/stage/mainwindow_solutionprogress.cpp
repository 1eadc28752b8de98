// The Solution stage's progress bar and balance read-outs: how far a run has got (by physical
// time, by iterations or by how fast the residuals fall), the clean stop once every residual
// has converged, and the coloured mass-flow and heat imbalances.
#include "app/mainwindow.h"
#include "base/logger.h"
#include "base/units.h"
#include "setup/model/setup.h"
#include "solver/dicttext.h"
#include "solver/solver.h"
#include "solver/stage/progressmath.h"
#include "ui_MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace vrix::solution;

namespace {
// A heat rate and a mass flow of the balance tool tips, in the chosen unit system.
QString heatRateText(double watts)
{
    return QString::number(powerToDisplay(watts), 'g', 8) + QLatin1Char(' ') + powerUnitLabel();
}

// A flow that is no number (a diverged run's) is told as such, without a unit.
QString massFlowText(double kgPerSecond)
{
    const QString number = QString::number(massFlowToDisplay(kgPerSecond), 'g', 6);
    return std::isfinite(kgPerSecond) ? number + QLatin1Char(' ') + massFlowUnitLabel() : number;
}
}  // namespace

void MainWindow::showProgress(const ProgressView& view)
{
    QProgressBar* bar = ui->progressBar_solution;
    if (bar->minimum() == view.minimum && bar->maximum() == view.maximum &&
        bar->value() == view.value && bar->format() == view.format)
        return;
    // A progress bar whose value moves far enough repaints itself at once, and the repaint of
    // one widget paints every widget of the window waiting to be drawn (the charts of the
    // refresh under way) and puts the whole window on the screen, in the middle of the run's
    // refresh. With its updates held while it changes, the bar is drawn with the rest of the
    // window at the next paint instead.
    const bool hold = bar->updatesEnabled();
    if (hold)
        bar->setUpdatesEnabled(false);
    bar->setRange(view.minimum, view.maximum);
    bar->setValue(view.value);
    bar->setFormat(view.format);
    // Enabled again, the bar asks for its paint.
    if (hold)
        bar->setUpdatesEnabled(true);
}

void MainWindow::resetSmartProgress()
{
    progressPoint.pending = false;
    progressResiduals.reset();
    finalStopRequested = false;
    showProgress(busyProgress());
}

void MainWindow::updateProgressForResidual(int iteration, double timeValue)
{
    const bool transient = ui->radioButton_setTransient->isChecked();
    const bool byIterations = highSpeedFlow || vofEnabled;
    if (transient) {
        if (std::isfinite(timeValue) && totalTime > 0) {
            showProgress(fractionProgress(timeValue / totalTime, QStringLiteral("%p%")));
            return;
        }
    } else if (byIterations && iterationCount > 0) {
        showProgress(fractionProgress(double(iteration) / iterationCount,
                                      vofEnabled ? QStringLiteral("Iteration %p%")
                                                 : QStringLiteral("Pseudo %p%")));
        return;
    }
    updateSmartProgressFromResiduals(iteration);
}

SmartProgressRules MainWindow::smartProgressRules() const
{
    SmartProgressRules rules;
    rules.defaultTolerance = defaultResidualTolerance;
    const bool environmentBuoyancy = setupModel && setupModel->environment.buoyancy;
    rules.conjugate = simulationType == 2;
    rules.thermalMode =
        steadyFlow && heatTransfer && environmentBuoyancy && !gasMixture && !rules.conjugate;
    const bool transient = ui->radioButton_setTransient->isChecked() ||
                           (turbulentFlow && turbulenceModel == 3);
    const bool heatBalanceRun =
        solver && solver->isSteady() && solver->heatBalanceMonitor().active;
    rules.stopAllowed = steadyFlow && !transient && !gasMixture && !highSpeedFlow &&
                        !vofEnabled && !heatBalanceRun;
    if (rules.conjugate)
        rules.minimumIteration =
            steadyFlow && heatTransfer ? std::min(std::max(iterationCount, 1), 1000) : 0;
    else
        rules.minimumIteration =
            heatTransfer && environmentBuoyancy ? std::max(iterationCount, 1) : 0;
    return rules;
}

double MainWindow::residualTolerance(const QString& displayName) const
{
    SmartProgressRules rules = smartProgressRules();
    rules.tolerances = toleranceCache.tolerances(projectDir + QStringLiteral("/Solution"));
    return vrix::solution::residualTolerance(rules, displayName);
}

void MainWindow::updateSmartProgressFromResiduals(int iter)
{
    SmartProgressRules rules = smartProgressRules();
    rules.tolerances = toleranceCache.tolerances(projectDir + QStringLiteral("/Solution"));
    QMap<QString, double> row;
    const bool hasRow = residualHistory.row(iter, &row);
    const SmartProgressResult result =
        smartProgress(iter, progressResiduals, rules, hasRow ? &row : nullptr, residualVariables);
    showProgress(result.view);
    if (result.converged && !finalStopRequested && runState == 1 && solver &&
        solver->isRunning()) {
        finalStopRequested = true;
        Logger::instance().log(
            0, QString(),
            QStringLiteral(
                "Final residual convergence reached at iteration %1. Requesting clean solver stop.")
                .arg(iter));
        solver->requestConvergedStop();
    }
}

void MainWindow::updateMassFlow(double Qin, double Qout)
{
    if (vofEnabled)
        return;
    massInflow = std::abs(Qin);
    massOutflow = std::abs(Qout);
    massImbalance = vrix::solution::flowImbalance(massInflow, massOutflow);
    refreshMassFlowDisplay();
}

void MainWindow::updateNetMassFlow(double flow)
{
    netMassFlow = flow;
    refreshMassFlowDisplay();
}

void MainWindow::refreshMassFlowDisplay()
{
    QLineEdit* field = ui->lineEdit_mf_imbalance;
    field->setReadOnly(true);
    QString tip;
    if (vofEnabled) {
        ui->label_x_26->setText(tr("Net mass flow, %1").arg(massFlowUnitLabel()));
        field->setText(std::isfinite(netMassFlow)
                           ? QString::number(massFlowToDisplay(netMassFlow), 'g', 5)
                           : tr("N/A"));
        field->setStyleSheet(QString());
        tip = tr("Combined mass flow of both VOF phases: inflow minus outflow.\n"
                 "Positive = net inflow; negative = net outflow.\n"
                 "Mass accumulation is not subtracted; this is not a conservation error.");
    } else {
        ui->label_x_26->setText(tr("Mass flow imbalance, %"));
        field->setText(imbalanceText(massImbalance));
        tip = tr("Mass flow imbalance = (inflow - outflow) / inflow, in percent.");
        if (std::isfinite(massImbalance)) {
            field->setStyleSheet(QStringLiteral("color:") + imbalanceColour(massImbalance) +
                                 QLatin1Char(';'));
        } else {
            field->setStyleSheet(QString());
            // The flows are the solver's face-flux sums: a volume flow for an incompressible
            // solver, told here as the mass flow it carries.
            const double toMassFlow = faceFluxToMassFlow(
                applicationFromControlDict(projectDir + QStringLiteral("/Solution")),
                setupModel ? setupModel->fluidMaterial.density : 0.0);
            tip += QLatin1Char('\n') +
                   tr("Not available: the inflow %1 and the outflow %2 give no finite ratio.")
                       .arg(massFlowText(massInflow * toMassFlow),
                            massFlowText(massOutflow * toMassFlow));
        }
    }
    field->setToolTip(tip);
    ui->label_x_26->setToolTip(tip);
}

void MainWindow::updateHeatBalance(double heatIn, double heatOut, double storage, double time,
                                   QString reason, double radiated)
{
    heatSample = HeatBalanceSample{time, heatIn, heatOut, storage,
                                   heatImbalance(heatTransfer, heatIn, heatOut, storage, time,
                                                 reason),
                                   reason, radiated};
    refreshHeatBalanceVisibility();
}

// The read-out and its tool tip are drawn again from the sample, so a change of unit system
// shows the same heat flows in the new unit.
void MainWindow::refreshHeatBalanceVisibility()
{
    refreshMassFlowDisplay();
    const bool visible = heatTransfer && combustionModel == 0;
    ui->label_5->setVisible(visible);
    ui->lineEdit_heat_imbalance->setVisible(visible);
    ui->lineEdit_heat_imbalance->setReadOnly(true);
    if (!heatTransfer)
        heatSample = HeatBalanceSample();
    const HeatBalanceSample& h = heatSample;
    QString tip;
    if (std::isfinite(h.imbalance)) {
        ui->lineEdit_heat_imbalance->setText(imbalanceText(h.imbalance));
        ui->lineEdit_heat_imbalance->setStyleSheet(
            QStringLiteral("color:%1;").arg(imbalanceColour(h.imbalance)));
        tip = tr("Heat imbalance = (input - output) / input.\n"
                 "Sample time/iteration: %1\n"
                 "Input: %2\n"
                 "Output: %3\n"
                 "Stored energy rate: %4 (positive storage is included in output).\n"
                 "Thermal transport uses sensible energy relative to TRef.\n"
                 "Green: below 1%; orange: below 3%; red: 3% or more.")
                  .arg(QString::number(h.time, 'g', 10), heatRateText(h.heatIn),
                       heatRateText(h.heatOut), heatRateText(h.storage));
        if (std::isfinite(h.radiated))
            tip += QLatin1Char('\n') +
                   tr("Radiated out: %1 (included in output).").arg(heatRateText(h.radiated));
    } else {
        ui->lineEdit_heat_imbalance->setText(tr("N/A"));
        ui->lineEdit_heat_imbalance->setStyleSheet(QString());
        // A sample without a balance says why.
        tip = !h.reason.isEmpty()
                  ? h.reason
                  : tr("Heat balance will be available after running with heat-balance "
                       "monitoring enabled.");
    }
    ui->lineEdit_heat_imbalance->setToolTip(tip);
    ui->label_5->setToolTip(tip);
}
