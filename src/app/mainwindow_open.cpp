// Opening a project: the open geometry is saved, every stage reset, the project file read once,
// and each stage the project has reached rebuilt in workflow order from the file and from what
// lies in the project folder.
#include "base/logger.h"
#include "base/units.h"
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrynaminghistory.h"
#include "geometry/window/geowindow.h"
#include "mesh/stage/meshwindow.h"
#include "mesh/stage/surfacemesh.h"
#include "mesh/stage/volumemesh.h"
#include "mesh/workflow/geometrymeasures.h"
#include "mesh/workflow/mesh.h"
#include "platform/gui/waitcursor.h"
#include "platform/locations.h"
#include "platform/prompt.h"
#include "post/view/postwindow.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "setup/stage/setupwindow.h"
#include "widgets/sidepanelscroll.h"
#include "ui_MainWindow.h"
#include "widgets/numberfield.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Shape.hxx>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>

void MainWindow::on_action_Open_triggered()
{
    const QString root = vrix::platform::projectsRoot();
    QDir().mkpath(root);
    vrix::Prompt::FileRequest request;
    request.caption = tr("Open Vrix Project");
    request.directory = root;
    request.filter = tr("Vrix Project (*.vrix);;All Files (*)");
    openProjectFile(vrix::Prompt::current().openFileName(this, request));
}

namespace {

// A BRep body of the project's Geometry folder; null when it cannot be read.
TopoDS_Shape readBrepBody(const QString& path)
{
    TopoDS_Shape shape;
    BRep_Builder builder;
    try {
        if (!BRepTools::Read(shape, path.toUtf8().constData(), builder))
            return TopoDS_Shape();
    } catch (...) {
        return TopoDS_Shape();
    }
    return shape;
}

struct HistoryRead {
    bool ok = true;
    vrix::geostage::SavedGeometryNames saved;
    QString error;
};

}  // namespace

