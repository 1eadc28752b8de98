// Import and export of geometry files: STEP and STL into the model, each import one undoable
// step, and the whole model out to a STEP file in the project's Geometry folder.
#include "base/logger.h"
#include "base/units.h"
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/model/stepexport.h"
#include "geometry/model/stlimport.h"
#include "geometry/window/geowindow.h"
#include "platform/gui/waitcursor.h"
#include "platform/locations.h"
#include "platform/prompt.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>

#include <filesystem>
#include <fstream>

namespace {

// One choice in the unit question: the label shown, passed through tr, and the factor that turns
// file coordinates into metres.
struct StlUnit {
    const char* text;
    double metresPerUnit;
};
// The order matters: on_actionGeometry_triggered picks its default by position and uses the chosen
// position to look up the factor here.
constexpr StlUnit stlUnits[] = {{"Millimetres (mm)", 0.001},
                                {"Metres (m)", 1.0},
                                {"Inches (in)", 0.0254},
                                {"Feet (ft)", 0.3048}};

}  // namespace

// Where the file dialogs of a project start: its Geometry folder when there is one, else the
// project folder, and the projects root while no project is open.
QString MainWindow::geometryDialogFolder() const
{
    if (projectDir.isEmpty())
        return vrix::platform::projectsRoot();
    const QString geometry = projectDir + QStringLiteral("/Geometry");
    return QFileInfo(geometry).isDir() ? geometry : projectDir;
}

// Asks for the file, then splits by suffix. STEP goes straight to its reader, while STL first
// needs a unit, because the factor has to be known before any coordinate is read.
void MainWindow::on_actionGeometry_triggered()
{
    vrix::Prompt::FileRequest request;
    request.caption = tr("Import geometry");
    request.directory = geometryDialogFolder();
    request.filter = tr("Geometry files (*.step *.stp *.stl);;STEP files (*.step *.stp);;"
                        "STL files (*.stl);;All files (*)");
    const QString file = vrix::Prompt::current().openFileName(this, request);
    if (file.isEmpty())
        return;

    // Only the part after the last dot counts, in either case, so "part.v2.STL" is an STL file.
    // Everything else, even a file without a suffix chosen under All files, goes to the STEP
    // reader.
    if (QFileInfo(file).suffix().compare(QLatin1String("stl"), Qt::CaseInsensitive) != 0) {
        importStepGeometry(file);
        return;
    }

    // Built in the order of stlUnits, so a position in this list is also a position in that table.
    QStringList items;
    for (const StlUnit& unit : stlUnits)
        items << tr(unit.text);
    vrix::Prompt::InputRequest ask;
    ask.title = tr("STL units");
    ask.label = tr("STL files do not store units. Choose the units used in this file:");
    ask.items = items;
    ask.editable = false;
    const bool small = ui->pushButton_mm->isChecked();
    // Preselects by unit system and by the mm button: system 1 with the button checked gives 2,
    // inches; any other system with it unchecked gives 1, metres.
    ask.current = unitSystem() == 1 ? (small ? 2 : 3) : (small ? 0 : 1);
    bool ok = false;
    const QString chosen = vrix::Prompt::current().item(this, ask, &ok);
    // The answer is looked up among the translated labels, as the table holds the untranslated
    // ones. A text not found gives -1, which must not reach the array index below.
    const qsizetype index = items.indexOf(chosen);
    if (!ok || index < 0)
        return;

    QString error;
    if (!importStlGeometry(file, stlUnits[index].metresPerUnit, &error)) {
        ui->statusBar->showMessage(error);
        vrix::Prompt::warning(this, tr("STL import"), error);
    }
}

// Everything that can fail happens before the model is touched: opening the file and reading its
// bodies. After that the history step is filled, the bodies are loaded and the step is pushed. On
// false the reason is in errorMessage, which may be null.
bool MainWindow::importStlGeometry(const QString& fileName, double metresPerUnit,
                                   QString* errorMessage)
{
    const auto fail = [errorMessage](const QString& text) {
        if (errorMessage)
            *errorMessage = text;
        return false;
    };
    // Cleared at the start, so a caller that reuses its string finds no old reason after a
    // success.
    if (errorMessage)
        errorMessage->clear();
    // Going through UTF-16 keeps file names with characters outside the local code page intact.
    // Binary mode stops newline translation from altering the bytes of a binary STL.
    std::ifstream in(std::filesystem::path(fileName.toStdU16String()), std::ios::binary);
    if (!in)
        return fail(tr("The STL file could not be opened:\n%1").arg(fileName));

    // Lives until the function returns, so it is gone before the caller opens its warning dialog.
    vrix::platform::WaitCursorGuard wait;
    vrix::geometry::StlImportOptions options;
    options.metresPerUnit = metresPerUnit;
    options.featureAngle = 30.0;
    options.triangleLimit = 2000000;
    const vrix::geometry::StlImportResult read = vrix::geometry::readStl(in, options);
    // An empty body list is the sign of failure here, and the reader's message says why.
    if (read.bodies.empty())
        return fail(QString::fromStdString(read.message));

    GeometryHistoryStep step;
    step.importedBodies = true;
    step.namesBefore = store->faceNameMap();
    // Loading these bodies is recorded as leaving the face names alone, so both sides of the step
    // hold the same maps.
    step.namesAfter = step.namesBefore;
    step.internalNamesBefore = store->internalFaceNameMap();
    step.internalNamesAfter = step.internalNamesBefore;

    geo->cancelAllCreation();
    geo->syncNameCounters(store->allNames());
    // The bodies are not in the store yet, so their names differ only because makeName moves on
    // with each call. A repeated name would overwrite the earlier body in this map.
    for (const vrix::geometry::Solid& body : read.bodies)
        step.nativeResults.insert(geo->makeName(QStringLiteral("Body")), body);

    // The old value is put back instead of false, so an import that runs inside a wider update
    // does not end that update's flag early.
    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    for (auto it = step.nativeResults.cbegin(); it != step.nativeResults.cend(); ++it)
        store->loadSolid(it.key(), it.value());
    geometryUpdateInProgress = wasUpdating;

    // Taken before the step is moved away, since its contents cannot be relied on afterwards.
    const auto bodyCount = step.nativeResults.size();
    pushGeometryHistoryStep(std::move(step), QStringLiteral("Import STL"));
    refreshAfterImport();

    const QString status = tr("Imported %1 native body/bodies from STL (%2 triangles).")
                               .arg(bodyCount)
                               .arg(qulonglong(read.triangleCount));
    ui->statusBar->showMessage(status);
    Logger::instance().log(0, QString(), status + QLatin1Char(' ') + fileName);
    return true;
}

