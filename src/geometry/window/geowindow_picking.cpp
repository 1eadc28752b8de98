// From the pointer to the model: the sketch plane under the cursor, grid and end-point
// snapping, the plane of a picked face, the pickers of points, curves and shapes, and the
// predicates that tell which tool takes the mouse.
#include "geometry/window/geowindow.h"

#include "geometry/window/displayprojection.h"
#include "geometry/window/shapepolydata.h"
#include "platform/gui/vtkrenderwidget.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellPicker.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <cmath>

using vrix::geoview::kOnPlaneTolerance;

namespace {

// Gives null for a null actor or one without a polydata mapper, so callers must test the result.
// The data still belongs to the mapper.
vtkPolyData* mapperInput(vtkActor* actor)
{
    auto* mapper = actor ? vtkPolyDataMapper::SafeDownCast(actor->GetMapper()) : nullptr;
    return mapper ? mapper->GetInput() : nullptr;
}

// A picker tolerance of `pixels` logical pixels as the fraction of the render window's
// diagonal that VTK expects.
double pixelTolerance(const vrix::geoview::ViewSizes& sizes, double pixels)
{
    // Converts logical to render pixels, then divides by the render diagonal. For an 800 by 600
    // widget rendered at 1600 by 1200, 7 pixels give 7 * 2 / 2000 = 0.007.
    return pixels * sizes.renderWidth / sizes.widgetWidth /
           std::hypot(sizes.renderWidth, sizes.renderHeight);
}

}  // namespace

// Outside sketch mode the result is -1, and both snap helpers below pass that value on as their
// axis.
int geoWindow::sketchNormalAxis() const
{
    return sketchMode ? vrix::geoview::dominantAxis(plane.normal()) : -1;
}

geoWindow::Point3 geoWindow::snapPointToSketchPlane(Point3 p) const
{
    return vrix::geoview::snapPointToPlane(p, plane, sketchNormalAxis());
}

geoWindow::Point3 geoWindow::snapVectorToSketchPlane(Point3 v) const
{
    return vrix::geoview::snapVectorToPlane(v, plane.normal(), sketchNormalAxis());
}

// Casts the view ray through the pointer and meets it with the sketch plane, rounding to the grid
// on request. Fails while a face is being picked, since the plane is then about to be replaced.
bool geoWindow::displayToSketchPlane(QPointF pos, bool snapToGrid, Point3& out) const
{
    if (!sketchMode || facePicking)
        return false;
    const auto sizes = viewSizes();
    // The finite test is needed because NaN fails every comparison and would slip through the
    // range checks. The right and bottom borders are exclusive.
    if (!sizes.usable() || !std::isfinite(pos.x()) || !std::isfinite(pos.y()) || pos.x() < 0 ||
        pos.y() < 0 || pos.x() >= sizes.widgetWidth || pos.y() >= sizes.widgetHeight)
        return false;
    Point3 nearPoint, farPoint;
    if (!displayRay(pos, nearPoint, farPoint))
        return false;
    const double spacing = gridManual ? manualGridSpacing : gridSpacing;
    return vrix::geoview::planePointOnRay(nearPoint, farPoint, plane, snapToGrid, spacing, out);
}

// The plane point is found first, then replaced by a curve end if one is within reach. When this
// returns false, out is untouched.
bool geoWindow::snappedSketchPoint(QPointF pos, Point3& out, QString& edgeName) const
{
    if (!sketchCreationReady())
        return false;
    Point3 p;
    if (!displayToSketchPlane(pos, snapEnabled, p))
        return false;
    edgeName.clear();
    Point3 end;
    QString snapped;
    // The empty set means that no curve is excluded here, unlike in a drag.
    if (snapEnabled && snapToEdgeEndpoint(pos, {}, end, snapped)) {
        p = end;
        edgeName = snapped;
    }
    out = p;
    return true;
}

