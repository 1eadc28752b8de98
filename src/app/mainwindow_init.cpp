// The stage panels as a new, empty project shows them. Runs at start and at the end of every
// project reset; it creates nothing and connects nothing.
#include "app/mainwindow.h"
#include "setup/model/setupconfig.h"
#include "ui_MainWindow.h"

#include <QLabel>
#include <QSignalBlocker>

void MainWindow::init()
{
    // The empty model, in the same words the status bar uses once there is geometry.
    showModelExtent(0.0, 0.0, 0.0);

    // Geometry.
    activeGeometryTool = 1;
    pointEntryStep = 0;
    geometryWireframe = false;

    // Mesh.
    ui->pushButton_mesh_native->hide();
    meshNodeCount = meshCellCount = meshOrthoPercent = meshSkewPercent = 0;
    lastMeshRunEnd = MeshRunEnd::None;
    meshStopRequested = false;
    requestedMeshCores = 1;
    ui->progressBar_msh->setValue(0);
    ui->lineEdit_cpumesh->setText(QString::number(requestedMeshCores));

    // Setup: steady, turbulent (SST), incompressible, single-phase flow without heat transfer.
    // The widget writes run the fields' own slots when a value differs from what they show;
    // only the adaptive check box is kept quiet.
    steadyFlow = true;
    steadyIterationsText.clear();
    {
        const QSignalBlocker quiet(ui->checkBox_adaptive);
        ui->checkBox_adaptive->setChecked(false);
    }
    iterationCount = 1000;
    timeStep = 0.1;
    totalTime = 1.0;
    writeInterval = 1;
    turbulentFlow = true;
    turbulenceModel = 2;
    radiationModel = 0;
    acousticModel = 0;
    soundSpeed = 343.0;
    incompressibleFlow = true;
    highSpeedFlow = false;
    gasMixture = false;
    combustionModel = 0;
    speciesMaterials.clear();
    ignition = setupIgnition();
    const setupConfig defaults;
    reactionMechanism = defaults.reaction_mechanism;
    mixtureGas1Material = mixtureGas2Material = setupMaterial();
    vofEnabled = false;
    surfaceTension = defaults.surface_tension;
    vofInitialConditions.clear();
    phase1Material = phase2Material = setupMaterial();
    heatTransfer = false;
    refreshHeatBalanceVisibility();
    coreCount = 1;
    requestedCoreCount = 1;
    simulationType = 1;

    ui->radioButton_setSteady->setChecked(true);
    ui->lineEdit_maxIterations->setText(QString::number(iterationCount));
    ui->lineEdit_timestep->setText(QStringLiteral("0.1"));
    ui->lineEdit_totaltime->setText(QStringLiteral("1"));
    ui->lineEdit_interval->setText(QStringLiteral("1"));
    if (ui->comboBox_simulationType) {
        ui->comboBox_simulationType->setCurrentText(QStringLiteral("Fluid"));
        ui->comboBox_simulationType->setEnabled(true);
    }
    ui->lineEdit_numCore->setText(QString::number(coreCount));

    // Solution.
    runState = 0;
    ui->pushButton_solStart->setText(tr("Run"));
    ui->pushButton_solRestart->setEnabled(false);
    ui->checkBox_autoscale->setChecked(true);
    residualAutoscale = true;
    monitorAutoscale = true;

    // Result.
    coordinateEntryMode = 1;
    resultWireframe = false;
    ui->pushButton_resStream->setChecked(false);

    // Tabs last, so that the window ends on the Geometry page whatever page was current.
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        ui->tabWidget->setTabIcon(i, workIcon);
        ui->tabWidget->setTabEnabled(i, i == 0);
    }
    ui->tabWidget->setCurrentIndex(0);
    // After the tabs: the hint is the Geometry page's.
    ui->statusBar->showMessage(tr("👉 Hint: Enter X/Y/Z to create a point."));

    updatePseudoTransientControls(false);
    updatePhysicsSummary();
}
