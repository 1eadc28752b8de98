// The sketch creation tools: each click or typed point advances the armed tool by one step, a
// complete entity leaves as its request signal, and the preview shows what the next click
// would make (cursor cross, placed points, rubber band, value panel).
#include "geometry/window/geowindow.h"

#include "geometry/kernel/surface.h"
#include "geometry/model/shapebuilders.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QFrame>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>

using vrix::geoview::CreationTool;
using vrix::geometry::add;
using vrix::geometry::magnitude;
using vrix::geometry::scale;
using vrix::geometry::subtract;

namespace {

// Spacing at which previews sample curves (relative to the curve's size).
constexpr double kPreviewSampling = 2e-4;

using Polyline = std::vector<vrix::geometry::Point3>;

// Poly data of polylines (a closed one repeats its first point) or of single vertices.
vtkSmartPointer<vtkPolyData> linesPolyData(const std::vector<Polyline>& lines, bool vertices)
{
    vtkNew<vtkPoints> corners;
    // The default is single precision, which could round away the small lift and fine sampling
    // steps at large coordinates.
    corners->SetDataTypeToDouble();
    vtkNew<vtkCellArray> cells;
    for (const Polyline& line : lines) {
        std::vector<vtkIdType> ids;
        ids.reserve(line.size());
        for (const auto& p : line)
            ids.push_back(corners->InsertNextPoint(p.x, p.y, p.z));
        // One cell per point, so each is drawn as a separate dot.
        if (vertices) {
            for (vtkIdType id : ids)
                cells->InsertNextCell(1, &id);
        } else if (ids.size() >= 2) {
            // A line cell needs two points; a shorter polyline adds its points but draws nothing.
            cells->InsertNextCell(vtkIdType(ids.size()), ids.data());
        }
    }
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(corners);
    if (vertices)
        data->SetVerts(cells);
    else
        data->SetLines(cells);
    return data;
}

// Works for actors whose mapper is a vtkPolyDataMapper, as the cast gives null otherwise. The
// mapper keeps a reference, so the caller may drop its own.
void setInput(vtkActor* actor, vtkPolyData* data)
{
    vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->SetInputData(data);
}

// Takes the polyline by value, so the caller's points stay where they are unless it moves them in.
Polyline lifted(Polyline line, vrix::geometry::Point3 offset)
{
    for (auto& p : line)
        p = add(p, offset);
    return line;
}

}  // namespace

// If several placement flags are set, the first test that succeeds wins: with both the polygon and
// the line flag set, the result is Polygon.
CreationTool geoWindow::armedCreationTool() const
{
    // The order in which clicks and typed points look for the armed tool.
    if (polygonPlacement)
        return CreationTool::Polygon;
    if (ellipsePlacement)
        return CreationTool::Ellipse;
    if (rectanglePlacement)
        return CreationTool::Rectangle;
    if (curvePlacement)
        return CreationTool::Curve;
    if (circlePlacement)
        return CreationTool::Circle;
    if (arcPlacement)
        return CreationTool::Arc;
    if (linePlacement)
        return CreationTool::Line;
    if (pointPlacement)
        return CreationTool::Point;
    return CreationTool::None;
}

// Resolves a mouse position to a sketch point, using the constrained lookup for a multi-click tool
// and plain snapping otherwise. False means there is no usable point there.
bool geoWindow::creationCursorPoint(QPointF pos, CursorPoint& out) const
{
    if (isMultiClickToolArmed())
        return constrainedSketchPoint(pos, out.point, out.pointName, out.edgeName);
    // Plain snapping reports no point name, so a name left in a reused CursorPoint must be removed
    // or the click would select that point.
    out.pointName.clear();
    return snappedSketchPoint(pos, out.point, out.edgeName);
}

// Passes the point to the armed tool. Each advance method either stores it and moves one step on,
// rejects it with a message and keeps the step, or completes the entity. Line, Point and None all
// reach the line method through the default case.
void geoWindow::advanceSketch(Point3 point)
{
    switch (armedCreationTool()) {
    case CreationTool::Polygon: advanceSketchPolygon(point); break;
    case CreationTool::Ellipse: advanceSketchEllipse(point); break;
    case CreationTool::Rectangle: advanceSketchRectangle(point); break;
    case CreationTool::Curve: advanceSketchCurve(point); break;
    case CreationTool::Circle: advanceSketchCircle(point); break;
    case CreationTool::Arc: advanceSketchArc(point); break;
    default: advanceSketchLine(point); break;
    }
}