// Finds the curve end nearest the pointer, measured on screen. Only visible curves count, and only
// ends on the sketch plane. out and edgeName are written only when an end is found.
bool geoWindow::snapToEdgeEndpoint(QPointF pos, const QSet<QString>& excluded, Point3& out,
                                   QString& edgeName) const
{
    const auto sizes = viewSizes();
    if (!sizes.usable())
        return false;
    // In these two steps the next point is bound to a circle or to the minor axis. Ends that do
    // not fit are skipped, because constrainedSketchPoint would move the point away from them and
    // drop the edge name.
    const bool arcEnd = arcPlacement && construction.arcStep == 2;
    const bool ellipseMinor = ellipsePlacement && construction.ellipsePointCount == 2;
    const Point3 normal = plane.normal();
    const vrix::geoview::DisplayProjection project(renderer);
    // Starts as the reach of 8 logical pixels and shrinks with each hit. The comparison is strict,
    // so an end exactly 8 pixels away is refused, and of two equal ones the first met wins.
    double best = 8.0;
    bool found = false;
    for (auto it = curves.cbegin(); it != curves.cend(); ++it) {
        const QList<Point3>& polyline = it->points;
        if (excluded.contains(it.key()) || !it->actor->GetVisibility() || polyline.size() < 2)
            continue;
        const Point3 first = polyline.front();
        const Point3 last = polyline.back();
        // A closed curve, such as a full circle, starts and ends at the same place and has no end
        // to snap to.
        if (vrix::geometry::magnitude(vrix::geometry::subtract(last, first)) <= kOnPlaneTolerance)
            continue;
        for (const Point3& c : {first, last}) {
            if (!plane.contains(c))
                continue;
            if (arcEnd && !vrix::geoview::onArcCircle(c, construction.arcCenter,
                                                      construction.arcStart))
                continue;
            if (ellipseMinor &&
                !vrix::geoview::onEllipseMinorAxis(c, normal, construction.ellipseCenter,
                                                   construction.ellipseMajorPoint))
                continue;
            double display[3];
            project(c, display);
            // Depth outside 0 to 1 is outside the clipping range. The negated form rejects NaN as
            // well.
            if (!(display[2] >= 0.0 && display[2] <= 1.0))
                continue;
            // Distances are compared in widget pixels, so the reach does not depend on display
            // scaling.
            const auto w = vrix::geoview::displayToWidget(sizes, display[0], display[1]);
            if (w[0] < 0 || w[1] < 0 || w[0] >= sizes.widgetWidth || w[1] >= sizes.widgetHeight)
                continue;
            const double distance = std::hypot(w[0] - pos.x(), w[1] - pos.y());
            if (distance < best) {
                best = distance;
                out = c;
                edgeName = it.key();
                found = true;
            }
        }
    }
    return found;
}

// Resolves a click of a multi-click tool. An existing sketch point comes first, then a curve end,
// then the plain or grid point, and the arc or ellipse constraint is applied last. The two names
// tell the caller which entity the point coincides with, and at most one of them is set.
bool geoWindow::constrainedSketchPoint(QPointF pos, Point3& out, QString& pointName,
                                       QString& edgeName) const
{
    if (!sketchCreationReady() || !isMultiClickToolArmed())
        return false;
    pointName.clear();
    edgeName.clear();
    Point3 p;
    const QString hit = pickSketchPoint(pos, false);
    // A picked point off the sketch plane is ignored, and the search goes on with curve ends and
    // the grid.
    if (!hit.isEmpty() && plane.contains(points.value(hit))) {
        p = points.value(hit);
        pointName = hit;
    } else if (!snappedSketchPoint(pos, p, edgeName)) {
        return false;
    }
    bool moved = false;
    if (arcPlacement && construction.arcStep == 2) {
        Point3 onCircle;
        // Without a point on the circle the whole call fails. The names may already be filled by
        // then, so they mean something only when true is returned.
        if (!vrix::geoview::constrainToArc(p, construction.arcCenter, construction.arcStart,
                                           onCircle, moved))
            return false;
        p = onCircle;
    } else if (ellipsePlacement && construction.ellipsePointCount == 2) {
        p = vrix::geoview::constrainToEllipseMinor(p, plane.normal(), construction.ellipseCenter,
                                                   construction.ellipseMajorPoint, moved);
    }
    // Once moved, the point no longer coincides with the named entity, and keeping the name would
    // link it to something it does not touch.
    if (moved) {
        pointName.clear();
        edgeName.clear();
    }
    out = p;
    return true;
}

geoWindow::Point3 geoWindow::ellipseMinorDirection() const
{
    return vrix::geoview::ellipseMinorDirection(plane.normal(), construction.ellipseCenter,
                                                construction.ellipseMajorPoint);
}

