// Translate and Rotate: the entity picked for them, the typed or dragged offsets and angles the
// view's tools follow, and the move of a native point, edge, surface or body (or a moved copy
// with "Keep original") with its boundary names, as one undo step.
#include "app/mainwindow.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/ops/pattern.h"
#include "geometry/stage/facerenames.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

#include <QSignalBlocker>

#include <cmath>
#include <optional>

using namespace vrix::geostage;
namespace g = vrix::geometry;

namespace {

// The centre a sketch rotation turns the entity about; none for an open curve that is not a
// line, arc or circle.
std::optional<g::Point3> rotationPivot(const geoStore& store, const QString& name)
{
    // The point, edge, surface and solid maps are tried in this order, and the first one that
    // holds the name decides the pivot. A name in none of them falls through to nullopt.
    if (const auto point = store.pointMap().constFind(name); point != store.pointMap().cend())
        return *point;
    if (const auto edge = store.edgeMap().constFind(name); edge != store.edgeMap().cend()) {
        // A line turns about its middle: ends (0,0,0) and (4,2,0) give (2,1,0).
        if (edge->kind == g::EdgeKind::Line)
            return g::scale(g::add(edge->a, edge->b), 0.5);
        if (edge->kind == g::EdgeKind::Arc || edge->kind == g::EdgeKind::Circle)
            return edge->center;
        // Pairs the curve point at t with the one half the parameter range further on. Callers
        // keep t at or below 0.375, so t + 0.5 stays within 0 to 1.
        const auto midpoint = [&](double t) {
            return g::scale(g::add(edge->valueAt(t + 0.5), edge->valueAt(t)), 0.5);
        };
        // Ends more than 1e-7 apart mean an open curve, which has no pivot here.
        if (g::magnitude(g::subtract(edge->valueAt(0), edge->valueAt(1))) > 1e-7)
            return std::nullopt;
        // A centrally symmetric closed curve (an ellipse) turns about its centre.
        const g::Point3 centre = midpoint(0.0);
        // On a centrally symmetric curve opposite points share one midpoint. Three more pairs are
        // compared with the first, and a single one off by more than 1e-7 rules the pivot out.
        for (double t : {0.125, 0.25, 0.375})
            if (g::magnitude(g::subtract(midpoint(t), centre)) > 1e-7)
                return std::nullopt;
        return centre;
    }
    if (const auto surface = store.surfaceMap().constFind(name);
        surface != store.surfaceMap().cend())
        return g::surfaceCentroid(*surface);
    if (const auto solid = store.solidMap().constFind(name); solid != store.solidMap().cend())
        return solidCentroid(*solid);
    return std::nullopt;
}

}  // namespace

// Sends a picked name to whichever tool is active. Pattern and mirror handle their own picks, so
// only Translate and Rotate ever change transformEntityName here.
void MainWindow::selectTransformEntity(const QString& name)
{
    const int tool = activeGeometryTool;
    if (tool == ToolPattern) {
        geoView->selectSketchPatternEntity(name, true);
        return;
    }
    if (tool == ToolMirror) {
        viewSelectMirrorEntity(name, sketchModeOn());
        return;
    }
    if (tool != ToolTranslate && tool != ToolRotate)
        return;
    // An unknown or hidden name clears the pick instead of leaving the previous entity selected.
    transformEntityName =
        store->hasName(name) && store->isGeometryVisible(name) ? name : QString();
    // The typed offset reaches the view before the drag begins, so the tool starts from what the
    // fields say.
    if (tool == ToolTranslate) {
        geoView->setSketchTranslationEntity(transformEntityName);
        updateTranslationInput();
        geoView->beginSketchTranslation();
        return;
    }
    // Outside sketch mode a rotation needs only the stored name; the view's rotation tool is not
    // started.
    if (!sketchModeOn())
        return;
    geoView->setSketchRotationEntity(transformEntityName);
    // An entity without a finite pivot passes no centre to the view, but the rotation still
    // begins.
    if (const std::optional<g::Point3> pivot = rotationPivot(*store, transformEntityName);
        pivot && g::isFinite(*pivot))
        geoView->setSketchRotationCenter(*pivot);
    geoView->beginSketchRotation();
}

