// Pull, Sweep and Revolve: a face of a body, or a bounded planar surface, pulled along its normal
// by a signed distance, swept along an attached edge or revolved about a straight edge or an
// origin axis. The result joins the source body (a negative pull cuts into it) or, with "Keep
// original", is added as a body of its own; boundary names follow the faces. One undo step.
#include "app/mainwindow.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/boolean.h"
#include "geometry/ops/pull.h"
#include "geometry/ops/revolve.h"
#include "geometry/stage/busycursor.h"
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

// A name held as a native solid counts at once. Otherwise the stored shape decides, and only a
// TopAbs_SOLID passes, so a lone face or shell is treated as a surface by applyPull. A name in
// neither map yields a null shape and false; IsNull has to come first because ShapeType needs a
// shape to look into.
bool isBody(const geoStore& store, const QString& name)
{
    if (store.solidMap().contains(name))
        return true;
    const TopoDS_Shape shape = store.shapeMap().value(name);
    return !shape.IsNull() && shape.ShapeType() == TopAbs_SOLID;
}

// The typed value: 0 when it is not a finite number.
double typedValue(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

}  // namespace

// Three operations share this path. In revolve mode distance is an angle in degrees, and a
// non-empty pathName only picks the axis, so true then means the axis was accepted and nothing was
// built. Outside revolve mode a non-empty pathName makes it a sweep, and an empty one a linear
// pull. Every refusal returns before the store's geometry is discarded, loaded or renamed.
bool MainWindow::applyPull(double distance, const QString& pathName)
{
    const bool revolve = revolveMode();
    const auto fail = [this](const QString& message) {
        ui->statusBar->showMessage(message);
        return false;
    };
    if (revolve && !pathName.isEmpty())
        return selectRevolveAxis(pathName);
    if (revolve && !pullAxisSelected)
        return fail(tr("Select a straight edge or an origin axis before revolving."));
    const QString name = pullFaceName;
    if (name.isEmpty() || !store->isGeometryVisible(name))
        return fail(revolve ? tr("Select a planar face before revolving.")
                            : tr("Select a face before pulling."));
    if (!std::isfinite(distance))
        return fail(revolve ? tr("Enter a finite revolution angle.")
                            : tr("Enter a finite pull distance."));
    // With a path the distance may be 0, because the zero test below belongs to the branch without
    // one. onGeoItemClicked relies on this when it calls applyPull(0, name) for an edge.
    const bool sweep = !pathName.isEmpty();
    std::optional<g::Edge> path;
    if (sweep) {
        g::Edge edge;
        if (!store->isGeometryVisible(pathName) || !store->nativeEdge(pathName, edge))
            return fail(tr("Select a visible native sweep edge."));
        path = edge;
    } else if (std::abs(distance) < 1e-12) {
        return fail(revolve ? tr("Enter a nonzero revolution angle.")
                            : tr("Enter a nonzero pull distance."));
    }

    // Decides where the face comes from: a body supplies a solid plus a checked face index,
    // anything else has to supply a planar native face directly.
    const bool body = isBody(*store, name);
    const g::BooleanOptions options = booleanOptionsFromSettings();
    const int faceIndex = pullFaceIndex;
    g::Solid solid;
    g::Surface surface;
    bool planar = false;
    if (body) {
        if (!store->nativeSolid(name, solid, options.surfaceTolerance))
            return fail(tr("The imported body could not be converted to native geometry. The "
                           "source was retained."));
        if (faceIndex < 0 || faceIndex >= g::faceCount(solid))
            return fail(tr("Select a valid body face."));
        planar = g::faceSurface(solid, faceIndex, surface);
    } else {
        planar = store->nativeFace(name, faceIndex, surface);
    }
    // A curved face passes only as a sweep of a body face, since linearPull takes the solid and
    // the index instead of an extracted surface. Revolve with a path has already returned above,
    // so sweep is false in revolve mode and surface is filled whenever revolveProfile runs.
    if (!planar && !(sweep && body))
        return fail(revolve ? tr("Revolve requires a planar face.")
                            : tr("Linear pull requires a planar face."));

    const BusyCursorScope busy(Qt::WaitCursor);
    g::BooleanResult pulled;
    if (revolve)
        pulled = g::revolveProfile(surface, pullAxisOrigin, pullAxisDirection, distance);
    else if (planar)
        pulled = g::pullSurface(surface, distance, path);
    else
        pulled = g::linearPull(solid, faceIndex, distance, path);
    // Exactly one solid is required, as the code below works on solids.front() and
    // faceSources.front() alone.
    if (pulled.status != 0 || pulled.solids.size() != 1) {
        const QString message = QString::fromStdString(pulled.message);
        return fail(message.isEmpty() ? tr("Pull must form one valid connected body.")
                                      : message);
    }
    const g::Solid& result = pulled.solids.front();
    const bool keep = ui->radioButton_geoKeep->isChecked();
    // Only a body that is not kept is combined with the result. A surface takes the other branch
    // even without "Keep original": the new body is stored and the surface is then removed.
    const bool join = body && !keep;

    // The name maps are copied while the source is still stored; they feed the boolean's named
    // faces, the remapping and the undo record.
    GeometryHistoryStep step;
    step.booleanOperation = true;
    step.namesBefore = store->faceNameMap();
    step.internalNamesBefore = store->internalFaceNameMap();
    const QString sourceKey = store->faceKey(name, faceIndex);
    // One entry for each face of the result: the key of the pulled face where the kernel reports a
    // source for it, otherwise an empty string for a face with no name to inherit. If only faces 0
    // and 3 of six have sources, entries 0 and 3 hold sourceKey and the other four are empty.
    QStringList resultKeys;
    for (std::size_t j = 0; j < std::size_t(g::faceCount(result)); ++j)
        resultKeys << (j < pulled.faceSources.front().size() &&
                               !pulled.faceSources.front()[j].empty()
                           ? sourceKey
                           : QString());

    FaceRenames renames;
    if (join) {
        const QStringList sourceKeys = store->faceKeys(name);
        // The positions in sourceKeys serve as face indices of solid, so the two counts must agree
        // or names would land on the wrong faces.
        if (sourceKeys.size() != g::faceCount(solid))
            return fail(tr("The source face assignments could not be mapped."));
        // Only a negative linear pull cuts. A distance of -0.002 passes 1 to the boolean, while a
        // revolve by -90 degrees or a sweep passes 0 and joins.
        const bool subtract = !revolve && !sweep && distance < 0;
        const g::BooleanResult combined = g::triangulatedBoolean(
            solid, result, subtract ? 1 : 0,
            namedFaceIndices(sourceKeys, step.namesBefore, step.internalNamesBefore),
            namedFaceIndices(resultKeys, step.namesBefore, step.internalNamesBefore), options);
        if (combined.status != 0)
            return fail(QString::fromStdString(combined.message));
        // A join has to leave one body, but a cut may split the source, and then each piece is
        // stored below under a name of its own.
        if (!subtract && combined.solids.size() != 1)
            return fail(tr("The pulled region does not join the source into one body. The source "
                           "was retained."));
        // The counters are matched to the stored names before makeName is asked for new ones. The
        // source is still in the store here, so its name is among them.
        geo->syncNameCounters(store->allNames());
        for (std::size_t i = 0; i < combined.solids.size(); ++i) {
            const QString bodyName = geo->makeName(QStringLiteral("Body"));
            step.nativeResults.insert(bodyName, combined.solids[i]);
            // Without face sources for this solid no renames are collected, and the body is stored
            // all the same.
            if (i < combined.faceSources.size())
                appendFaceRenames(renames, combined.faceSources[i],
                                  g::nativeSolidFaceKeys(bodyName, combined.solids[i]),
                                  [&](const g::FaceSource& source) {
                                      // A face that came from the pulled solid resolves through
                                      // resultKeys, so it carries on under the key of the face
                                      // that was pulled.
                                      return twoOperandFaceKey(sourceKeys, resultKeys, source);
                                  });
        }
    } else {
        geo->syncNameCounters(store->allNames());
        const QString bodyName = geo->makeName(QStringLiteral("Body"));
        step.nativeResults.insert(bodyName, result);
        const QStringList keys = g::nativeSolidFaceKeys(bodyName, result);
        // Appending lets one old key lead to several new faces: with entries 0 and 3 filled,
        // renames[sourceKey] lists the new keys of faces 0 and 3, and both take over the boundary
        // name.
        for (int j = 0; j < keys.size(); ++j)
            if (const QString old = resultKeys.value(j); !old.isEmpty())
                renames[old].append(keys.at(j));
    }
    // keep is passed on because the source faces then stay in the store beside the new ones.
    const QMap<QString, QString> names = g::remapFaceNames(step.namesBefore, renames, keep);
    const QMap<QString, QString> internalNames =
        g::remapFaceNames(step.internalNamesBefore, renames, keep);

    // Everything undo needs to bring the source back is copied now, since discardGeometry below
    // takes it out of the store. The shape and visibility are recorded in any case; the native
    // solid, the native surface and its sketch edges only where the store has them.
    if (!keep) {
        step.removedInputs.insert(name, store->shapeMap().value(name));
        step.inputVisibility.insert(name, store->isGeometryVisible(name));
        if (const auto native = store->solidMap().constFind(name);
            native != store->solidMap().cend())
            step.nativeInputs.insert(name, *native);
        if (const auto native = store->surfaceMap().constFind(name);
            native != store->surfaceMap().cend()) {
            step.nativeSurfaceInputs.insert(name, *native);
            if (const auto edges = store->sketchSurfaceEdges().constFind(name);
                edges != store->sketchSurfaceEdges().cend())
                step.sketchSourcesBefore.insert(name, *edges);
        }
    }
    // The old value is restored instead of false, so a call made during an outer update does not
    // end that update early.
    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    if (!keep)
        store->discardGeometry(name);
    for (auto it = step.nativeResults.cbegin(); it != step.nativeResults.cend(); ++it)
        store->loadSolid(it.key(), it.value());
    // The names follow the loads because the remapped keys refer to faces of the bodies just
    // stored.
    store->replaceFaceNames(names, internalNames);
    geometryUpdateInProgress = wasUpdating;

    // Read back from the store, so that the step records the names the store holds after the
    // replacement.
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    pushGeometryHistoryStep(std::move(step), revolve ? tr("Revolve")
                                             : sweep ? tr("Sweep")
                                                     : tr("Pull"));

    clearPullSelection();
    // The offered edges were gathered from the bodies as they stood before the operation, so
    // revolve mode gathers them again.
    if (revolve)
        prepareSurfaceBodyEdges();
    transformEntityName.clear();
    geoView->highlightGeometry(QString());
    geoView->focusOnAllGeometry(false);
    clearGeometryTreeSelection();
    rebuildNamedFaceItems();
    updateStatusBar();
    updateEditActionVisibility();
    const QString operation = revolve ? tr("Revolve") : tr("Pull");
    ui->statusBar->showMessage(
        keep ? tr("%1 created a separate body. The source was retained.").arg(operation)
             : tr("%1 completed. Use Undo to restore the source.").arg(operation));
    return true;
}