// Targets are tried in the same order as for a click: sketch point, curve end, then the plane
// point. With keepMovedEntities set, nothing is excluded.
bool geoWindow::snappedDragPoint(QPointF pos, bool keepMovedEntities, Point3& out) const
{
    Point3 p;
    if (!displayToSketchPlane(pos, snapEnabled, p))
        return false;
    if (snapEnabled) {
        // A drag never snaps onto the entities that it moves.
        const QSet<QString> excluded = keepMovedEntities ? QSet<QString>() : draggedEntities();
        // Forced, so the active tool's filter does not hide points from the drag.
        const QString hit = pickSketchPoint(pos, true);
        // The picker reports a single point. If that one is being dragged, the search falls
        // through to curve ends, not to another point beneath it.
        if (!hit.isEmpty() && !excluded.contains(hit) && plane.contains(points.value(hit))) {
            out = points.value(hit);
            return true;
        }
        Point3 end;
        QString edge;
        if (snapToEdgeEndpoint(pos, excluded, end, edge))
            p = end;
    }
    out = p;
    return true;
}

// Tells whether a shown point or curve lies wholly on the sketch plane. Points are looked up
// first, and one without a visibility entry counts as shown.
bool geoWindow::isSketchEntityOnPlane(const QString& name) const
{
    if (!sketchMode)
        return false;
    if (auto point = points.constFind(name); point != points.constEnd())
        return pointVisibility.value(name, true) && plane.contains(*point);
    auto curve = curves.constFind(name);
    if (curve == curves.constEnd() || !curve->actor->GetVisibility() || curve->points.size() < 2)
        return false;
    // Every point is tested, because an arc may have both ends on the plane and still bulge out of
    // it.
    for (const Point3& p : curve->points)
        if (!plane.contains(p))
            return false;
    return true;
}

// Collects the triangulation cells tagged with faceIndex and derives a plane from them. It returns
// false before changing any state if the shape, its face array or a usable plane is lacking.
bool geoWindow::setSketchPlaneFromFace(const QString& name, int faceIndex)
{
    if (!sketchMode)
        return false;
    vtkPolyData* shape = shapeTriangulations.value(name);
    vtkDataArray* faces =
        shape ? shape->GetCellData()->GetArray(vrix::geoview::kFaceIndexArray) : nullptr;
    if (!faces || shape->GetNumberOfCells() == 0)
        return false;
    std::vector<std::vector<Point3>> polygons;
    vtkNew<vtkIdList> ids;
    // Cells without a face number are left out, so the array is never read past its end.
    const vtkIdType known = std::min(shape->GetNumberOfCells(), faces->GetNumberOfTuples());
    for (vtkIdType c = 0; c < known; ++c) {
        if (int(faces->GetComponent(c, 0)) != faceIndex)
            continue;
        shape->GetCellPoints(c, ids);
        std::vector<Point3>& polygon = polygons.emplace_back();
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double p[3];
            shape->GetPoint(ids->GetId(k), p);
            polygon.push_back({p[0], p[1], p[2]});
        }
    }
    double eye[3];
    renderer->GetActiveCamera()->GetPosition(eye);
    SketchPlane picked;
    if (!vrix::geoview::planeFromFacePolygons(polygons, {eye[0], eye[1], eye[2]}, picked))
        return false;

    // The plane is known to be valid from here on, so only now is the running construction thrown
    // away.
    resetSketchConstruction();
    if (facePicking)
        setSketchFacePicking(false);
    plane = picked;
    facePlane = picked;
    facePlaneAvailable = true;
    facePlaneCurrent = true;
    refreshAllVisibility();
    alignCameraToSketchPlane();
    // Emitted last, so receivers already see the new plane, its flags and the aligned camera.
    emit sketchPlaneChanged();
    emit sketchFacePicked(name, faceIndex);
    return true;
}

// Returns the name of the sketch point within 7 logical pixels, or an empty string. force skips
// the tool filter but not the other checks.
QString geoWindow::pickSketchPoint(QPointF pos, bool force) const
{
    // This is a range test on the enumeration, so it depends on the order of the values: one
    // inserted between these two would refuse points as well.
    if (!force && activeToolId >= EdgeMultiPick && activeToolId <= BodyOrPlanePick)
        return {};
    const auto sizes = viewSizes();
    if (pointNames.isEmpty() || !sizes.usable())
        return {};
    const auto d = vrix::geoview::widgetToDisplay(sizes, pos.x(), pos.y());
    pointPicker->SetTolerance(pixelTolerance(sizes, 7.0));
    // The picker is a member reused by every call, so the list of the previous pick has to be
    // emptied first.
    pointPicker->InitializePickList();
    pointPicker->AddPickList(pointActor);
    pointPicker->PickFromListOn();
    if (!pointPicker->Pick(d[0], d[1], 0.0, renderer))
        return {};
    // The point id indexes pointNames directly, so the actor's points must be stored in the same
    // order as the names.
    const vtkIdType id = pointPicker->GetPointId();
    return id >= 0 && id < pointNames.size() ? pointNames.at(id) : QString();
}

