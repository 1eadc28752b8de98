// The sketch mirror (a reference line or sketch axis, then the primitives to reflect across it)
// and the spatial mirror (a coordinate plane or a planar face, then the geometry to reflect):
// their picks, clicks, hover and previews.
#include "geometry/window/geowindow.h"

#include "geometry/ops/mirror.h"
#include "geometry/window/displayprojection.h"
#include "geometry/window/previewshapes.h"

#include "widgets/appearance.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QColor>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <cmath>

using vrix::geometry::add;
using vrix::geometry::cross;
using vrix::geometry::dot;
using vrix::geometry::magnitude;
using vrix::geometry::scale;
using vrix::geometry::subtract;

namespace {

// Both mirror tools work in two steps: first a reference is fixed, then each further pick asks for
// a reflection across it. Clicks come in through mirrorToolClick, and the reflection itself is
// only requested by signal. hoverMirrorTools records the hovered name, axis or plane, and the
// preview updates read these fields to draw the reference and a reflected wireframe. The previews
// also check that the line or face behind the reference is still there, and drop the reference if
// it is not.
constexpr const char* kPlaneNames[3] = {"XY", "YZ", "XZ"};
// Row i belongs to plane i of the names above. The same order, XY, YZ, XZ, holds for the normals,
// squares, anchors, actors and labels further down, so they must be changed together.
constexpr double kPlaneColours[3][3] = {{0.25, 0.55, 1.0}, {1.0, 0.32, 0.25}, {0.28, 0.78, 0.38}};

// A copy of the poly data (all its cells) with every point mapped.
template <typename Map>
vtkSmartPointer<vtkPolyData> mappedCopy(vtkPolyData* source, Map map)
{
    // A deep copy, because the source may be drawn by another actor and its points must not move.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    vtkPoints* points = copy->GetPoints();
    if (!points)
        return copy;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const vrix::geometry::Point3 q = map(vrix::geometry::Point3{p[0], p[1], p[2]});
        points->SetPoint(i, q.x, q.y, q.z);
    }
    // Writing single points does not raise the modification time in VTK, so the copy is marked as
    // changed once at the end.
    copy->Modified();
    return copy;
}

void showWireframe(vtkActor* actor, vtkPolyData* data)
{
    // The actor must already carry a poly data mapper, as the result of the cast is used directly.
    vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->SetInputData(data);
    actor->GetProperty()->SetRepresentationToWireframe();
    actor->SetVisibility(true);
}

// One quad with the corners in order.
vtkSmartPointer<vtkPolyData> quad(const std::array<vrix::geometry::Point3, 4>& corners)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    // The announced cell size must match the number of points inserted below. The corners have to
    // run around the outline, otherwise the quad crosses itself.
    cells->InsertNextCell(4);
    for (const auto& c : corners)
        cells->InsertCellPoint(points->InsertNextPoint(c.x, c.y, c.z));
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    data->SetPolys(cells);
    return data;
}

}  // namespace

// --- Pickers -----------------------------------------------------------------------------

QString geoWindow::pickMirrorEntity(QPointF pos) const
{
    // Points and shapes count only once a reference is chosen, because a reference must be a
    // straight line or an axis. Among the targets a point wins over an edge and an edge over a
    // shape.
    if (mirrorReferenceChosen) {
        const QString point = pickSketchPoint(pos, true);
        if (!point.isEmpty() && isSketchEntityOnPlane(point))
            return point;
    }
    const QString edge = pickGeometryEdge(pos, true);
    if (!edge.isEmpty() && isSketchEntityOnPlane(edge))
        return edge;
    if (mirrorReferenceChosen) {
        const QString shape = pickShape(pos, false, false).name;
        // Bodies are refused here; the sketch mirror takes only sketch entities on the active
        // plane.
        if (!shape.isEmpty() && !bodyNames.contains(shape) && isSketchEntityOnPlane(shape))
            return shape;
    }
    return {};
}