// Finds a centre, a normal and a size for the face and hands the view a handle to draw. The old
// selection is cleared first and the members are assigned only once all values are known, so an
// early return leaves no face selected.
void MainWindow::selectPullFace(const QString& name, int faceIndex)
{
    // In revolve mode the axis outlives a change of profile, so it is copied before
    // clearPullSelection and put back after it. In the other modes it is dropped with the rest.
    const bool axisWas = pullAxisSelected;
    const g::Point3 originWas = pullAxisOrigin;
    const g::Point3 directionWas = pullAxisDirection;
    clearPullSelection();
    if (activeGeometryTool != ToolPull)
        return;
    const bool revolve = revolveMode();
    if (revolve) {
        pullAxisSelected = axisWas;
        pullAxisOrigin = originWas;
        pullAxisDirection = directionWas;
    }
    if (!store->isGeometryVisible(name))
        return;
    g::Surface surface;
    const bool planar = store->nativeFace(name, faceIndex, surface);
    if (planar && surface.construction) {
        ui->statusBar->showMessage(tr("Construction planes are sketch references; select a "
                                      "bounded surface to pull or revolve."));
        return;
    }
    g::Solid solid;
    const bool isSolid = store->nativeSolid(name, solid, 0);
    g::Point3 centre;
    // Revolve insists on a planar face. Otherwise a curved face is accepted if it belongs to a
    // solid and its index is in range, and it can then be swept.
    if (revolve) {
        if (!planar) {
            ui->statusBar->showMessage(tr("Revolve requires a planar face or surface."));
            return;
        }
        centre = g::surfaceCentroid(surface);
    } else if (planar) {
        centre = g::surfaceCentroid(surface);
    } else if (isSolid && faceIndex >= 0 && faceIndex < g::faceCount(solid)) {
        centre = g::faceCenter(solid, faceIndex);
    } else {
        return;
    }
    // A face that is not planar has passed the index check above, so solid is filled and faceIndex
    // is valid here.
    g::Point3 normal = planar ? g::normal(surface) : g::faceNormalAt(solid, faceIndex);
    if (g::magnitude(normal) < 1e-10 && isSolid) {
        // A face without a usable normal of its own: the first triangle of it that has one.
        const g::SolidMesh mesh = g::tessellateSolid(solid, 128);
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            if (t >= mesh.face_index.size() || mesh.face_index[t] != faceIndex)
                continue;
            const g::Triangle& tri = mesh.triangles[t];
            const g::Point3 a = mesh.vertices[tri[0]];
            const g::Point3 n = g::cross(g::subtract(mesh.vertices[tri[1]], a),
                                         g::subtract(mesh.vertices[tri[2]], a));
            // The cross product of two triangle edges is as long as twice the triangle's area, so
            // the limit skips slivers. Only the direction matters, as the length is divided out
            // below.
            if (g::magnitude(n) > 1e-10) {
                normal = n;
                break;
            }
        }
    }
    // A solid is measured by its bounding box diagonal, a surface by twice the largest distance
    // from its centre to a sampled boundary point. For a 3 by 4 rectangle the corners lie 2.5 from
    // the centre, which gives 5.
    double size = 0.0;
    if (isSolid) {
        const auto [low, high] = g::boundingBox(solid);
        size = g::magnitude(g::subtract(high, low));
    } else {
        for (const g::BoundaryLoop& loop : surface.loops)
            for (const g::BoundaryEdge& entry : loop)
                for (const g::Point3& p : entry.curve.sample(0.001))
                    size = std::max(size, 2 * g::magnitude(g::subtract(p, centre)));
    }
    const double length = g::magnitude(normal);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length >= 1e-15))
        return;

    pullFaceName = name;
    pullFaceIndex = faceIndex;
    pullFaceCentre = centre;
    // The arrow is a quarter of the size long, whatever the length of normal: with size 4 and a
    // normal of length 2 the factor is 0.5 and the arrow measures 1. The lower limit of 1e-5 keeps
    // it from shrinking to nothing.
    const g::Point3 tip =
        g::add(centre, g::scale(normal, std::max(0.25 * size, 1e-5) / length));
    QString axisMessage;
    // An axis chosen for an earlier profile may not suit this one. It is then dropped with its
    // highlighted edge while the face stays selected, and the reason replaces the usual prompt.
    if (revolve && pullAxisSelected) {
        std::string message;
        if (!g::checkRevolveAxis(surface, pullAxisOrigin, pullAxisDirection, message)) {
            axisMessage = QString::fromStdString(message);
            pullAxisSelected = false;
            selectedPickEdges.clear();
            viewSetPickEdges();
        }
    }
    viewSetPullFace(centre, revolve ? centre : tip, planar, revolve);
    const double typed = typedValue(ui->lineEdit_x_geo->text());
    // An angle goes to the view as typed; a length is converted from the field's unit to metres,
    // so 25 at 0.001 metres per unit becomes 0.025.
    viewSetPullDistance(revolve ? typed : typed * fieldMetresPerUnit());
    if (revolve && pullAxisSelected)
        viewSetRevolvePreview(pullAxisOrigin, pullAxisDirection, pullFaceCentre, typed);

    if (revolve)
        ui->statusBar->showMessage(
            !axisMessage.isEmpty() ? axisMessage
            : pullAxisSelected
                ? tr("Enter a signed angle in degrees. Enter applies Revolve; RMB/Esc cancels.")
                : tr("Select a straight edge or an X, Y or Z origin axis for Revolve."));
    else
        ui->statusBar->showMessage(
            planar ? tr("Type a signed distance in the on-screen input and press Enter, or select "
                        "an attached edge to sweep. Esc/RMB cancels.")
                   : tr("Select an attached edge to sweep. Linear Pull requires a planar face."));
}