// Picks among visible curves only, so a shape in front does not block the result. Four tools
// refuse curves unless the pick is forced.
QString geoWindow::pickGeometryEdge(QPointF pos, bool force) const
{
    if (!force && (activeToolId == PointMultiPick || activeToolId == FacePick ||
                   activeToolId == BodyPick || activeToolId == BodyOrPlanePick))
        return {};
    const auto sizes = viewSizes();
    if (!sizes.usable())
        return {};
    curvePicker->InitializePickList();
    bool any = false;
    for (const CurveEntry& curve : curves)
        if (curve.actor->GetVisibility()) {
            curvePicker->AddPickList(curve.actor);
            any = true;
        }
    if (!any)
        return {};
    const auto d = vrix::geoview::widgetToDisplay(sizes, pos.x(), pos.y());
    curvePicker->SetTolerance(pixelTolerance(sizes, 5.0));
    curvePicker->PickFromListOn();
    if (!curvePicker->Pick(d[0], d[1], 0.0, renderer))
        return {};
    // The picker knows actors, not names, so the name is found by searching for the entry that
    // holds the actor.
    vtkActor* hit = curvePicker->GetActor();
    for (auto it = curves.cbegin(); it != curves.cend(); ++it)
        if (it->actor == hit)
            return it.key();
    return {};
}

// Lists the shapes that the current mode accepts, picks among them and maps the actor back to its
// name. facePicking outranks namingPick, which outranks the active tool. An empty name means no
// hit.
geoWindow::ShapePick geoWindow::pickShape(QPointF pos, bool faceIndexWanted, bool namingPick) const
{
    const bool modeTakesShapes = activeToolId == AnyEntity || activeToolId == FacePick ||
                                 activeToolId == PullFacePick || activeToolId == BodyPick ||
                                 activeToolId == BodyOrPlanePick;
    if ((!facePicking && !namingPick && !modeTakesShapes) || shapes.isEmpty())
        return {};
    const auto sizes = viewSizes();
    if (!sizes.usable())
        return {};
    shapePicker->InitializePickList();
    bool any = false;
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
        if (!(*it)->GetVisibility())
            continue;
        const bool body = bodyNames.contains(it.key());
        const bool construction = constructionPlanes.contains(it.key());
        // Filtering before the pick matters: an unlisted shape cannot block a listed one. With
        // BodyPick, a body behind a construction plane is still found.
        bool listed = true;
        if (facePicking)
            listed = true;
        else if (namingPick)
            // A face-naming pick also takes surfaces (their faces get internal surface names);
            // the body-naming pick takes bodies only.
            listed = body || (faceIndexWanted && !construction);
        else if (activeToolId == FacePick || activeToolId == PullFacePick)
            listed = !construction;
        else if (activeToolId == BodyPick)
            listed = body;
        else if (activeToolId == BodyOrPlanePick)
            listed = body || construction;
        if (listed) {
            shapePicker->AddPickList(*it);
            any = true;
        }
    }
    if (!any)
        return {};
    const auto d = vrix::geoview::widgetToDisplay(sizes, pos.x(), pos.y());
    // Practically no tolerance: the ray itself has to meet a face, so a click just beside a shape
    // misses it.
    shapePicker->SetTolerance(1e-6);
    shapePicker->PickFromListOn();
    if (!shapePicker->Pick(d[0], d[1], 0.0, renderer))
        return {};
    vtkActor* hit = shapePicker->GetActor();
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
        if (*it != hit)
            continue;
        ShapePick pick{it.key(), -1};
        if (!faceIndexWanted)
            return pick;
        vtkPolyData* data = mapperInput(hit);
        vtkDataArray* faces =
            data ? data->GetCellData()->GetArray(vrix::geoview::kFaceIndexArray) : nullptr;
        const vtkIdType cell = shapePicker->GetCellId();
        // When a face was asked for and its number cannot be read, the whole pick is dropped
        // instead of returning a name with face -1.
        if (!faces || cell < 0 || cell >= faces->GetNumberOfTuples())
            return {};
        pick.face = int(faces->GetComponent(cell, 0));
        return pick;
    }
    return {};
}

// Tries points, then curves, then shapes, whatever their depth, so a point lying on a body is not
// lost to the larger target. Only the first two are forced: the shape step still needs facePicking
// or a tool that takes shapes.
QString geoWindow::pickAnyEntity(QPointF pos) const
{
    QString name = pickSketchPoint(pos, true);
    if (name.isEmpty())
        name = pickGeometryEdge(pos, true);
    if (name.isEmpty())
        name = pickShape(pos, false, false).name;
    return name;
}

