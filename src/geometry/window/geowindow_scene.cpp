// The named scene of the geometry view: sketch points, curves, shapes and native edges, their
// visibility, hidden faces, renaming and removal, and the dimension overlay's entity data.
#include "geometry/window/geowindow.h"

#include "geometry/window/sketchpattern.h"

#include "geometry/window/dimensionoverlay.h"
#include "geometry/window/propname.h"
#include "geometry/window/shapepolydata.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>

namespace {

// Exact comparison without a tolerance: it detects a repeated call with the same data, and the
// smallest movement counts as a change.
bool samePoints(const QList<vrix::geometry::Point3>& a, const QList<vrix::geometry::Point3>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return false;
    return true;
}

// Moves an entry to a new key and does nothing if the old one is absent. An entry already under
// the new name is replaced, so callers must first make sure the name is free.
template <typename Map>
void moveKey(Map& map, const QString& oldName, const QString& newName)
{
    auto it = map.find(oldName);
    if (it == map.end())
        return;
    // Copied out because erasing invalidates the iterator.
    auto value = *it;
    map.erase(it);
    map.insert(newName, value);
}

// Adds the new name only if the old one was a member, so a rename never selects or marks anything
// extra.
void moveMember(QSet<QString>& set, const QString& oldName, const QString& newName)
{
    if (set.remove(oldName))
        set.insert(newName);
}

void follow(QString& field, const QString& oldName, const QString& newName)
{
    if (field == oldName)
        field = newName;
}

void forget(QString& field, const QString& name)
{
    if (field == name)
        field.clear();
}

}  // namespace

