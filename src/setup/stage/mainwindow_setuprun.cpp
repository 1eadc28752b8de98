// The Setup stage's run settings: labels, hints and defaults that follow the physics, and the
// fields writing back into the run state.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "setup/stage/runsettings.h"
#include "ui_MainWindow.h"

#include <QSignalBlocker>

void MainWindow::updatePseudoTransientControls(bool applyDefaults)
{
    const RunPhysics physics{ui->radioButton_setSteady->isChecked(),
                             ui->checkBox_adaptive->isChecked(), highSpeedFlow, gasMixture,
                             vofEnabled};
    const RunControls c = runControls(physics);
    if (c.uncheckAdaptive) {
        const QSignalBlocker quiet(ui->checkBox_adaptive);
        ui->checkBox_adaptive->setChecked(false);
    }
    ui->checkBox_adaptive->setEnabled(c.adaptiveEnabled);
    ui->checkBox_adaptive->setToolTip(c.adaptiveToolTip);
    ui->checkBox_adaptive->setProperty("helpTopic", QStringLiteral("Setup/iterations.html"));
    ui->label_maxiterations->setText(c.iterationsLabel);
    ui->label_timestep->setText(c.timeStepLabel);
    ui->lineEdit_timestep->setEnabled(c.timeStepEnabled);
    ui->lineEdit_timestep->setToolTip(c.timeStepToolTip);
    ui->lineEdit_totaltime->setEnabled(c.totalTimeEnabled);
    ui->lineEdit_interval->setEnabled(c.intervalEnabled);
    ui->lineEdit_interval->setToolTip(c.intervalToolTip);
    if (!applyDefaults)
        return;
    const RunTexts texts{ui->lineEdit_maxIterations->text(), ui->lineEdit_timestep->text()};
    const RunTexts wanted = runDefaults(physics, texts);
    // The fields' own handlers store the new values.
    if (wanted.iterations != texts.iterations)
        ui->lineEdit_maxIterations->setText(wanted.iterations);
    if (wanted.timeStep != texts.timeStep)
        ui->lineEdit_timestep->setText(wanted.timeStep);
}

void MainWindow::on_radioButton_setSteady_clicked()
{
    // Back from a transient run, the steady run gets its own length again: the field held the
    // transient run's count, which no steady run should inherit.
    if (!steadyFlow) {
        const QString steadyIterations =
            iterationsBackToSteady(steadyIterationsText, highSpeedFlow, gasMixture);
        if (steadyIterations != ui->lineEdit_maxIterations->text())
            ui->lineEdit_maxIterations->setText(steadyIterations);
    }
    steadyFlow = true;
    updateMonitoringAxisMode();
    updatePseudoTransientControls(true);
    const QString iterations =
        iterationsAfterSteady(ui->lineEdit_maxIterations->text(), highSpeedFlow, gasMixture);
    if (iterations != ui->lineEdit_maxIterations->text())
        ui->lineEdit_maxIterations->setText(iterations);
    iterationCount = iterationsOfText(ui->lineEdit_maxIterations->text());
    timeStep =
        ui->lineEdit_timestep->isEnabled() ? decimalOfText(ui->lineEdit_timestep->text()) : 0.0;
    manageTabs(QStringLiteral("setup"));
}

void MainWindow::on_radioButton_setTransient_clicked()
{
    rememberSteadyIterations();
    steadyFlow = false;
    updateMonitoringAxisMode();
    updatePseudoTransientControls(false);
    const QString iterations =
        iterationsAfterTransient(ui->lineEdit_maxIterations->text(), gasMixture);
    if (iterations != ui->lineEdit_maxIterations->text())
        ui->lineEdit_maxIterations->setText(iterations);
    if (vofEnabled)
        applyTwoPhaseTransientDefaults();
    iterationCount = iterationsOfText(ui->lineEdit_maxIterations->text());
    timeStep = decimalOfText(ui->lineEdit_timestep->text());
    totalTime = decimalOfText(ui->lineEdit_totaltime->text());
    writeInterval = writeIntervalOfText(ui->lineEdit_interval->text());
    manageTabs(QStringLiteral("setup"));
}

void MainWindow::applyTwoPhaseTransientDefaults()
{
    // A fixed step of the single-phase default (0.1 s) carries the interface across many cells
    // per step and the run blows up within a few steps; adaptive steps follow the Courant limits
    // from the case's small first step.
    ui->checkBox_adaptive->setChecked(true);
    const QString iterations = twoPhaseIterationsPerStep(ui->lineEdit_maxIterations->text());
    if (iterations != ui->lineEdit_maxIterations->text())
        ui->lineEdit_maxIterations->setText(iterations);
    updatePseudoTransientControls(false);
}

void MainWindow::rememberSteadyIterations()
{
    if (steadyFlow)
        steadyIterationsText = ui->lineEdit_maxIterations->text();
}

void MainWindow::on_lineEdit_maxIterations_textChanged(const QString& text)
{
    iterationCount = iterationsOfText(text);
    manageTabs(QStringLiteral("setup"));
}

void MainWindow::on_lineEdit_timestep_textChanged(const QString& text)
{
    timeStep = decimalOfText(text);
    manageTabs(QStringLiteral("setup"));
}

void MainWindow::on_lineEdit_totaltime_textChanged(const QString& text)
{
    totalTime = decimalOfText(text);
    manageTabs(QStringLiteral("setup"));
}

void MainWindow::on_lineEdit_interval_textChanged(const QString& text)
{
    writeInterval = writeIntervalOfText(text);
    manageTabs(QStringLiteral("setup"));
}

void MainWindow::on_lineEdit_numCore_textChanged(const QString& text)
{
    requestedCoreCount = coreCountOfText(text);
    manageTabs(QStringLiteral("setup"));
}