void MainWindow::openProjectFile(const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    if (!saveGeometryHistoryProject()) {
        vrix::Prompt::warning(this, tr("Save error"),
                              tr("Could not save the current geometry and history."));
        return;
    }
    vrix::platform::WaitCursorGuard wait;
    // Clearing and restoring ask each stage's view for a drawing many times over, most of them
    // out of sight; each view is drawn once, as the open leaves it.
    struct DrawnOnce {
        DrawnOnce(meshWindow* m, setupWindow* s, postWindow* r)
            : mesh(m), setup(s), result(std::make_shared<postWindow::RenderHold>(r))
        {
        }
        meshWindow::RenderHold mesh;
        setupWindow::RenderHold setup;
        std::shared_ptr<postWindow::RenderHold> result;
    };
    std::optional<DrawnOnce> drawnOnce;
    drawnOnce.emplace(meshView, setupView, postView);
    if (geo)
        geo->clearAllGeometry();
    if (store)
        store->resetProjectData();
    cleanAll();

    projectContents contents;
    QString error;
    if (!projectMgr->readProjectFile(filePath, contents, error)) {
        drawnOnce.reset();
        wait.release();
        vrix::Prompt::critical(this, tr("Error"), error);
        return;
    }

    // A status that names no stage is reported; the stages its sections hold are restored.
    QString stageWarning;
    if (!contents.unknownStage.isEmpty()) {
        stageWarning = tr("The project file names the stage \"%1\", which is not one of "
                          "geometry, mesh, setup, solution and result. The project is opened at "
                          "the %2 stage, the furthest its sections hold.")
                           .arg(contents.unknownStage, contents.currentStage);
        Logger::instance().log(1, QStringLiteral("PRJ_STAGE"), stageWarning);
    }

    projectDir = contents.folder;
    // Every reader and writer takes the file that was opened, whatever the folder is named.
    vrix::platform::setOpenedProjectFile(filePath);
    emit projectDirTo(projectDir);
    projectName = QFileInfo(projectDir).fileName();
    updateWindowTitle();
    // The Result stage opens with a Solution case that has been run; To Solution writes
    // case.foam before any run, so it alone does not tell.
    int allowed = stageIndex(contents.currentStage);
    if (allowed >= 3 && QFileInfo::exists(projectDir + QStringLiteral("/Solution/case.foam")) &&
        solutionCaseHasRun(projectDir + QStringLiteral("/Solution")))
        allowed = 4;
    projectLoading = true;

    // Reading the saved history (decompressing it, parsing it, rebuilding its snapshots) depends
    // on nothing but its own text, so it runs on a worker while the bodies are built here; it is
    // applied afterwards, just as if it had been read then.
    std::future<HistoryRead> historyRead;
    if (contents.historyError.isEmpty() && !contents.history.isEmpty())
        historyRead = std::async(std::launch::async, [history = contents.history] {
            HistoryRead read;
            read.ok = vrix::geostage::readGeometryNamingHistory(history, read.saved, read.error);
            return read;
        });

    // The "Project values" box tells what the open could not take: the numbers the reader
    // refused, then the geometry records the store could not read, and the history.
    QStringList notTaken = contents.valueWarnings;
    restoreGeometryStage(contents, allowed, notTaken);
    if (allowed >= 1)
        restoreMeshStage(contents, allowed);
    boundaryRecordsReset = allowed >= 2 && contents.boundaryRecordsReset;
    // Opening writes nothing: what the restore could not take stays in the file until a Save
    // writes what is shown.
    meshSettingsReset = allowed >= 1 && contents.meshSettings && contents.meshSettingsReset;
    if (meshSettingsReset)
        meshRecordsLeftOut = contents.meshRecordsLeftOut;
    if (allowed >= 2)
        setupRecordsLeftOut = contents.setupRecordsLeftOut;
    if (allowed >= 2)
        restoreSetupStage(contents);
    if (allowed >= 3)
        restoreSolutionStage(contents);
    const bool reported = allowed == 4 && restoreResultStage(contents);

    refreshHeatBalanceVisibility();
    emit heatToEnvironment(heatTransfer);
    updatePhysicsSummary();
    projectLoading = false;

    QString historyError = contents.historyError;
    if (historyRead.valid()) {
        HistoryRead read = historyRead.get();
        if (read.ok) {
            applyGeometryNamingHistory(read.saved);
            keepOpenedHistoryArchive(contents.history.value(QStringLiteral("archive")).toObject());
        }
        else
            historyError = read.error;
    }
    if (!historyError.isEmpty()) {
        Logger::instance().log(1, QStringLiteral("GEO_HISTORY_LOAD"), historyError);
        ui->statusBar->showMessage(
            tr("Geometry opened, but its saved history could not be loaded: %1").arg(historyError));
    }
    // A history that is not restored is not emptied either: the file keeps it until the user
    // changes the geometry.
    openedHistoryKept = contents.historyStored && !historyError.isEmpty();
    if (openedHistoryKept)
        notTaken << tr("01_Geometry / history: %1 Undo and Redo start from the geometry as "
                       "opened; the saved history stays in the project file until the geometry "
                       "is changed.")
                        .arg(historyError);
    // The last message of the restore is about the stage the project opens on.
    const QString restoredMessage = ui->statusBar->currentMessage();
    applyStageUi(contents.currentStage, allowed);
    if (!restoredMessage.isEmpty())
        ui->statusBar->showMessage(restoredMessage);
    if (reported)
        ui->tabWidget->setTabIcon(4, doneIcon);
    // The Result view is drawn after the plots' visibility pass its restore queued, once for
    // both, and at the size it keeps: the layouts the restore changed are applied, the side
    // panels fitted to what it put in them and the layouts that moves applied again before it
    // draws (drawn first, it would be drawn again at its new size).
    if (allowed == 4)
        QTimer::singleShot(0, this, [this, held = std::move(drawnOnce->result)] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            fitSidePanelsNow(this);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        });
    // The file's geometry section now stands for the geometry shown, with what the open could
    // not take; leaving the project without a change writes nothing.
    geometryRecordsLeftOut << contents.geometryRecordsLeftOut;
    geometryRecordsLeftOut.removeDuplicates();
    markGeometrySaved();
    drawnOnce.reset();
    wait.release();
    if (!stageWarning.isEmpty())
        vrix::Prompt::warning(this, tr("Project stage"), stageWarning);
    // What the open could not take, each already logged: told once, in one box.
    if (!notTaken.isEmpty()) {
        constexpr qsizetype kShown = 10;
        QStringList lines = notTaken.mid(0, kShown);
        if (notTaken.size() > kShown)
            lines << tr("... and %1 more, listed in the log.").arg(notTaken.size() - kShown);
        vrix::Prompt::warning(
            this, tr("Project values"),
            tr("Some values in the project file are not what their settings can hold:") +
                QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) +
                QStringLiteral("\n\n") +
                tr("The project is opened without them; saving it keeps what is shown now."));
    }
    vrix::Prompt::information(this, tr("Project Opened"),
                              tr("Successfully opened project:\n%1")
                                  .arg(QDir::toNativeSeparators(filePath)));
}

