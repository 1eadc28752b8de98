// Finish sketch: every closed outline of the stored edges becomes a planar surface, open
// outlines stay edges, and the surfaces of earlier finishes keep their names, visibility,
// orientation and boundary names while their outline is still there. One undo step.
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/sketchfinish.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

using namespace vrix::geostage;

void MainWindow::createSketchSurfaces()
{
    if (projectLoading || geometryUpdateInProgress || !store)
        return;
    const std::vector<SketchReferenceFace> references = sketchReferenceFaces(*store);
    const SketchFinishPlan plan =
        planSketchSurfaces(*store, *geo, references, geoView->sketchPlaneNormal());
    if (!plan.changed)
        return;

    GeometryHistoryStep step;
    step.sketchSurfaceBatch = true;
    step.sketchSurfacesBefore = plan.surfacesBefore;
    step.sketchSurfacesAfter = plan.surfacesAfter;
    step.sketchSourcesBefore = plan.sourcesBefore;
    step.sketchSourcesAfter = plan.sourcesAfter;
    step.inputVisibility = plan.visibilityBefore;
    step.resultVisibility = plan.visibilityAfter;
    step.namesBefore = plan.namesBefore;
    step.internalNamesBefore = plan.internalNamesBefore;

    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    applySketchFinishPlan(plan, *store);
    geometryUpdateInProgress = wasUpdating;

    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    pushGeometryHistoryStep(std::move(step), tr("Finish sketch"));
    rebuildNamedFaceItems();
    updateStatusBar();
    updateEditActionVisibility();
    ui->statusBar->showMessage(tr("Sketch finished: %1 closed regions are surfaces. Open outlines "
                                  "remain edges. Use Undo to restore the previous surfaces.")
                                   .arg(plan.surfacesAfter.size()));
}
