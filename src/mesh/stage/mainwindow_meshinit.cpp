// The Mesh stage's set-up in the main window: its objects, the automatic refinement fields, the
// validators of its numeric fields and its connections.
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include "base/logger.h"
#include "base/units.h"
#include "mesh/stage/meshqualityhistogram.h"
#include "mesh/stage/meshwindow.h"
#include "mesh/stage/surfacemesh.h"
#include "mesh/stage/volumemesh.h"
#include "mesh/workflow/mesh.h"
#include "project/projectmanager.h"
#include "platform/prompt.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLocale>
#include <QMetaObject>

// The order here matters. updateCellSizeUnits ends in the cell-size slot, which uses both meshView
// and mesh, so both are set before it is called. connectMeshStage uses mesh, meshView and
// qualityHistogram as senders and receivers, so it must run after this method.
void MainWindow::initMesh()
{
    registerMeshRecordTypes();
    registerMeshQualityTypes();
    // At this point the workflow object is not yet created. The estimate copes with a null mesh by
    // falling back to volume and cell size alone.
    updateEstimatedCellCount();
    mesh = new Mesh(this);
    // The window's stage changes and the workflow's sections of the project file go through
    // one writer, so that neither is written over the other.
    mesh->setProjectWriter(projectMgr);
    initAutomaticRefinementFields();
    meshView = ui->meshViewer;
    updateCellSizeUnits();
    for (QLineEdit* field : {ui->lineEdit_nodesMesh, ui->lineEdit_elementsMesh}) {
        field->setReadOnly(true);
        field->setFocusPolicy(Qt::NoFocus);
    }
    qualityHistogram = new MeshQualityHistogram(ui->chartView, this);
    // Switching the pair emits toggled from the button that goes off as well as from the one that
    // goes on. Testing checked lets just the newly chosen button set the mode.
    connect(ui->radioButton_ortho, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            qualityHistogram->setSkewnessMode(false);
    });
    connect(ui->radioButton_skew, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            qualityHistogram->setSkewnessMode(true);
    });
    ui->radioButton_ortho->setToolTip(tr("Cell orthogonality quality: 1 is best."));
    ui->radioButton_skew->setToolTip(tr("Cell skewness quality: 1 is best."));
    // Connecting a signal does not replay the button's present state, so the first mode is read
    // from the button directly.
    qualityHistogram->setSkewnessMode(ui->radioButton_skew->isChecked());
}

// Fills the two fields and ties them to applyAutomaticRefinementSettings, which parses and
// range-checks the text again. The validators restrict typing, while that method decides what is
// accepted.
void MainWindow::initAutomaticRefinementFields()
{
    ui->lineEdit_gap->setValidator(new QIntValidator(0, 100, ui->lineEdit_gap));
    // One validator range cannot leave out the stretch between 0 and 0.5. Typing 0.3 passes here
    // but is refused by applyAutomaticRefinementSettings, which takes 0 or 0.5 to 60.
    auto* curve = new QDoubleValidator(0.0, 60.0, 12, ui->lineEdit_curve);
    curve->setNotation(QDoubleValidator::StandardNotation);
    // The C locale fixes the dot as decimal separator whatever the system language, matching the
    // QLocale::c() parse in applyAutomaticRefinementSettings. Rejecting group separators stops a
    // comma from being taken as one.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    curve->setLocale(c);
    ui->lineEdit_curve->setValidator(curve);
    ui->lineEdit_gap->setText(QStringLiteral("4"));
    ui->lineEdit_curve->setText(QStringLiteral("16"));
    ui->lineEdit_gap->setPlaceholderText(tr("Off"));
    ui->lineEdit_curve->setPlaceholderText(tr("Off"));
    ui->label_curve->setText(tr("Curvature angle, °"));
    // Six halvings give 2^6 = 64, so with a global size of 64 mm the stated limit is 1 mm. The
    // leading space is needed because the text is appended to both tooltips.
    const QString limits =
        tr(" Refinement is limited to six levels below the global cell size (size / 64) and the "
           "mesh cell budget. Targets are approximate; the surface tessellation must resolve the "
           "feature.");
    ui->lineEdit_gap->setToolTip(
        tr("Minimum target cells across narrow gaps between nearly parallel opposing surfaces. "
           "Only adds refinement; an already finer global mesh is retained. Enter 1–100; 0 or "
           "blank disables gap refinement.") + limits);
    ui->lineEdit_curve->setToolTip(
        tr("Target maximum change in surface-normal direction per cell, in degrees. Smaller "
           "angles produce finer refinement. Enter 0.5–60 degrees; 0 or blank disables curvature "
           "refinement.") + limits);
    // Passing false keeps a finished edit silent: a refused value is not handed to the mesh and no
    // prompt opens. startMeshGeneration applies the fields again with true, and there a refusal is
    // explained and stops the run.
    for (QLineEdit* field : {ui->lineEdit_gap, ui->lineEdit_curve})
        connect(field, &QLineEdit::editingFinished, this,
                [this] { applyAutomaticRefinementSettings(false); });
}

