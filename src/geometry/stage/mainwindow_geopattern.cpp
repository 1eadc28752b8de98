// The pattern tool: copies of a selection along a straight step or around an axis, as one undo
// step. In sketch mode the selection is sketch points and edges on the active plane; in 3-D any
// visible entity, and copied faces keep the boundary names of their source faces.
#include "app/mainwindow.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/sketchpattern.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/sketchedits.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace g = vrix::geometry;
using namespace vrix::geostage;

namespace {

// The plane the sketch pattern must stay in: a circular pattern turns about the sketch normal
// through a point of the plane, a linear one steps within it.
bool staysInSketchPlane(const g::SketchPatternOptions& options, g::Point3 normal,
                        const geoWindow& view)
{
    // The quotient is the cosine of the angle between axis and normal when the normal has unit
    // length, and abs accepts an axis pointing either way. The limit 0.99999999 allows a tilt of
    // about 0.008 degrees. An axis of zero length gives 0 and is refused, and the 1e-15 floor
    // keeps the division defined.
    if (options.circular) {
        const double parallel = std::abs(g::dot(options.axis, normal)) /
                                std::max(g::magnitude(options.axis), 1e-15);
        // The snap moves a centre that lies off the plane, so the distance it moved tells how far
        // off it was.
        const g::Point3 onPlane = view.snapPointToSketchPlane(options.center);
        return parallel >= 0.99999999 &&
               g::magnitude(g::subtract(onPlane, options.center)) <= 1e-7;
    }
    // The dot product is the part of the step that leaves the plane: with normal (0,0,1) a step
    // (5,2,0) passes and (5,2,0.001) fails.
    return std::abs(g::dot(options.step, normal)) <= 1e-7;
}

// The tests run from point to surface, and whatever is left is named as a body, matching the final
// std::get of a Solid in the caller's loop.
QString entityNamePrefix(const g::NativeGeometry& entity)
{
    if (std::holds_alternative<g::Point3>(entity))
        return QStringLiteral("Pnt");
    if (const auto* edge = std::get_if<g::Edge>(&entity))
        return edgeNamePrefix(*edge);
    if (std::holds_alternative<g::Surface>(entity))
        return QStringLiteral("Sur");
    return QStringLiteral("Body");
}

}  // namespace