// Ends a successful construction. Callers copy the points they still need before calling it and
// emit afterwards, so a directly connected slot already finds the tool back at its first step.
void geoWindow::finishConstruction()
{
    // The request goes out with copied values: the reset clears the construction first.
    resetSketchConstruction();
    clearSelection();
}

// The first point is stored as the start and the second completes the line. Later lines begin with
// a fresh start point; they do not chain from the previous end.
void geoWindow::advanceSketchLine(Point3 point)
{
    if (!construction.lineStartPlaced) {
        construction.lineStart = point;
        construction.lineStartPlaced = true;
        emit sketchViewMessage(
            tr("Choose the line endpoint. Right-click or Esc cancels the unfinished line."));
        return;
    }
    // A click within 1e-7 of the start would give a line of no length. The start is kept, so the
    // user can simply click again.
    if (magnitude(subtract(point, construction.lineStart)) <= 1e-7) {
        emit sketchViewMessage(tr("Choose a different line endpoint."));
        return;
    }
    const Point3 start = construction.lineStart;
    finishConstruction();
    emit sketchLineRequested(start.x, start.y, start.z, point.x, point.y, point.z);
    emit sketchViewMessage(tr("Line created. Click to start another line."));
}

// Runs through center, start and end, with arcStep counting the points placed so far. A rejected
// point leaves arcStep unchanged, so the same step is asked for again.
void geoWindow::advanceSketchArc(Point3 point)
{
    switch (construction.arcStep) {
    case 0:
        construction.arcCenter = point;
        construction.arcStep = 1;
        emit sketchViewMessage(
            tr("Choose the arc start point to set the radius. Right-click or Esc cancels."));
        return;
    case 1:
        // The distance from the center to this point is the radius, so a point within 1e-6 of the
        // center can't define an arc.
        if (magnitude(subtract(point, construction.arcCenter)) <= 1e-6) {
            emit sketchViewMessage(tr("Choose an arc start point away from the center."));
            return;
        }
        construction.arcStart = point;
        construction.arcStep = 2;
        emit sketchViewMessage(tr("Choose the arc endpoint. The marker follows the fixed radius. "
                                  "Right-click or Esc cancels."));
        return;
    default: {
        Edge arc;
        // The arc is built as a test and then discarded; the signal carries the three defining
        // points. The preview makes the same call, so it shows an arc where a click would be
        // accepted.
        if (!vrix::geometry::circularArc(construction.arcCenter, construction.arcStart, point,
                                         false, arc)) {
            emit sketchViewMessage(tr("Choose a distinct, non-collinear arc endpoint."));
            return;
        }
        const Point3 c = construction.arcCenter;
        const Point3 s = construction.arcStart;
        finishConstruction();
        emit sketchArcRequested(c.x, c.y, c.z, s.x, s.y, s.z, point.x, point.y, point.z);
        emit sketchViewMessage(tr("Arc created. Click to choose another arc center."));
    }
    }
}

// Center first, then a point on the circle, which sets the radius through its distance from the
// center.
void geoWindow::advanceSketchCircle(Point3 point)
{
    if (!construction.circleCenterPlaced) {
        construction.circleCenter = point;
        construction.circleCenterPlaced = true;
        emit sketchViewMessage(tr("Choose the circle radius point. Right-click or Esc cancels."));
        return;
    }
    // The sketch plane's normal fixes the plane of the circle, which a center and one radius point
    // leave open; it goes out with the request for the same reason.
    const Point3 n = plane.normal();
    Edge circle;
    if (!vrix::geometry::circleEdge(construction.circleCenter, point, n, circle)) {
        emit sketchViewMessage(tr("Choose a circle radius point away from the center."));
        return;
    }
    const Point3 c = construction.circleCenter;
    finishConstruction();
    emit sketchCircleRequested(c.x, c.y, c.z, point.x, point.y, point.z, n.x, n.y, n.z);
    emit sketchViewMessage(tr("Circle created. Click to choose another circle center."));
}