void MainWindow::restoreGeometryStage(const projectContents& contents, int allowed,
                                      QStringList& warnings)
{
    resetGeometryTree();
    const struct {
        const char* key;
        QString kind;
        const QJsonArray& array;
        QList<qsizetype> skipped;
    } loads[] = {
        {"points", tr("point"), contents.points, store->loadPointJson(contents.points)},
        {"edges", tr("edge"), contents.edges, store->loadEdgeJson(contents.edges)},
        {"surfaces", tr("surface"), contents.surfaces, store->loadSurfaceJson(contents.surfaces)},
        {"solids", tr("solid"), contents.solids, store->loadSolidJson(contents.solids)},
    };
    for (const auto& load : loads)
        for (const qsizetype i : load.skipped) {
            const QString name =
                load.array.at(i).toObject().value(QStringLiteral("name")).toString().trimmed();
            const QString where = QStringLiteral("01_Geometry / ") + QLatin1String(load.key);
            const QString label =
                name.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(where, name);
            const QString warning =
                name.isEmpty()     ? tr("%1: a record without a name is not restored.").arg(where)
                : store->hasName(name) ? tr("%1: another entity already has this name; the %2 "
                                            "is not restored.")
                                             .arg(label, load.kind)
                                       : tr("%1: the record does not read as a %2; the %2 is "
                                            "not restored.")
                                             .arg(label, load.kind);
            Logger::instance().log(1, QStringLiteral("PRJ_VALUE"), warning);
            warnings << warning;
            geometryRecordsLeftOut << label;
        }
    // After the store's arrays, so that the measured entities are there; the view hands the
    // measurements it keeps back to the project.
    geoView->loadMeasurementsJson(contents.sketchDimensions);
    geo->syncNameCounters(store->allNames());

    QStringList loaded;
    QStringList failed;
    for (const QString& name : contents.geometryFiles) {
        const QString path = projectDir + QStringLiteral("/Geometry/") + name;
        if (!QFileInfo::exists(path)) {
            failed << name + QStringLiteral(" (not found)");
            continue;
        }
        const TopoDS_Shape shape = readBrepBody(path);
        if (shape.IsNull()) {
            failed << name + QStringLiteral(" (read failed)");
            continue;
        }
        const QString body = QFileInfo(name).completeBaseName();
        emit geoToGeoWindow(body, shape);
        getGeo(body, shape);
        loaded << body;
    }
    if (!loaded.isEmpty()) {
        geo->syncNameCounters(store->allNames());
        Logger::instance().log(0, QString(),
                               QStringLiteral("Loaded %1 file(s): %2")
                                   .arg(loaded.size())
                                   .arg(loaded.join(QStringLiteral(", "))));
    }
    if (!failed.isEmpty())
        Logger::instance().log(2, QStringLiteral("ERR003"),
                               QStringLiteral("Failed %1 file(s): %2")
                                   .arg(failed.size())
                                   .arg(failed.join(QStringLiteral(", "))));
    for (const QString& file : std::as_const(failed))
        geometryRecordsLeftOut << QStringLiteral("Files output / Geometry / ") + file;
    if (contents.geometryFiles.isEmpty()) {
        if (allowed != 0 && contents.solids.isEmpty())
            Logger::instance().log(2, QStringLiteral("ERR002"),
                                   QStringLiteral("No geometry files listed."));
        else if (allowed == 0)
            ui->statusBar->showMessage(
                contents.solids.isEmpty()
                    ? tr("2D/primitive geometry stage. Build solids to proceed to Mesh.")
                    : tr("Native volume geometry loaded. Complete Geometry to proceed to Mesh."));
    }

    store->setFaceNameMap({});
    store->setInternalFaceNameMap({});
    store->setFaceNameMap(contents.faceMap);
    store->setInternalFaceNameMap(contents.internalFaceMap);
    if (allowed == 0) {
        const QStringList edges = store->edgeMap().keys();
        for (const QString& edge : edges)
            store->autoSplitConstructionEdge(edge);
    }
    for (const QMap<QString, QString>* names :
         {&store->faceNameMap(), &store->internalFaceNameMap()}) {
        const QMap<QString, QString> copy = *names;
        for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
            const QString key = it.key().trimmed();
            const QString name = it.value().trimmed();
            if (!key.isEmpty() && !name.isEmpty())
                getFaceName(key, name);
        }
    }

    const QString surfaces = projectDir + QStringLiteral("/Mesh/constant/triSurface");
    emit geoToMeshWindow(surfaces + QStringLiteral("/add/closed_geometry.stl"));
    if (QFileInfo(surfaces).isDir()) {
        const double estimate = estimateCellSizeFromClosedGeometry(surfaces);
        if (estimate > 0)
            ui->lineEdit_cellSize->setText(formatPositiveNumber(lengthToDisplay(estimate), true));
    }
    {
        const QSignalBlocker quiet(ui->comboBox_simulationType);
        if (contents.simulationType == 2) {
            ui->comboBox_simulationType->setCurrentText(QStringLiteral("Conjugate heat transfer"));
            simulationType = 2;
            heatTransfer = true;
        } else {
            ui->comboBox_simulationType->setCurrentText(QStringLiteral("Fluid"));
            simulationType = 1;
        }
    }
    ui->comboBox_simulationType->setEnabled(true);
}

