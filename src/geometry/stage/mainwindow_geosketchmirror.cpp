// The sketch mirror: one primitive reflected across a line of the sketch or a sketch axis. The
// reflection is a half-turn about the line, which maps the sketch plane onto itself; edges are
// written here, points and surfaces go through the rotate operation.
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/sketchedits.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

#include <cmath>

namespace g = vrix::geometry;
using namespace vrix::geostage;

// Reflects one visible sketch entity across a line lying in the sketch plane, and returns true
// only when the reflection was carried out. All checks and the computed image come before the
// first write, so a refused edge leaves the store unchanged. Points and surfaces are handed to
// transformGeometry(), while an edge is replaced or copied here and gets an undo step of its own.
bool MainWindow::mirrorSketchGeometry(const QString& name, g::Point3 origin, g::Point3 direction)
{
    if (activeGeometryTool != ToolMirror || !sketchModeOn() || sketchEditing())
        return false;
    const double length = g::magnitude(direction);
    // The length is tested apart from the components, since finite components can still overflow
    // when squared. A direction of almost no length defines no line.
    if (!g::isFinite(origin) || !g::isFinite(direction) || !std::isfinite(length) ||
        !(length > 1e-12))
        return false;
    NativeEntity entity;
    if (!store->hasName(name) || !store->isGeometryVisible(name) ||
        !geoView->isSketchEntityOnPlane(name) || !store->nativeGeometry(name, entity) ||
        std::holds_alternative<g::Solid>(entity))
        return false;
    // The limit grows with the direction's length, so only the tilt out of the sketch plane
    // counts: a direction of length 5 may have a dot product of up to 5e-8.
    if (std::abs(g::dot(direction, geoView->sketchPlaneNormal())) > 1e-8 * length)
        return false;
    // A line lying on the mirror line, for instance, would only yield a duplicate of itself.
    if (mirrorImageCoincides(entity, origin, direction)) {
        ui->statusBar->showMessage(
            tr("The mirrored primitive coincides with the original. Select another primitive."));
        return false;
    }

    const g::XyzAngles turn = halfTurnAngles(direction);
    const bool keepOriginal = ui->radioButton_geoKeep->isChecked();
    const QString mirrored =
        tr("Primitive mirrored. Select a straight line or sketch axis to start another mirror.");
    const auto* edge = std::get_if<g::Edge>(&entity);
    if (!edge) {
        // transformGeometry() is not given a name, so the entity to turn has to be set before the
        // call.
        transformEntityName = name;
        if (!transformGeometry(turn.x, turn.y, turn.z, 2, keepOriginal, origin, true))
            return false;
        ui->statusBar->showMessage(mirrored);
        return true;
    }

    // The angles turn about the world origin, and this shift moves the result onto the mirror
    // line. For a line along X through (0,1,0), the turn takes that point to (0,-1,0), so the
    // shift is (0,2,0); a point at (3,2,0) goes to (3,-2,0) and ends at (3,0,0).
    const g::Point3 shift =
        g::subtract(origin, g::rotatePointXYZ(origin, turn.x, turn.y, turn.z));
    // Turn first, then shift: the shift was worked out for geometry that is already turned.
    const g::Edge image = g::transformEdge(g::transformEdge(*edge, turn.x, turn.y, turn.z, true),
                                           shift.x, shift.y, shift.z, false);
    if (!g::isValid(image))
        return false;
    geo->syncNameCounters(store->allNames());
    QString target = name;
    // Names still taken in the store are skipped until a free one turns up.
    if (keepOriginal)
        do
            target = geo->makeName(edgeNamePrefix(*edge));
        while (store->hasName(target));

    GeometryHistoryStep step;
    step.createdEdges.insert(target, image);
    // Without a copy the image keeps the old name, so the step lists that name as both removed and
    // created.
    if (!keepOriginal) {
        step.removedEdges.insert(name, *edge);
        step.inputVisibility.insert(name, true);
    }
    // Must be taken before the first write, as the undo record is the difference between this
    // snapshot and the finished store.
    const StoreSnapshot before = StoreSnapshot::of(*store);
    // The old value is put back afterwards instead of false, so a call made during another update
    // does not end that update early.
    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    // The image reuses this name, so the original has to leave the store before the image is
    // loaded.
    if (!keepOriginal)
        store->removeGeometry(name);
    store->loadEdge(target, image);
    store->autoSplitConstructionEdge(target);
    store->pruneFaceNameMapToExistingFaces();
    geometryUpdateInProgress = wasUpdating;

    step.edgeGroupSplits.append(before.changeRecord(*store));
    pushGeometryHistoryStep(std::move(step), tr("Mirror sketch"));
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    updateStatusBar();
    ui->statusBar->showMessage(mirrored);
    return true;
}
