// The mirror tool's connections, and the spatial mirror: a point, edge, surface or body
// reflected across a plane (XY, YZ, XZ or a planar face picked in the view), in place or as a
// copy with "Keep original", its boundary names following the reflected faces, as one undo step.
#include "app/mainwindow.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/mirror.h"
#include "geometry/stage/facerenames.h"
#include "geometry/stage/geometryhistory.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

#include <variant>

using namespace vrix::geostage;
namespace g = vrix::geometry;

// Turns the view's mirror requests into changes of the store. A picked face is checked and handed
// to the view as the mirror plane; a spatial mirror request then brings the plane's origin and
// normal with the name of the geometry to reflect. The reflection is computed and described in a
// history step before any geometry is replaced, so a refusal leaves the stored geometry as it was.
// The store is then changed with geometryUpdateInProgress set, and the names it ends up with
// complete the step before it is pushed.
void MainWindow::setupMirrorConnections()
{
    connect(geoView, &geoWindow::sketchMirrorRequested, this,
            [this](const QString& name, double ox, double oy, double oz, double dx, double dy,
                   double dz) {
                // A refused mirror returns here and keeps the selection; it is cleared in both the
                // view and the tree once the geometry has changed.
                if (!mirrorSketchGeometry(name, {ox, oy, oz}, {dx, dy, dz}))
                    return;
                geoView->clearSelection();
                clearGeometryTreeSelection();
            });
    connect(geoView, &geoWindow::spatialMirrorFaceRequested, this,
            &MainWindow::selectSpatialMirrorFace);
    connect(geoView, &geoWindow::spatialMirrorRequested, this,
            [this](const QString& name, double ox, double oy, double oz, double nx, double ny,
                   double nz) {
                if (!mirrorSpatialGeometry(name, {ox, oy, oz}, {nx, ny, nz}))
                    return;
                geoView->clearSelection();
                clearGeometryTreeSelection();
            });
}

// Takes a face as the mirror plane when the Mirror tool is active in 3-D mode, the geometry is
// visible and the face's surface carries no mesh. This only sets the plane: the reflection waits
// for spatialMirrorRequested.
void MainWindow::selectSpatialMirrorFace(const QString& name, int face)
{
    if (activeGeometryTool != ToolMirror || sketchModeOn())
        return;
    g::Surface surface;
    if (store->hasName(name) && store->isGeometryVisible(name) &&
        store->nativeFace(name, face, surface) && !surface.mesh) {
        const g::Point3 normal = g::normal(surface);
        if (geoView->setSpatialMirrorPlane({surface.origin.x, surface.origin.y, surface.origin.z},
                                           {normal.x, normal.y, normal.z}, name, face))
            ui->statusBar->showMessage(tr("Planar face selected. Hover to preview, then select "
                                          "the geometry to reflect."));
        return;
    }
    ui->statusBar->showMessage(tr("Select a planar face. Curved faces cannot define a mirror "
                                  "plane."));
}