// Returns 0 for the u axis, 1 for the v axis and -1 for neither.
int geoWindow::pickSketchAxis(QPointF pos) const
{
    if (!sketchMode || !mirrorPlacement || !sketchAxesVisible || editMode || dimensionsMode ||
        facePicking || faceSelectionMode || wholeShapeFaceMode)
        return -1;
    const double w = vtkWidget->width();
    const double h = vtkWidget->height();
    // A band of 12 pixels along the border of the widget never hits an axis.
    if (pos.x() < 12.0 || pos.y() < 12.0 || pos.x() > w - 12.0 || pos.y() > h - 12.0)
        return -1;
    QPointF origin;
    if (!worldToWidget(plane.origin, origin))
        return -1;
    // An axis that cannot be projected keeps the infinite distance and so can never be the
    // nearest.
    double distance[2] = {HUGE_VAL, HUGE_VAL};
    const Point3 directions[2] = {plane.u, plane.v};
    for (int axis = 0; axis < 2; ++axis) {
        QPointF along;
        if (!worldToWidget(add(plane.origin, directions[axis]), along))
            continue;
        const QPointF d = along - origin;
        const double length = std::hypot(d.x(), d.y());
        // An axis that points at the viewer shrinks to a dot and has no direction on screen. The
        // negated comparison also rejects NaN.
        if (!(length >= 1e-12))
            continue;
        const QPointF r = pos - origin;
        // Distance to the endless line through the origin, by the cross product: with d = (10,0)
        // and r = (50,6) it is |10*6 - 0*50| / 10 = 6 pixels, which is within the limit of 8.
        distance[axis] = std::abs(d.x() * r.y() - d.y() * r.x()) / length;
    }
    // The v axis has to be strictly nearer, so a tie, as at the origin, goes to u.
    if (distance[1] < 8.0 && distance[1] < distance[0])
        return 1;
    return distance[0] < 8.0 ? 0 : -1;
}

// Tests in order of priority: the labels, then any shape under the pointer, then the plane
// squares.
int geoWindow::pickMirrorPlaneWidget(QPointF pos) const
{
    const auto sizes = viewSizes();
    if (!spatialMirrorPlacement || spatialMirrorPlaneChosen || sketchMode || dimensionsMode ||
        faceSelectionMode || wholeShapeFaceMode || !sizes.usable())
        return -1;
    const auto d = vrix::geoview::widgetToDisplay(sizes, pos.x(), pos.y());
    // Render pixels per widget pixel. At a ratio of 2 the label box reaches 34 by 22 render pixels
    // from its position, which keeps its size under the pointer the same.
    const double s = sizes.renderHeight / sizes.widgetHeight;
    for (int i = 0; i < 3; ++i) {
        if (!sketchPlaneLabels[i]->GetVisibility())
            continue;
        const double* at = sketchPlaneLabels[i]->GetPosition();
        if (std::abs(d[0] - at[0]) <= 17.0 * s && std::abs(d[1] - at[1]) <= 11.0 * s)
            return i;
    }
    // Geometry under the pointer beats the squares, so a face can still be picked where a square
    // overlaps it. The labels were tested before and win over both.
    if (!pickShape(pos, false, false).name.isEmpty())
        return -1;
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    picker->SetTolerance(1e-6);
    // Limits the picker to the visible squares added below; other actors in the scene cannot
    // answer the pick.
    picker->PickFromListOn();
    bool any = false;
    for (const auto& square : sketchPlaneActors)
        if (square->GetVisibility()) {
            picker->AddPickList(square);
            any = true;
        }
    if (!any || !picker->Pick(d[0], d[1], 0.0, renderer))
        return -1;
    for (int i = 0; i < 3; ++i)
        if (picker->GetActor() == sketchPlaneActors[i])
            return i;
    return -1;
}

// --- Clicks and selections from elsewhere ------------------------------------------------