bool MainWindow::patternSketchGeometry(const QStringList& names,
                                       const g::SketchPatternOptions& options)
{
    if (activeGeometryTool != ToolPattern || sketchEditing() || names.isEmpty())
        return false;
    // Duplicates go before the entities are gathered, so a name picked twice is patterned once.
    // The order of this list matters later, because a copy refers to its source by position.
    QStringList selection = names;
    selection.removeDuplicates();
    const bool sketch = sketchModeOn();

    // The step collects the copies first, and the store is loaded only once every check has
    // passed, so each early return below leaves the store's geometry and names as they were.
    GeometryHistoryStep step;
    step.transformed = true;
    // Any name not yet used by the store or by this pattern's copies.
    QSet<QString> given;
    // Copies are not in the store while names are being handed out, so the store alone could not
    // stop two of them from getting the same name; the given set covers that gap.
    const auto freshName = [&](const QString& prefix) {
        QString name;
        do
            name = geo->makeName(prefix);
        while (store->hasName(name) || given.contains(name));
        given.insert(name);
        return name;
    };
    // Working copies of both name maps, extended with the copied faces and written back only for a
    // 3-D pattern.
    QMap<QString, QString> newNames = store->faceNameMap();
    QMap<QString, QString> internalNames = store->internalFaceNameMap();
    int created = 0;
    int skipped = 0;

    if (sketch) {
        std::vector<g::Point3> points;
        std::vector<g::Edge> edges;
        for (const QString& name : selection) {
            // One hidden or off-plane entity refuses the whole pattern rather than being left out
            // of it.
            if (!store->isGeometryVisible(name) || !geoView->isSketchEntityOnPlane(name))
                return false;
            if (const auto p = store->pointMap().constFind(name); p != store->pointMap().cend())
                points.push_back(*p);
            else if (const auto e = store->edgeMap().constFind(name); e != store->edgeMap().cend())
                edges.push_back(*e);
            else
                return false;
        }
        if (!staysInSketchPlane(options, geoView->sketchPlaneNormal(), *geoView))
            return false;
        const g::SketchPatternResult result = g::patternSketch(points, edges, options);
        // A message counts as a refusal even if copies came with it, and so does a result with
        // neither points nor edges.
        if (!result.message.empty() || (result.points.empty() && result.edges.empty())) {
            ui->statusBar->showMessage(QString::fromStdString(result.message));
            return false;
        }
        geo->syncNameCounters(store->allNames());
        for (const g::Point3& point : result.points)
            step.createdPoints.insert(freshName(QStringLiteral("Pnt")), point);
        for (const g::Edge& edge : result.edges)
            step.createdEdges.insert(freshName(edgeNamePrefix(edge)), edge);
        created = int(result.points.size() + result.edges.size());
        skipped = result.skipped;
    } else {
        std::vector<g::NativeGeometry> entities;
        for (const QString& name : selection) {
            NativeEntity entity;
            if (!store->isGeometryVisible(name) || !store->nativeGeometry(name, entity))
                return false;
            // Entities are appended in selection order with no gaps, so an index into this vector
            // is also an index into selection.
            entities.push_back(std::move(entity));
        }
        const g::PatternResult result = g::patternGeometry(entities, options);
        if (!result.message.empty() || result.copies.empty()) {
            ui->statusBar->showMessage(QString::fromStdString(result.message));
            return false;
        }
        geo->syncNameCounters(store->allNames());
        // Source names are looked up in these unchanged maps, so entries added for earlier copies
        // in the loop cannot be taken for a source's.
        const QMap<QString, QString> namesBefore = newNames;
        const QMap<QString, QString> internalBefore = internalNames;
        for (const g::PatternCopy& copy : result.copies) {
            const QString source = selection.value(qsizetype(copy.source));
            const QString name = freshName(entityNamePrefix(copy.entity));
            QStringList copyKeys;
            // Points and edges have no face keys, so they skip the name transfer at the end of the
            // loop.
            if (const auto* point = std::get_if<g::Point3>(&copy.entity)) {
                step.createdPoints.insert(name, *point);
                continue;
            }
            if (const auto* edge = std::get_if<g::Edge>(&copy.entity)) {
                step.createdEdges.insert(name, *edge);
                continue;
            }
            if (const auto* surface = std::get_if<g::Surface>(&copy.entity)) {
                step.createdSurfaces.insert(name, *surface);
                // The key is built from the copy's new name, so it differs from the source's key
                // and both can hold a boundary name.
                copyKeys = {g::nativeSurfaceFaceKey(name, *surface)};
            } else {
                const g::Solid& solid = std::get<g::Solid>(copy.entity);
                step.createdSolids.insert(name, solid);
                copyKeys = g::nativeSolidFaceKeys(name, solid);
            }
            const QStringList sourceKeys = store->faceKeys(source);
            // Names are carried over by position, which needs both key lists to be equally long
            // and in the same order. If the third face of the source is named "inlet", the third
            // key of the copy gets "inlet" too. A mismatch drops the whole pattern before anything
            // is loaded.
            if (sourceKeys.size() != copyKeys.size()) {
                ui->statusBar->showMessage(
                    tr("Cannot preserve the source face names for this pattern."));
                return false;
            }
            for (qsizetype i = 0; i < sourceKeys.size(); ++i) {
                // A source face without a name adds no entry, so its copy stays unnamed as well.
                if (const auto n = namesBefore.constFind(sourceKeys[i]); n != namesBefore.cend())
                    newNames.insert(copyKeys[i], *n);
                if (const auto n = internalBefore.constFind(sourceKeys[i]);
                    n != internalBefore.cend())
                    internalNames.insert(copyKeys[i], *n);
            }
        }
        created = int(result.copies.size());
        skipped = result.skipped;
    }

    // Taken before the first load, because the change record below is worked out from the
    // difference between this state and the finished one.
    const StoreSnapshot before = StoreSnapshot::of(*store);
    step.namesBefore = before.names;
    step.internalNamesBefore = before.internalNames;
    // The earlier value is restored afterwards instead of false, so an update already under way
    // stays marked.
    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    for (auto it = step.createdPoints.cbegin(); it != step.createdPoints.cend(); ++it)
        store->loadPoint(it.key(), it.value());
    if (!sketch) {
        for (auto it = step.createdSurfaces.cbegin(); it != step.createdSurfaces.cend(); ++it)
            store->loadSurface(it.key(), it.value());
        for (auto it = step.createdSolids.cbegin(); it != step.createdSolids.cend(); ++it)
            store->loadSolid(it.key(), it.value());
        // The maps replace the store's own as a whole, once the faces they refer to are loaded;
        // pruning earlier would find keys whose faces did not exist yet.
        store->setFaceNameMap(newNames);
        store->setInternalFaceNameMap(internalNames);
    }
    for (auto it = step.createdEdges.cbegin(); it != step.createdEdges.cend(); ++it)
        store->loadEdge(it.key(), it.value());
    // A second loop, so all the new edges are in the store before the first one is split.
    for (auto it = step.createdEdges.cbegin(); it != step.createdEdges.cend(); ++it)
        store->autoSplitConstructionEdge(it.key());
    store->pruneFaceNameMapToExistingFaces();
    geometryUpdateInProgress = wasUpdating;

    // Recorded after the splits and the pruning, so that their effects belong to the same undo
    // step as the copies.
    step.edgeGroupSplits.append(before.changeRecord(*store));
    // Read back from the store instead of taken from newNames, since pruning may have removed
    // entries.
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    // The step is moved from here and must not be read afterwards.
    pushGeometryHistoryStep(std::move(step),
                            options.circular ? tr("Circular pattern") : tr("Linear pattern"));

    geoView->clearSelection();
    clearGeometryTreeSelection();
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    updateStatusBar();
    if (sketch) {
        // The count is of copies returned by the pattern function, not of the pieces splitting may
        // leave: 2 points and 3 edges report 5.
        ui->statusBar->showMessage(tr("Pattern created: %1 new primitives. %2 coincident copies "
                                      "skipped. Undo removes the whole pattern.")
                                       .arg(created)
                                       .arg(skipped));
    } else {
        geoView->focusOnAllGeometry(false);
        ui->statusBar->showMessage(tr("Pattern created: %1 new entities. %2 coincident copies "
                                      "skipped. Undo removes the whole pattern.")
                                       .arg(created)
                                       .arg(skipped));
    }
    return true;
}