// Entry for plain offsets (mode 1) or XYZ angles (mode 2). The empty pivot is ignored because
// aboutPivot is false.
bool MainWindow::applyGeometryTransform(double x, double y, double z, int mode, bool keepOriginal)
{
    return transformGeometry(x, y, z, mode, keepOriginal, {}, false);
}

// Turns one angle about the sketch normal into the XYZ angles that transformGeometry expects, and
// passes the pivot along so that the entity turns about it and not about the origin.
bool MainWindow::applySketchRotationGeometry(double degrees, vrix::geometry::Point3 pivot)
{
    if (activeGeometryTool != ToolRotate || !sketchModeOn() || sketchEditing())
        return false;
    const g::Point3 axis = geoView->sketchPlaneNormal();
    // Degrees to radians: 180 becomes about 3.14159.
    const double angle = degrees * 0.017453292519943295;
    // Written as a negated "greater than", the length test turns away a NaN length as well as a
    // normal too short to give a direction.
    if (!g::isFinite(pivot) || !g::isFinite(axis) || !std::isfinite(angle) ||
        !(g::magnitude(axis) > 1e-12))
        return false;
    const g::XyzAngles angles = g::axisAngleToXYZ(g::AxisRotation{pivot, axis, angle});
    return transformGeometry(angles.x, angles.y, angles.z, 2,
                             ui->radioButton_geoKeep->isChecked(), pivot, true);
}