// Collects center, major point and minor point, with ellipsePointCount as the step. The major
// point sets both the length and the direction of the long axis.
void geoWindow::advanceSketchEllipse(Point3 point)
{
    switch (construction.ellipsePointCount) {
    case 0:
        construction.ellipseCenter = point;
        construction.ellipsePointCount = 1;
        emit sketchViewMessage(tr("Choose the ellipse major radius and direction. Type/Tab for "
                                  "exact A. RMB or Esc cancels."));
        return;
    case 1:
        // A major point on the center gives neither a length nor a direction, so it is refused
        // before it is stored.
        if (magnitude(subtract(point, construction.ellipseCenter)) <= 1e-6) {
            emit sketchViewMessage(
                tr("Choose a major radius point away from the ellipse center."));
            return;
        }
        construction.ellipseMajorPoint = point;
        construction.ellipsePointCount = 2;
        emit sketchViewMessage(tr("Choose the perpendicular minor radius, up to A. Type/Tab for "
                                  "exact B. RMB or Esc cancels."));
        return;
    default: {
        const Point3 n = plane.normal();
        Edge ellipse;
        // Builds a trial ellipse to check the minor radius against the major one. On failure the
        // center and major point remain, and another click can supply the minor radius.
        if (!vrix::geometry::ellipseEdge(construction.ellipseCenter,
                                         construction.ellipseMajorPoint, point, n, ellipse)) {
            emit sketchViewMessage(
                tr("Choose a nonzero minor radius no greater than the major radius."));
            return;
        }
        const Point3 c = construction.ellipseCenter;
        const Point3 a = construction.ellipseMajorPoint;
        finishConstruction();
        emit sketchEllipseRequested(c.x, c.y, c.z, a.x, a.y, a.z, point.x, point.y, point.z, n.x,
                                    n.y, n.z);
        emit sketchViewMessage(tr("Ellipse created. Click to choose another center."));
    }
    }
}

// Takes start, middle and end in the order in which the curve passes through them.
void geoWindow::advanceSketchCurve(Point3 point)
{
    switch (construction.curvePointCount) {
    case 0:
        construction.curvePoints[0] = point;
        construction.curvePointCount = 1;
        emit sketchViewMessage(tr("Choose the curve middle point. Type/Tab for exact "
                                  "coordinates. RMB or Esc cancels."));
        return;
    case 1:
        // Checks the middle point against the start right away; the end point is checked by
        // building the curve in the last step.
        if (magnitude(subtract(point, construction.curvePoints[0])) <= 1e-6) {
            emit sketchViewMessage(tr("Choose a middle point different from the curve start."));
            return;
        }
        construction.curvePoints[1] = point;
        construction.curvePointCount = 2;
        emit sketchViewMessage(tr("Choose the curve endpoint. Type/Tab for exact coordinates. "
                                  "RMB or Esc cancels."));
        return;
    default: {
        Edge curve;
        if (!vrix::geometry::curveThroughPoints(construction.curvePoints[0],
                                                construction.curvePoints[1], point, curve)) {
            emit sketchViewMessage(tr("Choose a distinct endpoint defining a valid curve."));
            return;
        }
        // Copies are taken because finishConstruction clears the stored points before the request
        // is emitted.
        const Point3 s = construction.curvePoints[0];
        const Point3 m = construction.curvePoints[1];
        finishConstruction();
        emit sketchCurveRequested(s.x, s.y, s.z, m.x, m.y, m.z, point.x, point.y, point.z);
        emit sketchViewMessage(tr("Curve created. Click to start another curve."));
    }
    }
}

// The two points are opposite corners and the sides follow the plane's u and v axes. A second
// point that differs from the first along u alone has zero height and is refused.
void geoWindow::advanceSketchRectangle(Point3 point)
{
    if (!construction.rectangleCornerPlaced) {
        construction.rectangleCorner = point;
        construction.rectangleCornerPlaced = true;
        emit sketchViewMessage(tr("Choose the opposite rectangle corner. Type/Tab for width, "
                                  "height. RMB or Esc cancels."));
        return;
    }
    vrix::geometry::Surface edges;
    if (!vrix::geometry::rectangleEdges(construction.rectangleCorner, point, plane.u, plane.v,
                                        edges)) {
        emit sketchViewMessage(tr("Choose a rectangle with nonzero width and height above the "
                                  "geometry tolerance."));
        return;
    }
    const Point3 c = construction.rectangleCorner;
    // The axes are sent with the corners because two opposite corners alone do not fix the
    // direction of the sides.
    const Point3 u = plane.u;
    const Point3 v = plane.v;
    finishConstruction();
    emit sketchRectangleRequested(c.x, c.y, c.z, point.x, point.y, point.z, u.x, u.y, u.z, v.x,
                                  v.y, v.z);
    emit sketchViewMessage(tr("Rectangle edges created. Click to start another rectangle."));
}