// Joins the window, the workflow and the view. Requests travel from window signals to mesh or
// meshView, and results come back through the lambdas that update the window's run state,
// statistics and buttons.
void MainWindow::connectMeshStage()
{
    connect(this, &MainWindow::clearMeshWindow, meshView, &meshWindow::clearMeshWindow);
    connect(this, &MainWindow::projectDirTo, mesh, &Mesh::setPath);
    connect(this, &MainWindow::geoToMeshWindow, meshView, &meshWindow::setGeoView);
    // The volume is kept because the estimate is also recomputed on cell-size, unit and refinement
    // changes, when the view sends nothing.
    connect(meshView, &meshWindow::geometryVolumeChanged, this, [this](double volume) {
        meshGeometryVolume = volume;
        updateEstimatedCellCount();
    });
    connect(this, &MainWindow::meshToMeshWin, meshView, &meshWindow::setMeshView);
    connect(mesh, &Mesh::meshToMeshWin, meshView, &meshWindow::setMeshView);
    connect(meshView, &meshWindow::sharpFractionToMesh, mesh, &Mesh::setSharpFraction);
    // The run entry points of the meshing workflow, reached by name.
    connect(this, &MainWindow::meshSetToMesh, mesh, [this](double meshSize, int numCore) {
        QMetaObject::invokeMethod(mesh, "setAndRunMesh", Q_ARG(double, meshSize), Q_ARG(int, numCore));
    });
    connect(this, &MainWindow::nativeMeshSetToMesh, mesh, [this](double meshSize) {
        QMetaObject::invokeMethod(mesh, "setAndRunNativeSurface", Q_ARG(double, meshSize));
    });
    connect(mesh, &Mesh::nativeSurfaceReady, this,
            [this](const QString& file) { meshView->setNativeSurfaceView(file); });
    // The queued connection lets the code that emitted the failure return before the prompt opens.
    // A direct call would hold the workflow inside its own signal until the user closed the box.
    connect(
        mesh, &Mesh::nativeMeshFailed, this,
        [this](const QString& reason) {
            vrix::Prompt::warning(this, tr("Native meshing stopped"), reason);
        },
        Qt::QueuedConnection);
    connect(mesh, &Mesh::meshStatToMainWin, this, &MainWindow::updateMeshStat);
    connect(meshView, &meshWindow::meshQualityChanged, this,
            [this](const MeshQualityDistribution& distribution) {
                if (qualityHistogram)
                    qualityHistogram->setDistribution(distribution);
            });
    // Selection works in both directions: bars picked in the histogram show their cells in the
    // view, and clearing the selection in the view clears it in the histogram.
    connect(qualityHistogram, &MeshQualityHistogram::selectionChanged, meshView,
            &meshWindow::showQualityCells);
    connect(meshView, &meshWindow::qualitySelectionCleared, qualityHistogram,
            &MeshQualityHistogram::clearSelection);
    connect(mesh, &Mesh::updProgressToMainWin, this, &MainWindow::on_progressBar_msh_valueChanged);
    connect(this, &MainWindow::stopToMesh, mesh, &Mesh::abortMeshGeneration);
    connect(this, &MainWindow::wireframeToMeshWin, meshView, &meshWindow::setWFMesh);
    connect(this, &MainWindow::sectionToMeshWin, meshView, &meshWindow::setSection);
    // Buttons follow the axis the view reports, and 0 leaves all three off. setChecked does not
    // emit clicked, so the section slots are not run again and no loop arises.
    connect(meshView, &meshWindow::sectionChanged, this, [this](int axis, double) {
        ui->pushButton_Xc->setChecked(axis == 1);
        ui->pushButton_Yc->setChecked(axis == 2);
        ui->pushButton_Zc->setChecked(axis == 3);
    });
    // Both buttons get their own text back because startMeshGeneration turns both into Break,
    // whichever started the run.
    connect(mesh, &Mesh::meshFinished, this, [this](bool ok) {
        meshGenerationRunning = false;
        ui->pushButton_mshGenerate->setText(QStringLiteral("Generate"));
        ui->pushButton_mesh_native->setText(tr("Mesh (native)"));
        // Success is tested first, so a run that completes although Break was pressed counts as
        // Finished. The stop request is read here before it is cleared below; the reverse order
        // would turn stopped runs into failed ones.
        lastMeshRunEnd = ok                  ? MeshRunEnd::Finished
                         : meshStopRequested ? MeshRunEnd::Stopped
                                             : MeshRunEnd::Failed;
        meshStopRequested = false;
        if (lastMeshRunEnd == MeshRunEnd::Finished) {
            const QStringList empty = emptyZoneNotices();
            for (const QString& notice : empty)
                Logger::instance().log(1, QString(), notice);
            // A native run gets its own message without the invitation to Setup. Empty-zone
            // notices are logged one by one and, after a run that is not native, also joined into
            // the status text.
            ui->statusBar->showMessage(
                mesh->lastMeshNative ? tr("Native surface mesh generated.")
                : empty.isEmpty()    ? tr("Mesh generated. Click To Setup to proceed.")
                                     : tr("Mesh generated. %1 Click To Setup to proceed.")
                                        .arg(empty.join(QLatin1Char(' '))));
        }
        else if (lastMeshRunEnd == MeshRunEnd::Stopped)
            ui->statusBar->showMessage(tr("Mesh generation was stopped. Generate the mesh again "
                                          "to continue."));
        else if (lastMeshRunEnd == MeshRunEnd::Failed)
            ui->statusBar->showMessage(tr("Mesh generation failed. See the log, then change the "
                                          "settings and generate again."));
    });
    // The button's own slot runs first, so the context request takes the same road as a click. The
    // dialog is then placed 12 pixels right of and below the requested point.
    connect(meshView, &meshWindow::createSurfaceMeshRequested, this, [this](const QPoint& globalPos) {
        on_pushButton_surfacemesh_clicked();
        ensureSurfaceMeshDialog()->move(globalPos + QPoint(12, 12));
    });
    connect(meshView, &meshWindow::createRefinementRequested, this, [this](const QPoint& globalPos) {
        on_pushButton_volumemesh_clicked();
        ensureVolumeMeshDialog()->move(globalPos + QPoint(12, 12));
    });
}