// Builds the moved entity, its new face names and the undo step first, and edits the store only
// after every check has passed. Each return of false therefore comes before the first store edit;
// keep new checks above that point.
bool MainWindow::transformGeometry(double x, double y, double z, int mode, bool keepOriginal,
                                   vrix::geometry::Point3 pivot, bool aboutPivot)
{
    // An offset is snapped to the sketch plane before the finite test below, so that test also
    // covers the snapped result. Angles pass unchanged, and any other mode is refused.
    if (mode == 1) {
        const g::Point3 offset = geoView->snapVectorToSketchPlane({x, y, z});
        x = offset.x;
        y = offset.y;
        z = offset.z;
    } else if (mode != 2) {
        return false;
    }
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return false;
    const bool rotate = mode == 2;
    // Turning about a pivot equals turning about the origin and then adding pivot minus rotated
    // pivot. For pivot (1,0,0) and 180 degrees about z, the rotated pivot is (-1,0,0) and the
    // offset (2,0,0), which brings the pivot back to (1,0,0).
    g::Point3 pivotOffset;
    if (aboutPivot)
        pivotOffset = g::subtract(pivot, g::rotatePointXYZ(pivot, x, y, z));

    const QString name = transformEntityName;
    if (!store->hasName(name) || !store->isGeometryVisible(name)) {
        ui->statusBar->showMessage(tr("Select a visible geometry entity to transform."));
        return false;
    }
    // Moving the original by nothing counts as success and leaves no undo step. With "Keep
    // original" a zero move goes on and makes a copy in the same place.
    if (!keepOriginal && x == 0 && y == 0 && z == 0)
        return true;
    // Held by value, so the CAD form is still at hand for undo after the store discards it. It is
    // null for an entity without one.
    const TopoDS_Shape shape = store->shapeMap().value(name);
    NativeEntity entity;
    if (!store->nativeGeometry(name, entity)) {
        ui->statusBar->showMessage(tr("The selected geometry could not be converted for native "
                                      "transformation. The original was retained."));
        return false;
    }

    GeometryHistoryStep step;
    // This is the source's name for now; a copy replaces it with its own further down.
    step.name = name;
    step.wasVisible = store->isGeometryVisible(name);
    // Undo puts these maps back for every moved surface and body, CAD form or not: they must
    // hold the names even when the entity never had a CAD shape.
    step.namesBefore = store->faceNameMap();
    step.internalNamesBefore = store->internalFaceNameMap();
    if (!shape.IsNull()) {
        step.transformed = true;
        // Only a move replaces the CAD form. A copy leaves it in the store, so there is no earlier
        // shape to put back.
        step.convertedFromCad = !keepOriginal;
        if (!keepOriginal)
            step.beforeShape = shape;
        step.beforeEdgeParameters = geo->curveByName(name);
    }

    // Used for points only. The other kinds go through their own transform and take the pivot
    // offset as a second, purely translating pass.
    const auto movePoint = [&](g::Point3 p) {
        return g::add(rotate ? g::rotatePointXYZ(p, x, y, z) : g::add(p, {x, y, z}), pivotOffset);
    };
    // The second pass is skipped when the offset is exactly zero, as for a pivot at the origin.
    const bool pivotMove = aboutPivot && (pivotOffset.x != 0 || pivotOffset.y != 0 ||
                                          pivotOffset.z != 0);
    QString prefix;
    QString message;
    if (const auto* point = std::get_if<g::Point3>(&entity)) {
        step.nativePoint = true;
        step.beforePoint = *point;
        // False for a copy in this and the sibling branches: nothing existed under the new name,
        // so undo has no earlier entity to restore.
        step.pointHadBefore = !keepOriginal;
        step.point = movePoint(*point);
        if (!g::isFinite(step.point))
            return false;
        prefix = QStringLiteral("Pnt");
        message = rotate ? tr("Point rotated.") : tr("Point translated.");
    } else if (const auto* edge = std::get_if<g::Edge>(&entity)) {
        step.nativeEdge = true;
        step.beforeEdge = *edge;
        step.edgeHadBefore = !keepOriginal;
        step.edge = g::transformEdge(*edge, x, y, z, rotate);
        if (pivotMove)
            step.edge = g::transformEdge(step.edge, pivotOffset.x, pivotOffset.y, pivotOffset.z,
                                         false);
        if (!g::isValid(step.edge))
            return false;
        // The prefix matters only for a copy, whose name is made from it; a moved entity keeps its
        // name.
        prefix = edge->kind == g::EdgeKind::Line     ? QStringLiteral("Lin")
                 : edge->kind == g::EdgeKind::Arc    ? QStringLiteral("Arc")
                 : edge->kind == g::EdgeKind::Circle ? QStringLiteral("Cir")
                                                     : QStringLiteral("Cur");
        message = rotate ? tr("Edge rotated.") : tr("Edge translated.");
    } else if (const auto* surface = std::get_if<g::Surface>(&entity)) {
        step.nativeSurface = true;
        step.transformed = true;
        step.beforeSurface = *surface;
        step.surfaceHadBefore = !keepOriginal;
        // Moving a surface cuts its link to the sketch edges, so the link is kept in the step. A
        // copy leaves the original's link alone.
        if (!keepOriginal)
            step.autoSurfaceEdges = store->sketchSurfaceEdges().value(name);
        step.surface = g::transformSurface(*surface, x, y, z, rotate);
        if (pivotMove)
            step.surface = g::transformSurface(step.surface, pivotOffset.x, pivotOffset.y,
                                               pivotOffset.z, false);
        if (!g::isValidSurface(step.surface))
            return false;
        prefix = QStringLiteral("Sur");
        message = rotate ? tr("Surface rotated.") : tr("Surface translated.");
    } else if (const auto* solid = std::get_if<g::Solid>(&entity)) {
        step.nativeSolid = true;
        step.transformed = true;
        step.beforeSolid = *solid;
        step.solidHadBefore = !keepOriginal;
        step.solid = g::transformSolid(*solid, x, y, z, rotate);
        if (pivotMove)
            step.solid = g::transformSolid(step.solid, pivotOffset.x, pivotOffset.y,
                                           pivotOffset.z, false);
        if (!g::isValidSolid(step.solid))
            return false;
        prefix = QStringLiteral("Body");
        message = rotate ? tr("Body rotated.") : tr("Body translated.");
    } else {
        return false;
    }

    QString target = name;
    if (keepOriginal) {
        // Asks for further names until one is free in the store, so a copy cannot overwrite an
        // existing entity.
        do
            target = geo->makeName(prefix);
        while (store->hasName(target));
        step.name = target;
    }

    // Faces keep their order under a rigid motion: face i of the result takes face i's names.
    QMap<QString, QString> names = step.namesBefore;
    // Both maps are edited as local copies, so a refusal below leaves the stored names as they
    // were.
    QMap<QString, QString> internalNames = step.internalNamesBefore;
    const bool named = !names.isEmpty() || !internalNames.isEmpty();
    // A surface has a single face, index 0. Its new key is computed from the target name and the
    // moved surface, so the boundary name has to be carried over.
    if (named && step.nativeSurface) {
        const QString oldKey = store->faceKey(name, 0);
        const QString newKey = g::nativeSurfaceFaceKey(target, step.surface);
        for (QMap<QString, QString>* map : {&names, &internalNames})
            if (const auto found = map->constFind(oldKey); found != map->cend()) {
                // The name is copied out before the removal, which ends the life of the entry that
                // found points to. Removing before inserting also keeps the name if both keys are
                // equal.
                const QString boundary = *found;
                if (!keepOriginal)
                    map->remove(oldKey);
                map->insert(newKey, boundary);
            }
    } else if (named && step.nativeSolid) {
        const QStringList oldKeys = store->faceKeys(name);
        const QStringList newKeys = g::nativeSolidFaceKeys(target, step.solid);
        // With differing face counts, pairing by index would put names on the wrong faces, so the
        // whole move is refused.
        if (oldKeys.isEmpty() || oldKeys.size() != newKeys.size())
            return false;
        for (QMap<QString, QString>* map : {&names, &internalNames})
            carryFaceNamesByIndex(*map, oldKeys, newKeys, keepOriginal);
    }

    // The earlier value is put back at the end, not plain false, so an enclosing update that had
    // set the flag keeps it.
    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    // The discard has to precede the load: a moved entity is loaded under the same name.
    if (!shape.IsNull() && !keepOriginal)
        store->discardGeometry(name);
    if (step.nativePoint) {
        store->loadPoint(target, step.point);
    } else if (step.nativeEdge) {
        store->loadEdge(target, step.edge);
    } else if (step.nativeSurface) {
        store->loadSurface(target, step.surface);
        if (!step.autoSurfaceEdges.isEmpty()) {
            // The moved surface no longer follows its sketch edges.
            QMap<QString, QStringList> edges = store->sketchSurfaceEdges();
            edges.remove(name);
            store->setSketchSurfaceEdges(edges);
        }
    } else {
        store->loadSolid(target, step.solid);
    }
    // Written after the discard and load, so the prepared maps have the last word on the names.
    // This happens even when they were empty.
    if (step.nativeSurface || step.nativeSolid)
        store->replaceFaceNames(names, internalNames);
    geometryUpdateInProgress = wasUpdating;

    // Read back from the store, since the point and edge branches never write the maps themselves.
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    // The step is moved from here, so nothing below may read it.
    pushGeometryHistoryStep(std::move(step), rotate ? tr("Rotate") : tr("Translate"));

    transformEntityName.clear();
    geoView->highlightGeometry(QString());
    geoView->focusOnAllGeometry(false);
    clearGeometryTreeSelection();
    updateEditActionVisibility();
    ui->statusBar->showMessage(message);
    return true;
}