// Adds a point or moves an existing one. An empty name or a coordinate that is not finite is
// ignored.
void geoWindow::setPoint(const QString& name, double x, double y, double z)
{
    if (name.isEmpty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    auto existing = points.constFind(name);
    const bool isNew = existing == points.constEnd();
    // An unchanged position returns here, so repeating a point does not cancel a handle edit that
    // refers to it.
    if (!isNew && existing->x == x && existing->y == y && existing->z == z)
        return;
    cancelHandleEditIfReferenced(name);
    if (!isNew)
        sketchPattern->removeEntity(name);  // the pattern copies what it was shown
    points.insert(name, {x, y, z});
    // A moved point keeps its visibility, so updating a hidden point does not bring it back.
    if (!pointVisibility.contains(name))
        pointVisibility.insert(name, true);
    handleEntityChanged(name);
    applyEntityVisibility(name);
    // Only a new point asks for the camera to be refitted; moving one leaves the view where it is.
    rebuildPointActor(isNew);
}

// Tools that may hold the point let go of it before its entry disappears, and the point cloud is
// rebuilt last, from the remaining points.
void geoWindow::removePoint(const QString& name)
{
    if (!points.contains(name))
        return;
    releaseHandleEntity(name);
    releaseTransformEntity(name);
    sketchPattern->removeEntity(name);
    points.remove(name);
    pointVisibility.remove(name);
    dropFromSelection(name);
    rebuildPointActor(false);
}

// Refused if the point is unknown or the new name is empty or belongs to another point. Curves and
// shapes are not consulted.
void geoWindow::renamePoint(const QString& oldName, const QString& newName)
{
    if (!points.contains(oldName) || newName.isEmpty() || points.contains(newName))
        return;
    releaseHandleEntity(oldName);
    movePoint(oldName, newName);
}

// The part of a rename shared by renamePoint and renameShape. Both have checked that newName is
// free among the points, without which moveKey would overwrite another point.
void geoWindow::movePoint(const QString& oldName, const QString& newName)
{
    sketchPattern->renameEntity(oldName, newName);
    moveKey(points, oldName, newName);
    moveKey(pointVisibility, oldName, newName);
    follow(highlightedPoint, oldName, newName);
    follow(hoveredPoint, oldName, newName);
    moveMember(selectedNames, oldName, newName);
    rebuildPointActor(false);
}

void geoWindow::setPointVisible(const QString& name, bool visible)
{
    if (!points.contains(name))
        return;
    pointVisibility.insert(name, visible);
    applyEntityVisibility(name);
    restyleActors();
}

// A point's name changes the point alone, even if a curve or shape shares it. Any other name is
// recorded even before it exists in the scene, and isEntityShown applies that state once the
// geometry arrives.
void geoWindow::setGeometryVisibility(const QString& name, bool visible)
{
    if (name.isEmpty())
        return;
    if (points.contains(name)) {
        pointVisibility.insert(name, visible);
        applyEntityVisibility(name);
    } else {
        visibility.insert(name, visible);
        applyEntityVisibility(name);
        resizeOriginAxes();
    }
    restyleActors();
}

// Shows or replaces a named curve. All points are checked before anything changes, so bad input
// leaves the existing curve intact.
void geoWindow::showEdgePolyline(const QString& name, const QList<Point3>& polyline)
{
    if (name.isEmpty() || polyline.size() < 2)
        return;
    for (const Point3& p : polyline)
        if (!vrix::geometry::isFinite(p))
            return;
    auto existing = curves.find(name);
    const bool isNew = existing == curves.end();
    if (!isNew && samePoints(existing->points, polyline))
        return;
    // A new curve starts with the same colour and width that restyleActors gives an unselected
    // one.
    if (isNew) {
        CurveEntry entry;
        entry.actor = vtkSmartPointer<vtkActor>::New();
        entry.actor->GetProperty()->SetColor(0.1, 0.85, 0.3);
        entry.actor->GetProperty()->SetLineWidth(2.0f);
        entry.actor->GetProperty()->SetLighting(false);
        renderer->AddViewProp(entry.actor);
        existing = curves.insert(name, entry);
    }
    existing->points = polyline;

    // Only the mapper is replaced. Keeping the actor preserves its colour, width and place in the
    // renderer.
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(
        vrix::geoview::polylinePolyData(polyline.constData(), std::size_t(polyline.size())));
    existing->actor->SetMapper(mapper);

    finishShowing(name, isNew);
}

// Last step for a curve or shape that was added or replaced. Only a new name refits the camera, so
// editing existing geometry does not move the user's view.
void geoWindow::finishShowing(const QString& name, bool isNew)
{
    // Makes the next rebuildPointActor refresh the axes and clipping range even if no point has
    // moved.
    shownExtentChanged = true;
    applyEntityVisibility(name);
    resizeOriginAxes();
    if (isNew)
        focusOnAllGeometry(false);
    else
        requestRender();
}

// Stores the exact edge behind a curve; the drawn polyline comes separately through
// showEdgePolyline. An invalid or unchanged edge is ignored.
void geoWindow::setNativeEdge(const QString& name, const Edge& edge)
{
    if (name.isEmpty() || !vrix::geometry::isValid(edge))
        return;
    auto existing = nativeEdges.constFind(name);
    if (existing != nativeEdges.constEnd() && vrix::geometry::sameEdge(*existing, edge))
        return;
    cancelHandleEditIfReferenced(name);
    // The chosen trim segment is a range on one edge and may end at another, so a change to any
    // edge can make it stale.
    resetTrimHighlight();
    sketchPattern->removeEntity(name);
    nativeEdges.insert(name, edge);
    handleEntityChanged(name);
}

// Shows or replaces a named triangulated shape. Data without polygons is refused before any state
// changes.
void geoWindow::showShape(const QString& name, vtkPolyData* triangulation, bool isBody,
                          bool isConstruction, vtkPolyData* edgeLines)
{
    if (name.isEmpty() || !triangulation || triangulation->GetNumberOfPolys() == 0)
        return;
    // Both memberships are rewritten on each call, so a name can change its kind. This comes
    // before finishShowing, because isEntityShown reads the two sets.
    if (isBody)
        bodyNames.insert(name);
    else
        bodyNames.remove(name);
    if (isConstruction)
        constructionPlanes.insert(name);
    else
        constructionPlanes.remove(name);

    // An unknown name yields a null pointer, which is how a new shape is recognised.
    vtkSmartPointer<vtkActor> actor = shapes.value(name);
    const bool isNew = !actor;
    if (isNew) {
        actor = vtkSmartPointer<vtkActor>::New();
        actor->GetProperty()->SetColor(0.2, 0.55, 0.95);
        actor->GetProperty()->SetOpacity(viewOpacity);
        actor->GetProperty()->SetRepresentation(wireframe ? VTK_WIREFRAME : VTK_SURFACE);
        renderer->AddViewProp(actor);
        shapes.insert(name, actor);
    }
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(triangulation);
    // Colour comes from the actor by default; restyleActors turns the scalars on for shapes that
    // need colours per face.
    mapper->ScalarVisibilityOff();
    actor->SetMapper(mapper);
    // Construction planes are withheld from dimension picking and stay filled and unlit, even when
    // the view is in wireframe.
    if (isConstruction) {
        dimensionOverlay->setPickActor(name, nullptr);
        actor->GetProperty()->SetRepresentation(VTK_SURFACE);
        actor->GetProperty()->SetLighting(false);
    } else {
        dimensionOverlay->setPickActor(name, actor);
    }

    // The triangulation and edge source are stored before the face filter is called, since the
    // filter receives only the name.
    shapeTriangulations.insert(name, triangulation);
    if (edgeLines)
        bodyEdgeSources.insert(name, edgeLines);
    else
        bodyEdgeSources.remove(name);
    applyShapeFaceFilter(name);
    finishShowing(name, isNew);
}

// Replaces the whole set of hidden faces. Only shapes whose own set differs are filtered again,
// and faces that are now hidden leave the selected, highlighted and picked sets. Going from {2} to
// {2, 5} drops 2 and 5 for that shape.
void geoWindow::setFaceNames(const QMap<QString, QSet<int>>& hidden)
{
    if (hidden == hiddenFaces)
        return;
    // The old sets are kept because hiddenFaces must already hold the new ones when the filter
    // runs.
    const FaceSets previous = hiddenFaces;
    hiddenFaces = hidden;
    auto dropFaces = [](FaceSets& sets, const QString& shape, const QSet<int>& faces) {
        auto it = sets.find(shape);
        if (it == sets.end())
            return;
        // An emptied set is erased, since restyleActors takes the mere presence of a shape's name
        // to mean that it has chosen faces.
        it->subtract(faces);
        if (it->isEmpty())
            sets.erase(it);
    };
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
        const QSet<int> now = hidden.value(it.key());
        if (now == previous.value(it.key()))
            continue;
        applyShapeFaceFilter(it.key());
        dropFaces(selectedFaces, it.key(), now);
        dropFaces(highlightedFaces, it.key(), now);
        dropFaces(pickedFaces, it.key(), now);
        if (hoveredShape == it.key())
            hoveredFace = -1;
    }
    resizeOriginAxes();
    restyleActors();
}

