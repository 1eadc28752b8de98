// The Setup stage's view in the main window: the form's view, its connections and Fit, and what
// it shows of the case for the domain tree and the dialogs.
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include "geometry/model/geostore.h"
#include "project/meshzone.h"
#include "setup/model/setup.h"
#include "setup/stage/setupwindow.h"

void MainWindow::connectSetupView()
{
    connect(this, &MainWindow::meshToSetupWin, setupView, &setupWindow::setBoundaryView);
    connect(this, &MainWindow::clearSetupWindow, setupView, &setupWindow::clearSetupWindow);
}

void MainWindow::on_pushButton_setFit_clicked()
{
    setupView->setViewSetup(4);
}

// A conjugate case built from the window's own geometry knows which boundaries belong to each
// body; other cases fall back on the patch names.
QStringList MainWindow::domainPatchesInStore(const QString& domainName) const
{
    if (simulationType != 2 || !store)
        return {};
    return store->boundaryFaceMap(domainName);
}

void MainWindow::previewDomain(const QString& domainName)
{
    if (!setupView || !setupModel)
        return;
    setupWindow::RenderHold hold(setupView);  // the colours and the highlight draw once
    refreshBoundaryColors();
    const QString name = domainName.trimmed();
    if (name.isEmpty())
        return;
    const QStringList patches = domainPatchesInStore(name);
    if (!patches.isEmpty())
        setupView->highlightPatches(patches, true);
    else
        setupView->highlightDomain(name, true);
}

void MainWindow::highlightClickedDomain(const QString& domainName, bool fluidRole)
{
    if (!setupView || !setupModel)
        return;
    setupWindow::RenderHold hold(setupView);
    refreshBoundaryColors();
    const QStringList patches = domainPatchesInStore(domainName);
    if (!patches.isEmpty())
        setupView->highlightPatches(patches, true);
    else
        setupView->highlightDomainRole(fluidDomainName, solidDomainName, fluidRole, true);
}

void MainWindow::highlightZoneNamed(const QString& zoneName)
{
    if (!setupView || !setupModel)
        return;
    setupWindow::RenderHold hold(setupView);
    refreshBoundaryColors();
    if (const std::optional<mshZone> zone = readMeshZone(projectDir, zoneName.trimmed()))
        setupView->highlightPorousZone(*zone);
}

void MainWindow::showRotatingZoneNamed(const QString& zoneName, double rpm)
{
    if (!setupView || !setupModel)
        return;
    // A zone the mesh no longer has turns nothing in the view.
    if (const std::optional<mshZone> zone = readMeshZone(projectDir, zoneName.trimmed()))
        setupView->showRotatingZone(*zone, rpm);
}