// Converts the three typed offsets to metres and passes them to the view, together with a flag
// that tells whether all the fields in use were readable.
void MainWindow::updateTranslationInput()
{
    if (activeGeometryTool != ToolTranslate)
        return;
    const int skipped = geoView->sketchNormalAxis();
    const double factor = fieldMetresPerUnit();
    QLineEdit* const fields[] = {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo};
    double values[3] = {0, 0, 0};
    bool valid = true;
    for (int axis = 0; axis < 3; ++axis) {
        const QString text = fields[axis]->text().trimmed();
        // The field along the sketch normal is ignored, whatever it holds, and its offset stays 0.
        // An empty field also means 0 and is no error.
        if (axis == skipped || text.isEmpty())
            continue;
        bool ok = false;
        // With a factor of 0.001, "25" becomes 0.025. Unreadable text clears the flag for the
        // whole offset, even if the other fields are good.
        values[axis] = text.toDouble(&ok) * factor;
        valid = valid && ok && std::isfinite(values[axis]);
    }
    geoView->setSketchTranslationDelta({values[0], values[1], values[2]}, valid);
}

// The angle is read from the x field and handed on in degrees. An empty field is a valid zero;
// text that does not parse is sent with the flag false.
void MainWindow::updateRotationInput()
{
    if (activeGeometryTool != ToolRotate || !sketchModeOn())
        return;
    const QString text = ui->lineEdit_x_geo->text();
    if (text.isEmpty()) {
        geoView->setSketchRotationAngle(0.0, true);
        return;
    }
    bool ok = false;
    const double degrees = text.toDouble(&ok);
    geoView->setSketchRotationAngle(degrees, ok && std::isfinite(degrees));
}
