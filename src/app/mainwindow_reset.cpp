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
#include "platform/locations.h"
#include "post/model/post.h"
#include "post/stage/animdialog.h"
#include "project/projectmanager.h"
#include "setup/model/setup.h"
#include "setup/model/setupconfig.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/vofdialog.h"
#include "setup/dialogs/vofinitdialog.h"
#include "solver/solver.h"
#include "ui_MainWindow.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDir>
#include <QValueAxis>

#include <limits>

// Empties the window of one project so that another can take its place. Flags and records of the
// old project go first, then running meshing and solving are told to stop and the project folder
// is let go, and after that geometry, mesh, setup, solver and result state are cleared in workflow
// order. The edit actions are refreshed near the end, from the undo stacks emptied earlier.
// Nothing is saved here: New saves geometry and history before the call and sets the new folder
// after it.
void MainWindow::cleanAll()
{
    // A running animation's frame loop ends without encoding: its project is going away.
    if (animationRunning)
        animationCancelled = true;
    transformEntityName.clear();
    // Save acts on these flags and lists. A flag left set would make the next project's Save store
    // mesh settings or boundary records again, and a list left filled would have it log the old
    // file's records as left out.
    boundaryRecordsReset = false;
    meshSettingsReset = false;
    meshRecordsLeftOut.clear();
    setupRecordsLeftOut.clear();
    savedGeometry.reset();
    geometryRecordsLeftOut.clear();
    openedHistoryKept = false;
    firstBooleanPick.clear();
    clearPullSelection();

    // NaN stands for no value, where 0 would read as a perfect balance. It compares unequal even
    // to itself, so a test for it needs std::isnan.
    netMassFlow = std::numeric_limits<double>::quiet_NaN();
    massImbalance = massOutflow = massInflow = 0.0;

    if (vofDialog)
        vofDialog->hide();
    if (vofInitDialog)
        vofInitDialog->reject();

    // Mesher and solver are only asked to stop here; their resetState() calls follow further down
    // in this same pass.
    if (mesh && mesh->isRunning())
        emit stopToMesh();
    if (solver && solver->isRunning())
        solver->requestStop();

    projectDir.clear();
    vrix::platform::setOpenedProjectFile({});
    // Leaves the old project's folder as working directory, so relative paths no longer resolve
    // inside it. New moves on to its own folder afterwards.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    undoStack.clear();
    redoStack.clear();
    geometryUpdateInProgress = false;
    historyRestoreInProgress = false;
    historyLocked = false;
    // Set, unlike the flags around it, because the archive cache emptied on the next line no
    // longer stands for any history.
    historyDirty = true;
    historyArchiveCache = QJsonObject();
    pendingRenameStep.reset();
    pendingFaceNamesStep.reset();

    emit clearGeoWindow();
    emit clearMeshWindow();
    emit clearSetupWindow();
    emit clearPostWindow();

    // New has already made these two calls before it gets here, so both must cope with a model
    // that is empty.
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
    // Dialogs not built yet are empty already.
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
    solverApplication.clear();
    speciesMaterials.clear();
    ignition = setupIgnition();
    // A default-constructed config supplies the reaction mechanism and surface tension, so their
    // starting values are not repeated here.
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

    // The solver's process ends here, whatever the clean stop above has reached.
    if (solver)
        solver->resetState();
    residualHistory.clear();
    residualTimes.clear();
    residualVariables.clear();
    ui->textOutput_data->clear();
    ui->treeWidget_solution->clear();
    clearResidualChart();
    if (QChart* chart = ui->graph_residuals->chart())
        chart->setTitle(tr("Convergence graph"));
    // A reset starts the largest residual at the smallest one the axes show.
    residualExtremes.max = 1e-10;
    if (ui->graph_residuals->chart())
        resetResidualAxes();
    clearMonitoringChart();
    if (QChart* chart = ui->graph_monitoring->chart()) {
        chart->setTitle(tr("Monitoring graph"));
        // The fixed ranges come after the axis mode, so that they have the last word on an empty
        // chart.
        updateMonitoringAxisMode();
        if (monitorXAxis)
            monitorXAxis->setRange(0, 10);
        if (monitorYAxis)
            monitorYAxis->setRange(0, 1);
    }
    monitorPoints.clear();
    monitorFaces.clear();
    runState = 0;
    presetsToApply = false;
    ui->pushButton_solStart->setText(tr("Run"));
    ui->pushButton_solRestart->setEnabled(false);

    if (post)
        post->clearResults();
    // Save writes these four lists into the result section, so entries left here would end up in
    // the next project's file.
    postPoints.clear();
    postLines.clear();
    postPlanes.clear();
    postPatches.clear();
    postPatchNames.clear();
    ui->treeWidget_Post->clear();
    ui->comboBox_time->clear();
    if (animDialog) {
        animDialog->setTimes({}, QString());
        animDialog->setResultDir(QString());
    }
    ui->pushButton_back->setEnabled(false);
    ui->pushButton_forward->setEnabled(false);

    init();
    // Passed on only after init(), so the dialog gets the flow setting the reset ends with.
    if (materialDialog)
        materialDialog->setTurbulentFlow(turbulentFlow);
    updateEditActionVisibility();
    Logger::instance().log(0, QString(), QStringLiteral("Project state reset (New Project)."));
}
