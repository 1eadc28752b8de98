// The project reset: every stage emptied so that another project can take the open one's place.
// New and Open run it after the open project's geometry has been saved.
#include "base/logger.h"
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "mesh/stage/meshqualityhistogram.h"
#include "mesh/stage/surfacemesh.h"
#include "mesh/stage/volumemesh.h"
#include "mesh/workflow/mesh.h"
#include "project/projectmanager.h"
#include "setup/model/setup.h"
#include "setup/model/setupconfig.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/vofdialog.h"
#include "setup/dialogs/vofinitdialog.h"
#include "ui_MainWindow.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDir>
#include <QAbstractAxis>

#include <limits>

namespace {

// Empties a chart view's chart and gives it its title back; a view without a chart is left
// alone. True when there was a chart.
bool clearChart(QChartView* view, const QString& title)
{
    QChart* chart = view ? view->chart() : nullptr;
    if (!chart)
        return false;
    chart->removeAllSeries();
    chart->setTitle(title);
    return true;
}

void setAxisRange(QChart* chart, Qt::Orientation orientation, double low, double high)
{
    const QList<QAbstractAxis*> axes = chart->axes(orientation);
    if (!axes.isEmpty())
        axes.first()->setRange(low, high);
}

}  // namespace

void MainWindow::cleanAll()
{
    transformEntityName.clear();
    firstBooleanPick.clear();
    clearPullSelection();

    if (vofDialog)
        vofDialog->hide();
    if (vofInitDialog)
        vofInitDialog->reject();

    if (mesh && mesh->isRunning())
        emit stopToMesh();

    projectDir.clear();
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    undoStack.clear();
    redoStack.clear();
    geometryUpdateInProgress = false;
    historyRestoreInProgress = false;
    historyLocked = false;
    historyDirty = true;
    historyArchiveCache = QJsonObject();
    pendingRenameStep.reset();
    pendingFaceNamesStep.reset();

    emit clearGeoWindow();
    emit clearMeshWindow();
    emit clearSetupWindow();

    if (geo)
        geo->clearAllGeometry();
    if (store)
        store->resetProjectData();
    resetGeometryTree();
    // The sketch dimensions of the old model must not reach the next project's file.
    if (projectMgr && projectMgr->hasSketchDimensions)
        projectMgr->sketchDimensionsJson = QJsonArray();

    if (mesh)
        mesh->resetState();
    ui->lineEdit_gap->setText(QStringLiteral("4"));
    ui->lineEdit_curve->setText(QString::number(16.0, 'g', 12));
    if (volumeMeshDialog)
        volumeMeshDialog->loadZones({});
    if (surfaceMeshDialog)
        surfaceMeshDialog->loadSurfaceRefinements({});
    ui->lineEdit_nodesMesh->clear();
    ui->lineEdit_elementsMesh->clear();
    if (qualityHistogram)
        qualityHistogram->clearDistribution();

    if (setupModel)
        setupModel->resetState();
    // The physics settings that init leaves alone.
    solidMaterial = setupMaterial();
    mixtureGas1Material = mixtureGas2Material = setupMaterial();
    combustionModel = 0;
    speciesMaterials.clear();
    ignition = setupIgnition();
    const setupConfig defaults;
    reactionMechanism = defaults.reaction_mechanism;
    vofEnabled = false;
    surfaceTension = defaults.surface_tension;
    vofInitialConditions.clear();
    phase1Material = phase2Material = setupMaterial();
    if (!libraryFluidMaterials.isEmpty()) {
        fluidMaterial = libraryFluidMaterials.first();
        matPanel({fluidMaterial});
    }
    setSolidMaterial();
    ui->treeWidget_domain->expandAll();
    boundaryTreeClearChildren();

    ui->textOutput_data->clear();
    ui->treeWidget_solution->clear();
    clearChart(ui->graph_residuals, tr("Convergence graph"));
    if (clearChart(ui->graph_monitoring, tr("Monitoring graph"))) {
        setAxisRange(ui->graph_monitoring->chart(), Qt::Horizontal, 0, 10);
        setAxisRange(ui->graph_monitoring->chart(), Qt::Vertical, 0, 1);
    }
    solutionRunState = 0;
    ui->pushButton_solStart->setText(tr("Run"));
    ui->pushButton_solRestart->setEnabled(false);

    ui->treeWidget_Post->clear();
    ui->comboBox_time->clear();
    ui->pushButton_back->setEnabled(false);
    ui->pushButton_forward->setEnabled(false);

    init();
    if (materialDialog)
        materialDialog->setTurbulentFlow(turbulentFlow);
    updateEditActionVisibility();
    Logger::instance().log(0, QString(), QStringLiteral("Project state reset (New Project)."));
}