// A STEP file becomes one step, whatever tool is armed: the bodies the reader added, with the
// name maps as they stand, so that one Undo takes the whole file out again.
void MainWindow::importStepGeometry(const QString& fileName)
{
    GeometryHistoryStep step;
    step.importedBodies = true;
    step.namesBefore = store->faceNameMap();
    step.internalNamesBefore = store->internalFaceNameMap();
    // Has to be a copy: the map in the store grows while the reader runs, and the comparison below
    // needs the old state.
    const QMap<QString, TopoDS_Shape> before = store->shapeMap();

    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    geo->importStep(fileName);
    geometryUpdateInProgress = wasUpdating;

    const QMap<QString, TopoDS_Shape>& after = store->shapeMap();
    // New bodies are found by name alone. A shape that was replaced under a name already present
    // does not count as added.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            step.resultBodies.insert(it.key(), it.value());
    // Nothing was added, so no step goes on the history and Undo has no empty entry; only the view
    // is fitted again.
    if (step.resultBodies.isEmpty()) {
        geoView->focusOnAllGeometry(false);
        return;
    }
    // Read back after the import, unlike in the STL case, so that names the reader brought in
    // belong to the step.
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    const QStringList bodies = step.resultBodies.keys();
    pushGeometryHistoryStep(std::move(step), QStringLiteral("Import STEP"));
    refreshAfterImport();
    // The last two texts go in through one call, so a percent sign with a digit in a body name is
    // not taken for the place of the file name.
    Logger::instance().log(0, QString(),
                           tr("Imported %1 body/bodies from STEP (%2): %3")
                               .arg(bodies.size())
                               .arg(bodies.join(QStringLiteral(", ")), fileName));
}

// What follows every import: no tool keeps a pick, the view shows the whole model, the tree has
// no selection, and the extent is taken from the bodies as they are now displayed.
void MainWindow::refreshAfterImport()
{
    forgetToolSelections();
    geoView->clearPreview();
    geoView->highlightGeometry(QString());
    geoView->focusOnAllGeometry(false);
    clearGeometryTreeSelection();
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    updateStatusBar();
}

void MainWindow::on_actionGeometry_export_triggered()
{
    if (!geo || !store)
        return;
    // Without a project there is no Geometry folder to write into.
    if (projectDir.isEmpty()) {
        const QString message = tr("Create or open a project before exporting geometry.");
        ui->statusBar->showMessage(message);
        vrix::Prompt::warning(this, tr("Geometry export"), message);
        return;
    }
    const QString folder = projectDir + QStringLiteral("/Geometry");
    // Creates missing parent folders too and leaves an existing folder as it is.
    QDir().mkpath(folder);
    // baseName stops at the first dot, so a project folder "duct.v2" exports to
    // "duct_geometry.step". A name that starts with a dot gives an empty base and takes the
    // fallback. The result depends only on the folder, so each export of a project aims at the
    // same file.
    QString base = QFileInfo(projectDir).baseName().trimmed();
    if (base.isEmpty())
        base = QStringLiteral("geometry");
    const QString file = folder + QLatin1Char('/') + base + QStringLiteral("_geometry.step");

    QString error;
    if (writeStepFile(store->cadShapes(), file, &error)) {
        ui->statusBar->showMessage(tr("Geometry exported to Geometry folder."));
        vrix::Prompt::information(this, tr("Geometry export"),
                                  tr("Geometry exported to:\n%1")
                                      .arg(QDir::toNativeSeparators(file)));
        return;
    }
    // The general text stands in when the writer fails without giving a reason.
    const QString message = error.isEmpty() ? tr("Failed to export geometry to STEP.") : error;
    ui->statusBar->showMessage(message);
    vrix::Prompt::warning(this, tr("Geometry export"), message);
}