// Center first, then a vertex, which sets both the radius and the rotation. The number of sides
// comes from polygonSideCount and not from a click.
void geoWindow::advanceSketchPolygon(Point3 point)
{
    if (!construction.polygonCenterPlaced) {
        construction.polygonCenter = point;
        construction.polygonCenterPlaced = true;
        emit sketchViewMessage(tr("Choose the first polygon vertex. Type radius, sides (for "
                                  "example 50, 6); RMB/Esc cancels."));
        return;
    }
    const Point3 n = plane.normal();
    std::vector<Edge> edges;
    if (!vrix::geometry::regularPolygonEdges(construction.polygonCenter, point, n,
                                             polygonSideCount, edges)) {
        emit sketchViewMessage(tr("Choose a nonzero radius with 3–128 sides and edge lengths "
                                  "above the geometry tolerance."));
        return;
    }
    const Point3 c = construction.polygonCenter;
    // Copied before the reset and the emit, so the request and the message report the count that
    // was just checked, even if a slot changes the member.
    const int sides = polygonSideCount;
    finishConstruction();
    emit sketchPolygonRequested(c.x, c.y, c.z, point.x, point.y, point.z, n.x, n.y, n.z, sides);
    emit sketchViewMessage(
        tr("%1-sided polygon edges created. Click another centre to continue.").arg(sides));
}

// Advances the polygon tool from world coordinates instead of a mouse position. It does nothing
// when the tool is not ready, a coordinate is not finite or the point is off the sketch plane, so
// the construction stays as it was.
void geoWindow::placeSketchPolygonPoint(double x, double y, double z)
{
    if (!polygonPlacement || !sketchCreationReady())
        return;
    const Point3 p{x, y, z};
    if (!vrix::geometry::isFinite(p) || !isOnSketchPlane(p))
        return;
    advanceSketchPolygon(p);
    updateSketchPreview();
    requestRender();
}

// Handles a click for the armed tool. It returns false, with selection and construction untouched,
// when the position gives no sketch point, which lets the caller treat the click differently.
bool geoWindow::creationClick(QPointF pos)
{
    CursorPoint cursor;
    if (!creationCursorPoint(pos, cursor))
        return false;
    // The first click of an entity starts from an empty selection, while later clicks leave it
    // alone. This has to come before the highlight below, which it would otherwise remove.
    if (!construction.inProgress()) {
        clearSelection();
        emit pointSelectionCleared();
    }
    if (!cursor.pointName.isEmpty()) {
        highlightPoint(cursor.pointName);
        emit pointSelected(cursor.pointName);
    }
    // A click that completes the entity also clears the highlight just set, through
    // finishConstruction.
    advanceSketch(cursor.point);
    // Remembering the position lets the preview be rebuilt here without waiting for a mouse move.
    // It follows the advance, so it already shows the next step.
    lastCursorPosition = pos;
    lastCursorValid = true;
    updateSketchPreview();
    requestRender();
    return true;
}

// Places a single point in one click, without construction state. True means the click was used,
// either to select an existing point or to request a new one.
bool geoWindow::placeSketchPointAt(QPointF pos)
{
    Point3 p;
    QString snappedEdge;
    if (!snappedSketchPoint(pos, p, snappedEdge))
        return false;
    // A shown point already there is selected instead of doubled.
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        // A point without an entry in pointVisibility counts as visible. Hidden points are passed
        // over, so a click on one requests a new point there and does not select something the
        // user can't see.
        if (!pointVisibility.value(it.key(), true) || !isEntityShown(it.key()))
            continue;
        // The comparison uses the snapped position and not the raw cursor, so a click that snaps
        // onto a point matches it within 1e-7.
        if (magnitude(subtract(*it, p)) <= 1e-7) {
            highlightPoint(it.key());
            emit pointSelected(it.key());
            return true;
        }
    }
    clearSelection();
    emit sketchPointRequested(p.x, p.y, p.z);
    return true;
}