bool MainWindow::selectRevolveAxis(const QString& name)
{
    g::Edge edge;
    // nativeEdge fills edge before its kind is read, so the order of these tests matters. For a
    // line the points at parameters 0 and 1 are enough to fix the axis.
    if (activeGeometryTool == ToolPull && !sketchModeOn() && ui->checkBox_geoEdit->isChecked() &&
        store->isGeometryVisible(name) && store->nativeEdge(name, edge) &&
        edge.kind == g::EdgeKind::Line)
        return selectRevolvePath({edge.valueAt(0), edge.valueAt(1)});
    ui->statusBar->showMessage(tr("Select a straight edge or a visible X, Y or Z origin axis."));
    return false;
}

// Common end of all axis picks: a named edge, a body edge's polyline or an origin axis. The
// members are written only after every check, so a refused pick leaves the previous axis in force.
bool MainWindow::selectRevolvePath(const std::vector<vrix::geometry::Point3>& path)
{
    const QString notStraight = tr("The revolution axis must be a straight edge.");
    // A closed polyline ends where it starts and gives no direction, so it is refused here, before
    // the division by length below.
    if (path.size() < 2 || !(g::magnitude(g::subtract(path.back(), path.front())) > 1e-7)) {
        ui->statusBar->showMessage(notStraight);
        return false;
    }
    const g::Point3 first = path.front();
    const g::Point3 direction = g::subtract(path.back(), first);
    const double length = g::magnitude(direction);
    // The cross product divided by the length is the distance of p from the line. For an axis from
    // (0,0,0) to (2,0,0) the point (1,0.001,0) gives 0.002 / 2 = 0.001, far above 2e-7, and the
    // edge counts as bent.
    for (const g::Point3& p : path)
        if (!(g::magnitude(g::cross(g::subtract(p, first), direction)) / length <= 2e-7)) {
            ui->statusBar->showMessage(notStraight);
            return false;
        }
    // Without a profile the axis is taken as it is; selectPullFace makes the same check once a
    // face is chosen.
    if (!pullFaceName.isEmpty()) {
        g::Surface surface;
        std::string message;
        if (!store->nativeFace(pullFaceName, pullFaceIndex, surface) ||
            !g::checkRevolveAxis(surface, first, direction, message)) {
            ui->statusBar->showMessage(message.empty()
                                           ? tr("Select a planar profile before revolving.")
                                           : QString::fromStdString(message));
            return false;
        }
    }
    pullAxisOrigin = first;
    // The direction keeps the length of the edge and is not normalised.
    pullAxisDirection = direction;
    pullAxisSelected = true;
    // Any earlier edge pick is cleared. pickSurfaceBodyEdgeCandidate adds its own edge again after
    // this method returns true.
    selectedPickEdges.clear();
    viewSetPickEdges();
    updateRevolvePreview();
    ui->statusBar->showMessage(
        tr("Revolution axis selected. Enter a signed angle in degrees and press Revolve."));
    return true;
}