bool geoWindow::mirrorToolClick(QPointF pos)
{
    // With either tool active the click counts as handled, also after a drag, when nothing is
    // picked. Only with both inactive does the caller get false.
    if (isSpatialMirrorToolActive()) {
        if (!leftDragged)
            handleSpatialMirrorClick(pos);
    } else if (isMirrorToolActive()) {
        if (!leftDragged)
            handleSketchMirrorClick(pos);
    } else {
        return false;
    }
    requestRender();
    return true;
}

void geoWindow::handleSketchMirrorClick(QPointF pos)
{
    const QString name = pickMirrorEntity(pos);
    const auto edge = nativeEdges.constFind(name);
    const bool straight = edge != nativeEdges.constEnd() && edge->kind == vrix::geometry::EdgeKind::Line;
    // While no reference is chosen a straight line wins over an axis close to it. A curved edge,
    // or no edge at all, lets the axis be tried.
    if (mirrorReferenceChosen || straight) {
        selectSketchMirrorEntity(name);
        return;
    }
    const int axis = pickSketchAxis(pos);
    // Passing the name on gives the user the hint about straight lines for a curved edge; an empty
    // name is ignored there.
    if (axis < 0) {
        selectSketchMirrorEntity(name);
        return;
    }
    mirrorReferenceChosen = true;
    // An axis has no edge behind it. The empty name tells updateMirrorPreview to keep the stored
    // origin and direction instead of reading them from a line.
    mirrorLineName.clear();
    mirrorHoverName.clear();
    mirrorHoverAxis = -1;
    mirrorOrigin = plane.origin;
    mirrorDirection = axis == 1 ? plane.v : plane.u;
    emit sketchViewMessage(tr("Mirror axis selected. Hover to preview, then click a primitive to "
                              "mirror. RMB/Esc clears the reference."));
    requestRender();
}

// The name may come from outside the viewport, so the tool, the plane and the kind of entity are
// checked here again. The first accepted name becomes the reference, later ones are mirrored.
void geoWindow::selectSketchMirrorEntity(const QString& name)
{
    if (!isMirrorToolActive() || name.isEmpty())
        return;
    if (!isSketchEntityOnPlane(name) || bodyNames.contains(name)) {
        emit sketchViewMessage(tr("Select a visible sketch primitive on the active plane."));
        return;
    }
    if (mirrorReferenceChosen) {
        // The reference line cannot be its own target.
        if (name == mirrorLineName) {
            emit sketchViewMessage(tr("Select the primitive to mirror, or press Esc to choose a "
                                      "different reference."));
            return;
        }
        // The reference stays chosen after the request, so several primitives can be mirrored in a
        // row.
        emit sketchMirrorRequested(name, mirrorOrigin.x, mirrorOrigin.y, mirrorOrigin.z,
                                   mirrorDirection.x, mirrorDirection.y, mirrorDirection.z);
        mirrorHoverName.clear();
        requestRender();
        return;
    }
    const auto edge = nativeEdges.constFind(name);
    if (edge == nativeEdges.constEnd() || edge->kind != vrix::geometry::EdgeKind::Line) {
        emit sketchViewMessage(tr("First select a straight sketch line or a visible sketch axis."));
        return;
    }
    mirrorOrigin = edge->a;
    // Not normalised: the length is that of the line, and the preview scales it to one itself.
    mirrorDirection = subtract(edge->b, edge->a);
    mirrorReferenceChosen = true;
    mirrorLineName = name;
    mirrorHoverName.clear();
    mirrorHoverAxis = -1;
    emit sketchViewMessage(tr("Mirror line selected. Hover to preview, then click a primitive to "
                              "mirror. RMB/Esc clears the reference."));
    requestRender();
}