// Moves everything kept under a name, whether point, curve, native edge, shape or a tool's
// reference. The point and the remaining geometry are decided separately, as one name can stand
// for both.
void geoWindow::renameShape(const QString& oldName, const QString& newName)
{
    // Decide first whether anything gets the new name: a refused rename leaves every name that
    // refers to the old one in place.
    const bool renamesPoint =
        points.contains(oldName) && !newName.isEmpty() && !points.contains(newName);
    // This does not ask whether oldName is a curve or shape. For a plain point the moves further
    // down find nothing in those containers and have no effect.
    const bool renamesShape =
        !newName.isEmpty() && !curves.contains(newName) && !shapes.contains(newName);
    if (oldName == newName || (!renamesPoint && !renamesShape))
        return;

    releaseHandleEntity(oldName);
    follow(spatialMirrorSource, oldName, newName);
    follow(spatialMirrorHoverName, oldName, newName);
    follow(mirrorLineName, oldName, newName);
    sketchPattern->renameEntity(oldName, newName);
    follow(mirrorHoverName, oldName, newName);

    if (renamesPoint)
        movePoint(oldName, newName);
    if (!renamesShape)
        return;

    moveKey(nativeEdges, oldName, newName);
    resetTrimHighlight();
    dimensionOverlay->renameEntity(oldName, newName);
    emit sketchDimensionsChanged();

    moveKey(curves, oldName, newName);
    moveKey(shapes, oldName, newName);
    moveKey(bodyEdgeActors, oldName, newName);
    moveKey(bodyEdgeSources, oldName, newName);
    // The outline actor already sits under the new name, but constructionPlanes still holds the
    // old one. Moving that set earlier would give planes the wrong prefix.
    if (vtkActor* outline = bodyEdgeActors.value(newName)) {
        const char* prefix =
            constructionPlanes.contains(oldName) ? "Plane border: " : "Body edges: ";
        vrix::geoview::setPropName(outline, (prefix + newName).toStdString());
    }

    moveKey(shapeTriangulations, oldName, newName);
    moveKey(hiddenFaces, oldName, newName);
    moveKey(visibility, oldName, newName);
    moveMember(bodyNames, oldName, newName);
    moveMember(constructionPlanes, oldName, newName);
    follow(selectedCurve, oldName, newName);
    follow(selectedShape, oldName, newName);
    moveMember(selectedNames, oldName, newName);
    moveKey(selectedFaces, oldName, newName);
    moveKey(pickedFaces, oldName, newName);
    moveKey(highlightedFaces, oldName, newName);
    follow(highlightedFacesBody, oldName, newName);
    follow(hoveredCurve, oldName, newName);
    follow(hoveredShape, oldName, newName);
    follow(pickFaceShape, oldName, newName);
    follow(selectedEdgeName, oldName, newName);
    // Names do not affect colours or extent, so a redraw is enough here.
    requestRender();
}