void MainWindow::selectRevolveOriginAxis(int axis)
{
    if (!revolveMode() || axis < 0 || axis > 2)
        return;
    g::Point3 unit;
    (axis == 0 ? unit.x : axis == 1 ? unit.y : unit.z) = 1.0;
    // The axis message replaces the general one only on success, so a refusal from
    // selectRevolvePath stays readable.
    if (selectRevolvePath({{0, 0, 0}, unit}))
        ui->statusBar->showMessage(
            tr("%1 axis selected. Enter a signed angle in degrees and press Revolve.")
                .arg(QChar(u"XYZ"[axis])));
}

void MainWindow::updatePullInputDistance()
{
    if (activeGeometryTool != ToolPull)
        return;
    // Text that is not a finite number counts as 0, so the handle returns to its rest position
    // while the field is empty.
    const double typed = typedValue(ui->lineEdit_x_geo->text());
    const bool revolve = revolveMode();
    viewSetPullDistance(revolve ? typed : typed * fieldMetresPerUnit());
    if (revolve)
        updateRevolvePreview();
}

void MainWindow::updateRevolvePreview()
{
    // Face and axis may be chosen in either order, so nothing is drawn until both are there.
    if (!revolveMode() || !pullAxisSelected || pullFaceName.isEmpty())
        return;
    bool ok = false;
    const double degrees = ui->lineEdit_x_geo->text().toDouble(&ok);
    viewSetRevolvePreview(pullAxisOrigin, pullAxisDirection, pullFaceCentre, ok ? degrees : 0.0);
}