// Sends the plane along with the name and leaves it chosen for the next target.
void geoWindow::requestSpatialMirror(const QString& name)
{
    emit spatialMirrorRequested(name, spatialMirrorOrigin.x, spatialMirrorOrigin.y,
                                spatialMirrorOrigin.z, spatialMirrorNormal.x,
                                spatialMirrorNormal.y, spatialMirrorNormal.z);
    spatialMirrorHoverName.clear();
    requestRender();
}

void geoWindow::handleSpatialMirrorClick(QPointF pos)
{
    if (spatialMirrorPlaneChosen) {
        const QString name = pickAnyEntity(pos);
        if (!name.isEmpty() && isEntityShown(name))
            requestSpatialMirror(name);
        return;
    }
    const int widget = pickMirrorPlaneWidget(pos);
    if (widget >= 0) {
        // In the order of the plane names, so that widget 2, the XZ plane, gets the normal
        // (0,1,0).
        static const Point3 normals[3] = {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
        vrix::geometry::MirrorPlane mirror{{0.0, 0.0, 0.0}, normals[widget]};
        if (mirror.isValid()) {
            spatialMirrorOrigin = mirror.origin;
            spatialMirrorNormal = mirror.normal;
            // A coordinate plane comes from no face. The empty source keeps
            // updateSpatialMirrorPreview from dropping the reference when some face is hidden.
            spatialMirrorSource.clear();
            spatialMirrorFaceIndex = -1;
            spatialMirrorPlaneChosen = true;
            spatialMirrorHoverName.clear();
            spatialMirrorHoverWidget = -1;
            requestRender();
        }
        emit sketchViewMessage(tr("%1 mirror plane selected. Hover to preview, then select the "
                                  "geometry to reflect.")
                                   .arg(QLatin1String(kPlaneNames[widget])));
        return;
    }
    const ShapePick pick = pickShape(pos, true, false);
    if (pick.name.isEmpty()) {
        emit sketchViewMessage(
            tr("Click an XY, YZ or XZ plane or its label, or pick a planar face first."));
        return;
    }
    // The plane is not set here; the shape name and face index go out by signal and the tool still
    // counts as having no plane.
    emit spatialMirrorFaceRequested(pick.name, pick.face);
}

void geoWindow::selectSpatialMirrorEntity(const QString& name)
{
    if (!isSpatialMirrorToolActive() || name.isEmpty() || !isEntityShown(name))
        return;
    if (spatialMirrorPlaneChosen) {
        requestSpatialMirror(name);
        return;
    }
    // A bare name carries no face number, so face 0 is sent. Bodies are refused because the mirror
    // plane has to come from an individual face.
    if (!shapes.contains(name) || bodyNames.contains(name)) {
        emit sketchViewMessage(tr("Choose a mirror plane or pick an individual planar face in "
                                  "the viewport first."));
        return;
    }
    emit spatialMirrorFaceRequested(name, 0);
}

// --- Hover -------------------------------------------------------------------------------

bool geoWindow::hoverMirrorTools(QPointF pos)
{
    // The hover state takes a name as the kind of entity it is.
    auto hoverByKind = [this](const QString& name) {
        // The first map that holds the name decides its kind, and a name in neither map is passed
        // on as a shape.
        if (points.contains(name))
            setHover(name, {}, {}, -1);
        else if (curves.contains(name))
            setHover({}, name, {}, -1);
        else
            setHover({}, {}, name, -1);
    };
    if (isSpatialMirrorToolActive()) {
        spatialMirrorHoverWidget = pickMirrorPlaneWidget(pos);
        spatialMirrorHoverName = spatialMirrorPlaneChosen ? pickAnyEntity(pos) : QString();
        // A face is hovered only while no plane is chosen and no plane widget is hit, so a widget
        // and a face are not highlighted together.
        if (!spatialMirrorPlaneChosen && spatialMirrorHoverWidget < 0) {
            const ShapePick pick = pickShape(pos, true, false);
            setHover({}, {}, pick.name, pick.face);
        } else {
            hoverByKind(spatialMirrorHoverName);
        }
        requestRender();
        return true;
    }
    if (isMirrorToolActive()) {
        mirrorHover = true;
        mirrorHoverName = pickMirrorEntity(pos);
        // Axes are offered only as a reference; after that step they are neither picked nor
        // previewed.
        mirrorHoverAxis = mirrorReferenceChosen ? -1 : pickSketchAxis(pos);
        hoverByKind(mirrorHoverName);
        requestRender();
        return true;
    }
    return false;
}

// --- Previews ----------------------------------------------------------------------------

void geoWindow::updateMirrorPreview()
{
    // Both actors are hidden first, so that each early return below leaves no stale preview
    // behind.
    mirrorLineActor->SetVisibility(false);
    mirrorPreviewActor->SetVisibility(false);
    if (!isMirrorToolActive())
        return;
    // The line is read again on each update, so the reference follows when its end points are
    // edited.
    if (!mirrorLineName.isEmpty()) {
        const auto edge = nativeEdges.constFind(mirrorLineName);
        if (edge == nativeEdges.constEnd() || edge->kind != vrix::geometry::EdgeKind::Line ||
            !isSketchEntityOnPlane(mirrorLineName)) {
            // The reference line was deleted or moved off the plane.
            clearSketchMirrorReference();
            return;
        }
        mirrorOrigin = edge->a;
        mirrorDirection = subtract(edge->b, edge->a);
    }
    Point3 origin;
    Point3 direction;
    // A chosen reference comes first, then a hovered axis, then a hovered straight line. Anything
    // else leaves the preview empty.
    if (mirrorReferenceChosen) {
        origin = mirrorOrigin;
        direction = mirrorDirection;
    } else if (mirrorHoverAxis >= 0) {
        origin = plane.origin;
        direction = mirrorHoverAxis == 1 ? plane.v : plane.u;
    } else if (const auto edge = nativeEdges.constFind(mirrorHoverName);
               edge != nativeEdges.constEnd() && edge->kind == vrix::geometry::EdgeKind::Line) {
        origin = edge->a;
        direction = subtract(edge->b, edge->a);
    } else {
        return;
    }
    const double length = magnitude(direction);
    // Without this check a line of zero length or with broken coordinates would be divided by its
    // length below.
    if (!vrix::geometry::isFinite(origin) || !vrix::geometry::isFinite(direction) ||
        !(length > 1e-12))
        return;
    const Point3 t = scale(direction, 1.0 / length);
    vtkCamera* camera = renderer->GetActiveCamera();
    double f[3];
    camera->GetFocalPoint(f);
    const double s = camera->GetParallelScale();
    const double w = std::max(1.0, double(vtkWidget->width()));
    const double h = vtkWidget->height() < 2 ? 1.0 : double(vtkWidget->height());
    // Half the length of the drawn line. The parallel scale is half the view height, so at 1600 by
    // 800 pixels and a scale of 5 the view is 20 wide and the line reaches 20 to each side of its
    // middle.
    const double reach = std::max(w / h, 1.0) * 2.0 * s;
    // A tiny shift along the plane normal that grows with the visible height, so the preview does
    // not coincide with the sketch geometry at any zoom.
    const Point3 lift = scale(plane.normal(), s * 1e-5);
    // The point of the line nearest to the camera focus. Centring there keeps the line in view
    // even when its own end points are far away.
    const Point3 foot = add(origin, scale(t, dot(subtract({f[0], f[1], f[2]}, origin), t)));
    auto line = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const Point3 a = add(subtract(foot, scale(t, reach)), lift);
    const Point3 b = add(add(foot, scale(t, reach)), lift);
    const vtkIdType ids[2] = {points->InsertNextPoint(a.x, a.y, a.z),
                              points->InsertNextPoint(b.x, b.y, b.z)};
    cells->InsertNextCell(2, ids);
    line->SetPoints(points);
    line->SetLines(cells);
    vtkPolyDataMapper::SafeDownCast(mirrorLineActor->GetMapper())->SetInputData(line);
    mirrorLineActor->SetVisibility(true);

    // The reflected copy needs a chosen reference and a hovered target other than the reference
    // line itself.
    if (!mirrorReferenceChosen || mirrorHoverName.isEmpty() || mirrorHoverName == mirrorLineName ||
        !isSketchEntityOnPlane(mirrorHoverName))
        return;
    const auto source = entityPolyData(mirrorHoverName);
    if (!source)
        return;
    showWireframe(mirrorPreviewActor, mappedCopy(source, [&](Point3 x) {
                      // Keeps the part along the line and turns the part across it: with t =
                      // (1,0,0) and r = (3,2,0) the result is 2*3*t - r = (3,-2,0).
                      const Point3 r = subtract(x, origin);
                      return add(add(origin, subtract(scale(t, 2.0 * dot(r, t)), r)), lift);
                  }));
}

// Draws the three coordinate planes as squares with labels while a plane is still to be chosen.
// Everything is hidden first, so leaving that state removes them.
void geoWindow::updateMirrorPlaneWidgets()
{
    for (int i = 0; i < 3; ++i) {
        sketchPlaneActors[i]->SetVisibility(false);
        sketchPlaneLabels[i]->SetVisibility(false);
    }
    const auto sizes = viewSizes();
    if (!spatialMirrorPlacement || spatialMirrorPlaneChosen || sketchMode || dimensionsMode ||
        faceSelectionMode || wholeShapeFaceMode || !sizes.usable())
        return;
    const double h = halfViewHeight();
    // The squares follow the zoom: a half view height of 10 gives a half side of 6.5. The clamp
    // keeps extreme zooms usable, and a height that is not finite falls back to 1.
    const double s = std::isfinite(h) ? std::clamp(0.65 * h, 1e-6, 1e12) : 1.0;
    const std::array<Point3, 4> squares[3] = {
        {{{-s, -s, 0.0}, {s, -s, 0.0}, {s, s, 0.0}, {-s, s, 0.0}}},
        {{{0.0, -s, -s}, {0.0, s, -s}, {0.0, s, s}, {0.0, -s, s}}},
        {{{-s, 0.0, -s}, {s, 0.0, -s}, {s, 0.0, s}, {-s, 0.0, s}}}};
    // Each label belongs to a point at 70 percent of the half side in both directions, inside one
    // corner of its square.
    const Point3 anchors[3] = {{0.7 * s, 0.7 * s, 0.0}, {0.0, 0.7 * s, 0.7 * s},
                               {0.7 * s, 0.0, 0.7 * s}};
    std::array<Point3, 3> display;
    const vrix::geoview::DisplayProjection project(renderer);
    for (int i = 0; i < 3; ++i) {
        double d[3];
        // The anchors are projected first, because the label positions are worked out together in
        // display coordinates.
        project(anchors[i], d);
        display[i] = {d[0], d[1], d[2]};
    }
    const double l = sizes.renderHeight / sizes.widgetHeight;
    const auto placed = vrix::geoview::planeLabelPositions(display, sizes.renderWidth,
                                                           sizes.renderHeight, l);
    const QColor background = Appearance::viewBackgroundColor();
    for (int i = 0; i < 3; ++i) {
        const bool hovered = i == spatialMirrorHoverWidget;
        const double* colour = kPlaneColours[i];
        vtkActor* square = sketchPlaneActors[i];
        vtkPolyDataMapper::SafeDownCast(square->GetMapper())->SetInputData(quad(squares[i]));
        vtkProperty* look = square->GetProperty();
        look->SetColor(colour[0], colour[1], colour[2]);
        look->SetEdgeColor(colour[0], colour[1], colour[2]);
        look->SetOpacity(hovered ? 0.24 : 0.1);
        look->SetLineWidth(hovered ? 2.5f : 1.3f);
        square->SetVisibility(true);

        vtkTextActor* label = sketchPlaneLabels[i];
        label->SetPosition(placed[i][0], placed[i][1]);
        vtkTextProperty* text = label->GetTextProperty();
        // Scaled to the render resolution with a lower limit: a ratio of 2 gives size 28, while
        // 0.5 would give 7 and is raised to 11.
        text->SetFontSize(std::max(11, int(std::lround(14.0 * l))));
        text->SetColor(colour[0], colour[1], colour[2]);
        text->SetBold(hovered);
        text->SetBackgroundColor(background.redF(), background.greenF(), background.blueF());
        text->SetBackgroundOpacity(hovered ? 0.9 : 0.7);
        label->SetVisibility(true);
    }
}

void geoWindow::updateSpatialMirrorPreview()
{
    // Done before the checks below, so the plane squares are also updated when no mirror plane is
    // shown.
    updateMirrorPlaneWidgets();
    spatialMirrorPlaneActor->SetVisibility(false);
    spatialMirrorReferenceActor->SetVisibility(false);
    if (!spatialMirrorPlacement || !spatialMirrorPlaneChosen || sketchMode || dimensionsMode ||
        faceSelectionMode || wholeShapeFaceMode)
        return;
    // Only a plane taken from a face has a source. It lasts as long as its shape is shown and that
    // face is not hidden.
    if (!spatialMirrorSource.isEmpty() &&
        (!isEntityShown(spatialMirrorSource) ||
         hiddenFaces.value(spatialMirrorSource).contains(spatialMirrorFaceIndex))) {
        // The face the plane came from is gone from the view.
        clearSpatialMirrorReference();
        // The update at the top ran while the plane still counted as chosen and left the squares
        // hidden, so it is repeated after the reference is cleared.
        updateMirrorPlaneWidgets();
        return;
    }
    const vrix::geometry::MirrorPlane mirror{spatialMirrorOrigin, spatialMirrorNormal};
    if (!mirror.isValid())
        return;
    const Point3 n = scale(mirror.normal, 1.0 / magnitude(mirror.normal));
    // A helper axis that is not nearly parallel to the normal, since the cross product would
    // otherwise vanish. For n = (0,0,1) it is the y axis, which gives e1 = (1,0,0) and e2 =
    // (0,1,0).
    const Point3 r = std::abs(n.z) < 0.9 ? Point3{0.0, 0.0, 1.0} : Point3{0.0, 1.0, 0.0};
    const Point3 e1 = vrix::geoview::normalized(cross(r, n));
    const Point3 e2 = cross(n, e1);
    double f[3];
    renderer->GetActiveCamera()->GetFocalPoint(f);
    const Point3 focal{f[0], f[1], f[2]};
    // Drops the camera focus perpendicularly onto the plane, so the drawn square stays near the
    // middle of the view. For the plane z = 2 and the focus (1,1,5) the centre is (1,1,2).
    const Point3 centre = subtract(focal, scale(n, dot(subtract(focal, mirror.origin), n)));
    // A tenth more than half the view height, with a lower limit so that the square never
    // collapses to a point.
    const double half = std::max(1.1 * halfViewHeight(), 1e-6);
    auto corner = [&](double x, double y) {
        return add(centre, scale(add(scale(e1, x), scale(e2, y)), half));
    };
    vtkPolyDataMapper::SafeDownCast(spatialMirrorPlaneActor->GetMapper())
        ->SetInputData(quad({corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)}));
    spatialMirrorPlaneActor->SetVisibility(true);

    if (spatialMirrorHoverName.isEmpty())
        return;
    const auto source = entityPolyData(spatialMirrorHoverName);
    // An entity without drawable data gets no reflected copy, but the plane stays visible.
    if (!source)
        return;
    showWireframe(spatialMirrorReferenceActor,
                  mappedCopy(source, [&](Point3 x) { return mirror.reflect(x); }));
}
