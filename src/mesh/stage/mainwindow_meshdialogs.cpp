// The Mesh stage's refinement dialogs are built the first time they are needed, not at start. A
// dialog takes the display unit and the look from the application when it is built, so a new
// one shows what one built at start would; restored settings are loaded into it on restore,
// which builds it when there is something to load (mainwindow_open.cpp).
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include "geometry/model/geostore.h"
#include "mesh/stage/meshwindow.h"
#include "mesh/stage/surfacemesh.h"
#include "mesh/stage/volumemesh.h"
#include "mesh/workflow/mesh.h"

SurfaceMesh* MainWindow::ensureSurfaceMeshDialog()
{
    if (surfaceMeshDialog)
        return surfaceMeshDialog;
    surfaceMeshDialog = new SurfaceMesh(this);
    connect(surfaceMeshDialog, &SurfaceMesh::surfaceRefinementsApplied, mesh,
            &Mesh::setSurfaceRefinements);
    // The estimate counts the refinement the dialogs ask for.
    connect(surfaceMeshDialog, &SurfaceMesh::surfaceRefinementsApplied, this,
            &MainWindow::updateEstimatedCellCount);
    connect(surfaceMeshDialog, &SurfaceMesh::surfacePreviewRequested, meshView,
            &meshWindow::previewSurfaceRefinement);
    connect(surfaceMeshDialog, &SurfaceMesh::surfacePreviewCleared, meshView,
            &meshWindow::clearSurfacePreview);
    return surfaceMeshDialog;
}

VolumeMesh* MainWindow::ensureVolumeMeshDialog()
{
    if (volumeMeshDialog)
        return volumeMeshDialog;
    volumeMeshDialog = new VolumeMesh(this);
    connect(volumeMeshDialog, &VolumeMesh::refinementZonesToMesh, mesh, &Mesh::setRefinementBoxes);
    connect(volumeMeshDialog, &VolumeMesh::refinementZonesToMesh, this,
            &MainWindow::updateEstimatedCellCount);
    connect(volumeMeshDialog, &VolumeMesh::refinementZonesToMesh, meshView,
            &meshWindow::setRefinementBoxes);
    connect(volumeMeshDialog, &VolumeMesh::refinementZonesToMesh, this,
            [this](const QList<mshZone>& boxes) {
                QStringList rotating;
                for (const mshZone& zone : boxes)
                    if (zone.rotating)
                        rotating.append(zone.name.trimmed());
                synchronizeRotatingZones(rotating);
            });
    connect(volumeMeshDialog, &VolumeMesh::refinementPreviewChanged, meshView,
            &meshWindow::showRefinementZone);
    connect(volumeMeshDialog, &VolumeMesh::refinementPreviewCellBox, meshView,
            &meshWindow::showRefinementCellBox);
    connect(volumeMeshDialog, &VolumeMesh::refinementPreviewClosed, meshView,
            &meshWindow::clearRefinementBox);
    return volumeMeshDialog;
}

void MainWindow::on_pushButton_surfacemesh_clicked()
{
    SurfaceMesh* dialog = ensureSurfaceMeshDialog();
    QStringList names;
    QStringList internal;
    if (store) {
        for (const QString& name : store->faceNameMap())
            names.append(name);
        for (const QString& name : store->internalFaceNameMap()) {
            names.append(name);
            internal.append(name);
        }
    }
    names.append(QStringLiteral("wall"));
    dialog->setSurfaceNames(names);
    dialog->setInternalSurfaceNames(internal);
    dialog->setGlobalCellSize(ui->lineEdit_cellSize->text());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void MainWindow::on_pushButton_volumemesh_clicked()
{
    VolumeMesh* dialog = ensureVolumeMeshDialog();
    dialog->setGlobalCellSize(ui->lineEdit_cellSize->text());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