// Switches between Pull and Revolve without losing the chosen face: it is remembered, the
// selection is cleared, and the face is picked again under the rules of the new mode.
void MainWindow::updatePullMode(bool revolve)
{
    if (activeGeometryTool != ToolPull || sketchModeOn())
        return;
    const QString name = pullFaceName;
    const int index = pullFaceIndex;
    clearPullSelection();
    // The number changes its meaning between degrees and length, so the old text is not carried
    // over. Revolve starts with a full turn.
    ui->lineEdit_x_geo->setText(revolve ? QStringLiteral("360.0") : QString());
    viewSetPullMode(revolve);
    if (revolve) {
        prepareSurfaceBodyEdges();
    } else {
        // The owners are looked up by the index of an opening in edgePickWalls, so the lists of
        // offered edges are emptied together.
        viewClearLoopPreview();
        edgePickWalls = g::FillWalls();
        edgePickBodies.clear();
        selectedPickEdges.clear();
        edgePickOwners.clear();
    }
    ui->pushButton_geoCoordAdd->setText(revolve ? tr("Revolve") : tr("Pull"));
    updateGeoUnitsUI();
    // The new mode may refuse the face: a curved one that could be swept is not accepted for
    // Revolve.
    if (!name.isEmpty())
        selectPullFace(name, index);
    ui->statusBar->showMessage(
        revolve ? tr("Select a planar profile and an axis, then enter a signed angle in degrees.")
                : tr("Select a face and enter a signed distance, or select an attached sweep "
                     "edge."));
}