double geoWindow::worldPerPixel() const
{
    // A height of 0 or 1, as before the widget is laid out, divides by 1.0 and so can't yield
    // infinity.
    const double height = vtkWidget->height() < 2 ? 1.0 : double(vtkWidget->height());
    return renderer->GetActiveCamera()->GetParallelScale() / height;
}

// Shows a dot for each stored point of the polygon, rectangle, circle, ellipse, curve or arc under
// construction, and hides the actor when there is none.
void geoWindow::updatePlacedPointMarkers()
{
    std::vector<Point3> placed;
    if (sketchCreationReady()) {
        const SketchConstruction& c = construction;
        // The ellipse, curve and arc branches list both of their slots, though the second may not
        // be placed yet; the count below cuts it off.
        if (c.polygonCenterPlaced)
            placed = {c.polygonCenter};
        else if (c.rectangleCornerPlaced)
            placed = {c.rectangleCorner};
        else if (c.circleCenterPlaced)
            placed = {c.circleCenter};
        else if (c.ellipsePointCount > 0)
            placed = {c.ellipseCenter, c.ellipseMajorPoint};
        else if (c.curvePointCount > 0)
            placed = {c.curvePoints[0], c.curvePoints[1]};
        else if (c.arcStep > 0)
            placed = {c.arcCenter, c.arcStart};
        // As many markers as the tool has placed.
        const int count = c.ellipsePointCount > 0 ? c.ellipsePointCount
                          : c.curvePointCount > 0 ? c.curvePointCount
                          : c.arcStep > 0         ? c.arcStep
                                                  : 1;
        // With ellipsePointCount at 1 the list holds the center and an unset major point, and is
        // cut to one entry. With a count of 2 both remain.
        if (placed.size() > std::size_t(count))
            placed.resize(std::size_t(count));
    }
    if (placed.empty()) {
        constructionPointsActor->SetVisibility(false);
        return;
    }
    // Raises the dots slightly off the sketch plane so that they do not fight with it for depth.
    // The height follows the zoom, so it stays equally small on screen.
    const Point3 lift = scale(plane.normal(), 0.12 * worldPerPixel());
    setInput(constructionPointsActor, linesPolyData({lifted(placed, lift)}, true));
    // VTK sizes points in device pixels: a ratio of 2 gives 18. It is set on each update because
    // the ratio changes when the window moves to another screen.
    constructionPointsActor->GetProperty()->SetPointSize(
        float(9.0 * vtkWidget->devicePixelRatioF()));
    constructionPointsActor->SetVisibility(true);
}