// Removes everything held under a name, again covering a point and other geometry that share it.
// Tools let go first, then the actors and data are dropped, and the axes and styles are refreshed
// at the end.
void geoWindow::forgetGeometry(const QString& name)
{
    if (name.isEmpty())
        return;
    shownExtentChanged = true;
    if (name == spatialMirrorSource)
        clearSpatialMirrorReference();
    forget(spatialMirrorHoverName, name);
    if (name == mirrorLineName)
        clearSketchMirrorReference();
    forget(mirrorHoverName, name);
    releaseHandleEntity(name);
    releaseTransformEntity(name);
    sketchPattern->removeEntity(name);
    // A round needs both its edges, so losing one abandons the pair and the radius being entered.
    if (roundEdges.contains(name)) {
        closeSketchValueInput();
        clearSketchRoundPreview();
    }

    nativeEdges.remove(name);
    resetTrimHighlight();
    dimensionOverlay->removeEntity(name);
    emit sketchDimensionsChanged();

    // There is no return here, because a curve or shape of the same name may still have to go.
    if (points.remove(name)) {
        pointVisibility.remove(name);
        dropFromSelection(name);
        rebuildPointActor(false);
    }

    // The actor is taken out of the renderer while the entry still gives access to it; erasing
    // first would leave it drawn with no name to reach it by.
    if (auto curve = curves.find(name); curve != curves.end()) {
        renderer->RemoveViewProp(curve->actor);
        curves.erase(curve);
    }
    if (auto shape = shapes.find(name); shape != shapes.end()) {
        renderer->RemoveViewProp(*shape);
        shapes.erase(shape);
    }
    if (auto outline = bodyEdgeActors.find(name); outline != bodyEdgeActors.end()) {
        renderer->RemoveViewProp(*outline);
        bodyEdgeActors.erase(outline);
    }
    shapeTriangulations.remove(name);
    bodyEdgeSources.remove(name);
    hiddenFaces.remove(name);
    visibility.remove(name);
    bodyNames.remove(name);
    constructionPlanes.remove(name);
    dropFromSelection(name);
    if (pickFaceShape == name) {
        pickFaceShape.clear();
        pickFace = -1;
    }
    // selectedEdgeName holds the body's name, so removing the body also hides the edge highlighted
    // on it.
    if (selectedEdgeName == name) {
        selectedEdgeName.clear();
        if (selectedEdgeActor)
            selectedEdgeActor->SetVisibility(false);
    }

    resizeOriginAxes();
    restyleActors();
}

// Passes the edges to the dimension overlay together with the entity's present visibility, so that
// edges of hidden geometry do not start out shown.
void geoWindow::setDimensionEdges(const QString& name, const std::vector<Edge>& edges)
{
    if (name.isEmpty())
        return;
    dimensionOverlay->setEdges(name, edges);
    dimensionOverlay->setEntityVisible(name, isEntityShown(name));
    emit sketchDimensionsChanged();
    requestRender();
}

// The mesh is taken by value and moved on, so a caller that no longer needs its copy can move it
// in and avoid copying the data.
void geoWindow::setDimensionSurface(const QString& name, vrix::geometry::SolidMesh mesh,
                                    bool closedSolid)
{
    if (name.isEmpty())
        return;
    dimensionOverlay->setSurface(name, std::move(mesh), closedSolid);
    requestRender();
}

void geoWindow::setDimensionBody(const QString& name, std::vector<double> faceAreas,
                                 std::vector<Point3> faceCentres, double volume, Point3 centroid)
{
    if (name.isEmpty())
        return;
    dimensionOverlay->setBody(name, std::move(faceAreas), std::move(faceCentres), volume,
                              centroid);
    requestRender();
}
