// The stage panels as a new, empty project shows them. Runs at start and at the end of every
// project reset; it creates nothing and connects nothing.
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include <QLabel>
#include <QSignalBlocker>

void MainWindow::init()
{
    extentLabel->setStyleSheet(QStringLiteral("padding-right: 10px;"));
    extentLabel->setText(QStringLiteral("📦 ΔX=0.000 m ΔY=0.000 m ΔZ=0.000 m"));

    // Geometry.
    activeGeometryTool = 1;
    pointEntryStep = 0;
    geometryWireframe = false;
    ui->statusBar->showMessage(tr("👉 Hint: Enter X/Y/Z to create a point."));

    // Mesh.
    ui->pushButton_mesh_native->hide();
    meshNodeCount = meshCellCount = meshOrthoPercent = meshSkewPercent = 0;
    requestedMeshCores = 1;
    ui->progressBar_msh->setValue(0);
    ui->lineEdit_cpumesh->setText(QString::number(requestedMeshCores));

    // Setup. The widget writes run the fields' own slots when a value differs from what they
    // show; only the adaptive check box is kept quiet.
    {
        const QSignalBlocker quiet(ui->checkBox_adaptive);
        ui->checkBox_adaptive->setChecked(false);
    }
    ui->radioButton_setSteady->setChecked(true);
    ui->lineEdit_maxIterations->setText(QString::number(1000));
    ui->lineEdit_timestep->setText(QStringLiteral("0.1"));
    ui->lineEdit_totaltime->setText(QStringLiteral("1"));
    ui->lineEdit_interval->setText(QStringLiteral("1"));
    if (ui->comboBox_simulationType) {
        ui->comboBox_simulationType->setCurrentText(QStringLiteral("Fluid"));
        ui->comboBox_simulationType->setEnabled(true);
    }
    ui->lineEdit_numCore->setText(QString::number(1));

    // Solution.
    solutionRunState = 0;
    ui->pushButton_solStart->setText(tr("Run"));
    ui->pushButton_solRestart->setEnabled(false);
    ui->checkBox_autoscale->setChecked(true);
    residualAutoScale = true;
    monitorAutoScale = true;

    // Result.
    resultEntityKind = 1;
    resultWireframe = false;
    ui->pushButton_resStream->setChecked(false);

    // Tabs last, so that the window ends on the Geometry page whatever page was current.
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        ui->tabWidget->setTabIcon(i, workIcon);
        ui->tabWidget->setTabEnabled(i, i == 0);
    }
    ui->tabWidget->setCurrentIndex(0);
}