// Rebuilds the cursor cross, placed points, rubber band and value panel from the current
// construction. A caller that has already resolved the cursor can pass it as known to avoid a
// second lookup; it is ignored during typing or when the last cursor position is not valid.
void geoWindow::updateSketchPreview(const CursorPoint* known)
{
    // The round tool draws its own preview, so the cross and rubber band are hidden and the rest
    // is skipped.
    if (isRoundToolActive()) {
        cursorMarkerActor->SetVisibility(false);
        constructionPreviewActor->SetVisibility(false);
        updateRoundPreview();
        return;
    }
    updatePlacedPointMarkers();

    CursorPoint cursor;
    bool haveCursor = false;
    if (sketchCreationReady()) {
        // Typing takes precedence over the mouse. While the text gives no valid point, the cross
        // stays at panelCursorPoint.
        if (valueTyping) {
            cursor.point = typedValueValid ? typedPoint : panelCursorPoint;
            haveCursor = true;
        } else if (lastCursorValid) {
            if (known) {
                cursor = *known;
                haveCursor = true;
            } else {
                haveCursor = creationCursorPoint(lastCursorPosition, cursor);
            }
        }
    }
    cursorMarkerActor->SetVisibility(haveCursor);
    if (!haveCursor) {
        constructionPreviewActor->SetVisibility(false);
        // The panel is shared, so it stays open while a pull preview or the handle editor is using
        // it.
        if (!pullPreviewActive && !handleEditorHasEntity())
            valuePanel->hide();
        return;
    }

    const Point3 p = cursor.point;
    const Point3 n = plane.normal();
    // Tied to the zoom, so the cross keeps its size on screen. The lift works out at 0.01 × 12 =
    // 0.12 times worldPerPixel, the same height as the placed point dots.
    const double g = 12.0 * worldPerPixel();
    const Point3 lift = scale(n, 0.01 * g);
    const SketchConstruction& c = construction;

    std::vector<Polyline> band;
    // With invalid polygon input the point falls back to panelCursorPoint, and an outline drawn
    // there would not match the typed radius and sides. The polygon is left out until the text is
    // valid.
    const bool typingInvalidPolygon = valueTyping &&
                                      valuePanelKind == vrix::geoview::ValueKind::Polygon &&
                                      !typedValueValid;
    if (polygonPlacement && c.polygonCenterPlaced) {
        std::vector<Edge> edges;
        if (!typingInvalidPolygon &&
            vrix::geometry::regularPolygonEdges(c.polygonCenter, p, n, polygonSideCount,
                                                edges)) {
            Polyline outline;
            // The sides are straight, so their start points suffice. Repeating the first closes
            // the outline: a hexagon gives 6 + 1 = 7 points.
            for (const Edge& e : edges)
                outline.push_back(e.valueAt(0.0));
            outline.push_back(outline.front());
            band.push_back(outline);
        }
    } else if (rectanglePlacement && c.rectangleCornerPlaced) {
        vrix::geometry::Surface rectangle;
        // The loop test runs before front() is called, which is undefined on an empty container.
        if (vrix::geometry::rectangleEdges(c.rectangleCorner, p, plane.u, plane.v, rectangle) &&
            !rectangle.loops.empty()) {
            Polyline outline;
            // Takes each edge's start in the direction the loop runs through it, so the corners
            // come out in order even if an edge is stored reversed.
            for (const auto& entry : rectangle.loops.front())
                outline.push_back(vrix::geometry::orientedEdgeStart(entry));
            outline.push_back(outline.front());
            band.push_back(outline);
        }
    } else {
        // The other tools draw the real curve once one point is left to choose, and before that a
        // straight line from the first point to the cursor. If the curve can't be built, the band
        // stays empty and nothing is drawn.
        Edge curve;
        bool built = false;
        if (arcPlacement && c.arcStep == 2)
            built = vrix::geometry::circularArc(c.arcCenter, c.arcStart, p, false, curve);
        else if (circlePlacement && c.circleCenterPlaced)
            built = vrix::geometry::circleEdge(c.circleCenter, p, n, curve);
        else if (curvePlacement && c.curvePointCount == 2)
            built = vrix::geometry::curveThroughPoints(c.curvePoints[0], c.curvePoints[1], p,
                                                       curve);
        else if (ellipsePlacement && c.ellipsePointCount == 2)
            built = vrix::geometry::ellipseEdge(c.ellipseCenter, c.ellipseMajorPoint, p, n,
                                                curve);
        else if (linePlacement && c.lineStartPlaced)
            band.push_back({c.lineStart, p});
        else if (arcPlacement && c.arcStep == 1)
            band.push_back({c.arcCenter, p});
        else if (curvePlacement && c.curvePointCount == 1)
            band.push_back({c.curvePoints[0], p});
        else if (ellipsePlacement && c.ellipsePointCount == 1)
            band.push_back({c.ellipseCenter, p});
        // Curves are turned into short straight segments because linesPolyData draws nothing but
        // polylines.
        if (built)
            band.push_back(curve.sample(kPreviewSampling));
    }
    if (band.empty()) {
        constructionPreviewActor->SetVisibility(false);
    } else {
        for (Polyline& line : band)
            line = lifted(std::move(line), lift);
        setInput(constructionPreviewActor, linesPolyData(band, false));
        constructionPreviewActor->SetVisibility(true);
    }

    // Each arm runs from p - du to p + du, so it spans 2g, and the cross lies along the sketch
    // axes and not those of the screen.
    const Point3 du = scale(plane.u, g);
    const Point3 dv = scale(plane.v, g);
    setInput(cursorMarkerActor,
             linesPolyData({lifted({subtract(p, du), add(p, du)}, lift),
                            lifted({subtract(p, dv), add(p, dv)}, lift)},
                           false));

    // While the user types, the panel is left alone; refreshing it from the cursor would overwrite
    // the entry.
    if (!valueTyping) {
        showSketchCreationValue(p, false);
        showPassiveValue(cursor.edgeName.isEmpty() ? tr("Add number")
                                                   : tr("Endpoint · Add number"),
                         p);
    }
}
