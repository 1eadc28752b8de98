// The end of the Geometry stage: the simulation type, and Next, which turns every closed body
// into a simulation region, publishes the regions' surfaces to the Mesh stage, records the stage
// in the project file and the report, and opens the Mesh tab with an estimated cell size.
#include "base/logger.h"
#include "base/reportdocument.h"
#include "base/units.h"
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "geometry/model/geostore.h"
#include "geometry/model/simulationexport.h"
#include "geometry/model/simulationregions.h"
#include "mesh/stage/meshwindow.h"
#include "mesh/workflow/geometrymeasures.h"
#include "mesh/workflow/stlvertexlines.h"
#include "platform/gui/waitcursor.h"
#include "platform/prompt.h"
#include "project/projectmanager.h"
#include "ui_MainWindow.h"
#include "widgets/numberfield.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// The heat-transfer switch of the Setup stage, which decides the flag and reacts to its change.
void MainWindow::applyHeatTransfer(bool on)
{
    setHeat(on);
}

void MainWindow::on_comboBox_simulationType_currentTextChanged(const QString& arg1)
{
    const int previous = simulationType;
    if (arg1 == QLatin1String("Fluid")) {
        simulationType = 1;
        applyHeatTransfer(false);
    } else if (arg1 == QLatin1String("Conjugated heat transfer") ||
               arg1 == QLatin1String("Conjugate heat transfer")) {
        simulationType = 2;
        applyHeatTransfer(true);
    }
    if (simulationType == 2 && highSpeedFlow) {
        highSpeedFlow = false;
        incompressibleFlow = false;
    } else if (simulationType == 1 && !incompressibleFlow) {
        // A compressible fluid keeps its energy equation.
        applyHeatTransfer(true);
    }
    updateInterfaceBoundaryAvailability();
    updatePhysicsSummary();

    if (simulationType == previous || projectLoading || !store)
        return;
    manageTabs(QStringLiteral("geometry"));
    if (!projectDir.isEmpty() && projectMgr)
        projectMgr->saveGeometryStage(projectDir, store->shapeMap(), store->faceNameMap(),
                                      store->internalFaceNameMap(), store->solidFaceKeys(), false,
                                      {0.0, 0.0, 0.0}, simulationType);
}

namespace {

// The report's "geometry" section: the model's counts, and with several regions what the
// preparation found between them.
QJsonObject geometryReportSection(const std::array<int, 4>& counts,
                                  const vrix::geometry::PreparedSimulation& prepared,
                                  int simulationType)
{
    QJsonObject section{{QStringLiteral("solids"), counts[0]},
                        {QStringLiteral("faces"), counts[1]},
                        {QStringLiteral("edges"), counts[2]},
                        {QStringLiteral("vertices"), counts[3]}};
    if (prepared.regions.size() <= 1)
        return section;
    QJsonArray domains;
    for (const auto& region : prepared.regions)
        domains.append(QString::fromStdString(region.name));
    section.insert(QStringLiteral("cht"), simulationType == 2);
    section.insert(QStringLiteral("domains"), domains);
    section.insert(QStringLiteral("region1"), domains.at(0));
    section.insert(QStringLiteral("region2"), domains.at(1));
    section.insert(QStringLiteral("interface_area"), prepared.interfaceArea);
    section.insert(QStringLiteral("interface_face_pairs"), double(prepared.interfaceFacePairs));
    section.insert(QStringLiteral("interface_count"), int(prepared.interfaces.size()));
    return section;
}

// Puts the staged surfaces in place of the mesh surfaces folder. What the stage reset left
// there (an empty "add" folder) goes first; anything else makes the rename fail, so a
// surface set is never mixed with another.
bool publishSurfaces(const QString& staged, const QString& target)
{
    QDir dir;
    if (QFileInfo(target).isDir()) {
        dir.rmdir(target + QStringLiteral("/add"));
        dir.rmdir(target);
    }
    if (!dir.mkpath(QFileInfo(target).absolutePath()))
        return false;
    return dir.rename(staged, target);
}

}  // namespace