void MainWindow::restoreMeshStage(const projectContents& contents, int allowed)
{
    if (meshView)
        meshView->setCubeAxesVisible(false);
    const QString meshFolder = projectDir + QStringLiteral("/Mesh");
    const QString polyMesh = meshFolder + QStringLiteral("/constant/polyMesh");
    const bool hasPolyMesh = QFileInfo(polyMesh).isDir();
    if (hasPolyMesh) {
        emit meshToMeshWin(meshFolder);
        Logger::instance().log(0, QString(), QStringLiteral("Mesh loaded into Mesh window."));
    } else {
        Logger::instance().log(1, QString(),
                               QStringLiteral("constant/polyMesh directory not found: ") + polyMesh);
    }

    if (contents.meshSettings) {
        const projectMeshSettings& settings = *contents.meshSettings;
        ui->lineEdit_gap->setText(QString::number(settings.cellsPerGap));
        ui->lineEdit_curve->setText(QString::number(settings.curvatureAngle, 'g', 12));
        if (mesh)
            mesh->setAutomaticRefinement(settings.cellsPerGap, settings.curvatureAngle);
        // The field keeps the stored size itself behind the digits it shows.
        if (settings.meshSize > 0)
            numberfield::showScaled(ui->lineEdit_cellSize, settings.meshSize,
                                    metresPerLengthUnit());
        ui->lineEdit_cpumesh->setText(QString::number(std::max(1, settings.coreCount)));
        if (mesh) {
            mesh->setRefinementBoxes(settings.zones);
            mesh->restoreSurfaceRefinements(settings.surfaces);
        }
        // Empty lists leave a dialog as it is built, so one not built yet stays unbuilt.
        if (volumeMeshDialog || !settings.zones.isEmpty())
            ensureVolumeMeshDialog()->loadZones(settings.zones);
        if (surfaceMeshDialog || !settings.surfaces.isEmpty()) {
            SurfaceMesh* surfaces = ensureSurfaceMeshDialog();
            surfaces->setInternalSurfaceNames(store->internalFaceNameMap().values());
            surfaces->loadSurfaceRefinements(settings.surfaces);
        }
        if (meshView)
            meshView->setRefinementBoxes(settings.zones);
    }
    if (const auto& stats = contents.meshStatistics;
        stats && stats->nodeCount >= 0 && stats->cellCount >= 0 &&
        stats->orthoAveragePercent >= 0 && stats->skewnessPercent >= 0)
        updateMeshStat(stats->nodeCount, stats->cellCount, stats->orthoAveragePercent,
                       stats->skewnessPercent);

    if (hasPolyMesh) {
        ui->progressBar_msh->setValue(100);
        const QString stage = contents.currentStage.trimmed().toLower();
        if (stage != QLatin1String("setup") && stage != QLatin1String("solution") &&
            stage != QLatin1String("result"))
            ui->statusBar->showMessage(tr("Mesh exists. Click To Setup to proceed."));
    } else {
        ui->progressBar_msh->setValue(0);
        ui->statusBar->showMessage(tr("Mesh stage: no polyMesh found. Generate mesh to proceed."));
    }
    if (allowed >= 2 && hasPolyMesh)
        emit meshToSetupWin(meshFolder);
}