// A point gets a new one-vertex dataset, while a curve or shape returns the very data on display,
// so changing that would change the view. Hidden or unknown names give null.
vtkSmartPointer<vtkPolyData> geoWindow::entityPolyData(const QString& name) const
{
    if (auto point = points.constFind(name); point != points.constEnd()) {
        if (!isEntityShown(name))
            return nullptr;
        vtkNew<vtkPoints> corner;
        // vtkPoints stores floats by default, which would round the coordinates.
        corner->SetDataTypeToDouble();
        const vtkIdType id = corner->InsertNextPoint(point->x, point->y, point->z);
        vtkNew<vtkCellArray> vertex;
        // Points without a cell are not drawn, so the single point needs a vertex cell.
        vertex->InsertNextCell(1, &id);
        auto data = vtkSmartPointer<vtkPolyData>::New();
        data->SetPoints(corner);
        data->SetVerts(vertex);
        return data;
    }
    if (auto curve = curves.constFind(name);
        curve != curves.constEnd() && curve->actor->GetVisibility())
        return mapperInput(curve->actor);
    if (vtkActor* shape = shapes.value(name); shape && shape->GetVisibility())
        return mapperInput(shape);
    return nullptr;
}

// pointPlacement is left out here; sketchCreationReady accepts it separately, while
// constrainedSketchPoint relies on its absence.
bool geoWindow::isMultiClickToolArmed() const
{
    return linePlacement || arcPlacement || circlePlacement || curvePlacement ||
           rectanglePlacement || ellipsePlacement || polygonPlacement;
}

// Edit mode blocks dimensions only inside a sketch; outside one the editMode flag has no effect.
bool geoWindow::isDimensionToolActive() const
{
    return dimensionsMode && !(sketchMode && editMode) && !facePicking && !faceSelectionMode &&
           !wholeShapeFaceMode;
}

// Needs dimensionsMode off while isDimensionToolActive needs it on, so the two are never true
// together.
bool geoWindow::isEditModeActive() const
{
    return sketchMode && editMode && !dimensionsMode && !facePicking && !faceSelectionMode &&
           !wholeShapeFaceMode;
}

namespace {

// A sketch tool takes the mouse in sketch mode, outside edit mode and every other mode.
bool sketchToolTakesMouse(bool armed, bool sketchMode, bool editMode, bool otherMode)
{
    return armed && sketchMode && !editMode && !otherMode;
}

}  // namespace

// The mirror, round and trim tests share one rule and differ only in their flag, so a new mode
// that takes the mouse must be added to otherMode in all three.
bool geoWindow::isMirrorToolActive() const
{
    return sketchToolTakesMouse(mirrorPlacement, sketchMode, editMode,
                                dimensionsMode || facePicking || faceSelectionMode ||
                                    wholeShapeFaceMode);
}

bool geoWindow::isRoundToolActive() const
{
    return sketchToolTakesMouse(roundPlacement, sketchMode, editMode,
                                dimensionsMode || facePicking || faceSelectionMode ||
                                    wholeShapeFaceMode);
}

bool geoWindow::isTrimToolActive() const
{
    return sketchToolTakesMouse(trimPlacement, sketchMode, editMode,
                                dimensionsMode || facePicking || faceSelectionMode ||
                                    wholeShapeFaceMode);
}

// Unlike those tools, this one also works outside a sketch. With sketchMode off, a set editMode
// does not stop it.
bool geoWindow::isPatternToolActive() const
{
    return patternPlacement && !(sketchMode && editMode) && !dimensionsMode && !facePicking &&
           !faceSelectionMode && !wholeShapeFaceMode;
}

// The counterpart of isMirrorToolActive outside a sketch: one requires sketchMode, the other its
// absence, so they cannot both be active.
bool geoWindow::isSpatialMirrorToolActive() const
{
    return spatialMirrorPlacement && !sketchMode && !dimensionsMode && !faceSelectionMode &&
           !wholeShapeFaceMode;
}

// The gate for placing new sketch geometry, checked by snappedSketchPoint and
// constrainedSketchPoint before they touch their outputs. Trim and round rule it out even if a
// placement flag is still set, and so does an entity held by the handle editor.
bool geoWindow::sketchCreationReady() const
{
    return sketchMode && !editMode && (pointPlacement || isMultiClickToolArmed()) &&
           !dimensionsMode && !trimPlacement && !roundPlacement && !facePicking &&
           !faceSelectionMode && !wholeShapeFaceMode && !handleEditorHasEntity();
}