void MainWindow::on_pushButton_geoNext_clicked()
{
    vrix::platform::WaitCursorGuard wait;
    const QString title = tr("Geometry export");
    const auto refuse = [&](const QString& status, const QString& box, bool warning) {
        ui->statusBar->showMessage(status);
        wait.release();
        if (warning)
            vrix::Prompt::warning(this, title, box);
        else
            vrix::Prompt::information(this, title, box);
    };
    ui->statusBar->showMessage(tr("Preparing native simulation surfaces..."));

    if (projectDir.isEmpty()) {
        refuse(ui->statusBar->currentMessage(),
               tr("Create or open a project before proceeding to Mesh."), false);
        return;
    }
    std::vector<vrix::geometry::SimulationBody> bodies;
    QMap<QString, vrix::geometry::SurfaceMesh> internalSurfaces;
    QString error;
    if (!store->simulationRegions(bodies, internalSurfaces, &error)) {
        refuse(error, error, true);
        return;
    }
    const auto n = qsizetype(bodies.size());
    if (n == 0) {
        refuse(tr("No volume geometry found. Please create a closed volume before proceeding."),
               tr("Cannot proceed to Mesh step - no volume geometry found."), false);
        return;
    }
    if (n > 1 && simulationType != 2) {
        refuse(tr("Multiple volume domains require Conjugated heat transfer."),
               tr("Cannot proceed to Mesh step - more than one volume region was found.\n\n"
                  "Multiple volume domains are used for Conjugated heat transfer. Please enable "
                  "Conjugated heat transfer first, or combine/remove extra volumes for Fluid."),
               false);
        return;
    }
    if (simulationType == 2 && n <= 1) {
        refuse(tr("Conjugated heat transfer requires at least two closed volumes."),
               tr("Cannot proceed to Mesh step - the selected simulation type is Conjugated heat "
                  "transfer, but the geometry contains %1 closed volumes.\n\nConjugated heat "
                  "transfer requires at least two closed volumes.")
                   .arg(n),
               false);
        return;
    }
    const vrix::geometry::PreparedSimulation prepared =
        vrix::geometry::prepareSimulationRegions(bodies);
    if (!prepared.ok) {
        const QString message = QString::fromStdString(prepared.message);
        refuse(message, message, true);
        return;
    }

    // The published closed surface will be the export's own: its reading is made of it here,
    // and the Mesh view makes what it will show of that reading while the files are written.
    std::shared_ptr<const vrix::mesh::StlVertexLines> closedLines;
    if (std::optional<vrix::mesh::StlVertexLines> lines =
            vrix::mesh::writtenStlVertexLines(prepared.closedSurface))
        closedLines = std::make_shared<const vrix::mesh::StlVertexLines>(std::move(*lines));
    if (meshView && closedLines)
        meshView->prepareGeoView(closedLines);

    // The surfaces are written beside the project's folders and published whole, so a failed
    // export never leaves a partial set for the Mesh stage.
    QTemporaryDir staging(projectDir + QStringLiteral("/.native-simulation-XXXXXX"));
    const QString staged = staging.path() + QStringLiteral("/triSurface");
    error.clear();
    if (!staging.isValid() ||
        !vrix::geometry::exportSimulationSurfaces(prepared, internalSurfaces, staged, &error)) {
        if (error.isEmpty())
            error = tr("The simulation staging directory could not be created.");
        refuse(error, error, true);
        return;
    }
    if (!projectMgr->finishGeometryStage(projectDir, QStringLiteral("geometry"))) {
        wait.release();
        vrix::Prompt::warning(this, title, tr("The downstream project stages could not be reset."));
        return;
    }
    const QString surfaces = projectDir + QStringLiteral("/Mesh/constant/triSurface");
    if (!publishSurfaces(staged, surfaces)) {
        wait.release();
        vrix::Prompt::warning(
            this, title,
            tr("The native simulation surfaces could not be published to the Mesh folder."));
        return;
    }
    // Handed on rather than parsing the file just written (a project opened from disk still
    // reads it).
    const QString closedGeometry = surfaces + QStringLiteral("/add/closed_geometry.stl");
    vrix::mesh::shareStlVertexLines(closedGeometry, closedLines);
    const vrix::geometry::Point3& seed = prepared.regions.front().seed;
    const QMap<QString, QString> faceNames = store->faceNameMap();
    const std::function<bool()> saved = projectMgr->saveGeometryStageLater(
        projectDir, store->shapeMap(), faceNames, store->internalFaceNameMap(),
        store->solidFaceKeys(), true, {seed.x, seed.y, seed.z}, simulationType);
    // While the project file is being written, the Mesh view takes up what it has made of the
    // published surface (the cell-size estimate shares its reading); nothing of it is shown
    // before the save has succeeded.
    if (meshView)
        meshView->prepareGeoView(closedGeometry);
    if (!saved()) {
        wait.release();
        vrix::Prompt::warning(this, tr("Save Error"),
                              tr("Failed to update project file (.vrix) for Geometry stage."));
        return;
    }
    markGeometrySaved();
    mergeReportSection(projectDir, QStringLiteral("geometry"),
                       geometryReportSection(geometryCounts, prepared, simulationType));

    // The Mesh view is changed several times over below (the unit refresh previews the cell
    // size on the old geometry, the new geometry, the new preview): it is drawn once, at the end.
    const meshWindow::RenderHold drawOnce(meshView);
    button_geoUI(200);
    ui->tabWidget->setTabIcon(0, QIcon(QStringLiteral(":/icons/done.png")));
    ui->tabWidget->setTabEnabled(1, true);
    ui->tabWidget->setCurrentIndex(1);
    ui->statusBar->showMessage(tr("👉 Hint: Geometry exported to Mesh."));

    const double cellSize = estimateCellSizeFromClosedGeometry(surfaces);
    ui->lineEdit_cellSize->setText(formatPositiveNumber(lengthToDisplay(cellSize), true));
    emit geoToMeshWindow(closedGeometry);
    if (meshView) {
        if (const std::optional<double> metres =
                numberfield::scaledNumber(ui->lineEdit_cellSize, metresPerLengthUnit()))
            meshView->previewGlobalCellSize(*metres);
    }
    Logger::instance().log(0, QString(),
                           QStringLiteral("Geometry stage finalized -> Mesh stage initialized."));
}