// Returns true once the mirror is in the store and on the history. Each return of false comes
// before the first call that removes or loads geometry, so callers may treat false as "nothing was
// mirrored".
bool MainWindow::mirrorSpatialGeometry(const QString& name, vrix::geometry::Point3 origin,
                                       vrix::geometry::Point3 normal)
{
    if (activeGeometryTool != ToolMirror || sketchModeOn() || !store->hasName(name) ||
        !store->isGeometryVisible(name))
        return false;
    NativeEntity source;
    NativeEntity image;
    std::string kernelMessage;
    // When the store has no native form of the geometry, mirrorGeometry is not called and
    // kernelMessage stays empty, which selects the general message below.
    if (!store->nativeGeometry(name, source) ||
        !g::mirrorGeometry(g::MirrorPlane{origin, normal}, source, image, kernelMessage)) {
        ui->statusBar->showMessage(
            kernelMessage.empty()
                ? tr("The selected geometry could not be reflected. The original was retained.")
                : QString::fromStdString(kernelMessage));
        return false;
    }
    // A point moves by twice its distance from the plane. Across XY, (1, 2, 3) goes to (1, 2, -3),
    // a move of 6, while (1, 2, 0) stays put and is refused: mirroring it would change nothing or
    // add a coincident copy. Other kinds of geometry are not tested.
    if (const auto* point = std::get_if<g::Point3>(&source);
        point && g::magnitude(g::subtract(std::get<g::Point3>(image), *point)) <= 1e-10) {
        ui->statusBar->showMessage(tr("The point lies on the mirror plane. Select another "
                                      "entity."));
        return false;
    }

    const bool keepOriginal = ui->radioButton_geoKeep->isChecked();
    GeometryHistoryStep step;
    step.name = name;
    step.transformed = true;
    step.wasVisible = true;
    step.beforeShape = store->shapeMap().value(name);
    // True only when the mirror replaces geometry that has a CAD shape. The image is native, so
    // that shape has to be discarded below; a copy leaves it alone.
    step.convertedFromCad = !keepOriginal && !step.beforeShape.IsNull();
    step.beforeEdgeParameters = geo->curveByName(name);
    QString prefix;
    if (const auto* point = std::get_if<g::Point3>(&source)) {
        // The branches fill the step's before and after values for one kind. Image must hold the
        // same alternative as source, or std::get throws.
        step.nativePoint = true;
        step.beforePoint = *point;
        step.point = std::get<g::Point3>(image);
        // False for a copy, whose new name had no geometry before this step. The edge, surface and
        // solid flags below follow the same rule.
        step.pointHadBefore = !keepOriginal;
        prefix = QStringLiteral("Pnt");
    } else if (const auto* edge = std::get_if<g::Edge>(&source)) {
        step.nativeEdge = true;
        step.beforeEdge = *edge;
        step.edge = std::get<g::Edge>(image);
        step.edgeHadBefore = !keepOriginal;
        prefix = edge->kind == g::EdgeKind::Line     ? QStringLiteral("Lin")
                 : edge->kind == g::EdgeKind::Arc    ? QStringLiteral("Arc")
                 : edge->kind == g::EdgeKind::Circle ? QStringLiteral("Cir")
                                                     : QStringLiteral("Cur");
    } else if (const auto* surface = std::get_if<g::Surface>(&source)) {
        step.nativeSurface = true;
        step.beforeSurface = *surface;
        step.surface = std::get<g::Surface>(image);
        step.surfaceHadBefore = !keepOriginal;
        // Left empty for a copy, so the original surface keeps its link to its sketch edges and
        // the removal further down is skipped.
        if (!keepOriginal)
            step.autoSurfaceEdges = store->sketchSurfaceEdges().value(name);
        prefix = QStringLiteral("Sur");
    } else {
        step.nativeSolid = true;
        step.beforeSolid = std::get<g::Solid>(source);
        step.solid = std::get<g::Solid>(image);
        step.solidHadBefore = !keepOriginal;
        prefix = QStringLiteral("Body");
    }
    step.namesBefore = store->faceNameMap();
    step.internalNamesBefore = store->internalFaceNameMap();

    geo->syncNameCounters(store->allNames());
    if (keepOriginal) {
        // The counters were just synchronised with the names in use; the loop still tries again
        // until the store does not know the name.
        do
            step.name = geo->makeName(prefix);
        while (store->hasName(step.name));
    }

    // Face i of the image is the reflection of face i of the source and takes its names.
    QMap<QString, QString> names = step.namesBefore;
    QMap<QString, QString> internalNames = step.internalNamesBefore;
    if (step.nativeSurface || step.nativeSolid) {
        // The source keys are read while the original is still in the store. The image keys are
        // built from step.name, which is the old name in place and the new name for a copy.
        const QStringList sourceKeys = store->faceKeys(name);
        const QStringList imageKeys =
            step.nativeSolid ? g::nativeSolidFaceKeys(step.name, step.solid)
                             : QStringList{g::nativeSurfaceFaceKey(step.name, step.surface)};
        // Names are carried by position, so lists of different length cannot be paired. The store
        // still holds the original geometry here.
        if (sourceKeys.size() != imageKeys.size())
            return false;
        for (QMap<QString, QString>* map : {&names, &internalNames})
            carryFaceNamesByIndex(*map, sourceKeys, imageKeys, keepOriginal);
    }

    const QMap<QString, TopoDS_Shape> shapesBefore = store->shapeMap();
    const QMap<QString, g::Solid> solidsBefore = store->solidMap();
    const bool wasUpdating = geometryUpdateInProgress;
    // While this flag is set, the rename and face-name handlers return at once, so the changes
    // below do not start history steps of their own. The former value is put back afterwards,
    // which keeps an enclosing update intact.
    geometryUpdateInProgress = true;
    // An edge mirrored in place is removed before its image is loaded under the same name.
    if (step.nativeEdge && !keepOriginal)
        store->removeGeometry(name);
    else if (step.convertedFromCad)
        store->discardGeometry(name);
    if (step.nativePoint) {
        store->loadPoint(step.name, step.point);
    } else if (step.nativeEdge) {
        store->loadEdge(step.name, step.edge);
        store->autoSplitConstructionEdge(step.name);
    } else if (step.nativeSurface) {
        store->loadSurface(step.name, step.surface);
        if (!step.autoSurfaceEdges.isEmpty()) {
            // The reflected surface no longer follows its sketch edges.
            QMap<QString, QStringList> edges = store->sketchSurfaceEdges();
            edges.remove(name);
            store->setSketchSurfaceEdges(edges);
        }
    } else {
        store->loadSolid(step.name, step.solid);
    }
    // For an edge, names is still the untouched copy from before the load. Writing it back would
    // undo name changes made by the split, so the store's own map is pruned instead.
    if (step.nativeEdge)
        store->pruneFaceNameMapToExistingFaces();
    else
        store->replaceFaceNames(names, internalNames);
    geometryUpdateInProgress = wasUpdating;

    if (step.nativeEdge) {
        // Splitting by the new edge can alter bodies other than the mirrored geometry. Comparing
        // the maps from before and after puts those changes into the same step.
        recordChangedBodies(shapesBefore, solidsBefore, store->shapeMap(), store->solidMap(),
                            step.boundarySplit);
        step.boundarySplit.namesBefore = step.namesBefore;
        step.boundarySplit.internalBefore = step.internalNamesBefore;
        step.boundarySplit.namesAfter = store->faceNameMap();
        step.boundarySplit.internalAfter = store->internalFaceNameMap();
    }
    // Read back from the store rather than taken from names, so the step records what the store
    // really holds.
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    pushGeometryHistoryStep(std::move(step), tr("Mirror"));
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    updateStatusBar();
    geoView->focusOnAllGeometry(false);
    ui->statusBar->showMessage(tr("Geometry mirrored. Select a plane or planar face to start "
                                  "another mirror."));
    return true;
}
